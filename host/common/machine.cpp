#include "common/machine.h"

#include <utility>

#include "common/data_digest.h"
#include "common/data_set_check.h"
#include "common/floppy_set.h"
#include "game/game.h"
#include "game/program.h"

namespace flipbook::common {

namespace {

void add_problems(std::vector<std::string>& errors, std::string heading, const std::vector<DataSetProblem>& problems) {
  errors.push_back(std::move(heading));
  for (const auto& p : problems) errors.push_back("  " + format_problem(p));
}

}  // namespace

DataSet::DataSet(DataSource source) : source_(std::move(source)) {}

DataSet::~DataSet() = default;

std::unique_ptr<DataSet> DataSet::load(const DataSource& source, bool check, std::vector<std::string>& errors) {
  std::unique_ptr<DataSet> data(new DataSet(source));
  if (source.kind == DataSource::Kind::floppy_disks) {
    try {
      data->floppy_ = FloppySet::load(source.floppy_disks);
    } catch (const FloppySetError& e) {
      errors.push_back(e.what());
      return nullptr;
    }
    data->floppy_->auto_swap = source.auto_swap;
    if (check) {
      const auto problems = check_floppy_set(data->floppy_->changer());
      if (!problems.empty()) {
        add_problems(errors, "the floppy disks are not a complete set:", problems);
        return nullptr;
      }
    }
    return data;
  }
  if (check && source.kind == DataSource::Kind::folder && !std::filesystem::is_directory(source.folder)) {
    errors.push_back(source.folder.string() + ": no such folder");
    return nullptr;
  }
  data->drive_c_ = open_data_drive(source);
  if (check) {
    const auto problems = check_data_set(*data->drive_c_);
    if (!problems.empty()) {
      const std::string name = source.kind == DataSource::Kind::folder ? source.folder.string() : source.name;
      add_problems(errors, name + ": not a complete data set:", problems);
      return nullptr;
    }
  }
  return data;
}

std::uint64_t DataSet::digest() const {
  if (!digest_) digest_ = floppy_ ? floppy_set_digest(source_.floppy_disks) : data_set_digest(*drive_c_);
  return *digest_;
}

Machine::Machine(DataSet& data, const MachineConfig& config) : data_(data) {
  platform::PcConfig pc_config;
  pc_config.refresh = config.refresh;
  pc_ = std::make_unique<platform::Pc>(pc_config);
  pc_->set_joystick_connected(config.joystick_connected);
  game_ = std::make_unique<game::Game>(*pc_);
  if (FloppySet* floppy = data.floppy()) {
    floppy->attach(*pc_, *game_);
  } else {
    pc_->set_drive(2, data.drive_c());
    pc_->set_current_drive(2);
  }
}

Machine::~Machine() = default;

RunOutcome Machine::run(platform::HostHooks& hooks) {
  RunOutcome outcome;
  pc_->set_hooks(&hooks);
  try {
    outcome.exit_code = game::run_program(*game_);
    outcome.returned_to_dos = true;
  } catch (const platform::PowerOff&) {
    outcome.returned_to_dos = false;
  }
  pc_->set_hooks(nullptr);
  return outcome;
}

}  // namespace flipbook::common
