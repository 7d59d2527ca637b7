// The audio stream kept on the virtual clock: lasting differences worked off
// a sample a block, large ones closed at once, nothing rendered past the
// machine.
#include "sdl/audio_sync.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace flipbook::sdl {
namespace {

constexpr std::uint32_t RATE = 48'000;
constexpr std::size_t BLOCK = 256;
constexpr std::uint64_t FAR = ~0ULL / 2;  // a machine far ahead: no limit

TEST(AudioSync, OnTimeRendersTheBlock) {
  AudioClockSync sync(RATE);
  EXPECT_EQ(sync.plan(10'000, 10'000, FAR, BLOCK), (AudioPlan{0, 0, BLOCK}));
}

TEST(AudioSync, FarBehindSkipsToTheTarget) {
  AudioClockSync sync(RATE);
  const AudioPlan p = sync.plan(0, 96'000, FAR, BLOCK);
  EXPECT_EQ(p.skip, 96'000u);
  EXPECT_EQ(p.hold, 0u);
  EXPECT_EQ(p.render, BLOCK);
  EXPECT_EQ(sync.resyncs_behind(), 1u);
}

TEST(AudioSync, AheadHoldsUntilTheClockComesUp) {
  AudioClockSync sync(RATE);
  EXPECT_EQ(sync.plan(100'000, 90'000, FAR, BLOCK), (AudioPlan{0, BLOCK, 0}));
  // 5 ms is allowed; 300 samples ahead is held, and the rest of the block rendered.
  EXPECT_EQ(sync.plan(100'240, 100'000, FAR, BLOCK).hold, 0u);
  EXPECT_EQ(sync.plan(100'300, 100'000, FAR, BLOCK), (AudioPlan{0, BLOCK, 0}));
  EXPECT_EQ(sync.plan(100'300, 100'100, FAR, BLOCK).hold, 0u);
  EXPECT_EQ(sync.resyncs_ahead(), 2u);
}

// A device that plays 5% fast (one whose driver rounds its period down) is
// held back, so it never renders more than 5 ms past the clock.
TEST(AudioSync, AFastDeviceIsHeldToTheClock) {
  AudioClockSync sync(RATE);
  std::uint64_t position = 0;
  double target = 0.0;
  double most_ahead = 0.0;
  for (int i = 0; i < 100'000; ++i) {
    target += static_cast<double>(BLOCK) * 0.95;
    const AudioPlan p = sync.plan(position, static_cast<std::uint64_t>(target), FAR, BLOCK);
    position += p.skip + p.render;
    most_ahead = std::max(most_ahead, static_cast<double>(position) - target);
  }
  EXPECT_LT(most_ahead, 240.0 + BLOCK + 1);
  EXPECT_GT(sync.resyncs_ahead(), 0u);
}

TEST(AudioSync, NothingIsRenderedPastTheMachine) {
  AudioClockSync sync(RATE);
  // The machine stopped at sample 10,100; the wall clock runs on.
  EXPECT_EQ(sync.plan(10'000, 10'300, 10'100, BLOCK), (AudioPlan{0, BLOCK - 100, 100}));
  EXPECT_EQ(sync.plan(10'100, 10'600, 10'100, BLOCK), (AudioPlan{0, BLOCK, 0}));
  // Before the machine starts, everything is held.
  EXPECT_EQ(sync.plan(0, 0, 0, BLOCK), (AudioPlan{0, BLOCK, 0}));
}

// A device that stalls (a sound server whose buffer ran dry) and then plays
// on from where it stopped, `stall_ms` behind the clock: a lag too small for
// an immediate skip, which a sample a block would take seconds to work off,
// is skipped once it lasts, so that tones after it are not that much late.
TEST(AudioSync, ALastingLagAfterAStallIsSkipped) {
  struct Case {
    double stall_ms;
    bool skipped;
  };
  for (const Case c : {Case{30.0, true}, Case{12.0, true}, Case{6.0, false}}) {
    SCOPED_TRACE(c.stall_ms);
    AudioClockSync sync(RATE);
    std::uint64_t position = 48'000;
    double target = 48'000.0 + c.stall_ms * 48.0;
    int blocks_behind = 0;
    for (int i = 0; i < 200; ++i) {
      const AudioPlan p = sync.plan(position, static_cast<std::uint64_t>(target), FAR, BLOCK);
      position += p.skip + p.render;
      target += BLOCK;
      if (static_cast<double>(position) < target - BLOCK - 480.0) ++blocks_behind;
    }
    EXPECT_EQ(sync.resyncs_behind(), c.skipped ? 1u : 0u);
    // Back within 10 ms in a few blocks, never the seconds a sample a block takes.
    EXPECT_LT(blocks_behind, 40);
    EXPECT_LT(std::abs(static_cast<double>(position) - target), 48.0 * 10);
  }
}

// A device whose clock runs `ppm` fast or slow against the wall clock, with
// callbacks that come irregularly: the synthesiser's position stays within
// a few milliseconds of the target for an hour, with no resync.
void run_device(double ppm) {
  AudioClockSync sync(RATE);
  std::uint64_t position = 0;
  double target = 48'000.0;
  position = sync.plan(position, static_cast<std::uint64_t>(target), FAR, BLOCK).skip;  // the start
  std::srand(7);
  double worst = 0.0;
  const int blocks = 3600 * RATE / BLOCK;
  for (int i = 0; i < blocks; ++i) {
    // Wall time passes as the device plays a block by its own clock, give
    // or take a jitter of two milliseconds.
    target += static_cast<double>(BLOCK) * (1.0 + ppm * 1e-6);
    const double jitter = (std::rand() % 193) - 96.0;
    const AudioPlan p = sync.plan(position, static_cast<std::uint64_t>(target + jitter), FAR, BLOCK);
    ASSERT_EQ(p.skip, 0u) << i;
    ASSERT_EQ(p.hold, 0u) << i;
    ASSERT_GE(p.render, BLOCK - 1);
    ASSERT_LE(p.render, BLOCK + 1);
    if (i > blocks / 100) worst = std::max(worst, std::abs(static_cast<double>(position) - target));
    position += p.render;
  }
  EXPECT_LT(worst, 48.0 * 4) << "more than 4 ms off at " << ppm << " ppm";
  EXPECT_EQ(sync.resyncs_behind(), 1u);  // only the start
  EXPECT_EQ(sync.resyncs_ahead(), 0u);
}

TEST(AudioSync, FollowsAFastDevice) { run_device(300.0); }
TEST(AudioSync, FollowsASlowDevice) { run_device(-300.0); }
TEST(AudioSync, FollowsAnExactDevice) { run_device(0.0); }

}  // namespace
}  // namespace flipbook::sdl
