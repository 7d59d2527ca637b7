// Every output of flipbook --headless and of flipbook-tool is checked: a full disk, a folder that is a file or whose
// parent is missing, a link in a folder of outputs and a trace that would grow without end each end in one clear line
// (and, where the output is lost, a failing exit code), as the programs are run from a shell.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/test_paths.h"

namespace flipbook::test {
namespace {

namespace fs = std::filesystem;

struct ProgramRun {
  int exit_code = -1;
  std::string output;  // standard output and standard error
};

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

ProgramRun run(const std::string& command) {
  ProgramRun r;
  std::FILE* pipe = popen(("{ " + command + "; } 2>&1").c_str(), "r");
  if (pipe == nullptr) return r;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.output.append(buffer, n);
  const int status = pclose(pipe);
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::size_t count(const std::string& text, const std::string& word) {
  std::size_t n = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

std::string headless(const std::string& options) {
  return quoted(flipbook_program()) + " --headless --demo --input " +
         quoted(source_dir() / "demo" / "perfect_game.log") + " " + options;
}

// A write that fails (the full disk of /dev/full) is one line naming the
// file and the reason, and exit code 2; writes that succeed are exit 0.
TEST(OutputFaults, AFullDiskIsAnErrorForEveryOutput) {
  struct Case {
    const char* name;
    std::string command;
    int exit_code;
    std::string says;
  };
  const std::string tool = quoted(tool_program());
  const std::string script = quoted(demo_dir() / "r04.gcl");
  const std::string stream = quoted(demo_dir() / "r04.rlc");
  const fs::path dir = scratch_dir("full-disk");
  const std::string text = quoted(dir / "r04.txt");
  ASSERT_EQ(run(tool + " gcl disasm " + script + " > " + text).exit_code, 0);
  const Case cases[] = {
      {"--screen-log", headless("--seconds 3 --screen-log /dev/full"), 2, "/dev/full: cannot be written: No space"},
      {"--trace", headless("--seconds 20 --trace /dev/full"), 2, "/dev/full: cannot be written: No space"},
      {"--screen-log with --frames",
       headless("--seconds 1 --screen-log /dev/full --frames " + quoted(scratch_dir("full-frames"))), 2,
       "/dev/full: cannot be written: No space"},
      {"--wav", headless("--seconds 5 --wav /dev/full"), 2, "/dev/full: cannot write: No space"},
      {"--record", headless("--seconds 5 --record /dev/full"), 2, "/dev/full: cannot write: No space"},
      {"flipbook --help", quoted(flipbook_program()) + " --help > /dev/full", 2,
       "flipbook: standard output: cannot be written: No space"},
      {"flipbook --version", quoted(flipbook_program()) + " --version > /dev/full", 2,
       "flipbook: standard output: cannot be written: No space"},
      {"gcl disasm", tool + " gcl disasm " + script + " > /dev/full", 1, "standard output: cannot write the listing"},
      {"gcl asm", tool + " gcl asm " + text + " /dev/full", 1, "/dev/full: cannot write the file"},
      {"pack", tool + " pack " + script + " /dev/full", 1, "/dev/full: cannot write the file"},
      {"rlc info", tool + " rlc info " + stream + " > /dev/full", 1,
       "flipbook-tool: standard output: cannot be written: No space"},
      {"the gcl syntax", tool + " gcl > /dev/full", 1, "flipbook-tool: standard output: cannot be written: No space"},
      {"the same to /dev/null", headless("--seconds 20 --trace /dev/null --screen-log /dev/null"), 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramRun r = run(c.command);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.output;
    if (!c.says.empty()) {
      EXPECT_EQ(count(r.output, c.says), 1u) << r.output;
    }
  }
}

// The folders the tools write many files into are made only when their
// parent is there, and a file is refused.
TEST(OutputFaults, AToolMakesOnlyTheFolderItIsGiven) {
  const fs::path dir = scratch_dir("tool-folders");
  std::ofstream(dir / "a-file") << "not a folder";
  const std::string tool = quoted(tool_program());
  struct Case {
    const char* name;
    std::string command;
    std::string says;
  };
  const std::string missing = quoted(dir / "missing" / "out");
  const Case cases[] = {
      {"rlc frames", tool + " rlc frames " + quoted(demo_dir() / "r05.rlc") + " " + missing,
       "cannot be made: its parent folder does not exist"},
      {"disks build", tool + " disks build " + quoted(demo_dir()) + " " + missing,
       "cannot be made: its parent folder does not exist"},
      {"demo build", tool + " demo build " + missing, "cannot be made: its parent folder does not exist"},
      {"rlc frames into a file", tool + " rlc frames " + quoted(demo_dir() / "r05.rlc") + " " + quoted(dir / "a-file"),
       "a-file: not a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramRun r = run(c.command);
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_EQ(count(r.output, c.says), 1u) << r.output;
  }
  EXPECT_FALSE(fs::exists(dir / "missing"));
  EXPECT_EQ(read_text(dir / "a-file"), "not a folder");
}

// The folder of --frames or --png-at is checked once, before the run: a
// file is refused with one line (not a line per picture), and a folder
// whose parent is missing is not made, nor is its parent.
TEST(OutputFaults, AnOutputFolderIsCheckedOnceAndOnlyItselfIsMade) {
  const fs::path dir = scratch_dir("output-folders");
  std::ofstream(dir / "a-file") << "not a folder";
  struct Case {
    const char* name;
    std::string options;
    int exit_code;
    std::string says;  // once
  };
  const Case cases[] = {
      {"--frames FILE", "--seconds 3 --frames " + quoted(dir / "a-file"), 2, "a-file: not a folder"},
      {"--png-dir FILE", "--seconds 3 --png-at 1 --png-dir " + quoted(dir / "a-file"), 2, "a-file: not a folder"},
      {"--frames in a missing folder", "--seconds 3 --frames " + quoted(dir / "missing" / "frames"), 2,
       "cannot be made: its parent folder does not exist"},
      {"--png-dir in a missing folder", "--seconds 3 --png-at 1 --png-dir " + quoted(dir / "missing" / "pngs"), 2,
       "cannot be made: its parent folder does not exist"},
      {"--frames NEW, its parent there", "--seconds 0.1 --frames " + quoted(dir / "new-frames"), 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramRun r = run(headless(c.options));
    EXPECT_EQ(r.exit_code, c.exit_code) << r.output;
    if (!c.says.empty()) {
      EXPECT_EQ(count(r.output, c.says), 1u) << r.output;
    }
  }
  EXPECT_FALSE(fs::exists(dir / "missing"));
  EXPECT_EQ(read_text(dir / "a-file"), "not a folder");
  EXPECT_TRUE(fs::is_directory(dir / "new-frames"));
  EXPECT_FALSE(fs::is_empty(dir / "new-frames"));
}

// A symbolic link with the name of an output, in a folder that takes many
// (the headless pictures, the tools' frames and floppy images), is replaced
// by the output: the file it points to is left alone.
TEST(OutputFaults, ALinkInTheOutputFolderIsReplacedNotFollowed) {
  const fs::path dir = scratch_dir("output-links");
  std::ofstream(dir / "victim") << "keep me";
  const std::vector<fs::path> outputs = {dir / "frames" / "00000.016667.png", dir / "pngs" / "at-0.100.png",
                                         dir / "tool-frames" / "frame-0000.png", dir / "tool-frames" / "frame-0000.fb",
                                         dir / "disks" / "disk01.img"};
  for (const fs::path& out : outputs) {
    fs::create_directories(out.parent_path());
    fs::create_symlink(dir / "victim", out);
  }
  const std::string tool = quoted(tool_program());
  const std::string commands[] = {
      headless("--seconds 0.2 --frames " + quoted(dir / "frames") + " --png-at 0.1 --png-dir " + quoted(dir / "pngs")),
      tool + " rlc frames --raw " + quoted(demo_dir() / "r05.rlc") + " " + quoted(dir / "tool-frames"),
      tool + " disks build " + quoted(demo_dir()) + " " + quoted(dir / "disks"),
  };
  for (const std::string& command : commands) {
    const ProgramRun r = run(command);
    EXPECT_EQ(r.exit_code, 0) << command << "\n" << r.output;
  }
  EXPECT_EQ(read_text(dir / "victim"), "keep me");
  for (const fs::path& out : outputs) {
    EXPECT_FALSE(fs::is_symlink(out)) << out;
    EXPECT_GT(fs::file_size(out), 0u) << out;
  }
}

// A trace stops before the line that would take it past --trace-limit; its
// last line says so, and so does standard error; the run goes on.
TEST(OutputFaults, ATraceStopsAtItsLimitAndSaysSo) {
  const fs::path dir = scratch_dir("trace-limit");
  const ProgramRun r = run(headless("--seconds 30 --trace " + quoted(dir / "t") + " --trace-limit 200"));
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(count(r.output, "stopped at the --trace-limit of 200 bytes"), 1u) << r.output;
  EXPECT_NE(r.output.find("stopped after 30.000 virtual seconds"), std::string::npos) << r.output;
  const std::string trace = read_text(dir / "t");
  const std::size_t last = trace.rfind('\n', trace.size() - 2) + 1;
  EXPECT_LE(last, 200u);
  EXPECT_NE(trace.find(" trace-limit bytes=200\n", last), std::string::npos) << trace;
  // Without the option the same run is traced whole.
  const ProgramRun whole = run(headless("--seconds 30 --trace " + quoted(dir / "whole")));
  EXPECT_EQ(whole.exit_code, 0) << whole.output;
  EXPECT_EQ(read_text(dir / "whole").find("trace-limit"), std::string::npos);
  EXPECT_EQ(read_text(dir / "whole").substr(0, last), trace.substr(0, last));
}

}  // namespace
}  // namespace flipbook::test
