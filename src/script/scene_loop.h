// The scene loop: runs the SceneScript in memory one record per turn, paces
// the pictures to the timer tick, and gives control back to the session on
// the script's end, on Esc, and on a typed key in attract mode. Also the
// class handlers of the frame, score and no-op commands.
#pragma once

#include <cstdint>
#include <span>

#include "script/scene.h"
#include "script/script_format.h"

namespace flipbook::game {
struct Game;
}

namespace flipbook::script {

enum class SceneOutcome : std::uint8_t { script_end, escape, attract_key };

SceneOutcome scene_loop(game::Game& game);
RecordResult execute_record(game::Game& game);
void show_ready_frame(game::Game& game);

// Stores the stream offset of the FrameCursor in bytes 2-5 of the record at
// the ScriptCursor (a frame record's stored position); a cursor outside the
// script stores nothing.
void mark_stream_position(game::Game& game);

// The script in memory: exactly the bytes read by its last load.
std::span<std::uint8_t> current_script(game::Game& game);
// The ScriptCursor to the first record.
void reset_script_cursor(game::Game& game);

}  // namespace flipbook::script
