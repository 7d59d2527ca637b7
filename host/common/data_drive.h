// Where a host's game data comes from: a folder of the host, files in memory
// (the demo game built into flipbook, or bytes a host was handed), a set of
// floppy disks for drive A:, or a zip archive of a data set or of floppy
// images (common/zip_data_set.h); and drive C: made of a folder or of files
// in memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/drive.h"
#include "platform/memory_drive.h"

namespace flipbook::common {

// A path that names no game; the message names it.
struct DataSourceError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct DataSource {
  enum class Kind : std::uint8_t { folder, memory, floppy_disks, zip, given_files };

  Kind kind = Kind::folder;
  std::filesystem::path folder;  // folder: drive C:
  // memory: drive C:'s files; given_files: files a host was handed with
  // their paths (a folder a browser hands over, or floppy images), chosen
  // from as a zip archive's entries are (common/zip_data_set.h). They
  // outlive every data set loaded from them.
  std::span<const platform::MemoryFile> files;
  std::string name;  // memory, given_files: what the files are called, "the built-in demo game", "game"
  // floppy_disks: the disks in disk order, each a FAT12 image or a folder
  // with a LABEL file (common/floppy_set.h turns the --floppy words into
  // this list); disk 1 is in drive A: at power-on.
  std::vector<std::filesystem::path> floppy_disks;
  // zip: the archive file; or, when it is empty, the archive's bytes that a
  // host was handed (they outlive every data set loaded from them), which
  // `name` names ("game.zip").
  std::filesystem::path archive;
  std::span<const std::uint8_t> archive_bytes;
  // floppy_disks, and zip or given_files when they are floppy images: the
  // disk a prompt asks for goes into the drive by itself.
  bool auto_swap = true;

  static DataSource from_folder(std::filesystem::path folder);
  static DataSource from_memory(std::span<const platform::MemoryFile> files, std::string name);
  static DataSource from_floppy_disks(std::vector<std::filesystem::path> disks, bool auto_swap);
  static DataSource from_zip_file(std::filesystem::path archive, bool auto_swap);
  static DataSource from_zip_bytes(std::span<const std::uint8_t> bytes, std::string name, bool auto_swap);
  static DataSource from_given_files(std::span<const platform::MemoryFile> files, std::string name, bool auto_swap);

  // In words for the user: the folder's absolute path, the files' name,
  // "floppy disks in drive A:, first <the first disk>", or "the zip archive
  // <its absolute path or its name>".
  std::string describe() const;
  // How messages about the data name it: the folder or the archive as it
  // was given, or the files' name.
  std::string message_name() const;
};

// What a path given for the data names: a folder (a data set), or a zip
// archive (of a data set or of floppy images, told by its first bytes, not
// by its name). Throws DataSourceError, naming the path, for a path that
// does not exist or is another kind of file. Every command that takes a
// path to play calls this.
DataSource data_source_for_path(const std::filesystem::path& path, bool auto_swap = true);

// Drive C: of a folder or memory source (a floppy source has no drive C:).
// A folder that does not exist gives a drive with no files.
std::unique_ptr<platform::Drive> open_data_drive(const DataSource& source);

}  // namespace flipbook::common
