// The floppy drive in the player's window: the disk chooser that Pause opens,
// and the indicator that shows what drive A: holds ("A: 3", or "A: empty"),
// in the system's own 8 x 8 font, in the window's top-right corner. The indicator is drawn into the window only, over
// the picture or its border; it never enters the virtual PC's screen, so screenshots (F12) and screen logs do not show
// it.
//
// Header-only and free of SDL, so that tests check it without a window.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/font8x8.h"
#include "sdl/picture_layout.h"

namespace flipbook::sdl {

// What drive A: can hold, in the order the chooser steps through it: the
// empty drive (0), then disks 1 to `disk_count`, round and round. `inserted`
// is 0 for the empty drive; `step` is +1 (the next disk) or -1 (the one
// before). So after the last disk comes the empty drive, then disk 1.
constexpr int next_drive_content(int inserted, int disk_count, int step) {
  const int positions = std::max(disk_count, 0) + 1;
  const int from = std::clamp(inserted, 0, positions - 1);
  return ((from + step) % positions + positions) % positions;
}

inline std::string drive_content_text(int content) {
  return content > 0 ? std::to_string(content) : std::string("empty");
}

inline std::string drive_label_text(int inserted) { return "A: " + drive_content_text(inserted); }

// What a key does in the open chooser.
enum class ChooserInput : std::uint8_t {
  next,      // the next disk (Pause again, Right, Up, Space, +)
  previous,  // the disk before (Left, Down, Backspace, -)
  digit,     // a digit typed: a disk by its number, 0 the empty drive
  accept,    // Enter: that disk goes in
  cancel,    // Esc: the drive stays as it is
};

// The disk chooser. Pause opens it with the disk after the one in the drive
// picked; while it is open the keyboard is the player's, not the game's (a
// key held before goes on being held in the game, and its release still
// reaches it), so no key of the choice can move the hero or answer a
// prompt. The choice is one disk change, recorded as one insert or eject.
class DiskChooser {
 public:
  void open(int inserted, int disk_count) {
    open_ = true;
    disk_count_ = std::max(disk_count, 0);
    picked_ = next_drive_content(inserted, disk_count_, +1);
    typed_ = 0;
  }
  void close() { open_ = false; }
  bool is_open() const { return open_; }
  int picked() const { return picked_; }

  // A key while the chooser is open; gives the drive's new content (0: the
  // empty drive) when the choice is taken, and closes.
  std::optional<int> press(ChooserInput input, int digit = 0) {
    if (!open_) return std::nullopt;
    switch (input) {
      case ChooserInput::next:
      case ChooserInput::previous:
        picked_ = next_drive_content(picked_, disk_count_, input == ChooserInput::next ? +1 : -1);
        typed_ = 0;
        return std::nullopt;
      case ChooserInput::digit:
        type_digit(digit);
        return std::nullopt;
      case ChooserInput::accept:
        open_ = false;
        return picked_;
      case ChooserInput::cancel:
        open_ = false;
        return std::nullopt;
    }
    return std::nullopt;
  }

  // "A: 1 -> 2 Enter" (with the font's arrow): what is in the drive now,
  // what goes in on Enter.
  std::string label_text(int inserted) const {
    return "A: " + drive_content_text(inserted) + " \x1A " + drive_content_text(picked_) + " Enter";
  }

 private:
  // Digits pick a disk by its number: "1" then "3" picks 13 when the set
  // has 13 disks; a digit that cannot continue the number starts a new one;
  // "0" alone picks the empty drive.
  void type_digit(int digit) {
    if (digit < 0 || digit > 9) return;
    if (typed_ > 0 && typed_ * 10 + digit <= disk_count_) {
      picked_ = typed_ * 10 + digit;
      typed_ = 0;
      return;
    }
    if (digit == 0) {
      picked_ = 0;
      typed_ = 0;
      return;
    }
    if (digit > disk_count_) return;
    picked_ = digit;
    typed_ = digit * 10 <= disk_count_ ? digit : 0;
  }

  bool open_ = false;
  int disk_count_ = 0;
  int picked_ = 0;
  int typed_ = 0;  // a first digit that a second may continue
};

// The label's pixels around its text: the glyphs' own dark right column and
// bottom row make the right and bottom margins look as wide as these.
inline constexpr int LABEL_MARGIN_LEFT = 2;
inline constexpr int LABEL_MARGIN_TOP = 2;
inline constexpr int LABEL_MARGIN_RIGHT = 1;
inline constexpr int LABEL_MARGIN_BOTTOM = 1;

// The label's colours, as ARGB: light grey text on black that lets three
// tenths of the picture through; yellow text while a disk prompt asks for
// a disk other than the one in the drive; white while the chooser is open.
inline constexpr std::uint32_t LABEL_TEXT_ARGB = 0xFFAAAAAAu;
inline constexpr std::uint32_t LABEL_ALERT_ARGB = 0xFFFFFF55u;
inline constexpr std::uint32_t LABEL_CHOOSING_ARGB = 0xFFFFFFFFu;
inline constexpr std::uint32_t LABEL_BACKGROUND_ARGB = 0xB3000000u;

// A label as lit and dark pixels, row by row from the top.
struct LabelBitmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> lit;  // 1 for a pixel of the text
  bool at(int x, int y) const {
    return lit[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] != 0;
  }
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
