#include "common/data_set_check.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "assets/assets.h"
#include "assets/memory.h"
#include "common/message_text.h"
#include "platform/host_folder_drive.h"
#include "platform/memory_drive.h"
#include "script/script_format.h"

namespace flipbook::common {

namespace {

using platform::with_thousands;

constexpr std::size_t ATTRACT_SCRIPT_LIMIT = assets::BANNER_AREA_OFFSET;  // 4,096
// The largest chunk's payload: a chunk's length is a 16-bit count.
constexpr std::size_t LARGEST_PAYLOAD = 0xFFFF - 4;
// A chunk header: flags, end mark, length (big-endian 16 bits).
constexpr std::size_t HEADER_BYTES = 4;

// How a file the check has open reads: one drive read as DOS makes it, at
// `offset`; nothing when it failed (the failure is recorded).
using ReadAt = std::function<std::optional<std::size_t>(std::uint64_t offset, std::span<std::uint8_t> out)>;

// How a stream may end.
enum class StreamEnd : std::uint8_t {
  // The end of what the game reads after a whole chunk ends the stream as an
  // end record would (a stream written without one ends at the end of its
  // file).
  end_of_bytes,
  // The game reads only the first bytes of a longer file: an end record
  // must lie within them, or the rest of the stream is never shown.
  end_record,
};

// Walks a stream's chunks as the stream loader takes them (see
// assets/stream_window.cpp): a header read in one read, its payload in as
// many as it takes, to the end record or to where the loader ends the
// stream. Gives the damage in words, empty for a stream that ends as it
// should; `failed` when a read failed. `end` says where the bytes the game
// reads end ("the end of the file (28 bytes)"); `parts` where part files
// begin, each of which must begin inside a chunk's payload.
std::string walk_stream(const ReadAt& read, std::span<const StreamPart> parts, StreamEnd how, std::string_view end,
                        std::vector<std::uint8_t>& scratch, bool& failed) {
  failed = false;
  scratch.resize(LARGEST_PAYLOAD);
  // A cut in the wrong place is damage, but the walk goes on behind it: a
  // seek can still take the game into the parts behind it.
  std::string cut_damage;
  std::uint64_t at = 0;
  for (;;) {
    for (const StreamPart& part : parts) {
      if (!cut_damage.empty()) break;
      if (part.start == at) {
        cut_damage = part.name + " begins at stream offset " + with_thousands(at) +
                     " with a chunk header: the game ends the stream at the end of the part before it";
      } else if (part.start > at && part.start < at + HEADER_BYTES) {
        cut_damage = "the chunk header at offset " + with_thousands(at) + " is cut where " + part.name + " begins";
      }
    }
    const auto ends = [&cut_damage](std::string damage) { return cut_damage.empty() ? damage : cut_damage; };
    std::array<std::uint8_t, HEADER_BYTES> header{};
    const auto got = read(at, header);
    if (!got) {
      failed = true;
      return {};
    }
    if (*got == 0) {
      if (at == 0) return ends("is empty: it holds no chunk and no end record");
      if (how == StreamEnd::end_of_bytes) return ends({});
      return ends("has no end record in " + std::string(end) + ": the rest of the stream is never shown");
    }
    if (*got < HEADER_BYTES) return ends("ends inside the chunk header at offset " + with_thousands(at));
    if (header[1] != 0) return ends({});
    const std::size_t length = (std::size_t{header[2]} << 8) | header[3];
    if (length < HEADER_BYTES) {
      return ends("the chunk at offset " + with_thousands(at) + " gives a length of " + std::to_string(length) +
                  ", less than its own 4-byte header: the stream ends there");
    }
    const std::size_t payload = length - HEADER_BYTES;
    std::size_t done = 0;
    while (done < payload) {
      const auto piece = read(at + HEADER_BYTES + done, std::span(scratch).subspan(done, payload - done));
      if (!piece) {
        failed = true;
        return {};
      }
      if (*piece == 0) break;
      done += *piece;
    }
    if (done < payload) {
      return ends("the chunk at offset " + with_thousands(at) + " (" + with_thousands(length) + " bytes) runs past " +
                  std::string(end));
    }
    at += length;
  }
}

struct ScriptScan {
  bool has_end = false;
  bool selects_second_death_scene = false;
  std::uint32_t file_size = 0;  // the whole file's, as DOS gives it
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

// A level's file name with its second digit raised by the death variant, as
// the game makes it (no carry: "r28" with variant 2 gives "r2:").
std::string death_scene_name(std::string_view level_name, int variant) {
  std::string name(level_name);
  name[2] = static_cast<char>(static_cast<std::uint8_t>(name[2]) + variant);
  return name;
}

class Checker {
 public:
  Checker(platform::Drive& drive, const DataSetLayout& layout, bool examine)
      : drive_(drive), layout_(layout), examine_(examine) {}

