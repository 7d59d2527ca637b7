// The virtual DOS: file calls on the drives, the volume-label search, the
// critical-error path, and the rules of DOS names.
#include "platform/dos_files.h"

#include <algorithm>
#include <cstring>

namespace flipbook::platform {

namespace {

constexpr std::uint16_t FIRST_FILE_HANDLE = 5;
constexpr std::uint16_t FAIL_ON_CRITICAL_ERROR = 83;

bool dos_name_char(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= '0' && c <= '9') return true;
  if (c >= 0x80) return true;
  return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != 0;
}

}  // namespace

std::optional<DosName> parse_dos_name(std::string_view name) {
  DosName out;
  out.fill(' ');
  std::size_t i = 0;
  std::size_t length = 0;
  bool in_extension = false;
  for (char raw : name) {
    auto c = static_cast<unsigned char>(raw);
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
    if (c == '.') {
      if (in_extension || length == 0) return std::nullopt;
      in_extension = true;
      i = 8;
      length = 0;
      continue;
    }
    // Paths, drives, wildcards and the characters DOS refuses in names (":"
    // among them) make the open fail like a missing file.
    if (!dos_name_char(c)) return std::nullopt;
    std::size_t limit = in_extension ? 3 : 8;
    // DOS cuts a longer name or extension silently.
    if (length < limit) out[i++] = static_cast<char>(c);
    ++length;
  }
  if (out[0] == ' ') return std::nullopt;
  return out;
}

std::array<char, 13> format_dos_name(const DosName& name) {
  std::array<char, 13> out{};
  std::size_t n = 0;
  for (std::size_t i = 0; i < 8 && name[i] != ' '; ++i) out[n++] = name[i];
  if (name[8] != ' ') {
    out[n++] = '.';
    for (std::size_t i = 8; i < 11 && name[i] != ' '; ++i) out[n++] = name[i];
  }
  out[n] = 0;
  return out;
}

void DosCriticalErrorHandler::run(Pc&, InterruptRegisters& regs) { regs.al = 3; }

void DosFiles::set_drive(int index, Drive* d) {
  if (index >= 0 && index < DRIVES) drives_[static_cast<std::size_t>(index)] = d;
}

template <typename Op>
DosResult DosFiles::with_critical_error(int drive_index, std::uint8_t ah, Op op) {
  for (;;) {
    auto [error, result] = op();
    if (!is_critical(error)) return result;
    // The critical-error handler decides: ignore, retry, or fail. Abort is
    // taken as fail: the virtual DOS never ends the program from inside a call.
    InterruptRegisters regs;
    regs.ah = static_cast<std::uint8_t>(ah | (drive_index & 0x01));
    cpu_.call_interrupt(DosCriticalErrorHandler::VECTOR, regs);
    switch (regs.al) {
      case 0:  // ignore: the call returns as if nothing had happened
        return DosResult{false, 0};
      case 1:  // retry
        cpu_.charge_fx(costs_.dos_call);
        continue;
      default:
        return DosResult{true, FAIL_ON_CRITICAL_ERROR};
    }
  }
}

DosResult DosFiles::open(std::string_view name, std::uint8_t access_mode) {
  cpu_.charge_fx(costs_.dos_call);
  if ((access_mode & 0x07) > 2) return {true, 12};  // invalid access code
  auto parsed = parse_dos_name(name);
  if (!parsed) return {true, static_cast<std::uint16_t>(DosError::file_not_found)};
  int drive_index = current_drive_;
  Drive* d = drive_index < DRIVES ? drives_[static_cast<std::size_t>(drive_index)] : nullptr;
  if (d == nullptr) return {true, static_cast<std::uint16_t>(DosError::path_not_found)};
  auto slot = std::find_if(files_.begin(), files_.end(), [](const OpenFile& f) { return !f.used; });
  if (slot == files_.end()) return {true, static_cast<std::uint16_t>(DosError::too_many_open_files)};
  return with_critical_error(drive_index, 0x00, [&]() -> std::pair<DosError, DosResult> {
    auto r = d->open(*parsed);
    if (r.error != DosError::none) return {r.error, DosResult{true, static_cast<std::uint16_t>(r.error)}};
    // Read/write access is granted on read-only media: the game asks for it
    // though it only reads, and no write ever reaches the host.
    *slot = OpenFile{true, drive_index, r.file, r.size, 0, d->disk_generation()};
    auto handle = static_cast<std::uint16_t>(FIRST_FILE_HANDLE + (slot - files_.begin()));
    return {DosError::none, DosResult{false, handle}};
  });
}

