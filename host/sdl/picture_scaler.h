// The picture scaled on the CPU, straight into the window's own pixels: the
// path for a window without a GPU (a software rasteriser, as under Xvfb),
// where the renderer's two textured passes cost several times what the
// picture is worth. It draws what picture_layout.h describes, by the same
// methods the renderer uses:
// - nearest texels: window pixel i of an axis shows source pixel
//   floor((i + 0.5) * source / target);
// - the sharp passes: a nearest-texel upscale by a whole factor f, sampled
//   bilinearly at the window pixel's centre (texel centres at half
//   integers, clamped at the edges), as a GPU samples a texture. The two
//   taps of an axis are the same source pixel except near its edges, so
//   most window pixels are a plain copy; the weights are 8-bit, blended
//   with rounding (x (256 - w) + y w + 128) / 256, along the rows first,
//   then down the columns.
// Only the window rows whose source rows changed since the last picture
// are drawn again, and in them only the window columns of the source
// columns that changed: a scene that moves a figure over a still
// background sends the figure's part of the window.
//
// Header-only and free of SDL, so that tests check it without a window.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "sdl/picture_layout.h"

namespace flipbook::sdl {

// One window pixel of an axis: the two source pixels it blends and the
// weight of the second, 0 to 256 (0: the first alone).
struct AxisTap {
  std::uint16_t first = 0;
  std::uint16_t second = 0;
  std::uint16_t weight = 0;
  friend bool operator==(const AxisTap&, const AxisTap&) = default;
};

// The taps of an axis of `source` pixels drawn as `target` window pixels:
// nearest texels when `prescale` is 0, else the sharp passes with that
// whole factor.
inline std::vector<AxisTap> axis_taps(int source, int target, int prescale) {
  std::vector<AxisTap> taps(static_cast<std::size_t>(std::max(target, 0)));
  const std::int64_t s = source;
  const std::int64_t t = target;
  for (std::int64_t i = 0; i < t; ++i) {
    AxisTap& tap = taps[static_cast<std::size_t>(i)];
    if (prescale <= 0) {
      const auto first = static_cast<std::uint16_t>(std::min<std::int64_t>((2 * i + 1) * s / (2 * t), s - 1));
      tap = AxisTap{first, first, 0};
      continue;
    }
    // The centre of window pixel i in the upscaled picture's texels, less
    // the half texel of the texel centres: u = (i + 0.5) p / t - 0.5, as
    // num / den.
    const std::int64_t p = s * prescale;
    const std::int64_t num = (2 * i + 1) * p - t;
    const std::int64_t den = 2 * t;
    std::int64_t j0 = num >= 0 ? num / den : -((-num + den - 1) / den);
    std::int64_t rem = num - j0 * den;  // 0 <= rem < den
    if (j0 < 0) {
      j0 = 0;
      rem = 0;
    }
    const std::int64_t j1 = std::min(j0 + 1, p - 1);
    auto weight = static_cast<std::uint16_t>((rem * 512 + den) / (2 * den));
    const auto first = static_cast<std::uint16_t>(std::min(j0, p - 1) / prescale);
    const auto second = static_cast<std::uint16_t>(j1 / prescale);
    if (first == second || weight == 0) {
      tap = AxisTap{first, first, 0};
    } else if (weight >= 256) {
      tap = AxisTap{second, second, 0};
    } else {
      tap = AxisTap{first, second, weight};
    }
  }
  return taps;
}

// x (256 - w) + y w, rounded, on each of the four bytes of two pixels.
constexpr std::uint32_t blend_pixel(std::uint32_t x, std::uint32_t y, std::uint32_t w) {
  const std::uint32_t v = 256 - w;
  const std::uint32_t lo = (((x & 0x00FF00FFu) * v + (y & 0x00FF00FFu) * w + 0x00800080u) >> 8) & 0x00FF00FFu;
  const std::uint32_t hi = ((((x >> 8) & 0x00FF00FFu) * v + ((y >> 8) & 0x00FF00FFu) * w + 0x00800080u)) & 0xFF00FF00u;
  return lo | hi;
}

// blend_pixel along a row, four pixels at a time where SSE2 is there
// (every x86-64): the same sums in 16-bit lanes, the same results.
inline void blend_row(std::uint32_t* out, const std::uint32_t* a, const std::uint32_t* b, std::size_t n,
                      std::uint32_t w) {
  std::size_t x = 0;
#if defined(__SSE2__)
  const __m128i weight_a = _mm_set1_epi16(static_cast<short>(256 - w));
  const __m128i weight_b = _mm_set1_epi16(static_cast<short>(w));
  const __m128i half = _mm_set1_epi16(128);
  const __m128i zero = _mm_setzero_si128();
  for (; x + 4 <= n; x += 4) {
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
    const __m128i lo =
        _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(va, zero), weight_a),
                                                   _mm_mullo_epi16(_mm_unpacklo_epi8(vb, zero), weight_b)),
                                     half),
                       8);
    const __m128i hi =
        _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(va, zero), weight_a),
                                                   _mm_mullo_epi16(_mm_unpackhi_epi8(vb, zero), weight_b)),
                                     half),
                       8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(lo, hi));
  }
