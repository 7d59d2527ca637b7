// The demo game through the headless host: the attract cycle, a game lost
// without a press, Esc, and the second death scenes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "support/scenario.h"
#include "support/test_paths.h"

namespace flipbook::test {
namespace {

std::string test_name() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

TEST(DemoPlay, TheAttractCycleShowsTheTitleAndPlaysTheFirstLevelAgainAndAgain) {
  auto run = run_scenario(demo_dir(), "0.2 tap n\n", 240.0, scratch_dir(test_name()));
  ASSERT_TRUE(run.result.started) << (run.result.errors.empty() ? "" : run.result.errors[0]);
  auto attract = run.events("attract");
  ASSERT_GE(attract.size(), 2u);
  for (const auto& l : run.events("level")) EXPECT_EQ(l.get("index"), "0");
  for (const auto& c : run.events("check")) {
    // Autoplay takes every directional check and never an ANY_INPUT one.
    EXPECT_EQ(c.get("jump"), c.get("expected") == "20" ? "0" : "1") << c.text;
  }
  EXPECT_TRUE(run.events("death").empty());
  EXPECT_TRUE(run.events("tone").empty());  // nothing sounds in attract mode
  EXPECT_FALSE(run.events("hero").empty());
}

TEST(DemoPlay, AGameWithoutAPressLosesThreeLivesAndGoesBackToTheAttractMode) {
  auto run = run_scenario(demo_dir(), "0.2 tap n\n5.0 tap space\n", 400.0, scratch_dir(test_name()));
  auto deaths = run.events("death");
  ASSERT_GE(deaths.size(), 3u);
  EXPECT_EQ(deaths[2].get("lives"), "0");
  bool attract_after = false;
  for (const auto& a : run.events("attract")) attract_after |= a.seconds > deaths[2].seconds;
  EXPECT_TRUE(attract_after);
  // Each death replays the same level.
  for (const auto& l : run.events("level")) {
    if (l.seconds > deaths[0].seconds && l.seconds < deaths[2].seconds) {
      EXPECT_EQ(l.get("replay"), "1");
    }
  }
}

TEST(DemoPlay, EscLeadsToTheEndingAndTheReturnToDos) {
  auto run = run_scenario(demo_dir(), "0.2 tap n\n5.0 tap space\n20.0 down esc\n", 120.0, scratch_dir(test_name()));
  ASSERT_TRUE(run.result.returned_to_dos);
  EXPECT_EQ(run.result.exit_code, 0);
  EXPECT_EQ(run.events("ending").size(), 1u);
}

}  // namespace
}  // namespace flipbook::test

namespace flipbook::test {
namespace {

// The perfect game's log, read from demo/perfect_game.log, up to (and with)
// the first door of the first level `level` ("r24"), and whether that
// level plays mirrored (as the log's comment on the level says).
struct LogToFirstDoor {
  std::string log;
  bool found = false;
  bool mirrored = false;
};
LogToFirstDoor perfect_log_to_first_door(const std::string& level) {
  std::ifstream in(source_dir() / "demo" / "perfect_game.log");
  LogToFirstDoor result;
  bool in_level = false;
  for (std::string line; std::getline(in, line);) {
    result.log += line + "\n";
    if (!in_level && line.find(" level " + level + " ") != std::string::npos) {
      in_level = true;
      result.mirrored = line.find(", mirrored") != std::string::npos;
    } else if (in_level &&
               (line.find(" tap left ") != std::string::npos || line.find(" tap right ") != std::string::npos)) {
      result.found = true;
      break;
    }
  }
  return result;
}

TEST(DemoPlay, ADeathInTheIceCavernAfterItsFirstDoorPlaysTheSecondDeathScene) {
  // The game is perfect up to r24's first door, behind which the level
  // selects its second death scene; then nothing is pressed.
  const LogToFirstDoor perfect = perfect_log_to_first_door("r24");
  ASSERT_TRUE(perfect.found) << "demo/perfect_game.log has no door in r24";
  auto run = run_scenario(demo_dir(), perfect.log, 300.0, scratch_dir(test_name()));
  auto deaths = run.events("death");
  ASSERT_FALSE(deaths.empty());
  EXPECT_EQ(deaths[0].get("variant"), "2");
  bool r26 = false;
  for (const auto& f : run.events("file")) r26 |= f.get("name") == "r26.rlc" && f.get("bytes") != "";
  EXPECT_TRUE(r26);
  // The level after the death is r24 again, mirrored as it was.
  std::optional<TraceLine> replay;
  for (const auto& l : run.events("level"))
    if (l.seconds > deaths[0].seconds && !replay) replay = l;
  ASSERT_TRUE(replay.has_value());
  EXPECT_EQ(replay->get("index"), "4");
  EXPECT_EQ(replay->get("replay"), "1");
  EXPECT_EQ(replay->get("mirror"), perfect.mirrored ? "1" : "0");
}

}  // namespace
}  // namespace flipbook::test
