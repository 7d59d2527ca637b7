// Zip archives for tests: what a zip tool writes, and what a damaged or
// hostile one holds, with every field that a test may want wrong.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace flipbook::test {

struct ZipWriterEntry {
  std::string name{};  // '/' between folders; ending in '/' for a folder entry
  std::vector<std::uint8_t> bytes{};
  // 8: deflated with zlib; 0: stored; any other: the bytes stored as they
  // are under that method's number.
  std::uint16_t method = 8;
  std::uint16_t flags = 0;
  std::optional<std::uint32_t> crc32{};  // instead of the right one
  std::optional<std::uint64_t> size{};   // the inflated size stated, instead of the right one
  bool zip64 = false;                    // sizes and offset in a zip64 extra field
  std::vector<std::uint8_t> junk{};      // bytes after the data, counted in its compressed size
};

struct ZipWriterOptions {
  bool zip64_end = false;  // a zip64 end record and locator before the end record
  std::uint16_t disk = 0;  // the end record's disk numbers
  std::string comment{};   // the archive's comment
};

std::vector<std::uint8_t> make_zip(std::span<const ZipWriterEntry> entries, const ZipWriterOptions& options = {});

// Every file of a folder (not its subfolders), deflated, named `prefix` +
// the file's name, in name order.
std::vector<std::uint8_t> zip_folder(const std::filesystem::path& folder, const std::string& prefix = "");

void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> read_file_bytes(const std::filesystem::path& path);

}  // namespace flipbook::test
