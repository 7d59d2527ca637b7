// decode_chunk on arbitrary chunks: every composition, normal and mirrored, packed and not.
// The input layout is described in fuzz_regressions/fuzz_entries.h.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_regressions/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!flipbook::fuzzing::run_decode_chunk({data, size})) std::abort();
  return 0;
}