#endif
  for (; x < n; ++x) out[x] = blend_pixel(a[x], b[x], w);
}

// Window rows [first, end) of the picture's rectangle.
struct RowSpan {
  int first = 0;
  int end = 0;
  bool empty() const { return end <= first; }
  friend bool operator==(const RowSpan&, const RowSpan&) = default;
};

// What a draw drew: window rows `rows`, within them window columns
// [x_first, x_end) of the rectangle (the rest of those rows was left as it
// was, and is the same picture).
struct DrawnArea {
  RowSpan rows;
  int x_first = 0;
  int x_end = 0;
  bool empty() const { return rows.empty(); }
  friend bool operator==(const DrawnArea&, const DrawnArea&) = default;
};

// The first and one past the last byte in which `a` and `b` (`n` bytes
// each) differ; {0, 0} when they are the same.
inline std::pair<std::size_t, std::size_t> differing_span(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  std::size_t first = 0;
  for (; first + 8 <= n; first += 8) {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::memcpy(&x, a + first, 8);
    std::memcpy(&y, b + first, 8);
    if (x != y) break;
  }
  while (first < n && a[first] == b[first]) ++first;
  if (first == n) return {0, 0};
  std::size_t end = n;
  for (; end >= first + 8; end -= 8) {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::memcpy(&x, a + end - 8, 8);
    std::memcpy(&y, b + end - 8, 8);
    if (x != y) break;
  }
  while (a[end - 1] == b[end - 1]) --end;
  return {first, end};
}

// Each of `n` pixels `k` times in a row, into `out` (k x n pixels).
inline void repeat_pixels(std::uint32_t* out, const std::uint32_t* in, std::size_t n, int k) {
  std::size_t x = 0;
#if defined(__SSE2__)
  // Four pixels a step, as whole 16-byte stores.
  switch (k) {
    case 2:
      for (; x + 4 <= n; x += 4, out += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi32(v, v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), _mm_unpackhi_epi32(v, v));
      }
      break;
    case 3:
      for (; x + 4 <= n; x += 4, out += 12) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 0, 0)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 2, 1, 1)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 2)));
      }
      break;
    case 4:
      for (; x + 4 <= n; x += 4, out += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 0, 0, 0)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 1, 1, 1)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 2, 2, 2)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 3)));
      }
      break;
    default:
      break;
  }
#endif
  const auto times = static_cast<std::size_t>(k);
  for (; x < n; ++x, out += times) std::fill_n(out, times, in[x]);
}

class PictureScaler {
 public:
  using Colours = std::array<std::uint32_t, 16>;

  // A `source_w` x `source_h` picture into a `target_w` x `target_h`
  // rectangle, in nearest texels (`prescale` 0 on both axes) or with the
  // sharp passes. Everything is drawn again at the next draw.
  void configure(int source_w, int source_h, int target_w, int target_h, bool sharp, Prescale prescale) {
    source_w_ = source_w;
    source_h_ = source_h;
    target_w_ = target_w;
    target_h_ = target_h;
    sharp_ = sharp;
    prescale_ = prescale;
    columns_ = axis_taps(source_w, target_w, sharp ? prescale.x : 0);
    rows_ = axis_taps(source_h, target_h, sharp ? prescale.y : 0);
    blended_columns_.clear();
    for (std::size_t x = 0; x < columns_.size(); ++x) {
      if (columns_[x].weight != 0) blended_columns_.push_back(static_cast<std::uint32_t>(x));
    }
    repeat_ = 0;
    if (blended_columns_.empty() && source_w > 0 && target_w % source_w == 0) {
      repeat_ = target_w / source_w;
      for (std::size_t x = 0; x < columns_.size(); ++x) {
        if (columns_[x].first != x / static_cast<std::size_t>(repeat_)) repeat_ = 0;
      }
    }
    // Where no window column blends two source columns, a window row is
    // its source row (or the blend of two, pixel by pixel) picked column by
    // column: the rows are kept, and blended, at the source's width.
    row_width_ = blended_columns_.empty() ? source_w : target_w;
    // The window columns that show any of source columns [a, b) lie in
    // [window_begin_[a], window_end_[b]): from the first whose taps reach
    // column a or beyond to the last whose taps start before b.
    const auto columns_and_one = static_cast<std::size_t>(std::max(source_w, 0)) + 1;
    window_begin_.assign(columns_and_one, std::max(target_w, 0));
    window_end_.assign(columns_and_one, 0);
    for (std::size_t x = 0; x < columns_.size(); ++x) {
      const AxisTap& tap = columns_[x];
      const std::size_t high = std::max(tap.first, tap.second);
      const std::size_t low = std::min(tap.first, tap.second);
      window_begin_[high] = std::min(window_begin_[high], static_cast<int>(x));
      window_end_[low + 1] = std::max(window_end_[low + 1], static_cast<int>(x) + 1);
    }
    for (std::size_t c = columns_and_one - 1; c-- > 0;)
      window_begin_[c] = std::min(window_begin_[c], window_begin_[c + 1]);
    for (std::size_t c = 1; c < columns_and_one; ++c) window_end_[c] = std::max(window_end_[c], window_end_[c - 1]);
    source_row_.assign(static_cast<std::size_t>(std::max(source_w, 0)), 0);
    blended_row_.assign(static_cast<std::size_t>(std::max(row_width_, 0)), 0);
    cached_row_ = {-1, -1};
    for (auto& row : row_cache_) row.assign(static_cast<std::size_t>(std::max(row_width_, 0)), 0);
    invalidate();
  }

