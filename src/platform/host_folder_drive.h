// Drive C: as a folder of the host, seen the way DOS would see it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/drive.h"

namespace flipbook::platform {

// A flat folder of files, read only. Only files whose host names are valid
// 8.3 DOS names are visible, matched without regard to case ("r16.RLC" opens
// "R16.rlc"). Nothing outside the folder is reachable: names with paths or
// drives never parse, subfolders are not listed, and links that lead out of
// the folder are left out.
//
// The folder is read when the drive is made: the names, and the contents of
// every visible file up to a total of `preload_limit_bytes` (smallest files
// first), so that playing from it reads no host file and allocates nothing.
// Files beyond the limit are read from the host when they are opened.
class HostFolderDrive final : public Drive {
 public:
  explicit HostFolderDrive(const std::filesystem::path& folder, std::uint64_t preload_limit_bytes = 256ULL << 20);

  OpenResult open(const DosName& name) override;
  ReadResult read(std::uint32_t file, std::uint32_t offset, std::span<std::uint8_t> out) override;
  LabelResult volume_label() override { return {DosError::none, std::nullopt}; }

  // The visible files, for diagnostics ("R04.GCL", ...).
  std::vector<std::string> file_names() const;
  const std::filesystem::path& folder() const { return folder_; }
  bool exists() const { return exists_; }

 private:
  struct Entry {
    DosName name{};
    std::filesystem::path path;
    std::uint64_t size = 0;
    bool loaded = false;
    std::vector<std::uint8_t> data;
  };
  bool load(Entry& e);

  std::filesystem::path folder_;
  bool exists_ = false;
  std::vector<Entry> entries_;
};

}  // namespace flipbook::platform
