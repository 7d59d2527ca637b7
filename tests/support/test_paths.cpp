/*
 * Derives the tests' paths from folders fixed at compile time by macros the build must define.
 */
#include "support/test_paths.h"

#include <string>

namespace flipbook::test {

std::filesystem::path source_dir() { return FLIPBOOK_SOURCE_DIR; }
std::filesystem::path binary_dir() { return FLIPBOOK_BINARY_DIR; }
std::filesystem::path demo_dir() { return FLIPBOOK_DEMO_DIR; }
std::filesystem::path flipbook_program() { return binary_dir() / "flipbook"; }
std::filesystem::path tool_program() { return binary_dir() / "flipbook-tool"; }

std::filesystem::path scratch_dir(const std::string& name) {
  auto dir = binary_dir() / "test-scratch" / name;
  // Clears what an earlier run left; two tests using the same name would delete each other's
  // files.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace flipbook::test
