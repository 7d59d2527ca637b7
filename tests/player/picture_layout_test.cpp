// Where the picture goes in the window: 4:3; by default the largest 4:3
// rectangle, or an exact size where the window nearly fits one; whole
// multiples in the integer mode.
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
      {1600, 1200, ScaleMode::sharp, {0, 0, 1600, 1200}},
      {1700, 1300, ScaleMode::sharp, {0, 12, 1700, 1275}},  // never snaps to an exact size
      // The default: the 4:3 fit, unless an exact size (1600 x 1200 and its
      // multiples) fits and fills nine tenths of it.
      {960, 720, ScaleMode::exact_or_sharp, {0, 0, 960, 720}},
      {1000, 800, ScaleMode::exact_or_sharp, {0, 25, 1000, 750}},
      {1920, 1080, ScaleMode::exact_or_sharp, {240, 0, 1440, 1080}},  // 1200 rows do not fit
      {1600, 1200, ScaleMode::exact_or_sharp, {0, 0, 1600, 1200}},
      {1920, 1200, ScaleMode::exact_or_sharp, {160, 0, 1600, 1200}},
      {1700, 1300, ScaleMode::exact_or_sharp, {50, 50, 1600, 1200}},  // 94 % of the 1700 x 1275 fit
      {1780, 1340, ScaleMode::exact_or_sharp, {0, 2, 1780, 1335}},    // 89.9 %: the fit
      {2560, 1440, ScaleMode::exact_or_sharp, {320, 0, 1920, 1440}},  // 83 %: the fit
      {3300, 2500, ScaleMode::exact_or_sharp, {50, 50, 3200, 2400}},  // twice the exact size
      {300, 200, ScaleMode::exact_or_sharp, {17, 0, 266, 200}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(picture_rect(c.window_w, c.window_h, c.mode), c.expected)
        << c.window_w << "x" << c.window_h << " mode " << static_cast<int>(c.mode);
  }
}

TEST(PictureLayout, ExactSizesMakeEveryPixelTheSameWholeNumberOfWindowPixels) {
  struct Exact {
    int source_w;
    int source_h;
    PixelSize unit;
  };
  const Exact cases[] = {
      {320, 200, {1600, 1200}},  // 5 x 6 a pixel
      {640, 400, {3200, 2400}},  // the text screen: 5 x 6 a text pixel too
      {320, 240, {320, 240}},    // square pixels: 1 x 1
      {640, 350, {22400, 16800}},
  };
  for (const Exact& c : cases) {
    const PixelSize unit = exact_unit(c.source_w, c.source_h);
    EXPECT_EQ(unit, c.unit) << c.source_w << "x" << c.source_h;
    EXPECT_EQ(unit.w * 3, unit.h * 4);
    EXPECT_EQ(unit.w % c.source_w, 0);
    EXPECT_EQ(unit.h % c.source_h, 0);
  }
}

TEST(PictureLayout, NearestTexelsAloneOnlyWhereRowsAndColumnsComeOutEven) {
  struct Pass {
    ScaleMode mode;
    int source_w;
    int source_h;
    int window_w;
    int window_h;
    bool sharp;
  };
  const Pass cases[] = {
      // The old integer mode looks at the columns only: the graphics
      // picture at any whole multiple, the text screen at even ones.
      {ScaleMode::integer, 320, 200, 1000, 800, false},
      {ScaleMode::integer, 640, 400, 640, 480, false},
      {ScaleMode::integer, 640, 400, 1000, 800, true},
      {ScaleMode::integer, 320, 200, 300, 200, true},
      // The default: nearest texels only at an exact size, for that picture.
      {ScaleMode::exact_or_sharp, 320, 200, 1600, 1200, false},
      {ScaleMode::exact_or_sharp, 320, 200, 3200, 2400, false},
      {ScaleMode::exact_or_sharp, 640, 400, 1600, 1200, true},
      {ScaleMode::exact_or_sharp, 640, 400, 3200, 2400, false},
      {ScaleMode::exact_or_sharp, 320, 200, 960, 720, true},
      {ScaleMode::exact_or_sharp, 640, 400, 960, 720, true},
      {ScaleMode::sharp, 320, 200, 1280, 960, true},
      {ScaleMode::sharp, 320, 200, 1600, 1200, true},
  };
  for (const Pass& c : cases) {
    const PixelRect rect = picture_rect(c.window_w, c.window_h, c.mode);
    EXPECT_EQ(needs_sharp_passes(c.mode, c.source_w, c.source_h, rect), c.sharp)
        << c.source_w << "x" << c.source_h << " in " << c.window_w << "x" << c.window_h << " mode "
        << static_cast<int>(c.mode);
  }
}

TEST(PictureLayout, ThePrescaleCoversTheRectangleOnEachAxisWithinTheTextureLimit) {
  const PixelRect rect{0, 25, 1000, 750};
  EXPECT_EQ(prescale_factors(320, 200, rect, 8192), (Prescale{4, 4}));  // 1280 x 800 covers 1000 x 750
  EXPECT_EQ(prescale_factors(640, 400, rect, 8192), (Prescale{2, 2}));
  EXPECT_EQ(prescale_factors(320, 200, rect, 1000), (Prescale{3, 4}));
  EXPECT_EQ(prescale_factors(320, 200, PixelRect{0, 0, 960, 720}, 8192), (Prescale{3, 4}));
  EXPECT_EQ(prescale_factors(320, 200, PixelRect{0, 0, 100, 75}, 8192), (Prescale{1, 1}));
}

}  // namespace
}  // namespace flipbook::sdl
