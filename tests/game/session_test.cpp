// Whole games on a small data set made with the project's tools, through the
// headless host: attract mode, a perfect game, deaths and replays, game over,
// Esc and the ending.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "common/png_image.h"
#include "support/mini_data.h"
#include "support/scenario.h"
#include "support/test_paths.h"

namespace flipbook::test {
namespace {

std::string test_name() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

TEST(Session, AttractModePlaysTheFirstLevelOverAndOver) {
  auto dir = scratch_dir(test_name());
  write_mini_data_set(dir / "data");
  auto run = run_scenario(dir / "data", "0.2 tap n\n", 30.0, dir / "work");
  EXPECT_FALSE(run.result.returned_to_dos);
  auto attract = run.events("attract");
  ASSERT_GE(attract.size(), 3u);
  for (const auto& level : run.events("level")) {
    EXPECT_EQ(level.get("index"), "0");
    EXPECT_EQ(level.get("mirror"), "0");  // no game yet: unmirrored
  }
  // Autoplay takes every check.
  for (const auto& check : run.events("check")) EXPECT_EQ(check.get("jump"), "1");
  EXPECT_TRUE(run.events("score").empty());
}

TEST(Session, APerfectGamePlaysFifteenLevelsAndEndsWithTheScore) {
  auto dir = scratch_dir(test_name());
  write_mini_data_set(dir / "data");
  // Space leaves the attract mode; Up held through the game answers every check.
  auto run = run_scenario(dir / "data", "0.2 tap n\n5.0 tap space\n5.5 down up\n", 600.0, dir / "work");
  ASSERT_TRUE(run.result.returned_to_dos) << "stopped at " << run.result.seconds;
  EXPECT_EQ(run.result.exit_code, 0);
  std::vector<std::string> order;
  std::vector<std::string> mirrors;
  for (const auto& level : run.events("level")) {
    if (level.seconds < 5.0) continue;  // the attract level before the key
    order.push_back(level.get("index"));
    mirrors.push_back(level.get("mirror"));
  }
  std::vector<std::string> expected = {"0", "1", "2", "1", "2", "3", "4", "3", "4", "5", "6", "5", "6", "7", "8"};
  EXPECT_EQ(order, expected);
  ASSERT_EQ(mirrors.size(), 15u);
  for (auto [a, b] : {std::pair{1, 3}, {2, 4}, {5, 7}, {6, 8}, {9, 11}, {10, 12}}) {
    EXPECT_NE(mirrors[static_cast<std::size_t>(a)], mirrors[static_cast<std::size_t>(b)]) << a << " " << b;
  }
  auto ending = run.events("ending");
  ASSERT_EQ(ending.size(), 1u);
  EXPECT_EQ(ending[0].get("score"), "1500");
  EXPECT_TRUE(run.events("death").empty());
}

}  // namespace
}  // namespace flipbook::test

