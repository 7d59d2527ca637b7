// The core sets all its memory aside at start-up and allocates nothing while
// the game runs. This test binary replaces the global operator new and
// delete with counting versions, builds everything a host needs first (the
// data set, the drive, the virtual PC, the Game, the keyboard bytes of the
// player's input), and then counts every allocation and release made during
// a whole game: game::run_program from power-on to the return to DOS.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "common/input_log.h"
#include "game/game.h"
#include "game/program.h"
#include "platform/host_folder_drive.h"
#include "platform/pc.h"
#include "support/mini_data.h"
#include "support/test_paths.h"

namespace {

std::atomic<bool> counting{false};
std::atomic<std::size_t> allocations{0};
std::atomic<std::size_t> releases{0};

void* allocate(std::size_t size) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}

void* allocate_aligned(std::size_t size, std::align_val_t alignment) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  const auto align = static_cast<std::size_t>(alignment);
  void* p = nullptr;
  if (posix_memalign(&p, align < sizeof(void*) ? sizeof(void*) : align, size == 0 ? 1 : size) != 0) return nullptr;
  return p;
}

void release(void* p) {
  if (p == nullptr) return;
  if (counting.load(std::memory_order_relaxed)) releases.fetch_add(1, std::memory_order_relaxed);
  std::free(p);
}

void* allocate_or_throw(std::size_t size) {
  void* p = allocate(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void* allocate_aligned_or_throw(std::size_t size, std::align_val_t alignment) {
  void* p = allocate_aligned(size, alignment);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

void* operator new(std::size_t size) { return allocate_or_throw(size); }
void* operator new[](std::size_t size) { return allocate_or_throw(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) { return allocate_aligned_or_throw(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocate_aligned_or_throw(size, a); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return allocate_aligned(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return allocate_aligned(size, a);
}
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }

namespace flipbook::test {
namespace {

// Counts what the code between start and stop allocates and releases.
struct Count {
  Count() {
    allocations = 0;
    releases = 0;
    counting = true;
  }
  ~Count() { stop(); }
  void stop() { counting = false; }
  std::size_t allocated() const { return allocations; }
  std::size_t released() const { return releases; }
};

// The host side, doing nothing but what a player does: it hands the
// keyboard bytes, computed before the run, to the PC at their clocks, and
// switches the PC off should the game not end in time. It allocates nothing.
class KeyFeeder final : public platform::HostHooks {
 public:
  KeyFeeder(std::span<const common::KeyboardByte> bytes, std::uint64_t stop_clock)
      : bytes_(bytes), stop_clock_(stop_clock) {}

  void schedule(platform::Pc& pc) {
    pc.set_alarm(next_ < bytes_.size() ? std::min(bytes_[next_].clock, stop_clock_) : stop_clock_);
  }
  void on_alarm(platform::Pc& pc) override {
    const std::uint64_t now = pc.clocks();
    if (now >= stop_clock_) {
      pc.power_off();
      return;
    }
    while (next_ < bytes_.size() && bytes_[next_].clock <= now) pc.push_key_byte(bytes_[next_++].value);
    schedule(pc);
  }

 private:
  std::span<const common::KeyboardByte> bytes_;
  std::size_t next_ = 0;
  std::uint64_t stop_clock_ = 0;
};

std::vector<std::uint8_t>* volatile kept_vector = nullptr;

TEST(Allocation, TheCounterSeesAnAllocationAndItsRelease) {
  volatile std::size_t size = 1000;
  Count count;
  kept_vector = new std::vector<std::uint8_t>(size);
  delete kept_vector;
  count.stop();
  EXPECT_EQ(count.allocated(), 2u);  // the vector and its elements
  EXPECT_EQ(count.released(), 2u);
}

// A trace sink that keeps every line as a string: an allocation per event,
// made from inside the game's run.
class KeepingTrace final : public game::TraceSink {
 public:
  void write(double, const char* line) override { lines.emplace_back(line); }
  std::vector<std::string> lines;
};

struct GameRun {
  bool returned = false;
  int exit_code = -1;
  std::uint32_t score = 0;
  std::size_t allocated = 0;
  std::size_t released = 0;
};

// A whole game on the default mini data set, counted from power-on to the
// return to DOS; `trace` is installed when given.
GameRun run_whole_game(const std::string& name, game::TraceSink* trace) {
  // Everything the host needs, before the program starts.
  const auto dir = scratch_dir(name);
  write_mini_data_set(dir / "data");
  platform::HostFolderDrive drive(dir / "data");
  auto pc = std::make_unique<platform::Pc>();
  pc->set_drive(2, &drive);
  pc->set_current_drive(2);
  auto game = std::make_unique<game::Game>(*pc);
  // No joystick; Space leaves the attract mode; Up held through the game
  // answers every check of the default data set, which wins every level.
  const auto events = common::parse_input_log("0.2 tap n\n5.0 tap space\n5.5 down up\n", "input");
  const std::uint64_t stop_clock = 600ULL * platform::PIT_HZ;
  const auto bytes = common::expand_key_events(events, stop_clock);
  KeyFeeder feeder(bytes, stop_clock);
  pc->set_hooks(&feeder);
  feeder.schedule(*pc);

  game->trace = trace;

  GameRun run;
  Count count;
  try {
    run.exit_code = game::run_program(*game);
    run.returned = true;
  } catch (const platform::PowerOff&) {
  }
  count.stop();
  pc->set_hooks(nullptr);
  run.score = game->session.score;
  run.allocated = count.allocated();
  run.released = count.released();
  return run;
}

TEST(Allocation, AWholeGameAllocatesNothingAfterStartUp) {
  const GameRun run = run_whole_game("allocation-whole-game", nullptr);
  ASSERT_TRUE(run.returned) << "the game did not end within 600 virtual seconds";
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.score, 1500u);  // fifteen levels won
  EXPECT_EQ(run.allocated, 0u);
  EXPECT_EQ(run.released, 0u);
}

TEST(Allocation, AllocationsFromInsideTheRunAreCounted) {
  KeepingTrace trace;
  const GameRun run = run_whole_game("allocation-counted-inside", &trace);
  ASSERT_TRUE(run.returned);
  ASSERT_FALSE(trace.lines.empty());
  // At least one allocation per line longer than a short string keeps in place.
  std::size_t long_lines = 0;
  for (const auto& line : trace.lines) long_lines += line.size() > 15 ? 1 : 0;
  EXPECT_GE(run.allocated, long_lines);
  EXPECT_GT(long_lines, 0u);
}

}  // namespace
}  // namespace flipbook::test
