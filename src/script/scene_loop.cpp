#include "script/scene_loop.h"

#include "anim/decoder.h"
#include "assets/stream_window.h"
#include "display/display.h"
#include "game/game.h"
#include "input/joystick.h"
#include "script/flow_commands.h"
#include "script/move_checks.h"
#include "sound/tones.h"

namespace flipbook::script {

namespace {

constexpr std::uint8_t ESC_SCAN_CODE = 0x01;
// The bookkeeping of one turn (the tests, the dispatch, the advance), so that
// even a script that only jumps lets time move on.
constexpr std::size_t TURN_INSTRUCTIONS = 24;

bool is_palette_chunk_next(game::Game& game) {
  auto here = game.decoder.cursor.here();
  if (here.size() < anim::CHUNK_HEADER_SIZE) return false;
  // The refill mark means only this chunk's header is in the window, and
  // byte 4 is whatever an earlier fill left (the original tested that):
  // move the window on first and look at the chunk itself, in the order
  // that decode_next_frame follows.
  if ((here[0] & anim::CHUNK_REFILL) != 0) {
    assets::refill_stream_window(game);
    here = game.decoder.cursor.here();
    if (here.size() < anim::CHUNK_HEADER_SIZE) return false;
  }
  // A packed chunk is not looked into: a packed palette counts as a picture.
  return here.size() > anim::CHUNK_HEADER_SIZE && here[4] == anim::PALETTE_MARK;
}

void frame_command(game::Game& game, std::uint8_t subcommand) {
  switch (subcommand) {
    case 0x10:  // SHOW_NEXT_FRAME
    case 0xA0:  // SHOW_NEXT_FRAME_ALT
      mark_stream_position(game);
      anim::decode_next_frame(game);
      return;
    case 0x50:  // DECODE_HIDDEN
      mark_stream_position(game);
      if (is_palette_chunk_next(game)) anim::decode_next_frame(game);
      anim::decode_next_frame(game);
      game.decoder.frame_ready = false;
      return;
    case 0x20:  // REVEAL_BACKGROUND
      display::reveal_background(game);
      return;
    case 0x60:  // CLEAR_SCREEN
      sound::play_scene_jingle(game);
      display::clear_and_reveal(game);
      return;
    case 0xC0:  // TOGGLE_MIRROR: in every level, unlike MIRROR_OFF and MIRROR_ON
      game.decoder.mirror_flag = static_cast<std::uint8_t>(~game.decoder.mirror_flag);
      find_expected_move(game);
      return;
    default:
      return;
  }
}

void add_score(game::Game& game, ScriptRecord record) {
  if (game.session.attract_mode) return;
  game.session.score += read_be32(record, SCORE_POINTS_OFFSET);  // modulo 2^32
  trace_event(game, "score value=%u", game.session.score);
}

}  // namespace

std::span<std::uint8_t> current_script(game::Game& game) {
  return std::span(*game.memory.script_and_window).first(game.scene.script_length);
}

void reset_script_cursor(game::Game& game) { game.scene.script_cursor = 0; }

void mark_stream_position(game::Game& game) {
  auto record = writable_record_at(current_script(game), game.scene.script_cursor);
  if (record.empty()) return;
  write_le32(record, FRAME_POSITION_OFFSET, assets::cursor_stream_offset(game));
}

SceneOutcome scene_loop(game::Game& game) {
  for (;;) {
    game.pc.charge_instructions(TURN_INSTRUCTIONS);
    game.scene.panel_shown = false;
    if (game.session.attract_mode && game.keyboard.key_count != 0) return SceneOutcome::attract_key;
    if (game.keyboard.key_down[ESC_SCAN_CODE] != 0) return SceneOutcome::escape;
    // Only byte 0 is tested here.
    if (record_at(current_script(game), game.scene.script_cursor)[0] == CLASS_END) return SceneOutcome::script_end;
    // A rewind that lost its stream ends the scene in its own turn, as the
    // end of the script would: a key or Esc that came meanwhile is not
    // looked at first, and nothing of it is left for the next scene.
    if (execute_record(game) == RecordResult::scene_ends) return SceneOutcome::script_end;
    game.scene.script_cursor = static_cast<std::uint16_t>(game.scene.script_cursor + RECORD_SIZE);
    if (game.decoder.frame_ready) show_ready_frame(game);
  }
}

RecordResult execute_record(game::Game& game) {
  ScriptRecord record = record_at(current_script(game), game.scene.script_cursor);
  std::uint8_t subcommand = record[1];
  switch (record[0]) {
    case CLASS_FRAME:
      frame_command(game, subcommand);
      return RecordResult::next_record;
    case CLASS_SCORE:
      add_score(game, record);
      return RecordResult::next_record;
    case CLASS_MOVE:
      check_move(game, subcommand);
      return RecordResult::next_record;
    case CLASS_STATE:
    case CLASS_FLOW:
      return execute_flow_command(game, record[0], subcommand);
    default:
      // NOPs (20h, 30h, 50h), and classes no script should have: nothing.
      return RecordResult::next_record;
  }
}

void show_ready_frame(game::Game& game) {
  input::poll_joystick(game);
  // At most one picture per tick; a tick that passed before the picture was
  // ready lets it show at once, and ticks are never made up.
  while (game.tones.tick_counter == 0) game.pc.idle();
  game.tones.tick_counter = 0;
  game.decoder.frame_ready = false;
  display::flip_pages(game, true);
}

}  // namespace flipbook::script
