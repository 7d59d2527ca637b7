// Bytes from outside on their way to the terminal.
#include "common/message_text.h"

#include <gtest/gtest.h>

#include <string>

namespace flipbook::common {
namespace {

TEST(MessageText, OutsideBytesBecomePrintableTextCutShort) {
  struct Case {
    std::string bytes;
    std::size_t most;
    std::string text;
  };
  // The zero byte case gives its length, 3, since a string built from the bare literal would end
  // at the zero. Text exactly as long as the limit, "abcd" at 4, stays whole; the dots come only
  // past it.
  const Case cases[] = {
      {"r04.gcl", QUOTED_BYTES, "r04.gcl"},
      {"\x1b[2J\x07", QUOTED_BYTES, "\\x1B[2J\\x07"},
      {std::string("a\0b", 3), QUOTED_BYTES, "a\\x00b"},
      {"C:\\dir", QUOTED_BYTES, "C:\\\\dir"},
      {"\xc3\xa9\x9b\x7f", QUOTED_BYTES, "\\xC3\\xA9\\x9B\\x7F"},
      {std::string(50'000'000, 'x'), 4, "xxxx..."},
      {"abcd", 4, "abcd"},
  };
  for (const Case& c : cases) EXPECT_EQ(printable(c.bytes, c.most), c.text);
  EXPECT_EQ(printable_path(std::string(2'000, 'p')), std::string(QUOTED_PATH_BYTES, 'p') + "...");
}

TEST(MessageText, AMessageLosesItsControlBytesAndKeepsWhatIsAlreadyQuoted) {
  EXPECT_EQ(without_controls("x.log:2: unknown key '\x1b]0;owned\x07'"), "x.log:2: unknown key '\\x1B]0;owned\\x07'");
  // Doubled backslashes and bytes from 0x80 up must pass untouched, or text quoted once would be
  // escaped twice.
  const std::string quoted = "unknown key '" + printable("\x1b\\") + "' in /home/\xc3\xa9t\xc3\xa9";
  EXPECT_EQ(without_controls(quoted), quoted);
}

}  // namespace
}  // namespace flipbook::common
