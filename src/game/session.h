// The game session's state, the level sequence of a game, and what the
// session does when a scene asks it.
#pragma once

#include <array>
#include <cstdint>

#include "script/scene.h"

namespace flipbook::game {

struct Game;

struct SessionState {
  bool attract_mode = true;
  std::uint8_t level_index = 0;
  std::uint32_t score = 0;
  std::uint16_t lives = 0;
  bool death_scene_active = false;
  std::uint8_t death_variant = 1;
  bool replay_level = false;
  // Why the session stopped before its ending, when it had to (empty
  // otherwise); start-up prints it after the return to text mode.
  std::array<char, 96> fatal_message{};
};

// The session's answers to the requests of the scene it plays.
class SceneSession final : public script::SessionRequests {
 public:
  explicit SceneSession(Game& game) : game_(game) {}
  void lose_life() override;

 private:
  Game& game_;
};

struct LevelSequence {
  std::array<std::uint8_t, 16> entries{};  // 15 entries and a terminating 00h
  std::uint8_t read_position = 0;
  std::uint8_t current_sequence_byte = 0;
};

}  // namespace flipbook::game