namespace flipbook::test {
namespace {

// Leaves the attract mode at 5 s with a typed key; `hold` (a key name) is
// held from 5.5 s on, or nothing is pressed when it is empty.
std::string game_input(const std::string& hold = "") {
  std::string log = "0.2 tap n\n5.0 tap space\n";
  if (!hold.empty()) log += "5.5 down " + hold + "\n";
  return log;
}

TEST(Session, AMissingMoveCostsALifeAndReplaysTheSameLevelThenGameOver) {
  auto dir = scratch_dir(test_name());
  write_mini_data_set(dir / "data");
  auto run = run_scenario(dir / "data", game_input(), 120.0, dir / "work");
  auto deaths = run.events("death");
  ASSERT_GE(deaths.size(), 3u);
  EXPECT_EQ(deaths[0].get("lives"), "2");
  EXPECT_EQ(deaths[1].get("lives"), "1");
  EXPECT_EQ(deaths[2].get("lives"), "0");
  for (const auto& d : deaths) EXPECT_EQ(d.get("variant"), "1");
  // Each replay is the same level with the same mirroring.
  std::vector<TraceLine> levels;
  for (const auto& l : run.events("level"))
    if (l.seconds > deaths[0].seconds && l.seconds < deaths[2].seconds) levels.push_back(l);
  ASSERT_EQ(levels.size(), 2u);
  for (const auto& l : levels) {
    EXPECT_EQ(l.get("replay"), "1");
    EXPECT_EQ(l.get("index"), "0");
  }
  // Game over: back to the title, and the next game starts with 0 points and
  // three lives (the panel of the first level of the next game shows them).
  bool attract_after = false;
  for (const auto& a : run.events("attract")) attract_after |= a.seconds > deaths[2].seconds;
  EXPECT_TRUE(attract_after);
  EXPECT_TRUE(run.events("ending").empty());
}

TEST(Session, AWrongMoveCostsALife) {
  auto dir = scratch_dir(test_name());
  write_mini_data_set(dir / "data");
  auto run = run_scenario(dir / "data", game_input("down"), 20.0, dir / "work");
  auto checks = run.events("check");
  ASSERT_FALSE(checks.empty());
  bool wrong_seen = false;
  for (const auto& c : checks) {
    if (c.seconds < 5.0) continue;
    EXPECT_EQ(c.get("jump"), "0");
    wrong_seen |= c.get("input") == "04";
  }
  EXPECT_TRUE(wrong_seen);
  EXPECT_FALSE(run.events("death").empty());
}

TEST(Session, TheSecondDeathSceneIsPlayedOnlyAfterItIsSelected) {
  auto dir = scratch_dir(test_name());
  MiniDataOptions options;
  options.level_scripts[0] = "  SELECT_DEATH_SCENE_2\n" + default_level_script();
  options.second_death_scene[0] = true;
  write_mini_data_set(dir / "data", options);
  auto run = run_scenario(dir / "data", game_input(), 30.0, dir / "work");
  auto deaths = run.events("death");
  ASSERT_FALSE(deaths.empty());
  EXPECT_EQ(deaths[0].get("variant"), "2");
}

TEST(Session, EscInALevelShowsTheEndingWithTheScoreAndReturnsToDos) {
  auto dir = scratch_dir(test_name());
  write_mini_data_set(dir / "data");
  // Up held wins the first levels; Esc pressed later ends the game.
  auto run = run_scenario(dir / "data", game_input("up") + "14.0 down esc\n", 120.0, dir / "work");
  ASSERT_TRUE(run.result.returned_to_dos);
  EXPECT_EQ(run.result.exit_code, 0);
  auto ending = run.events("ending");
  ASSERT_EQ(ending.size(), 1u);
  auto scores = run.events("score");
  ASSERT_FALSE(scores.empty());
  EXPECT_EQ(ending[0].get("score"), scores.back().get("value"));
  EXPECT_LT(run.events("level").size(), 10u);
  EXPECT_EQ(run.events("exit").back().get("code"), "0");
}

TEST(Session, EscInADeathSceneShowsTheEnding) {
  auto dir = scratch_dir(test_name());
  write_mini_data_set(dir / "data");
  auto first = run_scenario(dir / "data", game_input(), 40.0, dir / "probe");
  auto deaths = first.events("death");
  ASSERT_FALSE(deaths.empty());
  // Esc just after the first death scene began (the run is deterministic).
  char esc[64];
  std::snprintf(esc, sizeof esc, "%.6f down esc\n", deaths[0].seconds + 0.05);
  auto run = run_scenario(dir / "data", game_input() + esc, 60.0, dir / "work");
  ASSERT_TRUE(run.result.returned_to_dos);
  ASSERT_EQ(run.events("ending").size(), 1u);
  EXPECT_EQ(run.events("ending")[0].get("score"), "0");
  EXPECT_EQ(run.events("death").size(), 1u);
}

TEST(Session, InAMirroredLevelOnlyTheSwappedDirectionWins) {
  auto dir = scratch_dir(test_name());
  MiniDataOptions options;
  for (auto& s : options.level_scripts) s = default_level_script("right");
  write_mini_data_set(dir / "data", options);
  for (const std::string held : {"right", "left"}) {
    auto run = run_scenario(dir / "data", game_input(held), 200.0, dir / ("work-" + held));
    int checked = 0;
    std::string mirror;
    std::size_t next_level = 0;
    auto levels = run.events("level");
    double game_over = 1e9;  // the attract mode after it takes every check by itself
    for (const auto& a : run.events("attract"))
      if (a.seconds > 5.0 && a.seconds < game_over) game_over = a.seconds;
    for (const auto& c : run.events("check")) {
      if (c.seconds < 5.0 || c.seconds > game_over) continue;
      while (next_level < levels.size() && levels[next_level].seconds < c.seconds)
        mirror = levels[next_level++].get("mirror");
      // Right is wanted as stored; mirrored, the check wants left.
      bool wins = (held == "right") == (mirror == "0");
      EXPECT_EQ(c.get("jump"), wins ? "1" : "0") << held << " at " << c.seconds;
      EXPECT_EQ(c.get("expected"), mirror == "0" ? "08" : "02");
      ++checked;
    }
    EXPECT_GE(checked, 3);
  }
}

// The first game's sequence is built at start-up, just after the joystick
// question is answered: the moment of the answer decides the random bits.
TEST(Session, TheSequenceVariesWithTheMomentOfStartUp) {
  auto dir = scratch_dir(test_name());
  write_mini_data_set(dir / "data");
  std::set<std::string> firsts;
  for (int k = 0; k < 12; ++k) {
    char log[128];
    std::snprintf(log, sizeof log, "%.4f tap n\n6.0 tap space\n", 0.2 + 0.0137 * k);
    auto run = run_scenario(dir / "data", log, 14.0, dir / ("work" + std::to_string(k)));
    for (const auto& l : run.events("level")) {
      if (l.seconds > 6.0) {
        firsts.insert(l.get("mirror"));
        break;
      }
    }
  }
  EXPECT_EQ(firsts.size(), 2u);
}

}  // namespace
}  // namespace flipbook::test

