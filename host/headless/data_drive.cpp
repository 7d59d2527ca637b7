/*
 * Opens the drive for a data source and words its name for messages; in both, the demo flag wins
 * over any folder.
 */
#include "headless/data_drive.h"

#include "common/builtin_demo.h"
#include "platform/host_folder_drive.h"
#include "platform/memory_drive.h"

namespace flipbook::headless {

std::string DataSource::describe() const {
  if (builtin_demo) return "the built-in demo game";
  // With an error code a failed lookup does not throw, and the folder is named as given; otherwise
  // "a/../b" under "/x" reads "/x/b".
  std::error_code ec;
  auto absolute = std::filesystem::absolute(folder, ec);
  return (ec ? folder : absolute.lexically_normal()).string();
}

std::unique_ptr<platform::Drive> open_data_drive(const DataSource& source) {
  if (source.builtin_demo) return std::make_unique<platform::MemoryDrive>(common::builtin_demo_files());
  return std::make_unique<platform::HostFolderDrive>(source.folder);
}

}  // namespace flipbook::headless
