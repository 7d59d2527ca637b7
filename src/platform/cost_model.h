// The cost model: how much virtual time each kind of work takes on the
// reference PC.
//
// Time only moves forward by the work the program does. Each port access,
// each turn of a delay loop and each byte a bulk copy or a decoder moves
// costs a fixed amount of virtual time, standing in for the speed of the
// reference PC: an 8 MHz 80286 with a 16-bit memory bus and an 8-bit EGA
// card. The figures are in nanoseconds; the virtual PC converts them once to
// its fixed-point clock.
#pragma once

#include <cstdint>

namespace flipbook::platform {

struct CostModel {
  std::uint32_t port_access_ns = 1'000;  // one IN or OUT on the ISA bus
  std::uint32_t loop_turn_ns = 1'125;    // one turn of a LOOP-based delay loop (9 cycles)
  std::uint32_t memory_byte_ns = 250;    // one byte moved by REP MOVSW in main memory
  std::uint32_t video_byte_ns = 1'000;   // one byte read or written in display memory
  std::uint32_t decode_byte_ns = 500;    // one byte of frame data decoded (table look-ups, stores)
  std::uint32_t bios_call_ns = 20'000;   // a BIOS video call (mode set, palette load)
  std::uint32_t dos_call_ns = 50'000;    // a DOS file call, before its bytes
  std::uint32_t disk_byte_ns = 2'000;    // one byte read from a hard disk through DOS
  std::uint32_t instruction_ns = 250;    // a couple of instructions of bookkeeping
};

inline constexpr CostModel REFERENCE_PC{};

}  // namespace flipbook::platform
