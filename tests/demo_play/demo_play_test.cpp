// The demo game through the headless host: the attract cycle, a game lost
// without a press, Esc, and the second death scenes.
#include <gtest/gtest.h>

#include <filesystem>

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
