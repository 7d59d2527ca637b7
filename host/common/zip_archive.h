// Zip archives, read from memory: the directory at the archive's end, and
// the bytes of an entry, inflated and checked.
//
// Archives are untrusted, like every file Flipbook reads. The directory is
// read only inside the archive's bytes; every entry's data must lie between
// the start and the directory; no entry may name a path outside the archive
// (an absolute path, a drive, a ".." part); an entry is extracted only up to
// the size the caller allows, and must inflate to exactly its stated size
// with its stated CRC-32. What the reader does not support is refused with
// a message that names it: encrypted entries, methods other than stored (0)
// and deflated (8), archives split over several disks. Zip64 records are
// read, within the same limits.
//
// Deflated data is inflated by inflate_raw, which each build supplies: zlib
// natively (zip_inflate_zlib.cpp), the browser's DecompressionStream in the
// browser build (host/web).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace flipbook::common {

// A problem with the files of a game (common/zip_data_set.h); the message
// starts with the name of the archive or the folder.
struct GameFilesError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A problem with an archive; the message starts with the archive's name.
struct ZipError : GameFilesError {
  using GameFilesError::GameFilesError;
};

inline constexpr std::uint16_t ZIP_STORED = 0;
inline constexpr std::uint16_t ZIP_DEFLATED = 8;

struct ZipEntry {
  std::string name;        // as stored: a path inside the archive, '/' between folders
  bool directory = false;  // the name ends in '/'
  std::uint16_t flags = 0;
  std::uint16_t method = ZIP_STORED;
  std::uint32_t crc32 = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t size = 0;  // inflated
  std::uint64_t local_header_offset = 0;

  bool encrypted() const;
};

class ZipArchive {
 public:
  // Reads the directory of the archive in `bytes`, which must stay as they
  // are while the archive is used. `name` names the archive in messages.
  // Throws ZipError when the bytes are no zip archive or one this reader
  // refuses as a whole (a broken directory, a path outside the archive,
  // several disks).
  ZipArchive(std::span<const std::uint8_t> bytes, std::string name);

  const std::string& name() const { return name_; }
  const std::vector<ZipEntry>& entries() const { return entries_; }

  // The entry's bytes. Throws ZipError, naming the archive and the entry,
  // when the entry is larger than `max_bytes`, encrypted, stored with a
  // method other than stored or deflated, damaged (its data, its local
  // header, its CRC-32), or inflates to another size than it states.
  std::vector<std::uint8_t> extract(const ZipEntry& entry, std::uint64_t max_bytes) const;

 private:
  void read_directory();

  std::span<const std::uint8_t> bytes_;
  std::string name_;
  std::vector<ZipEntry> entries_;
  std::uint64_t directory_offset_ = 0;
};

// The CRC-32 zip and PNG use (the polynomial EDB88320h, reflected), going on
// from `crc` (0 to start).
std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);

// Inflates raw deflate data (RFC 1951, no header) into exactly `out`:
// nothing when the data inflates to exactly out.size() bytes, else what is
// wrong ("its deflate data is corrupt (...)", "... inflates to more than its stated size", "... ends before
// ..."). Each build supplies it (see above).
std::optional<std::string> inflate_raw(std::span<const std::uint8_t> in, std::span<std::uint8_t> out);

}  // namespace flipbook::common
