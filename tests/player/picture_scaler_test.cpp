// The CPU scaler of the window surface path: nearest texels give every
// pixel its whole block, the sharp passes give what a GPU's two passes
// give (checked against a plain two-pass model in floating point), and a
// new picture redraws exactly the rows that changed.
#include "sdl/picture_scaler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <set>
#include <vector>

namespace flipbook::sdl {
namespace {

std::vector<std::uint8_t> random_indices(int w, int h, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> v(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  for (auto& i : v) i = static_cast<std::uint8_t>(random() & 15);
  return v;
}

PictureScaler::Colours test_colours() {
  PictureScaler::Colours c{};
  std::mt19937 random(7);
  for (auto& colour : c) colour = 0xFF000000u | (random() & 0xFFFFFFu);
  return c;
}

struct Drawn {
  int w = 0;
  int h = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + x]; }
};

Drawn draw_once(const std::vector<std::uint8_t>& indices, int sw, int sh, int tw, int th, bool sharp) {
  PictureScaler scaler;
  scaler.configure(sw, sh, tw, th, sharp, prescale_factors(sw, sh, PixelRect{0, 0, tw, th}, 1 << 15));
  Drawn d{tw, th, std::vector<std::uint32_t>(static_cast<std::size_t>(tw) * static_cast<std::size_t>(th), 0)};
  const RowSpan rows = scaler.draw(indices, test_colours(), d.pixels.data(), tw);
  EXPECT_EQ(rows, (RowSpan{0, th}));
  return d;
}

int channel(std::uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

TEST(PictureScaler, AnExactSizeGivesEveryPixelItsFiveBySixBlock) {
  const auto indices = random_indices(320, 200, 1);
  const Drawn d = draw_once(indices, 320, 200, 1600, 1200, false);
  const auto colours = test_colours();
  int wrong = 0;
  for (int y = 0; y < 1200; ++y) {
    for (int x = 0; x < 1600; ++x) {
      wrong += d.at(x, y) != colours[indices[static_cast<std::size_t>(y / 6) * 320 + static_cast<std::size_t>(x / 5)]];
    }
  }
  EXPECT_EQ(wrong, 0);
}

// The old integer mode at 3 x: three window columns a pixel, and rows of
// three and four window rows (200 rows in 720).
TEST(PictureScaler, NearestTexelsAtThreeTimesMakeRowsOfThreeAndFour) {
  std::vector<std::uint8_t> stripes(320 * 200);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x)
      stripes[static_cast<std::size_t>(y) * 320 + x] = static_cast<std::uint8_t>((x + y) & 1);
  }
  const Drawn d = draw_once(stripes, 320, 200, 960, 720, false);
  std::set<int> row_heights;
  int run = 1;
  for (int y = 1; y < 720; ++y) {
    if (d.at(0, y) == d.at(0, y - 1)) {
      ++run;
    } else {
      row_heights.insert(run);
      run = 1;
    }
  }
  row_heights.insert(run);
  EXPECT_EQ(row_heights, (std::set<int>{3, 4}));
  for (int x = 0; x < 960; ++x) EXPECT_EQ(d.at(x, 0), d.at(x / 3 * 3, 0)) << x;
}

// The sharp passes, as a GPU does them: the picture upscaled by whole
// factors with nearest texels, then sampled bilinearly at each window
// pixel's centre, texel centres at half integers, clamped at the edges.
struct TwoPassModel {
  TwoPassModel(const std::vector<std::uint8_t>& indices, int sw, int sh, int tw, int th)
      : indices(indices),
        sw(sw),
        tw(tw),
        th(th),
        f(prescale_factors(sw, sh, PixelRect{0, 0, tw, th}, 1 << 15)),
        pw(sw * f.x),
        ph(sh * f.y),
        colours(test_colours()) {}

  int texel(int u, int v, int shift) const {
    u = std::clamp(u, 0, pw - 1);
    v = std::clamp(v, 0, ph - 1);
    return channel(colours[indices[static_cast<std::size_t>(v / f.y) * static_cast<std::size_t>(sw) +
                                   static_cast<std::size_t>(u / f.x)]],
                   shift);
  }
  double at(int x, int y, int shift) const {
    const double u = (x + 0.5) * pw / tw - 0.5;
    const double v = (y + 0.5) * ph / th - 0.5;
    const int u0 = static_cast<int>(std::floor(u));
    const int v0 = static_cast<int>(std::floor(v));
    const double a = u - u0;
    const double b = v - v0;
    return (1 - a) * (1 - b) * texel(u0, v0, shift) + a * (1 - b) * texel(u0 + 1, v0, shift) +
           (1 - a) * b * texel(u0, v0 + 1, shift) + a * b * texel(u0 + 1, v0 + 1, shift);
  }

  const std::vector<std::uint8_t>& indices;
  int sw, tw, th;
  Prescale f;
  int pw, ph;
  PictureScaler::Colours colours;
};

