// The state the keyboard and joystick handlers keep.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc.h"

namespace flipbook::game {
struct Game;
}

namespace flipbook::input {

// The handler installed in vector 09h; it serves one Game.
class KeyboardInterrupt final : public platform::InterruptHandler {
 public:
  explicit KeyboardInterrupt(game::Game& game) : game_(game) {}
  void run(platform::Pc& pc, platform::InterruptRegisters& regs) override;

 private:
  game::Game& game_;
};

struct Keyboard {
  explicit Keyboard(game::Game& game) : handler(game) {}
  std::array<std::uint8_t, 128> key_down{};  // KeyDownTable: FFh while held
  std::uint16_t key_count = 0;               // typed keys since the last flush, at most 99
  bool release_pending = false;              // an F0h byte came: the next byte is a release
  platform::InterruptHandler* previous = nullptr;
  KeyboardInterrupt handler;
};

struct JoystickCalibration {
  std::uint16_t left_x = 0;
  std::uint16_t top_y = 0;
  std::uint16_t right_x = 0;
  std::uint16_t bottom_y = 0;
  std::uint16_t centre_x = 0;
  std::uint16_t centre_y = 0;
};

struct Joystick {
  bool enabled = false;
  JoystickCalibration calibration{};
};

}  // namespace flipbook::input
