// What a DOS service asks of the CPU it runs on: the time its work takes,
// charged to the one clock (which runs whatever falls due meanwhile), the
// busy-wait of a call that waits for an event, and the software interrupts
// it calls. The Pc answers it; the services see nothing else of the Pc.
#pragma once

#include <cstdint>

#include "platform/interrupt_handler.h"

namespace flipbook::platform {

class Cpu {
 public:
  virtual void charge_fx(std::uint64_t cost_fx) = 0;
  // One turn of a busy-wait (Pc::idle).
  virtual void idle() = 0;
  // INT `vector`: runs the handler in the vector, if there is one.
  virtual void call_interrupt(std::uint8_t vector, InterruptRegisters& regs) = 0;

 protected:
  ~Cpu() = default;
};

}  // namespace flipbook::platform
