/*
 * Serves files from byte ranges it views but does not copy, so they must outlive the drive; open()
 * hands out an entry's index, which read() takes back with an offset.
 */
#include "platform/memory_drive.h"

#include <algorithm>
#include <cstring>

namespace flipbook::platform {

MemoryDrive::MemoryDrive(std::span<const MemoryFile> files) {
  for (const auto& f : files) {
    if (auto name = parse_dos_name(f.name)) entries_.push_back(Entry{*name, f.bytes});
  }
}

Drive::OpenResult MemoryDrive::open(const DosName& name) {
  // Of two files with equal names, the first given wins.
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].name == name) {
      return {DosError::none, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(entries_[i].bytes.size())};
    }
  }
  return {DosError::file_not_found, 0, 0};
}

Drive::ReadResult MemoryDrive::read(std::uint32_t file, std::uint32_t offset, std::span<std::uint8_t> out) {
  if (file >= entries_.size()) return {DosError::invalid_handle, 0};
  const auto bytes = entries_[file].bytes;
  // Reading at or past the end succeeds with 0 bytes; after this check the subtraction cannot
  // wrap: 100 bytes at offset 90 leave 10.
  if (offset >= bytes.size()) return {DosError::none, 0};
  std::size_t n = std::min(out.size(), bytes.size() - offset);
  std::memcpy(out.data(), bytes.data() + offset, n);
  return {DosError::none, n};
}

}  // namespace flipbook::platform
