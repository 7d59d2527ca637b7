// The three frame buffers: composition before each frame record, the role
// exchange after a presented frame, and the services around them.
#include "anim/compose.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace flipbook::anim {

namespace {

// Positions in the whole frame buffer: unlike the view copies, draw_banner_into does not add
// VIEW_FIRST_ROW or VIEW_FIRST_COLUMN.
constexpr std::size_t BANNER_FIRST_ROW = 25;
constexpr std::size_t BANNER_FIRST_COLUMN = 7;
constexpr std::uint8_t BANNER_EDGE_BITS = 0x0F;

// Whole-buffer copies move all 42,240 bytes, borders included.
void copy_buffer(const FrameBuffer& from, FrameBuffer& to) { to = from; }

}  // namespace

// Moves pixels but never the role pointers. Bits 0x09, for example, give source 1 and mode 2:
// shown is copied to draw, and draw is returned. composition_copies in decoder.cpp counts the same
// copies and clears for the cost model, so a change to a case here has to be made there too.
FrameBuffer& compose_buffers(FrameBuffers& buffers, std::uint8_t composition_bits) {
  const unsigned source = composition_bits & 0x03U;
  const unsigned mode = (composition_bits >> 2) & 0x03U;
  FrameBuffer& background = *buffers.background;
  FrameBuffer& shown = *buffers.shown;
  FrameBuffer& draw = *buffers.draw;

  switch (source) {
    case 0:
      if (mode == 0) {
        clear_frame_buffer(background);
        return background;
      }
      // This copy has to come before the clear below: in modes 1 and 3 draw then keeps the old
      // background while the new one starts empty.
      copy_buffer(background, draw);
      if (mode == 2) {
        return draw;
      }
      clear_frame_buffer(background);  // m = 1 or 3: a new background is started
      return background;
    case 1:
      if (mode == 0) {
        copy_buffer(shown, background);
        return background;
      }
      if (mode == 2) {
        copy_buffer(shown, draw);
      }
      return draw;  // m = 1 or 3: drawn over the frame before the previous one
    default:        // source 2 and 3 are the same
      if (mode == 0) {
        copy_buffer(draw, background);
        return background;
      }
      return draw;
  }
}

// Only the pointers move, no pixels. The caller presents `draw` first; afterwards `draw` refers to
// the frame shown before, which the cases above that return it uncopied build on.
void exchange_shown_and_draw(FrameBuffers& buffers) { std::swap(buffers.shown, buffers.draw); }

void clear_frame_buffer(FrameBuffer& buffer) { buffer.fill(0); }

// Packs the view's rows end to end, plane after plane: row 2 of plane 1 starts at VIEW_PLANE_SIZE
// + 2 * VIEW_ROW_BYTES. Bytes outside the view are not saved.
void copy_view_out(const FrameBuffer& buffer, PackedView& view) {
  for (std::size_t plane = 0; plane < FB_PLANES; ++plane) {
    for (std::size_t row = 0; row < VIEW_ROWS; ++row) {
      const auto from =
          buffer.begin() + static_cast<std::ptrdiff_t>(fb_offset(plane, VIEW_FIRST_ROW + row, VIEW_FIRST_COLUMN));
      const auto to = view.begin() + static_cast<std::ptrdiff_t>(plane * VIEW_PLANE_SIZE + row * VIEW_ROW_BYTES);
      std::copy_n(from, VIEW_ROW_BYTES, to);
    }
  }
}

// The inverse of copy_view_out. Bytes outside the view keep whatever the buffer holds now.
void copy_view_in(const PackedView& view, FrameBuffer& buffer) {
  for (std::size_t plane = 0; plane < FB_PLANES; ++plane) {
    for (std::size_t row = 0; row < VIEW_ROWS; ++row) {
      const auto from = view.begin() + static_cast<std::ptrdiff_t>(plane * VIEW_PLANE_SIZE + row * VIEW_ROW_BYTES);
      const auto to =
          buffer.begin() + static_cast<std::ptrdiff_t>(fb_offset(plane, VIEW_FIRST_ROW + row, VIEW_FIRST_COLUMN));
      std::copy_n(from, VIEW_ROW_BYTES, to);
    }
  }
}

void prepare_attract_banner(std::span<std::uint8_t, BANNER_SIZE> banner) {
  for (std::size_t row = 0; row < BANNER_ROWS; ++row) {
    // Row 0 changes byte 29, row 1 byte 59. The OR keeps the high four bits, and a second call
    // changes nothing more.
    banner[row * BANNER_ROW_BYTES + BANNER_ROW_BYTES - 1] |= BANNER_EDGE_BITS;
  }
}

// The banner becomes part of the buffer itself, so later frames composed from it can carry it too.
void draw_banner_into(const std::span<const std::uint8_t, BANNER_SIZE> banner, FrameBuffer& draw) {
  for (std::size_t row = 0; row < BANNER_ROWS; ++row) {
    const auto from = banner.begin() + static_cast<std::ptrdiff_t>(row * BANNER_ROW_BYTES);
    const std::size_t at = fb_offset(0, BANNER_FIRST_ROW + row, BANNER_FIRST_COLUMN);
    std::copy_n(from, BANNER_ROW_BYTES, draw.begin() + static_cast<std::ptrdiff_t>(at));
    // Planes 1 to 3 are cleared: set banner pixels get colour 1, the rest 0.
    for (std::size_t plane = 1; plane < FB_PLANES; ++plane) {
      std::fill_n(draw.begin() + static_cast<std::ptrdiff_t>(at + plane * FB_PLANE_SIZE), BANNER_ROW_BYTES, 0);
    }
  }
}

}  // namespace flipbook::anim
