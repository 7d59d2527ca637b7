// Names for the keys of a PC keyboard and their scan codes (set 1), both
// ways. Input logs name keys this way, the player maps its host keys through
// the same names, and --help lists them.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace flipbook::common {

// A key as the keyboard sends it: its set-1 make code, and whether an
// enhanced keyboard sends the byte E0h before it. The release code is the
// make code with bit 7 set.
struct ScanCode {
  std::uint8_t code = 0;  // 00h-7Fh
  bool extended = false;  // sent after an E0h prefix
  friend constexpr auto operator<=>(const ScanCode&, const ScanCode&) = default;
};

struct KeyName {
  std::string_view name;
  ScanCode key;
};

// Every key name, lower case. Where several names share a scan code (the
// keypad keys of an 84-key keyboard are also its arrows, Home, End, ...),
// the first one listed is the key's canonical name.
std::span<const KeyName> key_names();

// The scan code of a key name, case-insensitive; nothing for an unknown name.
std::optional<ScanCode> scan_code_for_key_name(std::string_view name);

// The canonical name of a scan code; nothing when the code has no name.
std::optional<std::string_view> key_name_for_scan_code(ScanCode key);

// A key as written in an input log: a name, or a scan code in hexadecimal,
// "0x1c" for a plain code and "0xe01d" for an E0-prefixed one.
std::optional<ScanCode> parse_key(std::string_view text);

// The inverse of parse_key: the canonical name, or the hexadecimal form for
// a code without a name.
std::string format_key(ScanCode key);

}  // namespace flipbook::common
