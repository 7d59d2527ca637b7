// The PNG reader and the conversion of what it read to a Picture and to
// palette indices.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz_regressions/fuzz_entries.h"

namespace {

// read_png reads a file: each input is written to one scratch file of this
// process, in memory where the system offers a memory file system, and the
// file goes when the process ends.
struct ScratchFile {
  ScratchFile() {
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::is_directory("/dev/shm", ec)
                                          ? std::filesystem::path("/dev/shm")
                                          : std::filesystem::temp_directory_path();
    path = dir / ("flipbook-fuzz-png-" + std::to_string(::getpid()) + ".png");
  }
  ~ScratchFile() {
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
  std::filesystem::path path;
};

const std::filesystem::path& scratch_file() {
  static const ScratchFile file;
  return file.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!flipbook::fuzzing::run_png({data, size}, scratch_file())) std::abort();
  return 0;
}
