// flipbook-tool check: the whole report on a data set, before it is shared
// or played: what flipbook refuses (missing and unreadable files, files cut
// off by the game's read limits, floppy disks the game would not accept) and
// what it plays with a warning (damaged streams and scripts, two host files
// that are one DOS name).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/command.h"
#include "common/data_set_check.h"
#include "common/floppy_set.h"
#include "common/message_text.h"
#include "common/zip_data_set.h"
#include "platform/memory_drive.h"

namespace flipbook::tool {

namespace {

namespace fs = std::filesystem;

constexpr int CLEAN = 0;
constexpr int PROBLEMS = 1;
constexpr int USAGE = 2;

constexpr const char* DETAILS =
    "DATA is what flipbook plays: a data folder (as --data takes it), or floppy\n"
    "disks (as --floppy takes them: FAT12 images, disk folders with a LABEL file,\n"
    "or a folder holding them), or a zip archive of either (as flipbook plays it).\n"
    "A folder that holds none of the data set's files\n"
    "but disk images or disk folders, or anything named like an image, is taken\n"
    "as floppy disks; --floppy says so for any DATA.\n"
    "\n"
    "Every file the game can reach is read as the game reads it (and no more:\n"
    "a fixed file up to its memory area, a script up to its buffer, a stream up\n"
    "to where the stream loader ends it). Each problem is one line, with its kind:\n"
    "  missing     the game finds no such file (flipbook refuses the set, or with\n"
    "              --allow-missing plays it without the file)\n"
    "  unreadable  the game cannot read it: a damaged disk, a host error, a size\n"
    "              no DOS file can have (flipbook refuses the set)\n"
    "  unplayable  a read limit cuts off what the game needs, or a disk the game\n"
    "              would not take (flipbook refuses the set)\n"
    "  damaged     its structure is damaged: a stream that ends with no end record\n"
    "              or with a chunk cut short, a script with no END record (flipbook\n"
    "              warns and plays it as the original program would)\n"
    "  note        two host files that are one DOS name (flipbook warns)\n"
    "\n"
    "Exit status: 0 when there is nothing to report, 1 when there is, 2 for a\n"
    "usage error.\n";

const char* kind_name(common::ProblemKind kind) {
  switch (kind) {
    case common::ProblemKind::missing:
      return "missing";
    case common::ProblemKind::unreadable:
      return "unreadable";
    case common::ProblemKind::unplayable:
      return "unplayable";
    case common::ProblemKind::damaged:
      return "damaged";
    case common::ProblemKind::note:
      return "note";
  }
  return "problem";
}

// Something in the folder is named like a disk image: "disk05.img".
bool holds_image_names(const fs::path& folder) {
  std::error_code ec;
  for (fs::directory_iterator items(folder, ec), end; !ec && items != end; items.increment(ec)) {
    std::string extension = items->path().extension().string();
    for (char& c : extension) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    if (extension == ".IMG" || extension == ".IMA") return true;
  }
  return false;
}

bool is_floppy_folder(const fs::path& folder) {
  // A folder that holds any file of a data set is a data folder (r00.img,
  // the title picture, is no disk image); one that holds none is taken as
  // floppy disks when it holds any, or anything named like one: a set with
  // one bad image is reported as the floppy set it is meant to be, with the
  // image that is wrong, not as a data folder that lacks every file.
  if (!common::misses_every_data_set_file(common::check_data_set(folder))) return false;
  try {
    const std::vector<fs::path> given = {folder};
    return !common::resolve_floppy_disks(given).empty();
  } catch (const common::FloppySetError&) {
    return holds_image_names(folder);
  }
}

// Prints the report; gives the exit status.
int report(const std::string& what, const std::vector<common::DataSetProblem>& problems) {
  std::size_t refusing = 0;
  std::size_t missing_only = 0;
  for (const auto& p : problems) {
    std::printf("  %-10s  %s\n", kind_name(p.kind), common::format_problem(p).c_str());
    refusing += common::refuses_play(p) ? 1 : 0;
    missing_only += common::refuses_play(p) && !common::refuses_play(p, true) ? 1 : 0;
  }
  if (problems.empty()) {
    std::printf("%s: every file the game can reach is there, readable and whole\n", what.c_str());
    return CLEAN;
  }
  const std::string count = std::to_string(problems.size()) + (problems.size() == 1 ? " problem" : " problems");
  if (refusing == 0) {
    std::printf("%s: %s; flipbook plays it, with a warning for each\n", what.c_str(), count.c_str());
  } else if (refusing == missing_only) {
    std::printf("%s: %s; flipbook refuses it (with --allow-missing it plays without what is missing)\n", what.c_str(),
                count.c_str());
  } else {
    std::printf("%s: %s; flipbook refuses it\n", what.c_str(), count.c_str());
  }
  return PROBLEMS;
}

// A zip archive, read as flipbook reads it: a data set's files, or floppy
// images played as a floppy set.
int check_zip(const fs::path& archive) {
  const std::string what = common::printable_path(archive);
  common::GameFiles game;
  try {
    game = common::read_zip_game(common::read_zip_archive_file(archive), archive.string());
  } catch (const common::GameFilesError& e) {
    std::fprintf(stderr, "flipbook-tool: check: %s\n", common::without_controls(e.what()).c_str());
    return PROBLEMS;
  }
  const std::vector<platform::MemoryFile> files = game.memory_files();
  if (game.kind == common::GameFiles::Kind::floppy_images) {
    std::unique_ptr<common::FloppySet> set;
    try {
      set = common::FloppySet::from_images(files);
    } catch (const common::FloppySetError& e) {
      std::fprintf(stderr, "flipbook-tool: check: %s\n", e.what());
      return PROBLEMS;
    }
    std::printf("checking the %d floppy images of the zip archive %s\n", set->disk_count(), what.c_str());
    return report(what, common::examine_floppy_set(set->changer()));
  }
  std::printf("checking the zip archive %s\n", what.c_str());
  platform::MemoryDrive drive(files);
  return report(what, common::examine_data_set(drive));
}

int run_check(std::span<const std::string> args) {
  bool floppy = false;
  std::vector<fs::path> data;
  for (const auto& a : args) {
    if (a == "--floppy") {
      floppy = true;
    } else if (a.rfind("--", 0) == 0) {
      std::fprintf(stderr, "flipbook-tool: check: unknown option %s (see flipbook-tool check --help)\n",
                   common::printable(a).c_str());
      return USAGE;
    } else {
      data.emplace_back(a);
    }
  }
  if (data.empty()) {
    std::fprintf(stderr,
                 "flipbook-tool: check: expected DATA, a data folder or floppy disks (see flipbook-tool "
                 "check --help)\n");
    return USAGE;
  }
  std::error_code ec;
  if (!floppy && data.size() == 1 && fs::is_regular_file(data[0], ec) && common::is_zip_archive_file(data[0])) {
    return check_zip(data[0]);
  }
  if (!floppy && data.size() == 1 && !fs::is_regular_file(data[0], ec) && !is_floppy_folder(data[0])) {
    const std::string what = common::printable_path(data[0]);
    std::printf("checking the data folder %s\n", what.c_str());
    return report(what, common::examine_data_set(data[0]));
  }
  std::unique_ptr<common::FloppySet> set;
  try {
    set = common::FloppySet::load(common::resolve_floppy_disks(data));
  } catch (const common::FloppySetError& e) {
    std::fprintf(stderr, "flipbook-tool: check: %s\n", e.what());
    return PROBLEMS;
  }
  std::printf("checking %d floppy disks, first %s\n", set->disk_count(),
              common::printable_path(set->paths().front()).c_str());
  return report("the floppy set", common::examine_floppy_set(set->changer()));
}

const ToolCommand CHECK_COMMAND{"check", "check [--floppy] DATA...",
                                "report everything flipbook would refuse or warn about in a data set, one line a "
                                "problem (exit status 1 when there is any)",
                                run_check, DETAILS};

}  // namespace

}  // namespace flipbook::tool
