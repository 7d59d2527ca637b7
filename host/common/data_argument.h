// What the plain arguments of a command name to play: `flipbook DATA`, or
// files dropped onto the player's window. One folder is a data set (or,
// when it holds none of a data set's files but floppy images or disk
// folders, a floppy set); files, or several paths, are floppy disks in disk
// order, as --floppy takes them. Every host that is handed paths calls this.
#pragma once

#include <filesystem>
#include <span>
#include <stdexcept>

#include "common/data_drive.h"

namespace flipbook::common {

// Paths that name nothing to play; the message names the path.
struct DataArgumentError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What kind of data one path names, by what is there (nothing is loaded).
enum class DataArgumentKind : std::uint8_t {
  missing,        // nothing by that name
  data_folder,    // a folder holding files of a data set (or nothing of a game at all)
  floppy_folder,  // a folder of floppy images or disk folders, or one disk folder (with a LABEL file)
  floppy_image,   // any other file: an image of one floppy disk
  zip_archive,    // a file named *.zip
};
DataArgumentKind data_argument_kind(const std::filesystem::path& path);

// The data source `paths` name (at least one). `auto_swap` is the floppy
// set's automatic changer (--no-auto-swap). Throws DataArgumentError for a
// path that does not exist, or paths that cannot be played together (a
// data folder among others). Nothing is checked for completeness here: that
// is DataSet::load's.
DataSource data_source_for_arguments(std::span<const std::filesystem::path> paths, bool auto_swap);

}  // namespace flipbook::common
