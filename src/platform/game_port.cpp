// The game port's one-shots and buttons.
#include "platform/game_port.h"

#include <algorithm>

#include "platform/clock.h"
#include "platform/ports.h"

namespace flipbook::platform {

void GamePort::set_stick(double x, double y) {
  stick_x_ = std::clamp(x, -1.0, 1.0);
  stick_y_ = std::clamp(y, -1.0, 1.0);
}

void GamePort::set_button(int button, bool pressed) {
  if (button >= 0 && button < 2) buttons_[static_cast<std::size_t>(button)] = pressed;
}

std::uint8_t GamePort::read(std::uint64_t now_fx) const {
  // Joystick B is not connected: its one-shots never end and its buttons
  // read released.
  std::uint8_t value = ports::GAME_PORT_B_AXES | ports::GAME_PORT_B_BUTTONS;
  if (!buttons_[0]) value |= ports::GAME_PORT_A_BUTTON_1;
  if (!buttons_[1]) value |= ports::GAME_PORT_A_BUTTON_2;
  if (one_shots_started_) {
    if (!connected_) {
      value |= ports::GAME_PORT_A_X | ports::GAME_PORT_A_Y;
    } else {
      // A one-shot lasts 24.2 us plus 11 us per kilohm of the stick's
      // 0-100 kilohm potentiometer.
      auto running = [this, now_fx](double position) {
        double us = 24.2 + 1100.0 * (position + 1.0) / 2.0;
        return now_fx < one_shot_start_fx_ + micros_to_fx(us);
      };
      if (running(stick_x_)) value |= ports::GAME_PORT_A_X;
      if (running(stick_y_)) value |= ports::GAME_PORT_A_Y;
    }
  }
  return value;
}

}  // namespace flipbook::platform
