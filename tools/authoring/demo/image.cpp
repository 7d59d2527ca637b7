/*
 * Draws shapes, dithers and sprites into indexed Image buffers and converts them to and from a
 * Picture. The shapes build on each other: frame_rect uses hline and vline, and thick_line stamps
 * discs, which are round ellipses. These write through Image::set, which clips and skips CLEAR,
 * while fill_rect and the functions that build a new image write through put, which can store
 * CLEAR. Nothing is kept between calls, so the result depends on the arguments and on what is
 * already in the target, and later drawing covers earlier drawing.
 */
#include "authoring/demo/image.h"

#include <algorithm>
#include <cmath>

namespace flipbook::authoring::demo {

// Negative sizes become 0 before the buffer is sized; cast to size_t they would ask for a huge
// one. This relies on width_ and height_ being declared before pixels_ in the class.
Image::Image(int width, int height, std::uint8_t fill_colour)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), fill_colour) {}

// Each value from 0 to 15 occurs once in the matrix, so a level of n picks exactly n pixels in
// every 4 x 4 tile: none at 0, all at 16. The mask also works left of or above the image, since -1
// & 3 is 3.
int bayer4(int x, int y) {
  static constexpr int MATRIX[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  return MATRIX[y & 3][x & 3];
}

void fill(Image& image, std::uint8_t colour) { fill_rect(image, 0, 0, image.width(), image.height(), colour); }

// Clips first, then writes with put, so filling with CLEAR erases to transparent. With x = -4 and
// w = 10, columns 0 to 5 are written; a zero or negative size writes nothing.
void fill_rect(Image& image, int x, int y, int w, int h, std::uint8_t colour) {
  const int x0 = std::max(x, 0);
  const int y0 = std::max(y, 0);
  const int x1 = std::min(x + w, image.width());
  const int y1 = std::min(y + h, image.height());
  for (int yy = y0; yy < y1; ++yy) {
    for (int xx = x0; xx < x1; ++xx) image.put(xx, yy, colour);
  }
}

// The pattern is tied to image coordinates and not to the rectangle's corner, so neighbouring
// rectangles of equal level join without a seam. Passing CLEAR as one colour leaves those pixels
// as they were.
void dither_rect(Image& image, int x, int y, int w, int h, std::uint8_t first, std::uint8_t second, int level) {
  for (int yy = y; yy < y + h; ++yy) {
    for (int xx = x; xx < x + w; ++xx) image.set(xx, yy, dither_pick(xx, yy, level) ? second : first);
  }
}

void frame_rect(Image& image, int x, int y, int w, int h, std::uint8_t colour) {
  hline(image, x, x + w - 1, y, colour);
  hline(image, x, x + w - 1, y + h - 1, colour);
  vline(image, x, y, y + h - 1, colour);
  vline(image, x + w - 1, y, y + h - 1, colour);
}

void hline(Image& image, int x0, int x1, int y, std::uint8_t colour) {
  if (x0 > x1) std::swap(x0, x1);
  for (int x = x0; x <= x1; ++x) image.set(x, y, colour);
}

void vline(Image& image, int x, int y0, int y1, std::uint8_t colour) {
  if (y0 > y1) std::swap(y0, y1);
  for (int y = y0; y <= y1; ++y) image.set(x, y, colour);
}

// Bresenham's line for all directions, with dy held negative so that one error term serves both
// axes. From (0, 0) to (3, 1) it sets (0, 0), (1, 0), (2, 1) and (3, 1).
void line(Image& image, int x0, int y0, int x1, int y1, std::uint8_t colour) {
  const int dx = std::abs(x1 - x0);
  const int dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1;
  const int sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    image.set(x0, y0, colour);
    if (x0 == x1 && y0 == y1) break;
    // Both tests must see the error from before this step; when both pass, the step is diagonal.
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

void disc(Image& image, double cx, double cy, double radius, std::uint8_t colour) {
  ellipse(image, cx, cy, radius, radius, colour);
}

// Pixels are tested at their centres, so a whole-number centre lies on the corner between four
// pixels: radius 1 at (10, 10) fills columns and rows 9 and 10.
void ellipse(Image& image, double cx, double cy, double rx, double ry, std::uint8_t colour) {
  if (rx <= 0 || ry <= 0) return;
  const int y0 = static_cast<int>(std::floor(cy - ry));
  const int y1 = static_cast<int>(std::ceil(cy + ry));
  const int x0 = static_cast<int>(std::floor(cx - rx));
  const int x1 = static_cast<int>(std::ceil(cx + rx));
  for (int y = y0; y <= y1; ++y) {
    const double ny = (y + 0.5 - cy) / ry;
    for (int x = x0; x <= x1; ++x) {
      const double nx = (x + 0.5 - cx) / rx;
      if (nx * nx + ny * ny <= 1.0) image.set(x, y, colour);
    }
  }
}

// The width is measured inwards from the radius, so a width of at least the radius gives a full
// disc.
void ring(Image& image, double cx, double cy, double radius, double width, std::uint8_t colour) {
  const int y0 = static_cast<int>(std::floor(cy - radius));
  const int y1 = static_cast<int>(std::ceil(cy + radius));
  const int x0 = static_cast<int>(std::floor(cx - radius));
  const int x1 = static_cast<int>(std::ceil(cx + radius));
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
      if (d <= radius && d >= radius - width) image.set(x, y, colour);
    }
  }
}

