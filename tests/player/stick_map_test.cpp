// A gamepad as the game port's stick: positions from the pad's stick and
// d-pad, and the game's axis counts and directions that follow from them.
#include "sdl/stick_map.h"

#include <gtest/gtest.h>

#include <memory>

#include "game/game.h"
#include "input/joystick.h"

namespace flipbook::sdl {
namespace {

constexpr std::int16_t FULL = 32767;
constexpr std::int16_t FULL_NEGATIVE = -32768;
// A gamepad stick pushed fully into a corner of its round gate.
constexpr std::int16_t DIAGONAL = 23170;  // 32767 / sqrt(2)

PadState axes(std::int16_t x, std::int16_t y) {
  PadState p;
  p.axis_x = x;
  p.axis_y = y;
  return p;
}

struct StickCase {
  const char* what;
  PadState pad;
  double x;
  double y;
};

TEST(StickMap, PositionsOfThePad) {
  PadState dpad_up_left;
  dpad_up_left.dpad_up = true;
  dpad_up_left.dpad_left = true;
  PadState dpad_right_over_stick = axes(FULL_NEGATIVE, 0);
  dpad_right_over_stick.dpad_right = true;
  PadState dpad_both_ways = axes(0, FULL);
  dpad_both_ways.dpad_left = true;
  dpad_both_ways.dpad_right = true;
  const StickCase cases[] = {
      {"released", axes(0, 0), 0.0, 0.0},
      {"resting off-centre, inside the dead zone", axes(2500, -3000), 0.0, 0.0},
      {"full left", axes(FULL_NEGATIVE, 0), -1.0, 0.0},
      {"full right", axes(FULL, 0), 1.0, 0.0},
      {"full up", axes(0, FULL_NEGATIVE), 0.0, -1.0},
      {"full down", axes(0, FULL), 0.0, 1.0},
      {"into the upper left corner of a round gate", axes(-DIAGONAL, -DIAGONAL), -1.0, -1.0},
      {"into the lower right corner of a round gate", axes(DIAGONAL, DIAGONAL), 1.0, 1.0},
      {"d-pad up and left", dpad_up_left, -1.0, -1.0},
      {"d-pad right wins over the stick's left", dpad_right_over_stick, 1.0, 0.0},
      {"d-pad left and right together: the stick's", dpad_both_ways, 0.0, 1.0},
  };
  for (const StickCase& c : cases) {
    const common::StickPosition p = stick_position(c.pad);
    EXPECT_DOUBLE_EQ(p.x, c.x) << c.what;
    EXPECT_DOUBLE_EQ(p.y, c.y) << c.what;
  }
}

TEST(StickMap, DeflectionGrowsSmoothlyFromTheDeadZoneToTheEdge) {
  double previous = 0.0;
  for (int v = 0; v <= FULL; v += 256) {
    const double x = stick_position(axes(static_cast<std::int16_t>(v), 0)).x;
    EXPECT_GE(x, previous) << v;
    // No jump where the dead zone ends: a step of 256 moves the stick by
    // less than two hundredths.
    EXPECT_LE(x - previous, 0.02) << v;
    previous = x;
  }
  EXPECT_DOUBLE_EQ(stick_position(axes(FULL, 0)).x, 1.0);
  // Left and right are mirror images.
  for (int v = 0; v <= FULL; v += 1024) {
    EXPECT_DOUBLE_EQ(stick_position(axes(static_cast<std::int16_t>(-v), 0)).x,
                     -stick_position(axes(static_cast<std::int16_t>(v), 0)).x)
        << v;
  }
}

TEST(StickMap, PositionsAreWholeStepsThatTheInputLogKeeps) {
  for (int v = -32768; v <= 32767; v += 777) {
    const common::StickPosition p =
        stick_position(axes(static_cast<std::int16_t>(v), static_cast<std::int16_t>(-v / 3)));
    common::InputEvent e;
    e.action = common::InputAction::stick;
    e.stick = p;
    const auto back = common::parse_input_log(common::format_input_event(e), "test");
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].stick, p) << v;
    EXPECT_DOUBLE_EQ(p.x, std::round(p.x / STICK_STEP) * STICK_STEP);
  }
}

// The game port as the game reads it: the pad's positions set on the
// virtual PC, counted by the game's own timing loop and sorted into
// directions by the game's own poll after a calibration with the pad.
class StickOnGamePort : public ::testing::Test {
 protected:
  StickOnGamePort() : pc_(std::make_unique<platform::Pc>()), game_(std::make_unique<game::Game>(*pc_)) {
    pc_->set_joystick_connected(true);
  }

  input::StickReading read(const PadState& pad) {
    const common::StickPosition p = stick_position(pad);
    pc_->set_stick(p.x, p.y);
    input::StickReading r;
    r.x = input::read_joystick_axis(*game_, input::AXIS_X).count;
    r.y = input::read_joystick_axis(*game_, input::AXIS_Y).count;
    return r;
  }

  std::uint8_t poll(const PadState& pad) {
    const common::StickPosition p = stick_position(pad);
    pc_->set_stick(p.x, p.y);
    game_->moves.input_mask = 0;
    input::poll_joystick(*game_);
    return game_->moves.input_mask;
  }

  std::unique_ptr<platform::Pc> pc_;
  std::unique_ptr<game::Game> game_;
};

TEST_F(StickOnGamePort, AxisCountsGrowWithTheDeflection) {
  std::uint16_t previous = 0;
  for (int v = -32768; v <= 32767; v += 4096) {
    const input::StickReading r = read(axes(static_cast<std::int16_t>(v), 0));
    if (v > -32768) {
      EXPECT_GE(r.x, previous) << v;
    }
    previous = r.x;
  }
  EXPECT_LT(read(axes(FULL_NEGATIVE, 0)).x, read(axes(0, 0)).x);
  EXPECT_LT(read(axes(0, 0)).x, read(axes(FULL, 0)).x);
  EXPECT_LT(read(axes(0, FULL_NEGATIVE)).y, read(axes(0, FULL)).y);
}

TEST_F(StickOnGamePort, ACalibrationWithThePadFindsTheDirectionsInPlay) {
  // The three calibration steps, done with the pad as a player would: the
  // stick into its corners, then let go.
  input::JoystickCalibration& c = game_->joystick.calibration;
  const input::StickReading upper_left = read(axes(-DIAGONAL, -DIAGONAL));
  const input::StickReading lower_right = read(axes(DIAGONAL, DIAGONAL));
  const input::StickReading centre = read(axes(0, 0));
  c = input::JoystickCalibration{upper_left.x, upper_left.y, lower_right.x, lower_right.y, centre.x, centre.y};
  game_->joystick.enabled = true;

  PadState dpad_down;
  dpad_down.dpad_down = true;
  struct Case {
    const char* what;
    PadState pad;
    std::uint8_t mask;
  };
  const Case cases[] = {
      {"released", axes(0, 0), 0x00},
      {"a small push", axes(8000, -8000), 0x00},
      {"full left", axes(FULL_NEGATIVE, 0), 0x02},
      {"full right", axes(FULL, 0), 0x08},
      {"full up", axes(0, FULL_NEGATIVE), 0x01},
      {"d-pad down", dpad_down, 0x04},
      {"into the upper right corner", axes(DIAGONAL, -DIAGONAL), 0x09},
      {"three quarters left", axes(-24576, 0), 0x02},
  };
  for (const Case& k : cases) EXPECT_EQ(poll(k.pad), k.mask) << k.what;
}

}  // namespace
}  // namespace flipbook::sdl
