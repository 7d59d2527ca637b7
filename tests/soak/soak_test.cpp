// Soak runs (make soak; not part of make test): the attract mode for a day
// of virtual time, and a thousand games with random input, headless, without
// a crash, a hang or a growth of memory.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <random>
#include <string>

#include "support/mini_data.h"
#include "support/scenario.h"
#include "support/test_paths.h"

namespace flipbook::test {
namespace {

long max_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST(Soak, TheAttractModeRunsForADayOfVirtualTime) {
  auto dir = scratch_dir("soak_attract");
  write_mini_data_set(dir / "data");
  constexpr double DAY = 24.0 * 3600.0;
  auto run = run_scenario(dir / "data", "0.2 tap n\n", DAY, dir / "work");
  EXPECT_TRUE(run.result.started);
  EXPECT_FALSE(run.result.returned_to_dos);
  EXPECT_NEAR(run.result.seconds, DAY, 1.0);
  // The attract cycle kept coming round: a title about every few seconds.
  EXPECT_GT(run.events("attract").size(), 5'000u);
  EXPECT_TRUE(run.events("death").empty());
}

// Random presses of the game's keys, then Esc, which must lead to the ending
// and the return to DOS.
std::string random_game(std::mt19937& rng) {
  const char* keys[] = {"up", "down", "left", "right", "enter", "space", "a"};
  std::string log = "0.2 tap n\n";
  double t = 1.0;
  double end = std::uniform_real_distribution<double>(20.0, 240.0)(rng);
  while (t < end) {
    t += std::uniform_real_distribution<double>(0.02, 1.5)(rng);
    char line[64];
    std::snprintf(line, sizeof line, "%.4f tap %s\n", t, keys[rng() % 7]);
    log += line;
  }
  char esc[64];
  std::snprintf(esc, sizeof esc, "%.4f down esc\n", t + 0.5);
  return log + esc;
}

TEST(Soak, AThousandGamesWithRandomInputEndInOrder) {
  auto dir = scratch_dir("soak_games");
  write_mini_data_set(dir / "data");
  std::mt19937 rng(20261222);
  long rss_after_warm_up = 0;
  for (int game = 0; game < 1000; ++game) {
    std::string input = random_game(rng);
    auto run = run_scenario(dir / "data", input, 400.0, dir / "work");
    ASSERT_TRUE(run.result.returned_to_dos) << "game " << game << " did not end; input:\n" << input;
    ASSERT_EQ(run.result.exit_code, 0) << "game " << game;
    ASSERT_EQ(run.events("ending").size(), 1u) << "game " << game;
    if (game == 99) rss_after_warm_up = max_rss_kib();
  }
  // Memory settles after the first games: no leak per game.
  EXPECT_LE(max_rss_kib(), rss_after_warm_up + 4 * 1024);
}

}  // namespace
}  // namespace flipbook::test