DosResult DosFiles::read(std::uint16_t handle, std::span<std::uint8_t> out) {
  cpu_.charge_fx(costs_.dos_call);
  std::size_t index = static_cast<std::size_t>(handle - FIRST_FILE_HANDLE);
  if (handle < FIRST_FILE_HANDLE || index >= files_.size() || !files_[index].used) {
    return {true, static_cast<std::uint16_t>(DosError::invalid_handle)};
  }
  OpenFile& f = files_[index];
  Drive* d = drives_[static_cast<std::size_t>(f.drive)];
  if (out.size() > 0xFFFF) out = out.first(0xFFFF);
  return with_critical_error(f.drive, 0x00, [&]() -> std::pair<DosError, DosResult> {
    if (d == nullptr) return {DosError::not_ready, {}};
    // A file of a disk that has since been taken out cannot be read.
    if (d->disk_generation() != f.generation) return {DosError::not_ready, {}};
    auto r = d->read(f.file, f.position, out);
    if (r.error != DosError::none) return {r.error, DosResult{true, static_cast<std::uint16_t>(r.error)}};
    f.position += static_cast<std::uint32_t>(r.count);
    cpu_.charge_fx(costs_.disk_byte * r.count);
    return {DosError::none, DosResult{false, static_cast<std::uint16_t>(r.count)}};
  });
}

DosResult DosFiles::seek(std::uint16_t handle, std::uint32_t offset) {
  cpu_.charge_fx(costs_.dos_call);
  std::size_t index = static_cast<std::size_t>(handle - FIRST_FILE_HANDLE);
  if (handle < FIRST_FILE_HANDLE || index >= files_.size() || !files_[index].used) {
    return {true, static_cast<std::uint16_t>(DosError::invalid_handle)};
  }
  files_[index].position = offset;
  return {false, static_cast<std::uint16_t>(offset & 0xFFFF)};
}

DosResult DosFiles::close(std::uint16_t handle) {
  cpu_.charge_fx(costs_.dos_call);
  std::size_t index = static_cast<std::size_t>(handle - FIRST_FILE_HANDLE);
  if (handle < FIRST_FILE_HANDLE || index >= files_.size() || !files_[index].used) {
    return {true, static_cast<std::uint16_t>(DosError::invalid_handle)};
  }
  files_[index] = OpenFile{};
  return {false, 0};
}

DosResult DosFiles::find_first(std::string_view pattern, std::uint8_t attributes) {
  cpu_.charge_fx(costs_.dos_call);
  (void)pattern;  // the volume label is the one entry with attribute 08h
  if ((attributes & 0x08) == 0) return {true, static_cast<std::uint16_t>(DosError::no_more_files)};
  int drive_index = current_drive_;
  Drive* d = drive_index < DRIVES ? drives_[static_cast<std::size_t>(drive_index)] : nullptr;
  return with_critical_error(drive_index, 0x00, [&]() -> std::pair<DosError, DosResult> {
    if (d == nullptr) return {DosError::not_ready, {}};
    auto r = d->volume_label();
    if (r.error != DosError::none) return {r.error, DosResult{true, static_cast<std::uint16_t>(r.error)}};
    if (!r.label) return {DosError::none, DosResult{true, static_cast<std::uint16_t>(DosError::no_more_files)}};
    // The find-first record: attribute at 15h, the name at 1Eh in the 8.3
    // form DOS shows a label in, zero terminated.
    if (dta_.size() >= 43) {
      std::fill(dta_.begin(), dta_.begin() + 43, 0);
      dta_[0x15] = 0x08;
      const DosName& label = *r.label;
      std::size_t length = label.size();
      while (length > 0 && label[length - 1] == ' ') --length;
      std::size_t at = 0x1E;
      for (std::size_t i = 0; i < length; ++i) {
        if (i == 8) dta_[at++] = '.';
        dta_[at++] = static_cast<std::uint8_t>(label[i]);
      }
      dta_[at] = 0;
    }
    return {DosError::none, DosResult{false, 0}};
  });
}

}  // namespace flipbook::platform
