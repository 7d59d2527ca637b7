// The demo game's drawing toolkit: indexed images with a transparent index,
// shapes, ordered dithering, sprites from ASCII art, and the step from an
// image to a Picture. Everything is integer arithmetic or fixed formulas over
// doubles, so two builds draw the same pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "authoring/picture.h"
#include "platform/ega_colour.h"

namespace flipbook::authoring::demo {

// The index of pixels that are not drawn (sprites, layers).
inline constexpr std::uint8_t CLEAR = 0xFF;

// A small deterministic generator (xorshift32): the same seed gives the same
// numbers on every machine, unlike the distributions of <random>.
class Rng {
 public:
  explicit Rng(std::uint32_t seed) : state_(seed == 0 ? 0x9E3779B9U : seed) {}
  std::uint32_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  // A number from lo to hi, both included.
  int range(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<std::uint32_t>(hi - lo + 1)); }
  // True with a chance of `percent` in 100.
  bool chance(int percent) { return range(0, 99) < percent; }

 private:
  std::uint32_t state_;
};

// An EGA palette value from the four levels (0-3) of each gun.
constexpr std::uint8_t ega(int r, int g, int b) {
  return static_cast<std::uint8_t>(((r & 2) ? 0x04 : 0) | ((g & 2) ? 0x02 : 0) | ((b & 2) ? 0x01 : 0) |
                                   ((r & 1) ? 0x20 : 0) | ((g & 1) ? 0x10 : 0) | ((b & 1) ? 0x08 : 0));
}

struct Point {
  int x = 0;
  int y = 0;
};

class Image {
 public:
  Image() = default;
  Image(int width, int height, std::uint8_t fill = CLEAR);

  int width() const { return width_; }
  int height() const { return height_; }
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  std::uint8_t at(int x, int y) const { return inside(x, y) ? pixels_[index(x, y)] : CLEAR; }
  // Clipped: pixels outside the image are ignored, and so is CLEAR.
  void set(int x, int y, std::uint8_t colour) {
    if (colour != CLEAR && inside(x, y)) pixels_[index(x, y)] = colour;
  }
  void put(int x, int y, std::uint8_t colour) {  // also writes CLEAR
    if (inside(x, y)) pixels_[index(x, y)] = colour;
  }
  const std::vector<std::uint8_t>& pixels() const { return pixels_; }
  friend bool operator==(const Image&, const Image&) = default;

 private:
  std::size_t index(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
  }
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> pixels_{};
};

// The 4 x 4 ordered-dither threshold of (x, y), 0 to 15.
int bayer4(int x, int y);
// True where a dither of `level` sixteenths picks the second colour.
inline bool dither_pick(int x, int y, int level) { return bayer4(x, y) < level; }

void fill(Image& image, std::uint8_t colour);
void fill_rect(Image& image, int x, int y, int w, int h, std::uint8_t colour);
// A rectangle in two colours: `level` sixteenths of its pixels in `second`.
void dither_rect(Image& image, int x, int y, int w, int h, std::uint8_t first, std::uint8_t second, int level);
void frame_rect(Image& image, int x, int y, int w, int h, std::uint8_t colour);
void hline(Image& image, int x0, int x1, int y, std::uint8_t colour);
void vline(Image& image, int x, int y0, int y1, std::uint8_t colour);
void line(Image& image, int x0, int y0, int x1, int y1, std::uint8_t colour);
// A line drawn with a round brush of `radius` pixels.
void thick_line(Image& image, double x0, double y0, double x1, double y1, double radius, std::uint8_t colour);
void disc(Image& image, double cx, double cy, double radius, std::uint8_t colour);
void ellipse(Image& image, double cx, double cy, double rx, double ry, std::uint8_t colour);
void ring(Image& image, double cx, double cy, double radius, double width, std::uint8_t colour);
// A filled polygon (even-odd rule, pixel centres).
void polygon(Image& image, const std::vector<Point>& points, std::uint8_t colour);
// Rows y0 to y1 in bands from `colours`, blended at each step with a dither.
void vertical_gradient(Image& image, int y0, int y1, const std::vector<std::uint8_t>& colours);

// Draws `sprite` with its top-left corner at (x, y); CLEAR pixels are not
// drawn. `flip` draws it mirrored left to right.
void blit(Image& target, const Image& sprite, int x, int y, bool flip = false);
// As blit, but every drawn pixel gets `colour` (a silhouette or a flash).
void blit_colour(Image& target, const Image& sprite, int x, int y, bool flip, std::uint8_t colour);
// The sprite scaled up by an integer factor.
Image scale_image(const Image& sprite, int factor);
// Adds a one-pixel outline in `colour` around the drawn pixels (4-neighbours).
Image outlined(const Image& sprite, std::uint8_t colour);

// A sprite from ASCII art: one string per row, each character looked up in
// `legend` (pairs of character and colour); characters not in it are CLEAR.
Image sprite_from_ascii(std::initializer_list<std::string_view> rows,
                        std::initializer_list<std::pair<char, std::uint8_t>> legend);

// A 320 x 200 image as a Picture with `palette`; CLEAR pixels become 0.
Picture to_picture(const Image& image, const platform::Palette& palette);
// A Picture's pixels as an image.
Image from_picture(const Picture& picture);

}  // namespace flipbook::authoring::demo
