// The PC speaker as the virtual PC records it: every change of timer channel 2
// (divisor, mode) and of the port 61h gate bits is an event stamped with the
// virtual clock. Hosts synthesise sound from these events; the core never
// sees them.
#pragma once

#include <cstdint>

namespace flipbook::platform {

inline constexpr std::uint32_t PIT_HZ = 1'193'182;

struct SpeakerEvent {
  std::uint64_t clock = 0;    // timer input clocks since power-on
  std::uint16_t divisor = 0;  // channel 2 reload value; 0 stands for 65,536
  bool gate = false;          // port 61h bit 0: channel 2 counts
  bool speaker = false;       // port 61h bit 1: channel 2 output reaches the speaker
  bool counting = false;      // a full divisor has been written since the last control word
  // True when this event restarts the square wave's phase (a new divisor was
  // written, or the gate rose), so that a synthesiser starts a fresh period.
  bool restart = false;
};

// The speaker sounds a square wave only while both gate bits are set and the
// channel has a divisor to count.
constexpr bool speaker_sounds(const SpeakerEvent& e) { return e.gate && e.speaker && e.counting; }

}  // namespace flipbook::platform
