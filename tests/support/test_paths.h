// Where tests find the source tree, the build tree and the built programs.
#pragma once

#include <filesystem>
#include <string>

namespace flipbook::test {

std::filesystem::path source_dir();
std::filesystem::path binary_dir();
// The flipbook and flipbook-tool programs of this build.
std::filesystem::path flipbook_program();
std::filesystem::path tool_program();
// The demo game as this build made it (flipbook-tool demo build).
std::filesystem::path demo_dir();
// A fresh, empty folder for one test, under the build tree.
std::filesystem::path scratch_dir(const std::string& name);

}  // namespace flipbook::test
