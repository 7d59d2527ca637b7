// The input schedule both hosts play through: what it applies at an alarm,
// and when it asks for the next one.
#include "common/input_schedule.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/pc.h"

namespace flipbook::common {
namespace {

constexpr ScanCode SPACE{0x39, false};
constexpr ScanCode UP{0x48, false};

InputEvent key(std::uint64_t clock, InputAction action, ScanCode code) {
  InputEvent e;
  e.clock = clock;
  e.action = action;
  e.key = code;
  return e;
}

InputEvent stick(std::uint64_t clock, double x, double y) {
  InputEvent e;
  e.clock = clock;
  e.action = InputAction::stick;
  e.stick = {x, y};
  return e;
}

TEST(InputSchedule, AppliesTheEventsDueInTheOrderAddedAndTellsOfEach) {
  platform::Pc pc;
  InputSchedule schedule(pc, nullptr);
  std::vector<InputEvent> applied;
  schedule.on_applied = [&applied](const InputEvent& e) { applied.push_back(e); };
  const std::vector<InputEvent> log{key(100, InputAction::key_down, SPACE), stick(100, 0.5, -1.0),
                                    key(200, InputAction::key_up, SPACE)};
  schedule.add(log);

  schedule.apply_due(99);
  EXPECT_TRUE(applied.empty());
  EXPECT_EQ(pc.key_bytes_waiting(), 0u);

  schedule.apply_due(100);
  ASSERT_EQ(applied.size(), 2u);
  EXPECT_EQ(applied[0], log[0]);
  EXPECT_EQ(applied[1], log[1]);
  EXPECT_TRUE(schedule.is_down(SPACE));
  EXPECT_EQ(pc.key_bytes_waiting(), 1u);  // the make code, in the PC's keyboard controller
  ASSERT_EQ(schedule.pending().size(), 1u);
  EXPECT_EQ(schedule.pending().front(), log[2]);

  schedule.apply_due(250);
  EXPECT_EQ(applied.size(), 3u);
  EXPECT_FALSE(schedule.is_down(SPACE));
  EXPECT_TRUE(schedule.pending().empty());
}

TEST(InputSchedule, TheNextAlarmIsTheEarliestOfEventRepeatAndDeadlines) {
  platform::Pc pc;
  InputSchedule schedule(pc, nullptr);
  EXPECT_EQ(schedule.next_clock(), std::nullopt);
  EXPECT_EQ(schedule.next_clock({std::nullopt, 900}), 900u);

  schedule.add(key(1'000, InputAction::key_down, UP));
  schedule.add(key(2'000'000, InputAction::key_up, UP));
  EXPECT_EQ(schedule.next_clock(), 1'000u);
  EXPECT_EQ(schedule.next_clock({5'000, 700}), 700u);

  // Held, the key repeats before its release comes: the repeat is next.
  schedule.apply_due(1'000);
  const std::uint64_t repeat = typematic_repeat_clock(1'000, 0);
  ASSERT_LT(repeat, 2'000'000u);
  EXPECT_EQ(schedule.next_clock(), repeat);
  EXPECT_EQ(schedule.next_clock({repeat - 1}), repeat - 1);

  // The repeats due are delivered at an alarm; the release still waits.
  schedule.apply_due(repeat);
  EXPECT_EQ(pc.key_bytes_waiting(), 2u);
  EXPECT_EQ(schedule.next_clock(), typematic_repeat_clock(1'000, 1));

  // Dropping what waits leaves the key held, repeating.
  schedule.clear_pending();
  EXPECT_TRUE(schedule.is_down(UP));
  EXPECT_EQ(schedule.next_clock(), typematic_repeat_clock(1'000, 1));
}

TEST(InputSchedule, EventsAddedLaterAreAppliedAfterThoseWaiting) {
  platform::Pc pc;
  InputSchedule schedule(pc, nullptr);
  std::vector<std::uint64_t> clocks;
  schedule.on_applied = [&clocks](const InputEvent& e) { clocks.push_back(e.clock); };
  schedule.add(stick(10, 0, 0));
  schedule.apply_due(10);
  // A host that takes input as it comes adds it at clocks that have passed
  // by the next alarm.
  schedule.add(stick(11, 1, 0));
  schedule.add(stick(11, 0, 1));
  schedule.add(stick(30, -1, 0));
  schedule.apply_due(20);
  EXPECT_EQ(clocks, (std::vector<std::uint64_t>{10, 11, 11}));
  EXPECT_EQ(schedule.next_clock(), 30u);
}

}  // namespace
}  // namespace flipbook::common
