// CHECK_MOVE and the lookahead for the next expected move.
#include "script/move_checks.h"

#include <utility>

#include "game/game.h"
#include "script/scene_loop.h"

namespace flipbook::script {

namespace {
constexpr std::size_t LOOKAHEAD_INSTRUCTIONS = 4;
}

std::uint8_t mirror_mask(std::uint8_t mask) {
  // Up, down and fire stay; right and left change places; 20h, 40h and 80h go.
  return static_cast<std::uint8_t>((mask & 0x15) | ((mask & 0x08) >> 2) | ((mask & 0x02) << 2));
}

void check_move(game::Game& game, std::uint8_t expected) {
  // The mask is taken and cleared as one step, so that a key pressed while
  // this check runs counts for the next check instead of being lost.
  std::uint8_t input = std::exchange(game.moves.input_mask, std::uint8_t{0});
  bool jump = false;
  std::uint8_t e = expected;
  if (expected == ANY_INPUT) {
    // Autoplay never takes an ANY_INPUT jump; mirroring plays no part.
    jump = !game.moves.autoplay && input != 0;
  } else {
    if (game.decoder.mirror_flag != 0) e = mirror_mask(expected);
    jump = game.moves.autoplay || input == e;
  }
  trace_event(game, "check expected=%02x input=%02x jump=%d", e, input, jump ? 1 : 0);
  if (jump) {
    ScriptRecord record = record_at(current_script(game), game.scene.script_cursor);
    std::uint16_t target = read_be16(record, MOVE_TARGET_OFFSET);
    // The loop's advance after the command lands on the target.
    game.scene.script_cursor = static_cast<std::uint16_t>(target - RECORD_SIZE);
  }
  find_expected_move(game);
}

void find_expected_move(game::Game& game) {
  auto script = current_script(game);
  std::uint16_t cursor = game.scene.script_cursor;
  // Every cursor outside the bytes read reads as END, so the walk ends at
  // the end of the script at the latest.
  for (;;) {
    game.pc.charge_instructions(LOOKAHEAD_INSTRUCTIONS);
    // A jump to offset 0 leaves the cursor on "the record before the first
    // one", at the top of the 16-bit range. The original read whatever memory
    // lay there as a record; it is none of the script's, and rather than
    // read it as END the walk goes on with the first record.
    if (cursor > 0xFFFF - RECORD_SIZE) {
      cursor = static_cast<std::uint16_t>(cursor + RECORD_SIZE);
      continue;
    }
    ScriptRecord record = record_at(script, cursor);
    if (is_end_record(record)) {
      game.moves.expected_move = NO_EXPECTED_MOVE;
      return;
    }
    if (record[0] == CLASS_MOVE) {
      // ANY_INPUT mirrored becomes 00h.
      game.moves.expected_move = game.decoder.mirror_flag != 0 ? mirror_mask(record[1]) : record[1];
      return;
    }
    cursor = static_cast<std::uint16_t>(cursor + RECORD_SIZE);
  }
}

}  // namespace flipbook::script
