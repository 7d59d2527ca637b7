// The 8259 interrupt controller: priorities, end of interrupt and the mask.
#include "platform/interrupt_controller.h"

#include "platform/ports.h"

namespace flipbook::platform {

int InterruptController::acknowledge() {
  std::uint8_t pending = static_cast<std::uint8_t>(request_ & ~mask_);
  if (pending == 0) return NO_LINE;
  int line = 0;
  while ((pending & (1u << line)) == 0) ++line;
  // Fully nested mode: a line is held while it, or a line of higher
  // priority (lower number), is in service.
  if ((in_service_ & ((2u << line) - 1)) != 0) return NO_LINE;
  request_ = static_cast<std::uint8_t>(request_ & ~(1u << line));
  in_service_ = static_cast<std::uint8_t>(in_service_ | (1u << line));
  return line;
}

std::uint8_t InterruptController::read(std::uint16_t port) const {
  // The request and in-service registers are not read back: port 20h reads FFh.
  return port == ports::PIC_MASK ? mask_ : 0xFF;
}

bool InterruptController::write(std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case ports::PIC_COMMAND:
      // Non-specific end of interrupt: the highest-priority line in service.
      if (value == ports::PIC_END_OF_INTERRUPT && in_service_ != 0) {
        int line = 0;
        while ((in_service_ & (1u << line)) == 0) ++line;
        in_service_ = static_cast<std::uint8_t>(in_service_ & ~(1u << line));
        return true;
      }
      return false;
    case ports::PIC_MASK:
      mask_ = value;
      return true;
    default:
      return false;
  }
}

}  // namespace flipbook::platform
