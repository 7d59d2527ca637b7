// The game session: attract mode, games of fifteen level plays, deaths and
// replays, game over and the ending.
#pragma once

#include "game/game.h"

namespace flipbook::game {

// Returns after the ending picture has been shown.
void run_game(Game& game);

// LOSE_LIFE asks for it (SceneSession::lose_life) after Lives has been
// lowered: the death scene's script and stream replace the level's and the
// scene loop goes on with them.
void enter_death_scene(Game& game);

}  // namespace flipbook::game
