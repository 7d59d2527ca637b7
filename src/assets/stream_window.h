// The stream window: the 196,608 bytes of a level's AnimationStream that are
// in memory, and its place in the stream.
#pragma once

#include <cstdint>
#include <optional>

namespace flipbook::game {
struct Game;
}

namespace flipbook::assets {

struct StreamWindow {
  std::uint32_t base_offset = 0;             // stream offset of window position 0
  std::uint32_t free_space = 0;              // bytes still free for whole chunks
  std::uint32_t waiting_chunk = 0;           // window position of the next header not loaded
  std::optional<std::uint16_t> stream_file;  // the open .rlc file (or part file)
};

}  // namespace flipbook::assets

namespace flipbook::assets {

// The window's operations. Every operation that loads chunks leaves the
// FrameCursor at window position 0.
//
// load_stream_start: opens the current level's stream file (its
// LevelStreamNames entry) and fills the window from the stream's start.
// Returns false when the file cannot be opened.
bool load_stream_start(game::Game& game);
// The decoder stands on the chunk marked CHUNK_REFILL at waiting_chunk: the
// window moves on so that this chunk is at position 0.
void refill_stream_window(game::Game& game);
void compact_stream_window(game::Game& game);
void seek_stream(game::Game& game, std::uint32_t target);
// The stream offset of the FrameCursor: base_offset plus its distance from
// the window start (the death-scene block's start during a death scene).
// What a frame record stores, and seek_stream takes back.
std::uint32_t cursor_stream_offset(game::Game& game);
void close_stream_file(game::Game& game);

}  // namespace flipbook::assets
