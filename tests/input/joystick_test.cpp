// The joystick over the virtual PC's game port: the timed axis readings and
// their bounds, the poll's thresholds with the wrapping 16-bit arithmetic,
// the buttons and tones, and the start-up question with its calibration.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "input/input_test_support.h"
#include "input/joystick.h"
#include "input/keyboard.h"
#include "script/scene.h"
#include "sound/tones.h"

namespace flipbook::input {
namespace {

using testing_support::CORRECT_TONE_DIVISOR;
using testing_support::RecordingHost;
using testing_support::WRONG_TONE_DIVISOR;

// A host that also acts at given virtual times: moves the stick, presses
// buttons, types keys. It switches the PC off at a deadline so that a wait
// that never ends fails the test instead of hanging it.
class ScriptedHost final : public RecordingHost {
 public:
  void at(double seconds, std::function<void(platform::Pc&)> action) {
    actions.push_back({static_cast<std::uint64_t>(seconds * platform::PIT_HZ), std::move(action)});
  }
  void start(platform::Pc& pc, double deadline_seconds) {
    at(deadline_seconds, [](platform::Pc& p) { p.power_off(); });
    std::stable_sort(actions.begin(), actions.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    arm(pc);
  }
  void on_alarm(platform::Pc& pc) override {
    while (next < actions.size() && actions[next].first <= pc.clocks()) actions[next++].second(pc);
    arm(pc);
  }

 private:
  void arm(platform::Pc& pc) {
    if (next < actions.size()) pc.set_alarm(actions[next].first);
  }
  std::vector<std::pair<std::uint64_t, std::function<void(platform::Pc&)>>> actions;
  std::size_t next = 0;
};

template <std::uint32_t PORT_ACCESS_NS>
class JoystickFixture : public testing::Test {
 protected:
  static platform::PcConfig config() {
    platform::PcConfig c;
    c.costs.port_access_ns = PORT_ACCESS_NS;
    return c;
  }

  JoystickFixture() {
    pc.set_hooks(&host);
    pc.set_joystick_connected(true);
    game->session.attract_mode = false;
    game->joystick.enabled = true;
  }

  void set_stick(double x, double y) {
    stick_x = x;
    stick_y = y;
    pc.set_stick(x, y);
  }

  std::uint16_t reading_at(std::uint8_t axis, double position) {
    if (axis == AXIS_X) {
      set_stick(position, stick_y);
    } else {
      set_stick(stick_x, position);
    }
    return read_joystick_axis(*game, axis).count;
  }

  // Moves the stick on `axis` to where its reading is exactly `count`.
  void move_to_count(std::uint8_t axis, std::uint16_t count) {
    double low = -1.0;
    double high = 1.0;
    ASSERT_GE(reading_at(axis, high), count);
    for (int i = 0; i < 60; ++i) {
      double middle = (low + high) / 2;
      if (reading_at(axis, middle) >= count) {
        high = middle;
      } else {
        low = middle;
      }
    }
    ASSERT_EQ(reading_at(axis, high), count) << "axis " << int(axis);
  }

  void calibrate(JoystickCalibration c) { game->joystick.calibration = c; }

