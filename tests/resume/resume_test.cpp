// Saving and resuming headless: a run A with inputs I that saves at T, and
// a run B that resumes from that save with the inputs of I from T on, write
// the same screen-log and trace lines from T on, byte for byte, and the same
// sound. Checked at moments that hold state a replay must rebuild exactly:
// in the middle of a scene, at a move check, in a death scene, while a disk
// prompt waits, with a key held through the moment.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include "common/data_digest.h"
#include "common/floppy_set.h"
#include "common/input_log.h"
#include "common/save_file.h"
#include "common/speaker_synth.h"
#include "headless/headless_host.h"
#include "support/mini_data.h"
#include "support/test_paths.h"

namespace flipbook {
namespace {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in{path, std::ios::binary};
  return {std::istreambuf_iterator<char>{in}, std::istreambuf_iterator<char>{}};
}

std::vector<std::string> read_lines(const std::filesystem::path& path) {
  std::vector<std::string> lines;
  std::istringstream in(read_file(path));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

double line_seconds(const std::string& line) { return std::stod(line.substr(0, line.find(' '))); }

struct Outputs {
  std::vector<std::string> screen;
  std::vector<std::string> trace;
  std::string wav;
};

Outputs run(headless::HeadlessOptions options, const std::filesystem::path& dir, const std::string& name) {
  options.screen_log = dir / (name + ".screen");
  options.trace = dir / (name + ".trace");
  options.wav = dir / (name + ".wav");
  const headless::HeadlessResult result = headless::run_headless(options);
  EXPECT_TRUE(result.started);
  for (const std::string& error : result.errors) ADD_FAILURE() << name << ": " << error;
  return {read_lines(options.screen_log), read_lines(options.trace), read_file(options.wav)};
}

// B's lines are A's from the moment on: all of A's lines after the first
// |B| are B's, the one before them comes before the moment, B's first not.
void expect_tail(const std::vector<std::string>& a, const std::vector<std::string>& b, double at,
                 const std::string& what) {
  ASSERT_FALSE(b.empty()) << what << ": nothing written after the moment";
  ASSERT_LE(b.size(), a.size()) << what;
  const std::size_t skipped = a.size() - b.size();
  for (std::size_t i = 0; i < b.size(); ++i) {
    ASSERT_EQ(a[skipped + i], b[i]) << what << ": line " << i + 1 << " after the moment";
  }
  EXPECT_GE(line_seconds(b.front()), at - 1e-6) << what << ": " << b.front();
  if (skipped > 0) {
    EXPECT_LE(line_seconds(a[skipped - 1]), at + 1e-6) << what << ": " << a[skipped - 1];
  }
}

// How long the runs that save and resume go on after the moment.
constexpr double AFTER_MOMENT_SECONDS = 15.0;

struct Moment {
  const char* name;
  // Where the moment lies: `seconds` after the `index`-th line of the event
  // `event` in the trace of the whole run, or at `seconds` when there is no event.
  const char* event;
  int index;
  double seconds;
};

class ResumeTest : public ::testing::Test {
 protected:
  std::filesystem::path dir(const std::string& name) {
    return test::scratch_dir(std::string("resume-") + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                             "-" + name);
  }

  // Runs the whole game once for its trace, then A and B at each moment.
  void check_moments(const headless::HeadlessOptions& base, const std::string& input_text,
                     std::initializer_list<Moment> moments) {
    headless::HeadlessOptions options = base;
    options.input = common::parse_input_log(input_text, "the input");
    const std::filesystem::path whole_dir = dir("whole");
    const Outputs whole = run(options, whole_dir, "whole");
    for (const Moment& moment : moments) {
      SCOPED_TRACE(moment.name);
      double at_seconds = moment.seconds;
      if (moment.event != nullptr) {
        int seen = 0;
        bool found = false;
        for (const std::string& line : whole.trace) {
          std::istringstream words(line);
          std::string time;
          std::string event;
          words >> time >> event;
          if (event == moment.event && seen++ == moment.index) {
            at_seconds += line_seconds(line);
            found = true;
            break;
          }
        }
        ASSERT_TRUE(found) << "no " << moment.event << " line " << moment.index << " in the trace";
      }
      const std::uint64_t at = static_cast<std::uint64_t>(at_seconds * platform::PIT_HZ + 0.5);
      const std::filesystem::path work = dir(moment.name);

      // A and B run on for AFTER_MOMENT_SECONDS past the moment.
      const double end = std::min(*options.seconds, at_seconds + AFTER_MOMENT_SECONDS);
      headless::HeadlessOptions a = options;
      a.seconds = end;
      a.save_at_clock = at;
      a.save_file = work / "a.save";
      const Outputs run_a = run(a, work, "a");
      // Saving changes nothing in the run itself: its lines are the whole
      // run's, up to where it stops.
      auto expect_prefix = [](const std::vector<std::string>& part, const std::vector<std::string>& whole_lines) {
        ASSERT_LE(part.size(), whole_lines.size());
        EXPECT_TRUE(std::equal(part.begin(), part.end(), whole_lines.begin()));
      };
      expect_prefix(run_a.screen, whole.screen);
      expect_prefix(run_a.trace, whole.trace);

      headless::HeadlessOptions b = base;
      b.seconds = end;
      b.resume = common::read_save_file(a.save_file);
      b.resume_name = a.save_file.string();
      EXPECT_EQ(b.resume->at_clock, at);
      for (const common::InputEvent& event : options.input) {
        if (event.clock >= at) b.input.push_back(event);
      }
      const Outputs run_b = run(b, work, "b");
      const double at_s = static_cast<double>(at) / platform::PIT_HZ;
      expect_tail(run_a.screen, run_b.screen, at_s, "screen log");
      expect_tail(run_a.trace, run_b.trace, at_s, "trace");

      // The sound from the moment on: the samples after the header.
      constexpr std::size_t HEADER = 44;
      const std::size_t skipped = 2 * common::samples_before_clock(at, common::DEFAULT_SAMPLE_RATE_HZ);
      ASSERT_GE(run_a.wav.size(), HEADER + skipped);
      EXPECT_TRUE(run_a.wav.substr(HEADER + skipped) == run_b.wav.substr(HEADER))
          << "the WAV differs after the moment (" << run_a.wav.size() - HEADER - skipped << " and "
          << run_b.wav.size() - HEADER << " bytes)";
    }
  }
};

std::string demo_log(const std::filesystem::path& name) { return read_file(test::source_dir() / name); }

TEST_F(ResumeTest, DemoGameInASceneAtAMoveCheckAndInADeathScene) {
  headless::HeadlessOptions options;
  options.builtin_demo = true;
  options.seconds = 315.0;
  check_moments(options, demo_log("tests/golden/lose-lives.log"),
                {{"scene", nullptr, 0, 30.0},
                 {"move-check", "check", 0, 0.0},
                 {"death-scene", "death", 0, 1.0},
                 {"last-death", "death", 2, 0.5}});
}

TEST_F(ResumeTest, FloppySetWhileADiskPromptWaits) {
  headless::HeadlessOptions options;
  const std::vector<std::filesystem::path> folder{test::binary_dir() / "demo-floppies"};
  options.floppy_images = common::resolve_floppy_disks(folder);
  options.seconds = 95.0;
  check_moments(
      options, demo_log("tests/golden/floppy.log"),
      {{"first-prompt", "prompt", 0, 0.1}, {"prompt-in-a-level", "prompt", 1, 0.2}, {"death-scene", "death", 0, 0.5}});
}

TEST_F(ResumeTest, ScenarioDataWithAKeyHeldThroughTheMoment) {
  const std::filesystem::path data = dir("data") / "data";
  test::write_mini_data_set(data);
  headless::HeadlessOptions options;
  options.data_dir = data;
  options.seconds = 60.0;
  // Up is held from 5.5 s on: its typematic repeats go on over the moment.
  check_moments(options, "0.2 tap n\n5.0 tap space\n5.5 down up\n40 up up\n",
                {{"scene", nullptr, 0, 7.3}, {"move-check", "check", 1, 0.0}, {"held-key", nullptr, 0, 12.0}});
  // A wrong key each time: deaths.
  check_moments(options, "0.2 tap n\n5.0 tap space\n5.5 down down\n",
                {{"death-scene", "death", 0, 0.3}, {"second-death", "death", 1, 0.05}});
}

TEST_F(ResumeTest, ASaveOfOtherDataOrOneNeverReachedIsRefused) {
  const std::filesystem::path work = dir("work");
  headless::HeadlessOptions a;
  a.builtin_demo = true;
  a.seconds = 10.0;
  a.input = common::parse_input_log("0.5 tap n\n5 tap space\n", "the input");
  a.save_at_clock = 12 * platform::PIT_HZ;  // after the run's end
  a.save_file = work / "late.save";
  headless::HeadlessResult result = headless::run_headless(a);
  ASSERT_EQ(result.errors.size(), 1u);
  EXPECT_NE(
      result.errors[0].find("late.save: not saved: the run ended at 10.0000000 virtual seconds, before 12.0000000"),
      std::string::npos)
      << result.errors[0];
  EXPECT_FALSE(std::filesystem::exists(a.save_file));

  a.save_at_clock = 8 * platform::PIT_HZ;
  a.save_file = work / "demo.save";
  EXPECT_TRUE(headless::run_headless(a).errors.empty());

  const std::filesystem::path data = work / "mini";
  test::write_mini_data_set(data);
  headless::HeadlessOptions b;
  b.data_dir = data;
  b.resume = common::read_save_file(a.save_file);
  b.resume_name = a.save_file.string();
  b.screen_log = work / "b.screen";
  result = headless::run_headless(b);
  EXPECT_FALSE(result.started);
  ASSERT_EQ(result.errors.size(), 1u);
  const std::string& message = result.errors[0];
  EXPECT_NE(message.find("demo.save was saved on data " + common::format_digest(b.resume->data_digest)),
            std::string::npos)
      << message;
  std::vector<std::string> errors;
  const auto mini = common::DataSet::load(common::DataSource::from_folder(data), false, errors);
  EXPECT_NE(message.find("this data is " + common::format_digest(mini->digest())), std::string::npos) << message;
  EXPECT_FALSE(std::filesystem::exists(b.screen_log)) << "a refused save started the run";
}

}  // namespace
}  // namespace flipbook
