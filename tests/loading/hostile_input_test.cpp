// Both programs on the inputs a careless user or a careful attacker gives
// them: sizes taken from files, damaged data sets, files that are no files,
// bytes meant for the terminal. Each must end in a clear message that names
// the file (every line of it after the program's name, with no byte that
// could change the terminal) and the right exit status, never in an abort;
// damage the game plays through is named before play.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/mini_data.h"
#include "support/test_paths.h"
#include "support/zip_writer.h"

namespace flipbook::test {
namespace {

namespace fs = std::filesystem;

struct ProgramRun {
  int status = -1;  // the exit status; -1 when killed by a signal
  std::string out;  // standard output and standard error
  std::string err;  // standard error alone
};

std::string quoted(const std::string& word) {
  std::string q = "'";
  for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs a program with `words` under sh, after `prefix` (such as a ulimit).
ProgramRun run(const fs::path& dir, const fs::path& program, const std::vector<std::string>& words,
               const std::string& prefix = "") {
  std::string command = prefix + "exec " + quoted(program.string());
  for (const auto& w : words) command += " " + quoted(w);
  command += " > " + quoted((dir / "out.txt").string()) + " 2> " + quoted((dir / "err.txt").string()) + " < /dev/null";
  const int raw = std::system(command.c_str());
  ProgramRun r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.err = read_text(dir / "err.txt");
  r.out = read_text(dir / "out.txt") + r.err;
  return r;
}

void write_bytes(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Every line of standard error starts with the program's name, and none
// holds a byte a terminal would act on.
void expect_clean_lines(const ProgramRun& r, const std::string& program, const std::string& what) {
  std::size_t start = 0;
  while (start < r.err.size()) {
    const std::size_t end = std::min(r.err.find('\n', start), r.err.size());
    const std::string line = r.err.substr(start, end - start);
    EXPECT_EQ(line.rfind(program + ": ", 0), 0U) << what << ": " << line;
    EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](char c) { return c >= 0x20 && c < 0x7F; }))
        << what << ": " << line;
    start = end + 1;
  }
}

struct Case {
  std::string what;
  std::vector<std::string> words;
  int status;
  std::string said;  // a part of what the program says
};

class HostileInput : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = scratch_dir(::testing::UnitTest::GetInstance()->current_test_info()->name()); }

  // A fresh copy of the small data set, named `name`.
  fs::path data_set(const std::string& name, const MiniDataOptions& options = {}) {
    const fs::path path = dir_ / name;
    write_mini_data_set(path, options);
    return path;
  }

  void check(const fs::path& program, const std::string& name, const std::vector<Case>& cases,
             const std::string& prefix = "") {
    for (const Case& c : cases) {
      const ProgramRun r = run(dir_, program, c.words, prefix);
      EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.out;
      EXPECT_NE(r.out.find(c.said), std::string::npos) << c.what << "\n" << r.out;
      expect_clean_lines(r, name, c.what);
    }
  }

  fs::path dir_;
};

TEST_F(HostileInput, TheDataFolderIsCheckedBeforePlayAndEachFaultIsNamed) {
  const fs::path giant = data_set("giant");
  fs::resize_file(giant / "r44.rlc", std::uint64_t{64} << 30);  // sparse
  const fs::path over = data_set("over");
  fs::resize_file(over / "r04.rlc", (std::uint64_t{1} << 32) + 1);
  const fs::path fifo = data_set("fifo");
  fs::remove(fifo / "r04.gcl");
  ASSERT_EQ(mkfifo((fifo / "r04.gcl").c_str(), 0600), 0);
  const fs::path cut = data_set("cut");
  fs::resize_file(cut / "r12.rlc", fs::file_size(cut / "r12.rlc") - 100);
  const fs::path empty_script = data_set("empty-script");
  fs::resize_file(empty_script / "r16.gcl", 0);
  MiniDataOptions lacking;
  lacking.missing = {"r12.rlc", "", "", ""};
  const fs::path missing = data_set("missing", lacking);
  const fs::path escape = data_set("escape");
  fs::rename(escape / "r16.gcl", escape / "R16.GCL");
  fs::copy_file(escape / "R16.GCL", escape / "r16.gcl");

  const std::string seconds = "--seconds";
  check(flipbook_program(), "flipbook",
        {
            {"a 64 GiB sparse stream",
             {"--headless", "--data", giant.string(), seconds, "1"},
             2,
             "r44.rlc: 68,719,476,736 bytes: larger than a DOS file can be (4,294,967,295 bytes)"},
            {"a stream of 4 GiB and 1 byte",
             {"--headless", "--data", over.string(), seconds, "1"},
             2,
             "r04.rlc: 4,294,967,297 bytes: larger than a DOS file can be"},
            {"a FIFO named like a script",
             {"--headless", "--data", fifo.string(), seconds, "1"},
             2,
             "r04.gcl: not a regular file (a FIFO)"},
            {"--data names a file",
             {"--headless", "--data", (cut / "r04.gcl").string(), seconds, "1"},
             2,
             "r04.gcl: is a file, not a folder"},
            {"--data names a FIFO",
             {"--headless", "--data", (fifo / "r04.gcl").string(), seconds, "1"},
             2,
             "r04.gcl: is not a folder (a FIFO)"},
            {"a stream cut short plays, named",
             {"--headless", "--data", cut.string(), seconds, "1"},
             0,
             "flipbook: warning: r12.rlc: the chunk at offset "},
            {"an empty script plays, named",
             {"--headless", "--data", empty_script.string(), seconds, "1"},
             0,
             "flipbook: warning: r16.gcl: is empty: the scene ends at once"},
            {"two files of one DOS name",
             {"--headless", "--data", escape.string(), seconds, "1"},
             0,
             "flipbook: warning: r16.gcl: two host files are this one DOS name, R16.GCL and r16.gcl"},
            {"a missing stream is refused",
             {"--headless", "--data", missing.string(), seconds, "1"},
             2,
             "r12.rlc: missing"},
            {"--allow-missing plays without it",
             {"--headless", "--allow-missing", "--data", missing.string(), seconds, "1"},
             0,
             "flipbook: warning: r12.rlc: missing; played without it"},
            {"--allow-missing does not play what cannot be read",
             {"--headless", "--allow-missing", "--data", giant.string(), seconds, "1"},
             2,
             "r44.rlc: 68,719,476,736 bytes"},
        });
}

