// A FAT12 floppy image as DOS reads it: the boot sector's parameters, the
// first FAT, the root directory's 8.3 files and its volume-label entry.
// Read only; nothing is ever written back to the image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/drive.h"

namespace flipbook::platform {

// The largest image file taken for a floppy: 4 MiB (the largest floppy
// format, 2.88 MB, fits well within it).
inline constexpr std::uintmax_t MAX_FLOPPY_IMAGE_BYTES = 4U << 20;

// The layout the boot sector describes, in bytes from the image's start.
struct FatLayout {
  std::uint32_t bytes_per_sector = 0;
  std::uint32_t sectors_per_cluster = 0;
  std::uint32_t reserved_sectors = 0;
  std::uint32_t fat_count = 0;
  std::uint32_t root_entries = 0;
  std::uint32_t total_sectors = 0;
  std::uint32_t sectors_per_fat = 0;
  std::uint32_t fat_offset = 0;   // the first FAT
  std::uint32_t root_offset = 0;  // the root directory
  std::uint32_t data_offset = 0;  // cluster 2
  std::uint32_t cluster_bytes = 0;
  std::uint32_t cluster_count = 0;  // data clusters, numbered 2 to cluster_count + 1
};

// Reads the boot sector's parameters. Nothing when they describe no FAT12
// disk that fits the image: a sector size that is not a power of two from
// 128 to 4,096, a cluster of 0 or of more than 128 sectors, no reserved
// sector, no FAT or more than four, no root entry, a FAT too small for its
// clusters, more clusters than FAT12 numbers, or tables that run past the
// image's end.
std::optional<FatLayout> read_fat_layout(std::span<const std::uint8_t> image);

class FatImageDrive final : public Drive {
 public:
  // A file of the root directory.
  struct FileInfo {
    DosName name{};
    std::uint32_t size = 0;
    // False when its cluster chain is broken: a loop, a link to a cluster
    // that is free, reserved, bad or beyond the FAT, a chain that ends
    // before its size or runs on past it, or data beyond the image's end.
    // Every read of it is then a read fault.
    bool intact = false;
    // When it is not intact, what is wrong, for messages: "its cluster
    // chain runs in a loop at cluster 12".
    std::string damage;
  };

  explicit FatImageDrive(std::vector<std::uint8_t> image);

  // Reads an image file. Nothing, with `error` saying why (after the path),
  // when it cannot be read or is larger than MAX_FLOPPY_IMAGE_BYTES; never
  // more than that is read. A file that is no FAT image still gives a
  // drive: one that reads as a damaged disk.
  static std::unique_ptr<FatImageDrive> from_file(const std::filesystem::path& path, std::string& error);

  // A disk whose boot sector or tables make no sense reads as damaged: every
  // call gives DosError::read_fault.
  OpenResult open(const DosName& name) override;
  ReadResult read(std::uint32_t file, std::uint32_t offset, std::span<std::uint8_t> out) override;
  LabelResult volume_label() override;
  // "no FAT12 boot sector" for an image that is no FAT12 disk.
  std::string trouble() const override;
  // A damaged file's damage.
  NameReport describe(const DosName& name) override;

  bool readable() const { return layout_.has_value(); }
  const std::optional<FatLayout>& layout() const { return layout_; }
  const std::vector<FileInfo>& files() const { return files_; }
  // The label entry of the root directory (attribute 08h), as stored.
  const std::optional<DosName>& label() const { return label_; }
  // Bytes of the clusters the FAT marks free.
  std::uint64_t free_bytes() const { return free_bytes_; }

 private:
  std::uint32_t fat_entry(std::uint32_t cluster) const;
  void read_root_directory();
  // The clusters of a file's chain, or nothing, with `damage` saying why,
  // when the chain is broken.
  std::optional<std::vector<std::uint16_t>> follow_chain(std::uint32_t first_cluster, std::uint32_t size,
                                                         std::string& damage) const;

  std::vector<std::uint8_t> image_;
  std::optional<FatLayout> layout_;
  std::optional<DosName> label_;
  std::vector<FileInfo> files_;
  std::vector<std::vector<std::uint16_t>> chains_;  // by file, the clusters in file order
  std::uint64_t free_bytes_ = 0;
};

}  // namespace flipbook::platform
