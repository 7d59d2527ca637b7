// The level sequence: fixed order, middle levels twice with opposite
// mirroring, random bits from the timer's running count.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "game/game.h"
#include "game/level_sequence.h"

namespace flipbook::game {
namespace {

TEST(LevelSequence, FifteenPlaysInOrderTheMiddleOnesOppositeOverManyStarts) {
  std::set<std::uint8_t> first_entries;
  int mirrored_middle = 0;
  for (int start = 0; start < 200; ++start) {
    platform::Pc pc;
    auto game = std::make_unique<Game>(pc);
    pc.charge_ns(static_cast<std::uint64_t>(start) * 7'919);  // the game starts at another moment
    build_level_sequence(*game);
    const auto& e = game->sequence.entries;
    first_entries.insert(e[0]);
    std::vector<int> levels;
    std::vector<std::uint8_t> mirrors;
    for (int i = 0; i < 15; ++i) {
      next_level_from_sequence(*game);
      levels.push_back(game->session.level_index);
      mirrors.push_back(game->decoder.mirror_flag);
      // Bit 0 set: as stored; clear: mirrored.
      EXPECT_EQ(game->decoder.mirror_flag, (e[static_cast<std::size_t>(i)] & 1) != 0 ? 0x00 : 0xFF);
      EXPECT_EQ(game->sequence.current_sequence_byte, e[static_cast<std::size_t>(i)]);
    }
    EXPECT_EQ(levels, (std::vector<int>{0, 1, 2, 1, 2, 3, 4, 3, 4, 5, 6, 5, 6, 7, 8}));
    for (auto [a, b] : {std::pair{1, 3}, {2, 4}, {5, 7}, {6, 8}, {9, 11}, {10, 12}}) {
      EXPECT_NE(mirrors[static_cast<std::size_t>(a)], mirrors[static_cast<std::size_t>(b)]);
      EXPECT_EQ(e[static_cast<std::size_t>(a)] >> 1, e[static_cast<std::size_t>(b)] >> 1);
    }
    mirrored_middle += mirrors[1] != 0 ? 1 : 0;
    EXPECT_EQ(e[15], 0);
  }
  // Both ways come up, for the first level and for the middle ones.
  EXPECT_EQ(first_entries, (std::set<std::uint8_t>{0x00, 0x01}));
  EXPECT_GT(mirrored_middle, 40);
  EXPECT_LT(mirrored_middle, 160);
}

TEST(LevelSequence, AFirstEntryOfZeroIsLevelZeroMirroredNotTheEnd) {
  platform::Pc pc;
  auto game = std::make_unique<Game>(pc);
  game->sequence.entries = {0x00, 0x07, 0x08};
  game->sequence.read_position = 0;
  next_level_from_sequence(*game);
  EXPECT_EQ(game->session.level_index, 0);
  EXPECT_EQ(game->decoder.mirror_flag, 0xFF);
  next_level_from_sequence(*game);
  EXPECT_EQ(game->session.level_index, 1);
  EXPECT_EQ(game->decoder.mirror_flag, 0x00);
  // A zero past the first entry ends the sequence and changes nothing.
  game->sequence.entries[2] = 0x00;
  next_level_from_sequence(*game);
  EXPECT_EQ(game->session.level_index, 1);
  EXPECT_EQ(game->sequence.current_sequence_byte, 0x07);
}

}  // namespace
}  // namespace flipbook::game
