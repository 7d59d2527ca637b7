/*
 * Describes where game data comes from and turns a folder or memory source into drive C:. Each
 * factory sets `kind` and the fields that go with it, leaving the others at their defaults; the
 * later functions switch on `kind` to know which fields to read. The factories touch no file, so a
 * path that names nothing is not noticed while a source is built.
 */
#include "common/data_drive.h"

#include <utility>

#include "common/zip_data_set.h"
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

DataSource DataSource::from_zip_file(std::filesystem::path archive, bool auto_swap) {
  DataSource source;
  source.kind = Kind::zip;
  source.archive = std::move(archive);
  source.auto_swap = auto_swap;
  return source;
}

DataSource DataSource::from_zip_bytes(std::span<const std::uint8_t> bytes, std::string name, bool auto_swap) {
  DataSource source;
  source.kind = Kind::zip;
  // `archive` stays empty here, and that is how describe and message_name know to use `name`
  // instead of a path.
  source.archive_bytes = bytes;
  source.name = std::move(name);
  source.auto_swap = auto_swap;
  return source;
}

DataSource DataSource::from_given_files(std::span<const platform::MemoryFile> files, std::string name, bool auto_swap) {
  DataSource source;
  source.kind = Kind::given_files;
  source.files = files;
  source.name = std::move(name);
  source.auto_swap = auto_swap;
  return source;
}

namespace {

// Never fails over a path that cannot be made absolute: it is then shown as given. Normalizing
// works on the text alone, without following links: "/games/./old/../demo" becomes "/games/demo".
std::string absolute_text(const std::filesystem::path& path) {
  std::error_code ec;
  auto absolute = std::filesystem::absolute(path, ec);
  return (ec ? path : absolute.lexically_normal()).string();
}

}  // namespace

std::string DataSource::describe() const {
  switch (kind) {
    case Kind::folder:
      return absolute_text(folder);
    case Kind::memory:
    case Kind::given_files:
      return name;
    case Kind::floppy_disks:
      return "floppy disks in drive A:, first " +
             (floppy_disks.empty() ? std::string("none") : floppy_disks.front().string());
    case Kind::zip:
      return "the zip archive " + (archive.empty() ? name : absolute_text(archive));
  }
  return {};
}

std::string DataSource::message_name() const {
  switch (kind) {
    case Kind::folder:
      return folder.string();
    case Kind::zip:
      return archive.empty() ? name : archive.string();
    case Kind::memory:
    case Kind::given_files:
    case Kind::floppy_disks:
      break;
  }
  return name;
}

DataSource data_source_for_path(const std::filesystem::path& path, bool auto_swap) {
  std::error_code ec;
  // Passing `ec` keeps a failed query from throwing filesystem_error, so that a path that is not
  // there reaches the DataSourceError below.
  const auto status = std::filesystem::status(path, ec);
  if (std::filesystem::is_directory(status)) return DataSource::from_folder(path);
  if (!std::filesystem::exists(status)) throw DataSourceError(path.string() + ": no such file or folder");
  // Comes after the folder and existence tests, so the archive test is made only on something that
  // exists and is no folder, and an absent path gets its own message.
  if (is_zip_archive_file(path)) return DataSource::from_zip_file(path, auto_swap);
  throw DataSourceError(path.string() + ": neither a folder nor a zip archive");
}

// Whatever is not of kind memory is opened through `folder`, so callers must pass a folder or
// memory source; the factories for the other kinds leave `folder` empty.
std::unique_ptr<platform::Drive> open_data_drive(const DataSource& source) {
  if (source.kind == DataSource::Kind::memory) return std::make_unique<platform::MemoryDrive>(source.files);
  return std::make_unique<platform::HostFolderDrive>(source.folder);
}

}  // namespace flipbook::common
