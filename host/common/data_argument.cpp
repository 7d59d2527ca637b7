#include "common/data_argument.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <system_error>
#include <vector>

#include "common/data_digest.h"
#include "common/floppy_set.h"

namespace flipbook::common {

namespace {

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Whether the folder holds a file the game reads from drive C:. A folder
// with none of them is not a data set, and may hold floppy disks instead.
bool holds_data_set_files(const std::filesystem::path& folder) {
  const std::vector<std::string> names = data_set_file_names();
  std::error_code ec;
  for (const auto& item : std::filesystem::directory_iterator(folder, ec)) {
    std::error_code item_ec;
    if (!item.is_regular_file(item_ec)) continue;
    if (std::binary_search(names.begin(), names.end(), lower(item.path().filename().string()))) return true;
  }
  return false;
}

// Whether resolve_floppy_disks finds disks in (or as) the folder.
bool holds_floppy_disks(const std::filesystem::path& folder) {
  try {
    const std::filesystem::path one[] = {folder};
    return !resolve_floppy_disks(one).empty();
  } catch (const FloppySetError&) {
    return false;
  }
}

}  // namespace

DataArgumentKind data_argument_kind(const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status)) return DataArgumentKind::missing;
  if (std::filesystem::is_directory(status)) {
    if (holds_data_set_files(path) || !holds_floppy_disks(path)) return DataArgumentKind::data_folder;
    return DataArgumentKind::floppy_folder;
  }
  if (lower(path.extension().string()) == ".zip") return DataArgumentKind::zip_archive;
  return DataArgumentKind::floppy_image;
}

DataSource data_source_for_arguments(std::span<const std::filesystem::path> paths, bool auto_swap) {
  if (paths.empty()) throw DataArgumentError("no data named");
  for (const auto& path : paths) {
    switch (data_argument_kind(path)) {
      case DataArgumentKind::missing:
        throw DataArgumentError(path.string() + ": no such file or folder");
      case DataArgumentKind::zip_archive:
        // Zip archives (of a data set, or of floppy images) are a data
        // source kind of their own; this is where they are told apart.
        throw DataArgumentError(path.string() +
                                ": a zip archive; this flipbook plays folders and floppy images (unpack it first)");
      case DataArgumentKind::data_folder:
        if (paths.size() > 1) {
          throw DataArgumentError(path.string() +
                                  ": a data set's folder is played alone; several paths are the disks of a "
                                  "floppy set");
        }
        return DataSource::from_folder(path);
      case DataArgumentKind::floppy_folder:
      case DataArgumentKind::floppy_image:
        break;
    }
  }
  try {
    return DataSource::from_floppy_disks(resolve_floppy_disks(paths), auto_swap);
  } catch (const FloppySetError& e) {
    throw DataArgumentError(e.what());
  }
}

}  // namespace flipbook::common
