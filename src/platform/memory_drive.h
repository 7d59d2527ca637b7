// A drive whose files are byte ranges in memory: the built-in demo game.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/drive.h"

namespace flipbook::platform {

struct MemoryFile {
  std::string_view name;  // as DOS would see it, e.g. "r04.gcl"
  std::span<const std::uint8_t> bytes;
};

class MemoryDrive final : public Drive {
 public:
  // Files whose names are no valid 8.3 names are left out.
  explicit MemoryDrive(std::span<const MemoryFile> files);

  OpenResult open(const DosName& name) override;
  ReadResult read(std::uint32_t file, std::uint32_t offset, std::span<std::uint8_t> out) override;
  LabelResult volume_label() override { return {DosError::none, std::nullopt}; }

 private:
  struct Entry {
    DosName name{};
    std::span<const std::uint8_t> bytes;
  };
  std::vector<Entry> entries_;
};

}  // namespace flipbook::platform