  struct File {
    std::string name;
    std::string suffix;  // " (what it is needed for)", or empty
    std::uint32_t handle = 0;
    std::uint32_t size = 0;
  };

  // Opens a file the game needs, as the game's DOS would find it. Nothing
  // after recording why it cannot be had; `why` says what the file is
  // needed for when that is not plain from its name.
  std::optional<File> open(std::string_view name, std::string_view why) {
    File file{std::string(name), why.empty() ? std::string() : " (" + std::string(why) + ")", 0, 0};
    auto dos_name = platform::parse_dos_name(name);
    if (!dos_name) {
      add(name, "missing: no DOS file can have this name" + file.suffix, ProblemKind::missing);
      return std::nullopt;
    }
    auto opened = drive_.open(*dos_name);
    const auto report = drive_.describe(*dos_name);
    if (opened.error == platform::DosError::file_not_found) {
      add(name, (report.trouble.empty() ? "missing" : report.trouble) + file.suffix, ProblemKind::missing);
      return std::nullopt;
    }
    if (opened.error != platform::DosError::none) {
      add(name, (report.trouble.empty() ? "cannot be opened" : report.trouble) + file.suffix, ProblemKind::unreadable);
      return std::nullopt;
    }
    if (report.same_name.size() >= 2) {
      std::string names;
      for (std::size_t i = 0; i < report.same_name.size(); ++i) {
        names += (i == 0 ? "" : i + 1 == report.same_name.size() ? " and " : ", ") + printable(report.same_name[i]);
      }
      note(name,
           "two host files are this one DOS name, " + names + "; the game reads " + printable(report.same_name.front()),
           ProblemKind::note);
    }
    file.handle = opened.file;
    file.size = opened.size;
    return file;
  }

  // One read of an open file at `offset`, as DOS makes it; nothing after
  // recording the failure.
  std::optional<std::size_t> read(const File& file, std::uint64_t offset, std::span<std::uint8_t> out) {
    if (offset > platform::MAX_DOS_FILE_BYTES) return 0;
    const auto r = drive_.read(file.handle, static_cast<std::uint32_t>(offset), out);
    if (r.error != platform::DosError::none) {
      const auto dos_name = platform::parse_dos_name(file.name);
      const std::string trouble = dos_name ? drive_.describe(*dos_name).trouble : std::string();
      add(file.name, "cannot be read" + (trouble.empty() ? std::string() : ": " + trouble) + file.suffix,
          ProblemKind::unreadable);
      return std::nullopt;
    }
    return r.count;
  }

  // What the game reads of a file into an area of `limit` bytes: its first
  // bytes, up to the limit, and the file's whole size. Nothing after
  // recording why it cannot be had.
  struct FirstBytes {
    std::vector<std::uint8_t> bytes;
    std::uint32_t file_size = 0;
  };
  std::optional<FirstBytes> read_first(std::string_view name, std::size_t limit, std::string_view why = {}) {
    auto file = open(name, why);
    if (!file) return std::nullopt;
    FirstBytes read{std::vector<std::uint8_t>(std::min<std::size_t>(file->size, limit)), file->size};
    std::size_t at = 0;
    while (at < read.bytes.size()) {
      const auto got = this->read(*file, at, std::span(read.bytes).subspan(at));
      if (!got) return std::nullopt;
      // A file that is shorter than its size gives the game what there is.
      if (*got == 0) break;
      at += *got;
    }
    read.bytes.resize(at);
    return read;
  }

  void fixed_file(std::string_view name, std::size_t limit) {
    auto read = read_first(name, limit);
    if (read && read->bytes.empty()) note(name, "is empty", ProblemKind::damaged);
  }

  void level_stream(std::string_view name) {
    auto file = open(name, {});
    if (!file) return;
    const std::vector<StreamPart> parts = layout_.parts ? layout_.parts(name) : std::vector<StreamPart>{};
    const ReadAt read_at = [this, &file](std::uint64_t offset, std::span<std::uint8_t> out) {
      return read(*file, offset, out);
    };
    bool failed = false;
    const std::string end = "the end of the file (" + with_thousands(file->size) + " bytes)";
    const std::string damage = walk_stream(read_at, parts, StreamEnd::end_of_bytes, end, scratch_, failed);
    if (!failed && !damage.empty()) note(name, damage, ProblemKind::damaged);
  }

