// The zip archive reader: the directory, every entry extracted and checked,
// and the archive read as a game. The input layout is described in
// fuzz_regressions/fuzz_entries.h.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_regressions/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!flipbook::fuzzing::run_zip({data, size})) std::abort();
  return 0;
}
