#include "common/picture_scale.h"

#include <algorithm>
#include <cmath>

namespace flipbook::common {

namespace {

// Along one axis: for each output pixel, the two source pixels it blends
// and the weight of the second. The source of `source` pixels is first
// upscaled `factor` times by repeating each pixel, then sampled bilinearly
// at the centres of `out` pixels, as a GPU samples a texture.
struct Tap {
  std::size_t first = 0;
  std::size_t second = 0;
  double weight = 0.0;  // of `second`
};

std::vector<Tap> taps(std::size_t source, std::size_t factor, std::size_t out) {
  const std::size_t upscaled = source * factor;
  std::vector<Tap> result(out);
  for (std::size_t i = 0; i < out; ++i) {
    const double at = (static_cast<double>(i) + 0.5) * static_cast<double>(upscaled) / static_cast<double>(out) - 0.5;
    const double clamped = std::clamp(at, 0.0, static_cast<double>(upscaled - 1));
    const auto left = static_cast<std::size_t>(std::floor(clamped));
    const std::size_t right = std::min(left + 1, upscaled - 1);
    result[i] = Tap{left / factor, right / factor, clamped - static_cast<double>(left)};
  }
  return result;
}

}  // namespace

RgbPicture scale_sharp(const IndexedPicture& picture, std::size_t width, std::size_t height) {
  RgbPicture out;
  out.width = std::max<std::size_t>(width, 1);
  out.height = std::max<std::size_t>(height, 1);
  out.rgb.assign(out.width * out.height * 3, 0);
  if (picture.width == 0 || picture.height == 0) return out;
  const std::size_t factor = std::max({(out.width + picture.width - 1) / picture.width,
                                       (out.height + picture.height - 1) / picture.height, std::size_t{1}});
  const std::vector<Tap> across = taps(picture.width, factor, out.width);
  const std::vector<Tap> down = taps(picture.height, factor, out.height);
  auto colour = [&picture](std::size_t x, std::size_t y) {
    const std::uint8_t index = picture.indices[y * picture.width + x];
    return index < picture.palette.size() ? picture.palette[index] : platform::Rgb{};
  };
  for (std::size_t y = 0; y < out.height; ++y) {
    const Tap& v = down[y];
    for (std::size_t x = 0; x < out.width; ++x) {
      const Tap& h = across[x];
      const platform::Rgb c00 = colour(h.first, v.first);
      const platform::Rgb c10 = colour(h.second, v.first);
      const platform::Rgb c01 = colour(h.first, v.second);
      const platform::Rgb c11 = colour(h.second, v.second);
      auto blend = [&h, &v](std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
        const double top = a + (b - a) * h.weight;
        const double bottom = c + (d - c) * h.weight;
        return static_cast<std::uint8_t>(std::lround(top + (bottom - top) * v.weight));
      };
      std::uint8_t* p = &out.rgb[(y * out.width + x) * 3];
      p[0] = blend(c00.r, c10.r, c01.r, c11.r);
      p[1] = blend(c00.g, c10.g, c01.g, c11.g);
      p[2] = blend(c00.b, c10.b, c01.b, c11.b);
    }
  }
  return out;
}

}  // namespace flipbook::common
