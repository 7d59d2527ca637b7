// flipbook-tool img: raw FrameBuffer pictures such as the title picture, to
// PNG and back. The colours are those of the mode-0Dh default palette, which
// is what such a picture shows before any stream sets a palette.
#include <cstdio>
#include <string>
#include <vector>

#include "anim/frame_buffer.h"
#include "authoring/picture.h"
#include "cli/codec_cli_support.h"
#include "cli/command.h"
#include "common/png_image.h"
#include "platform/ega_colour.h"

namespace flipbook::tool {

namespace {

// Cuts the wanted rectangle out of the buffer into one palette index per pixel and writes that as
// an indexed PNG. Without full it is the view, with full the whole buffer.
int to_png(const std::string& in, const std::string& out, bool full) {
  const std::vector<std::uint8_t> bytes = read_file_bytes(in, anim::FRAME_BUFFER_SIZE, "a FrameBuffer picture has");
  // Only the exact size passes, since the copy below has no bound of its own and must fill the
  // buffer completely. The 42,240 bytes are 352 x 240 pixels at two pixels to a byte.
  if (bytes.size() != anim::FRAME_BUFFER_SIZE) {
    throw ToolError{in + ": the file has " + std::to_string(bytes.size()) + " bytes, a FrameBuffer picture has " +
                    std::to_string(anim::FRAME_BUFFER_SIZE)};
  }
  anim::FrameBuffer buffer{};
  std::copy(bytes.begin(), bytes.end(), buffer.begin());
  const std::size_t width = full ? authoring::FB_WIDTH : authoring::PICTURE_WIDTH;
  const std::size_t height = full ? authoring::FB_HEIGHT : authoring::PICTURE_HEIGHT;
  // The view's first column counts groups of eight pixels and is multiplied to give a pixel
  // position; the first row is already in pixels.
  const std::size_t x0 = full ? 0 : 8 * anim::VIEW_FIRST_COLUMN;
  const std::size_t y0 = full ? 0 : anim::VIEW_FIRST_ROW;
  // Pixels are stored row by row, so (x, y) of the picture is at y * width + x. The offsets x0 and
  // y0 apply to the buffer side only.
  std::vector<std::uint8_t> indices(width * height, 0);
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x)
      indices[y * width + x] = authoring::frame_buffer_pixel(buffer, x0 + x, y0 + y);
  }
  const auto written =
      common::write_indexed_png(out, width, height, indices, authoring::palette_rgb(platform::DEFAULT_MODE_0D_PALETTE));
  if (!written.ok) throw ToolError{written.error};
  std::printf("%s: %zux%zu pixels\n", out.c_str(), width, height);
  return 0;
}

// The reverse of to_png. The picture's own size tells whether it fills the view or the whole
// buffer, so no option is needed.
int to_img(const std::string& in, const std::string& out) {
  // The two sizes are checked from the PNG's header, before its pixels take
  // any memory.
  const common::PngSize sizes[] = {{authoring::PICTURE_WIDTH, authoring::PICTURE_HEIGHT, "the ViewWindow"},
                                   {authoring::FB_WIDTH, authoring::FB_HEIGHT, "the whole buffer"}};
  const common::PngReadResult png = common::read_png(in, sizes);
  if (!png.ok) throw ToolError{png.error};
  const common::PngImage& image = png.image;
  // read_png was given just two sizes to accept, so whatever is not the whole buffer is treated as
  // the view.
  const bool full = image.width == authoring::FB_WIDTH && image.height == authoring::FB_HEIGHT;
  const authoring::IndexImageResult indices =
      authoring::indices_for_palette(image, in, platform::DEFAULT_MODE_0D_PALETTE);
  if (!indices.ok) throw ToolError{indices.error};
  anim::FrameBuffer buffer{};  // a 320x200 picture gets a zero border
  const std::size_t x0 = full ? 0 : 8 * anim::VIEW_FIRST_COLUMN;
  const std::size_t y0 = full ? 0 : anim::VIEW_FIRST_ROW;
  // The offsets are the same as in to_png, so a pixel goes back to the place it was taken from.
  for (std::size_t y = 0; y < image.height; ++y) {
    for (std::size_t x = 0; x < image.width; ++x) {
      authoring::set_frame_buffer_pixel(buffer, x0 + x, y0 + y, indices.indices[y * image.width + x]);
    }
  }
  write_file_bytes(out, buffer);
  std::printf("%s: %zu bytes\n", out.c_str(), buffer.size());
  return 0;
}

// Chooses the direction: to PNG by default, to a raw picture with --to-img. --full is refused
// together with --to-img, where the PNG's size already decides.
int run_img(std::span<const std::string> args) {
  const ParsedArgs parsed = parse_args(args, "img", {"--full", "--to-img"}, {});
  if (parsed.positional.size() != 2) throw ToolError{"img: expected two arguments, IN and OUT"};
  if (parsed.has("--to-img")) {
    if (parsed.has("--full")) throw ToolError{"img: --full applies to the way to PNG only"};
    return to_img(parsed.positional[0], parsed.positional[1]);
  }
  return to_png(parsed.positional[0], parsed.positional[1], parsed.has("--full"));
}

// The sizes in this help text are written out by hand and do not follow the constants used above.
const ToolCommand IMG_COMMAND{
    "img", "img [--full] FILE.img OUT.png | img --to-img IN.png OUT.img",
    "a 42,240-byte FrameBuffer picture to PNG (the 320x200 view; 352x240 with --full) and back (a 320x200 PNG "
    "gets a zero border; colours are an indexed PNG's indices or the default palette's)",
    run_img};

}  // namespace

}  // namespace flipbook::tool
