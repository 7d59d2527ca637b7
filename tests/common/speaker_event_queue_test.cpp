/*
 * Checks a bounded first-in, first-out queue of speaker events: how its capacity is rounded, that
 * order holds while the ring wraps, and that one pushing and one popping thread lose nothing. Each
 * event is made from its clock alone, so a test can rebuild the event due at any position and
 * compare it field by field, without a list of what was pushed.
 */
#include "common/speaker_event_queue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace flipbook::common {
namespace {

using platform::SpeakerEvent;

// The low bits of the clock drive the flags, so neighbouring events differ: clock 5 gives 35,
// true, false, true, true.
SpeakerEvent event_at(std::uint64_t clock) {
  return SpeakerEvent{clock,           static_cast<std::uint16_t>(clock * 7), (clock & 1) != 0, (clock & 2) != 0, true,
                      (clock & 4) != 0};
}

bool same(const SpeakerEvent& a, const SpeakerEvent& b) {
  return a.clock == b.clock && a.divisor == b.divisor && a.gate == b.gate && a.speaker == b.speaker &&
         a.counting == b.counting && a.restart == b.restart;
}

TEST(SpeakerEventQueue, CapacityIsRoundedUpToAPowerOfTwo) {
  EXPECT_EQ(SpeakerEventQueue{0}.capacity(), 2u);
  EXPECT_EQ(SpeakerEventQueue{5}.capacity(), 8u);
  EXPECT_EQ(SpeakerEventQueue{1024}.capacity(), 1024u);
}

TEST(SpeakerEventQueue, KeepsOrderAcrossWrapAndRefusesWhenFullOrEmpty) {
  SpeakerEventQueue queue{4};
  SpeakerEvent out{};
  EXPECT_FALSE(queue.pop(out));
  std::uint64_t pushed = 0;
  std::uint64_t popped = 0;
  // Run the indexes round the ring many times with the queue part full.
  for (int round = 0; round < 50; ++round) {
    while (queue.push(event_at(pushed))) ++pushed;
    EXPECT_EQ(queue.size(), 4u);
    EXPECT_FALSE(queue.push(event_at(999)));  // full: nothing stored
    for (int k = 0; k < 3; ++k) {
      ASSERT_TRUE(queue.pop(out));
      ASSERT_TRUE(same(out, event_at(popped))) << popped;
      ++popped;
    }
  }
  // The first round pushes 4 and the other 49 push 3 each, 151 in all, against 150 popped, so one
  // event is left to drain here.
  while (queue.pop(out)) {
    ASSERT_TRUE(same(out, event_at(popped)));
    ++popped;
  }
  EXPECT_EQ(popped, pushed);
  EXPECT_TRUE(queue.empty());
  const SpeakerEvent untouched = event_at(12345);
  out = untouched;
  EXPECT_FALSE(queue.pop(out));
  EXPECT_TRUE(same(out, untouched));
}

TEST(SpeakerEventQueue, OneProducerAndOneConsumerThreadLoseNothing) {
  constexpr std::uint64_t COUNT = 200'000;
  SpeakerEventQueue queue{64};
  std::thread producer{[&queue] {
    for (std::uint64_t i = 0; i < COUNT; ++i) {
      while (!queue.push(event_at(i))) std::this_thread::yield();
    }
  }};
  std::uint64_t next = 0;
  // Gathered in a flag because an ASSERT would return with the producer still joinable, and
  // destroying such a thread ends the program.
  bool in_order = true;
  SpeakerEvent out{};
  while (next < COUNT) {
    if (!queue.pop(out)) {
      std::this_thread::yield();
      continue;
    }
    in_order = in_order && same(out, event_at(next));
    ++next;
  }
  producer.join();
  EXPECT_TRUE(in_order);
  EXPECT_FALSE(queue.pop(out));
}

}  // namespace
}  // namespace flipbook::common
