#include "common/screen_image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/font8x16.h"

namespace flipbook::common {

namespace {

constexpr std::uint64_t FNV_OFFSET = 0xcbf29ce484222325ULL;
constexpr std::uint64_t FNV_PRIME = 0x100000001b3ULL;

std::uint64_t fnv1a(std::uint64_t hash, std::uint8_t byte) { return (hash ^ byte) * FNV_PRIME; }

// FNV-1a over `bytes`: the same value as fnv1a byte after byte, faster when
// every byte is below 16 (colour indices). Each step of FNV-1a waits for the
// multiplication of the step before; for a byte b < 16 the step comes apart:
// - hash ^ b changes only the low four bits, so it is hash + d with
//   d = ((hash & 15) ^ b) - (hash & 15), between -15 and 15;
// - the low four bits of the next hash are those of ((hash & 15) ^ b) x 3
//   (the prime is 3 modulo 16): a chain of its own, one XOR and one
//   multiplication by 3 a byte, in a 32-bit word whose low four bits are
//   the hash's (the bits above them never reach them);
// - four steps together are hash x P^4 + d0 x P^4 + d1 x P^3 + d2 x P^2 +
//   d3 x P: one multiplication in the hash's chain for four bytes.
std::uint64_t fnv1a_bytes(std::uint64_t hash, const std::uint8_t* bytes, std::size_t n) {
  constexpr std::uint64_t P1 = FNV_PRIME;
  constexpr std::uint64_t P2 = P1 * P1;
  constexpr std::uint64_t P3 = P2 * P1;
  constexpr std::uint64_t P4 = P3 * P1;
  std::uint64_t any_bits = 0;  // the OR of all the bytes, a word at a time
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + i, sizeof word);
    any_bits |= word;
  }
  for (; i < n; ++i) any_bits |= bytes[i];
  i = 0;
  if ((any_bits & 0xF0F0F0F0F0F0F0F0ULL) == 0) {
    auto low0 = static_cast<std::uint32_t>(hash);  // low_k: low bits as of byte k
    auto d = [](std::uint32_t x, std::uint32_t low) {
      return static_cast<std::uint64_t>(static_cast<std::int64_t>(x & 15) - static_cast<std::int64_t>(low & 15));
    };
    for (; i + 4 <= n; i += 4) {
      const std::uint32_t x0 = low0 ^ bytes[i];
      const std::uint32_t low1 = x0 * 3;
      const std::uint32_t x1 = low1 ^ bytes[i + 1];
      const std::uint32_t low2 = x1 * 3;
      const std::uint32_t x2 = low2 ^ bytes[i + 2];
      const std::uint32_t low3 = x2 * 3;
      const std::uint32_t x3 = low3 ^ bytes[i + 3];
      hash = hash * P4 + (d(x0, low0) * P4 + d(x1, low1) * P3 + d(x2, low2) * P2 + d(x3, low3) * P1);
      low0 = x3 * 3;
    }
  }
  for (; i < n; ++i) hash = fnv1a(hash, bytes[i]);
  return hash;
}

}  // namespace

std::uint64_t screen_hash(const platform::ScreenCapture& capture) {
  std::uint64_t hash = FNV_OFFSET;
  if (capture.mode == platform::VideoMode::text_80x25) {
    for (std::uint16_t cell : capture.text) {
      hash = fnv1a(hash, static_cast<std::uint8_t>(cell & 0xFF));
      hash = fnv1a(hash, static_cast<std::uint8_t>(cell >> 8));
    }
    return hash;
  }
  return fnv1a_bytes(hash, capture.pixels.data(), capture.pixels.size());
}

IndexedPicture render_screen(const platform::ScreenCapture& capture) {
  IndexedPicture picture;
  for (std::size_t i = 0; i < 16; ++i) picture.palette.push_back(platform::ega_colour_to_rgb(capture.palette[i]));
  if (capture.mode == platform::VideoMode::graphics_320x200) {
    picture.width = 320;
    picture.height = 200;
    picture.indices.assign(capture.pixels.begin(), capture.pixels.end());
    return picture;
  }
  picture.width = platform::TEXT_COLUMNS * 8;
  picture.height = platform::TEXT_ROWS * 16;
  picture.indices.assign(picture.width * picture.height, 0);
  for (int row = 0; row < platform::TEXT_ROWS; ++row) {
    for (int column = 0; column < platform::TEXT_COLUMNS; ++column) {
      std::uint16_t cell = capture.text[static_cast<std::size_t>(row * platform::TEXT_COLUMNS + column)];
      const auto& glyph = FONT_8X16[cell & 0xFF];
      std::uint8_t foreground = static_cast<std::uint8_t>((cell >> 8) & 0x0F);
      std::uint8_t background = static_cast<std::uint8_t>((cell >> 12) & 0x07);
      bool cursor_here = row == capture.cursor_row && column == capture.cursor_column;
      for (std::size_t y = 0; y < 16; ++y) {
        std::uint8_t bits = glyph[y];
        // The text cursor: the two lines near the bottom of its cell.
        if (cursor_here && (y == 13 || y == 14)) bits = 0xFF;
        for (std::size_t x = 0; x < 8; ++x) {
          std::size_t at =
              (static_cast<std::size_t>(row) * 16 + y) * picture.width + static_cast<std::size_t>(column) * 8 + x;
          picture.indices[at] = (bits & (0x80 >> x)) != 0 ? (cursor_here ? std::uint8_t{7} : foreground) : background;
        }
      }
    }
  }
  return picture;
}

bool ScreenWatcher::changed(const platform::ScreenCapture& capture) {
  // Comparing the picture bytes with the last ones costs a small part of
  // hashing them; only a picture that differs is hashed again.
  const bool text = capture.mode == platform::VideoMode::text_80x25;
  const bool same_picture =
      have_picture_ && picture_mode_ == capture.mode &&
      (text ? std::equal(capture.text.begin(), capture.text.end(), text_.begin(), text_.end())
            : std::equal(capture.pixels.begin(), capture.pixels.end(), pixels_.begin(), pixels_.end()));
  // hash_ is always the hash of the bytes kept.
  std::uint64_t hash = hash_;
  if (!same_picture) {
    hash = screen_hash(capture);
    have_picture_ = true;
    picture_mode_ = capture.mode;
    if (text) {
      text_.assign(capture.text.begin(), capture.text.end());
    } else {
      pixels_.assign(capture.pixels.begin(), capture.pixels.end());
    }
  }
  if (seen_any_ && hash == hash_ && capture.start_address == start_ && capture.palette == palette_ &&
      capture.mode == mode_) {
    return false;
  }
  seen_any_ = true;
  hash_ = hash;
  start_ = capture.start_address;
  palette_ = capture.palette;
  mode_ = capture.mode;
  return true;
}

std::string screen_log_line(double seconds, const platform::ScreenCapture& capture, std::uint64_t hash) {
  char head[64];
  std::snprintf(head, sizeof head, "%.6f %04x ", seconds, capture.start_address);
  std::string line = head;
  for (std::uint8_t v : capture.palette) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", v);
    line += hex;
  }
  char hex_hash[24];
  std::snprintf(hex_hash, sizeof hex_hash, " %016llx", static_cast<unsigned long long>(hash));
  line += hex_hash;
  return line;
}

}  // namespace flipbook::common