  bool configured_for(int source_w, int source_h, int target_w, int target_h, bool sharp, Prescale prescale) const {
    return source_w == source_w_ && source_h == source_h_ && target_w == target_w_ && target_h == target_h_ &&
           sharp == sharp_ && prescale == prescale_;
  }

  // The next draw draws every row.
  void invalidate() { previous_.clear(); }

  // Draws `indices` (source_w x source_h colour indices) in `colours` (each
  // a 32-bit pixel of the target's format with 8-bit channels) into
  // `target`, the rectangle's top-left pixel, `pitch` pixels a row: what
  // changed since the last draw (each window row of a source row that
  // changed across the window columns of its changed source columns, and
  // of its blended neighbour's), and window rows `also` (the part under an
  // overlay, say) whole, whatever changed. Gives what it drew.
  DrawnArea draw(std::span<const std::uint8_t> indices, const Colours& colours, std::uint32_t* target,
                 std::ptrdiff_t pitch, RowSpan also = {}) {
    const auto width = static_cast<std::size_t>(source_w_);
    if (indices.size() < width * static_cast<std::size_t>(source_h_) || target_w_ <= 0 || target_h_ <= 0) return {};
    // Which source columns [first, end) of each source row changed:
    // everything after a change of colours or layout.
    changed_.assign(static_cast<std::size_t>(source_h_), ColumnSpan{0, 0});
    const bool all = previous_.size() != indices.size() || colours != previous_colours_;
    if (all) {
      std::fill(changed_.begin(), changed_.end(), ColumnSpan{0, width});
      previous_.assign(indices.begin(), indices.end());
      previous_colours_ = colours;
      cached_row_ = {-1, -1};
    } else {
      for (int r = 0; r < source_h_; ++r) {
        const std::size_t at = static_cast<std::size_t>(r) * width;
        const ColumnSpan span = differing_span(previous_.data() + at, indices.data() + at, width);
        if (span.first == span.second) continue;
        changed_[static_cast<std::size_t>(r)] = span;
        std::memcpy(previous_.data() + at + span.first, indices.data() + at + span.first, span.second - span.first);
        for (auto& cached : cached_row_) {
          if (cached == r) cached = -1;
        }
      }
    }

    DrawnArea drawn{{target_h_, 0}, target_w_, 0};
    int copied_from = -1;  // the window row last drawn as source row `copied_row` alone, across `copied_span`
    int copied_row = -1;
    std::pair<int, int> copied_span{0, 0};
    for (int y = 0; y < target_h_; ++y) {
      const AxisTap& tap = rows_[static_cast<std::size_t>(y)];
      std::pair<int, int> span{0, target_w_};
      if (y < also.first || y >= also.end) {
        const ColumnSpan a = changed_[tap.first];
        const ColumnSpan b = changed_[tap.second];
        if (a.first == a.second && b.first == b.second) continue;
        const std::size_t first = a.first == a.second   ? b.first
                                  : b.first == b.second ? a.first
                                                        : std::min(a.first, b.first);
        const std::size_t end = std::max(a.second, b.second);
        span = {window_begin_[first], window_end_[end]};
        if (span.first >= span.second) continue;  // columns the window does not show
      }
      std::uint32_t* out = target + static_cast<std::ptrdiff_t>(y) * pitch;
      if (tap.weight == 0) {
        if (copied_row == tap.first && copied_from == y - 1 && copied_span == span) {
          std::memcpy(out + span.first, out - pitch + span.first,
                      static_cast<std::size_t>(span.second - span.first) * sizeof(std::uint32_t));
        } else {
          put_row(out, scaled_row(tap.first, indices, colours), span);
        }
        copied_row = tap.first;
        copied_from = y;
        copied_span = span;
      } else {
        const std::uint32_t* a = scaled_row(tap.first, indices, colours);
        const std::uint32_t* b = scaled_row(tap.second, indices, colours, tap.first);
        if (row_width_ == target_w_) {
          blend_row(out + span.first, a + span.first, b + span.first,
                    static_cast<std::size_t>(span.second - span.first), tap.weight);
        } else {
          blend_row(blended_row_.data(), a, b, blended_row_.size(), tap.weight);
          put_row(out, blended_row_.data(), span);
        }
        copied_row = -1;
      }
      drawn.rows.first = std::min(drawn.rows.first, y);
      drawn.rows.end = y + 1;
      drawn.x_first = std::min(drawn.x_first, span.first);
      drawn.x_end = std::max(drawn.x_end, span.second);
    }
    return drawn.empty() ? DrawnArea{} : drawn;
  }

