// The state of the scene loop and the move checks.
#pragma once

#include <cstdint>

namespace flipbook::script {

inline constexpr std::uint8_t NO_EXPECTED_MOVE = 0x80;

// What a record leaves the scene loop to do: go on with the next record, or
// end the scene at once with the outcome of a script's end (a rewind whose
// stream file cannot be opened again).
enum class RecordResult : std::uint8_t { next_record, scene_ends };

struct SceneRunner {
  std::uint16_t script_cursor = 0;  // byte offset of the record that runs next
  std::uint32_t script_length = 0;  // bytes read by the last script load
  bool death_script = false;        // the script in memory is a death scene's (read up to 65,535 bytes)
  bool panel_shown = false;
  std::uint16_t loop_counter = 0;
};

struct MoveState {
  // InputMask: 01h up, 02h left, 04h down, 08h right, 10h fire. Set by the
  // input handlers, cleared by the move checks and a few commands.
  std::uint8_t input_mask = 0;
  std::uint8_t expected_move = NO_EXPECTED_MOVE;
  bool autoplay = false;
};

}  // namespace flipbook::script
