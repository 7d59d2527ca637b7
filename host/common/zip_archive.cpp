/*
 * Reads the central directory of a zip archive held in memory and extracts single entries from it.
 * The constructor runs read_directory(), which finds the end record from the back, follows the
 * zip64 records when they are asked for, and fills entries_ and directory_offset_. extract() uses
 * that offset as the upper bound for an entry's data, compares the local header with the entry,
 * copies or inflates the data, and checks the CRC-32. Both work through a Reader whose number
 * reads do not check their range, so the checks ahead of them must stay ahead. Problems are thrown
 * as ZipError with the archive's name in front.
 */
#include "common/zip_archive.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace flipbook::common {

namespace {

constexpr std::uint32_t LOCAL_HEADER_SIGNATURE = 0x04034b50;
constexpr std::uint32_t CENTRAL_HEADER_SIGNATURE = 0x02014b50;
constexpr std::uint32_t END_SIGNATURE = 0x06054b50;
constexpr std::uint32_t ZIP64_END_SIGNATURE = 0x06064b50;
constexpr std::uint32_t ZIP64_LOCATOR_SIGNATURE = 0x07064b50;
constexpr std::size_t LOCAL_HEADER_BYTES = 30;
constexpr std::size_t CENTRAL_HEADER_BYTES = 46;
constexpr std::size_t END_BYTES = 22;
constexpr std::size_t ZIP64_END_BYTES = 56;
constexpr std::size_t ZIP64_LOCATOR_BYTES = 20;
constexpr std::size_t MAX_COMMENT_BYTES = 0xFFFF;
constexpr std::uint16_t ZIP64_EXTRA_ID = 0x0001;
constexpr std::uint16_t FLAG_ENCRYPTED = 1u << 0;
constexpr std::uint16_t FLAG_STRONG_ENCRYPTION = 1u << 6;
constexpr std::uint16_t METHOD_AES = 99;
constexpr std::uint64_t MAX_DEFLATE_RATIO = 1032;

// The archive's bytes, read little-endian at an offset; a read past the end
// is an error of the archive.
class Reader {
 public:
  Reader(std::span<const std::uint8_t> bytes, const std::string& name) : bytes_(bytes), name_(name) {}

  // Subtracts instead of adding, since offset + count could wrap with 64-bit values taken from a
  // file. In 100 bytes, offset 90 with count 10 fits and with count 11 does not.
  bool has(std::uint64_t offset, std::uint64_t count) const {
    return offset <= bytes_.size() && count <= bytes_.size() - offset;
  }
  void need(std::uint64_t offset, std::uint64_t count, const char* what) const {
    if (!has(offset, count)) fail(std::string(what) + " runs past the end of the archive");
  }
  // The caller must already know that the bytes lie inside the archive; the same holds for u32(),
  // u64() and span().
  std::uint16_t u16(std::uint64_t offset) const {
    return static_cast<std::uint16_t>(bytes_[offset] | (bytes_[offset + 1] << 8));
  }
  std::uint32_t u32(std::uint64_t offset) const {
    return static_cast<std::uint32_t>(u16(offset)) | (static_cast<std::uint32_t>(u16(offset + 2)) << 16);
  }
  std::uint64_t u64(std::uint64_t offset) const {
    return static_cast<std::uint64_t>(u32(offset)) | (static_cast<std::uint64_t>(u32(offset + 4)) << 32);
  }
  std::span<const std::uint8_t> span(std::uint64_t offset, std::uint64_t count) const {
    return bytes_.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(count));
  }
  std::uint64_t size() const { return bytes_.size(); }

  [[noreturn]] void fail(const std::string& problem) const { throw ZipError(name_ + ": " + problem); }

 private:
  std::span<const std::uint8_t> bytes_;
  // A reference, so a Reader must not outlive the string it was given.
  const std::string& name_;
};

// A stored name for a message: printable ASCII as it is, every other byte
// as \xNN, and at most 80 of them.
std::string shown_name(const std::string& name) {
  std::string text = "'";
  // The limit counts stored bytes, not characters of the message: 80 escaped bytes become 320
  // characters.
  for (std::size_t i = 0; i < name.size() && i < 80; ++i) {
    // Without the unsigned type, a byte from 0x80 up could be negative and print as more than two
    // hex digits.
    const auto c = static_cast<unsigned char>(name[i]);
    // The backslash is escaped too, so a \x in the message can come only from an escaped byte.
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      text += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      text += escaped;
    }
  }
  if (name.size() > 80) text += "...";
  return text + "'";
}

std::string hex32(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", value);
  return text;
}

