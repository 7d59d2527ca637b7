// The system BIOS's own interrupt handlers, in their vectors before the
// program hooks anything: the timer tick (08h), which counts ticks for the
// BIOS data area, and the keyboard (09h), which turns scan codes into the
// keys of the BIOS keyboard buffer that DOS character input reads. They are
// programs on the virtual PC: they reach the devices through its ports.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/interrupt_handler.h"

namespace flipbook::platform {

class BiosTimerHandler final : public InterruptHandler {
 public:
  static constexpr std::uint8_t VECTOR = 0x08;

  // Counts the tick and ends the interrupt.
  void run(Pc& pc, InterruptRegisters& regs) override;
  // The tick count of the BIOS data area (0040:006Ch).
  std::uint32_t ticks() const { return ticks_; }

 private:
  std::uint32_t ticks_ = 0;
};

class BiosKeyboard final : public InterruptHandler {
 public:
  static constexpr std::uint8_t VECTOR = 0x09;

  // Takes the byte from port 60h, acknowledges it, stores the key it makes
  // and ends the interrupt.
  void run(Pc& pc, InterruptRegisters& regs) override;

  // The buffer, oldest key first: scan code in the high byte, character in
  // the low byte (0 for a key with no character).
  bool key_waiting() const { return head_ != tail_; }
  std::uint16_t front() const { return keys_[head_]; }
  void replace_front(std::uint16_t key) { keys_[head_] = key; }
  void pop_front() { head_ = (head_ + 1) % keys_.size(); }

 private:
  void store(std::uint8_t byte);

  std::array<std::uint16_t, 16> keys_{};
  std::size_t head_ = 0;
  std::size_t tail_ = 0;
  bool shift_ = false;
};

}  // namespace flipbook::platform
