// The check of a data set before play, over an arbitrary host folder held in
// memory: its listing (names, kinds, sizes) and its files' bytes.
// The input layout is described in fuzz_regressions/fuzz_entries.h.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_regressions/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!flipbook::fuzzing::run_data_set_check({data, size})) std::abort();
  return 0;
}