// Whether a stored name stays inside the archive: no absolute path, no
// drive, no ".." part, no NUL, with '\' taken as the separator Windows tools
// sometimes write.
bool stays_inside(const std::string& name) {
  if (name.empty()) return false;
  if (name.find('\0') != std::string::npos) return false;
  if (name.front() == '/' || name.front() == '\\') return false;
  // Any first character counts as a drive letter, so "C:x" and "1:x" are both refused.
  if (name.size() >= 2 && name[1] == ':') return false;
  std::size_t start = 0;
  // Goes through the parts between separators and refuses one that is exactly "..": "a/../b"
  // fails, while "a..b" passes. In "a/" the last part is empty, which <= lets through the loop
  // once more without harm.
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

std::string method_name(std::uint16_t method) {
  switch (method) {
    case 1:
      return "shrunk";
    case 2:
    case 3:
    case 4:
    case 5:
      return "reduced";
    case 6:
      return "imploded";
    case 9:
      return "Deflate64";
    case 12:
      return "bzip2";
    case 14:
      return "LZMA";
    case 93:
      return "Zstandard";
    case 95:
      return "xz";
    case 98:
      return "PPMd";
    default:
      return "method " + std::to_string(method);
  }
}

// Entry i is what eight single-bit steps make of the byte i, so crc32() can take a whole byte at a
// time. For i = 128, seven shifts leave 1, and the eighth step gives 0xEDB88320.
constexpr std::array<std::uint32_t, 256> make_crc_table() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}

constexpr std::array<std::uint32_t, 256> CRC_TABLE = make_crc_table();

}  // namespace

bool ZipEntry::encrypted() const {
  // An AES entry counts as encrypted by its method alone, even when neither flag is set.
  return (flags & (FLAG_ENCRYPTED | FLAG_STRONG_ENCRYPTION)) != 0 || method == METHOD_AES;
}