void thick_line(Image& image, double x0, double y0, double x1, double y1, double radius, std::uint8_t colour) {
  const double length = std::hypot(x1 - x0, y1 - y0);
  // Two stamps per pixel of length leave no gaps. At least one step is needed, or a line of zero
  // length would divide by zero below.
  const int steps = std::max(1, static_cast<int>(std::ceil(length * 2)));
  for (int i = 0; i <= steps; ++i) {
    const double t = static_cast<double>(i) / steps;
    disc(image, x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, radius, colour);
  }
}

void polygon(Image& image, const std::vector<Point>& points, std::uint8_t colour) {
  if (points.size() < 3) return;
  int y_min = points[0].y;
  int y_max = points[0].y;
  for (const Point& p : points) {
    y_min = std::min(y_min, p.y);
    y_max = std::max(y_max, p.y);
  }
  y_min = std::max(y_min, 0);
  y_max = std::min(y_max, image.height() - 1);
  std::vector<double> crossings;
  for (int y = y_min; y <= y_max; ++y) {
    // Vertices have whole coordinates, so a scan line at a half never passes through one.
    // Crossings therefore come in pairs, and a horizontal edge never counts, which keeps the
    // division below from being by zero.
    const double yc = y + 0.5;
    crossings.clear();
    for (std::size_t i = 0; i < points.size(); ++i) {
      const Point& a = points[i];
      const Point& b = points[(i + 1) % points.size()];
      if ((a.y <= yc && b.y > yc) || (b.y <= yc && a.y > yc)) {
        crossings.push_back(a.x + (yc - a.y) * (b.x - a.x) / static_cast<double>(b.y - a.y));
      }
    }
    std::sort(crossings.begin(), crossings.end());
    for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
      // Keeps the pixels whose centres lie between the two crossings: 2.0 and 5.0 give columns 2
      // to 4. A span that holds no centre, such as 2.6 to 3.4, draws nothing.
      const int x0 = static_cast<int>(std::ceil(crossings[i] - 0.5));
      const int x1 = static_cast<int>(std::floor(crossings[i + 1] - 0.5));
      for (int x = x0; x <= x1; ++x) image.set(x, y, colour);
    }
  }
}

void vertical_gradient(Image& image, int y0, int y1, const std::vector<std::uint8_t>& colours) {
  if (colours.empty() || y1 < y0) return;
  // One colour makes no band, and the code below would then index before the start of the list.
  if (colours.size() == 1) {
    fill_rect(image, 0, y0, image.width(), y1 - y0 + 1, colours[0]);
    return;
  }
  const int span = y1 - y0 + 1;
  const int bands = static_cast<int>(colours.size()) - 1;
  for (int y = y0; y <= y1; ++y) {
    // Position along the gradient in sixteenths of a band.
    const int position = (y - y0) * bands * 16 / span;
    // With three colours over 32 rows, row 20 has position 20, so it lies in band 1 at level 4: a
    // quarter of its tile is the third colour. The level stops at 15, so the last colour is never
    // quite solid.
    const int band = std::min(position / 16, bands - 1);
    const int level = position - band * 16;
    for (int x = 0; x < image.width(); ++x) {
      image.set(x, y,
                dither_pick(x, y, level) ? colours[static_cast<std::size_t>(band) + 1]
                                         : colours[static_cast<std::size_t>(band)]);
    }
  }
}

