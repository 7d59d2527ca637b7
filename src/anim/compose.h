// The three frame buffers, their roles and how each frame is composed.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "anim/frame_buffer.h"

namespace flipbook::anim {

// Three distinct buffers referred to through three roles. Only `shown` and
// `draw` ever exchange; `background` always refers to storage[0].
struct FrameBuffers {
  std::array<FrameBuffer, 3> storage{};
  FrameBuffer* background = &storage[0];
  FrameBuffer* shown = &storage[1];
  FrameBuffer* draw = &storage[2];

  FrameBuffers() = default;
  FrameBuffers(const FrameBuffers&) = delete;
  FrameBuffers& operator=(const FrameBuffers&) = delete;
};

// Prepares the buffers for a frame record by its four composition bits
// (bits 1-0 the source s, bits 3-2 the mode m) and returns the target buffer.
FrameBuffer& compose_buffers(FrameBuffers& buffers, std::uint8_t composition_bits);

// After a presented frame: `shown` and `draw` exchange roles.
void exchange_shown_and_draw(FrameBuffers& buffers);

void clear_frame_buffer(FrameBuffer& buffer);
void copy_view_out(const FrameBuffer& buffer, PackedView& view);
void copy_view_in(const PackedView& view, FrameBuffer& buffer);

// The attract banner: 34 rows of 30 bytes, single plane.
inline constexpr std::size_t BANNER_ROWS = 34;
inline constexpr std::size_t BANNER_ROW_BYTES = 30;
inline constexpr std::size_t BANNER_SIZE = BANNER_ROWS * BANNER_ROW_BYTES;  // 1,020

// Sets the low four bits of the last byte of each banner row.
void prepare_attract_banner(std::span<std::uint8_t, BANNER_SIZE> banner);
// Puts the banner on rows 25 to 58, byte columns 7 to 36 of plane 0 of `draw`
// and clears the same bytes of planes 1 to 3.
void draw_banner_into(const std::span<const std::uint8_t, BANNER_SIZE> banner, FrameBuffer& draw);

}  // namespace flipbook::anim
