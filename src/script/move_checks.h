// CHECK_MOVE, and the lookahead that keeps ExpectedMove, the move of the next
// check ahead, for the input handlers' tones.
#pragma once

#include <cstdint>

namespace flipbook::game {
struct Game;
}

namespace flipbook::script {

// Right and left change places; up, down and fire stay; 20h, 40h and 80h go.
std::uint8_t mirror_mask(std::uint8_t mask);
// The class 60h handler: `expected` is the record's byte 1.
void check_move(game::Game& game, std::uint8_t expected);
// ExpectedMove from the record at the ScriptCursor on.
void find_expected_move(game::Game& game);

}  // namespace flipbook::script
