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
//
// And the two steps of a screen-log line for a changed picture, on a random
// picture: Pc::capture_screen (four planes to 64,000 colour indices), next to
// memcpy of the 64,000 bytes it writes; common::screen_hash (FNV-1a), next to
// the textbook FNV-1a loop, one byte after the other, over the same bytes;
// and common::picture_hashes, sixteen pictures at once, per picture; and
// common::plane_picture_hashes from planes, also for pictures that are the
// same at the top; and the screen log writer's changed lines of a picture,
// made and applied.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "common/input_log.h"
#include "common/screen_image.h"
#include "headless/changed_lines.h"
#include "headless/headless_host.h"
#include "platform/pc.h"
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

// A PC in mode 0Dh whose four planes hold random bytes, showing page 0.
std::unique_ptr<flipbook::platform::Pc> random_screen_pc() {
  auto pc = std::make_unique<flipbook::platform::Pc>();
  pc->bios_set_mode(0x0D);
  std::mt19937 rng(3);
  std::vector<std::uint8_t> bytes(flipbook::platform::VIDEO_PLANE_SIZE);
  for (int p = 0; p < 4; ++p) {
    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
    pc->out8(0x3C4, 0x02);
    pc->out8(0x3C5, static_cast<std::uint8_t>(1u << p));
    pc->vram_write_block(0, bytes);
  }
  return pc;
}

