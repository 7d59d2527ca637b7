// PNG files in and out: any PNG read into 8-bit RGB(A) pixels, and 8-bit
// indexed or RGB PNGs written. Failures come back as a message that names the
// file and the problem; nothing here throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ega_colour.h"

namespace flipbook::common {

struct PngImage {
  std::size_t width = 0;
  std::size_t height = 0;
  std::size_t channels = 3;          // 3 (RGB) or 4 (RGBA)
  std::vector<std::uint8_t> pixels;  // width x height x channels, row by row
  // For an indexed PNG (colour type palette): the index of every pixel
  // (width x height) and the file's palette; empty for other colour types.
  std::vector<std::uint8_t> indices;
  std::vector<platform::Rgb> palette;

  bool is_indexed() const { return !indices.empty(); }
  platform::Rgb rgb_at(std::size_t x, std::size_t y) const {
    const std::size_t at = (y * width + x) * channels;
    return platform::Rgb{pixels[at], pixels[at + 1], pixels[at + 2]};
  }
  std::uint8_t alpha_at(std::size_t x, std::size_t y) const {
    return channels == 4 ? pixels[(y * width + x) * channels + 3] : std::uint8_t{0xFF};
  }
};

struct PngReadResult {
  bool ok = false;
  std::string error;  // "FILE: problem" when !ok
  PngImage image{};
};

struct PngWriteResult {
  bool ok = false;
  std::string error;  // "FILE: problem" when !ok
};

// A picture size a caller takes, with what it is for its message.
struct PngSize {
  std::size_t width = 0;
  std::size_t height = 0;
  std::string_view what;  // "the ViewWindow", or empty
};

// Pictures larger than this many pixels are refused, from the file's header,
// before any pixel memory is set aside.
inline constexpr std::size_t MAX_PNG_PIXELS = std::size_t{1} << 22;

// Reads a PNG of any colour type and bit depth. 16-bit samples are reduced to
// 8 bits, grey becomes RGB, palette images are expanded to RGB (with their
// indices kept in `indices`), and a transparency chunk or alpha channel gives
// four channels. With `accepted` given, a picture of any other size is
// refused from the file's header, before any pixel memory is set aside
// ("the picture is 8192x8192 pixels, expected 320x200").
PngReadResult read_png(const std::filesystem::path& path, std::span<const PngSize> accepted = {});

// Writes an 8-bit indexed PNG: `indices` holds width x height palette indices,
// each below palette.size(); the palette has 1 to 256 entries.
PngWriteResult write_indexed_png(const std::filesystem::path& path, std::size_t width, std::size_t height,
                                 std::span<const std::uint8_t> indices, std::span<const platform::Rgb> palette);

// The same into a file already open for writing (named `path` in
// messages), which it closes.
PngWriteResult write_indexed_png(std::FILE* file, const std::filesystem::path& path, std::size_t width,
                                 std::size_t height, std::span<const std::uint8_t> indices,
                                 std::span<const platform::Rgb> palette);

// The same as the new file `path` in a folder of outputs
// (OutputFile::Mode::new_in_folder: a link of that name is replaced, never
// followed).
PngWriteResult write_indexed_png_in_folder(const std::filesystem::path& path, std::size_t width, std::size_t height,
                                           std::span<const std::uint8_t> indices,
                                           std::span<const platform::Rgb> palette);

// Writes an 8-bit RGB PNG from width x height x 3 bytes.
PngWriteResult write_rgb_png(const std::filesystem::path& path, std::size_t width, std::size_t height,
                             std::span<const std::uint8_t> rgb);

}  // namespace flipbook::common
