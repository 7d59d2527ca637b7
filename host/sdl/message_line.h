// The player's message line: a short text that says what one of the
// player's own keys did ("Volume 60 %", "Disk 3 in drive A:", "Screenshot
// saved: ...", "PAUSED"), drawn over the window's bottom-left corner in the
// system's 8 x 8 font, as the drive label is (drive_label.h). Like the label
// it is the window's own: it never enters the PC's screen, so screen logs and
// screenshots never hold it.
//
// Header-only and free of SDL, so that tests check it without a window.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "sdl/drive_label.h"
#include "sdl/pacer.h"

namespace flipbook::sdl {

// How long a message stays: two seconds ("PAUSED" stays while paused).
inline constexpr WallNs MESSAGE_SHOW_NS = 2 * NS_PER_SECOND;
inline constexpr std::uint32_t MESSAGE_TEXT_ARGB = 0xFFFFFFFFu;

// A message as the window draws it: its text, and how many window pixels a
// font pixel takes.
struct MessageLayout {
  std::string text;
  int scale = 1;
  friend bool operator==(const MessageLayout&, const MessageLayout&) = default;
};

// The width of the label that draws `characters` characters.
constexpr int message_width(int characters) { return LABEL_MARGIN_LEFT + 8 * characters + LABEL_MARGIN_RIGHT; }

// At the drive label's scale, or smaller so that the message fits the
// window's width (one font pixel in from each edge); a text too long even
// at one window pixel a font pixel keeps its end (a file name), after "...".
inline MessageLayout fit_message(std::string_view text, int window_w, int window_h) {
  MessageLayout layout{std::string(text), label_scale(window_w, window_h)};
  const int characters = static_cast<int>(text.size());
  while (layout.scale > 1 && (message_width(characters) + 2) * layout.scale > window_w) --layout.scale;
  const int room = std::max(4, (window_w - 2 - LABEL_MARGIN_LEFT - LABEL_MARGIN_RIGHT) / 8);
  if (characters > room)
    layout.text = "..." + std::string(text.substr(text.size() - static_cast<std::size_t>(room - 3)));
  return layout;
}

// Where a message label of `label_w` x `label_h` pixels goes at `scale`:
// the window's bottom-left corner, one font pixel in from its edges.
constexpr PixelRect message_rect(int window_h, int label_w, int label_h, int scale) {
  return PixelRect{scale, window_h - label_h * scale - scale, label_w * scale, label_h * scale};
}

}  // namespace flipbook::sdl
