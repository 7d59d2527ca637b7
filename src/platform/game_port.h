// The game port at 201h with joystick A on it (joystick B is not connected).
// A write starts the four one-shots; a read gives a bit per one-shot, 1 while
// it runs, and a bit per button, 0 while pressed. A one-shot runs longer the
// further its axis is deflected to the right or down.
#pragma once

#include <array>
#include <cstdint>

namespace flipbook::platform {

class GamePort {
 public:
  void set_connected(bool connected) { connected_ = connected; }
  // Stick position -1 (left/up) to 1 (right/down).
  void set_stick(double x, double y);
  // Buttons 0 and 1; others are ignored.
  void set_button(int button, bool pressed);

  std::uint8_t read(std::uint64_t now_fx) const;
  // Any value starts the one-shots.
  void write(std::uint64_t now_fx) {
    one_shots_started_ = true;
    one_shot_start_fx_ = now_fx;
  }

 private:
  bool connected_ = false;
  double stick_x_ = 0.0;
  double stick_y_ = 0.0;
  std::array<bool, 2> buttons_{};
  std::uint64_t one_shot_start_fx_ = 0;
  bool one_shots_started_ = false;
};

}  // namespace flipbook::platform
