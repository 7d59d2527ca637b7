/*
 * Reads PNG files into RGB or RGBA pixels, with indices and palette kept for paletted pictures,
 * and writes indexed or RGB pictures and screen captures. The public functions open files, check
 * arguments and own the memory, and two inner functions drive libpng. A libpng error leaves its
 * message in an ErrorSink and jumps back into the inner function, which frees libpng's structures
 * and returns false; the outer one then turns the message into a line naming the path. The writers
 * share write_png, which checks size, data length and palette before libpng starts.
 */
#include "common/png_image.h"
#include "common/output_file.h"

#include "common/screen_image.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <utility>

#include "common/output_file.h"

namespace flipbook::common {

namespace {

constexpr std::size_t MAX_PIXELS = MAX_PNG_PIXELS;

// libpng reports errors through a callback that must not return; it jumps back
// to the setjmp point of the function that drives libpng. The message goes
// into this sink. Only plain data lives in the frames the jump crosses.
struct ErrorSink {
  char message[256] = {};
  bool refused = false;  // a picture of a size the caller does not take
};

// The sink arrives as the error pointer given when the libpng structure was created. The message
// is copied before the jump, cut to 255 characters and a terminator, and passed through "%s" so
// that a percent sign in it is not taken as a format.
[[noreturn]] void on_png_error(png_structp png, png_const_charp message) {
  auto* sink = static_cast<ErrorSink*>(png_get_error_ptr(png));
  std::snprintf(sink->message, sizeof sink->message, "%s", message);
  png_longjmp(png, 1);
}

// Replaces libpng's default handler, which would print warnings to stderr. They do not stop the
// reading or writing.
void on_png_warning(png_structp, png_const_charp) {}

std::string describe(const std::filesystem::path& path, const std::string& problem) {
  return path.string() + ": " + problem;
}

// Closes the stream on early returns. Setting `file` to null gives up ownership, which write_png
// does before it closes the file itself to see the result.
struct FileCloser {
  std::FILE* file = nullptr;
  ~FileCloser() {
    if (file != nullptr) std::fclose(file);
  }
};

// The part of reading that runs under libpng's error jump. `image` and `rows`
// belong to the caller, so nothing with a destructor is skipped by the jump.
// A picture whose size is not among `accepted` (when any are given; their
// text is `expected`) is refused from its header.
bool read_under_jump(std::FILE* file, std::span<const PngSize> accepted, const char* expected, PngImage& image,
                     std::vector<png_bytep>& rows, ErrorSink& sink) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &sink, on_png_error, on_png_warning);
  if (png == nullptr) {
    std::snprintf(sink.message, sizeof sink.message, "cannot start the PNG reader");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    std::snprintf(sink.message, sizeof sink.message, "cannot start the PNG reader");
    return false;
  }
  // setjmp gives 0 on the first pass and nonzero when on_png_error jumps back, with the message
  // already in the sink. `png` and `info` are set before this point and not changed between here
  // and a jump, so their values are still good for the clean-up.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, file);
  // read_png has already consumed the 8 signature bytes. Without this call libpng would look for
  // the signature in the bytes that follow it.
  png_set_sig_bytes(png, 8);
  png_read_info(png, info);

  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const int colour_type = png_get_color_type(png, info);
  const bool taken = std::any_of(accepted.begin(), accepted.end(),
                                 [&](const PngSize& size) { return size.width == width && size.height == height; });
  // An empty `accepted` means that no particular size is asked for, and any_of over an empty list
  // is false, so emptiness is tested separately. The refusal comes before memory is taken for the
  // pixels.
  if (!accepted.empty() && !taken) {
    std::snprintf(sink.message, sizeof sink.message, "the picture is %ux%u pixels, expected %s", width, height,
                  expected);
    // Makes read_png show this message without the "cannot read the PNG" prefix: the file may be
    // sound, only its size is unwanted.
    sink.refused = true;
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  // The width is widened before multiplying. With a 64-bit size_t, 65,536 x 65,536 gives
  // 4,294,967,296, where a 32-bit product would wrap to 0 and pass the limit.
  if (width == 0 || height == 0 || std::size_t{width} * height > MAX_PIXELS) {
    std::snprintf(sink.message, sizeof sink.message, "picture of %ux%u pixels is too large", width, height);
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  image.width = width;
  image.height = height;
  // Lets png_read_image run the passes of an interlaced picture itself. Like the other
  // transformations, it has to be requested before png_read_update_info.
  png_set_interlace_handling(png);

  if (colour_type == PNG_COLOR_TYPE_PALETTE) {
    png_set_packing(png);  // 1, 2 and 4-bit indices become one byte each
    png_read_update_info(png, info);
    image.indices.assign(std::size_t{width} * height, 0);
    rows.resize(height);
    // After packing, a row takes exactly `width` bytes, so the row pointers step through `indices`
    // by `width`. The vector must not be resized until the image is read.
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = image.indices.data() + std::size_t{y} * width;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);

    // `entries` and `alphas` point into memory that libpng holds for `info`, so they are used up
    // before the structures are destroyed.
    png_colorp entries = nullptr;
    int entry_count = 0;
    png_get_PLTE(png, info, &entries, &entry_count);
    png_bytep alphas = nullptr;
    int alpha_count = 0;
    png_color_16p unused = nullptr;
    if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) png_get_tRNS(png, info, &alphas, &alpha_count, &unused);
    image.palette.clear();
    for (int i = 0; i < entry_count; ++i) {
      image.palette.push_back(platform::Rgb{entries[i].red, entries[i].green, entries[i].blue});
    }
    // One transparent entry is enough to give the whole picture an alpha channel.
    image.channels = alpha_count > 0 ? 4 : 3;
    image.pixels.assign(std::size_t{width} * height * image.channels, 0);
    for (std::size_t at = 0; at < image.indices.size(); ++at) {
      const int index = image.indices[at];
      // Checked before the palette is read with this index. The position is counted row by row: in
      // a picture 320 wide, `at` 650 is reported as pixel (10, 2).
      if (index >= entry_count) {
        std::snprintf(sink.message, sizeof sink.message, "pixel (%zu, %zu) has index %d outside the %d-entry palette",
                      at % width, at / width, index, entry_count);
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
      }
      std::uint8_t* out = image.pixels.data() + at * image.channels;
      out[0] = entries[index].red;
      out[1] = entries[index].green;
      out[2] = entries[index].blue;
      // The transparency chunk may list fewer entries than the palette, and those past its end are
      // opaque. With 16 colours and 1 alpha value, indices 1 to 15 get FFh.
      if (image.channels == 4) out[3] = index < alpha_count ? alphas[index] : std::uint8_t{0xFF};
    }
  } else {
    // Samples of 16 bits are reduced to 8, so a channel takes one byte in `pixels`.
    png_set_strip_16(png);
    png_set_expand(png);  // low-bit grey to 8 bits, transparency chunk to alpha
    if (colour_type == PNG_COLOR_TYPE_GRAY || colour_type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_read_update_info(png, info);
    // Asked after png_read_update_info, so the count includes the expansions above: grey becomes 3
    // channels, and RGB with a transparency chunk becomes 4.
    image.channels = png_get_channels(png, info);
    if (image.channels != 3 && image.channels != 4) {
      std::snprintf(sink.message, sizeof sink.message, "unsupported layout of %zu channels", image.channels);
      png_destroy_read_struct(&png, &info, nullptr);
      return false;
    }
    image.pixels.assign(std::size_t{width} * height * image.channels, 0);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) {
      // A row takes `width` times `channels` bytes: 320 pixels with alpha make a step of 1,280.
      rows[y] = image.pixels.data() + std::size_t{y} * width * image.channels;
    }
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// The part of writing that runs under libpng's error jump; `rows` belongs to
// the caller.
bool write_under_jump(std::FILE* file, std::size_t width, std::size_t height, bool indexed,
                      std::span<const platform::Rgb> palette, std::vector<png_bytep>& rows, ErrorSink& sink) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, on_png_error, on_png_warning);
  if (png == nullptr) {
    std::snprintf(sink.message, sizeof sink.message, "cannot start the PNG writer");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    std::snprintf(sink.message, sizeof sink.message, "cannot start the PNG writer");
    return false;
  }
  // libpng errors in the calls below land here. The caller still owns the stream and the row
  // pointers, so only libpng's own structures are freed.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  // The depth is 8 bits even for a small palette, so a row handed to libpng is one byte per index,
  // or three per RGB pixel, just as the caller's samples lie.
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (indexed) {
    // The fixed array relies on write_png having refused palettes of more than 256 entries. It has
    // no destructor, so libpng's jump may cross it.
    png_color entries[256] = {};
    for (std::size_t i = 0; i < palette.size(); ++i) {
      entries[i] = png_color{palette[i].r, palette[i].g, palette[i].b};
    }
    png_set_PLTE(png, info, entries, static_cast<int>(palette.size()));
  }
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// Writes to `opened` when given (and closes it whatever happens), else
// creates `path`.
PngWriteResult write_png(const std::filesystem::path& path, std::size_t width, std::size_t height, bool indexed,
                         std::span<const std::uint8_t> samples, std::span<const platform::Rgb> palette,
                         std::FILE* opened = nullptr) {
  // Guards the caller's stream during the checks below, so a refused picture still closes it.
  FileCloser opened_closer{opened};
  PngWriteResult result;
  const std::size_t row_bytes = indexed ? width : width * 3;
  if (width == 0 || height == 0 || width * height > MAX_PIXELS) {
    result.error =
        describe(path, "cannot write a picture of " + std::to_string(width) + "x" + std::to_string(height) + " pixels");
    return result;
  }
  // The row pointers made later trust this length. A 320 x 200 RGB picture has rows of 960 bytes
  // and must bring exactly 192,000.
  if (samples.size() != row_bytes * height) {
    result.error = describe(path, "picture data holds " + std::to_string(samples.size()) + " bytes, expected " +
                                      std::to_string(row_bytes * height));
    return result;
  }
  if (indexed) {
    if (palette.empty() || palette.size() > 256) {
      result.error = describe(
          path, "a palette of " + std::to_string(palette.size()) + " entries cannot be written (1 to 256 allowed)");
      return result;
    }
    // The indices are checked before the file is created, so a bad one does not truncate an
    // existing file at `path`. The first offending pixel is named.
    for (std::size_t at = 0; at < samples.size(); ++at) {
      if (samples[at] >= palette.size()) {
        result.error = describe(path, "pixel (" + std::to_string(at % width) + ", " + std::to_string(at / width) +
                                          ") has index " + std::to_string(samples[at]) + " outside the " +
                                          std::to_string(palette.size()) + "-entry palette");
        return result;
      }
    }
  }
  // Takes the given stream away from `opened_closer`, so that `closer` below is its single owner.
  // The file is opened by path only when no stream was given.
  std::FILE* file =
      opened != nullptr ? std::exchange(opened_closer.file, nullptr) : std::fopen(path.string().c_str(), "wb");
  if (file == nullptr) {
    result.error = describe(path, std::string("cannot create the file: ") + std::strerror(errno));
    return result;
  }
  FileCloser closer{file};
  std::vector<png_bytep> rows(height);
  for (std::size_t y = 0; y < height; ++y) {
    // libpng's row type is not const, but the writer only reads the rows.
    rows[y] = const_cast<png_bytep>(samples.data() + y * row_bytes);
  }
  ErrorSink sink;
  if (!write_under_jump(file, width, height, indexed, palette, rows, sink)) {
    result.error = describe(path, std::string("cannot write the PNG: ") + sink.message);
    return result;
  }
  // Ownership is dropped first, because fclose releases the stream even when it fails and a second
  // close would be invalid. The result matters: bytes still buffered by stdio are written here, so
  // a full disk may show only now.
  closer.file = nullptr;
  if (std::fclose(file) != 0) {
    result.error = describe(path, std::string("cannot finish the file: ") + std::strerror(errno));
    return result;
  }
  result.ok = true;
  return result;
}

}  // namespace

