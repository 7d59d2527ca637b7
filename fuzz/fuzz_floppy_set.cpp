// The check of a data set before play, over an arbitrary set of floppy disks:
// their files, labels, damaged images and claimed sizes.
// The input layout is described in fuzz_regressions/fuzz_entries.h.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_regressions/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!flipbook::fuzzing::run_floppy_set({data, size})) std::abort();
  return 0;
}