std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
  // Undoes the inversion at the end of an earlier call, so crc32(b, crc32(a)) equals the CRC-32 of
  // a followed by b. Empty input gives crc back unchanged.
  crc = ~crc;
  for (std::uint8_t b : bytes) crc = CRC_TABLE[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

ZipArchive::ZipArchive(std::span<const std::uint8_t> bytes, std::string name) : bytes_(bytes), name_(std::move(name)) {
  read_directory();
}

void ZipArchive::read_directory() {
  const Reader in(bytes_, name_);
  // The end record is the last thing in the archive but for its comment.
  std::optional<std::uint64_t> end;
  if (in.size() >= END_BYTES) {
    // The comment's length is a 16-bit field, so the end record starts within the last 22 + 65,535
    // bytes and nothing before them is searched.
    const std::uint64_t lowest =
        in.size() - END_BYTES > MAX_COMMENT_BYTES ? in.size() - END_BYTES - MAX_COMMENT_BYTES : 0;
    // The condition lowers at before the body runs, so the start is one too high and lowest itself
    // is still tried. With 100 bytes the body sees 78 down to 0, and the unsigned counter never
    // wraps inside it.
    for (std::uint64_t at = in.size() - END_BYTES + 1; at-- > lowest;) {
      // The signature can also turn up by chance inside a comment; a match whose own comment
      // length runs past the end is passed over. Bytes after the comment are tolerated.
      if (in.u32(at) == END_SIGNATURE && at + END_BYTES + in.u16(at + 20) <= in.size()) {
        end = at;
        break;
      }
    }
  }
  if (!end) in.fail("not a zip archive (it has no end of central directory record)");
  std::uint64_t disk = in.u16(*end + 4);
  std::uint64_t directory_disk = in.u16(*end + 6);
  std::uint64_t entries_here = in.u16(*end + 8);
  std::uint64_t entry_count = in.u16(*end + 10);
  std::uint64_t directory_size = in.u32(*end + 12);
  std::uint64_t directory_offset = in.u32(*end + 16);
  std::uint64_t directory_limit = *end;  // where the directory must end
  // A field with all bits set says that its value did not fit. One such field is enough for all
  // six values to be taken from the zip64 end record.
  const bool zip64 = entry_count == 0xFFFF || entries_here == 0xFFFF || directory_size == 0xFFFFFFFF ||
                     directory_offset == 0xFFFFFFFF || disk == 0xFFFF || directory_disk == 0xFFFF;
  if (zip64) {
    if (*end < ZIP64_LOCATOR_BYTES || in.u32(*end - ZIP64_LOCATOR_BYTES) != ZIP64_LOCATOR_SIGNATURE) {
      in.fail("its end record asks for a zip64 end record, and there is none");
    }
    // The locator lies right before the end record and holds the offset of the zip64 end record at
    // byte 8.
    const std::uint64_t locator = *end - ZIP64_LOCATOR_BYTES;
    const std::uint64_t record = in.u64(locator + 8);
    // A disk count of 0 is accepted as well as 1.
    if (in.u32(locator + 4) != 0 || in.u32(locator + 16) > 1) {
      in.fail("it spans several disks (a split or spanned archive), which Flipbook does not read; join it first");
    }
    // The order of the tests matters: the first keeps the subtraction from wrapping, and the
    // second proves that the 56 bytes read below lie inside the archive.
    if (record > locator || locator - record < ZIP64_END_BYTES || in.u32(record) != ZIP64_END_SIGNATURE) {
      in.fail("its zip64 end record is not where its locator says");
    }
    disk = in.u32(record + 16);
    directory_disk = in.u32(record + 20);
    entries_here = in.u64(record + 24);
    entry_count = in.u64(record + 32);
    directory_size = in.u64(record + 40);
    directory_offset = in.u64(record + 48);
    // The zip64 end record follows the directory, so the directory must now end before it instead
    // of before the end record.
    directory_limit = record;
  }
  if (disk != 0 || directory_disk != 0 || entries_here != entry_count) {
    in.fail("it spans several disks (a split or spanned archive), which Flipbook does not read; join it first");
  }
  // Once this holds, the whole directory lies inside the archive, which the unchecked reads in the
  // loop below depend on.
  if (directory_offset > directory_limit || directory_size > directory_limit - directory_offset) {
    in.fail("its central directory is not where its end record says");
  }
  // Each entry takes at least a header's bytes: a count beyond that is a lie.
  if (entry_count > directory_size / CENTRAL_HEADER_BYTES) {
    in.fail("its end record counts " + std::to_string(entry_count) + " entries, more than its directory can hold");
  }
  directory_offset_ = directory_offset;
  const std::uint64_t directory_end = directory_offset + directory_size;
  std::uint64_t at = directory_offset;
  // The count has been held against the directory's size, so a false one cannot reserve much
  // memory: 460 bytes allow at most 10 entries.
  entries_.reserve(static_cast<std::size_t>(entry_count));
  for (std::uint64_t i = 0; i < entry_count; ++i) {
    // The subtraction cannot wrap, because at moves on only by record_bytes, which is compared
    // with the rest of the directory first.
    if (directory_end - at < CENTRAL_HEADER_BYTES || in.u32(at) != CENTRAL_HEADER_SIGNATURE) {
      in.fail("its central directory is damaged at entry " + std::to_string(i + 1));
    }
    ZipEntry e;
    e.flags = in.u16(at + 8);
    e.method = in.u16(at + 10);
    e.crc32 = in.u32(at + 16);
    e.compressed_size = in.u32(at + 20);
    e.size = in.u32(at + 24);
    const std::uint64_t name_bytes = in.u16(at + 28);
    const std::uint64_t extra_bytes = in.u16(at + 30);
    const std::uint64_t comment_bytes = in.u16(at + 32);
    std::uint64_t start_disk = in.u16(at + 34);
    e.local_header_offset = in.u32(at + 42);
    const std::uint64_t record_bytes = CENTRAL_HEADER_BYTES + name_bytes + extra_bytes + comment_bytes;
    if (record_bytes > directory_end - at)
      in.fail("its central directory is damaged at entry " + std::to_string(i + 1));
    const auto name = in.span(at + CENTRAL_HEADER_BYTES, name_bytes);
    e.name.assign(name.begin(), name.end());
    // Sizes and offsets too large for their fields are in the zip64 extra
    // field, in this order, each only when its field says so.
    std::uint64_t extra = at + CENTRAL_HEADER_BYTES + name_bytes;
    const std::uint64_t extra_end = extra + extra_bytes;
    while (extra_end - extra >= 4) {
      const std::uint16_t id = in.u16(extra);
      const std::uint64_t length = in.u16(extra + 2);
      // A malformed extra field ends the walk without an error, and the entry keeps the values it
      // has so far.
      if (length > extra_end - extra - 4) break;
      if (id == ZIP64_EXTRA_ID) {
        std::uint64_t field = extra + 4;
        const std::uint64_t field_end = field + length;
        // Takes the next 8 bytes and moves on, so the order of the calls below decides which value
        // is which. When only the offset is marked, it is at the start of the field.
        auto take64 = [&](std::uint64_t& value) {
          if (field_end - field < 8) in.fail(shown_name(e.name) + " has a zip64 field too short for its sizes");
          value = in.u64(field);
          field += 8;
        };
        if (e.size == 0xFFFFFFFF) take64(e.size);
        if (e.compressed_size == 0xFFFFFFFF) take64(e.compressed_size);
        if (e.local_header_offset == 0xFFFFFFFF) take64(e.local_header_offset);
        if (start_disk == 0xFFFF) {
          if (field_end - field < 4) in.fail(shown_name(e.name) + " has a zip64 field too short for its disk number");
          start_disk = in.u32(field);
        }
      }
      extra += 4 + length;
    }
    // Tested after the extra fields, since the real disk number may come from there.
    if (start_disk != 0) {
      in.fail("it spans several disks (a split or spanned archive), which Flipbook does not read; join it first");
    }
    // One bad name refuses the whole archive, not just its entry. Empty names are refused here
    // too, which back() on the next line needs.
    if (!stays_inside(e.name)) in.fail("the entry " + shown_name(e.name) + " names a path outside the archive");
    e.directory = e.name.back() == '/' || e.name.back() == '\\';
    // Every entry's data lies between the archive's start and its directory.
    if (e.local_header_offset > directory_offset || e.compressed_size > directory_offset) {
      in.fail(shown_name(e.name) + " lies outside the archive's data");
    }
    entries_.push_back(std::move(e));
    at += record_bytes;
  }
}

// The entry must come from this archive's entries(), since its offset means nothing elsewhere. The
// tests that need only the directory's values come first, then those of the local header, and
// memory is taken last.
std::vector<std::uint8_t> ZipArchive::extract(const ZipEntry& entry, std::uint64_t max_bytes) const {
  const Reader in(bytes_, name_);
  const std::string what = shown_name(entry.name);
  if (entry.encrypted()) {
    in.fail(what + " is encrypted; Flipbook reads only archives made without a password");
  }
  if (entry.method != ZIP_STORED && entry.method != ZIP_DEFLATED) {
    in.fail(what + " is compressed as " + method_name(entry.method) +
            ", which Flipbook does not read (only stored and deflated entries)");
  }
  if (entry.size > max_bytes) {
    in.fail(what + " is " + std::to_string(entry.size) + " bytes, more than the " + std::to_string(max_bytes) +
            " a file of a game can be");
  }
  const std::uint64_t header = entry.local_header_offset;
  // Having all 30 bytes covers the reads at 8, 26 and 28 below.
  if (!in.has(header, LOCAL_HEADER_BYTES) || in.u32(header) != LOCAL_HEADER_SIGNATURE) {
    in.fail(what + " is damaged: its local header is missing");
  }
  // The method is the one value compared with the local header; the sizes and the CRC-32 used
  // below are the directory's.
  if (in.u16(header + 8) != entry.method) {
    in.fail(what + " is damaged: its local header gives another method than the directory");
  }
  // The lengths are read from the local header because its extra field may differ in length from
  // the directory's. A header at 100 with an 8-byte name and 4 extra bytes puts the data at 142.
  const std::uint64_t data = header + LOCAL_HEADER_BYTES + in.u16(header + 26) + in.u16(header + 28);
  if (data > directory_offset_ || entry.compressed_size > directory_offset_ - data) {
    in.fail(what + " is damaged: its data runs into the central directory or past the end of the archive");
  }
  // Sizes that the data cannot have are refused before any memory is taken
  // for them: deflate makes at most 1,032 bytes of each byte of its data.
  if (entry.method == ZIP_STORED && entry.compressed_size != entry.size) {
    in.fail(what + " is damaged: it is stored, but its stored size differs from its size");
  }
  // Dividing avoids the overflow that multiplying the compressed size could cause. It rounds down,
  // so 2 bytes of data pass with a stated size of up to 3,095; inflate_raw() settles the exact
  // size.
  if (entry.method == ZIP_DEFLATED && entry.size / MAX_DEFLATE_RATIO > entry.compressed_size) {
    in.fail(what + " is damaged: it states " + std::to_string(entry.size) + " bytes, more than its " +
            std::to_string(entry.compressed_size) + " bytes of deflate data can hold");
  }
  const auto packed = in.span(data, entry.compressed_size);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(entry.size));
  if (entry.method == ZIP_STORED) {
    // Fits exactly, as the two sizes of a stored entry have been found equal.
    std::copy(packed.begin(), packed.end(), bytes.begin());
  } else if (auto problem = inflate_raw(packed, bytes)) {
    in.fail(what + " is damaged: " + *problem);
  }
  // Taken over the inflated bytes, as zip defines it; an empty entry gives 0.
  const std::uint32_t crc = crc32(bytes);
  if (crc != entry.crc32) {
    in.fail(what + " is damaged: its CRC-32 is " + hex32(crc) + ", the archive says " + hex32(entry.crc32));
  }
  return bytes;
}

}  // namespace flipbook::common
