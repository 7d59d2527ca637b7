/*
 * Serves the files of a FAT12 disk image held in memory. The constructor does the parsing once:
 * read_fat_layout checks the boot sector against the image size, then the FAT is scanned for free
 * clusters and the root directory is turned into files_ and chains_, two vectors sharing one
 * index. That index is the handle open() gives out and read() takes. Each chain is checked in full
 * by follow_chain before it is stored, so read() copies bytes without testing clusters or bounds
 * again. Without a layout, opening, reading and asking for the label give a read fault.
 */
#include "platform/fat_image_drive.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace flipbook::platform {

namespace {

constexpr std::size_t BOOT_SECTOR_BYTES = 512;
constexpr std::size_t DIRECTORY_ENTRY_BYTES = 32;
// Cluster numbers 0 and 1 stand for no data: cluster 2 lies at data_offset, so byte offsets
// subtract this first.
constexpr std::uint32_t FIRST_DATA_CLUSTER = 2;
// FAT12 numbers at most this many data clusters (0FF5h and up are reserved).
constexpr std::uint32_t FAT12_MAX_CLUSTERS = 4084;
constexpr std::uint32_t FAT12_END_OF_CHAIN = 0xFF8;

constexpr std::uint8_t ATTRIBUTE_VOLUME_LABEL = 0x08;
constexpr std::uint8_t ATTRIBUTE_DIRECTORY = 0x10;
// Contains the volume-label bit 08h, so an entry must be compared with this whole value before
// that bit is tested.
constexpr std::uint8_t ATTRIBUTE_LONG_NAME = 0x0F;
constexpr std::uint8_t ENTRY_END = 0x00;
constexpr std::uint8_t ENTRY_DELETED = 0xE5;
// A name whose first byte really is E5h is stored with 05h there.
constexpr std::uint8_t ENTRY_E5_ESCAPE = 0x05;

std::uint32_t le16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8);
}

std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) { return le16(b, at) | (le16(b, at + 2) << 16); }

// One set bit shares nothing with v - 1: 512 & 511 is 0, but 96 & 95 is 64.
bool power_of_two(std::uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

}  // namespace

std::optional<FatLayout> read_fat_layout(std::span<const std::uint8_t> image) {
  if (image.size() < BOOT_SECTOR_BYTES) return std::nullopt;
  FatLayout l;
  l.bytes_per_sector = le16(image, 0x0B);
  l.sectors_per_cluster = image[0x0D];
  l.reserved_sectors = le16(image, 0x0E);
  l.fat_count = image[0x10];
  l.root_entries = le16(image, 0x11);
  l.total_sectors = le16(image, 0x13);
  // A count that does not fit the 16-bit field is stored as 0 there, with the real one in the
  // 32-bit field at 20h.
  if (l.total_sectors == 0) l.total_sectors = le32(image, 0x20);
  l.sectors_per_fat = le16(image, 0x16);

  if (!power_of_two(l.bytes_per_sector) || l.bytes_per_sector < 128 || l.bytes_per_sector > 4096) return std::nullopt;
  if (!power_of_two(l.sectors_per_cluster) || l.sectors_per_cluster > 128) return std::nullopt;
  if (l.reserved_sectors == 0 || l.fat_count == 0 || l.fat_count > 4) return std::nullopt;
  if (l.root_entries == 0 || l.sectors_per_fat == 0) return std::nullopt;

  // Everything in 64 bits: the fields can describe far more than an image holds.
  const std::uint64_t bps = l.bytes_per_sector;
  // Rounded up, as a partly used sector still belongs to the directory: 224 entries take 7,168
  // bytes, 14 sectors of 512.
  const std::uint64_t root_sectors = (std::uint64_t{l.root_entries} * DIRECTORY_ENTRY_BYTES + bps - 1) / bps;
  const std::uint64_t root_sector = l.reserved_sectors + std::uint64_t{l.fat_count} * l.sectors_per_fat;
  const std::uint64_t data_sector = root_sector + root_sectors;
  // Must come before the subtraction, which is unsigned and would wrap round to a huge cluster
  // count.
  if (l.total_sectors <= data_sector) return std::nullopt;
  // Sectors left over that fill no whole cluster are dropped. 2,880 sectors less 33 give 2,847
  // clusters of one sector.
  const std::uint64_t clusters = (l.total_sectors - data_sector) / l.sectors_per_cluster;
  if (clusters == 0 || clusters > FAT12_MAX_CLUSTERS) return std::nullopt;
  // The FAT must give every cluster its 12 bits.
  const std::uint64_t fat_bytes = std::uint64_t{l.sectors_per_fat} * bps;
  // Both sides count half-bytes, three to an entry, and entries 0 and 1 take room as well: 2,847
  // clusters need 2,849 * 3 = 8,547, and 9 sectors of 512 hold 9,216.
  if ((clusters + FIRST_DATA_CLUSTER) * 3 > fat_bytes * 2) return std::nullopt;
  // The boot sector, the FATs and the root directory lie inside the image;
  // data clusters past its end read as damaged.
  if (data_sector * bps > image.size()) return std::nullopt;

  l.fat_offset = static_cast<std::uint32_t>(l.reserved_sectors * bps);
  l.root_offset = static_cast<std::uint32_t>(root_sector * bps);
  l.data_offset = static_cast<std::uint32_t>(data_sector * bps);
  l.cluster_bytes = static_cast<std::uint32_t>(l.sectors_per_cluster * bps);
  l.cluster_count = static_cast<std::uint32_t>(clusters);
  return l;
}

