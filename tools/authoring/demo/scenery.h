// Building blocks for the levels' scenery: layers that scroll at their own
// speed (parallax), rows of things placed along a layer, and weather.
// Positions along a layer come from a hash of the thing's index, so a layer
// looks the same wherever it is drawn from.
#pragma once

#include <cstdint>
#include <functional>

#include "authoring/demo/image.h"

namespace flipbook::authoring::demo {

// A well-mixed 32-bit hash of two numbers.
std::uint32_t hash2(std::int64_t a, std::int64_t b);
// The same as a number from 0 to span - 1.
int hash_range(std::int64_t a, std::int64_t b, int span);

// A silhouette of rolling hills: the ground of the layer at screen column x
// lies at base_y - height(x + offset), its height a sum of two waves; below
// it the layer is filled with `colour`, dithered towards `shade` by `level`
// sixteenths, with a rim of `rim` on top (CLEAR: none).
void hills(Image& image, double offset, int base_y, double amplitude, double wave_a, double wave_b, std::uint8_t colour,
           std::uint8_t shade, int level, std::uint8_t rim);
// The height of that silhouette at world position x.
double hill_height(double x, double amplitude, double wave_a, double wave_b);

// Calls `draw(screen_x, index)` for every thing of a row placed every
// `spacing` pixels along a layer scrolled by `offset`, with `jitter` pixels
// of random shift, that may reach into the screen (`reach` pixels wide).
void along(double offset, int spacing, int jitter, int reach, int screen_width,
           const std::function<void(int screen_x, std::int64_t index)>& draw);

// Falling things for weather: `count` of them, their places a function of
// the tick. Each is drawn by `draw(x, y, index)`.
void weather(int count, int tick, int width, int height, int fall_per_tick, int drift_per_tick, std::uint32_t seed,
             const std::function<void(int x, int y, int index)>& draw);

}  // namespace flipbook::authoring::demo
