// The frame encoders: the inverse of the seven frame decoders. Each one is
// given the buffer the decoder will start from (after the composition) and
// the wanted picture, and writes the method byte and data that turn the one
// into the other. They write the normal form; a mirrored decode of the same
// bytes gives the mirror image by itself.
//
// Every output stays inside the data model's limits: cell-list runs of at most
// 255 cells (N <= 254) inside their column or row, rows 0-239 and columns
// 0-43, fill and literal counts of at least 1 (op byte 80h is never written),
// no op past row 240, and full-picture runs that end within their column or
// row.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "anim/encodings.h"
#include "anim/frame_buffer.h"

namespace flipbook::authoring {

// Which bytes of the wanted buffer matter. With view_window the border around
// the ViewWindow may end up holding anything.
enum class EncodeScope : std::uint8_t { whole_buffer, view_window };

// The method byte followed by the data of `method`, turning `start` into
// `wanted` within `scope`.
//
// - Cell lists and column encodings write only what differs from `start`.
//   For METHOD_CELLS_MASKED, `start` is draw_buffer after the composition and
//   `background` is background_buffer; each written cell gets the mask of the
//   pixels that show the background, so a sprite's bytes do not depend on
//   what lies behind it. The other methods ignore `background`.
// - The full-picture methods write the whole buffer and ignore `start`; each
//   plane gets the escape byte that makes it shortest.
std::vector<std::uint8_t> encode_frame(anim::FrameMethod method, const anim::FrameBuffer& start,
                                       const anim::FrameBuffer& wanted, const anim::FrameBuffer& background,
                                       EncodeScope scope);

// The methods by name: "METHOD_CELLS_VERTICAL", "CELLS_VERTICAL" or
// "cells-vertical" (any case), or the method byte in hex ("82", "0x82").
std::optional<anim::FrameMethod> parse_frame_method(std::string_view text);

inline constexpr anim::FrameMethod ALL_FRAME_METHODS[] = {
    anim::FrameMethod::METHOD_FULL_ROWS,        anim::FrameMethod::METHOD_FULL_COLUMNS,
    anim::FrameMethod::METHOD_CELLS_HORIZONTAL, anim::FrameMethod::METHOD_CELLS_VERTICAL,
    anim::FrameMethod::METHOD_CELLS_MASKED,     anim::FrameMethod::METHOD_COLUMN_PLANES,
    anim::FrameMethod::METHOD_COLUMN_PIXELS,
};

}  // namespace flipbook::authoring
