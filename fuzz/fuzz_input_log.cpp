// The input-log parser, with formatting and parsing again, and the reader of
// log files on the same text.
// The input layout is described in fuzz_regressions/fuzz_entries.h.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_regressions/fuzz_entries.h"
#include "scratch_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const flipbook::fuzzing::ScratchFile scratch("input.log");
  if (!flipbook::fuzzing::run_input_log({data, size}, scratch.path())) std::abort();
  return 0;
}
