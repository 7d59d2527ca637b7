// The state of the scene loop and the move checks, what a record tells the
// loop, and what a scene asks of the session it plays in.
#pragma once

#include <cstdint>

namespace flipbook::script {

inline constexpr std::uint8_t NO_EXPECTED_MOVE = 0x80;

// What a record leaves the scene loop to do: go on with the next record, or
// end the scene at once with the outcome of a script's end (a rewind whose
// stream file cannot be opened again).
enum class RecordResult : std::uint8_t { next_record, scene_ends };

// What a scene asks of the game session it plays in. A script command only
// asks: the session owns the lives and the death scenes, and decides what a
// lost life leads to.
class SessionRequests {
 public:
  virtual ~SessionRequests() = default;
  // LOSE_LIFE: one life less (in attract mode too), and the level's death
  // scene replaces the scene; the scene loop goes on with it.
  virtual void lose_life() = 0;
};

struct SceneRunner {
  std::uint16_t script_cursor = 0;  // byte offset of the record that runs next
  std::uint32_t script_length = 0;  // bytes read by the last script load
  bool death_script = false;        // the script in memory is a death scene's (read up to 65,535 bytes)
  bool panel_shown = false;
  std::uint16_t loop_counter = 0;
  SessionRequests* session = nullptr;  // set by the Game it belongs to
};

struct MoveState {
  // InputMask: 01h up, 02h left, 04h down, 08h right, 10h fire. Set by the
  // input handlers, cleared by the move checks and a few commands.
  std::uint8_t input_mask = 0;
  std::uint8_t expected_move = NO_EXPECTED_MOVE;
  bool autoplay = false;
};

}  // namespace flipbook::script
