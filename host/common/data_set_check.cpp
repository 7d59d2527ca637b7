#include "common/data_set_check.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "assets/assets.h"
#include "assets/memory.h"
#include "platform/host_folder_drive.h"
#include "script/script_format.h"

namespace flipbook::common {

namespace {

constexpr std::size_t ATTRACT_SCRIPT_LIMIT = assets::BANNER_AREA_OFFSET;  // 4,096
constexpr std::size_t READ_PIECE_BYTES = 65'536;

std::string with_thousands(std::size_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i != 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

class Checker {
 public:
  explicit Checker(platform::Drive& drive) : drive_(drive) {}

  // Reads a file the game needs whole, as the game's DOS would find it. Gives
  // its bytes, or nothing after recording why it cannot be had; `why` says
  // what the file is needed for when that is not plain from its name.
  std::optional<std::vector<std::uint8_t>> need(std::string_view name, std::string_view why = {}) {
    auto suffix = why.empty() ? std::string() : std::string(" (") + std::string(why) + ")";
    auto dos_name = platform::parse_dos_name(name);
    if (!dos_name) {
      add(name, "missing: no DOS file can have this name" + suffix);
      return std::nullopt;
    }
    auto opened = drive_.open(*dos_name);
    if (opened.error == platform::DosError::file_not_found) {
      add(name, "missing" + suffix);
      return std::nullopt;
    }
    if (opened.error != platform::DosError::none) {
      add(name, "cannot be read" + suffix);
      return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(opened.size);
    std::size_t at = 0;
    while (at < bytes.size()) {
      auto piece = std::span(bytes).subspan(at, std::min(READ_PIECE_BYTES, bytes.size() - at));
      auto r = drive_.read(opened.file, static_cast<std::uint32_t>(at), piece);
      if (r.error != platform::DosError::none || r.count == 0) {
        add(name, "cannot be read" + suffix);
        return std::nullopt;
      }
      at += r.count;
    }
    return bytes;
  }

  void add(std::string_view file, std::string problem) {
    problems_.push_back(DataSetProblem{std::string(file), std::move(problem)});
  }

  std::vector<DataSetProblem> take() { return std::move(problems_); }

 private:
  platform::Drive& drive_;
  std::vector<DataSetProblem> problems_;
};

struct ScriptScan {
  bool has_end = false;
  bool selects_second_death_scene = false;
};

// Walks the whole records of the bytes the game reads of a script up to its
// first END record.
ScriptScan scan_script(std::span<const std::uint8_t> script) {
  ScriptScan scan;
  for (std::size_t at = 0; at + script::RECORD_SIZE <= script.size(); at += script::RECORD_SIZE) {
    auto record = script::ScriptRecord(script.subspan(at, script::RECORD_SIZE).data(), script::RECORD_SIZE);
    if (script::is_end_record(record)) {
      scan.has_end = true;
      break;
    }
    if (script::is_command(record, script::SELECT_DEATH_SCENE_2)) scan.selects_second_death_scene = true;
  }
  return scan;
}

std::span<const std::uint8_t> first_bytes(const std::vector<std::uint8_t>& bytes, std::size_t limit) {
  return std::span(bytes).first(std::min(limit, bytes.size()));
}

// A level's file name with its second digit raised by the death variant, as
// the game makes it (no carry: "r28" with variant 2 gives "r2:").
std::string death_scene_name(std::string_view level_name, int variant) {
  std::string name(level_name);
  name[2] = static_cast<char>(static_cast<std::uint8_t>(name[2]) + variant);
  return name;
}

void check_death_script(Checker& checker, const std::string& name, std::string_view why) {
  auto bytes = checker.need(name, why);
  if (!bytes || bytes->size() <= assets::DEATH_READ_LIMIT) return;
  if (!scan_script(first_bytes(*bytes, assets::DEATH_READ_LIMIT)).has_end) {
    checker.add(name, "is " + with_thousands(bytes->size()) + " bytes, and the " +
                          with_thousands(assets::DEATH_READ_LIMIT) + " bytes the game reads of it hold no END record");
  }
}

void check_death_scene(Checker& checker, std::size_t level, int variant, std::string_view why) {
  checker.need(death_scene_name(assets::entry_name(assets::LEVEL_STREAM_NAMES[level]), variant), why);
  check_death_script(checker, death_scene_name(assets::entry_name(assets::LEVEL_SCRIPT_NAMES[level]), variant), why);
}

}  // namespace

std::vector<DataSetProblem> check_data_set(platform::Drive& drive) {
  Checker checker(drive);
  for (std::string_view name : {assets::PANEL_FILE, assets::PROMPT_FILE, assets::FONT_FILE, assets::ENDING_FILE,
                                assets::HERO_FILE, assets::BANNER_FILE, assets::TITLE_FILE}) {
    checker.need(name);
  }
  for (std::size_t level = 0; level < assets::LEVEL_COUNT; ++level) {
    const std::string script_name(assets::entry_name(assets::LEVEL_SCRIPT_NAMES[level]));
    const std::string level_name = script_name.substr(0, 3);
    auto script = checker.need(script_name);
    checker.need(assets::entry_name(assets::LEVEL_STREAM_NAMES[level]));
    ScriptScan scan;
    if (script) {
      scan = scan_script(first_bytes(*script, assets::SCRIPT_BUFFER_SIZE));
      if (script->size() > assets::SCRIPT_BUFFER_SIZE && !scan.has_end) {
        checker.add(script_name, "is " + with_thousands(script->size()) + " bytes, and the " +
                                     with_thousands(assets::SCRIPT_BUFFER_SIZE) +
                                     " bytes the game reads of it hold no END record");
      }
      if (level == 0 && script->size() > ATTRACT_SCRIPT_LIMIT) {
        checker.add(script_name, "is " + with_thousands(script->size()) +
                                     " bytes: the attract mode plays this level with its banner in the script's "
                                     "memory from byte " +
                                     with_thousands(ATTRACT_SCRIPT_LIMIT) + " on, so it may have at most " +
                                     with_thousands(ATTRACT_SCRIPT_LIMIT) + " bytes");
      }
    }
    check_death_scene(checker, level, 1, "the first death scene of level " + level_name);
    if (scan.selects_second_death_scene) {
      check_death_scene(checker, level, 2, "the second death scene, which " + script_name + " selects");
    }
  }
  return checker.take();
}

std::vector<DataSetProblem> check_data_set(const std::filesystem::path& folder) {
  platform::HostFolderDrive drive(folder);
  if (!drive.exists()) return {DataSetProblem{folder.string(), "the data folder does not exist"}};
  return check_data_set(drive);
}

std::string format_problem(const DataSetProblem& problem) { return problem.file + ": " + problem.problem; }

}  // namespace flipbook::common
