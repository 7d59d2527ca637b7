// The joystick question, the calibration, the timed axis readings and the
// poll.
#include "input/joystick.h"

#include <array>

#include "display/display.h"
#include "game/game.h"
#include "input/keyboard.h"
#include "sound/tones.h"

namespace flipbook::input {

namespace {

constexpr std::uint8_t START_ONE_SHOTS = 0xFF;
constexpr std::uint32_t OTHER_AXIS_READ_LIMIT = 65'536;
constexpr std::uint16_t RETRACES_AFTER_FIRE = 2;
// The short input/output delay between starting the one-shots and the first read.
constexpr std::size_t IO_DELAY_INSTRUCTIONS = 2;

// Reads what waits in the system's keyboard buffer and tells whether Esc was
// among it. Other keys are read and dropped; an extended key comes as 0 and
// its scan code, and the scan code is dropped with it.
bool escape_typed(platform::Pc& pc) {
  while (pc.bios_key_waiting()) {
    std::uint8_t c = pc.dos_read_char_no_echo();
    if (c == 0) {
      if (pc.bios_key_waiting()) pc.dos_read_char_no_echo();
      continue;
    }
    if (c == ESC_CHARACTER) return true;
  }
  return false;
}

bool any_button_pressed(std::uint8_t port_byte) { return (port_byte & BUTTON_BITS) != BUTTON_BITS; }

// The bits of one axis: `high_bit` at or beyond the threshold halfway from the
// centre to the high corner, `low_bit` below the threshold halfway to the low
// corner. All in unsigned 16-bit arithmetic, wrapping, as the readings are.
std::uint8_t axis_bits(std::uint16_t reading, std::uint16_t low, std::uint16_t centre, std::uint16_t high,
                       std::uint8_t low_bit, std::uint8_t high_bit) {
  if (reading >= centre) {
    auto half = static_cast<std::uint16_t>(static_cast<std::uint16_t>(high - centre) >> 1);
    auto threshold = static_cast<std::uint16_t>(centre + half);
    return reading >= threshold ? high_bit : std::uint8_t{0};
  }
  auto half = static_cast<std::uint16_t>(static_cast<std::uint16_t>(centre - low) >> 1);
  auto threshold = static_cast<std::uint16_t>(centre - half);
  return reading < threshold ? low_bit : std::uint8_t{0};
}

void or_into_input_mask(game::Game& game, std::uint8_t bits) {
  // One indivisible update, as the keyboard handler's.
  game.moves.input_mask = static_cast<std::uint8_t>(game.moves.input_mask | bits);
}

}  // namespace

void ask_joystick(game::Game& game) {
  platform::Pc& pc = game.pc;
  Joystick& j = game.joystick;
  pc.dos_display_string(JOYSTICK_QUESTION);
  std::uint8_t answer = pc.dos_read_char_no_echo();
  if (answer != 'y' && answer != 'Y') {
    // Nothing more is printed; the cursor stays after the question.
    j.enabled = false;
    trace_event(game, "joystick enabled=0");
    return;
  }
  pc.dos_display_string(JOYSTICK_YES);
  j.enabled = true;

  // The three readings are kept as they come, not compared with each other.
  // Esc typed during any step ends the calibration with the joystick off, so
  // that a player who answered yes without a stick that answers can still
  // play with the keyboard; nothing more is printed then.
  JoystickCalibration& c = j.calibration;
  struct Step {
    const char* prompt;
    std::uint16_t JoystickCalibration::*x;
    std::uint16_t JoystickCalibration::*y;
  };
  constexpr std::array<Step, 3> STEPS = {{
      {CALIBRATE_UPPER_LEFT, &JoystickCalibration::left_x, &JoystickCalibration::top_y},
      {CALIBRATE_LOWER_RIGHT, &JoystickCalibration::right_x, &JoystickCalibration::bottom_y},
      {CALIBRATE_CENTRE, &JoystickCalibration::centre_x, &JoystickCalibration::centre_y},
  }};
  for (const Step& step : STEPS) {
    pc.dos_display_string(step.prompt);
    std::optional<StickReading> reading = wait_joystick_fire(game);
    if (!reading) {
      j.enabled = false;
      trace_event(game, "joystick enabled=0 calibration=ended");
      return;
    }
    c.*step.x = reading->x;
    c.*step.y = reading->y;
    pc.dos_display_string(CALIBRATION_OK);
  }
  trace_event(game, "joystick enabled=1 left=%u top=%u right=%u bottom=%u centre_x=%u centre_y=%u", c.left_x, c.top_y,
              c.right_x, c.bottom_y, c.centre_x, c.centre_y);
}

std::optional<StickReading> wait_joystick_fire(game::Game& game) {
  platform::Pc& pc = game.pc;
  // A button already held when the step begins is taken as its press.
  StickReading kept;
  for (;;) {
    if (escape_typed(pc)) return std::nullopt;
    AxisReading x = read_joystick_axis(game, AXIS_X);
    AxisReading y = read_joystick_axis(game, AXIS_Y);
    if (any_button_pressed(y.port_byte)) {
      kept = StickReading{x.count, y.count};
      break;
    }
  }
  while (any_button_pressed(pc.in8(GAME_PORT))) {
    if (escape_typed(pc)) return std::nullopt;
  }
  display::wait_retraces(game, RETRACES_AFTER_FIRE);
  return kept;
}

AxisReading read_joystick_axis(game::Game& game, std::uint8_t axis_bit) {
  platform::Pc& pc = game.pc;
  // Interrupts are off for this one reading, so that no handler stretches the
  // count; the loop does one read, one test and one increment a pass, since
  // its count is the measurement.
  pc.cli();
  std::uint16_t count = 0;
  pc.out8(GAME_PORT, START_ONE_SHOTS);
  pc.charge_instructions(IO_DELAY_INSTRUCTIONS);
  std::uint8_t port_byte = 0;
  for (;;) {
    port_byte = pc.in8(GAME_PORT);
    if ((port_byte & axis_bit) == 0) break;
    count = static_cast<std::uint16_t>(count + 1);
    if (count == 0) {
      // 65,536 reads and the bit still set: no stick on this axis.
      pc.sti();
      return AxisReading{0, port_byte};
    }
  }
  // No one-shot may still run when the next reading starts them again. This
  // wait has a bound of its own, 65,536 reads like the first; when it runs
  // out, the other axis's one-shot is stuck but this axis's count is a whole
  // measurement, so the reading returns that count (and the last byte read).
  // The stuck axis reports itself as 0 when it is read.
  std::uint8_t other_bit = axis_bit == AXIS_X ? AXIS_Y : AXIS_X;
  for (std::uint32_t reads = 0; (port_byte & other_bit) != 0 && reads < OTHER_AXIS_READ_LIMIT; ++reads) {
    port_byte = pc.in8(GAME_PORT);
  }
  pc.sti();
  return AxisReading{count, port_byte};
}

void poll_joystick(game::Game& game) {
  const Joystick& j = game.joystick;
  // Unlike the keyboard, the stick sounds nothing at all in a death scene.
  if (!j.enabled || game.session.death_scene_active) return;
  AxisReading x = read_joystick_axis(game, AXIS_X);
  AxisReading y = read_joystick_axis(game, AXIS_Y);
  // The old mask and the final comparison are not protected: a key press
  // between them makes the poll see a change too, and the later tone wins.
  std::uint8_t before = game.moves.input_mask;
  if (any_button_pressed(y.port_byte)) or_into_input_mask(game, INPUT_FIRE);
  const JoystickCalibration& c = j.calibration;
  or_into_input_mask(game, axis_bits(x.count, c.left_x, c.centre_x, c.right_x, INPUT_LEFT, INPUT_RIGHT));
  or_into_input_mask(game, axis_bits(y.count, c.top_y, c.centre_y, c.bottom_y, INPUT_UP, INPUT_DOWN));
  if (game.moves.input_mask == before) return;
  if (game.moves.input_mask == game.moves.expected_move) {
    sound::play_correct_tone(game);
  } else {
    sound::play_wrong_tone(game);
  }
}

}  // namespace flipbook::input
