/*
 * Rewrites bytes as text for messages: printable() escapes and shortens a quoted piece,
 * without_controls() escapes only control bytes in a whole message.
 */
#include "common/message_text.h"

namespace flipbook::common {

std::string printable(std::string_view bytes, std::size_t max_bytes) {
  constexpr char HEX[] = "0123456789ABCDEF";
  std::string text;
  const std::size_t shown = bytes.size() < max_bytes ? bytes.size() : max_bytes;
  text.reserve(shown + 3);
  for (std::size_t i = 0; i < shown; ++i) {
    // Through unsigned char, bytes from 80h up stay positive, as the range tests and the HEX
    // lookup need.
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == '\\') {
      text += "\\\\";
    } else if (c >= 0x20 && c <= 0x7E) {
      text += static_cast<char>(c);
    } else {
      text += "\\x";
      // High digit first: byte 1Bh gives "\x1B".
      text += HEX[c >> 4];
      text += HEX[c & 0x0F];
    }
  }
  if (shown < bytes.size()) text += "...";
  return text;
}

std::string without_controls(std::string_view message) {
  constexpr char HEX[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(message.size());
  for (const char ch : message) {
    const auto c = static_cast<unsigned char>(ch);
    // Bytes from 80h up pass through, so UTF-8 text survives.
    if (c < 0x20 || c == 0x7F) {
      text += "\\x";
      text += HEX[c >> 4];
      text += HEX[c & 0x0F];
    } else {
      text += ch;
    }
  }
  return text;
}

std::string printable_path(const std::filesystem::path& path) { return printable(path.native(), QUOTED_PATH_BYTES); }

}  // namespace flipbook::common
