// Where the picture goes in the window: 4:3, whole multiples by default,
// the largest 4:3 rectangle with the sharp passes.
#include "sdl/picture_layout.h"

#include <gtest/gtest.h>

#include <ostream>

namespace flipbook::sdl {

void PrintTo(const PixelRect& r, std::ostream* os) { *os << r.w << "x" << r.h << " at " << r.x << "," << r.y; }

namespace {

struct Case {
  int window_w;
  int window_h;
  ScaleMode mode;
  PixelRect expected;
};

TEST(PictureLayout, RectanglesInTheWindow) {
  const Case cases[] = {
      {640, 480, ScaleMode::integer, {0, 0, 640, 480}},
      {1000, 800, ScaleMode::integer, {20, 40, 960, 720}},     // 3 x, centred
      {1920, 1080, ScaleMode::integer, {320, 60, 1280, 960}},  // 4 x: 5 x would be 1200 rows
      {330, 700, ScaleMode::integer, {5, 230, 320, 240}},      // the narrow side decides
      {300, 200, ScaleMode::integer, {17, 0, 266, 200}},       // smaller than 1 x: fitted at 4:3
      {1000, 800, ScaleMode::sharp, {0, 25, 1000, 750}},
      {1920, 1080, ScaleMode::sharp, {240, 0, 1440, 1080}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(picture_rect(c.window_w, c.window_h, c.mode), c.expected) << c.window_w << "x" << c.window_h;
  }
}

TEST(PictureLayout, NearestTexelsAloneOnlyWhereColumnsComeOutEven) {
  // The graphics picture at any whole multiple.
  EXPECT_FALSE(needs_sharp_passes(ScaleMode::integer, 320, picture_rect(1000, 800, ScaleMode::integer)));
  // The text screen's 640 columns: even at 2 x, not at 3 x.
  EXPECT_FALSE(needs_sharp_passes(ScaleMode::integer, 640, picture_rect(640, 480, ScaleMode::integer)));
  EXPECT_TRUE(needs_sharp_passes(ScaleMode::integer, 640, picture_rect(1000, 800, ScaleMode::integer)));
  // A window under 1 x, and the sharp mode always.
  EXPECT_TRUE(needs_sharp_passes(ScaleMode::integer, 320, picture_rect(300, 200, ScaleMode::integer)));
  EXPECT_TRUE(needs_sharp_passes(ScaleMode::sharp, 320, picture_rect(1280, 960, ScaleMode::sharp)));
}

TEST(PictureLayout, ThePrescaleCoversTheRectangleWithinTheTextureLimit) {
  const PixelRect rect{0, 25, 1000, 750};
  EXPECT_EQ(prescale_factor(320, 200, rect, 8192), 4);  // 1280 x 800 covers 1000 x 750
  EXPECT_EQ(prescale_factor(640, 400, rect, 8192), 2);
  EXPECT_EQ(prescale_factor(320, 200, rect, 1000), 3);
  EXPECT_EQ(prescale_factor(320, 200, PixelRect{0, 0, 100, 75}, 8192), 1);
}

}  // namespace
}  // namespace flipbook::sdl
