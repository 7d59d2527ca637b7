// A known picture from a FrameBuffer to the screen and into a PNG: presented
// to the back page, flipped to the front, revealed onto the other page, and
// captured as the headless host captures it.
#include <gtest/gtest.h>

#include <memory>

#include "common/png_image.h"
#include "common/screen_image.h"
#include "display/display.h"
#include "game/game.h"
#include "support/test_paths.h"

namespace flipbook::display {
namespace {

// Sixteen vertical bars of 20 pixels, colour i in bar i, over the view.
void draw_colour_bars(anim::FrameBuffer& fb) {
  for (std::size_t y = 0; y < anim::VIEW_ROWS; ++y) {
    for (std::size_t x = 0; x < 320; ++x) {
      std::size_t colour = x / 20;
      std::size_t px = x + 16;  // the view starts at byte column 2
      for (std::size_t p = 0; p < 4; ++p) {
        if ((colour >> p) & 1)
          fb[anim::fb_offset(p, y + anim::VIEW_FIRST_ROW, px / 8)] |= static_cast<std::uint8_t>(0x80 >> (px % 8));
      }
    }
  }
}

TEST(Picture, ColourBarsReachTheScreenThroughPresentFlipAndReveal) {
  platform::Pc pc;
  auto game = std::make_unique<game::Game>(pc);
  set_video_mode(*game);
  auto& fb = *game->decoder.buffers.draw;
  draw_colour_bars(fb);
  present_frame(*game, fb, game->display.back_page);
  flip_pages(*game, true);
  // The bars are on the page the display shows from the next retrace on; the
  // band transition then copies them onto the other page too.
  reveal_page(*game, game->display.front_page, game->display.back_page);
  wait_retrace(*game);
  platform::ScreenCapture capture;
  pc.capture_screen(capture);
  EXPECT_EQ(capture.start_address, PAGE_1);
  for (std::size_t bar = 0; bar < 16; ++bar) {
    for (std::size_t y : {0u, 99u, 199u}) {
      EXPECT_EQ(capture.pixels[y * 320 + bar * 20 + 10], bar) << "bar " << bar << " row " << y;
    }
  }
  auto path = test::scratch_dir("colour_bars") / "bars.png";
  ASSERT_EQ(common::write_screen_png(path, capture), "");
  auto png = common::read_png(path);
  ASSERT_TRUE(png.ok) << png.error;
  // Bar 6 is colour index 6, brown (14h) in the mode's palette; bar 12 bright red.
  EXPECT_EQ(png.image.rgb_at(6 * 20 + 5, 100), (platform::Rgb{0xAA, 0x55, 0x00}));
  EXPECT_EQ(png.image.rgb_at(12 * 20 + 5, 100), (platform::Rgb{0xFF, 0x55, 0x55}));
  EXPECT_EQ(png.image.rgb_at(15 * 20 + 5, 100), (platform::Rgb{0xFF, 0xFF, 0xFF}));
  // And both pages hold the same picture now.
  for (std::size_t p = 0; p < 4; ++p) {
    for (std::size_t at : {0u, 4000u, 7999u}) {
      EXPECT_EQ(pc.plane(static_cast<int>(p))[PAGE_0 + at], pc.plane(static_cast<int>(p))[PAGE_1 + at]);
    }
  }
}

}  // namespace
}  // namespace flipbook::display