TEST_F(HostileInput, FloppyImagesAreImagesAndDamagedOnesAreNamedWithTheirDisk) {
  const fs::path disks = dir_ / "disks";
  ASSERT_EQ(run(dir_, tool_program(), {"disks", "build", demo_dir().string(), disks.string()}).status, 0);
  const fs::path cut = dir_ / "cut";
  fs::copy(disks, cut);
  fs::resize_file(cut / "disk13.img", 50'000);
  const fs::path fifo = dir_ / "fifo";
  fs::copy(disks, fifo);
  fs::remove(fifo / "disk05.img");
  ASSERT_EQ(mkfifo((fifo / "disk05.img").c_str(), 0600), 0);
  write_bytes(dir_ / "notes.img", std::string(52 * 1024, 'n'));

  check(flipbook_program(), "flipbook",
        {
            {"a disk image cut to 50,000 bytes",
             {"--headless", "--floppy", cut.string(), "--seconds", "1"},
             2,
             "r44.001 on disk 13 is damaged: its data lies past the end of the image"},
            {"a FIFO among the images",
             {"--headless", "--floppy", fifo.string(), "--seconds", "1"},
             2,
             "disk05.img: not a regular file (a FIFO)"},
            {"a file that is no image",
             {"--headless", "--floppy", (dir_ / "notes.img").string(), "--seconds", "1"},
             2,
             "notes.img: not a FAT12 floppy image (53,248 bytes, no FAT12 boot sector; the disks of a set are "
             "368,640-byte 360 KB images"},
        });
  // The tool's check takes a folder of images as floppy disks even when one
  // of them is no image, and names that one.
  check(tool_program(), "flipbook-tool",
        {
            {"check of the cut set", {"check", cut.string()}, 1, "r44.001 on disk 13 is damaged"},
            {"check of a set with a FIFO among the images",
             {"check", fifo.string()},
             1,
             "flipbook-tool: check: " + (fifo / "disk05.img").string() + ": not a regular file (a FIFO)"},
        });
  // One line, not one per file of the set.
  const ProgramRun r = run(dir_, flipbook_program(), {"--headless", "--floppy", (dir_ / "notes.img").string()});
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

TEST_F(HostileInput, InputLogsAreBoundedAndQuotedAsText) {
  write_bytes(dir_ / "escape.log", "0 tap enter\n1 tap \x1b]0;owned\x07\n");
  check(flipbook_program(), "flipbook",
        {
            {"/dev/zero as a log",
             {"--headless", "--demo", "--input", "/dev/zero", "--seconds", "1"},
             2,
             "flipbook: /dev/zero:1: the line is longer than 16,384 bytes: is this an input log?"},
            {"an escape sequence in a log",
             {"--headless", "--demo", "--input", (dir_ / "escape.log").string(), "--seconds", "1"},
             2,
             "escape.log:2: unknown key '\\x1B]0;owned\\x07'"},
        });
}

TEST_F(HostileInput, TheToolChecksSizesBeforeItSetsMemoryAside) {
  // 68 bytes that claim 8192 x 8192 pixels: the signature, the header, ten
  // bytes of pixel data and the end.
  const unsigned char png[] = {0x89, 'P',  'N',  'G',  '\r', '\n', 0x1A, '\n', 0x00, 0x00, 0x00, 0x0D, 'I',  'H',
                               'D',  'R',  0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x20, 0x00, 0x08, 0x02, 0x00, 0x00,
                               0x00, 0xFD, 0xC8, 0x5D, 0x0E, 0x00, 0x00, 0x00, 0x0B, 0x49, 0x44, 0x41, 0x54, 0x78,
                               0x9C, 0x63, 0x60, 0x80, 0x01, 0x00, 0x00, 0x0A, 0x00, 0x01, 0x7F, 0x80, 0x74, 0x5E,
                               0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
  write_bytes(dir_ / "big.png", std::string(reinterpret_cast<const char*>(png), sizeof png));
  write_bytes(dir_ / "u16m1.bin", std::string(16'777'217, 'a'));
  write_bytes(dir_ / "u32k1.bin", std::string(32'001, 'a'));
  write_bytes(dir_ / "u32k.bin", std::string(32'000, 'a'));
  const fs::path cut = data_set("cut");
  fs::resize_file(cut / "r12.rlc", fs::file_size(cut / "r12.rlc") - 100);
  const fs::path whole = data_set("whole");
  const std::string out = (dir_ / "out.bin").string();
  // Zip archives are checked as flipbook reads them.
  const auto zip_bytes = [](const fs::path& folder) {
    const std::vector<std::uint8_t> bytes = test::zip_folder(folder);
    return std::string(bytes.begin(), bytes.end());
  };
  write_bytes(dir_ / "whole.zip", zip_bytes(whole));
  write_bytes(dir_ / "cut.zip", zip_bytes(cut));
  std::string broken = zip_bytes(whole);
  broken.resize(broken.size() / 2);
  write_bytes(dir_ / "broken.zip", broken);
  check(tool_program(), "flipbook-tool",
        {
            {"a PNG claiming 8192x8192",
             {"img", "--to-img", (dir_ / "big.png").string(), out},
             1,
             "big.png: the picture is 8192x8192 pixels, expected 320x200 (the ViewWindow) or 352x240"},
            {"pack of more than a packed chunk holds",
             {"pack", (dir_ / "u16m1.bin").string(), out},
             1,
             "u16m1.bin: 16,777,217 bytes, more than the 32,000 bytes a packed chunk unpacks into"},
            {"pack of one byte more", {"pack", (dir_ / "u32k1.bin").string(), out}, 1, "32,001 bytes"},
            {"pack of the most", {"pack", (dir_ / "u32k.bin").string(), out}, 0, "U=32000"},
            {"unpack of the most", {"unpack", "--size", "32000", out, (dir_ / "back.bin").string()}, 0, "U=32000"},
            {"unpack of one byte more",
             {"unpack", "--size", "32001", out, (dir_ / "back.bin").string()},
             1,
             "--size must be a number of bytes from 1 to 32,000"},
            {"check of a whole data set", {"check", whole.string()}, 0, "every file the game can reach is there"},
            {"check of a damaged one", {"check", cut.string()}, 1, "damaged     r12.rlc: the chunk at offset"},
            {"check of a zip of a whole data set",
             {"check", (dir_ / "whole.zip").string()},
             0,
             "every file the game can reach is there"},
            {"check of a zip of a damaged one",
             {"check", (dir_ / "cut.zip").string()},
             1,
             "damaged     r12.rlc: the chunk at offset"},
            {"check of a broken zip", {"check", (dir_ / "broken.zip").string()}, 1, "broken.zip: not a zip archive"},
            {"check of nothing", {"check"}, 2, "check: expected DATA"},
            {"check with an unknown option", {"check", "--fast", whole.string()}, 2, "unknown option --fast"},
        });
  EXPECT_EQ(read_text(dir_ / "back.bin"), std::string(32'000, 'a'));
}

// Memory that runs out ends in one line and a non-zero exit, not an abort.
TEST_F(HostileInput, RunningOutOfMemoryIsOneLine) {
#if defined(FLIPBOOK_SANITIZED)
  GTEST_SKIP() << "a sanitizer build cannot run under a memory limit";
#endif
  // The least address space the demo game plays in here (the shared
  // libraries take more or less of it from one system to the next), found
  // in steps of 4 MB.
  int least_kb = 0;
  for (int kb = 16'384; kb <= 262'144 && least_kb == 0; kb += 4'096) {
    const std::string limit = "ulimit -v " + std::to_string(kb) + "; ";
    if (run(dir_, flipbook_program(), {"--headless", "--demo", "--seconds", "1"}, limit).status == 0) least_kb = kb;
  }
  ASSERT_NE(least_kb, 0) << "the demo game does not play in 256 MB of address space";
  // 8 MB more holds the game, but not the events of the largest log a log
  // can be (some 20 MB of them, and their copy as the input schedule).
  std::string log;
  for (std::size_t i = 0; i < 262'143; ++i) log += "0 tap a\n";
  log += "1 eject\n2 eject\n";
  write_bytes(dir_ / "most.log", log);
  check(flipbook_program(), "flipbook",
        {{"the largest log, with too little memory for it",
          {"--headless", "--demo", "--input", (dir_ / "most.log").string(), "--seconds", "1"},
          2,
          "flipbook: out of memory"}},
        "ulimit -v " + std::to_string(least_kb + 8'192) + "; ");
}

}  // namespace
}  // namespace flipbook::test
