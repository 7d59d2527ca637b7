// Where a host's game data comes from: a folder of the host, files in memory
// (the demo game built into flipbook, or bytes a host was handed), or a set
// of floppy disks for drive A:; and drive C: made of a folder or of files in
// memory.
#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/drive.h"
#include "platform/memory_drive.h"

namespace flipbook::common {

struct DataSource {
  enum class Kind : std::uint8_t { folder, memory, floppy_disks };

  Kind kind = Kind::folder;
  std::filesystem::path folder;                 // folder: drive C:
  std::span<const platform::MemoryFile> files;  // memory: drive C:'s files (they outlive every drive made of them)
  std::string name;                             // memory: what the files are called, "the built-in demo game"
  // floppy_disks: the disks in disk order, each a FAT12 image or a folder
  // with a LABEL file (common/floppy_set.h turns the --floppy words into
  // this list); disk 1 is in drive A: at power-on.
  std::vector<std::filesystem::path> floppy_disks;
  // floppy_disks: the disk a prompt asks for goes into the drive by itself.
  bool auto_swap = true;

  static DataSource from_folder(std::filesystem::path folder);
  static DataSource from_memory(std::span<const platform::MemoryFile> files, std::string name);
  static DataSource from_floppy_disks(std::vector<std::filesystem::path> disks, bool auto_swap);

  // In words for the user: the folder's absolute path, the files' name, or
  // "floppy disks in drive A:, first <the first disk>".
  std::string describe() const;
};

// Drive C: of a folder or memory source (a floppy source has no drive C:).
// A folder that does not exist gives a drive with no files.
std::unique_ptr<platform::Drive> open_data_drive(const DataSource& source);

}  // namespace flipbook::common
