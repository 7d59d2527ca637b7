// The virtual PC's 8 x 8 font (DOS characters in graphics mode) and the
// hosts' 8 x 16 font (the text screen): properties that catch misdrawn or
// misplaced glyphs, and a rendering of both fonts to look at. The rendering
// goes to test-scratch/fonts/ in the build tree: a sheet of all 256 glyphs
// and sample lines of text per font, enlarged.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/font8x16.h"
#include "common/png_image.h"
#include "platform/ega_colour.h"
#include "platform/font8x8.h"
#include "support/test_paths.h"

namespace {

using flipbook::common::FONT_8X16;
using flipbook::platform::FONT_8X8;

// The rows letters are drawn on: the top of capitals and ascenders, the top
// of the lowercase x-height, the baseline and the bottom of descenders.
struct Metrics {
  int cap_top = 0;
  int x_top = 0;
  int baseline = 0;
  int descender_bottom = 0;
};

// Either font, seen through one interface.
struct FontCase {
  const char* name = "";
  std::size_t rows = 0;
  std::span<const std::uint8_t> (*glyph)(std::size_t code) = nullptr;
  Metrics metrics{};
};

std::span<const std::uint8_t> glyph_8x8(std::size_t code) { return FONT_8X8[code]; }
std::span<const std::uint8_t> glyph_8x16(std::size_t code) { return FONT_8X16[code]; }

// Names the font in test output.
void PrintTo(const FontCase& font, std::ostream* out) { *out << font.name; }

const FontCase FONT_CASE_8X8{"font8x8", 8, glyph_8x8, Metrics{0, 2, 6, 7}};
const FontCase FONT_CASE_8X16{"font8x16", 16, glyph_8x16, Metrics{2, 5, 11, 14}};

bool lit(const FontCase& font, std::size_t code, std::size_t row, std::size_t column) {
  return (font.glyph(code)[row] & (0x80u >> column)) != 0;
}

bool is_empty(std::span<const std::uint8_t> glyph) {
  for (std::uint8_t bits : glyph) {
    if (bits != 0) return false;
  }
  return true;
}

// The first and last row with a lit pixel (both -1 for an empty glyph).
struct RowSpan {
  int top = -1;
  int bottom = -1;
};

RowSpan lit_rows(std::span<const std::uint8_t> glyph) {
  RowSpan span;
  for (std::size_t row = 0; row < glyph.size(); ++row) {
    if (glyph[row] == 0) continue;
    if (span.top < 0) span.top = static_cast<int>(row);
    span.bottom = static_cast<int>(row);
  }
  return span;
}

// Column `column` of a glyph as a mask, bit r for row r.
std::uint32_t column_mask(const FontCase& font, std::size_t code, std::size_t column) {
  std::uint32_t mask = 0;
  for (std::size_t row = 0; row < font.rows; ++row) {
    if (lit(font, code, row, column)) mask |= 1u << row;
  }
  return mask;
}

int lit_count(const FontCase& font, std::size_t code) {
  int count = 0;
  for (std::size_t row = 0; row < font.rows; ++row) {
    for (std::size_t column = 0; column < 8; ++column) count += lit(font, code, row, column) ? 1 : 0;
  }
  return count;
}

std::string describe(std::size_t code) {
  char text[32];
  if (code > 0x20 && code < 0x7F) {
    std::snprintf(text, sizeof text, "%02zXh '%c'", code, static_cast<char>(code));
  } else {
    std::snprintf(text, sizeof text, "%02zXh", code);
  }
  return text;
}

class FontTest : public ::testing::TestWithParam<FontCase> {};

TEST_P(FontTest, NulSpaceAndNoBreakSpaceAreBlank) {
  const FontCase& font = GetParam();
  for (std::size_t code : {0x00, 0x20, 0xFF}) EXPECT_TRUE(is_empty(font.glyph(code))) << describe(code);
}

TEST_P(FontTest, EveryPrintableAsciiGlyphHasPixels) {
  const FontCase& font = GetParam();
  for (std::size_t code = 0x21; code <= 0x7E; ++code) EXPECT_FALSE(is_empty(font.glyph(code))) << describe(code);
}

TEST_P(FontTest, PrintableAsciiGlyphsAreAllDifferent) {
  const FontCase& font = GetParam();
  for (std::size_t a = 0x20; a <= 0x7E; ++a) {
    for (std::size_t b = a + 1; b <= 0x7E; ++b) {
      auto ga = font.glyph(a);
      auto gb = font.glyph(b);
      EXPECT_FALSE(std::equal(ga.begin(), ga.end(), gb.begin())) << describe(a) << " and " << describe(b);
    }
  }
}

// Neighbouring characters never touch: only the underscore reaches the
// rightmost column, so that underlining runs on from cell to cell.
TEST_P(FontTest, PrintableAsciiLeavesTheRightmostColumnDark) {
  const FontCase& font = GetParam();
  for (std::size_t code = 0x21; code <= 0x7E; ++code) {
    if (code == '_') continue;
    EXPECT_EQ(column_mask(font, code, 7), 0u) << describe(code);
  }
  EXPECT_NE(column_mask(font, '_', 7), 0u);
  EXPECT_NE(column_mask(font, '_', 0), 0u);
}

// Letters and digits stand on the same baseline and reach the same heights:
// a glyph drawn a row too high or too low, or a descender that does not
// descend, shows here.
TEST_P(FontTest, LettersAndDigitsKeepToTheirRows) {
  const FontCase& font = GetParam();
  const Metrics& m = font.metrics;
  struct Group {
    std::string_view characters;
    int top = 0;
    int bottom = 0;
  };
  const Group groups[] = {
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", m.cap_top, m.baseline},
      {"0123456789", m.cap_top, m.baseline},
      {"acemnorsuvwxz", m.x_top, m.baseline},
      {"bdfhikl", m.cap_top, m.baseline},
      {"gpqy", m.x_top, m.descender_bottom},
      {"j", m.cap_top, m.descender_bottom},
  };
  for (const Group& group : groups) {
    for (char c : group.characters) {
      RowSpan span = lit_rows(font.glyph(static_cast<unsigned char>(c)));
      EXPECT_EQ(span.top, group.top) << c;
      EXPECT_EQ(span.bottom, group.bottom) << c;
    }
  }
  // t rises above the x-height but stays below the capitals.
  RowSpan t = lit_rows(font.glyph('t'));
  EXPECT_GT(t.top, m.cap_top);
  EXPECT_LT(t.top, m.x_top);
  EXPECT_EQ(t.bottom, m.baseline);
}

// The box drawing characters: the arms each one has, and whether its
// vertical and horizontal lines are double.
struct BoxCharacter {
  std::size_t code = 0;
  bool up = false;
  bool down = false;
  bool left = false;
  bool right = false;
  bool double_vertical = false;
  bool double_horizontal = false;
};

constexpr BoxCharacter BOX_CHARACTERS[] = {
    {0xB3, 1, 1, 0, 0, 0, 0}, {0xB4, 1, 1, 1, 0, 0, 0}, {0xB5, 1, 1, 1, 0, 0, 1}, {0xB6, 1, 1, 1, 0, 1, 0},
    {0xB7, 0, 1, 1, 0, 1, 0}, {0xB8, 0, 1, 1, 0, 0, 1}, {0xB9, 1, 1, 1, 0, 1, 1}, {0xBA, 1, 1, 0, 0, 1, 1},
    {0xBB, 0, 1, 1, 0, 1, 1}, {0xBC, 1, 0, 1, 0, 1, 1}, {0xBD, 1, 0, 1, 0, 1, 0}, {0xBE, 1, 0, 1, 0, 0, 1},
    {0xBF, 0, 1, 1, 0, 0, 0}, {0xC0, 1, 0, 0, 1, 0, 0}, {0xC1, 1, 0, 1, 1, 0, 0}, {0xC2, 0, 1, 1, 1, 0, 0},
    {0xC3, 1, 1, 0, 1, 0, 0}, {0xC4, 0, 0, 1, 1, 0, 0}, {0xC5, 1, 1, 1, 1, 0, 0}, {0xC6, 1, 1, 0, 1, 0, 1},
    {0xC7, 1, 1, 0, 1, 1, 0}, {0xC8, 1, 0, 0, 1, 1, 1}, {0xC9, 0, 1, 0, 1, 1, 1}, {0xCA, 1, 0, 1, 1, 1, 1},
    {0xCB, 0, 1, 1, 1, 1, 1}, {0xCC, 1, 1, 0, 1, 1, 1}, {0xCD, 0, 0, 1, 1, 1, 1}, {0xCE, 1, 1, 1, 1, 1, 1},
    {0xCF, 1, 0, 1, 1, 0, 1}, {0xD0, 1, 0, 1, 1, 1, 0}, {0xD1, 0, 1, 1, 1, 0, 1}, {0xD2, 0, 1, 1, 1, 1, 0},
    {0xD3, 1, 0, 0, 1, 1, 0}, {0xD4, 1, 0, 0, 1, 0, 1}, {0xD5, 0, 1, 0, 1, 0, 1}, {0xD6, 0, 1, 0, 1, 1, 0},
    {0xD7, 1, 1, 1, 1, 1, 0}, {0xD8, 1, 1, 1, 1, 0, 1}, {0xD9, 1, 0, 1, 0, 0, 0}, {0xDA, 0, 1, 0, 1, 0, 0},
};

// Every box character meets each cell edge exactly where the plain lines
// (single and double, vertical and horizontal) cross it, and nowhere else, so
// any two neighbours join without a gap or a step.
TEST_P(FontTest, BoxDrawingCharactersJoinTheirNeighbours) {
  const FontCase& font = GetParam();
  const std::size_t last_row = font.rows - 1;
  const std::uint8_t single_vertical = font.glyph(0xB3)[0];
  const std::uint8_t double_vertical = font.glyph(0xBA)[0];
  const std::uint32_t single_horizontal = column_mask(font, 0xC4, 0);
  const std::uint32_t double_horizontal = column_mask(font, 0xCD, 0);
  ASSERT_NE(single_vertical, 0);
  ASSERT_NE(double_vertical, 0);
  ASSERT_NE(single_vertical, double_vertical);
  ASSERT_NE(single_horizontal, 0u);
  ASSERT_NE(double_horizontal, 0u);
  ASSERT_NE(single_horizontal, double_horizontal);
  for (const BoxCharacter& box : BOX_CHARACTERS) {
    auto glyph = font.glyph(box.code);
    const std::uint8_t vertical = box.double_vertical ? double_vertical : single_vertical;
    const std::uint32_t horizontal = box.double_horizontal ? double_horizontal : single_horizontal;
    EXPECT_EQ(glyph[0], box.up ? vertical : 0) << describe(box.code) << " top edge";
    EXPECT_EQ(glyph[last_row], box.down ? vertical : 0) << describe(box.code) << " bottom edge";
    EXPECT_EQ(column_mask(font, box.code, 0), box.left ? horizontal : 0u) << describe(box.code) << " left edge";
    EXPECT_EQ(column_mask(font, box.code, 7), box.right ? horizontal : 0u) << describe(box.code) << " right edge";
  }
  // No two box characters look the same.
  std::set<std::vector<std::uint8_t>> seen;
  for (const BoxCharacter& box : BOX_CHARACTERS) {
    auto glyph = font.glyph(box.code);
    EXPECT_TRUE(seen.insert(std::vector<std::uint8_t>(glyph.begin(), glyph.end())).second) << describe(box.code);
  }
}

TEST_P(FontTest, BlockCharactersFillTheirPartOfTheCell) {
  const FontCase& font = GetParam();
  const std::size_t half = font.rows / 2;
  for (std::size_t row = 0; row < font.rows; ++row) {
    EXPECT_EQ(font.glyph(0xDB)[row], 0xFF) << row;
    EXPECT_EQ(font.glyph(0xDC)[row], row < half ? 0x00 : 0xFF) << row;
    EXPECT_EQ(font.glyph(0xDF)[row], row < half ? 0xFF : 0x00) << row;
    EXPECT_EQ(font.glyph(0xDD)[row], 0xF0) << row;
    EXPECT_EQ(font.glyph(0xDE)[row], 0x0F) << row;
  }
  // The shades: light, medium and dark, the medium one exactly half lit.
  const int cell = static_cast<int>(font.rows) * 8;
  EXPECT_GT(lit_count(font, 0xB0), 0);
  EXPECT_LT(lit_count(font, 0xB0), lit_count(font, 0xB1));
  EXPECT_EQ(lit_count(font, 0xB1), cell / 2);
  EXPECT_LT(lit_count(font, 0xB1), lit_count(font, 0xB2));
  EXPECT_LT(lit_count(font, 0xB2), cell);
}

// The accented letters of the upper half, with the letter under the accent.
struct AccentedLetter {
  std::size_t code = 0;
  char base = 0;
};

constexpr AccentedLetter ACCENTED_LETTERS[] = {
    {0x81, 'u'}, {0x82, 'e'}, {0x83, 'a'}, {0x84, 'a'}, {0x85, 'a'}, {0x86, 'a'}, {0x87, 'c'}, {0x88, 'e'},
    {0x89, 'e'}, {0x8A, 'e'}, {0x8B, 'i'}, {0x8C, 'i'}, {0x8D, 'i'}, {0x93, 'o'}, {0x94, 'o'}, {0x95, 'o'},
    {0x96, 'u'}, {0x97, 'u'}, {0xA0, 'a'}, {0xA1, 'i'}, {0xA2, 'o'}, {0xA3, 'u'}, {0xA4, 'n'}, {0x80, 'C'},
    {0x8E, 'A'}, {0x8F, 'A'}, {0x90, 'E'}, {0x99, 'O'}, {0x9A, 'U'}, {0xA5, 'N'},
};

TEST_P(FontTest, AccentedLettersDifferFromEachOtherAndFromTheirLetters) {
  const FontCase& font = GetParam();
  std::set<std::vector<std::uint8_t>> seen;
  for (const AccentedLetter& letter : ACCENTED_LETTERS) {
    auto glyph = font.glyph(letter.code);
    auto base = font.glyph(static_cast<unsigned char>(letter.base));
    EXPECT_FALSE(is_empty(glyph)) << describe(letter.code);
    EXPECT_FALSE(std::equal(glyph.begin(), glyph.end(), base.begin())) << describe(letter.code);
    EXPECT_TRUE(seen.insert(std::vector<std::uint8_t>(glyph.begin(), glyph.end())).second) << describe(letter.code);
    EXPECT_EQ(column_mask(font, letter.code, 7), 0u) << describe(letter.code);
  }
}

INSTANTIATE_TEST_SUITE_P(BothFonts, FontTest, ::testing::Values(FONT_CASE_8X8, FONT_CASE_8X16),
                         [](const ::testing::TestParamInfo<FontCase>& info) { return std::string{info.param.name}; });

TEST(Font8x16Test, PrintableAsciiLeavesTheTopAndBottomRowsDark) {
  for (std::size_t code = 0x20; code <= 0x7E; ++code) {
    EXPECT_EQ(FONT_8X16[code][0], 0) << describe(code);
    EXPECT_EQ(FONT_8X16[code][15], 0) << describe(code);
  }
}

// In the 8 x 16 font an accent sits above the x-height, so a lowercase
// accented letter is its plain letter from the x-height down (for i, the
// dotless body) with the accent in the rows above. The cedilla of c hangs
// below the baseline instead.
TEST(Font8x16Test, LowercaseAccentedLettersKeepTheirLetter) {
  const std::size_t x_top = static_cast<std::size_t>(FONT_CASE_8X16.metrics.x_top);
  const std::size_t baseline = static_cast<std::size_t>(FONT_CASE_8X16.metrics.baseline);
  for (const AccentedLetter& letter : ACCENTED_LETTERS) {
    if (letter.base < 'a' || letter.base > 'z') continue;
    const auto& glyph = FONT_8X16[letter.code];
    const auto& base = FONT_8X16[static_cast<unsigned char>(letter.base)];
    const bool cedilla = letter.code == 0x87;
    const std::size_t body_end = cedilla ? baseline + 1 : 16;
    for (std::size_t row = x_top; row < body_end; ++row) {
      EXPECT_EQ(glyph[row], base[row]) << describe(letter.code) << " row " << row;
    }
    const std::size_t mark_begin = cedilla ? baseline + 1 : 0;
    const std::size_t mark_end = cedilla ? 16 : x_top;
    bool mark = false;
    for (std::size_t row = mark_begin; row < mark_end; ++row) mark = mark || glyph[row] != 0;
    EXPECT_TRUE(mark) << describe(letter.code);
  }
}

// ---- Rendering ----------------------------------------------------------------

constexpr std::uint8_t PAPER = 0;
constexpr std::uint8_t INK = 1;
constexpr std::uint8_t GRID = 2;
const std::vector<flipbook::platform::Rgb> PALETTE = {{0xFF, 0xFF, 0xFF}, {0x00, 0x00, 0x00}, {0xAA, 0xAA, 0xAA}};

struct Picture {
  std::size_t width = 0;
  std::size_t height = 0;
  std::vector<std::uint8_t> indices;

