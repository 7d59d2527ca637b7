// flipbook-tool's own command line: --version, --help that fits 80
// columns, the commands of a group, and values after '='.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <sstream>

#include "support/test_paths.h"

namespace flipbook::test {
namespace {

struct ToolRun {
  // Stays -1 when the program could not be started or did not exit by itself, so it never equals a
  // real exit status.
  int status = -1;
  std::string output;  // standard output and error
};

// The line goes through the shell, so arguments are split at blanks and are not quoted here. Both
// output streams are joined into one text.
ToolRun tool(const std::string& arguments) {
  ToolRun run;
  std::FILE* pipe = ::popen((tool_program().string() + " " + arguments + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  // Reads to the end before closing, since a child with more output than the pipe holds would
  // otherwise be cut off. The buffer has no terminator, so the count is passed along.
  for (std::size_t n = 0; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, n);
  const int raw = ::pclose(pipe);
  // pclose returns a wait status, not the exit code, which has to be taken out of it.
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

void expect_fits_80_columns(const std::string& text, const std::string& what) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << what << ": " << line;
}

TEST(ToolCommandLine, VersionHelpAndTheCommandsOfAGroup) {
  const ToolRun version = tool("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output.rfind("flipbook-tool 0.", 0), 0u) << version.output;

  const ToolRun help = tool("--help");
  EXPECT_EQ(help.status, 0);
  expect_fits_80_columns(help.output, "--help");
  for (const char* command : {"demo build", "demo perfect-log", "disks build", "gcl asm", "gcl disasm", "img", "pack",
                              "rlc encode", "rlc frames", "rlc info", "unpack"}) {
    // The two blanks before and the one after keep a name from matching inside a longer word:
    // "pack" is not found in "unpack".
    EXPECT_NE(help.output.find("\n  " + std::string(command) + " "), std::string::npos) << command;
    const ToolRun one = tool(std::string(command) + " --help");
    EXPECT_EQ(one.status, 0) << command;
    expect_fits_80_columns(one.output, command);
  }

  // The first word of a group: its commands, with --help on standard output
  // and exit status 0, alone as a mistake.
  const ToolRun rlc = tool("rlc --help");
  EXPECT_EQ(rlc.status, 0);
  for (const char* command : {"rlc encode", "rlc frames", "rlc info"}) {
    EXPECT_NE(rlc.output.find("\n  " + std::string(command) + " "), std::string::npos) << rlc.output;
  }
  // This text belongs to a command outside the group, so the group's help must not simply be the
  // full help.
  EXPECT_EQ(rlc.output.find("pack IN OUT"), std::string::npos) << rlc.output;
  const ToolRun disks = tool("disks");
  // Mistakes end with status 1 here, while flipbook itself uses 2.
  EXPECT_EQ(disks.status, 1);
  EXPECT_NE(disks.output.find("flipbook-tool: disks wants one of its commands:\n  disks build "), std::string::npos)
      << disks.output;
  const ToolRun unknown = tool("bogus");
  EXPECT_EQ(unknown.status, 1);
  EXPECT_NE(unknown.output.find("unknown command 'bogus' (see flipbook-tool --help)"), std::string::npos);
}

TEST(ToolCommandLine, AnOptionTakesItsValueAfterAnEqualsSign) {
  const std::filesystem::path dir = scratch_dir("tool_equals");
  const std::string raw = (dir / "raw.bin").string();
  {
    std::FILE* f = std::fopen(raw.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    for (int i = 0; i < 64; ++i) std::fputc(i % 3, f);
    // Closing flushes the bytes to disk, which must happen before the tool, another process, reads
    // them.
    std::fclose(f);
  }
  // Unpacking needs this file, so a failure here ends the test.
  ASSERT_EQ(tool("pack " + raw + " " + (dir / "packed.bin").string()).status, 0);
  // The size matches the 64 bytes written above, and the equals form must leave the two paths as
  // plain arguments.
  const ToolRun unpacked =
      tool("unpack --size=64 " + (dir / "packed.bin").string() + " " + (dir / "back.bin").string());
  EXPECT_EQ(unpacked.status, 0) << unpacked.output;
  EXPECT_EQ(std::filesystem::file_size(dir / "back.bin"), 64u);
}

}  // namespace
}  // namespace flipbook::test
