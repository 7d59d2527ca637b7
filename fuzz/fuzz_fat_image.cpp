// The FAT12 image reader: boot sector, FAT, root directory, cluster chains
// and the volume label of an arbitrary floppy image.
// The input layout is described in fuzz_regressions/fuzz_entries.h.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_regressions/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!flipbook::fuzzing::run_fat_image({data, size})) std::abort();
  return 0;
}
