// The PNG reader and the conversion of what it read to a Picture and to
// palette indices.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_regressions/fuzz_entries.h"
#include "scratch_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const flipbook::fuzzing::ScratchFile scratch("input.png");
  if (!flipbook::fuzzing::run_png({data, size}, scratch.path())) std::abort();
  return 0;
}