PngReadResult read_png(const std::filesystem::path& path, std::span<const PngSize> accepted) {
  PngReadResult result;
  std::FILE* file = std::fopen(path.string().c_str(), "rb");
  if (file == nullptr) {
    result.error = describe(path, std::string("cannot open the file: ") + std::strerror(errno));
    return result;
  }
  FileCloser closer{file};
  unsigned char signature[8] = {};
  // A file shorter than 8 bytes gets the same answer as one with a different signature.
  if (std::fread(signature, 1, sizeof signature, file) != sizeof signature ||
      png_sig_cmp(signature, 0, sizeof signature) != 0) {
    result.error = describe(path, "not a PNG file");
    return result;
  }
  std::vector<png_bytep> rows;
  ErrorSink sink;
  // The sizes the caller takes, in words, made before libpng's error jump.
  std::string expected;
  // Joins the sizes with " or " and adds a description where there is one: 320x200 and 640x400
  // without descriptions give "320x200 or 640x400".
  for (std::size_t i = 0; i < accepted.size(); ++i) {
    expected += (i == 0 ? "" : " or ") + std::to_string(accepted[i].width) + "x" + std::to_string(accepted[i].height);
    if (!accepted[i].what.empty()) expected += " (" + std::string(accepted[i].what) + ")";
  }
  if (!read_under_jump(file, accepted, expected.c_str(), result.image, rows, sink)) {
    result.error =
        describe(path, sink.refused ? std::string(sink.message) : std::string("cannot read the PNG: ") + sink.message);
    // A failure midway may leave a size and some pixels behind, so the caller gets an empty
    // picture instead.
    result.image = PngImage{};
    return result;
  }
  result.ok = true;
  return result;
}

