// The floppy drive in the player's window: which disk the disk keys put in
// next, and the indicator that shows what drive A: holds ("A: 3", or
// "A: empty"), in the system's own 8 x 8 font, in the window's top-right
// corner. The indicator is drawn into the window only, over the picture or
// its border; it never enters the virtual PC's screen, so screenshots (F12)
// and screen logs do not show it.
//
// Header-only and free of SDL, so that tests check it without a window.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/font8x8.h"
#include "sdl/picture_layout.h"

namespace flipbook::sdl {

// What drive A: can hold, in the order the disk keys step through it: the
// empty drive (0), then disks 1 to `disk_count`, round and round. `inserted`
// is 0 for the empty drive; `step` is +1 (the next disk) or -1 (the one
// before). So from the last disk the next key empties the drive, and one
// more press puts in disk 1.
constexpr int next_drive_content(int inserted, int disk_count, int step) {
  const int positions = std::max(disk_count, 0) + 1;
  const int from = std::clamp(inserted, 0, positions - 1);
  return ((from + step) % positions + positions) % positions;
}

inline std::string drive_label_text(int inserted) {
  return inserted > 0 ? "A: " + std::to_string(inserted) : std::string("A: empty");
}

// The label's pixels around its text: the glyphs' own dark right column and
// bottom row make the right and bottom margins look as wide as these.
inline constexpr int LABEL_MARGIN_LEFT = 2;
inline constexpr int LABEL_MARGIN_TOP = 2;
inline constexpr int LABEL_MARGIN_RIGHT = 1;
inline constexpr int LABEL_MARGIN_BOTTOM = 1;

// The label's colours, as ARGB: light grey text on black that lets three
// tenths of the picture through; yellow text while a disk prompt asks for
// a disk other than the one in the drive.
inline constexpr std::uint32_t LABEL_TEXT_ARGB = 0xFFAAAAAAu;
inline constexpr std::uint32_t LABEL_ALERT_ARGB = 0xFFFFFF55u;
inline constexpr std::uint32_t LABEL_BACKGROUND_ARGB = 0xB3000000u;

// A label as lit and dark pixels, row by row from the top.
struct LabelBitmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> lit;  // 1 for a pixel of the text
  bool at(int x, int y) const { return lit[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] != 0; }
};

// The text in the 8 x 8 font (code page 437), one cell a character, inside
// the margins.
inline LabelBitmap label_bitmap(std::string_view text) {
  LabelBitmap b;
  b.width = LABEL_MARGIN_LEFT + 8 * static_cast<int>(text.size()) + LABEL_MARGIN_RIGHT;
  b.height = LABEL_MARGIN_TOP + 8 + LABEL_MARGIN_BOTTOM;
  b.lit.assign(static_cast<std::size_t>(b.width) * static_cast<std::size_t>(b.height), 0);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto& glyph = platform::FONT_8X8[static_cast<std::uint8_t>(text[i])];
    for (int row = 0; row < 8; ++row) {
      for (int column = 0; column < 8; ++column) {
        if ((glyph[static_cast<std::size_t>(row)] & (0x80 >> column)) == 0) continue;
        const int x = LABEL_MARGIN_LEFT + 8 * static_cast<int>(i) + column;
        const int y = LABEL_MARGIN_TOP + row;
        b.lit[static_cast<std::size_t>(y) * static_cast<std::size_t>(b.width) + static_cast<std::size_t>(x)] = 1;
      }
    }
  }
  return b;
}

// How many window pixels a label pixel takes: the whole multiple of
// 320 x 240 that the window holds (as the integer-scaled picture's pixels),
// at least 1.
constexpr int label_scale(int window_w, int window_h) {
  return std::max(1, std::min(window_w / ASPECT_WIDTH, window_h / ASPECT_HEIGHT));
}

// Where a label of `label_w` x `label_h` pixels goes: in the window's
// top-right corner, one label pixel in from its edges, scaled.
constexpr PixelRect drive_label_rect(int window_w, int window_h, int label_w, int label_h) {
  const int s = label_scale(window_w, window_h);
  const int w = label_w * s;
  const int h = label_h * s;
  return PixelRect{window_w - w - s, s, w, h};
}

}  // namespace flipbook::sdl