namespace flipbook::test {
namespace {

TEST(Session, ATypedKeyStartsTheGameInPlaceWithoutReadingAFile) {
  auto dir = scratch_dir(test_name());
  write_mini_data_set(dir / "data");
  // The key comes while the attract level plays (it starts at about 4.1 s).
  auto run = run_scenario(dir / "data", "0.2 tap n\n6.0 tap space\n", 20.0, dir / "work");
  double key = 6.0;
  const TraceLine* game_level = nullptr;
  for (const auto& l : run.trace) {
    if (l.event == "level" && l.seconds > key) {
      game_level = &l;
      break;
    }
  }
  ASSERT_NE(game_level, nullptr);
  for (const auto& l : run.trace) {
    if (l.seconds > key && l.seconds < game_level->seconds) {
      EXPECT_NE(l.event, "file") << l.text;
      EXPECT_NE(l.event, "stream") << l.text;
      EXPECT_NE(l.event, "attract");
    }
  }
  // The panel came first, with the new game's score and lives.
  auto panels = run.events("panel");
  ASSERT_FALSE(panels.empty());
  EXPECT_EQ(panels[0].get("score"), "0");
  EXPECT_EQ(panels[0].get("lives"), "3");
  EXPECT_LT(panels[0].seconds, game_level->seconds);
}

TEST(Session, TheAttractLevelShowsTheBannerOverItsPictures) {
  auto dir = scratch_dir(test_name());
  write_mini_data_set(dir / "data");
  auto probe = run_scenario(dir / "data", "0.2 tap n\n", 12.0, dir / "probe");
  auto levels = probe.events("level");
  ASSERT_FALSE(levels.empty());
  // A picture of the attract level, after its band transition (1.6 s).
  double at = levels[0].seconds + 2.0;
  headless::HeadlessOptions options;
  options.png_at = {at};
  options.png_dir = dir / "png";
  run_scenario(dir / "data", "0.2 tap n\n", at + 0.1, dir / "work", options);
  char name[64];
  std::snprintf(name, sizeof name, "at-%.3f.png", at);
  auto png = common::read_png(dir / "png" / name);
  ASSERT_TRUE(png.ok) << png.error;
  ASSERT_TRUE(png.image.is_indexed());
  const auto& px = png.image.indices;
  // The banner covers rows 5 to 38 and pixels 40 to 279 in colours 0 and 1
  // (the test banner is a checker of 8-pixel cells); around it the frame.
  for (int y : {5, 20, 38}) {
    for (int x : {40, 100, 279}) {
      std::uint8_t v = px[static_cast<std::size_t>(y * 320 + x)];
      EXPECT_TRUE(v == 0 || v == 1) << x << "," << y << " is " << int(v);
    }
    // Its rightmost four pixels are always set.
    EXPECT_EQ(px[static_cast<std::size_t>(y * 320 + 276)], 1);
  }
  EXPECT_GT(px[static_cast<std::size_t>(4 * 320 + 100)], 1);   // above it, the frame's colour
  EXPECT_GT(px[static_cast<std::size_t>(100 * 320 + 20)], 1);  // beside the bar's rows, too
}

}  // namespace
}  // namespace flipbook::test