TEST(PictureScaler, TheSharpPassesGiveWhatTheTwoPassModelGives) {
  struct Size {
    int sw, sh, tw, th;
  };
  const Size sizes[] = {
      {320, 200, 960, 720},   // the default window: whole columns, rows blended at their edges
      {640, 400, 960, 720},   // the text screen at 1.5 x
      {320, 200, 1000, 750},  // no whole multiple on either axis
      {320, 200, 200, 150},   // a window smaller than the picture
  };
  for (const Size& s : sizes) {
    const auto indices = random_indices(s.sw, s.sh, 3);
    const Drawn d = draw_once(indices, s.sw, s.sh, s.tw, s.th, true);
    const TwoPassModel model(indices, s.sw, s.sh, s.tw, s.th);
    int far = 0;
    int blended = 0;
    for (int y = 0; y < s.th; ++y) {
      for (int x = 0; x < s.tw; ++x) {
        for (int shift : {0, 8, 16}) {
          const double want = model.at(x, y, shift);
          // Two 8-bit weights, each rounded: within one step of the model.
          if (std::abs(channel(d.at(x, y), shift) - want) > 1.5) ++far;
          if (shift == 0 && want != std::floor(want)) ++blended;
        }
      }
    }
    EXPECT_EQ(far, 0) << s.sw << "x" << s.sh << " in " << s.tw << "x" << s.th;
    EXPECT_GT(blended, 0);
  }
}

// At 3 x 3.6 the columns are whole: no window column blends two source
// columns, and every window row is either a plain row or one blend of two.
TEST(PictureScaler, AWholeAxisStaysSharpInTheSharpPasses) {
  const auto columns = axis_taps(320, 960, 3);
  for (std::size_t x = 0; x < columns.size(); ++x) {
    EXPECT_EQ(columns[x], (AxisTap{static_cast<std::uint16_t>(x / 3), static_cast<std::uint16_t>(x / 3), 0})) << x;
  }
  // Down the rows, at most one window row blends at each edge between two
  // source rows (where a window row's centre falls near the edge).
  const auto rows = axis_taps(200, 720, 4);
  int blends = 0;
  for (std::size_t y = 0; y < rows.size(); ++y) {
    const AxisTap& t = rows[y];
    if (t.weight == 0) continue;
    ++blends;
    EXPECT_EQ(t.second, t.first + 1) << y;
    if (y > 0) {
      EXPECT_EQ(rows[y - 1].weight, 0) << y;
    }
  }
  EXPECT_GT(blends, 100);
  EXPECT_LE(blends, 199);
}

TEST(PictureScaler, BlendingARowGivesTheSameAsEachPixelAlone) {
  std::mt19937 random(5);
  for (const std::size_t n : {0u, 1u, 3u, 4u, 7u, 961u}) {
    std::vector<std::uint32_t> a(n), b(n), out(n);
    for (std::size_t i = 0; i < n; ++i) {
      a[i] = static_cast<std::uint32_t>(random());
      b[i] = static_cast<std::uint32_t>(random());
    }
    for (const std::uint32_t w : {1u, 128u, 255u}) {
      blend_row(out.data(), a.data(), b.data(), n, w);
      for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(out[i], blend_pixel(a[i], b[i], w)) << n << " " << w << " " << i;
    }
  }
  EXPECT_EQ(blend_pixel(0x00000000u, 0xFFFFFFFFu, 128), 0x80808080u);
  EXPECT_EQ(blend_pixel(0x10203040u, 0x10203040u, 77), 0x10203040u);
}

// A new picture draws the window rows of the source rows that changed (and
// of their blended neighbours), and they come out as a fresh draw of it.
TEST(PictureScaler, ANewPictureRedrawsOnlyTheRowsThatChanged) {
  const int sw = 320;
  const int sh = 200;
  const int tw = 960;
  const int th = 720;
  const Prescale f = prescale_factors(sw, sh, PixelRect{0, 0, tw, th}, 1 << 15);
  PictureScaler scaler;
  scaler.configure(sw, sh, tw, th, true, f);
  const auto colours = test_colours();
  auto first = random_indices(sw, sh, 1);
  std::vector<std::uint32_t> window(static_cast<std::size_t>(tw) * th, 0);
  ASSERT_EQ(scaler.draw(first, colours, window.data(), tw), (RowSpan{0, th}));
  // The same picture again: nothing to draw.
  EXPECT_TRUE(scaler.draw(first, colours, window.data(), tw).empty());

  auto second = first;
  for (int x = 0; x < sw; ++x) second[static_cast<std::size_t>(100) * sw + x] ^= 1;  // row 100
  std::vector<std::uint32_t> marked = window;
  const RowSpan rows = scaler.draw(second, colours, marked.data(), tw);
  // Row 100 covers window rows 360 to 363, and the blends at its edges.
  EXPECT_LE(rows.first, 360);
  EXPECT_GE(rows.end, 364);
  EXPECT_LE(rows.end - rows.first, 6);
  const Drawn fresh = draw_once(second, sw, sh, tw, th, true);
  EXPECT_EQ(marked, fresh.pixels);

  // Rows asked for besides are drawn whatever changed.
  std::vector<std::uint32_t> cleared = marked;
  std::fill(cleared.begin(), cleared.begin() + 10 * tw, 0u);
  EXPECT_EQ(scaler.draw(second, colours, cleared.data(), tw, RowSpan{0, 10}), (RowSpan{0, 10}));
  EXPECT_EQ(cleared, fresh.pixels);

  // New colours redraw everything.
  auto other = colours;
  other[3] ^= 0x00FFFFFFu;
  EXPECT_EQ(scaler.draw(second, other, marked.data(), tw), (RowSpan{0, th}));
}

}  // namespace
}  // namespace flipbook::sdl
