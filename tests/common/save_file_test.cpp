// Save files: what they hold, how they read back, and that a damaged, cut
// short or foreign one is refused whole with a message that says why.
#include "common/save_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "common/builtin_demo.h"
#include "common/data_digest.h"
#include "common/version.h"
#include "support/test_paths.h"

namespace flipbook::common {
namespace {

// Sets just the fields its action uses and leaves the rest at their defaults. The stick values are
// exact in binary, so writing them as text and reading them back need not lose anything.
InputEvent event(std::uint64_t clock, InputAction action) {
  InputEvent e;
  e.clock = clock;
  e.action = action;
  if (action == InputAction::key_down || action == InputAction::key_up) e.key = ScanCode{0x1c, false};
  if (action == InputAction::stick) e.stick = {-0.5, 0.25};
  if (action == InputAction::button_down) e.button = 2;
  if (action == InputAction::insert_disk) e.disk = 3;
  return e;
}

class SaveFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<std::string> errors;
    data_ = DataSet::load(builtin_demo_source(), false, errors);
    ASSERT_NE(data_, nullptr);
    dir_ = test::scratch_dir(std::string("save-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // In clock order, with two events sharing clock 9,000 so that their order within one tick has
    // to survive too. The last lies exactly on the 20,000 at which sample() saves, which tests the
    // edge of what is kept.
    applied_ = {event(100, InputAction::key_down),       event(5'000, InputAction::key_up),
                event(9'000, InputAction::stick),        event(9'000, InputAction::button_down),
                event(12'000, InputAction::insert_disk), event(20'000, InputAction::key_down)};
  }

  // Built anew on each call from the same inputs, so two calls compare equal and tests can hold a
  // file against a fresh sample().
  SaveFile sample() const {
    MachineConfig config;
    config.refresh = platform::RefreshRate::vga_70hz;
    config.joystick_connected = true;
    return make_save(*data_, config, "a test", applied_, 20'000);
  }

  // The message of the SaveFileError reading `text` throws, or "" when it reads.
  static std::string refusal(std::string_view text) {
    // Catches SaveFileError alone: an exception of another type escapes and fails the test. As ""
    // stands for a text that was read, a refusal with an empty message would count as read.
    try {
      parse_save_file(text, "slot-1.save");
    } catch (const SaveFileError& e) {
      return e.what();
    }
    return "";
  }

  std::unique_ptr<DataSet> data_;
  std::filesystem::path dir_;
  std::vector<InputEvent> applied_;
};

TEST_F(SaveFileTest, HoldsTheEventsBeforeTheMomentAndReadsBackAsWritten) {
  const SaveFile save = sample();
  // The event at the saved moment itself is applied after it: not saved.
  ASSERT_EQ(save.events.size(), 5u);
  EXPECT_EQ(save.events.back(), applied_[4]);
  EXPECT_EQ(save.data_digest, data_->digest());
  EXPECT_EQ(save.version, flipbook_version());

  const std::string text = format_save_file(save);
  EXPECT_TRUE(text.starts_with("# flipbook-save 1 " + std::string(flipbook_version()) +
                               " data=" + format_digest(data_->digest()) + " at=" + format_seconds(20'000) + "\n"))
      << text;
  EXPECT_NE(text.find("\n# machine refresh=70 joystick=yes auto-swap=yes\n"), std::string::npos) << text;
  // The events are the lines a recording writes, so the save is an input log.
  EXPECT_NE(text.find("\n" + format_input_event(applied_[2]) + "\n"), std::string::npos);
  // The log parser has to pass over the save's header, machine and end lines, which begin with
  // '#', and yield just the events.
  EXPECT_EQ(parse_input_log(text, "save"), save.events);

  EXPECT_EQ(parse_save_file(text, "save"), save);
  // The smallest save: no events, and clock 0, before which none could lie.
  const SaveFile empty = make_save(*data_, MachineConfig{}, "a test", {}, 0);
  EXPECT_EQ(parse_save_file(format_save_file(empty), "save"), empty);
  SaveFile unnamed = save;  // what saved it left out, the data still named
  unnamed.saved_by.clear();
  EXPECT_EQ(parse_save_file(format_save_file(unnamed), "save"), unnamed);
}

TEST_F(SaveFileTest, EveryCutAndEveryChangedByteIsRefused) {
  const std::string text = format_save_file(sample());
  // Stops one byte short of the full size, as the whole text is valid. The last cut loses only the
  // final newline and must still be refused.
  for (std::size_t size = 0; size < text.size(); ++size) {
    const std::string message = refusal(text.substr(0, size));
    ASSERT_NE(message, "") << "a save cut to " << size << " bytes was read";
    EXPECT_TRUE(message.starts_with("slot-1.save: ")) << message;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string changed = text;
    // Flipping one bit guarantees a different byte. It often leaves the text well formed, '0'
    // (0x30) becoming '4' (0x34), so a wrong number can look right and only the check gives it
    // away.
    changed[i] = static_cast<char>(changed[i] ^ 0x04);
    ASSERT_NE(refusal(changed), "") << "a save with byte " << i << " changed was read";
  }
}

TEST_F(SaveFileTest, SaysWhatIsWrong) {
  const std::string text = format_save_file(sample());
  // Cuts just before the end line and keeps the newline ahead of it, so lines added to this body
  // start on their own.
  const std::string without_end = text.substr(0, text.rfind("# end"));
  // Rewrites the end line's check over `body`, as a program that knew the
  // format would: what is left to find is the content itself.
  auto sealed = [](std::string body, std::size_t events) {
    // FNV-1a over every byte before the end line. The event count is passed in rather than worked
    // out, so that a case can state a wrong one under a check that matches.
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (char c : body) hash = (hash ^ static_cast<std::uint8_t>(c)) * 0x100000001b3ULL;
    return body + "# end events=" + std::to_string(events) + " check=" + format_digest(hash) + "\n";
  };
  // Lies on the saved moment itself, the first clock that is too late. The tap is counted as two
  // events, so its case gives 5 + 2 = 7 and the count is not what gets refused.
  std::string late_event = without_end + format_seconds(20'000) + " tap space\n";
  // The cases go from the outside in: no save at all, cut short, a newer format, a bad end line, a
  // check that fails, and then sealed bodies whose check holds, so that the content has to be
  // refused for itself.
  const struct {
    std::string text;
    std::string says;
  } cases[] = {
      {"", "an empty file, not a flipbook save file"},
      {"12.5 tap enter\n", "not a flipbook save file"},
      {without_end, "cut short: it has no end line"},
      {text.substr(0, text.size() - 1), "cut short: its last line is incomplete"},
      {"# flipbook-save 2 9.0 data=0123456789abcdef at=1\n", "save format 2 by a newer flipbook (9.0)"},
      {std::string(text).replace(text.find("check=") + 6, 1, "x"), "not '# end events=<count> check="},
      {std::string(text).replace(text.find("a test"), 1, "b"), "its check does not match"},
      {sealed(without_end, 6), "holds 5 events where its end line counts 6"},
      {sealed(late_event, 7), "is not before the saved moment"},
      {sealed(without_end + "13 tap nokey\n", 5), "unknown key 'nokey'"},
      {sealed(std::string(without_end).replace(without_end.find("refresh=70"), 10, "refresh=50"), 5), "refresh=50"},
  };
  for (const auto& c : cases) {
    const std::string message = refusal(c.text);
    EXPECT_NE(message.find(c.says), std::string::npos) << "'" << message << "' lacks '" << c.says << "'";
  }
}

TEST_F(SaveFileTest, IsRefusedOnOtherDataNamingBothDigests) {
  SaveFile save = sample();
  EXPECT_EQ(check_save_data(*data_, save, "slot-1.save"), std::nullopt);
  save.data_digest ^= 0x1234;
  const auto refusal = check_save_data(*data_, save, "slot-1.save");
  ASSERT_TRUE(refusal);
  EXPECT_NE(refusal->find("slot-1.save was saved on data " + format_digest(save.data_digest)), std::string::npos)
      << *refusal;
  EXPECT_NE(refusal->find("this data is " + format_digest(data_->digest())), std::string::npos) << *refusal;
}

TEST_F(SaveFileTest, IsWrittenWholeOrNotAtAll) {
  const std::filesystem::path path = dir_ / "saves" / "slot-1.save";
  write_save_file(path, sample());  // makes the folder
  EXPECT_EQ(read_save_file(path), sample());
  EXPECT_FALSE(std::filesystem::exists(path.string() + ".part"));

  // A save that cannot be written leaves the old one as it was.
  std::filesystem::permissions(path.parent_path(),
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  // A folder without write permission stops files being created or renamed in it, but not writing
  // into one that is there. Opening the old save in place would therefore succeed, and the
  // expected error would not come.
  SaveFile other = sample();
  // Makes this save differ from the one on disk, so an overwrite would show in the comparison.
  other.at_clock = 30'000;
  // Root is not held back by permission bits, so the write would succeed and the check is passed
  // over.
  if (::geteuid() != 0) {
    EXPECT_THROW(write_save_file(path, other), SaveFileError);
    EXPECT_EQ(read_save_file(path), sample());
  }
  // Write permission is given back so that the scratch folder can be cleared later.
  std::filesystem::permissions(path.parent_path(), std::filesystem::perms::owner_all);

  try {
    read_save_file(dir_ / "missing.save");
    ADD_FAILURE() << "a missing save was read";
  } catch (const SaveFileError& e) {
    EXPECT_NE(std::string(e.what()).find("missing.save: cannot open"), std::string::npos) << e.what();
  }
}

TEST(PlayTime, IsMinutesAndSeconds) {
  // 272 seconds are 4 * 60 + 32, and the 5 odd ticks are dropped; 3,725 are 3,600 + 2 * 60 + 5.
  // That last product, about 4.44 thousand million ticks, is past 32 bits, hence the ULL.
  EXPECT_EQ(format_play_time(0), "0:00");
  EXPECT_EQ(format_play_time(272 * platform::PIT_HZ + 5), "4:32");
  EXPECT_EQ(format_play_time(3725ULL * platform::PIT_HZ), "1:02:05");
}

}  // namespace
}  // namespace flipbook::common