FatImageDrive::FatImageDrive(std::vector<std::uint8_t> image) : image_(std::move(image)) {
  layout_ = read_fat_layout(image_);
  if (!layout_) return;
  for (std::uint32_t c = FIRST_DATA_CLUSTER; c < layout_->cluster_count + FIRST_DATA_CLUSTER; ++c) {
    if (fat_entry(c) == 0) free_bytes_ += layout_->cluster_bytes;
  }
  read_root_directory();
}

std::unique_ptr<FatImageDrive> FatImageDrive::from_file(const std::filesystem::path& path, std::string& error) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) {
    error = "cannot be read (" + ec.message() + ")";
    return nullptr;
  }
  // Tested before the buffer is allocated, so an oversized file costs no memory.
  if (size > MAX_FLOPPY_IMAGE_BYTES) {
    error = "too large for a floppy image: " + with_thousands(size) + " bytes (an image has at most " +
            with_thousands(MAX_FLOPPY_IMAGE_BYTES) + ")";
    return nullptr;
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = std::string("cannot be opened (") + std::strerror(errno) + ")";
    return nullptr;
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  const std::size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), file);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  // A file that shrank since its size was taken gives a short read without a stream error, hence
  // the second test.
  if (failed || got != bytes.size()) {
    error = "cannot be read";
    return nullptr;
  }
  return std::make_unique<FatImageDrive>(std::move(bytes));
}

std::uint32_t FatImageDrive::fat_entry(std::uint32_t cluster) const {
  // read_fat_layout made sure that the FAT holds every data cluster's entry.
  const std::size_t at = layout_->fat_offset + cluster * 3 / 2;
  // Two entries share three bytes. Cluster 2 starts at byte 3 of the FAT and takes the low 12 bits
  // of the pair; cluster 3 starts at byte 4, which both use, and takes the high 12.
  const std::uint32_t pair = le16(image_, at);
  return (cluster & 1) != 0 ? pair >> 4 : pair & 0x0FFF;
}

std::optional<std::vector<std::uint16_t>> FatImageDrive::follow_chain(std::uint32_t first_cluster, std::uint32_t size,
                                                                      std::string& damage) const {
  const FatLayout& l = *layout_;
  std::vector<std::uint16_t> chain;
  if (size == 0) {
    // An empty file owns no cluster.
    if (first_cluster != 0) {
      damage = "an empty file that claims cluster " + std::to_string(first_cluster);
      return std::nullopt;
    }
    return chain;
  }
  // The claimed size is checked against the disk before anything is set
  // aside for it.
  const std::uint64_t needed = (std::uint64_t{size} + l.cluster_bytes - 1) / l.cluster_bytes;
  if (needed > l.cluster_count) {
    damage = "its directory entry claims " + with_thousands(size) + " bytes, more than the whole disk holds (" +
             with_thousands(std::uint64_t{l.cluster_count} * l.cluster_bytes) + " bytes)";
    return std::nullopt;
  }
  const std::uint32_t last_cluster = l.cluster_count + FIRST_DATA_CLUSTER - 1;
  std::vector<bool> seen(l.cluster_count + FIRST_DATA_CLUSTER, false);
  std::uint32_t c = first_cluster;
  for (std::uint64_t i = 0; i < needed; ++i) {
    // The first cluster and each link pass through here before use, so neither seen nor the image
    // is indexed with a free entry (0), a bad one (FF7h) or an end mark.
    if (c < FIRST_DATA_CLUSTER || c > last_cluster) {
      damage = "its " + with_thousands(size) + " bytes need " + std::to_string(needed) +
               " clusters, but its cluster chain breaks after " + std::to_string(i) +
               (c >= FAT12_END_OF_CHAIN ? " (it ends too soon)" : " (at a free, reserved or bad cluster)");
      return std::nullopt;
    }
    if (seen[c]) {
      damage = "its cluster chain runs in a loop at cluster " + std::to_string(c);
      return std::nullopt;
    }
    seen[c] = true;
    // The bytes of the file this cluster holds must lie in the image.
    const std::uint64_t in_cluster = std::min<std::uint64_t>(l.cluster_bytes, size - i * l.cluster_bytes);
    const std::uint64_t start = l.data_offset + std::uint64_t{c - FIRST_DATA_CLUSTER} * l.cluster_bytes;
    if (start + in_cluster > image_.size()) {
      damage = "its data lies past the end of the image (" + with_thousands(image_.size()) +
               " bytes: the image is cut short)";
      return std::nullopt;
    }
    chain.push_back(static_cast<std::uint16_t>(c));
    // After the last turn c holds the link out of the final cluster, which the test below the loop
    // needs.
    c = fat_entry(c);
  }
  // The chain ends where the size says, not before and not after.
  if (c < FAT12_END_OF_CHAIN) {
    damage = "its cluster chain runs on past the " + std::to_string(needed) + " clusters its " + with_thousands(size) +
             " bytes need";
    return std::nullopt;
  }
  return chain;
}

