/*
 * Translates between key names and scan codes by searching one table from the top, in both
 * directions. Because the first match wins, the order of the table decides which name a code is
 * written with. parse_key and format_key add a hexadecimal form to these lookups, so that a key
 * without a name can still be written down and read back as the same code.
 */
#include "common/key_names.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>

namespace flipbook::common {
namespace {

// A key sent as its make code alone. The code must stay below 80h, since bit 7 marks a release.
constexpr ScanCode plain(std::uint8_t code) { return ScanCode{code, false}; }
// A key sent after E0h. The prefix makes it a different key from the plain one with the same code:
// 1Ch is "enter", E0h 1Ch is "kpenter".
constexpr ScanCode e0(std::uint8_t code) { return ScanCode{code, true}; }

// Canonical names come first for each code; aliases follow.
constexpr std::array KEY_NAMES{
    KeyName{"esc", plain(0x01)},
    KeyName{"1", plain(0x02)},
    KeyName{"2", plain(0x03)},
    KeyName{"3", plain(0x04)},
    KeyName{"4", plain(0x05)},
    KeyName{"5", plain(0x06)},
    KeyName{"6", plain(0x07)},
    KeyName{"7", plain(0x08)},
    KeyName{"8", plain(0x09)},
    KeyName{"9", plain(0x0a)},
    KeyName{"0", plain(0x0b)},
    KeyName{"minus", plain(0x0c)},
    KeyName{"equals", plain(0x0d)},
    KeyName{"backspace", plain(0x0e)},
    KeyName{"tab", plain(0x0f)},
    KeyName{"q", plain(0x10)},
    KeyName{"w", plain(0x11)},
    KeyName{"e", plain(0x12)},
    KeyName{"r", plain(0x13)},
    KeyName{"t", plain(0x14)},
    KeyName{"y", plain(0x15)},
    KeyName{"u", plain(0x16)},
    KeyName{"i", plain(0x17)},
    KeyName{"o", plain(0x18)},
    KeyName{"p", plain(0x19)},
    KeyName{"lbracket", plain(0x1a)},
    KeyName{"rbracket", plain(0x1b)},
    KeyName{"enter", plain(0x1c)},
    KeyName{"ctrl", plain(0x1d)},
    KeyName{"a", plain(0x1e)},
    KeyName{"s", plain(0x1f)},
    KeyName{"d", plain(0x20)},
    KeyName{"f", plain(0x21)},
    KeyName{"g", plain(0x22)},
    KeyName{"h", plain(0x23)},
    KeyName{"j", plain(0x24)},
    KeyName{"k", plain(0x25)},
    KeyName{"l", plain(0x26)},
    KeyName{"semicolon", plain(0x27)},
    KeyName{"quote", plain(0x28)},
    KeyName{"backquote", plain(0x29)},
    KeyName{"lshift", plain(0x2a)},
    KeyName{"backslash", plain(0x2b)},
    KeyName{"z", plain(0x2c)},
    KeyName{"x", plain(0x2d)},
    KeyName{"c", plain(0x2e)},
    KeyName{"v", plain(0x2f)},
    KeyName{"b", plain(0x30)},
    KeyName{"n", plain(0x31)},
    KeyName{"m", plain(0x32)},
    KeyName{"comma", plain(0x33)},
    KeyName{"period", plain(0x34)},
    KeyName{"slash", plain(0x35)},
    KeyName{"rshift", plain(0x36)},
    KeyName{"kpstar", plain(0x37)},
    KeyName{"alt", plain(0x38)},
    KeyName{"space", plain(0x39)},
    KeyName{"capslock", plain(0x3a)},
    KeyName{"f1", plain(0x3b)},
    KeyName{"f2", plain(0x3c)},
    KeyName{"f3", plain(0x3d)},
    KeyName{"f4", plain(0x3e)},
    KeyName{"f5", plain(0x3f)},
    KeyName{"f6", plain(0x40)},
    KeyName{"f7", plain(0x41)},
    KeyName{"f8", plain(0x42)},
    KeyName{"f9", plain(0x43)},
    KeyName{"f10", plain(0x44)},
    KeyName{"numlock", plain(0x45)},
    KeyName{"scrolllock", plain(0x46)},
    KeyName{"kp7", plain(0x47)},
    // The arrows are the keypad's 8, 4, 6 and 2 and send the keypad's plain
    // codes, as an 84-key keyboard does; the arrow name is the canonical one.
    KeyName{"up", plain(0x48)},
    KeyName{"kp9", plain(0x49)},
    KeyName{"kpminus", plain(0x4a)},
    KeyName{"left", plain(0x4b)},
    KeyName{"kp5", plain(0x4c)},
    KeyName{"right", plain(0x4d)},
    KeyName{"kpplus", plain(0x4e)},
    KeyName{"kp1", plain(0x4f)},
    KeyName{"down", plain(0x50)},
    KeyName{"kp3", plain(0x51)},
    KeyName{"kp0", plain(0x52)},
    KeyName{"kpperiod", plain(0x53)},
    KeyName{"sysrq", plain(0x54)},
    KeyName{"nonusbackslash", plain(0x56)},  // the extra key beside left Shift on 102-key keyboards
    KeyName{"f11", plain(0x57)},
    KeyName{"f12", plain(0x58)},
    // Keys an enhanced keyboard sends after E0h.
    KeyName{"kpenter", e0(0x1c)},
    KeyName{"rctrl", e0(0x1d)},
    KeyName{"kpslash", e0(0x35)},
    KeyName{"ralt", e0(0x38)},
    KeyName{"lwin", e0(0x5b)},
    KeyName{"rwin", e0(0x5c)},
    KeyName{"menu", e0(0x5d)},
    // Aliases. Home, End, Page Up, Page Down, Insert and Delete are keypad
    // keys of an 84-key keyboard, like the arrows, and send their plain codes.
    KeyName{"kp8", plain(0x48)},
    KeyName{"kp4", plain(0x4b)},
    KeyName{"kp6", plain(0x4d)},
    KeyName{"kp2", plain(0x50)},
    KeyName{"home", plain(0x47)},
    KeyName{"pageup", plain(0x49)},
    KeyName{"end", plain(0x4f)},
    KeyName{"pagedown", plain(0x51)},
    KeyName{"insert", plain(0x52)},
    KeyName{"delete", plain(0x53)},
    KeyName{"lctrl", plain(0x1d)},
    KeyName{"lalt", plain(0x38)},
};

// Compares in place, without lowered copies. The lengths must match first, as the loop reads both
// views at the same index.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

}  // namespace

// The span covers the aliases too, so a scan code can turn up more than once. It points at a
// constant table and stays valid for the whole run.
std::span<const KeyName> key_names() { return KEY_NAMES; }

// Aliases are found like any other name: "home" and "kp7" both give 47h.
std::optional<ScanCode> scan_code_for_key_name(std::string_view name) {
  for (const KeyName& entry : KEY_NAMES) {
    if (equal_ignoring_case(entry.name, name)) return entry.key;
  }
  return std::nullopt;
}

// Stops at the first entry, so 48h gives "up" and not its alias "kp8".
std::optional<std::string_view> key_name_for_scan_code(ScanCode key) {
  for (const KeyName& entry : KEY_NAMES) {
    // Compares the prefix flag as well as the code; otherwise "rctrl" would come back as "ctrl".
    if (entry.key == key) return entry.name;
  }
  return std::nullopt;
}

std::optional<ScanCode> parse_key(std::string_view text) {
  // Names go first, so a single digit is the key with that digit on it: "1" is scan code 02h, not
  // 01h.
  if (auto named = scan_code_for_key_name(text)) return named;
  // The length test comes before the characters are read, and leaves at least one digit after
  // "0x".
  if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return std::nullopt;
  std::string_view digits = text.substr(2);
  // Two hex digits: a plain code. Four starting with E0: an extended one.
  if (digits.size() != 2 && digits.size() != 4) return std::nullopt;
  unsigned value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  // from_chars stops at the first character that is no hex digit and still reports success, so
  // "0x1g" is caught only by checking that it reached the end.
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  if (digits.size() == 4) {
    // With four digits the upper byte must be the prefix: "0xe01d" passes as E0h and leaves 1Dh as
    // the code, while "0x011d" is refused.
    if ((value >> 8) != 0xe0) return std::nullopt;
    value &= 0xff;
  }
  // Codes with bit 7 set are releases, not keys.
  if (value > 0x7f) return std::nullopt;
  // The prefix was masked off above, so the number of digits is what still tells an extended key
  // from a plain one.
  return ScanCode{static_cast<std::uint8_t>(value), digits.size() == 4};
}

// The text may differ from what was parsed, though the code is the same: "home" is written as
// "kp7", and "0x3e" as "f4".
std::string format_key(ScanCode key) {
  if (auto name = key_name_for_scan_code(key)) return std::string{*name};
  // The longest form, such as "0xe073", takes six characters and the closing zero.
  char text[8] = {};
  if (key.extended) {
    std::snprintf(text, sizeof text, "0xe0%02x", static_cast<unsigned>(key.code));
  } else {
    // Padded to two digits because parse_key refuses a single one.
    std::snprintf(text, sizeof text, "0x%02x", static_cast<unsigned>(key.code));
  }
  return text;
}

}  // namespace flipbook::common
