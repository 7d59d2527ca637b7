// Drives as DOS sees them: a flat directory of 8.3 files, read only, and
// maybe a volume label.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace flipbook::platform {

// DOS error codes the virtual DOS reports.
enum class DosError : std::uint16_t {
  none = 0,
  file_not_found = 2,
  path_not_found = 3,
  too_many_open_files = 4,
  access_denied = 5,
  invalid_handle = 6,
  no_more_files = 18,
  not_ready = 21,   // no disk in the drive, or the disk went away: a critical error
  read_fault = 30,  // a damaged disk or image: a critical error
};

// True for errors that DOS hands to the critical-error handler (INT 24h).
constexpr bool is_critical(DosError e) { return e == DosError::not_ready || e == DosError::read_fault; }

// An 8.3 name as DOS stores it: 8 + 3 characters, upper case, space padded.
using DosName = std::array<char, 11>;

// Parses a file name the way DOS does for an open call on the current
// directory: an optional extension after one dot, characters DOS allows in
// names, folded to upper case. Names with a path, a drive, a wildcard or a
// character DOS refuses (such as ':') give nothing.
std::optional<DosName> parse_dos_name(std::string_view name);

// The name in its usual written form, "R04.GCL".
std::array<char, 13> format_dos_name(const DosName& name);

// The largest size a DOS file can have: its size is a 32-bit count.
inline constexpr std::uint64_t MAX_DOS_FILE_BYTES = 0xFFFF'FFFF;

// A count for messages, with thousands separators: "4,294,967,295".
std::string with_thousands(std::uint64_t n);

class Drive {
 public:
  virtual ~Drive() = default;

  // Looks up a file by its 8.3 name. Gives an id for read(), or an error.
  struct OpenResult {
    DosError error = DosError::none;
    std::uint32_t file = 0;
    std::uint32_t size = 0;
  };
  virtual OpenResult open(const DosName& name) = 0;

  // Reads up to out.size() bytes at `offset` of an opened file. Gives the
  // count read (fewer at the end of the file) or an error.
  struct ReadResult {
    DosError error = DosError::none;
    std::size_t count = 0;
  };
  virtual ReadResult read(std::uint32_t file, std::uint32_t offset, std::span<std::uint8_t> out) = 0;

  // The volume label (up to 11 characters, as stored), if the disk has one.
  struct LabelResult {
    DosError error = DosError::none;
    std::optional<DosName> label;
  };
  virtual LabelResult volume_label() = 0;

  // Names the disk in the drive: a file opened on one disk can be read only
  // while that same disk is in the drive.
  virtual std::uint32_t disk_generation() const { return 0; }

  // For messages only (the virtual DOS never asks): what the drive knows
  // beyond its DOS errors. Texts are fixed words and numbers; names found
  // on the host or the disk come raw in their own fields, for the caller to
  // quote with care.
  //
  // Why nothing on the drive can be read, when that is so: "cannot read the
  // folder: Permission denied", "no FAT12 boot sector".
  virtual std::string trouble() const { return {}; }
  struct NameReport {
    // Why the name does not open, or opens and cannot be read: "not a
    // regular file (a FIFO)", "a link out of the data folder", "permission
    // denied", "its directory entry claims 4,294,967,295 bytes, more than
    // the whole disk holds". Empty when the drive knows no more than its
    // error (no such file at all, say).
    std::string trouble;
    // The host files that are this one DOS name, when there are several
    // ("R04.GCL", "r04.gcl"): the first is the one DOS opens.
    std::vector<std::string> same_name;
  };
  virtual NameReport describe(const DosName& name) {
    (void)name;
    return {};
  }
};

}  // namespace flipbook::platform
