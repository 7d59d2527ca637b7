#include "common/screen_image.h"

#include <cstdio>

#include "common/png_image.h"
#include "platform/font8x16.h"

namespace flipbook::common {

namespace {

constexpr std::uint64_t FNV_OFFSET = 0xcbf29ce484222325ULL;
constexpr std::uint64_t FNV_PRIME = 0x100000001b3ULL;

std::uint64_t fnv1a(std::uint64_t hash, std::uint8_t byte) { return (hash ^ byte) * FNV_PRIME; }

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
  for (std::uint8_t index : capture.pixels) hash = fnv1a(hash, index);
  return hash;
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
      const auto& glyph = platform::FONT_8X16[cell & 0xFF];
      std::uint8_t foreground = static_cast<std::uint8_t>((cell >> 8) & 0x0F);
      std::uint8_t background = static_cast<std::uint8_t>((cell >> 12) & 0x07);
      bool cursor_here = row == capture.cursor_row && column == capture.cursor_column;
      for (std::size_t y = 0; y < 16; ++y) {
        std::uint8_t bits = glyph[y];
        // The text cursor: the two lines near the bottom of its cell.
        if (cursor_here && (y == 13 || y == 14)) bits = 0xFF;
        for (std::size_t x = 0; x < 8; ++x) {
          std::size_t at = (static_cast<std::size_t>(row) * 16 + y) * picture.width +
                           static_cast<std::size_t>(column) * 8 + x;
          picture.indices[at] = (bits & (0x80 >> x)) != 0 ? (cursor_here ? std::uint8_t{7} : foreground) : background;
        }
      }
    }
  }
  return picture;
}

std::string write_screen_png(const std::filesystem::path& path, const platform::ScreenCapture& capture) {
  IndexedPicture picture = render_screen(capture);
  auto result = write_indexed_png(path, picture.width, picture.height, picture.indices, picture.palette);
  return result.ok ? std::string{} : result.error;
}

bool ScreenWatcher::changed(const platform::ScreenCapture& capture) {
  const std::uint64_t hash = screen_hash(capture);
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

std::string screen_log_line(double seconds, const platform::ScreenCapture& capture) {
  char head[64];
  std::snprintf(head, sizeof head, "%.6f %04x ", seconds, capture.start_address);
  std::string line = head;
  for (std::uint8_t v : capture.palette) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", v);
    line += hex;
  }
  char hash[24];
  std::snprintf(hash, sizeof hash, " %016llx", static_cast<unsigned long long>(screen_hash(capture)));
  line += hash;
  return line;
}

}  // namespace flipbook::common
