// Pictures as authors give them: 320 x 200 colour indices (0-15) with a
// palette of EGA colours, and their place in a FrameBuffer's ViewWindow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "anim/frame_buffer.h"
#include "common/png_image.h"
#include "platform/ega_colour.h"

namespace flipbook::authoring {

inline constexpr std::size_t PICTURE_WIDTH = 320;
inline constexpr std::size_t PICTURE_HEIGHT = 200;
inline constexpr std::size_t PICTURE_PIXELS = PICTURE_WIDTH * PICTURE_HEIGHT;
inline constexpr std::size_t FB_WIDTH = anim::FB_ROW_BYTES * 8;  // 352
inline constexpr std::size_t FB_HEIGHT = anim::FB_ROWS;          // 240
inline constexpr std::size_t PALETTE_COLOURS = 16;

struct Picture {
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(PICTURE_PIXELS, 0);  // row by row, 0-15
  // The 16 EGA colours (6-bit values) of the indices, then the overscan colour.
  platform::Palette palette = platform::DEFAULT_MODE_0D_PALETTE;

  std::uint8_t at(std::size_t x, std::size_t y) const { return pixels[y * PICTURE_WIDTH + x]; }
  void set(std::size_t x, std::size_t y, std::uint8_t index) { pixels[y * PICTURE_WIDTH + x] = index; }
  friend bool operator==(const Picture&, const Picture&) = default;
};

// Colour index (0-15) of pixel (x, y) of a FrameBuffer, x 0-351, y 0-239.
std::uint8_t frame_buffer_pixel(const anim::FrameBuffer& buffer, std::size_t x, std::size_t y);
void set_frame_buffer_pixel(anim::FrameBuffer& buffer, std::size_t x, std::size_t y, std::uint8_t index);

// Writes the picture's indices into the ViewWindow; the border is left as it is.
void draw_picture_into_view(const Picture& picture, anim::FrameBuffer& buffer);
// The ViewWindow's indices with the given palette.
Picture picture_from_view(const anim::FrameBuffer& buffer, const platform::Palette& palette);
// True when the two buffers agree on every byte of the ViewWindow.
bool view_windows_equal(const anim::FrameBuffer& a, const anim::FrameBuffer& b);

// The RGB colours of a palette's 16 entries (the overscan entry is not one).
std::vector<platform::Rgb> palette_rgb(const platform::Palette& palette);

struct PictureResult {
  bool ok = false;
  std::string error;  // "FILE: problem" when !ok
  Picture picture{};
};

// Turns a 320 x 200 PNG into a Picture. Every pixel's colour must be one of
// the 64 EGA colours and at most 16 colours may be used (the alpha channel is
// ignored). An indexed PNG whose used indices are all below 16 keeps its
// indices; otherwise colours keep the index they have in `previous` where
// they appear there, and new colours take the indices whose colours the
// picture does not use, lowest first, so that a sequence of pictures changes
// the palette as little as possible. Entries the picture does not use keep
// the value they have in `previous`. `file_name` names the file in messages.
PictureResult picture_from_png(const common::PngImage& image, const std::string& file_name,
                               const platform::Palette& previous = platform::DEFAULT_MODE_0D_PALETTE);

struct IndexImageResult {
  bool ok = false;
  std::string error;
  std::vector<std::uint8_t> indices{};  // width x height colour indices 0-15
};

// Colour indices of a PNG of any size for a fixed palette: an indexed PNG
// whose used indices are all below 16 gives its indices; otherwise every
// pixel's colour must be the colour of one of the palette's 16 entries (the
// first such entry is taken).
IndexImageResult indices_for_palette(const common::PngImage& image, const std::string& file_name,
                                     const platform::Palette& palette);

}  // namespace flipbook::authoring
