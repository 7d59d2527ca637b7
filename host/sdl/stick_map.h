// A gamepad or joystick as the game port's analog stick: its left stick (or
// first two axes) and its d-pad (or first hat) become a stick position from
// -1 to 1 on each axis, which the virtual PC turns into one-shot lengths, so
// the game's axis counts grow with the deflection.
//
// The game calibrates the stick by its upper left corner, its lower right
// corner and its centre, and takes a direction at halfway between the centre
// and a corner. A gamepad's stick moves in a circle, so its diagonals reach
// only 0.7 of the corner; the mapping stretches the circle onto the square,
// so that a stick pushed fully into a corner reads as that corner during the
// calibration and during play alike. A small dead zone keeps a released stick
// at the exact centre.
//
// Header-only and free of SDL types, so that tests check it without a window.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "common/input_log.h"

namespace flipbook::sdl {

// The fraction of full deflection that still reads as the centre.
inline constexpr double STICK_DEAD_ZONE = 0.12;
// Stick positions are kept to this step, so that the input log stays short
// and a resting stick's noise makes no events.
inline constexpr double STICK_STEP = 0.01;

struct PadState {
  std::int16_t axis_x = 0;  // SDL axis values: -32768 (left, up) to 32767 (right, down)
  std::int16_t axis_y = 0;
  bool dpad_up = false;
  bool dpad_down = false;
  bool dpad_left = false;
  bool dpad_right = false;
};

// An SDL axis value as -1 to 1.
constexpr double axis_fraction(std::int16_t value) {
  return value < 0 ? static_cast<double>(value) / 32768.0 : static_cast<double>(value) / 32767.0;
}

// To the nearest STICK_STEP, and never -0, which the log would write as "-0".
inline double quantise_stick(double v) { return std::clamp(std::round(v / STICK_STEP) * STICK_STEP, -1.0, 1.0) + 0.0; }

// The stick position for a pad's state. The d-pad, where it is pressed on an
// axis, gives full deflection on that axis and wins over the stick there.
inline common::StickPosition stick_position(const PadState& pad) {
  double x = axis_fraction(pad.axis_x);
  double y = axis_fraction(pad.axis_y);
  const double radius = std::hypot(x, y);
  if (radius <= STICK_DEAD_ZONE) {
    x = 0.0;
    y = 0.0;
  } else {
    // The deflection past the dead zone, 0 to 1, along the same direction;
    // then the circle of that radius stretched onto the square.
    const double deflection = (std::min(radius, 1.0) - STICK_DEAD_ZONE) / (1.0 - STICK_DEAD_ZONE);
    const double ux = x / radius;
    const double uy = y / radius;
    const double to_square = 1.0 / std::max(std::abs(ux), std::abs(uy));
    x = std::clamp(ux * deflection * to_square, -1.0, 1.0);
    y = std::clamp(uy * deflection * to_square, -1.0, 1.0);
  }
  if (pad.dpad_left != pad.dpad_right) x = pad.dpad_left ? -1.0 : 1.0;
  if (pad.dpad_up != pad.dpad_down) y = pad.dpad_up ? -1.0 : 1.0;
  return common::StickPosition{quantise_stick(x), quantise_stick(y)};
}

}  // namespace flipbook::sdl
