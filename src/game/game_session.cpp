// The game session: a state machine over the attract cycle, levels, death
// scenes and the ending. In the original these operations jump from one to
// the next and form one loop; here each returns the step that follows.
#include "game/game_session.h"

#include <cstdio>

#include "anim/compose.h"
#include "assets/assets.h"
#include "assets/stream_window.h"
#include "display/display.h"
#include "display/panel.h"
#include "game/level_sequence.h"
#include "input/keyboard.h"
#include "script/flow_commands.h"
#include "script/move_checks.h"
#include "script/scene_loop.h"

namespace flipbook::game {

namespace {

constexpr std::uint16_t TITLE_RETRACES = 200;
constexpr std::uint16_t PANEL_RETRACES = 100;
constexpr std::uint16_t ENDING_RETRACES = 300;

enum class Step : std::uint8_t {
  new_game,
  start_level,
  continue_scene,
  finish_level,
  finish_death_scene,
  leave_attract_mode,
  show_ending,
  stop,  // the session cannot go on (see fail)
  done,
};

// The level's script and stream names: the entries of LevelIndex.
char* level_stream_name(Game& game) { return game.memory.level_stream_names[game.session.level_index].data(); }

// Stops the session with a message naming the file, where the original would
// loop without end: a level replayed after a death, or the attract level,
// whose stream file cannot be opened.
Step fail(Game& game, const char* what) {
  std::snprintf(game.session.fatal_message.data(), game.session.fatal_message.size(), "%s: %s", level_stream_name(game),
                what);
  return Step::stop;
}

bool load_level(Game& game) {
  SessionState& s = game.session;
  if (s.attract_mode) {
    assets::load_attract_banner(game);
    anim::prepare_attract_banner(
        std::span<std::uint8_t, anim::BANNER_SIZE>(game.memory.banner_area().first<anim::BANNER_SIZE>()));
  }
  assets::load_level_script(game);
  assets::select_stream_part(game);
  if (!assets::load_stream_start(game)) return false;
  script::reset_script_cursor(game);
  script::prepare_script(script::current_script(game), game.scene.loop_counter);
  s.death_scene_active = false;
  s.death_variant = 1;
  return true;
}

Step dispatch(script::SceneOutcome outcome) {
  switch (outcome) {
    case script::SceneOutcome::script_end:
      return Step::finish_level;
    case script::SceneOutcome::escape:
      return Step::show_ending;
    case script::SceneOutcome::attract_key:
      return Step::leave_attract_mode;
  }
  return Step::finish_level;
}

Step new_game(Game& game) {
  input::flush_keyboard(game);
  game.moves.input_mask = 0;
  game.session.score = 0;
  game.session.lives = 3;
  build_level_sequence(game);
  if (!game.session.attract_mode) display::show_status_panel(game);
  return Step::start_level;
}

Step start_level(Game& game) {
  SessionState& s = game.session;
  input::flush_keyboard(game);
  if (s.attract_mode) game.moves.autoplay = true;
  bool replay = s.replay_level;
  if (!replay) {
    if (!s.attract_mode) {
      next_level_from_sequence(game);
    } else {
      // Kept on purpose: the attract level plays with the MirrorFlag and
      // sequence byte the last game left.
      game.floppy.wanted_disk = 2;
      assets::ensure_disk(game);
      assets::show_title_screen(game);
      trace_event(game, "attract");
      display::wait_retraces(game, TITLE_RETRACES);
    }
  }
  s.replay_level = false;
  if (!load_level(game)) {
    if (s.attract_mode) return fail(game, "the attract level's stream cannot be opened");
    if (replay) return fail(game, "the level's stream cannot be opened for its replay");
    // As in the original, a level of a game without its stream is skipped
    // as if it had ended (a data set the host checked never gets here).
    return Step::finish_level;
  }
  trace_event(game, "level index=%u mirror=%d replay=%d", s.level_index, game.decoder.mirror_flag != 0 ? 1 : 0,
              replay ? 1 : 0);
  script::find_expected_move(game);
  display::clear_and_reveal(game);
  return Step::continue_scene;
}

Step finish_level(Game& game) {
  SessionState& s = game.session;
  if (s.death_scene_active) return Step::finish_death_scene;
  if (s.level_index == 8) return Step::show_ending;
  if (!s.attract_mode) display::show_status_panel(game);
  return Step::start_level;
}

Step finish_death_scene(Game& game) {
  SessionState& s = game.session;
  if (s.lives != 0) {
    s.replay_level = true;
    display::show_status_panel(game);
    display::wait_retraces(game, PANEL_RETRACES);
    return Step::start_level;
  }
  // Game over: back to the attract mode, with a new sequence, 0 points and
  // 3 lives ready for the next game.
  s.attract_mode = true;
  s.level_index = 0;
  return Step::new_game;
}

Step leave_attract_mode(Game& game) {
  SessionState& s = game.session;
  s.attract_mode = false;
  game.moves.autoplay = false;
  if (game.window.base_offset != 0) return Step::new_game;
  // The attract level becomes the game's first level in place, without
  // reading a file. Score, lives, sequence, mask and keys stay as new_game
  // left them before the attract cycle. Kept on purpose: after a key typed
  // during the title no page has flipped yet, the title's page is the one
  // shown, and the panel goes to the hidden page.
  next_level_from_sequence(game);
  display::show_status_panel(game);
  display::wait_retraces(game, PANEL_RETRACES);
  display::clear_and_reveal(game);
  script::reset_script_cursor(game);
  script::restart_script_loops(script::current_script(game), game.scene.loop_counter);
  script::rewind_frame_cursor(game);
  script::find_expected_move(game);
  trace_event(game, "level index=%u mirror=%d replay=0", s.level_index, game.decoder.mirror_flag != 0 ? 1 : 0);
  return Step::continue_scene;
}

Step show_ending(Game& game) {
  game.decoder.mirror_flag = 0;
  assets::load_ending_stream(game);
  anim::set_frame_cursor(game, game.memory.ending_area, 0);
  anim::decode_next_frame(game);
  anim::decode_next_frame(game);
  display::load_pending_palette(game);
  display::present_frame(game, *game.decoder.buffers.background, game.display.front_page);
  display::draw_score(game);
  trace_event(game, "ending score=%u", game.session.score);
  display::wait_retraces(game, ENDING_RETRACES);
  return Step::done;
}

}  // namespace

void run_game(Game& game) {
  Step step = Step::new_game;
  for (;;) {
    switch (step) {
      case Step::new_game:
        step = new_game(game);
        break;
      case Step::start_level:
        step = start_level(game);
        break;
      case Step::continue_scene:
        step = dispatch(script::scene_loop(game));
        break;
      case Step::finish_level:
        step = finish_level(game);
        break;
      case Step::finish_death_scene:
        step = finish_death_scene(game);
        break;
      case Step::leave_attract_mode:
        step = leave_attract_mode(game);
        break;
      case Step::show_ending:
        step = show_ending(game);
        break;
      case Step::stop:
      case Step::done:
        return;
    }
  }
}

void SceneSession::lose_life() {
  --game_.session.lives;
  enter_death_scene(game_);
}

void enter_death_scene(Game& game) {
  SessionState& s = game.session;
  assets::close_stream_file(game);
  anim::set_frame_cursor(game, game.memory.window_storage(), assets::DEATH_BLOCK_OFFSET);
  game.scene.script_cursor = 0;
  game.window.base_offset = 0;
  s.death_scene_active = true;
  trace_event(game, "death variant=%u lives=%u", s.death_variant, s.lives);
  assets::load_death_scene(game, s.death_variant);
  script::prepare_script(script::current_script(game), game.scene.loop_counter);
  // The mirror flag stays: a level played mirrored has its death scene
  // mirrored too. The scene loop's advance makes the death script run from
  // its second record.
}

}  // namespace flipbook::game
