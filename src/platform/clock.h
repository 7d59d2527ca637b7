// The virtual PC's one clock counts timer input clocks (1,193,182 a second)
// in 16.16 fixed point: the fraction keeps the cost of small pieces of work
// exact. These are the conversions into that unit, and the cost model in it.
#pragma once

#include <cstdint>

#include "platform/cost_model.h"
#include "platform/speaker.h"

namespace flipbook::platform {

inline constexpr std::uint64_t FX_ONE = 1ULL << 16;

constexpr std::uint64_t ns_to_fx(std::uint64_t ns) {
  // clocks = ns x 1,193,182 / 10^9, in 16.16 fixed point; exact in 128 bits.
  unsigned __int128 v = static_cast<unsigned __int128>(ns) * PIT_HZ * FX_ONE;
  return static_cast<std::uint64_t>(v / 1'000'000'000ULL);
}

constexpr std::uint64_t micros_to_fx(double us) { return static_cast<std::uint64_t>(us * PIT_HZ * FX_ONE / 1e6); }

// The cost model in clock units.
struct CostsFx {
  explicit CostsFx(const CostModel& c)
      : port(ns_to_fx(c.port_access_ns)),
        loop_turn(ns_to_fx(c.loop_turn_ns)),
        memory_byte(ns_to_fx(c.memory_byte_ns)),
        decode_byte(ns_to_fx(c.decode_byte_ns)),
        video_byte(ns_to_fx(c.video_byte_ns)),
        instruction(ns_to_fx(c.instruction_ns)),
        bios_call(ns_to_fx(c.bios_call_ns)),
        dos_call(ns_to_fx(c.dos_call_ns)),
        disk_byte(ns_to_fx(c.disk_byte_ns)) {}

  std::uint64_t port = 0;
  std::uint64_t loop_turn = 0;
  std::uint64_t memory_byte = 0;
  std::uint64_t decode_byte = 0;
  std::uint64_t video_byte = 0;
  std::uint64_t instruction = 0;
  std::uint64_t bios_call = 0;
  std::uint64_t dos_call = 0;
  std::uint64_t disk_byte = 0;
};

}  // namespace flipbook::platform
