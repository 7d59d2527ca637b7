// The digits of the score and lives panel: where a number lands, and that
// only the glyph's pixels change (to colour 1).
#include <gtest/gtest.h>

#include <memory>

#include "display/display.h"
#include "display/panel.h"
#include "game/game.h"

namespace flipbook::display {
namespace {

struct Fixture {
  platform::Pc pc;
  std::unique_ptr<game::Game> game = std::make_unique<game::Game>(pc);
  Fixture() {
    set_video_mode(*game);
    // Glyph d: its first row holds d + 1 in every byte, the rest is empty.
    for (int d = 0; d < 10; ++d)
      for (int b = 0; b < DIGIT_ROW_BYTES; ++b)
        game->memory.font_area[static_cast<std::size_t>(d * DIGIT_GLYPH_SIZE + b)] = static_cast<std::uint8_t>(d + 1);
  }
  std::uint8_t plane_byte(int plane, std::uint16_t offset) const {
    return pc.plane(plane)[static_cast<std::uint16_t>(game->display.front_page + offset)];
  }
};

TEST(DrawNumber, TheNumberIsCentredOneByteRightOfItsAnchor) {
  struct Case {
    std::uint32_t score;
    const char* shown;
    int first_byte_before_anchor;
  };
  const Case cases[] = {
      {0, "0", 2}, {7, "7", 2}, {42, "42", 5}, {999, "999", 8}, {70'000, "4464", 11}, {65'535, "65535", 14},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.game->session.score = c.score;
    draw_score(*f.game);
    std::uint16_t first = static_cast<std::uint16_t>(SCORE_ANCHOR - c.first_byte_before_anchor);
    std::string text = c.shown;
    for (std::size_t i = 0; i < text.size(); ++i) {
      for (int b = 0; b < DIGIT_ROW_BYTES; ++b) {
        auto at = static_cast<std::uint16_t>(first + i * DIGIT_ROW_BYTES + static_cast<std::size_t>(b));
        EXPECT_EQ(f.plane_byte(0, at), text[i] - '0' + 1) << c.score << " digit " << i << " byte " << b;
      }
    }
    // Nothing before the first digit or after the last one.
    EXPECT_EQ(f.plane_byte(0, static_cast<std::uint16_t>(first - 1)), 0);
    EXPECT_EQ(f.plane_byte(0, static_cast<std::uint16_t>(first + text.size() * DIGIT_ROW_BYTES)), 0);
  }
}

TEST(DrawDigit, GlyphPixelsGetColourOneAndTheRestKeepsItsColours) {
  Fixture f;
  // Paint the page in colour 14 (planes 1, 2 and 3).
  f.pc.out8(0x3C4, 0x02);
  f.pc.out8(0x3C5, 0x0E);
  std::vector<std::uint8_t> row(40, 0xFF);
  for (int r = 0; r < 200; ++r) f.pc.vram_write_block(static_cast<std::uint16_t>(r * 40), row);
  f.game->memory.font_area[0] = 0xF0;  // digit 0, first byte: the left four pixels
  f.game->memory.font_area[1] = 0x00;  // second byte: no pixels
  draw_digit(*f.game, 0, 100);
  EXPECT_EQ(f.plane_byte(0, 100), 0xF0);
  for (int plane = 1; plane < 4; ++plane) EXPECT_EQ(f.plane_byte(plane, 100), 0x0F) << plane;
  // A byte of the glyph with no pixels leaves the picture alone.
  for (int plane = 1; plane < 4; ++plane) EXPECT_EQ(f.plane_byte(plane, 101), 0xFF) << plane;
  EXPECT_EQ(f.plane_byte(0, 101), 0x00);
}

TEST(DrawLives, LivesGoToTheirAnchor) {
  Fixture f;
  f.game->session.lives = 3;
  draw_lives(*f.game);
  EXPECT_EQ(f.plane_byte(0, LIVES_ANCHOR - 2), 4);  // glyph 3's first row
}

}  // namespace
}  // namespace flipbook::display
