// The keyboard controller: the bytes the keyboard sends, in scan code set 1,
// wait in a queue and reach port 60h one at a time, at most one a
// millisecond, each once the one before has been read. The Pc raises IRQ 1
// when a byte arrives.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "platform/clock.h"

namespace flipbook::platform {

class KeyboardController {
 public:
  static constexpr std::uint64_t NEVER = std::numeric_limits<std::uint64_t>::max();
  // A keyboard sends about one byte a millisecond.
  static constexpr std::uint64_t BYTE_INTERVAL_FX = micros_to_fx(1000.0);

  // A byte from the keyboard; false when the queue is full.
  bool push(std::uint8_t byte);
  std::size_t bytes_waiting() const { return count_; }

  // When the next byte reaches port 60h: NEVER while none waits or the one
  // there has not been read.
  std::uint64_t next_arrival_fx() const { return !output_full_ && count_ > 0 ? next_arrival_fx_ : NEVER; }
  // The next byte reaches port 60h at `now_fx`.
  void arrive(std::uint64_t now_fx);

  // Port 60h: the byte there, which frees the port for the next one.
  std::uint8_t read_data() {
    output_full_ = false;
    return output_;
  }

 private:
  std::array<std::uint8_t, 256> queue_{};
  std::size_t head_ = 0;
  std::size_t count_ = 0;
  std::uint8_t output_ = 0;
  bool output_full_ = false;
  std::uint64_t next_arrival_fx_ = 0;
};

}  // namespace flipbook::platform
