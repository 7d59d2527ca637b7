/*
 * Computes scenery with no stored state: outlines and positions follow from the arguments alone,
 * so a repeated offset or tick gives the same layout. The hash scatters objects and drops, and
 * along and weather leave the drawing to a callback.
 */
#include "authoring/demo/scenery.h"

#include <cmath>

namespace flipbook::authoring::demo {

std::uint32_t hash2(std::int64_t a, std::int64_t b) {
  std::uint64_t x =
      static_cast<std::uint64_t>(a) * 0x9E3779B97F4A7C15ULL ^ (static_cast<std::uint64_t>(b) + 0x632BE59BD9B4E019ULL);
  x ^= x >> 31;
  x *= 0xBF58476D1CE4E5B9ULL;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBULL;
  x ^= x >> 31;
  return static_cast<std::uint32_t>(x);
}

// Gives 0 to span - 1; the check also keeps the modulo from dividing by zero.
int hash_range(std::int64_t a, std::int64_t b, int span) {
  return span <= 0 ? 0 : static_cast<int>(hash2(a, b) % static_cast<std::uint32_t>(span));
}

// Stays between 0.1 and 1.0 of a positive amplitude, as the sines add at most 0.45 either way to
// 0.55.
double hill_height(double x, double amplitude, double wave_a, double wave_b) {
  return amplitude * (0.55 + 0.3 * std::sin(x / wave_a) + 0.15 * std::sin(x / wave_b + 1.7));
}

void hills(Image& image, double offset, int base_y, double amplitude, double wave_a, double wave_b, std::uint8_t colour,
           std::uint8_t shade, int level, std::uint8_t rim) {
  const std::int64_t shift = static_cast<std::int64_t>(std::floor(offset));
  for (int x = 0; x < image.width(); ++x) {
    const double world = static_cast<double>(shift + x);
    const int top = base_y - static_cast<int>(std::lround(hill_height(world, amplitude, wave_a, wave_b)));
    for (int y = std::max(top, 0); y < image.height(); ++y) {
      // The dither is fixed to the screen: scrolling only moves the outline.
      const bool pick = bayer4(x, y) < level;
      image.set(x, y, pick ? shade : colour);
    }
    // A peak above the image gets no rim, though its column is filled from row 0.
    if (rim != CLEAR && top >= 0) image.set(x, top, rim);
  }
}

void along(double offset, int spacing, int jitter, int reach, int screen_width,
           const std::function<void(int screen_x, std::int64_t index)>& draw) {
  const std::int64_t shift = static_cast<std::int64_t>(std::floor(offset));
  // Jitter only moves items right, so only the left bound allows for it. With offset 100, spacing
  // 40, jitter 10 and reach 8, first is 82 / 40 - 1 = 1.
  const std::int64_t first = (shift - reach - jitter) / spacing - 1;
  const std::int64_t last = (shift + screen_width + reach) / spacing + 1;
  for (std::int64_t i = first; i <= last; ++i) {
    const int x = static_cast<int>(i * spacing + hash_range(i, 77, jitter + 1) - shift);
    if (x + reach < 0 || x - reach > screen_width) continue;
    draw(x, i);
  }
}

void weather(int count, int tick, int width, int height, int fall_per_tick, int drift_per_tick, std::uint32_t seed,
             const std::function<void(int x, int y, int index)>& draw) {
  for (int i = 0; i < count; ++i) {
    const int x0 = hash_range(i, seed, width);
    const int y0 = hash_range(i, seed + 1, height);
    // Scales fall and drift alike, so faster drops keep the slant.
    const int speed = 100 + hash_range(i, seed + 2, 60);  // percent of the fall
    // A negative remainder is wrapped back: at height 200, -30 becomes 170.
    const int y = ((y0 + tick * fall_per_tick * speed / 100) % height + height) % height;
    const int x = ((x0 + tick * drift_per_tick * speed / 100) % width + width) % width;
    draw(x, y, i);
  }
}

}  // namespace flipbook::authoring::demo
