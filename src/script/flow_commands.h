// The flow commands, the handlers of classes 70h and 80h: lives and death
// scenes, mirroring, input, the hero animation, frame skips, loops, jumps
// with stream repositioning, and window compaction.
#pragma once

#include <cstdint>

#include "script/scene.h"

namespace flipbook::game {
struct Game;
}

namespace flipbook::script {

RecordResult execute_flow_command(game::Game& game, std::uint8_t record_class, std::uint8_t subcommand);
// To the record at byte offset `target`, seeking the stream to the frame it
// stored; the loop's advance lands on it.
void jump_to_record(game::Game& game, std::uint16_t target);
// The FrameCursor past one chunk, refilling the window first on a marked one.
void skip_chunk(game::Game& game);
// The FrameCursor to the start of the stream in memory: the window's, or the
// death-scene block's.
void rewind_frame_cursor(game::Game& game);
void play_hero_animation(game::Game& game);

}  // namespace flipbook::script