void blit(Image& target, const Image& sprite, int x, int y, bool flip) {
  for (int sy = 0; sy < sprite.height(); ++sy) {
    for (int sx = 0; sx < sprite.width(); ++sx) {
      const std::uint8_t c = sprite.at(flip ? sprite.width() - 1 - sx : sx, sy);
      target.set(x + sx, y + sy, c);
    }
  }
}

void blit_colour(Image& target, const Image& sprite, int x, int y, bool flip, std::uint8_t colour) {
  for (int sy = 0; sy < sprite.height(); ++sy) {
    for (int sx = 0; sx < sprite.width(); ++sx) {
      // The test is on the sprite's pixel, because set only sees the replacement colour and would
      // fill the transparent parts too.
      if (sprite.at(flip ? sprite.width() - 1 - sx : sx, sy) != CLEAR) target.set(x + sx, y + sy, colour);
    }
  }
}

Image scale_image(const Image& sprite, int factor) {
  Image out(sprite.width() * factor, sprite.height() * factor);
  for (int y = 0; y < out.height(); ++y) {
    // Whole-number division repeats each source pixel: at factor 3, columns 3 to 5 all read column
    // 1. A factor of zero or less gives an empty image, so the division is never reached.
    for (int x = 0; x < out.width(); ++x) out.put(x, y, sprite.at(x / factor, y / factor));
  }
  return out;
}

// The sprite moves to (1, 1) in the larger result, so a caller must draw it one pixel further left
// and up to keep its place. Reads beyond the sprite return CLEAR, so the border needs no special
// case.
Image outlined(const Image& sprite, std::uint8_t colour) {
  Image out(sprite.width() + 2, sprite.height() + 2);
  for (int y = 0; y < out.height(); ++y) {
    for (int x = 0; x < out.width(); ++x) {
      const std::uint8_t own = sprite.at(x - 1, y - 1);
      if (own != CLEAR) {
        out.put(x, y, own);
        continue;
      }
      const bool edge = sprite.at(x - 2, y - 1) != CLEAR || sprite.at(x, y - 1) != CLEAR ||
                        sprite.at(x - 1, y - 2) != CLEAR || sprite.at(x - 1, y) != CLEAR;
      if (edge) out.put(x, y, colour);
    }
  }
  return out;
}

Image sprite_from_ascii(std::initializer_list<std::string_view> rows,
                        std::initializer_list<std::pair<char, std::uint8_t>> legend) {
  std::size_t width = 0;
  for (const std::string_view row : rows) width = std::max(width, row.size());
  Image out(static_cast<int>(width), static_cast<int>(rows.size()));
  int y = 0;
  for (const std::string_view row : rows) {
    for (std::size_t x = 0; x < row.size(); ++x) {
      // The search goes on after a match, so if a character is listed twice the later colour wins.
      // Rows shorter than the widest stay CLEAR at their right end.
      for (const auto& [ch, colour] : legend) {
        if (row[x] == ch) out.put(static_cast<int>(x), y, colour);
      }
    }
    ++y;
  }
  return out;
}

Picture to_picture(const Image& image, const platform::Palette& palette) {
  Picture picture;
  picture.palette = palette;
  for (std::size_t y = 0; y < PICTURE_HEIGHT; ++y) {
    for (std::size_t x = 0; x < PICTURE_WIDTH; ++x) {
      const std::uint8_t c = image.at(static_cast<int>(x), static_cast<int>(y));
      // CLEAR has to be tested before the mask, which would turn 0xFF into colour 15. Images
      // smaller than the picture also read as CLEAR outside their edges and are padded with 0.
      picture.set(x, y, c == CLEAR ? 0 : static_cast<std::uint8_t>(c & 0x0F));
    }
  }
  return picture;
}

// Transparency does not survive the round trip: what to_picture turned into 0 comes back as 0. The
// palette is not carried over either.
Image from_picture(const Picture& picture) {
  Image image(static_cast<int>(PICTURE_WIDTH), static_cast<int>(PICTURE_HEIGHT), 0);
  for (std::size_t y = 0; y < PICTURE_HEIGHT; ++y) {
    for (std::size_t x = 0; x < PICTURE_WIDTH; ++x)
      image.put(static_cast<int>(x), static_cast<int>(y), picture.at(x, y));
  }
  return image;
}

}  // namespace flipbook::authoring::demo
