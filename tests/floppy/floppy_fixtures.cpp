#include "floppy/floppy_fixtures.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <gtest/gtest.h>

#include "authoring/disk_builder.h"
#include "support/test_paths.h"

namespace flipbook::test {

std::string last_level_script() {
  std::string text =
      "  SHOW_NEXT_FRAME\n"  // the palette chunk
      "  SHOW_NEXT_FRAME\n"
      "  SHOW_NEXT_FRAME\n"
      "  CLEAR_INPUT\n"
      "  SHOW_NEXT_FRAME\n"
      "  SHOW_NEXT_FRAME\n"
      "  CHECK_MOVE up -> made\n"
      "  SHOW_NEXT_FRAME\n"  // the mishap, picture 4
      "  LOSE_LIFE\n"
      "made:\n"
      "  ADD_SCORE 100\n"
      "  SKIP_FRAMES 1\n"
      "again:\n"
      "  SHOW_NEXT_FRAME\n"  // picture 5, in the first part
      "  SHOW_NEXT_FRAME\n"  // picture 6: its refill reads on into the second part
      "  SHOW_NEXT_FRAME\n"
      "  LOOP 1 -> again\n";  // back to picture 5: the first part again
  for (int picture = 8; picture < LAST_LEVEL_PICTURES; ++picture) text += "  SHOW_NEXT_FRAME\n";
  return text + "  END\n";
}

MiniDataOptions floppy_mini_options() {
  MiniDataOptions options;
  // r04, r12, r16, r20, r24, r28, r32, r40, r44. The default script shows 7
  // pictures; r12 has room for 3 beside r16's first part on disk 3, and a
  // script of its own that shows no more than that.
  options.level_frames = {8, 3, 17, 7, 8, 7, 8, 10, LAST_LEVEL_PICTURES};
  options.level_scripts[1] =
      "  SHOW_NEXT_FRAME\n"  // the palette chunk
      "  CLEAR_INPUT\n"
      "  SHOW_NEXT_FRAME\n"
      "  SHOW_NEXT_FRAME\n"
      "  CHECK_MOVE up -> made\n"
      "  SHOW_NEXT_FRAME\n"  // the mishap, picture 2
      "  LOSE_LIFE\n"
      "made:\n"
      "  ADD_SCORE 100\n"
      "  END\n";
  options.level_scripts[8] = last_level_script();
  return options;
}

std::vector<std::filesystem::path> write_floppy_set(const std::filesystem::path& dir, const MiniDataOptions& options) {
  write_mini_data_set(dir / "data", options);
  auto plan = authoring::plan_disk_set(dir / "data");
  return authoring::write_disk_set(plan, dir / "disks");
}

std::filesystem::path test_scratch_dir() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string("floppy-") + info->test_suite_name() + "-" + info->name();
  for (char& c : name) {
    if (c == '/') c = '-';
  }
  return scratch_dir(name);
}

void require_mtools() {
  std::string output;
  if (run_command("mtools --version", output) != 0) {
    FAIL() << "mtools is missing: install the Debian package mtools (or run make bootstrap)";
  }
}

std::string mtools(const std::string& command) {
  std::string output;
  const int status = run_command(command, output);
  EXPECT_EQ(status, 0) << command << ":\n" << output;
  return output;
}

std::string quoted(const std::filesystem::path& path) {
  std::string out = "'";
  for (char c : path.string()) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out.push_back(c);
    }
  }
  return out + "'";
}

int run_command(const std::string& command, std::string& output) {
  output.clear();
  std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return -1;
  std::array<char, 4096> buffer{};
  std::size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), n);
  int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::uint8_t> file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace flipbook::test
