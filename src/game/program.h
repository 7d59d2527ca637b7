// The program's entry and its orderly return to DOS.
#pragma once

#include "game/game.h"

namespace flipbook::game {

// Start-up, the game session, shutdown; returns the exit code DOS gets.
int run_program(Game& game);

}  // namespace flipbook::game
