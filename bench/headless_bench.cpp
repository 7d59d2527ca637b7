// The headless host playing a whole game of the built-in demo: the input log
// demo/perfect_game.log, which wins it, from power-on until the program
// returns to DOS. The figure is virtual seconds played per wall second; its
// anchor is real time (1.0), the speed the player runs at.
//
//   flipbook_bench --benchmark_filter=Headless
//
// Variants:
// - no output at all (what a test run that only looks at the result costs);
// - a screen log to /dev/null: every retrace that may have changed the
//   picture is captured, hashed and written as a line;
// - the mini data set of the tests (flat pictures, small streams) in attract
//   mode for the same virtual time, to show how much of the cost is the
//   demo game's pictures and how much the virtual PC and the game around them.
//
// The input log is read and the mini data set written once, before timing.
// Counters: virtual_s_per_wall_s (virtual seconds played per wall second),
// virtual_s (virtual seconds of one run), retraces (of one run).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "common/input_log.h"
#include "headless/headless_host.h"
#include "support/mini_data.h"
#include "support/test_paths.h"

namespace {

namespace fs = std::filesystem;
using flipbook::headless::HeadlessOptions;
using flipbook::headless::HeadlessResult;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "headless bench: %s\n", what.c_str());
  std::abort();
}

const std::vector<flipbook::common::InputEvent>& perfect_game() {
  static const std::vector<flipbook::common::InputEvent> events =
      flipbook::common::read_input_log(flipbook::test::source_dir() / "demo" / "perfect_game.log");
  return events;
}

// The virtual length of the perfect game, from a first run outside timing.
double perfect_game_seconds() {
  static const double seconds = [] {
    HeadlessOptions options;
    options.builtin_demo = true;
    options.input = perfect_game();
    const HeadlessResult r = flipbook::headless::run_headless(options);
    if (!r.started || !r.returned_to_dos || r.exit_code != 0 || !r.errors.empty()) {
      fail("the perfect game does not play to its end");
    }
    return r.seconds;
  }();
  return seconds;
}

// The mini data set in a folder of its own, removed at exit.
struct MiniDataSet {
  MiniDataSet() : dir(fs::temp_directory_path() / ("flipbook-bench-mini-" + std::to_string(::getpid()))) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    flipbook::test::write_mini_data_set(dir);
  }
  ~MiniDataSet() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path dir;
};

const fs::path& mini_data_dir() {
  static const MiniDataSet set;
  return set.dir;
}

void run(benchmark::State& state, const HeadlessOptions& options, bool to_dos) {
  double virtual_seconds = 0.0;
  HeadlessResult last;
  for (auto _ : state) {
    last = flipbook::headless::run_headless(options);
    virtual_seconds += last.seconds;
  }
  if (!last.started || !last.errors.empty() || (to_dos && !last.returned_to_dos)) {
    state.SkipWithError("the run did not play as it should");
    return;
  }
  state.counters["virtual_s_per_wall_s"] = benchmark::Counter(virtual_seconds, benchmark::Counter::kIsRate);
  state.counters["virtual_s"] = last.seconds;
  state.counters["retraces"] = static_cast<double>(last.retraces);
}

void BM_HeadlessPerfectGame(benchmark::State& state) {
  HeadlessOptions options;
  options.builtin_demo = true;
  options.input = perfect_game();
  run(state, options, true);
}

void BM_HeadlessPerfectGameScreenLog(benchmark::State& state) {
  HeadlessOptions options;
  options.builtin_demo = true;
  options.input = perfect_game();
  options.screen_log = "/dev/null";
  run(state, options, true);
}

void BM_HeadlessMiniAttract(benchmark::State& state) {
  HeadlessOptions options;
  options.data_dir = mini_data_dir();
  options.seconds = perfect_game_seconds();
  run(state, options, false);
}

BENCHMARK(BM_HeadlessPerfectGame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HeadlessPerfectGameScreenLog)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HeadlessMiniAttract)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
