/*
 * Turns a data source into either a drive C: or a floppy set, then puts a PC and a game over it
 * and runs the program. The source's kind picks the route: zip archives and handed-over files are
 * gathered in memory first and may prove to be floppy images, while folders and files in memory
 * become a drive directly. DataSet owns the drives and Machine only borrows them, so the DataSet
 * has to outlive the Machine.
 */
#include "common/machine.h"

#include <utility>

#include "common/data_digest.h"
#include "common/data_set_check.h"
#include "common/floppy_set.h"
#include "common/zip_data_set.h"
#include "game/game.h"
#include "game/program.h"

namespace flipbook::common {

DataSet::DataSet(DataSource source) : source_(std::move(source)) {}

// Defined here because the header only declares FloppySet and GameFiles, and unique_ptr needs the
// complete types to delete them.
DataSet::~DataSet() = default;

std::unique_ptr<DataSet> DataSet::load(const DataSource& source, bool check, std::vector<std::string>& errors,
                                       const LoadOptions& options) {
  // The constructor is private, which puts it out of reach of std::make_unique.
  std::unique_ptr<DataSet> data(new DataSet(source));
  // The verdict on what the check found: a refusal goes into `errors`, what
  // plays anyway into the warnings.
  auto judged = [&](std::string_view where, const std::vector<DataSetProblem>& problems) {
    const DataSetVerdict verdict = judge_data_set(where, problems, options.allow_missing);
    if (!verdict.play) {
      errors.insert(errors.end(), verdict.errors.begin(), verdict.errors.end());
    } else if (options.warnings != nullptr) {
      options.warnings->insert(options.warnings->end(), verdict.warnings.begin(), verdict.warnings.end());
    }
    return verdict.play;
  };
  // The set is moved into `data` before the check, since the check reads it through its changer.
  // On a refusal the caller returns null and `data` goes with it.
  auto take_floppy_set = [&](std::unique_ptr<FloppySet> set) {
    data->floppy_ = std::move(set);
    data->floppy_->auto_swap = source.auto_swap;
    return !check || judged("the floppy set", examine_floppy_set(data->floppy_->changer()));
  };
  auto take_drive_c = [&](std::unique_ptr<platform::Drive> drive) {
    data->drive_c_ = std::move(drive);
    return !check || judged(source.message_name(), examine_data_set(*data->drive_c_));
  };
  switch (source.kind) {
    case DataSource::Kind::floppy_disks:
      try {
        return take_floppy_set(FloppySet::load(source.floppy_disks)) ? std::move(data) : nullptr;
      } catch (const FloppySetError& e) {
        errors.push_back(e.what());
        return nullptr;
      }
    case DataSource::Kind::zip:
    case DataSource::Kind::given_files:
      try {
        if (source.kind == DataSource::Kind::given_files) {
          data->given_files_ = std::make_unique<GameFiles>(choose_given_files(source.files, source.message_name()));
        } else {
          std::vector<std::uint8_t> file_bytes;
          if (!source.archive.empty()) file_bytes = read_zip_archive_file(source.archive);
          // `file_bytes` is declared outside the condition so that this span stays valid while
          // read_zip_game uses it.
          const auto bytes = source.archive.empty() ? source.archive_bytes : std::span<const std::uint8_t>(file_bytes);
          data->given_files_ = std::make_unique<GameFiles>(read_zip_game(bytes, source.message_name()));
        }
      } catch (const GameFilesError& e) {
        errors.push_back(e.what());
        return nullptr;
      }
      data->given_file_views_ = data->given_files_->memory_files();
      if (data->given_files_->kind == GameFiles::Kind::floppy_images) {
        return take_floppy_set(FloppySet::from_images(data->given_file_views_)) ? std::move(data) : nullptr;
      }
      return take_drive_c(std::make_unique<platform::MemoryDrive>(data->given_file_views_)) ? std::move(data) : nullptr;
    case DataSource::Kind::folder:
      if (check && !std::filesystem::is_directory(source.folder)) {
        errors.push_back(source.folder.string() + ": no such folder");
        return nullptr;
      }
      break;
    case DataSource::Kind::memory:
      break;
  }
  return take_drive_c(open_data_drive(source)) ? std::move(data) : nullptr;
}

std::uint64_t DataSet::digest() const {
  // The result is stored only once the digest is complete, so a call that throws leaves it empty
  // and the next one tries again.
  if (!digest_) {
    if (!floppy_) {
      digest_ = data_set_digest(*drive_c_);
    } else if (given_files_) {
      digest_ = floppy_set_digest(given_file_views_);
    } else {
      digest_ = floppy_set_digest(source_.floppy_disks);
    }
  }
  return *digest_;
}

Machine::Machine(DataSet& data, const MachineConfig& config) : data_(data) {
  platform::PcConfig pc_config;
  pc_config.refresh = config.refresh;
  // The PC comes before the game, which is built on a reference to it. The members are declared in
  // the same order, so the game is destroyed first.
  pc_ = std::make_unique<platform::Pc>(pc_config);
  pc_->set_joystick_connected(config.joystick_connected);
  game_ = std::make_unique<game::Game>(*pc_);
  if (FloppySet* floppy = data.floppy()) {
    floppy->attach(*pc_, *game_);
  } else {
    // DOS counts drives from A: as 0, so 2 is C:.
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
    // PowerOff unwinds the program's stack up to here, so `exit_code` keeps its 0 and tells
    // nothing about the program.
    outcome.returned_to_dos = false;
  }
  pc_->set_hooks(nullptr);
  return outcome;
}

}  // namespace flipbook::common
