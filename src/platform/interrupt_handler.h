// What an interrupt vector holds: a handler object, run with the registers
// it answers in.
#pragma once

#include <cstdint>

namespace flipbook::platform {

class Pc;

// The registers an interrupt handler receives and answers in. Only INT 24h
// uses them: AH describes the failed operation and AL carries the answer
// (0 ignore, 1 retry, 2 abort, 3 fail).
struct InterruptRegisters {
  std::uint8_t al = 0;
  std::uint8_t ah = 0;
};

// An interrupt handler installed in a vector of the virtual PC.
class InterruptHandler {
 public:
  virtual ~InterruptHandler() = default;
  virtual void run(Pc& pc, InterruptRegisters& regs) = 0;
};

}  // namespace flipbook::platform
