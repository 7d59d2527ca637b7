// The 8259 interrupt controller as the BIOS leaves it: eight lines in fully
// nested mode (line 0 first), their requests, the in-service bits that hold
// a line until its end of interrupt, and the mask register. The Pc raises
// the lines for its devices and asks which one to serve whenever the CPU may
// take an interrupt.
#pragma once

#include <cstdint>

namespace flipbook::platform {

class InterruptController {
 public:
  static constexpr int TIMER_LINE = 0;
  static constexpr int KEYBOARD_LINE = 1;
  // Line n calls the handler in vector 08h + n.
  static constexpr std::uint8_t FIRST_VECTOR = 0x08;
  static constexpr int NO_LINE = -1;

  void raise(int line) { request_ = static_cast<std::uint8_t>(request_ | (1u << line)); }

  // The line whose handler runs now, moved from requested to in service; or
  // NO_LINE when no unmasked line is requested, or the first one is held by
  // itself or a line before it in service.
  int acknowledge();

  // Ports 20h and 21h. A write gives true when it may let a held request
  // through (an end of interrupt that ended one, a new mask): the CPU then
  // takes what is due.
  std::uint8_t read(std::uint16_t port) const;
  bool write(std::uint16_t port, std::uint8_t value);

 private:
  std::uint8_t request_ = 0;
  std::uint8_t in_service_ = 0;
  std::uint8_t mask_ = 0xBC;  // IRQ 0, 1 and 6 unmasked, as the BIOS leaves it
};

}  // namespace flipbook::platform
