// flipbook-tool disks: floppy disk sets. "disks build" lays a data set out
// on the thirteen 360 KB disk images the game plays from in drive A:.
#include <cstdio>
#include <string>

#include "authoring/disk_builder.h"
#include "cli/command.h"
#include "common/floppy_layout.h"
#include "platform/drive.h"

namespace flipbook::tool {

namespace {

// Shown by main after the usage and summary when "disks build --help" is asked for. It is plain
// text that nothing computes: the disk count, the file names and the disk numbers in it have to be
// changed by hand when the layout changes. It ends in a newline, so main adds none.
constexpr const char* BUILD_DETAILS =
    "Writes disk01.img to disk13.img into OUT_DIR: 360 KB FAT12 images, each\n"
    "labelled DISK1 to DISK13 (the game reads a disk's number from the 5th and\n"
    "6th characters of its label), with every file of the data set on the disk\n"
    "the game reads it from:\n"
    "  disk 1    edb.1, edb.2, edb.3, vasklr (read at start-up from the disk in\n"
    "            the drive, disk 1), edb.6, death scene r05, r44.002\n"
    "  disk 2    r00.img and demosave (read after disk 2 is asked for, before\n"
    "            the title)\n"
    "  scripts   on the disks of the script table (r04.gcl and r12.gcl on 2, ...)\n"
    "  streams   on the disks of the part table; r16, r20, r28, r40 and r44 are\n"
    "            cut into part files (r16.000, r16.001, r16.002) at the table's\n"
    "            offsets, which must fall inside chunk payloads\n"
    "  death scenes  stream and script on the disk of the scene's record; a\n"
    "            second death scene the table does not list, on the disk where\n"
    "            its level's stream starts\n"
    "DATA_DIR is checked first as the game would read it from a hard disk. Files\n"
    "the game never reads are left out and listed. The build fails, naming the\n"
    "disk and its files, when a disk would overflow, and naming the stream when\n"
    "a cut falls in a chunk header, on a chunk boundary or behind its end.\n"
    "Play the set with: flipbook --floppy OUT_DIR\n";

// Planning and writing are two separate steps inside one try block, so a DiskBuildError from
// either becomes a ToolError that carries the command's name. The summary table is printed only
// when both have succeeded.
int run_build(std::span<const std::string> args) {
  if (args.size() != 2) {
    throw ToolError{"disks build: expected two arguments, DATA_DIR and OUT_DIR (see flipbook-tool disks build --help)"};
  }
  // Both results are declared outside the try block because the table below reads them after it
  // has ended.
  authoring::DiskSetPlan plan;
  std::vector<std::filesystem::path> written;
  try {
    std::printf("laying out %s on %d disks\n", args[0].c_str(), common::FLOPPY_SET_DISKS);
    plan = authoring::plan_disk_set(args[0]);
    written = authoring::write_disk_set(plan, args[1]);
  } catch (const authoring::DiskBuildError& e) {
    throw ToolError{std::string("disks build: ") + e.what()};
  }
  std::printf("\n%-12s %-7s %10s %10s  %s\n", "image", "label", "used", "free", "files");
  // Row i pairs plan.disks[i] with written[i], so the written paths must come back one for each
  // disk and in the plan's order.
  for (std::size_t i = 0; i < plan.disks.size(); ++i) {
    const auto& disk = plan.disks[i];
    std::string files;
    // A space goes in front of each name but the first, giving "edb.1 edb.2".
    for (const auto& f : disk.files) files += (files.empty() ? "" : " ") + f.name;
    std::printf("%-12s %-7s %10s %10s  %s\n", written[i].filename().string().c_str(), disk.label.c_str(),
                platform::with_thousands(disk.used_bytes).c_str(), platform::with_thousands(disk.free_bytes).c_str(),
                files.c_str());
  }
  if (!plan.left_out.empty()) {
    // Here each name brings its own leading space, because the format below has none after the
    // colon.
    std::string names;
    for (const auto& n : plan.left_out) names += " " + n;
    std::printf("\nleft out (the game never reads them from floppies):%s\n", names.c_str());
  }
  std::printf("\nwrote %zu disk images into %s\n", written.size(), args[1].c_str());
  return 0;
}

// Constructing this object is what makes the command known: the constructor puts its address into
// the registry that main searches.
const ToolCommand BUILD_COMMAND{"disks build", "disks build DATA_DIR OUT_DIR",
                                "lay the data set DATA_DIR out on the thirteen 360 KB floppy images in OUT_DIR",
                                run_build, BUILD_DETAILS};

}  // namespace

}  // namespace flipbook::tool
