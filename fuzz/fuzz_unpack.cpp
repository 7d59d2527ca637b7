// The unpacker on arbitrary packed data and sizes, and the packer's output unpacked again.
// The input layout is described in fuzz_regressions/fuzz_entries.h.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_regressions/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!flipbook::fuzzing::run_unpack({data, size})) std::abort();
  return 0;
}
