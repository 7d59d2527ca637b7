/*
 * Builds 360 KB FAT12 floppy images in memory, and lays a data set out over the disks of the set.
 * Planning comes first: it checks the data set, loads the source files, cuts split streams into
 * parts and adds up the clusters of each disk. Writing then takes that plan, builds one image per
 * disk and saves it in the output folder. The stream check walks chunk headers and decides where a
 * part may end. Problems on the way are thrown as DiskBuildError, with the disk number put in
 * front when an image fails to build.
 */
#include "authoring/disk_builder.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>

#include "common/data_set_check.h"
#include "common/floppy_layout.h"
#include "common/output_file.h"
#include "platform/drive.h"
#include "platform/host_folder_drive.h"

namespace flipbook::authoring {

namespace {

constexpr std::uint32_t SECTOR_BYTES = 512;
constexpr std::uint32_t SECTORS_PER_CLUSTER = 2;
constexpr std::uint32_t RESERVED_SECTORS = 1;
constexpr std::uint32_t FAT_COUNT = 2;
constexpr std::uint32_t SECTORS_PER_FAT = 2;
// 368,640 / 512 gives 720 sectors, which fits the 16-bit sector count of the boot sector.
constexpr std::uint32_t TOTAL_SECTORS = FLOPPY_IMAGE_BYTES / SECTOR_BYTES;
constexpr std::uint8_t MEDIA_360K = 0xFD;
constexpr std::uint32_t SECTORS_PER_TRACK = 9;
constexpr std::uint32_t HEADS = 2;
// The areas follow one another without gaps: the FATs start at 512, the root directory at 2,560
// and the data at 6,144. Changing one size moves all that lies behind it.
constexpr std::uint32_t FAT_OFFSET = RESERVED_SECTORS * SECTOR_BYTES;
constexpr std::uint32_t ROOT_OFFSET = FAT_OFFSET + FAT_COUNT * SECTORS_PER_FAT * SECTOR_BYTES;
constexpr std::uint32_t DATA_OFFSET = ROOT_OFFSET + FLOPPY_ROOT_ENTRIES * 32;
constexpr std::uint16_t FAT12_END_OF_CHAIN = 0xFFF;
constexpr std::uint8_t ATTRIBUTE_ARCHIVE = 0x20;
constexpr std::uint8_t ATTRIBUTE_VOLUME_LABEL = 0x08;
// 1 January 1991, 12:00, in the FAT's packing of dates and times.
constexpr std::uint16_t FIXED_DATE = ((1991 - 1980) << 9) | (1 << 5) | 1;
constexpr std::uint16_t FIXED_TIME = 12 << 11;

// 6,144 + 362,496 = 368,640: the data clusters end exactly at the end of the image, so the
// constants here and in the header must change together.
static_assert(DATA_OFFSET + FLOPPY_DATA_BYTES == FLOPPY_IMAGE_BYTES);

// Little-endian, as FAT stores its numbers. Bits above the sixteenth are dropped, so the caller
// has to pass a value that fits.
void put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  put16(b, at, v & 0xFFFF);
  put16(b, at + 2, v >> 16);
}

// Two 12-bit entries share three bytes, so each write must keep the neighbour's half of the middle
// byte. With cluster 2 set to 0x003 and cluster 3 to 0xFFF, bytes 3 to 5 become 03 F0 FF.
void set_fat12(std::vector<std::uint8_t>& image, std::uint32_t fat_offset, std::uint32_t cluster, std::uint16_t v) {
  const std::size_t at = fat_offset + cluster * 3 / 2;
  if ((cluster & 1) != 0) {
    image[at] = static_cast<std::uint8_t>((image[at] & 0x0F) | ((v & 0x0F) << 4));
    image[at + 1] = static_cast<std::uint8_t>(v >> 4);
  } else {
    image[at] = static_cast<std::uint8_t>(v);
    image[at + 1] = static_cast<std::uint8_t>((image[at + 1] & 0xF0) | ((v >> 8) & 0x0F));
  }
}

std::string with_commas(std::uint64_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three: 173054 gets one at i = 3,
    // with three digits to go. The test on i keeps it from leading the number.
    if (i != 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

std::string file_list(std::span<const DiskFile> files) {
  std::string list;
  for (const auto& f : files) {
    if (!list.empty()) list += ", ";
    list += f.name + " (" + with_commas(f.bytes.size()) + " bytes)";
  }
  return list;
}

// The label as stored: 11 characters, upper case, space padded.
std::array<char, 11> stored_label(const std::string& label) {
  std::array<char, 11> out;
  out.fill(' ');
  // A longer label is cut at 11 characters, and a shorter one keeps the spaces filled in above.
  for (std::size_t i = 0; i < label.size() && i < out.size(); ++i) {
    char c = label[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    out[i] = c;
  }
  return out;
}

// The lengths in the animation stream are big-endian, unlike the disk structures that put16
// writes.
std::uint32_t be16(std::span<const std::uint8_t> b, std::size_t at) {
  return (static_cast<std::uint32_t>(b[at]) << 8) | b[at + 1];
}

std::vector<std::uint8_t> read_data_file(platform::HostFolderDrive& drive, const std::string& name) {
  auto parsed = platform::parse_dos_name(name);
  if (!parsed) throw DiskBuildError(name + ": not a DOS file name");
  auto opened = drive.open(*parsed);
  if (opened.error != platform::DosError::none) {
    throw DiskBuildError((drive.folder() / name).string() + ": cannot be read");
  }
  std::vector<std::uint8_t> bytes(opened.size);
  auto r = drive.read(opened.file, 0, bytes);
  // The buffer has the size reported on opening, so a short read counts as a failure too;
  // otherwise the tail would stay zero and pass for file contents.
  if (r.error != platform::DosError::none || r.count != bytes.size()) {
    throw DiskBuildError((drive.folder() / name).string() + ": cannot be read");
  }
  return bytes;
}

}  // namespace

std::uint64_t cluster_bytes_for(std::uint64_t size) {
  // Rounds up to whole clusters: 1,025 bytes take 2,048, 1,024 take 1,024, and an empty file takes
  // none.
  return (size + FLOPPY_CLUSTER_BYTES - 1) / FLOPPY_CLUSTER_BYTES * FLOPPY_CLUSTER_BYTES;
}

std::vector<std::uint8_t> build_floppy_image(const std::string& label, std::span<const DiskFile> files) {
  std::uint64_t needed = 0;
  for (const auto& f : files) needed += cluster_bytes_for(f.bytes.size());
  // This limit is what keeps the copies below inside the image: with at most 354 clusters in use,
  // the last file ends within the data area.
  if (needed > FLOPPY_DATA_BYTES) {
    throw DiskBuildError("the files need " + with_commas(needed) + " bytes of clusters and a 360 KB disk holds " +
                         with_commas(FLOPPY_DATA_BYTES) + ": " + file_list(files));
  }
  if (files.size() + 1 > FLOPPY_ROOT_ENTRIES) {
    throw DiskBuildError(std::to_string(files.size()) + " files and the label need more than the " +
                         std::to_string(FLOPPY_ROOT_ENTRIES) + " entries of the root directory");
  }

  std::vector<std::uint8_t> image(FLOPPY_IMAGE_BYTES, 0);
  const auto label_bytes = stored_label(label);
  // Boot sector: a jump over the parameters to code that hands the boot on
  // to the BIOS (INT 18h) and halts; this is no system disk.
  const std::array<std::uint8_t, 3> jump = {0xEB, 0x3C, 0x90};
  // The jump's distance counts from the byte after its two-byte instruction: 2 + 0x3C = 0x3E,
  // where the boot code is copied below. Moving that code means changing this byte.
  std::copy(jump.begin(), jump.end(), image.begin());
  std::memcpy(image.data() + 3, "FLIPBOOK", 8);
  put16(image, 0x0B, SECTOR_BYTES);
  image[0x0D] = SECTORS_PER_CLUSTER;
  put16(image, 0x0E, RESERVED_SECTORS);
  image[0x10] = FAT_COUNT;
  put16(image, 0x11, FLOPPY_ROOT_ENTRIES);
  put16(image, 0x13, TOTAL_SECTORS);
  image[0x15] = MEDIA_360K;
  put16(image, 0x16, SECTORS_PER_FAT);
  put16(image, 0x18, SECTORS_PER_TRACK);
  put16(image, 0x1A, HEADS);
  image[0x26] = 0x29;  // the extended parameters follow
  // A serial number made from the label, so each disk of a set has its own.
  std::uint32_t serial = 0x19910101;
  // Unsigned arithmetic wraps, so any label gives a defined serial. The cast keeps characters
  // above 127 from being added as negative numbers.
  for (char c : label_bytes) serial = serial * 31 + static_cast<std::uint8_t>(c);
  put32(image, 0x27, serial);
  std::memcpy(image.data() + 0x2B, label_bytes.data(), label_bytes.size());
  std::memcpy(image.data() + 0x36, "FAT12   ", 8);
  const std::array<std::uint8_t, 5> code = {0xCD, 0x18, 0xFA, 0xF4, 0xEB};
  std::copy(code.begin(), code.end(), image.begin() + 0x3E);
  // The jump at 0x42 counts from 0x44, and 0xFD is -3, so it lands on the hlt at 0x41 and the
  // processor halts again after an interrupt.
  image[0x43] = 0xFD;  // jmp back to hlt
  image[0x1FE] = 0x55;
  image[0x1FF] = 0xAA;

  // Root directory: the label, then the files.
  std::size_t entry = ROOT_OFFSET;
  std::memcpy(image.data() + entry, label_bytes.data(), label_bytes.size());
  // The label is a directory entry without contents: its start cluster and size stay zero from the
  // image's initial fill.
  image[entry + 11] = ATTRIBUTE_VOLUME_LABEL;
  put16(image, entry + 0x16, FIXED_TIME);
  put16(image, entry + 0x18, FIXED_DATE);
  entry += 32;

  // The table is filled once in its own buffer and copied at the end, so both FATs in the image
  // are identical.
  std::vector<std::uint8_t> fat(SECTORS_PER_FAT * SECTOR_BYTES, 0);
  // Entries 0 and 1 stand for no data. The first repeats the media byte (0xFFD), the second holds
  // an end mark, and files start at cluster 2.
  set_fat12(fat, 0, 0, 0xF00 | MEDIA_360K);
  set_fat12(fat, 0, 1, FAT12_END_OF_CHAIN);
  std::uint32_t next_cluster = 2;
  for (const auto& f : files) {
    // Only an exact 8.3 name: DOS would cut a longer one silently.
    auto name = platform::parse_dos_name(f.name);
    std::string upper_name = f.name;
    for (char& c : upper_name) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    // The parsed name is formatted back and compared in upper case. A name that lost characters in
    // parsing differs here and is refused.
    if (!name || upper_name != platform::format_dos_name(*name).data()) {
      throw DiskBuildError(f.name + ": not a DOS 8.3 file name");
    }
    std::memcpy(image.data() + entry, name->data(), name->size());
    image[entry + 11] = ATTRIBUTE_ARCHIVE;
    put16(image, entry + 0x16, FIXED_TIME);
    put16(image, entry + 0x18, FIXED_DATE);
    const auto clusters = static_cast<std::uint32_t>(cluster_bytes_for(f.bytes.size()) / FLOPPY_CLUSTER_BYTES);
    // An empty file owns no cluster, and FAT marks that with start cluster 0.
    put16(image, entry + 0x1A, clusters == 0 ? 0 : next_cluster);
    put32(image, entry + 0x1C, static_cast<std::uint32_t>(f.bytes.size()));
    entry += 32;
    for (std::uint32_t k = 0; k < clusters; ++k) {
      const std::uint32_t c = next_cluster + k;
      // Each entry names the next cluster of the file. A first file of 2,500 bytes takes three: 2
      // points to 3, 3 to 4, and 4 holds the end mark; the next file then starts at 5.
      set_fat12(fat, 0, c, k + 1 == clusters ? FAT12_END_OF_CHAIN : static_cast<std::uint16_t>(c + 1));
    }
    if (!f.bytes.empty()) {
      // The first data cluster is number 2, hence the subtraction: cluster 5 lies at 6,144 + 3 x
      // 1,024 = 9,216. The unused rest of a file's last cluster stays zero.
      std::memcpy(image.data() + DATA_OFFSET + (next_cluster - 2) * FLOPPY_CLUSTER_BYTES, f.bytes.data(),
                  f.bytes.size());
    }
    next_cluster += clusters;
  }
  for (std::uint32_t copy = 0; copy < FAT_COUNT; ++copy) {
    std::copy(fat.begin(), fat.end(), image.begin() + FAT_OFFSET + copy * SECTORS_PER_FAT * SECTOR_BYTES);
  }
  return image;
}

// Walks the stream from its start, as a chunk can be found only through the lengths before it. A
// header has four bytes: a nonzero second byte marks the end, and the last two give the length
// including the header. With a chunk at 100 of length 50, cuts from 105 to 149 are accepted.
std::string check_stream_cut(std::span<const std::uint8_t> stream, std::uint32_t offset, std::uint32_t* chunk_start) {
  std::uint64_t p = 0;
  while (p + 4 <= stream.size()) {
    const std::uint32_t at = static_cast<std::uint32_t>(p);
    // Updated at each header, so after an accepted cut it holds the start of the chunk that was
    // cut. A stream shorter than one header leaves it untouched.
    if (chunk_start != nullptr) *chunk_start = at;
    if (stream[at + 1] != 0) {
      if (offset >= at) return "at or behind the stream's end header at " + with_commas(at);
      break;
    }
    const std::uint32_t length = be16(stream, at + 2);
    if (offset == at) return "on the boundary of the chunks at " + with_commas(at);
    // A length below 4 cannot even cover its own header, and a length of 0 would keep the walk on
    // the same spot forever.
    if (length < 4) return "behind a chunk header at " + with_commas(at) + " that gives a length below 4";
    if (offset < at + 4) return "inside the header of the chunk at " + with_commas(at);
    if (offset < at + length) {
      if (p + length > stream.size()) return "inside the chunk at " + with_commas(at) + ", which the file cuts short";
      // Here the first part would get the header but no payload byte.
      if (offset == at + 4) return "at the first payload byte of the chunk at " + with_commas(at) + ", not inside";
      return "";
    }
    p += length;
  }
  return "behind the stream's last chunk (the stream has " + with_commas(stream.size()) + " bytes)";
}

DiskSetPlan plan_disk_set(const std::filesystem::path& data_dir) {
  platform::HostFolderDrive drive(data_dir);
  if (!drive.exists()) throw DiskBuildError(data_dir.string() + ": no such folder");
  auto problems = common::check_data_set(drive);
  if (!problems.empty()) {
    std::string message = data_dir.string() + ": not a complete data set:";
    for (const auto& p : problems) message += "\n  " + common::format_problem(p);
    throw DiskBuildError(message);
  }

  DiskSetPlan plan;
  for (int d = 1; d <= common::FLOPPY_SET_DISKS; ++d) {
    // Disks are added in number order, so disk d sits at index d - 1; the placing of files below
    // depends on it.
    plan.disks.push_back(PlannedDisk{d, common::floppy_disk_label(d), {}, 0, 0});
  }
  const auto files = common::floppy_files();
  std::vector<std::string> used_sources;
  std::optional<std::string> loaded_name;
  std::vector<std::uint8_t> loaded;
  for (const auto& f : files) {
    auto parsed = platform::parse_dos_name(f.source);
    if (!parsed) continue;
    // Only a missing file is passed over. Any other error goes on to read_data_file, which throws.
    if (drive.open(*parsed).error == platform::DosError::file_not_found) {
      // What the data-set check let pass unread: a second death scene that
      // no script selects.
      continue;
    }
    // The last source stays loaded, so parts of one stream that follow each other in the table
    // share a single read and are listed once in used_sources.
    if (loaded_name != f.source) {
      loaded = read_data_file(drive, f.source);
      loaded_name = f.source;
      used_sources.push_back(f.source);
    }
    DiskFile file{f.name, {}};
    if (f.name == f.source) {
      file.bytes = loaded;
    } else {
      // A part file: the bytes from its start up to the next part's.
      const std::uint32_t size = static_cast<std::uint32_t>(loaded.size());
      const std::uint32_t end = f.end.value_or(size);
      for (std::uint32_t cut : {f.start, end}) {
        // The start of the file and its natural end are no cuts. An end that the table gives
        // explicitly is checked even when it equals the file size.
        if (cut == 0 || (cut == size && !f.end)) continue;
        std::string problem = check_stream_cut(loaded, cut);
        if (!problem.empty()) {
          throw DiskBuildError(f.source + ": the disk tables cut it at " + with_commas(cut) + " for " + f.name +
                               ", which is " + problem + "; a part can only end inside a chunk's payload");
        }
      }
      file.bytes.assign(loaded.begin() + f.start, loaded.begin() + end);
      // No payload may span more than two parts: a part must not lie inside one chunk.
      if (f.start != 0 && f.end) {
        std::uint32_t first_chunk = 0;
        std::uint32_t second_chunk = 0;
        check_stream_cut(loaded, f.start, &first_chunk);
        check_stream_cut(loaded, end, &second_chunk);
        if (first_chunk == second_chunk) {
          throw DiskBuildError(f.source + ": " + f.name + " would lie inside the one chunk at " +
                               with_commas(first_chunk) + "; a chunk's payload may span two parts, not three");
        }
      }
    }
    PlannedDisk& disk = plan.disks[static_cast<std::size_t>(f.disk - 1)];
    // The size has to be added before the file is moved into the disk's list, as the move takes
    // its bytes along.
    disk.used_bytes += cluster_bytes_for(file.bytes.size());
    disk.files.push_back(std::move(file));
  }
  for (auto& disk : plan.disks) {
    // The same two limits as in build_floppy_image, tested here for the whole set, so an overflow
    // shows before any image is written.
    if (disk.used_bytes > FLOPPY_DATA_BYTES || disk.files.size() + 1 > FLOPPY_ROOT_ENTRIES) {
      throw DiskBuildError("disk " + std::to_string(disk.number) + " would overflow: its files need " +
                           with_commas(disk.used_bytes) + " bytes of clusters and a 360 KB disk holds " +
                           with_commas(FLOPPY_DATA_BYTES) + ": " + file_list(disk.files));
    }
    // The check above keeps used_bytes within the capacity, so this unsigned subtraction cannot
    // wrap.
    disk.free_bytes = FLOPPY_DATA_BYTES - disk.used_bytes;
  }
  for (const auto& name : drive.file_names()) {
    bool used = false;
    for (const auto& s : used_sources) {
      auto parsed = platform::parse_dos_name(s);
      // Source names are brought into the formatted DOS form before comparing, so a difference in
      // case alone does not report a used file as left out.
      used |= parsed && platform::format_dos_name(*parsed).data() == name;
    }
    if (!used) plan.left_out.push_back(name);
  }
  return plan;
}

std::string disk_image_name(int number) {
  char name[16];
  // Two digits with a leading zero keep the images in disk order when a folder is sorted by name.
  std::snprintf(name, sizeof name, "disk%02d.img", number);
  return name;
}

std::vector<std::filesystem::path> write_disk_set(const DiskSetPlan& plan, const std::filesystem::path& out_dir) {
  // The folder is made when its parent is there; the images are new files
  // in it (a link named like one is replaced, never followed).
  if (const auto problem = common::prepare_output_folder(out_dir, true)) throw DiskBuildError(*problem);
  std::vector<std::filesystem::path> written;
  for (const auto& disk : plan.disks) {
    std::vector<std::uint8_t> image;
    try {
      // Each image is built completely before its file is created, so a disk that fails leaves no
      // partial image; those of earlier disks stay in the folder.
      image = build_floppy_image(disk.label, disk.files);
    } catch (const DiskBuildError& e) {
      throw DiskBuildError("disk " + std::to_string(disk.number) + ": " + e.what());
    }
    const auto path = out_dir / disk_image_name(disk.number);
    if (const std::string error = common::write_new_file_in_folder(path, image); !error.empty()) {
      throw DiskBuildError(error);
    }
    written.push_back(path);
  }
  return written;
}

}  // namespace flipbook::authoring
