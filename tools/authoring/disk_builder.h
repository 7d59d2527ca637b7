// The floppy disk set of a data set: thirteen 360 KB FAT12 images holding
// every file on the disk the game reads it from, split level streams cut
// into part files, each disk labelled with its number.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace flipbook::authoring {

// A problem that stops the build; the message names the disk or the file.
struct DiskBuildError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The 360 KB format: 720 sectors of 512 bytes, clusters of 2 sectors, one
// reserved sector, two FATs of 2 sectors, 112 root entries (7 sectors);
// 354 data clusters.
inline constexpr std::uint32_t FLOPPY_IMAGE_BYTES = 368'640;
inline constexpr std::uint32_t FLOPPY_CLUSTER_BYTES = 1'024;
inline constexpr std::uint32_t FLOPPY_DATA_CLUSTERS = 354;
inline constexpr std::uint32_t FLOPPY_DATA_BYTES = FLOPPY_DATA_CLUSTERS * FLOPPY_CLUSTER_BYTES;  // 362,496
inline constexpr std::uint32_t FLOPPY_ROOT_ENTRIES = 112;

// A file for a disk: its DOS name ("r16.001") and its bytes.
struct DiskFile {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

// The bytes of whole clusters a file of `size` bytes takes.
std::uint64_t cluster_bytes_for(std::uint64_t size);

// A 360 KB FAT12 image with `files` in its root directory, in the given
// order, each in consecutive clusters, and the volume label `label` (in
// the root directory and the boot sector). Dates and the serial number are
// fixed, so the same files always give the same image. Throws
// DiskBuildError when the files do not fit, naming them, or a name is no
// valid 8.3 name.
std::vector<std::uint8_t> build_floppy_image(const std::string& label, std::span<const DiskFile> files);

// Whether an AnimationStream can be cut at `offset` for a part file: the
// cut must fall inside a chunk's payload (with at least one payload byte on
// each side), never in a header, on a chunk boundary or behind the stream's
// end. Gives "" when it can, else what is wrong ("inside the header of the
// chunk at 173,054"). `chunk_start` gets the offset of the chunk cut.
std::string check_stream_cut(std::span<const std::uint8_t> stream, std::uint32_t offset,
                             std::uint32_t* chunk_start = nullptr);

struct PlannedDisk {
  int number = 0;  // 1 to 13
  std::string label;
  std::vector<DiskFile> files;
  std::uint64_t used_bytes = 0;  // in whole clusters
  std::uint64_t free_bytes = 0;
};

struct DiskSetPlan {
  std::vector<PlannedDisk> disks;     // thirteen
  std::vector<std::string> left_out;  // files of the data set the game never reads from a floppy
};

// Lays out the data set in `data_dir` (checked first as the game would read
// it from a hard disk). Throws DiskBuildError for an incomplete data set, a
// split stream whose cut falls in a header, on a chunk boundary or behind
// its end, and a disk that would overflow (naming the disk and its files).
DiskSetPlan plan_disk_set(const std::filesystem::path& data_dir);

// The file name of disk `number`'s image: "disk01.img" to "disk13.img".
std::string disk_image_name(int number);

// Writes the plan's images into `out_dir` (made if need be) and gives their
// paths in disk order.
std::vector<std::filesystem::path> write_disk_set(const DiskSetPlan& plan, const std::filesystem::path& out_dir);

}  // namespace flipbook::authoring
