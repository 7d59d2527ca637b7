// The analog joystick on the game port: the start-up question and the
// three-point calibration, and the poll that folds the stick and its buttons
// into the InputMask once per shown picture.
#pragma once

#include <cstdint>
#include <optional>

#include "input/input_state.h"
#include "platform/ports.h"

namespace flipbook::game {
struct Game;
}

namespace flipbook::input {

using platform::ports::GAME_PORT;
inline constexpr std::uint8_t AXIS_X = 0x01;
inline constexpr std::uint8_t AXIS_Y = 0x02;
// Joystick A's buttons 1 and 2: 0 while pressed.
inline constexpr std::uint8_t BUTTON_BITS = 0x30;
inline constexpr std::uint8_t ESC_CHARACTER = 0x1B;

// The console texts, with the "$" that DOS's display-string call ends at.
inline constexpr char JOYSTICK_QUESTION[] = "Do you wish to use a joystick (Y/N) ? : $";
inline constexpr char JOYSTICK_YES[] = "Yes\n\r$";
inline constexpr char CALIBRATE_UPPER_LEFT[] = "Move joystick to the upper left corner and then press fire : $";
inline constexpr char CALIBRATE_LOWER_RIGHT[] = "Move joystick to the lower right corner and then press fire : $";
inline constexpr char CALIBRATE_CENTRE[] = "Move joystick to the center position and then press fire : $";
inline constexpr char CALIBRATION_OK[] = "OK\n\r$";

struct AxisReading {
  std::uint16_t count = 0;     // reads that saw the axis bit still set; 0 when it never fell
  std::uint8_t port_byte = 0;  // the last byte read from the game port
};

struct StickReading {
  std::uint16_t x = 0;
  std::uint16_t y = 0;
};

// The start-up question and, on "y" or "Y", the calibration; through DOS's
// console calls, before the keyboard handler is hooked.
void ask_joystick(game::Game& game);
// Waits for a button press and its release; the X and Y counts read at the
// press. Empty when Esc was typed instead.
std::optional<StickReading> wait_joystick_fire(game::Game& game);
// One timed reading of `axis_bit` (AXIS_X or AXIS_Y), interrupts off for its
// length.
AxisReading read_joystick_axis(game::Game& game, std::uint8_t axis_bit);
// ORs the stick's direction and fire into the InputMask and sounds the
// feedback tone when the mask changed; nothing while the joystick is off or
// a death scene plays.
void poll_joystick(game::Game& game);

}  // namespace flipbook::input
