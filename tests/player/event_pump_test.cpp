#include "sdl/event_pump.h"

#include <gtest/gtest.h>

namespace flipbook::sdl {
namespace {

TEST(EventPump, PumpsOnNewsAConnectedDeviceOrTheTimeSinceTheLastPump) {
  struct Case {
    bool news;
    bool every_retrace;
    unsigned since;
    bool due;
  };
  for (const Case c : {
           Case{false, false, 0, false}, Case{false, false, PUMP_EVERY_RETRACES - 2, false},
           Case{false, false, PUMP_EVERY_RETRACES - 1, true},  // the 7th retrace after a pump
           Case{false, false, PUMP_EVERY_RETRACES + 5, true},
           Case{true, false, 0, true},  // a key: at this retrace, not the next periodic one
           Case{false, true, 0, true},  // a stick is read at every retrace
       }) {
    EXPECT_EQ(pump_due(c.news, c.every_retrace, c.since), c.due)
        << "news " << c.news << ", every retrace " << c.every_retrace << ", " << c.since << " since";
  }
}

}  // namespace
}  // namespace flipbook::sdl
