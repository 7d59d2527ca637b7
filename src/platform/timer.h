// The 8253 timer as the program uses it, and the speaker gate of port 61h.
//
// Channel 0 keeps the divisor the BIOS gives it, 65,536: it ends a count
// every 65,536 clocks (the Pc raises IRQ 0 then), and port 40h reads the low
// byte of its running count. Channel 2 drives the speaker: its divisor comes through
// port 42h, low byte then high byte, after a control word on port 43h, and
// port 61h gates it (bit 0) and connects it to the speaker (bit 1). Every
// change of channel 2 or of those two bits is a SpeakerEvent for the host.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/clock.h"
#include "platform/speaker.h"

namespace flipbook::platform {

class Timer {
 public:
  static constexpr std::uint64_t CHANNEL_0_PERIOD_FX = 65'536ULL * FX_ONE;

  // When channel 0 next ends its count, and the step past it (the Pc raises
  // IRQ 0 then).
  std::uint64_t next_channel_0_end_fx() const { return next_channel_0_end_fx_; }
  void channel_0_ended() { next_channel_0_end_fx_ += CHANNEL_0_PERIOD_FX; }

  // Ports 40h to 43h and 61h at `clock`. A write gives the speaker's new
  // state when it changed.
  std::uint8_t read(std::uint16_t port, std::uint64_t clock) const;
  std::optional<SpeakerEvent> write(std::uint16_t port, std::uint8_t value, std::uint64_t clock);

 private:
  SpeakerEvent speaker_state(std::uint64_t clock, bool restart) const;

  std::uint64_t next_channel_0_end_fx_ = CHANNEL_0_PERIOD_FX;
  std::uint16_t channel_2_divisor_ = 0;
  std::uint8_t channel_2_low_byte_ = 0;
  bool channel_2_high_byte_next_ = false;
  bool channel_2_counting_ = false;
  std::uint8_t system_control_b_ = 0;  // port 61h
};

}  // namespace flipbook::platform
