// Whole text files, for the tests of the flipbook program.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace flipbook::player_test {

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_text(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

}  // namespace flipbook::player_test
