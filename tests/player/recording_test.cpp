// Recordings through the flipbook program: the header that names the data a
// log was made on, the refusal of a log made on other data (and --force),
// and logs without a header, which play as they always did.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/builtin_demo.h"
#include "common/data_digest.h"
#include "common/input_log.h"
#include "common/version.h"
#include "platform/memory_drive.h"
#include "support/test_paths.h"
#include "text_files.h"
#include "x_display.h"

namespace flipbook::player_test {
namespace {

namespace fs = std::filesystem;

// Into a game, then Esc held to the ending and the return to DOS.
constexpr const char* GAME = "0.5 tap n\n2 tap space\n5 down esc\n";

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class Recording : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        test::scratch_dir(std::string("recording-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    platform::MemoryDrive demo(common::builtin_demo_files());
    demo_digest_ = common::format_digest(common::data_set_digest(demo));
  }

  // The headless host on the built-in demo game.
  RunResult headless(std::vector<std::string> args) const {
    args.insert(args.begin(), {test::flipbook_program().string(), "--headless", "--demo"});
    return run_program(args);
  }

  // The player with no window system: what it does before it opens one.
  RunResult player_without_window(std::vector<std::string> args) const {
    args.insert(args.begin(), {test::flipbook_program().string(), "--demo"});
    return run_program(args, {"DISPLAY=", "SDL_VIDEODRIVER=none", "XDG_CONFIG_HOME=/nonexistent"});
  }

  fs::path dir_;
  std::string demo_digest_;
};

TEST_F(Recording, ALogRecordedOnOtherDataIsRefusedUnlessForced) {
  // A log written by hand, without a header, plays as it always did; so
  // does one whose header names this data.
  write_text(dir_ / "plain.log", GAME);
  RunResult r = headless({"--input", (dir_ / "plain.log").string(), "--screen-log", (dir_ / "plain.screen").string()});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  const std::string screens = read_text(dir_ / "plain.screen");
  ASSERT_GT(count_of(screens, "\n"), 5u);
  write_text(dir_ / "own.log", "# flipbook 0.0.1 data=" + demo_digest_ + "\n" + GAME);
  r = headless({"--input", (dir_ / "own.log").string(), "--screen-log", (dir_ / "own.screen").string()});
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(read_text(dir_ / "own.screen"), screens);

  // Recorded on other data: one line naming both digests, exit code 2, and
  // the game does not start.
  const fs::path foreign = dir_ / "foreign.log";
  write_text(foreign, std::string("# flipbook 0.1.0 data=0123456789abcdef\n") + GAME);
  const std::string refusal = "flipbook: " + foreign.string() +
                              " was recorded on data 0123456789abcdef, and this data is " + demo_digest_ +
                              "; --force plays it anyway\n";
  r = headless({"--input", foreign.string(), "--screen-log", (dir_ / "foreign.screen").string()});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(count_of(r.output, refusal), 1u) << r.output;
  EXPECT_EQ(count_of(r.output, "recorded on data"), 1u) << r.output;
  EXPECT_FALSE(fs::exists(dir_ / "foreign.screen"));
  // --force plays it anyway.
  r = headless({"--input", foreign.string(), "--force", "--screen-log", (dir_ / "forced.screen").string()});
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(read_text(dir_ / "forced.screen"), screens);

  // The player refuses it as well, before it opens a window.
  r = player_without_window({"--replay", foreign.string()});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(count_of(r.output, refusal), 1u) << r.output;
  r = player_without_window({"--replay", foreign.string(), "--force"});
  EXPECT_EQ(r.exit_code, 2);  // no window system here
  EXPECT_EQ(count_of(r.output, "recorded on data"), 0u) << r.output;
  EXPECT_NE(r.output.find("cannot start the window system"), std::string::npos) << r.output;
}

// A recording made headless from an input log, and checked without a
// window: it holds the log's events as they were applied, under the
// header, and replays to the same screens.
TEST_F(Recording, TheHeadlessHostRecordsTheLogItPlayed) {
  // Held keys, a tap, a key pressed twice (the second press is no key the
  // PC sees, and still an event of the log), stick lines.
  const std::string log =
      "0.3 tap y\n0.5 stick -1 -1\n0.6 button 1 down\n0.7 button 1 up\n0.9 stick 1 1\n"
      "1.0 button 1 down\n1.1 button 1 up\n1.3 stick 0 0\n1.4 button 1 down\n1.5 button 1 up\n"
      "3 tap space\n3.05 down space\n6.5 down esc\n";
  write_text(dir_ / "input.log", log);
  const fs::path recorded = dir_ / "recorded.log";
  RunResult r = headless({"--input", (dir_ / "input.log").string(), "--record", recorded.string(), "--screen-log",
                          (dir_ / "played.screen").string()});
  ASSERT_EQ(r.exit_code, 0) << r.output;

  const std::string text = read_text(recorded);
  EXPECT_EQ(text.rfind("# flipbook " + std::string(common::flipbook_version()) + " data=" + demo_digest_ + "\n", 0), 0u)
      << text;
  EXPECT_NE(text.find("# recorded by flipbook --headless from the built-in demo game\n"), std::string::npos) << text;
  EXPECT_NE(text.find("# a joystick was connected"), std::string::npos) << text;
  EXPECT_EQ(common::read_input_log(recorded), common::parse_input_log(log, "input.log"));

  r = headless({"--input", recorded.string(), "--screen-log", (dir_ / "replayed.screen").string()});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  const std::string screens = read_text(dir_ / "played.screen");
  EXPECT_GT(count_of(screens, "\n"), 5u);
  EXPECT_EQ(read_text(dir_ / "replayed.screen"), screens);

  // Stopped at 2 virtual seconds, the recording holds what was applied by then.
  r = headless({"--input", (dir_ / "input.log").string(), "--seconds", "2", "--record", recorded.string()});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  std::vector<common::InputEvent> until_two = common::parse_input_log(log, "input.log");
  std::erase_if(until_two, [](const common::InputEvent& e) { return e.clock > 2 * platform::PIT_HZ; });
  EXPECT_EQ(common::read_input_log(recorded), until_two);

  // A recording that cannot be made is refused before the run.
  r = headless({"--input", (dir_ / "input.log").string(), "--record", (dir_ / "no" / "such.log").string()});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.output.find("such.log: cannot create"), std::string::npos) << r.output;
  // So is one whose header cannot be written.
  if (fs::exists("/dev/full")) {
    r = headless({"--input", (dir_ / "input.log").string(), "--record", "/dev/full"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.output.find("flipbook: /dev/full: cannot write"), std::string::npos) << r.output;
  }
}

TEST_F(Recording, VersionIsTheOneRecordingsCarry) {
  const RunResult r = run_program({test::flipbook_program().string(), "--version"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.output, "flipbook " + std::string(common::flipbook_version()) + "\n");
  EXPECT_EQ(std::string(common::flipbook_version()).find_first_of(" \t\n"), std::string::npos);
}

TEST_F(Recording, AHeaderThatNamesNoDataIsAnError) {
  write_text(dir_ / "garbled.log", std::string("# flipbook 0.1.0 data=0123\n") + GAME);
  const RunResult r = headless({"--input", (dir_ / "garbled.log").string()});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.output.find("garbled.log:1: the header's data digest must be 16 hex digits, got '0123'"),
            std::string::npos)
      << r.output;
}

}  // namespace
}  // namespace flipbook::player_test
