// A virtual PC and a Game for the input tests, with a host that records the
// speaker and the port writes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "game/game.h"
#include "platform/pc.h"

namespace flipbook::input::testing_support {

inline constexpr std::uint16_t WRONG_TONE_DIVISOR = 3000;
inline constexpr std::uint16_t CORRECT_TONE_DIVISOR = 2272;

class RecordingHost : public platform::HostHooks {
 public:
  void on_speaker(const platform::SpeakerEvent& e) override { speaker.push_back(e); }
  void on_port_write(std::uint16_t port, std::uint8_t value) override { port_writes.push_back({port, value}); }

  // The first divisor of every tone sequence started: a start writes the
  // control word (the channel stops counting) and then a whole divisor; the
  // steps of a running sequence write divisors only.
  std::vector<std::uint16_t> started_tones() const {
    std::vector<std::uint16_t> out;
    for (std::size_t i = 1; i < speaker.size(); ++i) {
      if (speaker[i].counting && speaker[i].restart && !speaker[i - 1].counting) out.push_back(speaker[i].divisor);
    }
    return out;
  }

  std::size_t writes_to(std::uint16_t port) const {
    std::size_t n = 0;
    for (const auto& w : port_writes) n += w.first == port ? 1 : 0;
    return n;
  }

  void clear() {
    speaker.clear();
    port_writes.clear();
  }

  std::vector<platform::SpeakerEvent> speaker;
  std::vector<std::pair<std::uint16_t, std::uint8_t>> port_writes;
};

// Runs the machine until every byte pushed has reached the handler (a byte
// takes a millisecond; a second more is the limit, so that a handler that
// blocks the keyboard line fails the test instead of hanging it).
inline void deliver_all(platform::Pc& pc) {
  std::uint64_t limit = pc.clocks() + platform::PIT_HZ * (1 + pc.key_bytes_waiting() / 1000);
  while (pc.key_bytes_waiting() > 0 && pc.clocks() < limit) pc.idle();
  EXPECT_EQ(pc.key_bytes_waiting(), 0u) << "key bytes not taken";
  pc.idle();
}

inline void type_bytes(platform::Pc& pc, const std::vector<std::uint8_t>& bytes) {
  for (std::uint8_t b : bytes) ASSERT_TRUE(pc.push_key_byte(b));
  deliver_all(pc);
}

}  // namespace flipbook::input::testing_support
