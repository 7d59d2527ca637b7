// The level sequence of a game: fifteen plays over nine levels, each shown
// as stored or mirrored, the two plays of a middle level always opposite.
#include "game/level_sequence.h"

#include "game/game.h"
#include "platform/ports.h"

namespace flipbook::game {

void build_level_sequence(Game& game) {
  auto& e = game.sequence.entries;
  std::size_t n = 0;
  e[n++] = random_bit(game);
  const std::uint8_t pairs[3][2] = {{0x06, 0x08}, {0x0A, 0x0C}, {0x0E, 0x10}};
  for (const auto& pair : pairs) {
    std::uint8_t x = random_bit(game);
    std::uint8_t y = random_bit(game);
    e[n++] = static_cast<std::uint8_t>(pair[0] + x);
    e[n++] = static_cast<std::uint8_t>(pair[1] + y);
    e[n++] = static_cast<std::uint8_t>(pair[0] + (1 - x));
    e[n++] = static_cast<std::uint8_t>(pair[1] + (1 - y));
  }
  e[n++] = static_cast<std::uint8_t>(0x12 + random_bit(game));
  e[n++] = static_cast<std::uint8_t>(0x14 + random_bit(game));
  e[n] = 0x00;
  game.sequence.read_position = 0;
}

void next_level_from_sequence(Game& game) {
  LevelSequence& seq = game.sequence;
  if (seq.read_position >= seq.entries.size()) return;
  std::uint8_t position = seq.read_position++;
  std::uint8_t e = seq.entries[position];
  // A zero entry past the first is the end of the sequence (never reached:
  // the ending follows the last level). Entry 1 may be 00h: level 0 mirrored.
  if (e == 0x00 && position != 0) return;
  seq.current_sequence_byte = e;
  game.decoder.mirror_flag = (e & 0x01) != 0 ? 0x00 : 0xFF;
  int level = (e >> 1) - 2;
  game.session.level_index = static_cast<std::uint8_t>(level < 0 ? 0 : level);
}

std::uint8_t random_bit(Game& game) {
  // One byte of the running count of timer channel 0, then as many loop
  // turns as its value (65,536 for 0), so the next read falls at an
  // unrelated count.
  std::uint8_t byte = game.pc.in8(platform::ports::PIT_CHANNEL_0);
  game.pc.delay_loop(byte);
  return byte & 0x01;
}

}  // namespace flipbook::game
