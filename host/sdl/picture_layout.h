// Where the picture goes in the window, and how it is scaled.
//
// The EGA's 320 x 200 picture filled a 4:3 monitor, so it is shown at 4:3:
// as 320 x 240 proportions. The text screen (640 x 400) fills the same
// rectangle, so the picture does not jump when the mode changes.
//
// Integer scaling (the default): the largest whole multiple of 320 x 240
// that fits the window, centred, with black borders, each source pixel drawn
// by nearest-texel sampling: every pixel is exactly k window pixels wide.
// Sharp scaling: the largest 4:3 rectangle that fits, reached in two passes:
// a nearest-texel upscale to a whole multiple of the source at least that
// large, then a bilinear pass down to the rectangle, which blends only along
// the edges of the source pixels. Integer scaling falls back to the sharp
// passes where nearest-texel sampling alone would make uneven columns (the
// text screen at odd multiples) or the window is smaller than 320 x 240.
//
// Header-only and free of SDL, so that tests check it without a window.
#pragma once

#include <algorithm>
#include <cstdint>

namespace flipbook::sdl {

enum class ScaleMode : std::uint8_t { integer, sharp };

inline constexpr int ASPECT_WIDTH = 320;
inline constexpr int ASPECT_HEIGHT = 240;

struct PixelRect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// The largest 4:3 rectangle in a window, centred.
constexpr PixelRect fit_aspect(int window_w, int window_h) {
  window_w = std::max(window_w, 1);
  window_h = std::max(window_h, 1);
  int w = window_w;
  int h = window_w * ASPECT_HEIGHT / ASPECT_WIDTH;
  if (h > window_h) {
    h = window_h;
    w = window_h * ASPECT_WIDTH / ASPECT_HEIGHT;
  }
  w = std::max(w, 1);
  h = std::max(h, 1);
  return PixelRect{(window_w - w) / 2, (window_h - h) / 2, w, h};
}

constexpr PixelRect picture_rect(int window_w, int window_h, ScaleMode mode) {
  if (mode == ScaleMode::integer) {
    const int k = std::min(window_w / ASPECT_WIDTH, window_h / ASPECT_HEIGHT);
    if (k >= 1) {
      const int w = ASPECT_WIDTH * k;
      const int h = ASPECT_HEIGHT * k;
      return PixelRect{(window_w - w) / 2, (window_h - h) / 2, w, h};
    }
  }
  return fit_aspect(window_w, window_h);
}

// Whether the picture needs the two sharp passes, or nearest-texel sampling
// alone draws it as `mode` wants.
constexpr bool needs_sharp_passes(ScaleMode mode, int source_w, const PixelRect& rect) {
  if (mode == ScaleMode::sharp) return true;
  return rect.w < ASPECT_WIDTH || rect.w % source_w != 0;
}

// The whole multiple of the source for the nearest-texel pass: the smallest
// that covers the rectangle on both axes, within `max_texture` pixels a side.
constexpr int prescale_factor(int source_w, int source_h, const PixelRect& rect, int max_texture) {
  const int fx = (rect.w + source_w - 1) / source_w;
  const int fy = (rect.h + source_h - 1) / source_h;
  int factor = std::max({fx, fy, 1});
  while (factor > 1 && (source_w * factor > max_texture || source_h * factor > max_texture)) --factor;
  return factor;
}

}  // namespace flipbook::sdl
