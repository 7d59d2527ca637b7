// The decoder state and decode_next_frame, the game's operation that takes the
// FrameChunk at the FrameCursor to the back display page.
#pragma once

#include <cstdint>
#include <span>

#include "anim/chunk.h"
#include "anim/compose.h"
#include "anim/mirror.h"

namespace flipbook::game {
struct Game;
}

namespace flipbook::anim {

// The memory position of the next FrameChunk: an offset into the memory area
// that holds the stream (the stream window, or a fixed stream's area).
struct FrameCursor {
  std::span<std::uint8_t> area{};
  std::uint32_t offset = 0;
  std::span<std::uint8_t> here() const {
    return offset < area.size() ? area.subspan(offset) : std::span<std::uint8_t>{};
  }
};

struct Decoder {
  FrameBuffers buffers;
  UnpackBuffer unpack_buffer{};
  DecodeTables tables;
  FrameCursor cursor;
  bool frame_ready = false;
  std::uint8_t mirror_flag = 0;  // 00h normal, FFh mirrored; any non-zero mirrors
};

void set_frame_cursor(game::Game& game, std::span<std::uint8_t> area, std::uint32_t offset = 0);
void decode_next_frame(game::Game& game);
// Around the disk prompt: the ViewWindows of background_buffer, shown_buffer
// and draw_buffer are kept in the memory plan's three PackedViews, and
// background_buffer is cleared; restore puts them back, each role getting its
// own picture although shown and draw may have exchanged meanwhile.
void save_view_windows(game::Game& game);
void restore_view_windows(game::Game& game);
// DOS character output of a zero-terminated text (at most 80 characters), then CR LF.
void print_message(game::Game& game, const char* text);

}  // namespace flipbook::anim
