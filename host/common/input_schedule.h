// The input a host has still to apply to the virtual PC, and when the PC's
// alarm must go off next. Every host plays input this way: events wait here
// until their clock, are applied at an alarm through InputApplier (keys with
// their typematic repeats, the stick and its buttons, disk changes), and the
// alarm is set to the earliest of the next event, the held key's next repeat
// and the host's own deadlines (the end of a run, a picture to take, ...).
// That is why a recording made in one host replays in another to the same
// screens: the events reach the PC at the same safe points.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>

#include "common/input_applier.h"
#include "common/input_log.h"

namespace flipbook::platform {
class Pc;
}

namespace flipbook::common {

class FloppySet;

class InputSchedule {
 public:
  // `floppy` is null for a data set on a hard disk (see InputApplier).
  InputSchedule(platform::Pc& pc, FloppySet* floppy) : pc_(pc), applier_(pc, floppy) {}

  // Events to apply after those already waiting, in the order given: a log
  // sorted by clock, or the events a host takes as they come (each at a
  // clock not before the one added last). An event whose clock has passed
  // is applied at the next alarm.
  void add(const InputEvent& event) { pending_.push_back(event); }
  void add(std::span<const InputEvent> events) { pending_.insert(pending_.end(), events.begin(), events.end()); }
  // Drops the events not applied yet (the keys they would press or release
  // stay as they are).
  void clear_pending() { pending_.clear(); }
  const std::deque<InputEvent>& pending() const { return pending_; }

  // At an alarm at `now`: applies the waiting events from the first on,
  // while their clock is at most `now`, telling on_applied of each, then
  // hands the PC the keyboard bytes of the keys applied and the repeats due
  // up to and including `now`.
  void apply_due(std::uint64_t now);

  // When the alarm must go off next: the first waiting event's clock, the
  // held key's next repeat, or the earliest of `deadlines` (the host's own;
  // an empty one is passed over), whichever comes first; nothing when there
  // is nothing to wait for.
  std::optional<std::uint64_t> next_clock(std::initializer_list<std::optional<std::uint64_t>> deadlines = {}) const;
  // Sets the PC's alarm to next_clock(deadlines), or clears it.
  void set_alarm(std::initializer_list<std::optional<std::uint64_t>> deadlines = {});

  // Whether a key is down after the events applied so far.
  bool is_down(ScanCode key) const { return applier_.is_down(key); }

  // Told of every event as it is applied (a recorder writes it down).
  std::function<void(const InputEvent&)> on_applied;

 private:
  platform::Pc& pc_;
  InputApplier applier_;
  std::deque<InputEvent> pending_;
};

}  // namespace flipbook::common