  platform::Pc pc{config()};
  RecordingHost host;
  std::unique_ptr<game::Game> game = std::make_unique<game::Game>(pc);
  double stick_x = 0.0;
  double stick_y = 0.0;
};

using JoystickTest = JoystickFixture<1'000>;           // the reference PC's port speed
using FastPortJoystickTest = JoystickFixture<20>;      // counts up to about 56,000
using VeryFastPortJoystickTest = JoystickFixture<10>;  // the full deflection overflows 16 bits

// Left 20, centre 100, right 300 on both axes: left below 60, right from 200.
constexpr JoystickCalibration WORKED = {20, 20, 300, 300, 100, 100};

struct ThresholdCase {
  const char* name;
  JoystickCalibration calibration;
  std::uint16_t x;
  std::uint16_t y;
  std::uint8_t mask;
};

class Thresholds : public JoystickTest, public testing::WithParamInterface<ThresholdCase> {};

TEST_P(Thresholds, TheReadingsGiveTheDirectionsHalfwayToEachCorner) {
  const ThresholdCase& c = GetParam();
  calibrate(c.calibration);
  move_to_count(AXIS_X, c.x);
  move_to_count(AXIS_Y, c.y);
  host.clear();
  poll_joystick(*game);
  EXPECT_EQ(game->moves.input_mask, c.mask);
  std::vector<std::uint16_t> tones;
  if (c.mask != 0) tones.push_back(WRONG_TONE_DIVISOR);
  EXPECT_EQ(host.started_tones(), tones);
}

INSTANTIATE_TEST_SUITE_P(
    Joystick, Thresholds,
    testing::Values(
        ThresholdCase{"left_below_60", WORKED, 59, 100, 0x02}, ThresholdCase{"no_left_at_60", WORKED, 60, 100, 0x00},
        ThresholdCase{"centre_gives_nothing", WORKED, 100, 100, 0x00},
        ThresholdCase{"no_right_at_199", WORKED, 199, 100, 0x00},
        ThresholdCase{"right_from_200", WORKED, 200, 100, 0x08}, ThresholdCase{"up_below_60", WORKED, 100, 59, 0x01},
        ThresholdCase{"down_from_200", WORKED, 100, 200, 0x04}, ThresholdCase{"upper_left", WORKED, 30, 30, 0x03},
        ThresholdCase{"lower_right", WORKED, 250, 250, 0x0C},
        // Right taken at the centre: the centre itself reads as right.
        ThresholdCase{"right_equal_to_centre", {20, 20, 100, 300, 100, 100}, 100, 100, 0x08},
        ThresholdCase{"right_equal_to_centre_below", {20, 20, 100, 300, 100, 100}, 99, 100, 0x00},
        // Right taken left of the centre: the difference wraps and
        // the threshold lands near 32,843, beyond any reading here.
        ThresholdCase{"wrapped_right_full_deflection", {20, 20, 50, 300, 100, 100}, 1100, 100, 0x00}),
    [](const testing::TestParamInfo<ThresholdCase>& info) { return info.param.name; });

TEST_F(FastPortJoystickTest, AWrappedRightThresholdLiesNearlyHalfTheRangeAboveTheCentre) {
  // (50 - 100) mod 65,536 = 65,486; halved 32,743; plus the centre 32,843.
  calibrate({20, 1'000, 50, 40'000, 100, 2'000});
  move_to_count(AXIS_Y, 2'000);
  move_to_count(AXIS_X, 32'842);
  poll_joystick(*game);
  EXPECT_EQ(game->moves.input_mask, 0x00);
  move_to_count(AXIS_X, 32'843);
  poll_joystick(*game);
  EXPECT_EQ(game->moves.input_mask, 0x08);
}

TEST_F(JoystickTest, NoStickTimesOutWithCountZeroWhichReadsAsUpperLeft) {
  pc.set_joystick_connected(false);
  std::uint64_t before = pc.clocks();
  AxisReading x = read_joystick_axis(*game, AXIS_X);
  EXPECT_EQ(x.count, 0);
  EXPECT_EQ(x.port_byte & 0x33, 0x33);  // both one-shots still running, no button
  // 65,536 reads of a microsecond each, not more.
  EXPECT_GE(pc.clocks() - before, 65'536ULL * platform::PIT_HZ / 1'000'000);
  EXPECT_LT(pc.clocks() - before, 70'000ULL * platform::PIT_HZ / 1'000'000);
  EXPECT_TRUE(pc.interrupts_enabled());
  calibrate(WORKED);
  poll_joystick(*game);
  EXPECT_EQ(game->moves.input_mask, 0x03);
}

TEST_F(VeryFastPortJoystickTest, ACountThatReaches65536WrapsToZero) {
  set_stick(0.05, -1.0);
  AxisReading nearly = read_joystick_axis(*game, AXIS_X);
  EXPECT_GT(nearly.count, 50'000);
  set_stick(1.0, -1.0);
  EXPECT_EQ(read_joystick_axis(*game, AXIS_X).count, 0);
}

TEST_F(JoystickTest, AReadingWaitsForTheOtherAxisToEnd) {
  set_stick(1.0, -1.0);
  AxisReading y = read_joystick_axis(*game, AXIS_Y);
  EXPECT_GT(y.count, 0);
  EXPECT_EQ(y.port_byte & AXIS_X, 0);
  EXPECT_EQ(pc.in8(GAME_PORT) & 0x03, 0);
}

// When the other axis's one-shot outlasts its own bound of 65,536 reads, the
// reading keeps the count it measured for its own axis.
TEST_F(VeryFastPortJoystickTest, WhenTheOtherAxisOutlastsItsBoundTheMeasuredCountIsKept) {
  set_stick(-1.0, -1.0);
  AxisReading normal = read_joystick_axis(*game, AXIS_Y);
  ASSERT_EQ(normal.port_byte & AXIS_X, 0);
  set_stick(1.0, -1.0);  // X's one-shot now runs for about 112,000 reads
  AxisReading stuck = read_joystick_axis(*game, AXIS_Y);
  EXPECT_NE(stuck.port_byte & AXIS_X, 0);
  EXPECT_GT(stuck.count, 0);
  EXPECT_EQ(stuck.count, normal.count);
  EXPECT_TRUE(pc.interrupts_enabled());
}

struct ButtonCase {
  bool button_1;
  bool button_2;
  std::uint8_t mask;
};

class Buttons : public JoystickTest, public testing::WithParamInterface<ButtonCase> {};

TEST_P(Buttons, EitherOrBothButtonsGiveFire) {
  calibrate(WORKED);
  move_to_count(AXIS_X, 100);
  move_to_count(AXIS_Y, 100);
  pc.set_button(0, GetParam().button_1);
  pc.set_button(1, GetParam().button_2);
  poll_joystick(*game);
  EXPECT_EQ(game->moves.input_mask, GetParam().mask);
}

INSTANTIATE_TEST_SUITE_P(Joystick, Buttons,
                         testing::Values(ButtonCase{false, false, 0x00}, ButtonCase{true, false, 0x10},
                                         ButtonCase{false, true, 0x10}, ButtonCase{true, true, 0x10}));

TEST_F(JoystickTest, UpperLeftIsWrongForUpAndCorrectForUpperLeft) {
  calibrate(WORKED);
  move_to_count(AXIS_X, 30);
  move_to_count(AXIS_Y, 30);
  game->moves.expected_move = 0x01;
  host.clear();
  poll_joystick(*game);
  EXPECT_EQ(game->moves.input_mask, 0x03);
  EXPECT_EQ(host.started_tones(), (std::vector<std::uint16_t>{WRONG_TONE_DIVISOR}));

  game->moves.input_mask = 0;
  game->moves.expected_move = 0x03;
  host.clear();
  poll_joystick(*game);
  EXPECT_EQ(host.started_tones(), (std::vector<std::uint16_t>{CORRECT_TONE_DIVISOR}));
}

TEST_F(JoystickTest, AHeldStickSoundsAgainOnlyAfterTheMaskWasCleared) {
  calibrate(WORKED);
  move_to_count(AXIS_X, 30);
  move_to_count(AXIS_Y, 100);
  host.clear();
  poll_joystick(*game);
  poll_joystick(*game);
  EXPECT_EQ(host.started_tones().size(), 1u);
  game->moves.input_mask = 0;
  poll_joystick(*game);
  EXPECT_EQ(game->moves.input_mask, 0x02);
  EXPECT_EQ(host.started_tones().size(), 2u);
  // The poll only ORs bits in: a left-over fire stays.
  game->moves.input_mask = 0x10;
  poll_joystick(*game);
  EXPECT_EQ(game->moves.input_mask, 0x12);
}

TEST_F(JoystickTest, OffOrInADeathSceneThePollReadsNothingAndSoundsNothing) {
  calibrate(WORKED);
  set_stick(-1.0, -1.0);
  pc.set_button(0, true);
  for (bool death : {false, true}) {
    game->joystick.enabled = death;
    game->session.death_scene_active = death;
    host.clear();
    poll_joystick(*game);
    EXPECT_EQ(game->moves.input_mask, 0x00);
    EXPECT_EQ(host.writes_to(GAME_PORT), 0u);
    EXPECT_TRUE(host.speaker.empty());
  }
}

// ---- The start-up question and the calibration ------------------------------

class AskJoystickTest : public testing::Test {
 protected:
  AskJoystickTest() {
    pc.set_hooks(&host);
    pc.set_joystick_connected(true);
  }

  // Runs the question; false when the deadline switched the PC off.
  bool ask() {
    host.start(pc, 30.0);
    try {
      ask_joystick(*game);
    } catch (const platform::PowerOff&) {
      return false;
    }
    return true;
  }

  std::string row(int r) const {
    std::string s;
    for (int c = 0; c < platform::TEXT_COLUMNS; ++c) s += static_cast<char>(pc.text_cell(r, c) & 0xFF);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }

  void type(double seconds, std::vector<std::uint8_t> bytes) {
    host.at(seconds, [bytes](platform::Pc& p) {
      for (std::uint8_t b : bytes) p.push_key_byte(b);
    });
  }
  void stick(double seconds, double x, double y) {
    host.at(seconds, [x, y](platform::Pc& p) { p.set_stick(x, y); });
  }
  void button(double seconds, int b, bool pressed) {
    host.at(seconds, [b, pressed](platform::Pc& p) { p.set_button(b, pressed); });
  }

  // The counts a reading gives with the stick at (x, y).
  StickReading counts_at(double x, double y) {
    pc.set_stick(x, y);
    return {read_joystick_axis(*game, AXIS_X).count, read_joystick_axis(*game, AXIS_Y).count};
  }

  platform::Pc pc;
  ScriptedHost host;
  std::unique_ptr<game::Game> game = std::make_unique<game::Game>(pc);
};

constexpr const char* QUESTION = "Do you wish to use a joystick (Y/N) ? :";

struct AnswerCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
};

class AnswersOtherThanYes : public AskJoystickTest, public testing::WithParamInterface<AnswerCase> {};

TEST_P(AnswersOtherThanYes, LeaveTheJoystickOffAndPrintNothingMore) {
  game->joystick.enabled = true;  // the answer decides, whatever was there
  type(0.0, GetParam().bytes);
  ASSERT_TRUE(ask());
  EXPECT_FALSE(game->joystick.enabled);
  EXPECT_EQ(row(0), QUESTION);
  EXPECT_EQ(row(1), "");
  platform::ScreenCapture screen;
  pc.capture_screen(screen);
  EXPECT_EQ(screen.cursor_row, 0);
  EXPECT_EQ(screen.cursor_column, 40);  // after the question's closing space
  EXPECT_EQ(host.writes_to(GAME_PORT), 0u);
  // The poll then never reads the port.
  poll_joystick(*game);
  EXPECT_EQ(host.writes_to(GAME_PORT), 0u);
}

INSTANTIATE_TEST_SUITE_P(Joystick, AnswersOtherThanYes,
                         testing::Values(AnswerCase{"n", {0x31, 0xB1}}, AnswerCase{"shift_n", {0x2A, 0x31, 0xB1, 0xAA}},
                                         AnswerCase{"enter", {0x1C, 0x9C}}, AnswerCase{"esc", {0x01, 0x81}},
                                         AnswerCase{"arrow", {0xE0, 0x48, 0xE0, 0xC8}}),
                         [](const testing::TestParamInfo<AnswerCase>& info) { return info.param.name; });

struct YesCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
};

class AnswersYes : public AskJoystickTest, public testing::WithParamInterface<YesCase> {};

TEST_P(AnswersYes, CalibrateByThreePressesAndKeepTheReadingsAsTheyCome) {
  type(0.0, GetParam().bytes);
  // A button already held when the first step begins is its press.
  stick(0.0, -1.0, -1.0);
  button(0.0, 0, true);
  button(0.2, 0, false);
  // A key other than Esc during the calibration is read and ignored.
  type(0.3, {0x1E, 0x9E});
  // The stick is in place before the press: a pass reads X before Y.
  stick(0.45, 1.0, 1.0);
  button(0.5, 1, true);
  button(0.6, 1, false);
  stick(0.85, 0.0, 0.0);
  button(0.9, 0, true);
  button(0.9, 1, true);
  std::uint64_t retraces_at_last_release = 0;
  // Released between two retraces: both waits then see a whole retrace.
  host.at(1.01, [&retraces_at_last_release](platform::Pc& p) {
    p.set_button(0, false);
    p.set_button(1, false);
    retraces_at_last_release = p.retrace_count();
  });
  ASSERT_TRUE(ask());
  EXPECT_TRUE(game->joystick.enabled);

  EXPECT_EQ(row(0), std::string(QUESTION) + " Yes");
  EXPECT_EQ(row(1), "Move joystick to the upper left corner and then press fire : OK");
  EXPECT_EQ(row(2), "Move joystick to the lower right corner and then press fire : OK");
  EXPECT_EQ(row(3), "Move joystick to the center position and then press fire : OK");
  EXPECT_EQ(row(4), "");
  platform::ScreenCapture screen;
  pc.capture_screen(screen);
  EXPECT_EQ(screen.cursor_row, 4);
  EXPECT_EQ(screen.cursor_column, 0);
  // Each step ends with the release and two retraces, not before.
  EXPECT_GE(pc.retrace_count(), retraces_at_last_release + 2);
  EXPECT_LT(pc.seconds(), 1.1);

  const JoystickCalibration& c = game->joystick.calibration;
  StickReading upper_left = counts_at(-1.0, -1.0);
  StickReading lower_right = counts_at(1.0, 1.0);
  StickReading centre = counts_at(0.0, 0.0);
  EXPECT_EQ(c.left_x, upper_left.x);
  EXPECT_EQ(c.top_y, upper_left.y);
  EXPECT_EQ(c.right_x, lower_right.x);
  EXPECT_EQ(c.bottom_y, lower_right.y);
  EXPECT_EQ(c.centre_x, centre.x);
  EXPECT_EQ(c.centre_y, centre.y);
  EXPECT_LT(c.left_x, c.centre_x);
  EXPECT_LT(c.centre_x, c.right_x);
}

INSTANTIATE_TEST_SUITE_P(Joystick, AnswersYes,
                         testing::Values(YesCase{"y", {0x15, 0x95}}, YesCase{"shift_y", {0x2A, 0x15, 0x95, 0xAA}}),
                         [](const testing::TestParamInfo<YesCase>& info) { return info.param.name; });

// Esc ends the calibration with the joystick off, so a player who answered
// yes with no stick that answers can play on with the keyboard.
TEST_F(AskJoystickTest, EscEndsTheCalibrationWhenNoStickAnswers) {
  pc.set_joystick_connected(false);
  type(0.0, {0x15, 0x95});
  type(0.5, {0x01, 0x81});
  ASSERT_TRUE(ask());
  EXPECT_FALSE(game->joystick.enabled);
  EXPECT_EQ(row(1), "Move joystick to the upper left corner and then press fire :");
  EXPECT_EQ(row(2), "");
  EXPECT_LT(pc.seconds(), 1.0);
}

TEST_F(AskJoystickTest, EscInALaterStepOrWhileAButtonIsHeldEndsItToo) {
  type(0.0, {0x15, 0x95});
  stick(0.0, -1.0, -1.0);
  button(0.1, 0, true);
  button(0.2, 0, false);
  // The second step's button is held and never released.
  button(0.4, 0, true);
  type(0.8, {0x01, 0x81});
  ASSERT_TRUE(ask());
  EXPECT_FALSE(game->joystick.enabled);
  EXPECT_EQ(row(1), "Move joystick to the upper left corner and then press fire : OK");
  EXPECT_EQ(row(2), "Move joystick to the lower right corner and then press fire :");
  EXPECT_EQ(row(3), "");
}

}  // namespace
}  // namespace flipbook::input
