// The unpacker for packed chunks: a backwards LZ77 bit stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace flipbook::anim {

enum class UnpackStatus : std::uint8_t {
  ok,
  // The packed data broke a limit (an offset of 0 or past the output, a token
  // running below position 0, bits needed before the start of the data). The
  // output bytes not yet produced are left as they were.
  malformed,
};

// Unpacks `packed` into all of `out` (U = out.size(), at least 1). Reads only
// inside `packed`, writes only inside `out`; the two must not overlap.
UnpackStatus unpack(std::span<const std::uint8_t> packed, std::span<std::uint8_t> out);

// The same unpacker as built for any CPU of the target. unpack() runs a build
// of the same code for x86-64 CPUs with BMI2 and AVX2 where it finds them,
// and this one elsewhere; the tests and the fuzz target check this one too,
// whatever the CPU they run on. Same contract, same results.
UnpackStatus unpack_portable(std::span<const std::uint8_t> packed, std::span<std::uint8_t> out);

}  // namespace flipbook::anim