  void death_stream(std::string_view name, std::string_view why) {
    auto read = read_first(name, assets::DEATH_READ_LIMIT, why);
    if (!read) return;
    // The death scene plays from the death-scene block: what the game read.
    const std::vector<std::uint8_t>& bytes = read->bytes;
    const ReadAt read_at = [&bytes](std::uint64_t offset, std::span<std::uint8_t> out) -> std::optional<std::size_t> {
      if (offset >= bytes.size()) return 0;
      const std::size_t n = std::min<std::size_t>(out.size(), bytes.size() - offset);
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), n, out.begin());
      return n;
    };
    const bool cut = read->file_size > bytes.size();
    const std::string end = cut ? "the " + with_thousands(bytes.size()) + " bytes the game reads of its " +
                                      with_thousands(read->file_size) + " bytes"
                                : "the end of the file (" + with_thousands(bytes.size()) + " bytes)";
    bool failed = false;
    const std::string damage =
        walk_stream(read_at, {}, cut ? StreamEnd::end_record : StreamEnd::end_of_bytes, end, scratch_, failed);
    if (!damage.empty()) note(name, damage + " (" + std::string(why) + ")", ProblemKind::damaged);
  }

  // A script, read as the game reads it into an area of `limit` bytes.
  // Gives its scan, or nothing when it cannot be had.
  std::optional<ScriptScan> script(const std::string& name, std::size_t limit, std::string_view why = {}) {
    auto read = read_first(name, limit, why);
    if (!read) return std::nullopt;
    const std::uint32_t size = read->file_size;
    const std::vector<std::uint8_t>& bytes = read->bytes;
    ScriptScan scan = scan_script(bytes);
    scan.file_size = size;
    const std::string suffix = why.empty() ? std::string() : " (" + std::string(why) + ")";
    if (!scan.has_end && size > limit) {
      add(name,
          "is " + with_thousands(size) + " bytes, and the " + with_thousands(limit) +
              " bytes the game reads of it hold no END record" + suffix,
          ProblemKind::unplayable);
    } else if (!scan.has_end && bytes.empty()) {
      note(name, "is empty: the scene ends at once" + suffix, ProblemKind::damaged);
    } else if (!scan.has_end) {
      note(name,
           "holds no END record: the scene runs on past its last record" +
               std::string(bytes.size() % script::RECORD_SIZE != 0
                               ? ", which is cut short after " + std::to_string(bytes.size() % script::RECORD_SIZE) +
                                     " of its 10 bytes"
                               : "") +
               suffix,
           ProblemKind::damaged);
    }
    return scan;
  }

  void add(std::string_view file, std::string problem, ProblemKind kind) {
    problems_.push_back(DataSetProblem{std::string(file), std::move(problem), kind});
  }
  // A problem that only the examination reports.
  void note(std::string_view file, std::string problem, ProblemKind kind) {
    if (examine_) add(file, std::move(problem), kind);
  }

  std::vector<DataSetProblem> take() { return std::move(problems_); }

 private:
  platform::Drive& drive_;
  const DataSetLayout& layout_;
  bool examine_ = false;
  std::vector<std::uint8_t> scratch_;
  std::vector<DataSetProblem> problems_;
};

void check_death_scene(Checker& checker, std::size_t level, int variant, const std::string& why) {
  checker.death_stream(death_scene_name(assets::entry_name(assets::LEVEL_STREAM_NAMES[level]), variant), why);
  checker.script(death_scene_name(assets::entry_name(assets::LEVEL_SCRIPT_NAMES[level]), variant),
                 assets::DEATH_READ_LIMIT, why);
}

std::vector<DataSetProblem> run_check(platform::Drive& drive, const DataSetLayout& layout, bool examine) {
  if (std::string trouble = drive.trouble(); !trouble.empty()) {
    return {DataSetProblem{"", std::move(trouble), ProblemKind::unreadable}};
  }
  Checker checker(drive, layout, examine);
  checker.fixed_file(assets::PANEL_FILE, assets::PANEL_READ_LIMIT);
  checker.fixed_file(assets::PROMPT_FILE, assets::PROMPT_READ_LIMIT);
  checker.fixed_file(assets::FONT_FILE, assets::FONT_READ_LIMIT);
  checker.fixed_file(assets::ENDING_FILE, assets::ENDING_READ_LIMIT);
  checker.fixed_file(assets::HERO_FILE, assets::HERO_READ_LIMIT);
  checker.fixed_file(assets::BANNER_FILE, assets::BANNER_READ_LIMIT);
  checker.fixed_file(assets::TITLE_FILE, assets::TITLE_READ_LIMIT);
  for (std::size_t level = 0; level < assets::LEVEL_COUNT; ++level) {
    const std::string script_name(assets::entry_name(assets::LEVEL_SCRIPT_NAMES[level]));
    const std::string level_name = script_name.substr(0, 3);
    auto scan = checker.script(script_name, assets::SCRIPT_BUFFER_SIZE);
    if (level == 0 && scan && scan->file_size > ATTRACT_SCRIPT_LIMIT) {
      checker.add(script_name,
                  "is " + with_thousands(scan->file_size) +
                      " bytes: the attract mode plays this level with its banner in the script's memory from byte " +
                      with_thousands(ATTRACT_SCRIPT_LIMIT) + " on, so it may have at most " +
                      with_thousands(ATTRACT_SCRIPT_LIMIT) + " bytes",
                  ProblemKind::unplayable);
    }
    checker.level_stream(assets::entry_name(assets::LEVEL_STREAM_NAMES[level]));
    check_death_scene(checker, level, 1, "the first death scene of level " + level_name);
    if (scan && scan->selects_second_death_scene) {
      check_death_scene(checker, level, 2, "the second death scene, which " + script_name + " selects");
    }
  }
  return checker.take();
}

}  // namespace

