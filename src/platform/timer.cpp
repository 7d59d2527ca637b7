// The 8253 timer's channels 0 and 2, and port 61h.
#include "platform/timer.h"

#include "platform/ports.h"

namespace flipbook::platform {

std::uint8_t Timer::read(std::uint16_t port, std::uint64_t clock) const {
  switch (port) {
    case ports::PIT_CHANNEL_0: {
      // Channel 0 counts down from 65,536 once per clock; a read without a
      // latch command gives the low byte of the running count.
      std::uint32_t count = static_cast<std::uint32_t>(65'536 - (clock % 65'536));
      return static_cast<std::uint8_t>(count & 0xFF);
    }
    case ports::SYSTEM_CONTROL_B:
      return system_control_b_;
    default:
      return 0xFF;
  }
}

std::optional<SpeakerEvent> Timer::write(std::uint16_t port, std::uint8_t value, std::uint64_t clock) {
  switch (port) {
    case ports::PIT_CHANNEL_2:
      if (!channel_2_high_byte_next_) {
        channel_2_low_byte_ = value;
        channel_2_high_byte_next_ = true;
        return std::nullopt;
      }
      channel_2_divisor_ = static_cast<std::uint16_t>((value << 8) | channel_2_low_byte_);
      channel_2_high_byte_next_ = false;
      channel_2_counting_ = true;
      return speaker_state(clock, true);
    case ports::PIT_CONTROL:
      // Only channel 2 is ever programmed; a control word for it stops the
      // count until a full divisor arrives. Channel 0 keeps its start-up setting.
      if ((value >> ports::PIT_CONTROL_CHANNEL_SHIFT) != ports::PIT_CONTROL_CHANNEL_2) return std::nullopt;
      channel_2_high_byte_next_ = false;
      channel_2_counting_ = false;
      return speaker_state(clock, false);
    case ports::SYSTEM_CONTROL_B: {
      constexpr std::uint8_t SPEAKER_BITS = ports::SPEAKER_TIMER_GATE | ports::SPEAKER_DATA_ENABLE;
      const bool gate_rose =
          (value & ports::SPEAKER_TIMER_GATE) != 0 && (system_control_b_ & ports::SPEAKER_TIMER_GATE) == 0;
      const bool changed = ((value ^ system_control_b_) & SPEAKER_BITS) != 0;
      system_control_b_ = value;
      if (!changed) return std::nullopt;
      return speaker_state(clock, gate_rose);
    }
    default:
      return std::nullopt;
  }
}

SpeakerEvent Timer::speaker_state(std::uint64_t clock, bool restart) const {
  SpeakerEvent e;
  e.clock = clock;
  e.divisor = channel_2_divisor_;
  e.gate = (system_control_b_ & ports::SPEAKER_TIMER_GATE) != 0;
  e.speaker = (system_control_b_ & ports::SPEAKER_DATA_ENABLE) != 0;
  e.counting = channel_2_counting_;
  e.restart = restart;
  return e;
}

}  // namespace flipbook::platform
