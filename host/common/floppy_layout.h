// Where a floppy set keeps each file: the disk the game reads it from, as
// its disk tables say. The disk-set builder lays a set out by this list, and
// the hosts check a set against it before the game starts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/drive.h"

namespace flipbook::common {

inline constexpr int FLOPPY_SET_DISKS = 13;

enum class FloppyFileKind : std::uint8_t {
  fixed,         // edb.1, edb.2, edb.3, edb.6, vasklr, demosave, r00.img
  level_script,  // r04.gcl, ...
  level_stream,  // a level stream stored whole, or one part file of a split one
  death_scene,   // a death scene's stream or script
};

struct FloppyFile {
  std::string name;  // the DOS name on the disk: "r16.001"
  int disk = 0;      // 1 to 13
  FloppyFileKind kind = FloppyFileKind::fixed;
  std::string source;  // the data-set file it comes from: "r16.rlc" for a part, else the name itself
  // The part of `source` the file holds: bytes from `start` up to `end`
  // (nothing: to the end of the source).
  std::uint32_t start = 0;
  std::optional<std::uint32_t> end;
  int level = -1;         // LevelIndex of a level or death-scene file, -1 for a fixed file
  int death_variant = 0;  // 1 or 2 for a death scene
};

// Every file the game can read from a floppy set, in the order the game's
// tables give them: the fixed files, then per level its script, its stream
// (or the part files of a split stream) and its two death scenes' streams
// and scripts. A death scene whose name the game cannot open (level r28's
// second, "r2:") is left out.
std::vector<FloppyFile> floppy_files();

// The disk number the game reads from a volume label (the fifth character,
// and the sixth if there is one), when it is one of 1 to 13.
std::optional<int> label_disk_number(const platform::DosName& label);

// The volume label the disk-set builder gives disk `number`: "DISK1" to
// "DISK13".
std::string floppy_disk_label(int number);

}  // namespace flipbook::common
