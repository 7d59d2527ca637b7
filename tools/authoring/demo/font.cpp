/*
 * Draws two kinds of lettering into an Image. Small text comes from a table of 5 x 7 patterns:
 * each character is looked up and painted as scaled squares, in separate passes for shadow,
 * outline and letter. The large score digits are not stored as patterns but as polylines on a
 * small grid, which digit_glyph draws with a thick brush and digit_font packs into one bit per
 * pixel. The two share no drawing code beyond Image and its helpers, so a change to the text
 * patterns leaves the score digits alone.
 */
#include "authoring/demo/font.h"

#include <cmath>
#include <vector>

namespace flipbook::authoring::demo {

namespace {

// draw_glyph reads GLYPH_HEIGHT rows of GLYPH_WIDTH characters without checking. A new entry
// therefore needs all seven rows, since a left-out one would be a null pointer, and at least five
// characters in each.
struct Glyph {
  char ch;
  const char* rows[GLYPH_HEIGHT];
};

// '#' marks a pixel of the letter.
constexpr Glyph GLYPHS[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'J', {"..###", "...#.", "...#.", "...#.", "#..#.", "#..#.", ".##.."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".###.", "#...#", "#....", ".###.", "....#", "#...#", ".###."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"####.", "....#", "....#", ".###.", "....#", "....#", "####."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
    {'!', {"..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".....", "..#.."}},
    {',', {".....", ".....", ".....", ".....", ".....", "..#..", ".#..."}},
    {'-', {".....", ".....", ".....", ".###.", ".....", ".....", "....."}},
    {':', {".....", "..#..", ".....", ".....", ".....", "..#..", "....."}},
    {'\'', {"..#..", "..#..", ".#...", ".....", ".....", ".....", "....."}},
    {'?', {".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."}},
    {'/', {"....#", "....#", "...#.", "..#..", ".#...", "#....", "#...."}},
    {'+', {".....", "..#..", "..#..", "#####", "..#..", "..#..", "....."}},
    {'(', {"...#.", "..#..", ".#...", ".#...", ".#...", "..#..", "...#."}},
    {')', {".#...", "..#..", "...#.", "...#.", "...#.", "..#..", ".#..."}},
    {'&', {".##..", "#..#.", "#.#..", ".#...", "#.#.#", "#..#.", ".##.#"}},
};

// Folds lower case to capitals, then searches the table from the start. Returns null for a
// character that has no entry, a space among them. The pointer refers to the constant table and
// stays valid.
const Glyph* find_glyph(char ch) {
  if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  for (const Glyph& glyph : GLYPHS) {
    if (glyph.ch == ch) return &glyph;
  }
  return nullptr;
}

void draw_glyph(Image& image, const Glyph& glyph, int x, int y, int scale, std::uint8_t colour) {
  for (int gy = 0; gy < GLYPH_HEIGHT; ++gy) {
    for (int gx = 0; gx < GLYPH_WIDTH; ++gx) {
      // Each '#' becomes a square of scale x scale pixels; other cells are left untouched, so the
      // background shows through. At scale 3 the cell gx = 4, gy = 6 starts at x + 12, y + 18,
      // making a letter 15 x 21 pixels.
      if (glyph.rows[gy][gx] == '#') fill_rect(image, x + gx * scale, y + gy * scale, scale, scale, colour);
    }
  }
}

void draw_pass(Image& image, std::string_view text, int x, int y, int scale, std::uint8_t colour) {
  for (const char ch : text) {
    if (const Glyph* glyph = find_glyph(ch)) draw_glyph(image, *glyph, x, y, scale, colour);
    // Moves on even when no glyph was found. This is how a space gets its width, and it keeps the
    // drawn text in step with text_width, which counts every character alike.
    x += GLYPH_ADVANCE * scale;
  }
}

// Strokes of the score digits on a grid of 11 x 15 points, drawn with a round
// brush; a stroke is a polyline.
using Stroke = std::vector<std::pair<double, double>>;

Stroke ellipse_stroke(double cx, double cy, double rx, double ry) {
  Stroke stroke;
  constexpr int STEPS = 28;
  // Includes i = STEPS, so 29 points are made and the last falls on the first again; without it
  // the ring would keep a gap.
  for (int i = 0; i <= STEPS; ++i) {
    const double a = 2 * 3.14159265358979323846 * i / STEPS;
    // Starts at the top and runs clockwise, as y grows downwards: i = 0 gives (cx, cy - ry) and i
    // = 7, a quarter turn, gives (cx + rx, cy).
    stroke.emplace_back(cx + rx * std::sin(a), cy - ry * std::cos(a));
  }
  return stroke;
}

// Coordinates run from 0 to 10 across and 0 to 14 down; digit_glyph scales them to pixels.
// Separate strokes stand for lifting the brush, as between the stem and the foot of the 1.
std::vector<Stroke> digit_strokes(int digit) {
  switch (digit) {
    case 0:
      return {ellipse_stroke(5, 7, 5, 7)};
    case 1:
      return {{{1.5, 3}, {5, 0}, {5, 14}}, {{1.5, 14}, {8.5, 14}}};
    case 2:
      return {{{0, 3}, {2, 0}, {8, 0}, {10, 2.5}, {10, 5}, {0, 14}, {10, 14}}};
    case 3:
      return {{{0, 1}, {3, 0}, {8, 0}, {10, 2}, {10, 5}, {8, 7}, {4, 7}},
              {{8, 7}, {10, 9}, {10, 12}, {8, 14}, {3, 14}, {0, 13}}};
    case 4:
      return {{{7.5, 14}, {7.5, 0}, {0, 10}, {10, 10}}};
    case 5:
      return {{{10, 0}, {1, 0}, {0.5, 6}, {7, 6}, {10, 8}, {10, 12}, {8, 14}, {2, 14}, {0, 12.5}}};
    case 6:
      return {{{9, 1}, {6, 0}, {3, 0}, {0, 4}, {0, 11}, {2, 14}, {8, 14}, {10, 12}, {10, 9}, {8, 7}, {2, 7}, {0, 9}}};
    case 7:
      return {{{0, 0}, {10, 0}, {4, 14}}};
    case 8:
      // The rings span grid rows 0 to 7 and 7 to 14, so they meet in the middle; the upper one is
      // narrower.
      return {ellipse_stroke(5, 3.5, 4, 3.5), ellipse_stroke(5, 10.5, 5, 3.5)};
    // The 9 is also what any value outside 0 to 9 gets, so callers have to keep the digit in
    // range.
    default:
      return {{{1, 13}, {4, 14}, {7, 14}, {10, 10}, {10, 3}, {8, 0}, {2, 0}, {0, 2}, {0, 5}, {2, 7}, {8, 7}, {10, 5}}};
  }
}

}  // namespace

// The gap after the last letter is not counted: "SCORE" at scale 2 is (5 x 6 - 1) x 2 = 58 pixels.
// Empty text needs its own case, as the formula would give -scale. Outline and shadow are not
// included and reach beyond this width.
int text_width(std::string_view text, int scale) {
  if (text.empty()) return 0;
  return (static_cast<int>(text.size()) * GLYPH_ADVANCE - 1) * scale;
}

// The order of the passes matters: the shifted copies overlap the letters, so the letters
// themselves come last. Colour 0 is a real colour here; only CLEAR skips a pass.
void draw_text(Image& image, std::string_view text, int x, int y, const TextStyle& style) {
  const int s = style.scale;
  if (style.shadow != CLEAR) draw_pass(image, text, x + s, y + s, s, style.shadow);
  if (style.outline != CLEAR) {
    // Eight copies, each shifted by one scaled pixel, make the outline. The unshifted one is left
    // out because the final pass covers that place.
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        if (dx != 0 || dy != 0) draw_pass(image, text, x + dx * s, y + dy * s, s, style.outline);
      }
    }
  }
  draw_pass(image, text, x, y, s, style.colour);
}

void draw_text_centred(Image& image, std::string_view text, int centre_x, int y, const TextStyle& style) {
  // Halves are rounded down: a text 77 pixels wide starts 38 columns left of the centre. Text
  // wider than twice centre_x gets a negative start.
  draw_text(image, text, centre_x - text_width(text, style.scale) / 2, y, style);
}

Image digit_glyph(int digit) {
  Image glyph(DIGIT_WIDTH, DIGIT_HEIGHT);
  // The grid's 11 x 15 points map onto 24 x 26 pixels in the middle of the
  // glyph, so digits side by side keep a gap of 16 pixels.
  for (const Stroke& stroke : digit_strokes(digit)) {
    // Written as i + 1 < size() because size() - 1 would wrap round to a huge number for an empty
    // stroke. Consecutive points are joined, so a stroke of n points gives n - 1 lines.
    for (std::size_t i = 0; i + 1 < stroke.size(); ++i) {
      // Grid x 0 and 10 become columns 12 and 36, grid y 0 and 14 become rows 3 and 28.9. The
      // brush widens the strokes beyond these.
      thick_line(glyph, 12 + stroke[i].first * 2.4, 3 + stroke[i].second * 1.85, 12 + stroke[i + 1].first * 2.4,
                 3 + stroke[i + 1].second * 1.85, 2.6, 1);
    }
  }
  return glyph;
}

// Draws each digit as an image first and then packs it. The array starts at zero, because the loop
// only sets bits and never clears any.
std::array<std::uint8_t, 10 * DIGIT_GLYPH_BYTES> digit_font() {
  std::array<std::uint8_t, 10 * DIGIT_GLYPH_BYTES> font{};
  for (int d = 0; d < 10; ++d) {
    const Image glyph = digit_glyph(d);
    for (int y = 0; y < DIGIT_HEIGHT; ++y) {
      for (int x = 0; x < DIGIT_WIDTH; ++x) {
        if (glyph.at(x, y) == CLEAR) continue;
        // The 6 is DIGIT_WIDTH / 8, and 6 x 32 rows make the 192 bytes of DIGIT_GLYPH_BYTES;
        // change these together. Digit 3, y = 2, x = 10 gives byte 576 + 12 + 1 = 589 and bit
        // 0x20.
        const std::size_t at = static_cast<std::size_t>(d) * DIGIT_GLYPH_BYTES + static_cast<std::size_t>(y) * 6 +
                               static_cast<std::size_t>(x / 8);
        font[at] = static_cast<std::uint8_t>(font[at] | (0x80U >> (x % 8)));
      }
    }
  }
  return font;
}

}  // namespace flipbook::authoring::demo