void FatImageDrive::read_root_directory() {
  const FatLayout& l = *layout_;
  const std::span<const std::uint8_t> image(image_);
  for (std::uint32_t i = 0; i < l.root_entries; ++i) {
    const auto entry = image.subspan(l.root_offset + std::size_t{i} * DIRECTORY_ENTRY_BYTES, DIRECTORY_ENTRY_BYTES);
    // No entry after the end mark is looked at, whatever it holds.
    if (entry[0] == ENTRY_END) break;
    if (entry[0] == ENTRY_DELETED) continue;
    const std::uint8_t attributes = entry[11];
    if (attributes == ATTRIBUTE_LONG_NAME) continue;
    DosName name;
    std::memcpy(name.data(), entry.data(), name.size());
    if ((attributes & ATTRIBUTE_VOLUME_LABEL) != 0) {
      // The first label entry is the disk's label, as find-first gives it.
      if (!label_) label_ = name;
      continue;
    }
    // Subfolders are not looked into; the game reads only the root.
    if ((attributes & ATTRIBUTE_DIRECTORY) != 0) continue;
    // Done after the deleted test above, which would otherwise take the restored E5h for a
    // deletion mark.
    if (static_cast<std::uint8_t>(name[0]) == ENTRY_E5_ESCAPE) name[0] = static_cast<char>(ENTRY_DELETED);
    const std::uint32_t size = le32(entry, 0x1C);
    std::string damage;
    auto chain = follow_chain(le16(entry, 0x1A), size, damage);
    files_.push_back(FileInfo{name, size, chain.has_value(), std::move(damage)});
    // A broken file gets an empty chain, so that both vectors keep the same index; its intact flag
    // stops read() from using it.
    chains_.push_back(chain ? std::move(*chain) : std::vector<std::uint16_t>{});
  }
}

Drive::OpenResult FatImageDrive::open(const DosName& name) {
  if (!layout_) return {DosError::read_fault, 0, 0};
  // A damaged file still opens, with its claimed size; the fault comes at the first read. Of
  // duplicate names the first wins.
  for (std::size_t i = 0; i < files_.size(); ++i) {
    if (files_[i].name == name) return {DosError::none, static_cast<std::uint32_t>(i), files_[i].size};
  }
  return {DosError::file_not_found, 0, 0};
}

Drive::ReadResult FatImageDrive::read(std::uint32_t file, std::uint32_t offset, std::span<std::uint8_t> out) {
  if (!layout_) return {DosError::read_fault, 0};
  if (file >= files_.size()) return {DosError::invalid_handle, 0};
  const FileInfo& info = files_[file];
  if (!info.intact) return {DosError::read_fault, 0};
  // Reading at or past the end is no error; it gives 0 bytes.
  if (offset >= info.size) return {DosError::none, 0};
  const std::size_t count = std::min<std::size_t>(out.size(), info.size - offset);
  const auto& chain = chains_[file];
  const std::uint32_t cluster_bytes = layout_->cluster_bytes;
  std::size_t done = 0;
  // Copies cluster by cluster. 100 bytes from offset 500, with 512-byte clusters, come as 12 from
  // chain[0] and 88 from chain[1].
  while (done < count) {
    const std::uint32_t at = offset + static_cast<std::uint32_t>(done);
    const std::uint32_t in_cluster = at % cluster_bytes;
    const std::size_t n = std::min<std::size_t>(count - done, cluster_bytes - in_cluster);
    const std::size_t from =
        layout_->data_offset + std::size_t{chain[at / cluster_bytes] - FIRST_DATA_CLUSTER} * cluster_bytes + in_cluster;
    std::memcpy(out.data() + done, image_.data() + from, n);
    done += n;
  }
  return {DosError::none, count};
}

Drive::LabelResult FatImageDrive::volume_label() {
  if (!layout_) return {DosError::read_fault, std::nullopt};
  return {DosError::none, label_};
}

std::string FatImageDrive::trouble() const {
  if (layout_) return {};
  return image_.size() < BOOT_SECTOR_BYTES
             ? "no FAT12 boot sector (the image has only " + with_thousands(image_.size()) + " bytes)"
             : "no FAT12 boot sector";
}

Drive::NameReport FatImageDrive::describe(const DosName& name) {
  NameReport report;
  // The disk's own trouble explains every name here, as files_ is empty without a layout.
  if (!layout_) {
    report.trouble = trouble();
    return report;
  }
  for (const FileInfo& f : files_) {
    if (f.name == name) {
      report.trouble = f.damage;
      break;
    }
  }
  return report;
}

}  // namespace flipbook::platform
