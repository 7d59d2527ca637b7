// The demo game's own lettering: a 5 x 7 pixel font of capitals, digits and
// a little punctuation, drawn at any integer scale, and the large digit
// glyphs of the score font.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "authoring/demo/image.h"

namespace flipbook::authoring::demo {

inline constexpr int GLYPH_WIDTH = 5;
inline constexpr int GLYPH_HEIGHT = 7;
inline constexpr int GLYPH_ADVANCE = 6;  // one column of space between letters

struct TextStyle {
  int scale = 1;
  std::uint8_t colour = 15;
  std::uint8_t outline = CLEAR;  // drawn one scaled pixel around every letter
  std::uint8_t shadow = CLEAR;   // drawn one scaled pixel down and right
};

// Width in pixels of `text` at `scale` (lower case is drawn as capitals).
int text_width(std::string_view text, int scale);
// Draws `text` with its top-left corner at (x, y).
void draw_text(Image& image, std::string_view text, int x, int y, const TextStyle& style);
// Draws `text` centred on column `centre_x`.
void draw_text_centred(Image& image, std::string_view text, int centre_x, int y, const TextStyle& style);

// The score digits: ten 48 x 32 glyphs, 6 bytes a row, bit 7 the leftmost
// pixel, 1 a pixel of the digit; digit d at byte 192 x d.
inline constexpr int DIGIT_WIDTH = 48;
inline constexpr int DIGIT_HEIGHT = 32;
inline constexpr std::size_t DIGIT_GLYPH_BYTES = 192;
std::array<std::uint8_t, 10 * DIGIT_GLYPH_BYTES> digit_font();
// One digit of that font as an image (1 where set, CLEAR elsewhere).
Image digit_glyph(int digit);

}  // namespace flipbook::authoring::demo