 private:
  // A row of the cache (or a blend of two) into window row `out`, window
  // columns [span.first, span.second).
  void put_row(std::uint32_t* out, const std::uint32_t* row, std::pair<int, int> span) const {
    const auto first = static_cast<std::size_t>(span.first);
    const auto end = static_cast<std::size_t>(span.second);
    if (row_width_ == target_w_) {
      std::memcpy(out + first, row + first, (end - first) * sizeof(std::uint32_t));
    } else if (repeat_ > 0 && first % static_cast<std::size_t>(repeat_) == 0 &&
               end % static_cast<std::size_t>(repeat_) == 0) {
      const auto k = static_cast<std::size_t>(repeat_);
      repeat_pixels(out + first, row + first / k, (end - first) / k, repeat_);
    } else {
      for (std::size_t x = first; x < end; ++x) out[x] = row[columns_[x].first];
    }
  }

  // Source row `r` in colours, scaled along the row where window columns
  // blend (else at the source's width), kept for the next window rows
  // (with the row `keep`, which a blend uses beside it).
  const std::uint32_t* scaled_row(int r, std::span<const std::uint8_t> indices, const Colours& colours, int keep = -1) {
    for (std::size_t i = 0; i < cached_row_.size(); ++i) {
      if (cached_row_[i] == r) return row_cache_[i].data();
    }
    // Rows are asked for top to bottom: the one above goes, unless kept.
    std::size_t slot = cached_row_[0] < cached_row_[1] ? 0 : 1;
    if (keep >= 0 && cached_row_[slot] == keep) slot = 1 - slot;
    cached_row_[slot] = r;
    std::uint32_t* out = row_cache_[slot].data();
    const std::uint8_t* in = indices.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(source_w_);
    std::uint32_t* row = row_width_ == source_w_ ? out : source_row_.data();
    for (std::size_t x = 0; x < source_row_.size(); ++x) row[x] = colours[in[x] & 0x0F];
    if (row == out) return out;
    const std::size_t n = columns_.size();
    for (std::size_t x = 0; x < n; ++x) out[x] = row[columns_[x].first];
    for (const std::uint32_t x : blended_columns_) {
      const AxisTap& tap = columns_[x];
      out[x] = blend_pixel(row[tap.first], row[tap.second], tap.weight);
    }
    return out;
  }

  int source_w_ = 0;
  int source_h_ = 0;
  int target_w_ = 0;
  int target_h_ = 0;
  bool sharp_ = false;
  Prescale prescale_{};
  std::vector<AxisTap> columns_;
  std::vector<AxisTap> rows_;
  std::vector<std::uint32_t> blended_columns_;  // the window columns that blend two source columns
  int repeat_ = 0;                              // each source column this many window columns alone; 0: not so
  int row_width_ = 0;                           // the cached rows' width: the source's, or the window's
  std::vector<std::uint32_t> source_row_;       // a source row in colours
  std::vector<std::uint32_t> blended_row_;      // two cached rows blended, at their width
  std::vector<std::uint8_t> previous_;          // the indices last drawn; empty: draw everything
  Colours previous_colours_{};
  using ColumnSpan = std::pair<std::size_t, std::size_t>;
  std::vector<ColumnSpan> changed_;  // of each source row: the source columns that changed; none: {0, 0}
  std::vector<int> window_begin_;    // of each source column: the first window column that shows it or one after it
  std::vector<int> window_end_;      // of each source column c: one past the last window column that shows one before c
  std::array<std::vector<std::uint32_t>, 2> row_cache_;
  std::array<int, 2> cached_row_{-1, -1};
};

}  // namespace flipbook::sdl
