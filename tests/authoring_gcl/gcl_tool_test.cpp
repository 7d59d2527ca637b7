// flipbook-tool gcl asm / disasm / --help, run as a program.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/test_paths.h"

namespace flipbook {
namespace {

namespace fs = std::filesystem;

// The -1 stands for a run that did not exit normally, so it cannot be mistaken for a real exit
// code.
struct RunResult {
  int exit_code = -1;
  std::string out{};
  std::string err{};
};

// Reads the raw bytes, zeros and line ends included. A file that cannot be opened gives an empty
// string.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_text(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Runs the tool through the shell and collects its output from two files in `dir`, which the next
// run there overwrites. The program and output paths are quoted here, but `args` goes in as it is,
// so callers put quotes around their own paths.
RunResult run_tool(const fs::path& dir, const std::string& args) {
  const fs::path out = dir / "stdout.txt";
  const fs::path err = dir / "stderr.txt";
  const std::string command =
      "'" + test::tool_program().string() + "' " + args + " >'" + out.string() + "' 2>'" + err.string() + "'";
  const int status = std::system(command.c_str());
  RunResult result;
  // std::system returns a wait status, from which the exit code must be extracted. A run ended by
  // a signal has none and yields -1.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = read_text(out);
  result.err = read_text(err);
  return result;
}

TEST(GclTool, AssemblesAndListsAScript) {
  const fs::path dir = test::scratch_dir("gcl_tool_round_trip");
  write_text(dir / "scene.txt",
             "start: SHOW_NEXT_FRAME\n"
             "       CHECK_MOVE left -> start\n"
             "       ADD_SCORE 1000\n"
             "       END\n");
  const auto assembled =
      run_tool(dir, "gcl asm '" + (dir / "scene.txt").string() + "' '" + (dir / "scene.gcl").string() + "'");
  ASSERT_EQ(assembled.exit_code, 0) << assembled.err;
  const std::string bytes = read_text(dir / "scene.gcl");
  // The length 40, four records of 10 bytes, has to be given because the literal contains zeros
  // and would otherwise end at the first one. The score 1000 appears as 03 E8.
  const std::string expected{
      "\x10\x10\0\0\0\0\0\0\0\0"
      "\x60\x02\0\0\0\0\0\0\0\0"
      "\x40\0\0\0\x03\xE8\0\0\0\0"
      "\0\0\0\0\0\0\0\0\0\0",
      40};
  EXPECT_EQ(bytes, expected);

  const auto listed = run_tool(dir, "gcl disasm '" + (dir / "scene.gcl").string() + "'");
  ASSERT_EQ(listed.exit_code, 0) << listed.err;
  // The bytes do not keep the name `start`, so the listing makes up L0000 from the offset.
  EXPECT_NE(listed.out.find("CHECK_MOVE left -> L0000"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("ADD_SCORE 1000"), std::string::npos) << listed.out;

  // The listing assembles back to the same file.
  write_text(dir / "listing.txt", listed.out);
  // Feeds the captured standard output back in unchanged, so anything the tool printed besides the
  // listing would have to be valid script text too.
  const auto again =
      run_tool(dir, "gcl asm '" + (dir / "listing.txt").string() + "' '" + (dir / "again.gcl").string() + "'");
  ASSERT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(read_text(dir / "again.gcl"), bytes);
}

TEST(GclTool, ErrorsNameTheFileAndLine) {
  const fs::path dir = test::scratch_dir("gcl_tool_errors");
  const fs::path source = dir / "broken.txt";
  write_text(source, "SHOW_NEXT_FRAME\nWIGGLE\nGOTO -> missing\n");
  const auto result = run_tool(dir, "gcl asm '" + source.string() + "' '" + (dir / "out.gcl").string() + "'");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.err.find(source.string() + ":2: unknown command 'WIGGLE'"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find(source.string() + ":3: undefined label 'missing'"), std::string::npos) << result.err;
  // A failed assembly must not leave an output file behind.
  EXPECT_FALSE(fs::exists(dir / "out.gcl"));

  const auto missing = run_tool(dir, "gcl disasm '" + (dir / "absent.gcl").string() + "'");
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.err.find("absent.gcl: cannot open the file"), std::string::npos) << missing.err;

  // A wrong argument count ends with the same exit code 1 as a bad script, so the message is what
  // tells them apart.
  const auto usage = run_tool(dir, "gcl asm only_one_argument");
  EXPECT_EQ(usage.exit_code, 1);
  EXPECT_NE(usage.err.find("gcl asm: expected two arguments"), std::string::npos) << usage.err;
}

TEST(GclTool, HelpShowsTheSyntax) {
  const fs::path dir = test::scratch_dir("gcl_tool_help");
  const auto help = run_tool(dir, "gcl --help");
  // Asking for help counts as success, and the text must arrive on standard output, not on the
  // error stream.
  EXPECT_EQ(help.exit_code, 0) << help.err;
  EXPECT_NE(help.out.find("CHECK_MOVE MASK -> TARGET"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("LOOP COUNT -> TARGET"), std::string::npos) << help.out;

  // The general help, without `gcl` in front, has to list both subcommands with their arguments.
  const auto listing = run_tool(dir, "--help");
  EXPECT_EQ(listing.exit_code, 0);
  EXPECT_NE(listing.out.find("gcl asm FILE OUT"), std::string::npos) << listing.out;
  EXPECT_NE(listing.out.find("gcl disasm FILE"), std::string::npos) << listing.out;
}

}  // namespace
}  // namespace flipbook
