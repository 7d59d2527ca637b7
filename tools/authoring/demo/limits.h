// The limits a data set must keep for the game to read it whole, and the
// floppy set: which disk holds which file, the part files of the split
// level streams, and the room on each 360 KB disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace flipbook::authoring::demo {

// The most bytes the game reads of `file` ("edb.1", "r05.rlc", "r12.gcl"),
// for the data set's file names; 0 for a name the game does not read.
std::size_t read_limit(const std::string& file);
// A level's script played in attract mode must leave the banner behind it alone.
inline constexpr std::size_t ATTRACT_SCRIPT_LIMIT = 4096;
inline constexpr std::size_t TITLE_PICTURE_SIZE = 42'240;
inline constexpr std::size_t BANNER_BYTES = 1020;

// A 360 KB FAT12 disk: 354 clusters of 1,024 bytes for files.
inline constexpr std::size_t DISK_CLUSTER = 1024;
inline constexpr std::size_t DISK_CAPACITY = 362'496;

// The offsets in a level's stream where its part files after the first
// begin on a floppy set (r44: 362,496 and 724,992); empty when the stream is
// kept whole.
std::vector<std::uint32_t> part_starts(int level_index);

// Problems with where a split stream is cut: a cut beyond the stream's end,
// inside a chunk header or at a chunk boundary, or a payload that spans
// more than two parts. `chunk_offsets` are the offsets of the stream's
// chunks in order.
std::vector<std::string> check_cuts(const std::string& stream_name, std::size_t stream_size,
                                    std::span<const std::size_t> chunk_offsets, std::span<const std::uint32_t> cuts);
// The smallest number of bytes (below 256) that, added to the stream's
// first chunk, moves every cut to a good place; -1 when none does.
int padding_for_cuts(std::size_t stream_size, std::span<const std::size_t> chunk_offsets,
                     std::span<const std::uint32_t> cuts);

struct DiskFile {
  std::string name;  // as on the disk: "r16.001"
  std::size_t bytes = 0;
};

struct Disk {
  int number = 0;
  std::vector<DiskFile> files{};
  std::size_t used = 0;  // whole clusters
};

// The thirteen disks of the floppy set for a data set whose files have the
// given sizes (names as in the folder: "r16.rlc"); split streams become
// their part files.
std::vector<Disk> floppy_layout(const std::map<std::string, std::size_t>& sizes);

}  // namespace flipbook::authoring::demo
