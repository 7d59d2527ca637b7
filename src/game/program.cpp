// Start-up and shutdown, strictly in the original's order.
#include "game/program.h"

#include "anim/mirror.h"
#include "assets/assets.h"
#include "display/display.h"
#include "game/game_session.h"
#include "input/joystick.h"
#include "input/keyboard.h"
#include "sound/tones.h"

namespace flipbook::game {

int run_program(Game& game) {
  // 1. The final return to DOS is run_program's return.
  // 2. The first thing the player sees is the attract mode.
  game.session.attract_mode = true;
  game.floppy.wanted_disk = 1;
  // 3. The current drive decides between floppy mode and hard-disk mode.
  assets::detect_floppy_mode(game);
  // 4. The joystick question, in the text mode inherited from DOS.
  input::ask_joystick(game);
  // 5. The tables mirrored rendering and the decoders use.
  anim::build_decode_tables(game.decoder.tables);
  // 6. From here keys no longer reach DOS.
  input::hook_keyboard(game);
  // 7. EGA 320 x 200, 16 colours.
  display::set_video_mode(game);
  // 8. The fixed pictures, font and animation.
  assets::load_fixed_assets(game);
  // 9. The timer tick, chained to the system's; channel 2 in square-wave mode.
  sound::hook_timer(game);
  // 10. The game, until the ending has been shown.
  run_game(game);

  // Shutdown.
  sound::unhook_timer(game);
  input::unhook_keyboard(game);
  game.pc.bios_set_mode(0x03);
  int exit_code = 0;
  if (game.session.fatal_message[0] != 0) {
    // The session had to stop before its ending: say why, on the text
    // screen DOS gets back, and tell DOS that it failed.
    game.pc.dos_display_string("flipbook: $");
    for (const char* c = game.session.fatal_message.data(); *c != 0; ++c) game.pc.dos_display_char(*c);
    game.pc.dos_display_char('\r');
    game.pc.dos_display_char('\n');
    exit_code = 1;
  }
  trace_event(game, "exit code=%d", exit_code);
  return exit_code;
}

}  // namespace flipbook::game
