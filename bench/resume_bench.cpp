// Loading a save and a rewind step: the machine replayed from power-on to a
// moment, unseen, then one retrace on from there, as the player does at a
// quick load or at each step of a rewind (the player's replay draws, logs
// and sounds nothing before the moment either). The save is of the demo's
// perfect game (demo/perfect_game.log) at a quarter, half, three quarters
// and the end of it; the figure at the end is what a load or a rewind step
// costs late in a whole game.
//
//   flipbook_bench --benchmark_filter=Resume
//
// Counters: at_s (the saved moment, virtual seconds), virtual_s_per_wall_s
// (virtual seconds replayed per wall second). The save is made and read once,
// before timing; each run loads the data set as a resumed headless run does.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/input_log.h"
#include "common/save_file.h"
#include "headless/headless_host.h"
#include "support/test_paths.h"

namespace {

using flipbook::headless::HeadlessOptions;

const std::vector<flipbook::common::InputEvent>& game() {
  static const std::vector<flipbook::common::InputEvent> events =
      flipbook::common::read_input_log(flipbook::test::source_dir() / "demo" / "perfect_game.log");
  return events;
}

// The perfect game's length, and its save at `percent` of it.
double game_seconds() {
  static const double seconds = [] {
    HeadlessOptions options;
    options.builtin_demo = true;
    options.input = game();
    return flipbook::headless::run_headless(options).seconds;
  }();
  return seconds;
}

flipbook::common::SaveFile save_at(int percent) {
  const std::string path = "/tmp/flipbook-bench-resume-" + std::to_string(percent) + ".save";
  HeadlessOptions options;
  options.builtin_demo = true;
  options.input = game();
  // A moment a little before the end for 100 %: the program has returned to
  // DOS at the end itself.
  options.save_at_clock = static_cast<std::uint64_t>(game_seconds() * (percent == 100 ? 0.999 : percent / 100.0) *
                                                     flipbook::platform::PIT_HZ);
  options.save_file = path;
  const auto result = flipbook::headless::run_headless(options);
  if (!result.errors.empty()) {
    std::fprintf(stderr, "resume bench: %s\n", result.errors.front().c_str());
    std::abort();
  }
  flipbook::common::SaveFile save = flipbook::common::read_save_file(path);
  std::remove(path.c_str());
  return save;
}

void BM_ResumeAt(benchmark::State& state) {
  const flipbook::common::SaveFile save = save_at(static_cast<int>(state.range(0)));
  HeadlessOptions options;
  options.builtin_demo = true;
  options.resume = save;
  options.seconds = static_cast<double>(save.at_clock) / flipbook::platform::PIT_HZ + 1.0 / 60;
  double replayed = 0.0;
  for (auto _ : state) {
    const auto result = flipbook::headless::run_headless(options);
    if (!result.started || !result.errors.empty()) {
      state.SkipWithError("the resume did not start");
      return;
    }
    replayed += result.seconds;
  }
  state.counters["at_s"] = static_cast<double>(save.at_clock) / flipbook::platform::PIT_HZ;
  state.counters["virtual_s_per_wall_s"] = benchmark::Counter(replayed, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_ResumeAt)->Arg(25)->Arg(50)->Arg(75)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
