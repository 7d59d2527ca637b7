/*
 * Checks the key name table in both directions, from a name to its ScanCode and from a ScanCode to
 * one canonical name, and the text form of a key that builds on it. Several names may share a
 * code, so the round trips compare codes and not names. The table itself is walked for
 * consistency, while fixed lists pin the coverage and the exact codes.
 */
#include "common/key_names.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace flipbook::common {
namespace {

TEST(KeyNames, EveryNameLeadsToItsCodeAndBackToACanonicalNameOfThatCode) {
  std::set<std::string_view> names;
  for (const KeyName& entry : key_names()) {
    EXPECT_TRUE(names.insert(entry.name).second) << "twice: " << entry.name;
    for (char c : entry.name) EXPECT_FALSE(c >= 'A' && c <= 'Z') << entry.name;
    // Set 1 uses bit 7 to mark a release, so a key's own code has to stay below it.
    EXPECT_LT(entry.key.code, 0x80) << entry.name;
    EXPECT_EQ(scan_code_for_key_name(entry.name), entry.key) << entry.name;
    const auto canonical = key_name_for_scan_code(entry.key);
    ASSERT_TRUE(canonical) << entry.name;
    // The canonical name may differ from the entry's: kp8 has code 0x48, whose canonical name is
    // up, and up leads back to 0x48.
    EXPECT_EQ(scan_code_for_key_name(*canonical), entry.key) << entry.name;
    EXPECT_EQ(parse_key(format_key(entry.key)), entry.key) << entry.name;
  }
}

TEST(KeyNames, CoverTheWholeKeyboard) {
  // Every plain code of a 101/102-key keyboard's set 1 (0x55 is no key).
  for (unsigned code = 0x01; code <= 0x58; ++code) {
    if (code == 0x55) continue;
    EXPECT_TRUE(key_name_for_scan_code(ScanCode{static_cast<std::uint8_t>(code), false})) << std::hex << code;
  }
  for (std::string_view name :
       {"up",       "down",   "left",     "right",    "enter",     "space",    "esc",       "y",
        "n",        "a",      "z",        "0",        "9",         "f1",       "f12",       "lshift",
        "rshift",   "ctrl",   "alt",      "tab",      "backspace", "capslock", "numlock",   "scrolllock",
        "minus",    "equals", "lbracket", "rbracket", "semicolon", "quote",    "backquote", "backslash",
        "comma",    "period", "slash",    "kp0",      "kp9",       "kpplus",   "kpminus",   "kpstar",
        "kpperiod", "home",   "end",      "pageup",   "pagedown",  "insert",   "delete"}) {
    EXPECT_TRUE(scan_code_for_key_name(name)) << name;
  }
}

TEST(KeyNames, CodesOfTheKeysTheGameReads) {
  // The flag tells apart keys that share a code byte: enter is 0x1c without it, kpenter 0x1c with
  // it.
  const std::map<std::string_view, ScanCode> expected{
      {"esc", {0x01, false}},    {"enter", {0x1c, false}}, {"space", {0x39, false}},  {"up", {0x48, false}},
      {"left", {0x4b, false}},   {"right", {0x4d, false}}, {"down", {0x50, false}},   {"kp8", {0x48, false}},
      {"a", {0x1e, false}},      {"y", {0x15, false}},     {"n", {0x31, false}},      {"f10", {0x44, false}},
      {"lshift", {0x2a, false}}, {"rctrl", {0x1d, true}},  {"kpenter", {0x1c, true}}, {"ralt", {0x38, true}},
  };
  for (const auto& [name, key] : expected) EXPECT_EQ(scan_code_for_key_name(name), key) << name;
  // Lookup ignores case, though the table holds lower case names only.
  EXPECT_EQ(scan_code_for_key_name("Enter"), (ScanCode{0x1c, false}));
  EXPECT_EQ(key_name_for_scan_code({0x48, false}), "up");  // the arrow, not kp8
  EXPECT_FALSE(scan_code_for_key_name("entr"));
}

TEST(ParseKey, TakesNamesAndHexCodes) {
  struct Case {
    std::string_view text;
    std::optional<ScanCode> key;
  };
  // Hex takes exactly two digits, or e0 and two more for an extended key: 0xe01d gives code 0x1d
  // with the flag set. The last byte must be below 0x80 in both forms, so 0xe09d is refused.
  const Case cases[] = {
      {"0x1c", ScanCode{0x1c, false}},
      {"0X1C", ScanCode{0x1c, false}},
      {"0x00", ScanCode{0x00, false}},
      {"0x7f", ScanCode{0x7f, false}},
      {"0xe01d", ScanCode{0x1d, true}},
      {"0xE05B", ScanCode{0x5b, true}},
      {"space", ScanCode{0x39, false}},
      {"0x80", std::nullopt},  // a release, not a key
      {"0xe09d", std::nullopt},
      {"0x1", std::nullopt},
      {"0x123", std::nullopt},
      {"0xe11d", std::nullopt},
      {"0x", std::nullopt},
      {"0xzz", std::nullopt},
      {"1c", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_key(c.text), c.key) << c.text;
  // A code without a name is written in hex, with e0 in front when extended; a named one gets its
  // name.
  EXPECT_EQ(format_key({0x55, false}), "0x55");
  EXPECT_EQ(format_key({0x2a, true}), "0xe02a");
  EXPECT_EQ(format_key({0x1d, true}), "rctrl");
}

}  // namespace
}  // namespace flipbook::common
