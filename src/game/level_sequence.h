// The level sequence of a game: fifteen plays over nine levels, each shown
// as stored or mirrored, the two plays of a middle level always opposite.
#pragma once

#include <cstdint>

namespace flipbook::game {

struct Game;

// A new sequence, read from its first entry; the random bits come from the
// running count of timer channel 0.
void build_level_sequence(Game& game);
// The next entry: LevelIndex, the MirrorFlag and CurrentSequenceByte.
void next_level_from_sequence(Game& game);
std::uint8_t random_bit(Game& game);

}  // namespace flipbook::game
