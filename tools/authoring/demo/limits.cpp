/*
 * Works out how much of a file the game reads, where a level's stream is cut into part files, and
 * how a data set fills the floppy disks. part_starts takes the cuts from the table of floppy
 * files, check_cuts judges them against the chunks, and padding_for_cuts repeats that check with
 * growing padding until no problem is left. floppy_layout reads the same table, so its parts begin
 * at those cuts.
 */
#include "authoring/demo/limits.h"

#include <algorithm>
#include <limits>

#include "authoring/demo/levels.h"
#include "common/floppy_layout.h"

namespace flipbook::authoring::demo {

namespace {

bool is_level_number(int n) {
  return std::find(std::begin(LEVEL_NUMBERS), std::end(LEVEL_NUMBERS), n) != std::end(LEVEL_NUMBERS);
}

// The number of a scene file name "rNN.xxx", or -1.
int scene_number(const std::string& file, std::string& extension) {
  // The length is tested first, so the indexes below lie inside the string. On -1 the extension is
  // left as it was.
  if (file.size() != 7 || file[0] != 'r' || file[3] != '.') return -1;
  if (file[1] < '0' || file[1] > '9' || file[2] < '0' || file[2] > '9') return -1;
  extension = file.substr(4);
  return (file[1] - '0') * 10 + (file[2] - '0');
}

}  // namespace

std::size_t read_limit(const std::string& file) {
  static const std::map<std::string, std::size_t> FIXED = {
      {"edb.1", 27'648},
      {"edb.3", 1'920},
      {"edb.2", 2'048},
      {"vasklr", 26'114},
      {"demosave", 1'920},
      {"edb.6", 27'520},
      {"r00.img", TITLE_PICTURE_SIZE},
  };
  // Fixed names go first: r00.img would otherwise parse as scene 0 and get 0 for its extension.
  if (const auto it = FIXED.find(file); it != FIXED.end()) return it->second;
  std::string extension;
  const int number = scene_number(file, extension);
  if (number < 0) return 0;
  if (is_level_number(number)) {
    if (extension == "gcl") return 6'144;
    // A level's stream is streamed through the window: no limit.
    if (extension == "rlc") return std::numeric_limits<std::size_t>::max();
    return 0;
  }
  if (extension == "gcl" || extension == "rlc") return 65'535;
  return 0;
}

std::vector<std::uint32_t> part_starts(int level_index) {
  std::vector<std::uint32_t> starts;
  for (const common::FloppyFile& file : common::floppy_files()) {
    if (file.kind == common::FloppyFileKind::level_stream && file.level == level_index && file.start > 0) {
      starts.push_back(file.start);
    }
  }
  // check_cuts compares a cut with the one after it, so the order must be ascending.
  std::sort(starts.begin(), starts.end());
  return starts;
}

std::vector<std::string> check_cuts(const std::string& stream_name, std::size_t stream_size,
                                    std::span<const std::size_t> chunk_offsets, std::span<const std::uint32_t> cuts) {
  std::vector<std::string> problems;
  for (std::size_t k = 0; k < cuts.size(); ++k) {
    const std::size_t cut = cuts[k];
    const std::string where = stream_name + ": the part file that starts at offset " + std::to_string(cut);
    if (cut >= stream_size) {
      problems.push_back(where + " lies beyond the stream's " + std::to_string(stream_size) +
                         " bytes; the stream must be longer");
      continue;
    }
    // The chunk the cut falls into.
    const auto next = std::upper_bound(chunk_offsets.begin(), chunk_offsets.end(), cut);
    // The chunk before the first one past the cut holds it, even when the cut equals its start.
    // This needs ascending offsets, the first no greater than the cut.
    const std::size_t start = *(next - 1);
    const std::size_t end = next == chunk_offsets.end() ? stream_size : *next;
    // For a chunk at 100, a cut at 100 is on the boundary, 101 to 104 fall in the five-byte
    // header, and 105 passes.
    if (cut == start) {
      problems.push_back(where + " falls on a chunk boundary");
    } else if (cut < start + 5) {
      problems.push_back(where + " falls inside the header of the chunk at " + std::to_string(start));
    } else if (k + 1 < cuts.size() && cuts[k + 1] < end) {
      problems.push_back(where + ": the payload of the chunk at " + std::to_string(start) +
                         " spans more than two parts");
    }
  }
  return problems;
}

int padding_for_cuts(std::size_t stream_size, std::span<const std::size_t> chunk_offsets,
                     std::span<const std::uint32_t> cuts) {
  for (int pad = 0; pad < 256; ++pad) {
    std::vector<std::size_t> shifted(chunk_offsets.begin(), chunk_offsets.end());
    // The first chunk keeps its offset and the later ones move. With chunks at 0, 100 and 200 and
    // a cut at 102, pads 0 to 2 fail and 3 puts the cut in the first chunk's payload.
    for (std::size_t i = 1; i < shifted.size(); ++i) shifted[i] += static_cast<std::size_t>(pad);
    if (check_cuts("", stream_size + static_cast<std::size_t>(pad), shifted, cuts).empty()) return pad;
  }
  return -1;
}

std::vector<Disk> floppy_layout(const std::map<std::string, std::size_t>& sizes) {
  std::vector<Disk> disks(common::FLOPPY_SET_DISKS);
  for (int d = 0; d < common::FLOPPY_SET_DISKS; ++d) disks[static_cast<std::size_t>(d)].number = d + 1;
  // Where each file goes is the game's own rule (its disk tables); a file
  // the data set does not have (a death scene no script selects) is left out.
  for (const common::FloppyFile& file : common::floppy_files()) {
    const auto it = sizes.find(file.source);
    if (it == sizes.end() || file.disk < 1 || file.disk > common::FLOPPY_SET_DISKS) continue;
    // A part without an end runs to the end of its source. A source shorter than the start gives a
    // part of 0 bytes, which is still listed.
    const std::size_t end = file.end ? std::min<std::size_t>(*file.end, it->second) : it->second;
    const std::size_t bytes = end > file.start ? end - file.start : 0;
    Disk& disk = disks[static_cast<std::size_t>(file.disk - 1)];
    disk.files.push_back(DiskFile{file.name, bytes});
    // Rounds up to whole clusters: 1,025 bytes take 2,048.
    disk.used += (bytes + DISK_CLUSTER - 1) / DISK_CLUSTER * DISK_CLUSTER;
  }
  return disks;
}

}  // namespace flipbook::authoring::demo
