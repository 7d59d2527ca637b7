/*
 * Builds zip archives in memory, with header fields that a test can set apart from the real
 * contents. make_zip appends each entry's local header and data to the output while it collects
 * the matching directory records in a second buffer, then adds that buffer and the end records.
 * Offsets are taken from the output's size as it grows, so the order of the appends fixes them.
 * zip_folder feeds it from disk.
 */
#include "support/zip_writer.h"

#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "common/zip_archive.h"

namespace flipbook::test {

namespace {

// Low byte first, as zip stores numbers: 0x1234 becomes 34 12. Bits above the sixteenth are
// dropped; the wider writers are built on this one.
void put16(std::vector<std::uint8_t>& out, std::uint64_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint64_t v) {
  put16(out, v & 0xFFFF);
  put16(out, (v >> 16) & 0xFFFF);
}
void put64(std::vector<std::uint8_t>& out, std::uint64_t v) {
  put32(out, v & 0xFFFFFFFF);
  put32(out, v >> 32);
}

std::vector<std::uint8_t> deflate_raw(std::span<const std::uint8_t> bytes) {
  z_stream stream{};
  // Negative window bits give a bare deflate stream, without the zlib header and checksum, which
  // is the form zip holds.
  if (deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("zlib: deflateInit2");
  }
  // The buffer has the worst-case size, so a single call with Z_FINISH can complete the stream.
  std::vector<std::uint8_t> out(deflateBound(&stream, static_cast<uLong>(bytes.size())));
  stream.next_in = const_cast<Bytef*>(bytes.data());
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  // Released before the result is checked, so that the throw does not leak zlib's state.
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("zlib: deflate");
  return out;
}

}  // namespace

std::vector<std::uint8_t> make_zip(std::span<const ZipWriterEntry> entries, const ZipWriterOptions& options) {
  std::vector<std::uint8_t> out;
  std::vector<std::uint8_t> directory;
  for (const ZipWriterEntry& e : entries) {
    // Only method 8 compresses; any other number goes into the headers with the bytes stored as
    // they are.
    std::vector<std::uint8_t> data = e.method == 8 ? deflate_raw(e.bytes) : e.bytes;
    // Added before the packed size is taken, so the headers count the junk as part of the entry's
    // data.
    data.insert(data.end(), e.junk.begin(), e.junk.end());
    // Both values describe the unpacked bytes unless the entry overrides them, which lets headers
    // disagree with the data.
    const std::uint32_t crc = e.crc32.value_or(common::crc32(e.bytes));
    const std::uint64_t size = e.size.value_or(e.bytes.size());
    // Taken before the local header is written, so the directory points at its signature.
    const std::uint64_t offset = out.size();
    std::vector<std::uint8_t> extra;
    if (e.zip64) {
      put16(extra, 0x0001);
      // The length of the three 8-byte values that follow: size, packed size and offset.
      put16(extra, 24);
      put64(extra, size);
      put64(extra, data.size());
      put64(extra, offset);
    }
    // All ones in a 32-bit field means that the real value stands in the zip64 extra field.
    const std::uint64_t small_size = e.zip64 ? 0xFFFFFFFF : size;
    const std::uint64_t small_packed = e.zip64 ? 0xFFFFFFFF : data.size();
    const std::uint64_t small_offset = e.zip64 ? 0xFFFFFFFF : offset;
    put32(out, 0x04034b50);
    put16(out, e.zip64 ? 45 : 20);
    put16(out, e.flags);
    put16(out, e.method);
    put32(out, 0);  // time and date
    put32(out, crc);
    put32(out, small_packed);
    put32(out, small_size);
    put16(out, e.name.size());
    put16(out, extra.size());
    out.insert(out.end(), e.name.begin(), e.name.end());
    out.insert(out.end(), extra.begin(), extra.end());
    out.insert(out.end(), data.begin(), data.end());

    put32(directory, 0x02014b50);
    put16(directory, 0x031E);  // made on Unix
    put16(directory, e.zip64 ? 45 : 20);
    put16(directory, e.flags);
    put16(directory, e.method);
    put32(directory, 0);
    put32(directory, crc);
    put32(directory, small_packed);
    put32(directory, small_size);
    put16(directory, e.name.size());
    put16(directory, extra.size());
    put16(directory, 0);  // comment
    put16(directory, 0);  // disk
    put16(directory, 0);  // internal attributes
    put32(directory, 0);  // external attributes
    put32(directory, small_offset);
    directory.insert(directory.end(), e.name.begin(), e.name.end());
    directory.insert(directory.end(), extra.begin(), extra.end());
  }
  const std::uint64_t directory_offset = out.size();
  out.insert(out.end(), directory.begin(), directory.end());
  if (options.zip64_end) {
    const std::uint64_t record = out.size();
    put32(out, 0x06064b50);
    // The record's length without its signature and this field: 56 bytes in all, less 4 and 8.
    put64(out, 44);
    put16(out, 45);
    put16(out, 45);
    put32(out, options.disk);
    put32(out, options.disk);
    put64(out, entries.size());
    put64(out, entries.size());
    put64(out, directory.size());
    put64(out, directory_offset);
    put32(out, 0x07064b50);
    put32(out, 0);
    // The locator holds the offset of the zip64 end record, saved before that record was appended.
    put64(out, record);
    put32(out, 1);
  }
  put32(out, 0x06054b50);
  // With a zip64 end, these fields hold all ones and the values stand in the record above.
  put16(out, options.zip64_end ? 0xFFFF : options.disk);
  put16(out, options.zip64_end ? 0xFFFF : options.disk);
  put16(out, options.zip64_end ? 0xFFFF : entries.size());
  put16(out, options.zip64_end ? 0xFFFF : entries.size());
  put32(out, options.zip64_end ? 0xFFFFFFFF : directory.size());
  put32(out, options.zip64_end ? 0xFFFFFFFF : directory_offset);
  put16(out, options.comment.size());
  out.insert(out.end(), options.comment.begin(), options.comment.end());
  return out;
}

std::vector<std::uint8_t> zip_folder(const std::filesystem::path& folder, const std::string& prefix) {
  std::vector<std::filesystem::path> files;
  for (const auto& item : std::filesystem::directory_iterator(folder)) {
    if (item.is_regular_file()) files.push_back(item.path());
  }
  // Directory iteration has no set order; sorting makes the entry order repeatable.
  std::sort(files.begin(), files.end());
  std::vector<ZipWriterEntry> entries;
  for (const auto& f : files) entries.push_back({prefix + f.filename().string(), read_file_bytes(f)});
  return make_zip(entries);
}

void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open also ends here, since it leaves the stream in a failed state.
  if (!out) throw std::runtime_error(path.string() + ": cannot be written");
}

std::vector<std::uint8_t> read_file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path.string() + ": cannot be read");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace flipbook::test
