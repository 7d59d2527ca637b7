// A screen capture's picture scaled to the size a window shows it at: 4:3,
// sharp. The same method as the player's sharp scaling (sdl/picture_layout.h),
// done here on the host's side, independent of any renderer: a
// nearest-neighbour upscale to the smallest whole multiple of the picture
// that covers the size, then a bilinear pass down to it, which blends only
// along the edges of the picture's pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/screen_image.h"

namespace flipbook::common {

// The size of a 4:3 screenshot: 1280 x 960, four times 320 x 240.
inline constexpr std::size_t SCREENSHOT_4X3_WIDTH = 1280;
inline constexpr std::size_t SCREENSHOT_4X3_HEIGHT = 960;

struct RgbPicture {
  std::size_t width = 0;
  std::size_t height = 0;
  std::vector<std::uint8_t> rgb;  // width x height x 3, row by row
};

// `picture` scaled to `width` x `height` (each at least 1) by the sharp
// method above.
RgbPicture scale_sharp(const IndexedPicture& picture, std::size_t width, std::size_t height);

}  // namespace flipbook::common
