// EGA colours: a 6-bit palette register value rgbRGB (bit 0 blue, bit 1 green,
// bit 2 red at two-thirds intensity; bits 3-5 blue, green, red at one third)
// and its RGB on the screen, each gun 0, 0x55, 0xAA or 0xFF.
#pragma once

#include <array>
#include <cstdint>

namespace flipbook::platform {

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

constexpr Rgb ega_colour_to_rgb(std::uint8_t value) {
  auto gun = [value](int high_bit, int low_bit) {
    return static_cast<std::uint8_t>(((value >> high_bit) & 1) * 0xAA + ((value >> low_bit) & 1) * 0x55);
  };
  return Rgb{gun(2, 5), gun(1, 4), gun(0, 3)};
}

// The 64-colour EGA value whose RGB is exactly `rgb`, or -1 when no EGA colour has it.
constexpr int rgb_to_ega_colour(Rgb rgb) {
  for (int v = 0; v < 64; ++v) {
    if (ega_colour_to_rgb(static_cast<std::uint8_t>(v)) == rgb) return v;
  }
  return -1;
}

// A 17-byte palette as the BIOS loads it: 16 attribute registers, then overscan.
using Palette = std::array<std::uint8_t, 17>;

// The palette the BIOS mode sets (0Dh and 03h alike) shows the 16 standard
// colours; in rgbRGB values: black, blue, green, cyan, red, magenta, brown
// (14h), light grey, dark grey (38h) and the eight bright colours, overscan 0.
inline constexpr Palette DEFAULT_MODE_0D_PALETTE = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38,
                                                    0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x00};

}  // namespace flipbook::platform
