// Frame buffers: the off-screen pictures that frames are built in.
//
// A FrameBuffer is four bit planes of 240 rows of 44 bytes (352 x 240 pixels);
// byte column c of a row holds pixels 8c to 8c + 7, bit 7 the leftmost, and a
// pixel's colour index takes bit p from plane p. The ViewWindow, rows 20 to 219
// and byte columns 2 to 41, is the 320 x 200 part that reaches the screen.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace flipbook::anim {

inline constexpr std::size_t FB_ROW_BYTES = 44;
inline constexpr std::size_t FB_ROWS = 240;
inline constexpr std::size_t FB_PLANE_SIZE = FB_ROW_BYTES * FB_ROWS;  // 10,560
inline constexpr std::size_t FB_PLANES = 4;
inline constexpr std::size_t FRAME_BUFFER_SIZE = FB_PLANE_SIZE * FB_PLANES;  // 42,240

inline constexpr std::size_t VIEW_FIRST_ROW = 20;
inline constexpr std::size_t VIEW_ROWS = 200;
inline constexpr std::size_t VIEW_FIRST_COLUMN = 2;
inline constexpr std::size_t VIEW_ROW_BYTES = 40;
inline constexpr std::size_t VIEW_PLANE_SIZE = VIEW_ROWS * VIEW_ROW_BYTES;    // 8,000
inline constexpr std::size_t PACKED_VIEW_SIZE = VIEW_PLANE_SIZE * FB_PLANES;  // 32,000

using FrameBuffer = std::array<std::uint8_t, FRAME_BUFFER_SIZE>;
// A ViewWindow without its border, in display-page order: plane p at byte
// p x 8000, 40 bytes per row.
using PackedView = std::array<std::uint8_t, PACKED_VIEW_SIZE>;

// Byte offset of (plane, row, byte column) in a FrameBuffer.
constexpr std::size_t fb_offset(std::size_t plane, std::size_t row, std::size_t column) {
  return plane * FB_PLANE_SIZE + row * FB_ROW_BYTES + column;
}

}  // namespace flipbook::anim
