// Where the picture goes in the window, and how it is scaled.
//
// The EGA's 320 x 200 picture filled a 4:3 monitor, so it is shown at 4:3:
// as 320 x 240 proportions. The text screen (640 x 400) fills the same
// rectangle, so the picture does not jump when the mode changes.
//
// Two ways of drawing a picture into its rectangle:
// - nearest texels alone, where every source row and column becomes the
//   same whole number of window pixels (the rectangle is a whole multiple
//   of the source on each axis);
// - the sharp passes everywhere else: a nearest-texel upscale to a whole
//   multiple of the source on each axis (the smallest that covers the
//   rectangle), then a bilinear pass down to the rectangle, which blends
//   only along the edges of the source pixels. Every source pixel gets the
//   same share of the window, and stays sharp inside.
//
// The modes:
// - exact or sharp (the default): the largest 4:3 rectangle that fits the
//   window, drawn with the sharp passes; but where the window holds one of
//   the exact 4:3 sizes of the 320 x 200 picture (1600 x 1200 and its
//   multiples: 5 x 6 window pixels a pixel) and that size is at least
//   EXACT_SNAP_PERCENT of the fitted width, that size, centred, in nearest
//   texels. The text screen's own exact sizes are 3200 x 2400 and its
//   multiples (5 x 6 a text pixel, too); in a rectangle that is not one of
//   them it takes the sharp passes.
// - sharp: the largest 4:3 rectangle, always with the sharp passes.
// - integer: the largest whole multiple of 320 x 240 that fits, centred,
//   with black borders, in nearest texels where the columns come out even
//   (the 320 x 200 picture: its rows then alternate, 200 rows stretched to
//   240 proportions); the text screen at odd multiples, and a window
//   smaller than 320 x 240, take the sharp passes.
//
// Header-only and free of SDL, so that tests check it without a window.
#pragma once

#include <algorithm>
#include <cstdint>
#include <numeric>

namespace flipbook::sdl {

enum class ScaleMode : std::uint8_t { exact_or_sharp, sharp, integer };

inline constexpr int ASPECT_WIDTH = 320;
inline constexpr int ASPECT_HEIGHT = 240;
// The graphics picture the rectangle is laid out for.
inline constexpr int GRAPHICS_WIDTH = 320;
inline constexpr int GRAPHICS_HEIGHT = 200;
// An exact size is taken in the default mode when it is at least this
// share of the 4:3 rectangle that fills the window: the borders it leaves
// are then at most a twentieth of the window on each side.
inline constexpr int EXACT_SNAP_PERCENT = 90;

struct PixelRect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// The smallest 4:3 size in which every pixel of a `source_w` x `source_h`
// picture is the same whole number of window pixels wide and high:
// 1600 x 1200 for 320 x 200, 3200 x 2400 for 640 x 400. Every exact size is
// a whole multiple of it.
struct PixelSize {
  int w = 0;
  int h = 0;
  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};
constexpr PixelSize exact_unit(int source_w, int source_h) {
  // source_w * a : source_h * b = 4 : 3, so a : b = 4 source_h : 3 source_w.
  const int num = ASPECT_WIDTH * source_h;
  const int den = ASPECT_HEIGHT * source_w;
  const int g = std::gcd(num, den);
  return PixelSize{source_w * (num / g), source_h * (den / g)};
}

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

constexpr PixelRect centred(int window_w, int window_h, int w, int h) {
  return PixelRect{(window_w - w) / 2, (window_h - h) / 2, w, h};
}

constexpr PixelRect picture_rect(int window_w, int window_h, ScaleMode mode) {
  if (mode == ScaleMode::integer) {
    const int k = std::min(window_w / ASPECT_WIDTH, window_h / ASPECT_HEIGHT);
    if (k >= 1) return centred(window_w, window_h, ASPECT_WIDTH * k, ASPECT_HEIGHT * k);
  }
  const PixelRect fit = fit_aspect(window_w, window_h);
  if (mode == ScaleMode::exact_or_sharp) {
    const PixelSize unit = exact_unit(GRAPHICS_WIDTH, GRAPHICS_HEIGHT);
    const int k = std::min(window_w / unit.w, window_h / unit.h);
    if (k >= 1 && unit.w * k * 100 >= fit.w * EXACT_SNAP_PERCENT) {
      return centred(window_w, window_h, unit.w * k, unit.h * k);
    }
  }
  return fit;
}

// Whether a `source_w` x `source_h` picture needs the two sharp passes in
// `rect`, or nearest-texel sampling alone draws it as `mode` wants.
constexpr bool needs_sharp_passes(ScaleMode mode, int source_w, int source_h, const PixelRect& rect) {
  switch (mode) {
    case ScaleMode::sharp:
      return true;
    case ScaleMode::integer:
      return rect.w < ASPECT_WIDTH || rect.w % source_w != 0;
    case ScaleMode::exact_or_sharp:
      break;
  }
  return rect.w % source_w != 0 || rect.h % source_h != 0;
}

// The whole multiples of the source for the nearest-texel pass, one an
// axis: the smallest that covers the rectangle, within `max_texture`
// pixels a side.
struct Prescale {
  int x = 1;
  int y = 1;
  friend bool operator==(const Prescale&, const Prescale&) = default;
};
constexpr int prescale_axis(int source, int target, int max_texture) {
  int factor = std::max((target + source - 1) / source, 1);
  while (factor > 1 && source * factor > max_texture) --factor;
  return factor;
}
constexpr Prescale prescale_factors(int source_w, int source_h, const PixelRect& rect, int max_texture) {
  return Prescale{prescale_axis(source_w, rect.w, max_texture), prescale_axis(source_h, rect.h, max_texture)};
}

}  // namespace flipbook::sdl