  Picture(std::size_t w, std::size_t h, std::uint8_t fill) : width(w), height(h), indices(w * h, fill) {}
  void draw_glyph(const FontCase& font, std::size_t code, std::size_t x, std::size_t y) {
    for (std::size_t row = 0; row < font.rows; ++row) {
      for (std::size_t column = 0; column < 8; ++column) {
        indices[(y + row) * width + x + column] = lit(font, code, row, column) ? INK : PAPER;
      }
    }
  }
  Picture enlarged(std::size_t scale) const {
    Picture big(width * scale, height * scale, PAPER);
    for (std::size_t y = 0; y < big.height; ++y) {
      for (std::size_t x = 0; x < big.width; ++x)
        big.indices[y * big.width + x] = indices[(y / scale) * width + x / scale];
    }
    return big;
  }
};

// All 256 glyphs in a 16 x 16 table, character code 16 * row + column, each
// cell framed by a grey line.
Picture render_sheet(const FontCase& font) {
  const std::size_t pitch_x = 8 + 1;
  const std::size_t pitch_y = font.rows + 1;
  Picture sheet(16 * pitch_x + 1, 16 * pitch_y + 1, GRID);
  for (std::size_t code = 0; code < 256; ++code) {
    sheet.draw_glyph(font, code, 1 + (code % 16) * pitch_x, 1 + (code / 16) * pitch_y);
  }
  return sheet;
}

// Lines of text set solid, cell against cell, as on the screen.
Picture render_text(const FontCase& font, std::span<const std::string_view> lines) {
  std::size_t columns = 0;
  for (std::string_view line : lines) columns = std::max(columns, line.size());
  Picture text(columns * 8, lines.size() * font.rows, PAPER);
  for (std::size_t line = 0; line < lines.size(); ++line) {
    for (std::size_t column = 0; column < lines[line].size(); ++column) {
      text.draw_glyph(font, static_cast<unsigned char>(lines[line][column]), column * 8, line * font.rows);
    }
  }
  return text;
}

constexpr std::string_view SAMPLE_TEXT[] = {
    "Unrecognised chunk found!!",
    "Do you wish to use a joystick (Y/N) ? : ",
    "The quick brown fox jumps over the lazy dog.",
    "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG",
    "0123456789 !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~",
    "gjpqy 1lI| 0O 5S 8B mmww iiii ____",
    "Fran\x87"
    "ais, \x82l\x8Ave, na\x8Bve, \x9A"
    "ber, \x84rger, \xA4, \xA8Qu\x82?",
    "\xC9\xCD\xCD\xCB\xCD\xCD\xBB \xDA\xC4\xC4\xC2\xC4\xC4\xBF \xD5\xCD\xD1\xCD\xB8 \xD6\xC4\xD2\xC4\xB7",
    "\xBA  \xBA  \xBA \xB3  \xB3  \xB3 \xB3 \xB3 \xB3 \xBA \xBA \xBA",
    "\xCC\xCD\xCD\xCE\xCD\xCD\xB9 \xC3\xC4\xC4\xC5\xC4\xC4\xB4 \xC6\xCD\xD8\xCD\xB5 \xC7\xC4\xD7\xC4\xB6",
    "\xC8\xCD\xCD\xCA\xCD\xCD\xBC \xC0\xC4\xC4\xC1\xC4\xC4\xD9 \xD4\xCD\xCF\xCD\xBE \xD3\xC4\xD0\xC4\xBD",
    "\xB0\xB0\xB0\xB1\xB1\xB1\xB2\xB2\xB2\xDB\xDB\xDB\xDC\xDC\xDF\xDF\xDD\xDE \xE0\xE1\xE2\xE3\xE4\xE5\xE6\xE7\xE8\xE9"
    "\xEA\xEB\xEC\xED\xEE\xEF \xF1\xF2\xF3\xF6\xF7\xF8\xFB\xFD",
};

void write_and_check(const Picture& picture, const std::filesystem::path& path) {
  auto written = flipbook::common::write_indexed_png(path, picture.width, picture.height, picture.indices, PALETTE);
  ASSERT_TRUE(written.ok) << written.error;
  auto read = flipbook::common::read_png(path);
  ASSERT_TRUE(read.ok) << read.error;
  EXPECT_EQ(read.image.width, picture.width);
  EXPECT_EQ(read.image.height, picture.height);
  EXPECT_EQ(read.image.indices, picture.indices) << path;
}

TEST(FontRenderingTest, WritesSheetsAndSampleTextToLookAt) {
  const std::filesystem::path dir = flipbook::test::scratch_dir("fonts");
  for (const FontCase* font : {&FONT_CASE_8X8, &FONT_CASE_8X16}) {
    Picture sheet = render_sheet(*font);
    // Spot check of the layout: 'A' (41h) sits in row 4, column 1.
    for (std::size_t row = 0; row < font->rows; ++row) {
      for (std::size_t column = 0; column < 8; ++column) {
        std::size_t at = (1 + 4 * (font->rows + 1) + row) * sheet.width + 1 + 1 * 9 + column;
        EXPECT_EQ(sheet.indices[at], lit(*font, 'A', row, column) ? INK : PAPER);
      }
    }
    write_and_check(sheet.enlarged(4), dir / (std::string{font->name} + "_sheet.png"));
    write_and_check(render_text(*font, SAMPLE_TEXT).enlarged(3), dir / (std::string{font->name} + "_text.png"));
  }
  RecordProperty("rendering", dir.string());
}

}  // namespace
