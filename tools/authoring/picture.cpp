/*
 * Converts 16-colour pictures between one index byte per pixel, PNG images, and the bit planes of
 * a frame buffer. A PNG is turned into indices in one of two ways: indices already below 16 are
 * kept as they are, otherwise each pixel's RGB value is matched to a palette entry. The resulting
 * picture can be drawn into the view window of a frame buffer, read back from it, and two windows
 * can be compared. Failures are reported through the result's error text, which names the file,
 * and ok is set only once every pixel has been converted.
 */
#include "authoring/picture.h"

#include <array>
#include <cstdio>

namespace flipbook::authoring {

namespace {

using anim::fb_offset;

// The buffer holds exactly '#', six hex digits and the terminating zero.
std::string colour_text(platform::Rgb rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", rgb.r, rgb.g, rgb.b);
  return text;
}

std::string pixel_text(std::size_t x, std::size_t y) {
  return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

// True when the image is indexed and every pixel uses an index below 16.
bool uses_low_indices(const common::PngImage& image) {
  if (!image.is_indexed()) return false;
  for (const std::uint8_t index : image.indices) {
    if (index >= PALETTE_COLOURS) return false;
  }
  return true;
}

}  // namespace

// Gathers one bit from each plane, plane p giving bit p of the index. The leftmost pixel of a byte
// is its bit 7: x = 10 lies in column 1 at shift 5.
std::uint8_t frame_buffer_pixel(const anim::FrameBuffer& buffer, std::size_t x, std::size_t y) {
  const std::size_t column = x / 8;
  const unsigned shift = 7 - static_cast<unsigned>(x % 8);
  std::uint8_t index = 0;
  for (std::size_t p = 0; p < anim::FB_PLANES; ++p) {
    index = static_cast<std::uint8_t>(index | (((buffer[fb_offset(p, y, column)] >> shift) & 1U) << p));
  }
  return index;
}

void set_frame_buffer_pixel(anim::FrameBuffer& buffer, std::size_t x, std::size_t y, std::uint8_t index) {
  const std::size_t column = x / 8;
  const unsigned shift = 7 - static_cast<unsigned>(x % 8);
  for (std::size_t p = 0; p < anim::FB_PLANES; ++p) {
    std::uint8_t& byte = buffer[fb_offset(p, y, column)];
    // Clears the pixel's bit before setting it, so an old 1 does not survive and the other seven
    // pixels in the byte are kept.
    byte = static_cast<std::uint8_t>((byte & ~(1U << shift)) | (((index >> p) & 1U) << shift));
  }
}

void draw_picture_into_view(const Picture& picture, anim::FrameBuffer& buffer) {
  // Eight pixels at a time: bit p of each of the eight index bytes, gathered
  // by one multiplication into plane p's byte, the first pixel in bit 7.
  constexpr std::uint64_t LOW_BITS = 0x0101010101010101ULL;
  // The bits of the constant sit at positions 9j, so pixel k, at bit 8k, lands in the top byte
  // only through j = 7 - k, at bit 63 - k. All the partial products below bit 64 fall on different
  // bits, so no carry can disturb the result.
  constexpr std::uint64_t GATHER = 0x8040201008040201ULL;
  for (std::size_t y = 0; y < PICTURE_HEIGHT; ++y) {
    const std::size_t row = anim::VIEW_FIRST_ROW + y;
    const std::uint8_t* pixels = picture.pixels.data() + y * PICTURE_WIDTH;
    for (std::size_t cell = 0; cell < anim::VIEW_ROW_BYTES; ++cell) {
      std::uint64_t eight = 0;
      for (std::size_t k = 0; k < 8; ++k) eight |= std::uint64_t{pixels[cell * 8 + k]} << (8 * k);
      for (std::size_t p = 0; p < anim::FB_PLANES; ++p) {
        // Whole bytes are stored without a mask, which works because the window starts on a byte
        // column. Bytes outside the window stay untouched.
        buffer[fb_offset(p, row, anim::VIEW_FIRST_COLUMN + cell)] =
            static_cast<std::uint8_t>((((eight >> p) & LOW_BITS) * GATHER) >> 56);
      }
    }
  }
}

// The buffer holds only indices, so the caller must supply the palette that goes with them.
Picture picture_from_view(const anim::FrameBuffer& buffer, const platform::Palette& palette) {
  Picture picture;
  picture.palette = palette;
  for (std::size_t y = 0; y < PICTURE_HEIGHT; ++y) {
    for (std::size_t x = 0; x < PICTURE_WIDTH; ++x) {
      picture.set(x, y, frame_buffer_pixel(buffer, x + 8 * anim::VIEW_FIRST_COLUMN, y + anim::VIEW_FIRST_ROW));
    }
  }
  return picture;
}

// Differences outside the view window do not count.
bool view_windows_equal(const anim::FrameBuffer& a, const anim::FrameBuffer& b) {
  for (std::size_t p = 0; p < anim::FB_PLANES; ++p) {
    for (std::size_t r = 0; r < anim::VIEW_ROWS; ++r) {
      const std::size_t at = fb_offset(p, anim::VIEW_FIRST_ROW + r, anim::VIEW_FIRST_COLUMN);
      for (std::size_t c = 0; c < anim::VIEW_ROW_BYTES; ++c) {
        if (a[at + c] != b[at + c]) return false;
      }
    }
  }
  return true;
}

std::vector<platform::Rgb> palette_rgb(const platform::Palette& palette) {
  std::vector<platform::Rgb> colours;
  for (std::size_t i = 0; i < PALETTE_COLOURS; ++i) {
    // Only the low six bits select a colour. Entry order is kept, so a position in the result is
    // also a palette index.
    colours.push_back(platform::ega_colour_to_rgb(static_cast<std::uint8_t>(palette[i] & 0x3F)));
  }
  return colours;
}

PictureResult picture_from_png(const common::PngImage& image, const std::string& file_name,
                               const platform::Palette& previous) {
  PictureResult result;
  // Must come first: the loops below run over PICTURE_PIXELS and index the image without further
  // checks.
  if (image.width != PICTURE_WIDTH || image.height != PICTURE_HEIGHT) {
    result.error = file_name + ": the picture is " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                   " pixels, expected 320x200";
    return result;
  }
  Picture& picture = result.picture;
  // Entries the picture does not use keep their previous value.
  picture.palette = previous;
  // Turns a running position back into coordinates: at 320 pixels a row, 645 is pixel (5, 2).
  auto not_ega = [&](std::size_t at, platform::Rgb rgb) {
    result.error = file_name + ": " + pixel_text(at % PICTURE_WIDTH, at / PICTURE_WIDTH) + " has colour " +
                   colour_text(rgb) +
                   ", which is not one of the 64 EGA colours (each of red, green and blue must be 00, 55, AA "
                   "or FF)";
  };

  if (uses_low_indices(image)) {
    // The author's own indices are kept; only the entries used are taken
    // from the file's palette.
    std::array<bool, PALETTE_COLOURS> seen{};
    for (std::size_t at = 0; at < PICTURE_PIXELS; ++at) {
      const std::uint8_t index = image.indices[at];
      // Each index has its colour checked once, at its first use, so an unused entry with a
      // non-EGA colour does no harm.
      if (!seen[index]) {
        seen[index] = true;
        const platform::Rgb rgb = image.palette[index];
        const int ega = platform::rgb_to_ega_colour(rgb);
        if (ega < 0) {
          not_ega(at, rgb);
          return result;
        }
        picture.palette[index] = static_cast<std::uint8_t>(ega);
      }
      picture.pixels[at] = index;
    }
    result.ok = true;
    return result;
  }

  // Distinct colours in order of first appearance, with their EGA values.
  std::vector<platform::Rgb> colours;
  std::vector<std::uint8_t> ega_values;
  // Holds positions in the colour list, since the final indices are known only after all colours
  // have been collected.
  std::vector<std::uint8_t> colour_of_pixel(PICTURE_PIXELS, 0);
  for (std::size_t at = 0; at < PICTURE_PIXELS; ++at) {
    const platform::Rgb rgb = image.rgb_at(at % PICTURE_WIDTH, at / PICTURE_WIDTH);
    std::size_t k = 0;
    while (k < colours.size() && !(colours[k] == rgb)) ++k;
    if (k == colours.size()) {
      const int ega = platform::rgb_to_ega_colour(rgb);
      // Tested before the colour count, so a 17th colour that is not an EGA colour is reported as
      // such.
      if (ega < 0) {
        not_ega(at, rgb);
        return result;
      }
      if (colours.size() == PALETTE_COLOURS) {
        result.error = file_name + ": the picture uses more than 16 colours (the 17th, " + colour_text(rgb) +
                       ", first appears at " + pixel_text(at % PICTURE_WIDTH, at / PICTURE_WIDTH) + ")";
        return result;
      }
      colours.push_back(rgb);
      ega_values.push_back(static_cast<std::uint8_t>(ega));
    }
    colour_of_pixel[at] = static_cast<std::uint8_t>(k);
  }

  // Colours already in the previous palette claim their index first, before any new colour is
  // placed. With B at index 0 and a picture that shows new colour A before B, a single pass could
  // give A index 0 and push B elsewhere; here B keeps 0 and A takes a free one. If the previous
  // palette repeats a colour, its lowest free index wins.
  std::array<bool, PALETTE_COLOURS> taken{};
  std::vector<int> index_of_colour(colours.size(), -1);
  for (std::size_t k = 0; k < colours.size(); ++k) {
    for (std::size_t i = 0; i < PALETTE_COLOURS; ++i) {
      if (!taken[i] && (previous[i] & 0x3F) == ega_values[k]) {
        taken[i] = true;
        index_of_colour[k] = static_cast<int>(i);
        break;
      }
    }
  }
  for (std::size_t k = 0; k < colours.size(); ++k) {
    if (index_of_colour[k] >= 0) continue;
    std::size_t i = 0;
    while (taken[i]) ++i;  // fewer than 17 colours, so a free index exists
    taken[i] = true;
    index_of_colour[k] = static_cast<int>(i);
    // Only newly placed colours change the palette; matched entries keep their previous byte,
    // including any bits above the low six.
    picture.palette[i] = ega_values[k];
  }
  for (std::size_t at = 0; at < PICTURE_PIXELS; ++at) {
    picture.pixels[at] = static_cast<std::uint8_t>(index_of_colour[colour_of_pixel[at]]);
  }
  result.ok = true;
  return result;
}

// Unlike picture_from_png, accepts any image size and never alters the palette.
IndexImageResult indices_for_palette(const common::PngImage& image, const std::string& file_name,
                                     const platform::Palette& palette) {
  IndexImageResult result;
  // Low indices are returned unchanged, without comparing the image's own colours with the given
  // palette.
  if (uses_low_indices(image)) {
    result.indices = image.indices;
    result.ok = true;
    return result;
  }
  const std::vector<platform::Rgb> colours = palette_rgb(palette);
  result.indices.assign(image.width * image.height, 0);
  for (std::size_t y = 0; y < image.height; ++y) {
    for (std::size_t x = 0; x < image.width; ++x) {
      const platform::Rgb rgb = image.rgb_at(x, y);
      // The search stops at the first match, so a colour that the palette repeats gets its lowest
      // index.
      std::size_t i = 0;
      while (i < colours.size() && !(colours[i] == rgb)) ++i;
      if (i == colours.size()) {
        result.error = file_name + ": " + pixel_text(x, y) + " has colour " + colour_text(rgb) +
                       ", which is not one of the 16 colours of the palette";
        // Drops the partly filled indices, so a failed result carries none.
        result.indices.clear();
        return result;
      }
      result.indices[y * image.width + x] = static_cast<std::uint8_t>(i);
    }
  }
  result.ok = true;
  return result;
}

}  // namespace flipbook::authoring
