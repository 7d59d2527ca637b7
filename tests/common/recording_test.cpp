// Recordings as the hosts make them: the header that names the data, the
// events written as the schedule applies them, the check when they end,
// and the check of a log's header against the data it is to play on.
#include "common/recording.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "common/builtin_demo.h"
#include "common/data_digest.h"
#include "common/version.h"
#include "platform/pc.h"
#include "support/test_paths.h"

namespace flipbook::common {
namespace {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in{path, std::ios::binary};
  return {std::istreambuf_iterator<char>{in}, std::istreambuf_iterator<char>{}};
}

InputEvent key(std::uint64_t clock, InputAction action) {
  InputEvent e;
  e.clock = clock;
  e.action = action;
  e.key = ScanCode{0x1c, false};
  return e;
}

class RecordingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<std::string> errors;
    data_ = DataSet::load(builtin_demo_source(), false, errors);
    ASSERT_NE(data_, nullptr);
    // The running test's name is part of the folder, so tests run side by side do not write over
    // each other's log.
    path_ =
        test::scratch_dir(std::string("recording-") + ::testing::UnitTest::GetInstance()->current_test_info()->name()) /
        "recorded.log";
  }

  // Records two events through a schedule as a host does; `meddle` runs
  // before the recording is finished.
  std::vector<std::string> record(const std::function<void()>& meddle = nullptr) {
    platform::Pc pc;
    InputSchedule schedule(pc, nullptr);
    Recorder recorder(path_, *data_, "a test", true);
    // The recorder has to follow the schedule before anything is applied, or the first events
    // would be missing from the log.
    recorder.follow(schedule);
    schedule.add(key(100, InputAction::key_down));
    schedule.add(key(5'000, InputAction::key_up));
    schedule.apply_due(100);
    schedule.apply_due(4'999);  // nothing due
    schedule.apply_due(5'000);
    // Both events must be in the file by now: the test that meddles looks for "up enter" there,
    // and its replace would throw if that were absent.
    if (meddle) meddle();
    return recorder.finish();
  }

  std::unique_ptr<DataSet> data_;
  std::filesystem::path path_;
};

TEST_F(RecordingTest, HoldsTheHeaderAndTheEventsAsTheyWereApplied) {
  EXPECT_TRUE(record().empty());
  platform::MemoryDrive demo(builtin_demo_files());
  EXPECT_EQ(read_file(path_), "# flipbook " + std::string(flipbook_version()) +
                                  " data=" + format_digest(data_set_digest(demo)) +
                                  "\n# recorded by a test from the built-in demo game\n"
                                  "# a joystick was connected (a replay connects one by itself)\n"
                                  "0.0000838 down enter\n0.0041905 up enter\n");
  // The times are rounded to seven decimals: at 1,193,182 ticks a second, 0.0000838 is 99.99 ticks
  // and 0.0041905 is 5000.03. Reading has to round to the nearest tick, since cutting off would
  // turn 100 into 99.
  EXPECT_EQ(read_input_log(path_), (std::vector{key(100, InputAction::key_down), key(5'000, InputAction::key_up)}));
}

TEST_F(RecordingTest, AFileChangedBehindTheRecorderIsAProblemWhenItEnds) {
  const auto problems = record([this] {
    std::string text = read_file(path_);
    // Old and new text are both eight characters on the same line, so the number of events stays 2
    // and only the second one differs.
    text.replace(text.rfind("up enter"), 8, "up space");
    // The stream is a temporary that closes when the statement ends, so the change is on disk
    // before finish() reads the file back.
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << text;
  });
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find(path_.string() + ": does not read back as it was written: event 2 of 2 written"),
            std::string::npos)
      << problems[0];
}

TEST_F(RecordingTest, ALogMayPlayOnTheDataItsHeaderNames) {
  const std::uint64_t digest = data_->digest();
  // With no header there is no digest to compare, so the log passes. The two headers below give
  // the same version, and only the flipped lowest bit of the digest turns acceptance into the
  // message.
  EXPECT_EQ(check_recording(*data_, std::nullopt, "hand.log"), std::nullopt);
  EXPECT_EQ(check_recording(*data_, InputLogHeader{"0.0.1", digest}, "own.log"), std::nullopt);
  EXPECT_EQ(check_recording(*data_, InputLogHeader{"0.0.1", digest ^ 1}, "other.log"),
            "other.log was recorded on data " + format_digest(digest ^ 1) + ", and this data is " +
                format_digest(digest) + "; --force plays it anyway");
}

}  // namespace
}  // namespace flipbook::common
