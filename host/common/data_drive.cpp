#include "common/data_drive.h"

#include <utility>

#include "platform/host_folder_drive.h"

namespace flipbook::common {

DataSource DataSource::from_folder(std::filesystem::path folder) {
  DataSource source;
  source.kind = Kind::folder;
  source.folder = std::move(folder);
  return source;
}

DataSource DataSource::from_memory(std::span<const platform::MemoryFile> files, std::string name) {
  DataSource source;
  source.kind = Kind::memory;
  source.files = files;
  source.name = std::move(name);
  return source;
}

DataSource DataSource::from_floppy_disks(std::vector<std::filesystem::path> disks, bool auto_swap) {
  DataSource source;
  source.kind = Kind::floppy_disks;
  source.floppy_disks = std::move(disks);
  source.auto_swap = auto_swap;
  return source;
}

std::string DataSource::describe() const {
  switch (kind) {
    case Kind::folder: {
      std::error_code ec;
      auto absolute = std::filesystem::absolute(folder, ec);
      return (ec ? folder : absolute.lexically_normal()).string();
    }
    case Kind::memory:
      return name;
    case Kind::floppy_disks:
      return "floppy disks in drive A:, first " +
             (floppy_disks.empty() ? std::string("none") : floppy_disks.front().string());
  }
  return {};
}

std::unique_ptr<platform::Drive> open_data_drive(const DataSource& source) {
  if (source.kind == DataSource::Kind::memory) return std::make_unique<platform::MemoryDrive>(source.files);
  return std::make_unique<platform::HostFolderDrive>(source.folder);
}

}  // namespace flipbook::common