PngWriteResult write_indexed_png(const std::filesystem::path& path, std::size_t width, std::size_t height,
                                 std::span<const std::uint8_t> indices, std::span<const platform::Rgb> palette) {
  return write_png(path, width, height, true, indices, palette);
}

PngWriteResult write_indexed_png(std::FILE* file, const std::filesystem::path& path, std::size_t width,
                                 std::size_t height, std::span<const std::uint8_t> indices,
                                 std::span<const platform::Rgb> palette) {
  return write_png(path, width, height, true, indices, palette, file);
}

PngWriteResult write_indexed_png_in_folder(const std::filesystem::path& path, std::size_t width, std::size_t height,
                                           std::span<const std::uint8_t> indices,
                                           std::span<const platform::Rgb> palette) {
  OutputFile file(path, OutputFile::Mode::new_in_folder);
  // OutputFile does the unlinking and exclusive creation, then gives its descriptor to the stream.
  // From there write_png owns the stream and closes it, whether or not the picture is written.
  std::FILE* stream = file.release_to_stdio();
  // An open that failed has its reason in error(), which already names the path.
  if (stream == nullptr) return {false, file.error()};
  return write_indexed_png(stream, path, width, height, indices, palette);
}

PngWriteResult write_rgb_png(const std::filesystem::path& path, std::size_t width, std::size_t height,
                             std::span<const std::uint8_t> rgb) {
  // The palette is empty because write_png looks at it only for indexed pictures.
  return write_png(path, width, height, false, rgb, {});
}

std::string write_screen_png(const std::filesystem::path& path, const platform::ScreenCapture& capture) {
  IndexedPicture picture = render_screen(capture);
  auto result = write_indexed_png(path, picture.width, picture.height, picture.indices, picture.palette);
  // The result is reduced to one string, in which empty means success.
  return result.ok ? std::string{} : result.error;
}

std::string write_screen_png_in_folder(const std::filesystem::path& path, const platform::ScreenCapture& capture) {
  IndexedPicture picture = render_screen(capture);
  auto result = write_indexed_png_in_folder(path, picture.width, picture.height, picture.indices, picture.palette);
  return result.ok ? std::string{} : result.error;
}

}  // namespace flipbook::common
