// Real-time pacing: virtual time held to the wall clock by sleeping, with
// late retraces counted and a large debt dropped instead of raced.
#include "sdl/pacer.h"

#include <gtest/gtest.h>

namespace flipbook::sdl {
namespace {

// A 60 Hz retrace in clocks, as the virtual PC's EGA timing has it (rounded).
constexpr std::uint64_t FRAME_CLOCKS = platform::PIT_HZ / 60;
constexpr WallNs START_NS = 5'000'000'000;

WallNs ideal_wall(std::uint64_t clock, std::uint64_t first_clock) {
  return START_NS + static_cast<WallNs>(static_cast<double>(clock - first_clock) * 1e9 / platform::PIT_HZ);
}

TEST(Pacer, SleepsUntilEachRetracesWallTime) {
  Pacer pacer;
  const std::uint64_t first = 19'886;
  PaceStep step = pacer.at_retrace(first, START_NS);
  EXPECT_TRUE(step.anchor_moved);
  EXPECT_EQ(step.sleep_until_ns, START_NS);
  // The machine ran the next frame in a millisecond: it sleeps the rest.
  step = pacer.at_retrace(first + FRAME_CLOCKS, START_NS + 1'000'000);
  EXPECT_FALSE(step.late);
  EXPECT_FALSE(step.anchor_moved);
  EXPECT_NEAR(static_cast<double>(step.sleep_until_ns), static_cast<double>(ideal_wall(first + FRAME_CLOCKS, first)),
              1.0);
}

TEST(Pacer, DoesNotDriftOverAnHour) {
  Pacer pacer;
  pacer.at_retrace(0, START_NS);
  PaceStep step;
  std::uint64_t clock = 0;
  for (int frame = 0; frame < 60 * 3600; ++frame) {
    clock += FRAME_CLOCKS;
    // The host wakes a little after each sleep ends, as a real one does.
    step = pacer.at_retrace(clock, step.sleep_until_ns + 200'000);
    ASSERT_FALSE(step.late) << frame;
  }
  // The wall time of the last retrace is that of its clock, to a nanosecond.
  EXPECT_NEAR(static_cast<double>(step.sleep_until_ns), static_cast<double>(ideal_wall(clock, 0)), 1.0);
}

TEST(Pacer, ALittleDebtIsMadeUpAndALargeOneDropped) {
  Pacer pacer;
  pacer.at_retrace(0, START_NS);
  // 20 ms late: a late frame, but the schedule holds, so the next retraces
  // come without sleeping until the machine has caught up.
  PaceStep step = pacer.at_retrace(FRAME_CLOCKS, ideal_wall(FRAME_CLOCKS, 0) + 20'000'000);
  EXPECT_TRUE(step.late);
  EXPECT_FALSE(step.debt_dropped);
  EXPECT_EQ(step.sleep_until_ns, wall_ns_at_clock(pacer.anchor(), FRAME_CLOCKS));

  // A stall of half a second: the debt is dropped, and from now on the
  // retraces follow the wall clock from here instead of racing.
  const WallNs stalled_until = ideal_wall(2 * FRAME_CLOCKS, 0) + 500'000'000;
  step = pacer.at_retrace(2 * FRAME_CLOCKS, stalled_until);
  EXPECT_TRUE(step.late);
  EXPECT_TRUE(step.debt_dropped);
  EXPECT_TRUE(step.anchor_moved);
  step = pacer.at_retrace(3 * FRAME_CLOCKS, stalled_until + 1'000'000);
  EXPECT_FALSE(step.late);
  EXPECT_NEAR(static_cast<double>(step.sleep_until_ns),
              static_cast<double>(stalled_until) + static_cast<double>(FRAME_CLOCKS) * 1e9 / platform::PIT_HZ, 1.0);
}

TEST(Pacer, ClockAndWallTimeConvertBothWays) {
  const ClockAnchor anchor{START_NS, 1'000'000};
  for (std::uint64_t clock : {1'000'000ULL, 1'000'001ULL, 2'193'182ULL, 1'000'000ULL + 3600ULL * platform::PIT_HZ}) {
    const WallNs wall = wall_ns_at_clock(anchor, clock);
    // The wall time is rounded down to a nanosecond, less than a clock.
    EXPECT_LE(clock_at_wall_ns(anchor, wall + 1), clock);
    EXPECT_GE(clock_at_wall_ns(anchor, wall + 1) + 1, clock);
  }
  EXPECT_EQ(clock_at_wall_ns(anchor, START_NS + NS_PER_SECOND), 1'000'000ULL + platform::PIT_HZ);
  EXPECT_EQ(clock_at_wall_ns(anchor, START_NS - NS_PER_SECOND / 2), 1'000'000ULL - platform::PIT_HZ / 2);
  EXPECT_EQ(clock_at_wall_ns(anchor, START_NS - 10 * NS_PER_SECOND), 0u);
}

// Either side of the largest value whose product fits in 64 bits, where the
// arithmetic changes width, the result is the exact quotient.
TEST(Pacer, ScaleDownIsExactEitherSideOfSixtyFourBits) {
  struct Case {
    std::uint64_t times;
    std::uint64_t by;
  };
  for (const Case c : {Case{NS_PER_SECOND, platform::PIT_HZ}, Case{platform::PIT_HZ, NS_PER_SECOND}}) {
    const std::uint64_t edge = ~std::uint64_t{0} / c.times;
    for (const std::uint64_t value : {std::uint64_t{0}, std::uint64_t{1}, edge - 1, edge, edge + 1, 3 * edge + 7}) {
      const auto exact = static_cast<std::uint64_t>(static_cast<unsigned __int128>(value) * c.times / c.by);
      EXPECT_EQ(scale_down(value, c.times, c.by), exact) << value << " x " << c.times << " / " << c.by;
    }
  }
}

}  // namespace
}  // namespace flipbook::sdl