bool refuses_play(const DataSetProblem& problem, bool allow_missing) {
  switch (problem.kind) {
    case ProblemKind::missing:
      return !allow_missing;
    case ProblemKind::unreadable:
    case ProblemKind::unplayable:
      return true;
    case ProblemKind::damaged:
    case ProblemKind::note:
      return false;
  }
  return true;
}

std::vector<DataSetProblem> check_data_set(platform::Drive& drive, const DataSetLayout& layout) {
  return run_check(drive, layout, false);
}

std::vector<DataSetProblem> check_data_set(const std::filesystem::path& folder) {
  platform::HostFolderDrive drive(folder);
  return check_data_set(drive);
}

std::vector<DataSetProblem> examine_data_set(platform::Drive& drive, const DataSetLayout& layout) {
  return run_check(drive, layout, true);
}

std::vector<DataSetProblem> examine_data_set(const std::filesystem::path& folder) {
  platform::HostFolderDrive drive(folder);
  return examine_data_set(drive);
}

bool misses_every_data_set_file(const std::vector<DataSetProblem>& problems) {
  // How many files a data set has: what an empty drive misses, counted once.
  static const std::size_t files = [] {
    platform::MemoryDrive nothing({});
    return check_data_set(nothing).size();
  }();
  std::size_t missing = 0;
  for (const DataSetProblem& p : problems) missing += p.kind == ProblemKind::missing ? 1 : 0;
  return missing == files;
}

std::string format_problem(const DataSetProblem& problem) {
  return problem.file.empty() ? problem.problem : problem.file + ": " + problem.problem;
}

DataSetVerdict judge_data_set(std::string_view where, std::span<const DataSetProblem> problems, bool allow_missing) {
  DataSetVerdict verdict;
  std::vector<const DataSetProblem*> refusing;
  for (const auto& p : problems) {
    if (refuses_play(p, allow_missing)) refusing.push_back(&p);
  }
  if (!refusing.empty()) {
    verdict.play = false;
    if (refusing.front()->file.empty()) {
      verdict.errors.push_back(std::string(where) + ": " + refusing.front()->problem);
      return verdict;
    }
    const bool only_missing = std::all_of(refusing.begin(), refusing.end(),
                                          [](const DataSetProblem* p) { return p->kind == ProblemKind::missing; });
    verdict.errors.push_back(std::string(where) + " is not a complete data set" +
                             (only_missing ? " (--allow-missing plays it without what it lacks)" : "") + ":");
    for (std::size_t i = 0; i < refusing.size() && i < PROBLEMS_SHOWN; ++i) {
      verdict.errors.push_back("  " + format_problem(*refusing[i]));
    }
    if (refusing.size() > PROBLEMS_SHOWN) {
      verdict.errors.push_back("  ... and " + std::to_string(refusing.size() - PROBLEMS_SHOWN) + " more");
    }
    return verdict;
  }
  std::size_t warned = 0;
  std::size_t more = 0;
  for (const auto& p : problems) {
    if (p.kind == ProblemKind::missing) {
      // Played without it, as --allow-missing asked.
      if (warned++ < PROBLEMS_SHOWN)
        verdict.warnings.push_back("warning: " + format_problem(p) + "; played without it");
      else
        ++more;
    } else if (p.kind == ProblemKind::damaged || p.kind == ProblemKind::note) {
      if (warned++ < PROBLEMS_SHOWN)
        verdict.warnings.push_back("warning: " + format_problem(p));
      else
        ++more;
    }
  }
  if (more != 0) {
    verdict.warnings.push_back("warning: ... and " + std::to_string(more) +
                               " more (flipbook-tool check lists them all)");
  }
  return verdict;
}

}  // namespace flipbook::common
