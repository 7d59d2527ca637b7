/*
 * Applies queued input events as their clocks come and finds the next clock needing attention.
 * Only the queue's front is examined, so events must be queued in clock order.
 */
#include "common/input_schedule.h"

#include <algorithm>

#include "platform/pc.h"

namespace flipbook::common {

void InputSchedule::apply_due(std::uint64_t now) {
  while (!pending_.empty() && pending_.front().clock <= now) {
    // Copied because pop_front destroys the original.
    const InputEvent event = pending_.front();
    pending_.pop_front();
    applier_.apply(event);
    if (on_applied) on_applied(event);
  }
  applier_.deliver_key_bytes(now);
}

std::optional<std::uint64_t> InputSchedule::next_clock(
    std::initializer_list<std::optional<std::uint64_t>> deadlines) const {
  std::optional<std::uint64_t> next;
  auto consider = [&next](std::optional<std::uint64_t> clock) {
    // Empty deadlines are skipped; 500, none, 300 gives 300.
    if (clock) next = next ? std::min(*next, *clock) : *clock;
  };
  if (!pending_.empty()) consider(pending_.front().clock);
  consider(applier_.next_repeat_clock());
  for (const auto& deadline : deadlines) consider(deadline);
  return next;
}

void InputSchedule::set_alarm(std::initializer_list<std::optional<std::uint64_t>> deadlines) {
  if (const auto next = next_clock(deadlines)) {
    pc_.set_alarm(*next);
  } else {
    // Nothing is due, so no earlier alarm may linger.
    pc_.clear_alarm();
  }
}

}  // namespace flipbook::common
