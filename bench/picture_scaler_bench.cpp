// The player's CPU scaler (host/sdl/picture_scaler.h), the way into the
// window where there is no GPU: one whole picture drawn into a window-sized
// buffer, as after a change of every row, and the anchor, memcpy of the
// bytes it writes.
//
//   flipbook_bench --benchmark_filter=PictureScaler
//
// Cases: the 320 x 200 picture at the default 3x window (960 x 720, sharp
// rows), at the exact 1600 x 1200 (nearest texels, 5 x 6 a pixel), at 3x in
// the old integer mode (nearest), and the 640 x 400 text screen at 3x
// (sharp on both axes); a random picture, so that no row repeats.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "sdl/picture_layout.h"
#include "sdl/picture_scaler.h"

namespace {

using flipbook::sdl::needs_sharp_passes;
using flipbook::sdl::PictureScaler;
using flipbook::sdl::PixelRect;
using flipbook::sdl::prescale_factors;
using flipbook::sdl::ScaleMode;

struct Case {
  int source_w;
  int source_h;
  int window_w;
  int window_h;
  ScaleMode mode;
};

constexpr Case CASES[] = {
    {320, 200, 960, 720, ScaleMode::exact_or_sharp},
    {320, 200, 1600, 1200, ScaleMode::exact_or_sharp},
    {320, 200, 960, 720, ScaleMode::integer},
    {640, 400, 960, 720, ScaleMode::exact_or_sharp},
};

std::vector<std::uint8_t> random_picture(int w, int h) {
  std::mt19937 random(1);
  std::vector<std::uint8_t> indices(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  for (auto& i : indices) i = static_cast<std::uint8_t>(random() & 15);
  return indices;
}

PictureScaler::Colours colours() {
  PictureScaler::Colours c{};
  for (std::size_t i = 0; i < c.size(); ++i) c[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 0x0F0F0F);
  return c;
}

void picture_scaler(benchmark::State& state) {
  const Case& c = CASES[state.range(0)];
  const PixelRect rect = flipbook::sdl::picture_rect(c.window_w, c.window_h, c.mode);
  const bool sharp = needs_sharp_passes(c.mode, c.source_w, c.source_h, rect);
  PictureScaler scaler;
  scaler.configure(c.source_w, c.source_h, rect.w, rect.h, sharp,
                   prescale_factors(c.source_w, c.source_h, rect, 1 << 15));
  const std::vector<std::uint8_t> picture = random_picture(c.source_w, c.source_h);
  std::vector<std::uint32_t> window(static_cast<std::size_t>(c.window_w) * static_cast<std::size_t>(c.window_h));
  const PictureScaler::Colours palette = colours();
  for (auto _ : state) {
    scaler.invalidate();
    scaler.draw(picture, palette, window.data() + rect.y * c.window_w + rect.x, c.window_w);
    benchmark::DoNotOptimize(window.data());
    benchmark::ClobberMemory();
  }
  state.SetLabel(std::to_string(c.source_w) + "x" + std::to_string(c.source_h) + " in " + std::to_string(rect.w) + "x" +
                 std::to_string(rect.h) + (sharp ? " sharp" : " nearest"));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * rect.w * rect.h * 4);
}
BENCHMARK(picture_scaler)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// The anchor: the same bytes written by memcpy.
void picture_scaler_anchor_memcpy(benchmark::State& state) {
  const Case& c = CASES[state.range(0)];
  const PixelRect rect = flipbook::sdl::picture_rect(c.window_w, c.window_h, c.mode);
  const std::vector<std::uint32_t> from(static_cast<std::size_t>(rect.w) * static_cast<std::size_t>(rect.h), 7);
  std::vector<std::uint32_t> to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size() * sizeof(std::uint32_t));
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * rect.w * rect.h * 4);
}
BENCHMARK(picture_scaler_anchor_memcpy)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace
