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
#include <utility>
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
  const DrawnArea area = scaler.draw(indices, test_colours(), d.pixels.data(), tw);
  EXPECT_EQ(area, (DrawnArea{{0, th}, 0, tw}));
  return d;
}

// Every window pixel by the scaler's own definition, one at a time: along
// the row first (the column's two source pixels and weight), then down the
// column (the row's), each blend rounded as blend_pixel rounds it.
std::vector<std::uint32_t> reference_draw(const std::vector<std::uint8_t>& indices, int sw, int sh, int tw, int th,
                                          bool sharp) {
  const Prescale f = prescale_factors(sw, sh, PixelRect{0, 0, tw, th}, 1 << 15);
  const auto columns = axis_taps(sw, tw, sharp ? f.x : 0);
  const auto rows = axis_taps(sh, th, sharp ? f.y : 0);
  const auto colours = test_colours();
  auto along = [&](int r, int x) {
    const AxisTap& c = columns[static_cast<std::size_t>(x)];
    const std::size_t at = static_cast<std::size_t>(r) * static_cast<std::size_t>(sw);
    return blend_pixel(colours[indices[at + c.first]], colours[indices[at + c.second]], c.weight);
  };
  std::vector<std::uint32_t> out(static_cast<std::size_t>(tw) * static_cast<std::size_t>(th));
  for (int y = 0; y < th; ++y) {
    const AxisTap& r = rows[static_cast<std::size_t>(y)];
    for (int x = 0; x < tw; ++x) {
      out[static_cast<std::size_t>(y) * static_cast<std::size_t>(tw) + x] =
          blend_pixel(along(r.first, x), along(r.second, x), r.weight);
    }
  }
  return out;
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

// Whatever path a layout takes (rows kept at the source's width where no
// column blends, in window columns where some do; whole repeats of 2, 3, 4
// and others), every pixel is the one the definition gives.
TEST(PictureScaler, EveryLayoutGivesThePixelsOfTheDefinition) {
  struct Size {
    int sw, sh, tw, th;
    bool sharp;
  };
  const Size sizes[] = {
      {320, 200, 960, 720, true},     // the default window: columns of 3, rows blended
      {320, 200, 640, 480, true},     // columns of 2
      {320, 200, 1280, 960, true},    // columns of 4
      {320, 200, 1600, 1200, false},  // the exact size: 5 x 6
      {320, 200, 1000, 750, true},    // columns blended
      {640, 400, 960, 720, true},     // the text screen at 1.5 x
      {320, 200, 330, 240, false},    // nearest, uneven columns
      {320, 200, 200, 150, true},     // smaller than the picture
  };
  for (const Size& s : sizes) {
    const auto indices = random_indices(s.sw, s.sh, 11);
    const Drawn d = draw_once(indices, s.sw, s.sh, s.tw, s.th, s.sharp);
    EXPECT_EQ(d.pixels, reference_draw(indices, s.sw, s.sh, s.tw, s.th, s.sharp))
        << s.sw << "x" << s.sh << " in " << s.tw << "x" << s.th;
  }
}

TEST(PictureScaler, RepeatingPixelsGivesEachItsRun) {
  std::vector<std::uint32_t> in(13);
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = 0x01010101u * static_cast<std::uint32_t>(i + 1);
  for (int k = 1; k <= 6; ++k) {
    for (const std::size_t n : {0u, 1u, 4u, 5u, 13u}) {
      std::vector<std::uint32_t> out(in.size() * 6 + 1, 0xDEADBEEFu);
      repeat_pixels(out.data(), in.data(), n, k);
      for (std::size_t x = 0; x < out.size(); ++x) {
        const std::uint32_t want =
            x < n * static_cast<std::size_t>(k) ? in[x / static_cast<std::size_t>(k)] : 0xDEADBEEFu;
        ASSERT_EQ(out[x], want) << "k " << k << " n " << n << " x " << x;
      }
    }
  }
}

TEST(PictureScaler, TheSpanOfDifferingBytes) {
  struct Case {
    std::size_t n;
    std::vector<std::size_t> changed;
    std::pair<std::size_t, std::size_t> want;
  };
  const Case cases[] = {
      {320, {}, {0, 0}},         {320, {0}, {0, 1}}, {320, {319}, {319, 320}}, {320, {7, 8}, {7, 9}},
      {320, {5, 300}, {5, 301}}, {3, {1}, {1, 2}},   {0, {}, {0, 0}},          {17, {16}, {16, 17}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> a(c.n, 3);
    std::vector<std::uint8_t> b = a;
    for (const std::size_t at : c.changed) b[at] ^= 1;
    EXPECT_EQ(differing_span(a.data(), b.data(), c.n), c.want) << c.n;
  }
}

// A new picture draws the window rows of the source rows that changed (and
// of their blended neighbours), across the window columns of the source
// columns that changed, and they come out as a fresh draw of it.
TEST(PictureScaler, ANewPictureRedrawsOnlyWhatChanged) {
  struct Size {
    int tw, th;
  };
  // Rows kept at the source's width (columns of 3), and in window columns
  // (columns blended).
  for (const Size& size : {Size{960, 720}, Size{1000, 750}}) {
    const int sw = 320;
    const int sh = 200;
    const int tw = size.tw;
    const int th = size.th;
    SCOPED_TRACE(tw);
    const Prescale f = prescale_factors(sw, sh, PixelRect{0, 0, tw, th}, 1 << 15);
    PictureScaler scaler;
    scaler.configure(sw, sh, tw, th, true, f);
    const auto colours = test_colours();
    auto first = random_indices(sw, sh, 1);
    std::vector<std::uint32_t> window(static_cast<std::size_t>(tw) * th, 0);
    ASSERT_EQ(scaler.draw(first, colours, window.data(), tw), (DrawnArea{{0, th}, 0, tw}));
    // The same picture again: nothing to draw.
    EXPECT_TRUE(scaler.draw(first, colours, window.data(), tw).empty());

    // Row 100 whole: its window rows across the window.
    auto second = first;
    for (int x = 0; x < sw; ++x) second[static_cast<std::size_t>(100) * sw + x] ^= 1;
    std::vector<std::uint32_t> marked = window;
    const DrawnArea rows = scaler.draw(second, colours, marked.data(), tw);
    const int top = 100 * th / sh;
    const int bottom = 101 * th / sh;
    EXPECT_LE(rows.rows.first, top);
    EXPECT_GE(rows.rows.end, bottom);
    EXPECT_LE(rows.rows.end - rows.rows.first, bottom - top + 2);
    EXPECT_EQ(rows.x_first, 0);
    EXPECT_EQ(rows.x_end, tw);
    EXPECT_EQ(marked, reference_draw(second, sw, sh, tw, th, true));

    // A small figure moved: columns 40 to 49 of rows 20 to 29, and one pixel
    // of row 150 in column 260; each row is drawn across its own changed
    // columns alone (drawn into a poisoned window: what stays poisoned was
    // not drawn), and the area given holds them all.
    auto third = second;
    for (int y = 20; y < 30; ++y) {
      for (int x = 40; x < 50; ++x) third[static_cast<std::size_t>(y) * sw + x] ^= 2;
    }
    third[static_cast<std::size_t>(150) * sw + 260] ^= 4;
    constexpr std::uint32_t POISON = 0x00C0FFEEu;
    std::vector<std::uint32_t> poisoned(window.size(), POISON);
    const DrawnArea figure = scaler.draw(third, colours, poisoned.data(), tw);
    const std::vector<std::uint32_t> want = reference_draw(third, sw, sh, tw, th, true);
    const int left = 40 * tw / sw;
    const int right = 50 * tw / sw;
    const int pixel_left = 260 * tw / sw;
    const int pixel_right = 261 * tw / sw;
    EXPECT_LE(figure.x_first, left);
    EXPECT_GE(figure.x_first, left - 2);
    EXPECT_GE(figure.x_end, pixel_right);
    EXPECT_LE(figure.x_end, pixel_right + 2);
    EXPECT_LE(figure.rows.first, 20 * th / sh);
    EXPECT_GE(figure.rows.end, 151 * th / sh);
    int drawn_wrongly = 0;
    int drawn_outside = 0;
    int missed = 0;
    for (int y = 0; y < th; ++y) {
      for (int x = 0; x < tw; ++x) {
        const std::size_t at = static_cast<std::size_t>(y) * tw + x;
        const bool in_figure = y >= 20 * th / sh && y < 30 * th / sh && x >= left && x < right;
        const bool in_pixel = y >= 150 * th / sh && y < 151 * th / sh && x >= pixel_left && x < pixel_right;
        // A window row of a blended edge or column may take a neighbour.
        const bool near = y >= 20 * th / sh - 1 && y < 30 * th / sh + 1 && x >= left - 2 && x < right + 2;
        const bool near_pixel =
            y >= 150 * th / sh - 1 && y < 151 * th / sh + 1 && x >= pixel_left - 2 && x < pixel_right + 2;
        if (poisoned[at] == POISON) {
          if (in_figure || in_pixel) ++missed;
          continue;
        }
        if (poisoned[at] != want[at]) ++drawn_wrongly;
        if (!near && !near_pixel) ++drawn_outside;
        marked[at] = poisoned[at];
      }
    }
    EXPECT_EQ(missed, 0);
    EXPECT_EQ(drawn_wrongly, 0);
    EXPECT_EQ(drawn_outside, 0);
    EXPECT_EQ(marked, want);

    // Rows asked for besides are drawn whole, whatever changed.
    std::vector<std::uint32_t> cleared = marked;
    std::fill(cleared.begin(), cleared.begin() + 10 * tw, 0u);
    EXPECT_EQ(scaler.draw(third, colours, cleared.data(), tw, RowSpan{0, 10}), (DrawnArea{{0, 10}, 0, tw}));
    EXPECT_EQ(cleared, marked);
    // ... and beside a change, the change across its columns.
    auto fourth = third;
    fourth[static_cast<std::size_t>(190) * sw + 300] ^= 8;
    std::fill(cleared.begin(), cleared.begin() + 10 * tw, 0u);
    const DrawnArea both = scaler.draw(fourth, colours, cleared.data(), tw, RowSpan{0, 10});
    EXPECT_EQ(both.rows.first, 0);
    EXPECT_GE(both.rows.end, 191 * th / sh);
    EXPECT_EQ(both.x_first, 0);
    EXPECT_EQ(both.x_end, tw);
    EXPECT_EQ(cleared, reference_draw(fourth, sw, sh, tw, th, true));

    // New colours redraw everything.
    auto other = colours;
    other[3] ^= 0x00FFFFFFu;
    EXPECT_EQ(scaler.draw(fourth, other, cleared.data(), tw), (DrawnArea{{0, th}, 0, tw}));
  }
}

}  // namespace
}  // namespace flipbook::sdl
