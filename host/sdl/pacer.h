// Real-time pacing: the virtual clock held to the wall clock.
//
// An anchor pairs a virtual clock with a wall time; from it every later
// retrace has a wall time of its own, and the player sleeps until then. A
// host that falls behind (a slow machine, a stalled process) keeps a little
// debt, which the next retraces make up, and drops any more than
// MAX_DEBT_NS by moving the anchor, so the game never races to catch up.
//
// Header-only and free of SDL, so that tests drive it with made-up times.
#pragma once

#include <cstdint>

#include "platform/speaker.h"

namespace flipbook::sdl {

// Wall time in nanoseconds of a steady clock.
using WallNs = std::int64_t;

inline constexpr WallNs NS_PER_SECOND = 1'000'000'000;
// A retrace reached later than this after its wall time is a late frame.
inline constexpr WallNs LATE_FRAME_NS = 4'000'000;
// Further behind than this, the debt is dropped.
inline constexpr WallNs MAX_DEBT_NS = 50'000'000;

// A virtual clock and the wall time it belongs to.
struct ClockAnchor {
  WallNs wall_ns = 0;
  std::uint64_t clock = 0;
};

// value x times / by, rounded down: in 64 bits while the product fits (the
// clocks and wall times below, for hours from the anchor), else in 128. The
// pacing and the audio callback ask at every retrace and every block.
constexpr std::uint64_t scale_down(std::uint64_t value, std::uint64_t times, std::uint64_t by) {
  if (value <= ~std::uint64_t{0} / times) return value * times / by;
  return static_cast<std::uint64_t>(static_cast<unsigned __int128>(value) * times / by);
}

// The wall time of `clock`, at or after the anchor's clock.
constexpr WallNs wall_ns_at_clock(const ClockAnchor& anchor, std::uint64_t clock) {
  return anchor.wall_ns + static_cast<WallNs>(scale_down(clock - anchor.clock, NS_PER_SECOND, platform::PIT_HZ));
}

// The virtual clock that belongs to a wall time (0 at the earliest).
constexpr std::uint64_t clock_at_wall_ns(const ClockAnchor& anchor, WallNs wall_ns) {
  if (wall_ns >= anchor.wall_ns) {
    return anchor.clock +
           scale_down(static_cast<std::uint64_t>(wall_ns - anchor.wall_ns), platform::PIT_HZ, NS_PER_SECOND);
  }
  const std::uint64_t back =
      scale_down(static_cast<std::uint64_t>(anchor.wall_ns - wall_ns), platform::PIT_HZ, NS_PER_SECOND);
  return back >= anchor.clock ? 0 : anchor.clock - back;
}

struct PaceStep {
  WallNs sleep_until_ns = 0;  // sleep until this wall time (no sleep when it has passed)
  bool late = false;          // the retrace came more than LATE_FRAME_NS after its time
  bool debt_dropped = false;  // ... and so late that the anchor moved to now
  bool anchor_moved = false;  // the anchor changed (first retrace, or debt dropped)
};

class Pacer {
 public:
  // At a retrace of virtual clock `clock`, reached at wall time `now_ns`.
  // Clocks never go back.
  PaceStep at_retrace(std::uint64_t clock, WallNs now_ns) {
    PaceStep step;
    if (!anchored_) {
      anchored_ = true;
      anchor_ = ClockAnchor{now_ns, clock};
      step.sleep_until_ns = now_ns;
      step.anchor_moved = true;
      return step;
    }
    step.sleep_until_ns = wall_ns_at_clock(anchor_, clock);
    const WallNs lateness = now_ns - step.sleep_until_ns;
    if (lateness > LATE_FRAME_NS) step.late = true;
    if (lateness > MAX_DEBT_NS) {
      anchor_ = ClockAnchor{now_ns, clock};
      step.sleep_until_ns = now_ns;
      step.debt_dropped = true;
      step.anchor_moved = true;
    }
    return step;
  }

  // The clock stood still (the player was paused): `clock` belongs to
  // `now_ns` from now on, with no debt and no late frame for the wait.
  void restart(std::uint64_t clock, WallNs now_ns) {
    anchored_ = true;
    anchor_ = ClockAnchor{now_ns, clock};
  }

  bool anchored() const { return anchored_; }
  const ClockAnchor& anchor() const { return anchor_; }

 private:
  bool anchored_ = false;
  ClockAnchor anchor_{};
};

}  // namespace flipbook::sdl
