// The joystick question and calibration at start-up, end to end through the
// headless host: answered with the keyboard, calibrated with the stick, and
// then the stick playing the game.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/mini_data.h"
#include "support/scenario.h"
#include "support/test_paths.h"

namespace flipbook::test {
namespace {

std::string test_name() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

headless::HeadlessOptions with_joystick() {
  headless::HeadlessOptions options;
  options.joystick_connected = true;
  return options;
}

// "y", then the three calibration presses: upper left, lower right, centre.
const char* CALIBRATION =
    "0.2 tap y\n"
    "0.5 stick -1 -1\n0.6 button 1 down\n0.7 button 1 up\n"
    "1.0 stick 1 1\n1.1 button 1 down\n1.2 button 1 up\n"
    "1.5 stick 0 0\n1.6 button 2 down\n1.7 button 2 up\n";

TEST(JoystickDialogue, YesAndThreePressesCalibrateTheStickInOrder) {
  auto dir = scratch_dir(test_name());
  write_mini_data_set(dir / "data");
  auto run = run_scenario(dir / "data", CALIBRATION, 4.0, dir / "work", with_joystick());
  auto j = run.events("joystick");
  ASSERT_EQ(j.size(), 1u);
  EXPECT_EQ(j[0].get("enabled"), "1");
  int left = std::atoi(j[0].get("left").c_str());
  int right = std::atoi(j[0].get("right").c_str());
  int centre_x = std::atoi(j[0].get("centre_x").c_str());
  int top = std::atoi(j[0].get("top").c_str());
  int bottom = std::atoi(j[0].get("bottom").c_str());
  int centre_y = std::atoi(j[0].get("centre_y").c_str());
  EXPECT_LT(left, centre_x);
  EXPECT_LT(centre_x, right);
  EXPECT_LT(top, centre_y);
  EXPECT_LT(centre_y, bottom);
  // The game went on to the attract mode after the calibration.
  EXPECT_FALSE(run.events("attract").empty());
}

TEST(JoystickDialogue, ALogThatMovesTheStickPlugsOneInByItself) {
  auto dir = scratch_dir(test_name());
  write_mini_data_set(dir / "data");
  auto run = run_scenario(dir / "data", CALIBRATION, 4.0, dir / "work");
  auto j = run.events("joystick");
  ASSERT_EQ(j.size(), 1u);
  EXPECT_EQ(j[0].get("enabled"), "1");
}

TEST(JoystickDialogue, AnyOtherAnswerLeavesTheJoystickOff) {
  auto dir = scratch_dir(test_name());
  write_mini_data_set(dir / "data");
  for (const char* key : {"n", "enter", "esc"}) {
    auto run = run_scenario(dir / "data", std::string("0.2 tap ") + key + "\n", 2.0, dir / key, with_joystick());
    auto j = run.events("joystick");
    ASSERT_EQ(j.size(), 1u) << key;
    EXPECT_EQ(j[0].get("enabled"), "0");
  }
}

TEST(JoystickDialogue, EscEndsACalibrationThatNoStickAnswers) {
  auto dir = scratch_dir(test_name());
  write_mini_data_set(dir / "data");
  // No stick connected: the question is answered yes, then Esc.
  auto run = run_scenario(dir / "data", "0.2 tap y\n1.0 tap esc\n", 4.0, dir / "work");
  auto j = run.events("joystick");
  ASSERT_EQ(j.size(), 1u);
  EXPECT_EQ(j[0].get("enabled"), "0");
  EXPECT_FALSE(run.events("attract").empty());
}

TEST(JoystickDialogue, TheCalibratedStickPlaysTheGame) {
  auto dir = scratch_dir(test_name());
  write_mini_data_set(dir / "data");
  // Space leaves the attract mode; the stick held up answers the first check.
  auto run = run_scenario(dir / "data", std::string(CALIBRATION) + "7.0 tap space\n7.5 stick 0 -1\n", 16.0,
                          dir / "work", with_joystick());
  bool up_checked = false;
  for (const auto& c : run.events("check")) {
    if (c.seconds > 7.0 && c.get("input") == "01") up_checked = c.get("jump") == "1";
  }
  EXPECT_TRUE(up_checked);
}

}  // namespace
}  // namespace flipbook::test