void BM_HeadlessScreenCapture(benchmark::State& state) {
  const auto pc = random_screen_pc();
  auto capture = std::make_unique<flipbook::platform::ScreenCapture>();
  for (auto _ : state) {
    pc->capture_screen(*capture);
    benchmark::DoNotOptimize(capture->pixels.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 64'000);
}

void BM_HeadlessScreenCaptureMemcpy(benchmark::State& state) {
  const auto pc = random_screen_pc();
  auto capture = std::make_unique<flipbook::platform::ScreenCapture>();
  pc->capture_screen(*capture);
  std::vector<std::uint8_t> copy(capture->pixels.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), capture->pixels.data(), copy.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 64'000);
}

void BM_HeadlessScreenHash(benchmark::State& state) {
  const auto pc = random_screen_pc();
  auto capture = std::make_unique<flipbook::platform::ScreenCapture>();
  pc->capture_screen(*capture);
  for (auto _ : state) {
    benchmark::DoNotOptimize(capture->pixels.data());
    benchmark::DoNotOptimize(flipbook::common::screen_hash(*capture));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 64'000);
}

void BM_HeadlessScreenHashTextbook(benchmark::State& state) {
  const auto pc = random_screen_pc();
  auto capture = std::make_unique<flipbook::platform::ScreenCapture>();
  pc->capture_screen(*capture);
  std::uint64_t first = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(capture->pixels.data());
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (std::uint8_t b : capture->pixels) hash = (hash ^ b) * 0x100000001b3ULL;
    benchmark::DoNotOptimize(hash);
    first = hash;
  }
  if (first != flipbook::common::screen_hash(*capture)) state.SkipWithError("the two hashes differ");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 64'000);
}

// common::picture_hashes over sixteen random pictures; the time is per
// picture, next to BM_HeadlessScreenHash's one picture.
void BM_HeadlessScreenHashSixteen(benchmark::State& state) {
  std::mt19937 rng(9);
  std::vector<std::unique_ptr<flipbook::platform::ScreenCapture>> captures;
  std::vector<const flipbook::common::Pixels*> pictures;
  for (std::size_t i = 0; i < flipbook::common::PICTURE_HASH_LANES; ++i) {
    captures.push_back(std::make_unique<flipbook::platform::ScreenCapture>());
    captures.back()->mode = flipbook::platform::VideoMode::graphics_320x200;
    for (auto& p : captures.back()->pixels) p = static_cast<std::uint8_t>(rng() & 15);
    pictures.push_back(&captures.back()->pixels);
  }
  std::vector<std::uint64_t> hashes(pictures.size());
  for (auto _ : state) {
    flipbook::common::picture_hashes(pictures, hashes);
    benchmark::DoNotOptimize(hashes.data());
    benchmark::ClobberMemory();
  }
  if (hashes[5] != flipbook::common::screen_hash(*captures[5])) state.SkipWithError("the hashes differ");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * pictures.size()));
  state.counters["us_per_picture"] = benchmark::Counter(static_cast<double>(state.iterations() * pictures.size()) / 1e6,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// What the screen log's writer does for a picture instead: the game's
// thread copies the planes shown (Pc::capture_planes), and the pixels are
// made block by block where sixteen pictures are hashed
// (common::plane_picture_hashes); per picture, next to the two above.
void BM_HeadlessScreenCapturePlanes(benchmark::State& state) {
  const auto pc = random_screen_pc();
  auto capture = std::make_unique<flipbook::platform::PlaneCapture>();
  for (auto _ : state) {
    pc->capture_planes(*capture);
    benchmark::DoNotOptimize(capture->planes.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 32'000);
}

// common::plane_picture_hashes over `pictures` in the timing loop, per
// picture; the last picture's hash checked against the textbook loop over
// its pixels.
void time_plane_hashes(benchmark::State& state, const std::vector<const flipbook::platform::PlaneCapture*>& pictures) {
  std::vector<std::uint64_t> hashes(pictures.size());
  for (auto _ : state) {
    flipbook::common::plane_picture_hashes(pictures, hashes);
    benchmark::DoNotOptimize(hashes.data());
    benchmark::ClobberMemory();
  }
  std::vector<std::uint8_t> pixels(64'000);
  const auto& q = pictures.back()->planes;
  flipbook::platform::expand_plane_bytes(q[0].data(), q[1].data(), q[2].data(), q[3].data(),
                                         flipbook::platform::PlaneCapture::BYTES, pixels.data());
  if (hashes.back() != flipbook::common::textbook_fnv1a(pixels.data(), pixels.size())) {
    state.SkipWithError("the hashes differ");
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * pictures.size()));
  state.counters["us_per_picture"] = benchmark::Counter(static_cast<double>(state.iterations() * pictures.size()) / 1e6,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The same for a batch of state.range(0) pictures (the writer's last batch
// may hold fewer than sixteen; a batch costs the same whatever it holds).
void BM_HeadlessScreenHashSixteenPlanes(benchmark::State& state) {
  std::mt19937 rng(9);
  std::vector<std::unique_ptr<flipbook::platform::PlaneCapture>> captures;
  std::vector<const flipbook::platform::PlaneCapture*> pictures;
  const auto count = static_cast<std::size_t>(state.range(0));
  for (std::size_t i = 0; i < count; ++i) {
    captures.push_back(std::make_unique<flipbook::platform::PlaneCapture>());
    captures.back()->mode = flipbook::platform::VideoMode::graphics_320x200;
    for (auto& plane : captures.back()->planes) {
      for (auto& b : plane) b = static_cast<std::uint8_t>(rng());
    }
    pictures.push_back(captures.back().get());
  }
  time_plane_hashes(state, pictures);
}

// Sixteen pictures that are the same in their first state.range(0) plane
// bytes (as the pictures of a batch often are at the top of the screen:
// 1,255 on average in the perfect game) and random after it, per picture.
void BM_HeadlessScreenHashSixteenPlanesSharedTop(benchmark::State& state) {
  std::mt19937 rng(9);
  const auto same = static_cast<std::size_t>(state.range(0));
  std::vector<std::unique_ptr<flipbook::platform::PlaneCapture>> captures;
  std::vector<const flipbook::platform::PlaneCapture*> pictures;
  for (std::size_t i = 0; i < flipbook::common::PICTURE_HASH_LANES; ++i) {
    captures.push_back(std::make_unique<flipbook::platform::PlaneCapture>());
    captures.back()->mode = flipbook::platform::VideoMode::graphics_320x200;
    for (std::size_t p = 0; p < 4; ++p) {
      auto& plane = captures.back()->planes[p];
      for (std::size_t at = 0; at < plane.size(); ++at) {
        plane[at] = at < same ? captures.front()->planes[p][at] : static_cast<std::uint8_t>(rng());
      }
    }
    pictures.push_back(captures.back().get());
  }
  time_plane_hashes(state, pictures);
}

// Sixteen random pictures out of the caches: each round takes the next
// sixteen of 96 (3 MB of planes, more than the screen log writer's slots),
// as the writer finds its batches.
void BM_HeadlessScreenHashSixteenPlanesCold(benchmark::State& state) {
  std::mt19937 rng(9);
  constexpr std::size_t SETS = 6;
  std::vector<std::unique_ptr<flipbook::platform::PlaneCapture>> captures;
  for (std::size_t i = 0; i < SETS * flipbook::common::PICTURE_HASH_LANES; ++i) {
    captures.push_back(std::make_unique<flipbook::platform::PlaneCapture>());
    captures.back()->mode = flipbook::platform::VideoMode::graphics_320x200;
    for (auto& plane : captures.back()->planes) {
      for (auto& b : plane) b = static_cast<std::uint8_t>(rng());
    }
  }
  std::vector<std::vector<const flipbook::platform::PlaneCapture*>> batches(SETS);
  for (std::size_t i = 0; i < captures.size(); ++i) {
    batches[i / flipbook::common::PICTURE_HASH_LANES].push_back(captures[i].get());
  }
  std::vector<std::uint64_t> hashes(flipbook::common::PICTURE_HASH_LANES);
  std::size_t next = 0;
  for (auto _ : state) {
    flipbook::common::plane_picture_hashes(batches[next], hashes);
    next = (next + 1) % SETS;
    benchmark::DoNotOptimize(hashes.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * hashes.size()));
  state.counters["us_per_picture"] = benchmark::Counter(static_cast<double>(state.iterations() * hashes.size()) / 1e6,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The screen log writer's two steps around the hash, on one core: the
// game's thread's lines of a picture that differ from the one before
// (headless::append_changed_lines), and the writer's making of the picture
// from them (apply_changed_lines), for pictures of which state.range(0) in
// a hundred lines changed (29 in the perfect game), per picture.
void BM_HeadlessScreenChangedLines(benchmark::State& state) {
  using flipbook::headless::LINE_BYTES;
  using flipbook::headless::PICTURE_LINES;
  std::mt19937 rng(9);
  constexpr std::size_t PICTURES = flipbook::common::PICTURE_HASH_LANES;
  std::vector<std::unique_ptr<flipbook::platform::PlaneCapture>> pictures;
  pictures.push_back(std::make_unique<flipbook::platform::PlaneCapture>());
  for (auto& plane : pictures.back()->planes) {
    for (auto& b : plane) b = static_cast<std::uint8_t>(rng());
  }
  const auto percent = static_cast<std::size_t>(state.range(0));
  while (pictures.size() <= PICTURES) {
    pictures.push_back(std::make_unique<flipbook::platform::PlaneCapture>(*pictures.back()));
    for (std::size_t k = 0; k < PICTURE_LINES; ++k) {
      if (rng() % 100 < percent) {
        pictures.back()->planes[k / (PICTURE_LINES / 4)][k % (PICTURE_LINES / 4) * LINE_BYTES] ^= 1;
      }
    }
  }
  flipbook::headless::LineBuffer lines(PICTURES, PICTURES * PICTURE_LINES * LINE_BYTES);
  std::vector<flipbook::headless::LineMask> masks(PICTURES);
  std::vector<std::unique_ptr<flipbook::platform::PlaneCapture>> made;
  for (std::size_t i = 0; i <= PICTURES; ++i)
    made.push_back(std::make_unique<flipbook::platform::PlaneCapture>(*pictures[0]));
  for (auto _ : state) {
    lines.clear();
    for (std::size_t i = 0; i < PICTURES; ++i) {
      flipbook::headless::append_changed_lines(pictures[i].get(), *pictures[i + 1], masks[i], lines);
    }
    const std::uint8_t* at = lines.data();
    for (std::size_t i = 0; i < PICTURES; ++i) {
      at = flipbook::headless::apply_changed_lines(made[i].get(), masks[i], at, *made[i + 1]);
    }
    benchmark::DoNotOptimize(made.back()->planes.data());
    benchmark::ClobberMemory();
  }
  if (std::memcmp(made.back()->planes.data(), pictures.back()->planes.data(), sizeof made.back()->planes) != 0) {
    state.SkipWithError("the pictures made differ");
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * PICTURES));
  state.counters["us_per_picture"] = benchmark::Counter(static_cast<double>(state.iterations() * PICTURES) / 1e6,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_HeadlessPerfectGame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HeadlessPerfectGameScreenLog)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HeadlessMiniAttract)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HeadlessScreenCapture)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HeadlessScreenCaptureMemcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HeadlessScreenHash)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HeadlessScreenHashTextbook)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HeadlessScreenHashSixteen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HeadlessScreenCapturePlanes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HeadlessScreenHashSixteenPlanes)->Arg(16)->Arg(4)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HeadlessScreenHashSixteenPlanesCold)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HeadlessScreenChangedLines)->Arg(29)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HeadlessScreenHashSixteenPlanesSharedTop)->Arg(0)->Arg(1255)->Arg(4000)->Unit(benchmark::kMicrosecond);

}  // namespace
