/*
 * Tests the path of recorded input from log text to the bytes a keyboard sends. Times written in
 * seconds become whole PIT clocks, lines become events sorted by clock, and events are written out
 * and must parse back equal. The writer tests put events into a file one at a time, then close it,
 * and closing reads the file again and compares it with what was written. The last group expands
 * key events into scan code bytes, typematic repeats included, and compares them with clocks
 * worked out from the press. Helpers at the top build the key events that both halves use.
 */
#include "common/input_log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/test_paths.h"

namespace flipbook::common {
namespace {

using platform::PIT_HZ;

// The second member says whether the key sends 0xe0 before its code; of these five only the right
// Ctrl does. The codes stay below 0x80 because a release is the same code with that bit set.
constexpr ScanCode ENTER{0x1c, false};
constexpr ScanCode SPACE{0x39, false};
constexpr ScanCode UP{0x48, false};
constexpr ScanCode LEFT{0x4b, false};
constexpr ScanCode RCTRL{0x1d, true};

InputEvent key_event(std::uint64_t clock, InputAction action, ScanCode key) {
  InputEvent e;
  e.clock = clock;
  e.action = action;
  e.key = key;
  return e;
}
InputEvent down(std::uint64_t clock, ScanCode key) { return key_event(clock, InputAction::key_down, key); }
InputEvent up(std::uint64_t clock, ScanCode key) { return key_event(clock, InputAction::key_up, key); }

// Opened in binary, so that line ends and odd bytes are compared exactly as they are on disk. A
// file that cannot be opened gives an empty string, which then fails the comparison that asked for
// it.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in{path, std::ios::binary};
  return {std::istreambuf_iterator<char>{in}, std::istreambuf_iterator<char>{}};
}

// The text must be digits, with at most 18 decimals and a digit on both sides of any point, and
// the value may not pass 1,000,000,000 seconds. Signs, exponents and trailing letters yield no
// value instead of a partly read number.
TEST(ClockFromSecondsText, RoundsExactlyToClocks) {
  struct Case {
    std::string_view text;
    std::optional<std::uint64_t> clock;
  };
  const Case cases[] = {
      {"0", 0},
      {"1", PIT_HZ},
      {"0.5", PIT_HZ / 2},
      {"2.25", PIT_HZ * 9 / 4 + 1},  // 2,684,659.5 clocks: halves round up
      {"0.0000004", 0},              // 0.477 clocks
      {"0.0000005", 1},              // 0.597 clocks
      {"007.000", 7ull * PIT_HZ},
      {"1000000000", 1'000'000'000ull * PIT_HZ},
      {"3.000000000000000001", 3ull * PIT_HZ},  // 18 decimals
      {"3.0000000000000000001", std::nullopt},  // 19
      {"1000000001", std::nullopt},
      {"", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {"1e3", std::nullopt},
      {"1.", std::nullopt},
      {".5", std::nullopt},
      {"1.2.3", std::nullopt},
      {"12s", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(clock_from_seconds_text(c.text), c.clock) << c.text;
}

// Seven decimals are enough because one clock is about 0.00000084 s, while rounding to seven
// decimals is off by at most 0.00000005 s, or 0.06 clocks. Reading back rounds to the nearest
// clock, so it lands on the same one. Clock 1 is written 0.0000008, which is 0.95 clocks and reads
// back as 1. With six decimals the error could reach 0.6 clocks and the round trip would break.
TEST(FormatSeconds, ReadsBackToTheSameClockForAnyClock) {
  std::mt19937_64 random{2024};
  std::vector<std::uint64_t> clocks{0, 1, 2, PIT_HZ - 1, PIT_HZ, PIT_HZ + 1, 1'000'000'000ull * PIT_HZ};
  for (int i = 0; i < 100'000; ++i) clocks.push_back(random() % (1'000'000'000ull * PIT_HZ));
  // Draws over the whole range of a billion seconds would almost never fall in the first ten, so
  // short times get a batch of their own.
  for (int i = 0; i < 20'000; ++i) clocks.push_back(random() % (10 * PIT_HZ));
  for (std::uint64_t clock : clocks) {
    const std::string text = format_seconds(clock);
    // The point and the seven digits after it make eight characters.
    ASSERT_EQ(text.size() - text.find('.'), 8u) << text;  // 7 decimals
    ASSERT_EQ(clock_from_seconds_text(text), clock) << text;
  }
  EXPECT_EQ(format_seconds(PIT_HZ * 5 / 2), "2.5000000");
  EXPECT_EQ(format_seconds(1), "0.0000008");
}

TEST(ParseInputLog, ReadsEveryKindOfLine) {
  const std::string text =
      "# a recorded game\n"
      "\n"
      "0.5 down enter\r\n"
      "  0.6\tup   ENTER   # trailing comment\n"
      "1 down 0x48\n"
      "1.25 up 0xe01d\n"
      "2 stick -1 0.25\n"
      "2.5 stick +1 -0.5\n"
      "3 button 1 down\n"
      "3.5 button 2 up\n"
      "4 insert 13\n"
      "5 eject\n";
  const std::vector<InputEvent> events = parse_input_log(text, "game.log");
  // 1.25 s is 1,491,477.5 clocks. The integer division drops the half and the added 1 rounds it
  // up, as the parser does. Half a second is a whole number of clocks and needs no such
  // correction.
  std::vector<InputEvent> expected{down(PIT_HZ / 2, ENTER), up(clock_from_seconds_text("0.6").value(), ENTER),
                                   down(PIT_HZ, UP), up(PIT_HZ * 5 / 4 + 1, RCTRL)};
  InputEvent stick{};
  stick.clock = 2 * PIT_HZ;
  stick.action = InputAction::stick;
  stick.stick = {-1.0, 0.25};
  expected.push_back(stick);
  stick.clock = PIT_HZ * 5 / 2;
  stick.stick = {1.0, -0.5};
  expected.push_back(stick);
  InputEvent button{};
  button.clock = 3 * PIT_HZ;
  button.action = InputAction::button_down;
  button.button = 1;
  expected.push_back(button);
  button.clock = PIT_HZ * 7 / 2;
  button.action = InputAction::button_up;
  button.button = 2;
  expected.push_back(button);
  InputEvent disk{};
  disk.clock = 4 * PIT_HZ;
  disk.action = InputAction::insert_disk;
  disk.disk = 13;
  expected.push_back(disk);
  disk.clock = 5 * PIT_HZ;
  disk.action = InputAction::eject_disk;
  // The object still holds 13 from the insert above, while an eject line names no disk, so the
  // number has to go back to 0 for the events to compare equal.
  disk.disk = 0;
  expected.push_back(disk);
  EXPECT_EQ(events, expected);
}

TEST(ParseInputLog, SkipsAByteOrderMark) {
  EXPECT_EQ(parse_input_log("\xEF\xBB\xBF"
                            "1 down enter\n",
                            "bom.log"),
            (std::vector{down(PIT_HZ, ENTER)}));
}

TEST(ParseInputLog, TapIsDownThenUpATenthOfASecondLater) {
  const auto events = parse_input_log("10 tap space\n", "tap.log");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], down(10 * PIT_HZ, SPACE));
  // Adding 5 before the division by 10 rounds to nearest: 1,193,187 / 10 gives 119,318, for an
  // exact tenth of 119,318.2 clocks.
  EXPECT_EQ(events[1], up(10 * PIT_HZ + (PIT_HZ + 5) / 10, SPACE));
  EXPECT_EQ(TAP_CLOCKS, 119'318u);  // 0.1 s, rounded
}

// The sort has to be stable. Left goes down and up at 3 s, and Up does the same at 1 s; if equal
// clocks could change places, a release might come before its own press and the key would stay
// down.
TEST(ParseInputLog, SortsByTimeKeepingTheFileOrderOfEqualTimes) {
  const auto events = parse_input_log(
      "3 down left\n"
      "1 down up\n"
      "3 up left\n"
      "1 up up\n"
      "2 tap enter\n"
      "2.1 down space\n",  // at the clock of the tap's release, which belongs to the line before
      "unsorted.log");
  const std::vector<InputEvent> expected{down(PIT_HZ, UP),
                                         up(PIT_HZ, UP),
                                         down(2 * PIT_HZ, ENTER),
                                         up(2 * PIT_HZ + TAP_CLOCKS, ENTER),
                                         down(2 * PIT_HZ + TAP_CLOCKS, SPACE),
                                         down(3 * PIT_HZ, LEFT),
                                         up(3 * PIT_HZ, LEFT)};
  ASSERT_EQ(clock_from_seconds_text("2.1"), 2 * PIT_HZ + TAP_CLOCKS);
  EXPECT_EQ(events, expected);
}

TEST(ParseInputLog, ErrorsNameTheFileTheLineAndTheProblem) {
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"1 down entr\n", "bad.log:1: unknown key 'entr'"},
      {"# fine\n\n1 down enter\nsoon down enter\n", "bad.log:4: expected a time in virtual seconds"},
      {"-1 down enter\n", "bad.log:1: expected a time"},
      {"1\n", "bad.log:1: missing action"},
      {"1 press enter\n", "bad.log:1: unknown action 'press'"},
      {"1 down\n", "bad.log:1: too few words"},
      {"1 down enter space\n", "bad.log:1: unexpected 'space'"},
      {"1 down 0x80\n", "bad.log:1: unknown key '0x80'"},
      {"1 stick 0 1.5\n", "bad.log:1: stick position must be two numbers from -1 to 1"},
      {"1 stick nan 0\n", "bad.log:1: stick position"},
      {"1 stick 0\n", "bad.log:1: too few words"},
      {"1 button 3 down\n", "bad.log:1: joystick button must be 1 or 2"},
      {"1 button 1 pressed\n", "bad.log:1: joystick button goes down or up"},
      {"1 insert 0\n", "bad.log:1: disk number must be from 1 to 13"},
      {"1 insert 14\n", "bad.log:1: disk number"},
      {"1 eject 2\n", "bad.log:1: unexpected '2'"},
      {"1 down enter\r\n2 up enter\r\n3 tap\r\n", "bad.log:3: too few words"},
  };
  for (const Case& c : cases) {
    try {
      parse_input_log(c.text, "bad.log");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const InputLogError& e) {
      // Searching backwards from position 0 can match only at the very start, so this asks whether
      // the message begins with the expected text.
      EXPECT_EQ(std::string{e.what()}.rfind(c.message, 0), 0u) << e.what();
    }
  }
}

// Any list of events in time order has to survive being written and parsed. The clock never goes
// backwards here, because parsing sorts by time and would return an unordered list in another
// order.
TEST(InputLog, WrittenEventsParseBackTheSame) {
  std::mt19937_64 random{99};
  const auto names = key_names();
  std::vector<InputEvent> events;
  std::uint64_t clock = 0;
  for (int i = 0; i < 5'000; ++i) {
    clock += random() % (3 * PIT_HZ);
    // A fresh, zeroed event each time round leaves the fields that its action does not use at
    // their defaults. The text does not carry those fields, so a leftover value would be lost on
    // the way and the lists would differ.
    InputEvent e{};
    e.clock = clock;
    // Seven is the number of actions the switch below handles. A new action needs both a larger
    // modulus and a case of its own, or it is never tried here.
    e.action = static_cast<InputAction>(random() % 7);
    switch (e.action) {
      case InputAction::key_down:
      case InputAction::key_up:
        // Named keys, and codes without a name.
        e.key = random() % 4 == 0 ? ScanCode{static_cast<std::uint8_t>(random() % 0x80), random() % 2 == 0}
                                  : names[random() % names.size()].key;
        break;
      case InputAction::stick:
        // The first axis takes arbitrary fractions, so its text must hold enough digits to give
        // back the same double. The second takes just -1, 0 and 1, the ends and the middle of the
        // range.
        e.stick = {std::uniform_real_distribution<double>{-1.0, 1.0}(random), static_cast<double>(random() % 3) - 1.0};
        break;
      case InputAction::button_down:
      case InputAction::button_up:
        e.button = static_cast<std::uint8_t>(1 + random() % 2);
        break;
      case InputAction::insert_disk:
        e.disk = static_cast<std::uint8_t>(1 + random() % 13);
        break;
      case InputAction::eject_disk:
        break;
    }
    events.push_back(e);
  }
  const std::vector<std::string> comments{"recorded by a test", "data set: none"};
  const std::string text = format_input_log(events, comments);
  EXPECT_EQ(text.rfind("# recorded by a test\n# data set: none\n", 0), 0u);
  EXPECT_EQ(parse_input_log(text, "round.log"), events);

  // The file functions must agree with the text functions: the file holds the same bytes as the
  // formatted string, and reading it gives the same events.
  const auto path = test::scratch_dir("input_log_round") / "round.log";
  write_input_log(path, events, comments);
  EXPECT_EQ(read_file(path), text);
  EXPECT_EQ(read_input_log(path), events);
}

TEST(InputLogWriter, EachLineIsInTheFileAsSoonAsItIsWritten) {
  const auto path = test::scratch_dir("input_log_writer") / "live.log";
  InputLogWriter writer{path, std::vector<std::string>{"live"}};
  writer.write(down(PIT_HZ, ENTER));
  // The file is read while the writer is still open, so this fails if a line waits in a buffer
  // until closing. A recording that is cut off by a crash of the program keeps the lines written
  // so far.
  EXPECT_EQ(read_file(path), "# live\n1.0000000 down enter\n");
  writer.write(up(PIT_HZ * 3 / 2, ENTER));
  writer.close();
  EXPECT_EQ(read_input_log(path), (std::vector{down(PIT_HZ, ENTER), up(PIT_HZ * 3 / 2, ENTER)}));
  // A closed writer refuses further events with an error instead of dropping them silently.
  EXPECT_THROW(writer.write(down(0, ENTER)), InputLogError);
}

TEST(InputLogHeader, IsWrittenFirstAndReadBack) {
  const InputLogHeader header{"0.1.0+3cce204a1b2c", 0x04acd5730288b02aULL};
  EXPECT_EQ(format_input_log_header(header), "flipbook 0.1.0+3cce204a1b2c data=04acd5730288b02a");

  const auto path = test::scratch_dir("input_log_header") / "recorded.log";
  InputLogWriter writer{path, header, std::vector<std::string>{"recorded by a test"}};
  writer.write(down(PIT_HZ, ENTER));
  writer.close();
  EXPECT_EQ(read_file(path),
            "# flipbook 0.1.0+3cce204a1b2c data=04acd5730288b02a\n# recorded by a test\n1.0000000 down enter\n");
  // The header is fetched by a separate call that looks at the first line, and it does not appear
  // among the events. A caller that wants to check the data has to ask for it.
  EXPECT_EQ(read_input_log_header(path), header);
  // To the events the header is a comment.
  EXPECT_EQ(read_input_log(path), std::vector{down(PIT_HZ, ENTER)});
}

// Three outcomes are kept apart. A first line of the right form gives a header, a line that lacks
// the form is an ordinary comment and gives none, and a line that has the form but a malformed
// digest is an error. Digits may be in either case, and words after the digest are ignored.
TEST(InputLogHeader, OnlyAFirstLineOfTheHeadersFormIsOne) {
  const InputLogHeader v1{"1", 0xfedcba9876543210ULL};
  const struct {
    std::string text;
    std::optional<InputLogHeader> header;
  } cases[] = {
      {"# flipbook 1 data=fedcba9876543210\n0 tap n\n", v1},
      {"# flipbook 1 data=FEDCBA9876543210", v1},                   // upper case, no line end
      {"\xEF\xBB\xBF#flipbook\t1  data=fedcba9876543210\r\n", v1},  // a byte-order mark, tabs, CR LF
      {"# flipbook 1 data=fedcba9876543210 later=fields\n", v1},    // words a later version may add
      {"", std::nullopt},
      {"0 tap n\n# flipbook 1 data=fedcba9876543210\n", std::nullopt},  // not the first line
      {"# flipbook demo: the first level\n", std::nullopt},             // a comment written by hand
      {"# flipbook 1\n", std::nullopt},
      {"# Flipbook 1 data=fedcba9876543210\n", std::nullopt},
      {"0 tap n # flipbook 1 data=fedcba9876543210\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_input_log_header(c.text, "t.log"), c.header) << c.text;

  // A header that names no data it can be checked against is an error.
  for (const char* text :
       {"# flipbook 1 data=fedcba987654321\n", "# flipbook 1 data=fedcba98765432100\n", "# flipbook 1 data=\n",
        "# flipbook 1 data=-edcba9876543210\n", "# flipbook 1 data=gedcba9876543210\n"}) {
    // The five digests are one digit short, one digit long, empty, and of the right length but
    // with a minus sign or a letter g in front. The last two would slip through a check of the
    // length alone.
    try {
      parse_input_log_header(text, "t.log");
      ADD_FAILURE() << "no error for " << text;
    } catch (const InputLogError& e) {
      EXPECT_EQ(std::string{e.what()}.rfind("t.log:1: the header's data digest must be 16 hex digits", 0), 0u)
          << e.what();
    }
  }
}

// Something else changes the file while it is being written (a faulty
// disk, another program): closing finds it, naming the first difference.
TEST(InputLogWriter, ClosingReadsTheFileBackAndFindsWhatIsNotAsWritten) {
  const auto dir = test::scratch_dir("input_log_read_back");
  const InputLogHeader header{"1.2.3", 0x0123456789abcdefULL};
  const std::string head = "# flipbook 1.2.3 data=0123456789abcdef\n# a test\n";
  const std::string events = "1.0000000 down enter\n1.5000000 up enter\n2.0000000 down space\n";
  // Comparison goes by sorted events, which explains two of the messages. With the second time
  // changed to 2.5 s, that event sorts behind the one at 2 s, so the space key turns up in second
  // place. The added tap counts as two events, and the first of them, the press, is the one
  // quoted.
  const struct {
    std::string name;
    std::string file;   // what the file holds when it is closed; empty: as written
    std::string error;  // what closing says after the file's name; empty: nothing
  } cases[] = {
      {"as written", "", ""},
      {"a key changed", head + "1.0000000 down enter\n1.5000000 up space\n2.0000000 down space\n",
       "event 2 of 3 written, '1.5000000 up enter', reads back as '1.5000000 up space'"},
      {"a time changed", head + "1.0000000 down enter\n2.5000000 up enter\n2.0000000 down space\n",
       "event 2 of 3 written, '1.5000000 up enter', reads back as '2.0000000 down space'"},
      {"cut short", head + "1.0000000 down enter\n1.5000000 up enter\n2.0000",
       "recorded.log:5: missing action after the time"},
      {"the last line lost", head + "1.0000000 down enter\n1.5000000 up enter\n",
       "event 3 of 3 written, '2.0000000 down space', is not there"},
      {"a line more", head + events + "3 tap esc\n", "it holds more than the 3 events written: '3.0000000 down esc'"},
      {"garbage", head + events + "\x01\x02\x03\n", "recorded.log:6: expected a time in virtual seconds"},
      {"another digest", "# flipbook 1.2.3 data=0123456789abcdee\n# a test\n" + events,
       "the header 'flipbook 1.2.3 data=0123456789abcdef' reads back as 'flipbook 1.2.3 data=0123456789abcdee'"},
      {"no header", "# a test\n" + events, "the header 'flipbook 1.2.3 data=0123456789abcdef' reads back as no header"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir / "recorded.log";
    InputLogWriter writer{path, header, std::vector<std::string>{"a test"}};
    writer.write(down(PIT_HZ, ENTER));
    writer.write(up(PIT_HZ * 3 / 2, ENTER));
    writer.write(down(2 * PIT_HZ, SPACE));
    // Besides checking the text, this shows that nothing is left in the writer's buffer. Otherwise
    // closing could add lines to the file that is replaced below, and the case would test
    // something else.
    ASSERT_EQ(read_file(path), head + events);
    if (!c.file.empty()) std::ofstream(path, std::ios::binary | std::ios::trunc) << c.file;
    if (c.error.empty()) {
      EXPECT_NO_THROW(writer.close());
      continue;
    }
    try {
      writer.close();
      ADD_FAILURE() << "closing found nothing wrong";
    } catch (const InputLogError& e) {
      const std::string said = e.what();
      EXPECT_EQ(said.rfind(path.string() + ": does not read back as it was written: ", 0), 0u) << said;
      EXPECT_NE(said.find(c.error), std::string::npos) << said;
    }
  }
}

// A write that failed was said then; closing does not add a second message
// about the file it left.
TEST(InputLogWriter, AFailedWriteIsNotReportedAgainWhenClosing) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  // On Linux this device can be opened, but each write to it fails as if the disk were full. The
  // error therefore comes from the write and not from the constructor.
  InputLogWriter writer{"/dev/full"};
  EXPECT_THROW(writer.write(down(PIT_HZ, ENTER)), InputLogError);
  // Closing may throw or not; both are accepted. Only a message about reading back is wrong, since
  // the failed write has already been reported.
  try {
    writer.close();
  } catch (const InputLogError& e) {
    EXPECT_EQ(std::string(e.what()).find("read back"), std::string::npos) << e.what();
  }
}

TEST(InputLog, FileErrorsNameTheFile) {
  const auto dir = test::scratch_dir("input_log_errors");
  const auto missing = dir / "missing.log";
  try {
    read_input_log(missing);
    ADD_FAILURE() << "read a missing file";
  } catch (const InputLogError& e) {
    EXPECT_EQ(std::string{e.what()}.rfind(missing.string() + ": cannot open", 0), 0u) << e.what();
  }
  const auto bad = dir / "bad.log";
  // The temporary stream is destroyed at the end of this statement, which closes the file, so the
  // whole text is on disk before it is read.
  std::ofstream{bad} << "1 down enter\n2 dwn enter\n";
  try {
    read_input_log(bad);
    ADD_FAILURE() << "read a bad log";
  } catch (const InputLogError& e) {
    EXPECT_EQ(std::string{e.what()}.rfind(bad.string() + ":2: unknown action 'dwn'", 0), 0u) << e.what();
  }
  // The folder does not exist, and writing a log does not create it.
  EXPECT_THROW(write_input_log(dir / "no_folder" / "out.log", {}), InputLogError);
}

std::string repeated(const std::string& text, std::size_t times) {
  std::string all;
  all.reserve(text.size() * times);
  for (std::size_t i = 0; i < times; ++i) all += text;
  return all;
}

// A log is read line by line with bounded lines and a bounded size: a file
// that is no log is refused at its first long line, and words from the file
// are echoed as printable text, cut short.
TEST(InputLog, ReadingIsBoundedAndQuotesTheFileAsPrintableText) {
  const auto dir = test::scratch_dir("input_log_bounds");
  const std::string word(1'000'000, 'x');
  struct Case {
    const char* name;
    std::string text;
    std::string message;  // after "<path>:"
  };
  const Case cases[] = {
      {"zeros.log", std::string(100'000, '\0'), "1: the line is longer than 16,384 bytes: is this an input log?"},
      {"word.log", "0 tap enter\n1 tap " + word + "\n",
       "2: the line is longer than 16,384 bytes: is this an input log?"},
      {"long.log", "1 tap " + std::string(100, 'k') + "\n",
       "1: unknown key '" + std::string(48, 'k') + "...' (a key name such as enter, or a scan code such as 0x1c)"},
      {"escape.log", "0 tap enter\n1 tap \x1b]0;owned\x07\xff\\\n",
       "2: unknown key '\\x1B]0;owned\\x07\\xFF\\\\' (a key name such as enter, or a scan code such as 0x1c)"},
      {"line.log", std::string(16'384, ' ') + "\n" + std::string(16'385, ' ') + "\n",
       "2: the line is longer than 16,384 bytes: is this an input log?"},
      // Their memory, not their bytes: a tap is two events.
      {"taps.log", repeated("0 tap a\n", MAX_INPUT_LOG_EVENTS / 2 - 1) + "1 eject\n2 tap b\n",
       "262145: more than 524,288 events, more than an input log can have (hours of play take far fewer)"},
  };
  for (const Case& c : cases) {
    const auto path = dir / c.name;
    std::ofstream(path, std::ios::binary) << c.text;
    try {
      read_input_log(path);
      ADD_FAILURE() << c.name << " was read";
    } catch (const InputLogError& e) {
      // Compares the whole message, unlike the tests above, so that nothing unescaped or uncut can
      // hide behind a matching beginning.
      EXPECT_EQ(std::string(e.what()), path.string() + ":" + c.message);
    }
  }
  // As many events as a log can have.
  const auto most = dir / "most.log";
  std::ofstream(most, std::ios::binary) << repeated("0 tap a\n", MAX_INPUT_LOG_EVENTS / 2 - 1) + "1 eject\n2 eject\n";
  // 524,286 events from the taps and two ejects reach the limit exactly, so the limit itself is
  // still allowed.
  EXPECT_EQ(read_input_log(most).size(), MAX_INPUT_LOG_EVENTS);
  // Larger than a log can be: refused from its size, before a byte is read.
  const auto huge = dir / "huge.log";
  // The file must exist before it can be resized. Growing it fills it with zeros, which would
  // bring the message about a long line if the content were looked at first.
  std::ofstream(huge).close();
  std::filesystem::resize_file(huge, MAX_INPUT_LOG_BYTES + 1);
  try {
    read_input_log(huge);
    ADD_FAILURE() << "read a log of more than " << MAX_INPUT_LOG_BYTES << " bytes";
  } catch (const InputLogError& e) {
    EXPECT_EQ(std::string(e.what()), huge.string() +
                                         ": 33,554,433 bytes, more than an input log can have (33,554,432 "
                                         "bytes: hours of play take far less)");
  }
  // A character device that never ends.
  try {
    // There is no useful file size to refuse here, and the zeros never contain a line end. Only
    // the limit on the length of a line makes the reading stop.
    read_input_log("/dev/zero");
    ADD_FAILURE() << "read /dev/zero";
  } catch (const InputLogError& e) {
    EXPECT_EQ(std::string(e.what()), "/dev/zero:1: the line is longer than 16,384 bytes: is this an input log?");
  }
}

// ---------------------------------------------------------------------------

std::uint64_t expected_repeat(std::uint64_t press, std::uint64_t k) {
  // 500 ms, then one every 1 / 10.9 s.
  return press + static_cast<std::uint64_t>(std::llround(0.5 * PIT_HZ + static_cast<double>(k) * PIT_HZ / 10.9));
}

// A release sends the press code with 0x80 added, so 0x1c becomes 0x9c. An extended key sends 0xe0
// first both times, at the same clock as the code. The keys are held for 100 clocks, far less than
// the repeat delay, so no repeats get in between.
TEST(KeyboardBytes, PressAndReleaseSendMakeAndBreakCodes) {
  const auto bytes =
      expand_key_events(std::vector{down(100, ENTER), up(200, ENTER), down(300, RCTRL), up(400, RCTRL)}, 1'000);
  const std::vector<KeyboardByte> expected{{100, 0x1c}, {200, 0x9c}, {300, 0xe0},
                                           {300, 0x1d}, {400, 0xe0}, {400, 0x9d}};
  EXPECT_EQ(bytes, expected);
}

TEST(KeyboardBytes, ArrowsSendPlainKeypadCodes) {
  for (std::string_view name : {"up", "left", "down", "right"}) {
    const ScanCode key = scan_code_for_key_name(name).value();
    const auto bytes = expand_key_events(std::vector{down(10, key), up(20, key)}, 100);
    // Two bytes for a press and a release leave no room for a 0xe0 prefix.
    ASSERT_EQ(bytes.size(), 2u) << name;
    EXPECT_EQ(bytes[1].value, bytes[0].value | 0x80) << name;
  }
  EXPECT_EQ(expand_key_events(std::vector{down(10, UP)}, 11)[0].value, 0x48);
}

TEST(KeyboardBytes, HeldKeyRepeatsAfterHalfASecondThenAtTheTypematicRate) {
  const std::uint64_t press = 12'345;
  const std::uint64_t release = press + 60 * PIT_HZ;  // a minute: over 600 repeats
  // The end lies ten seconds after the release, so repeats that went on past it would show up as
  // extra bytes.
  const auto bytes = expand_key_events(std::vector{down(press, SPACE), up(release, SPACE)}, release + 10 * PIT_HZ);
  ASSERT_GE(bytes.size(), 600u);
  EXPECT_EQ(bytes.front(), (KeyboardByte{press, 0x39}));
  EXPECT_EQ(bytes.back(), (KeyboardByte{release, 0xb9}));
  // Byte 0 is the press and the last byte the release, so repeat k is byte k + 1. Each clock is
  // worked out from the press and rounded once. Adding a rounded 109,466 per repeat would lose
  // about 0.24 clocks each time and be some 140 clocks early after 600 repeats.
  for (std::size_t k = 0; k + 2 < bytes.size(); ++k) {
    ASSERT_EQ(bytes[k + 1], (KeyboardByte{expected_repeat(press, k), 0x39})) << k;
  }
  EXPECT_EQ(bytes[1].clock - press, TYPEMATIC_DELAY_CLOCKS);
  EXPECT_EQ(bytes[2].clock - bytes[1].clock, 109'466u);  // 1 / 10.9 s, rounded
  EXPECT_LT(bytes[bytes.size() - 2].clock, release);
  // With the press and the release taken off, the size less 2 is the number of repeats sent, and
  // so also the index of the first one not sent.
  EXPECT_GE(expected_repeat(press, bytes.size() - 2), release);  // none missing before the release
}

TEST(KeyboardBytes, ReleaseAtTheClockOfARepeatWins) {
  const std::uint64_t press = 1'000;
  // Repeat 1 is due at the very clock of the release. Repeat 0 is sent, repeat 1 is not, and the
  // break code comes in its place; a make code after the release would look like a new press.
  const std::uint64_t release = typematic_repeat_clock(press, 1);
  const auto bytes = expand_key_events(std::vector{down(press, ENTER), up(release, ENTER)}, release + PIT_HZ);
  const std::vector<KeyboardByte> expected{{press, 0x1c}, {typematic_repeat_clock(press, 0), 0x1c}, {release, 0x9c}};
  EXPECT_EQ(bytes, expected);
}

TEST(KeyboardBytes, OnlyTheLastKeyPressedRepeats) {
  const std::uint64_t left_press = 0;
  const std::uint64_t up_press = PIT_HZ;  // Left has repeated a few times by then
  const std::uint64_t up_release = 2 * PIT_HZ;
  const std::uint64_t left_release = 3 * PIT_HZ;
  const auto bytes = expand_key_events(
      std::vector{down(left_press, LEFT), down(up_press, UP), up(up_release, UP), up(left_release, LEFT)}, 4 * PIT_HZ);
  std::vector<KeyboardByte> expected{{left_press, 0x4b}};
  // Left repeats at 0.5 s and then every 0.092 s, which gives six repeats up to 0.959 s. The
  // seventh would come at 1.05 s, after Up has taken over.
  for (std::uint64_t k = 0; expected_repeat(left_press, k) < up_press; ++k)
    expected.push_back({expected_repeat(left_press, k), 0x4b});
  expected.push_back({up_press, 0x48});
  for (std::uint64_t k = 0; expected_repeat(up_press, k) < up_release; ++k)
    expected.push_back({expected_repeat(up_press, k), 0x48});
  // Up's release stops the repeats; Left, still held, does not take them up.
  expected.push_back({up_release, 0xc8});
  expected.push_back({left_release, 0xcb});
  EXPECT_EQ(bytes, expected);
}

TEST(KeyboardBytes, ReleasingAnEarlierKeyLeavesTheLastOneRepeating) {
  // The end is the clock of repeat 2 and is not included, so repeats 0 and 1 are the last bytes.
  // Their clocks count from the press of Up at 100; the release of Left at 200 does not start the
  // delay again.
  const auto bytes =
      expand_key_events(std::vector{down(0, LEFT), down(100, UP), up(200, LEFT)}, typematic_repeat_clock(100, 2));
  const std::vector<KeyboardByte> expected{{0, 0x4b},
                                           {100, 0x48},
                                           {200, 0xcb},
                                           {typematic_repeat_clock(100, 0), 0x48},
                                           {typematic_repeat_clock(100, 1), 0x48}};
  EXPECT_EQ(bytes, expected);
}

TEST(KeyboardBytes, ExtendedKeysRepeatWithTheirPrefix) {
  // The key is never released, and no break code is made up for it at the end.
  const auto bytes = expand_key_events(std::vector{down(0, RCTRL)}, typematic_repeat_clock(0, 1));
  const std::vector<KeyboardByte> expected{
      {0, 0xe0}, {0, 0x1d}, {typematic_repeat_clock(0, 0), 0xe0}, {typematic_repeat_clock(0, 0), 0x1d}};
  EXPECT_EQ(bytes, expected);
}

TEST(KeyboardBytes, DoublePressesAndStrayReleasesSendNothing) {
  // A real key cannot go down twice or come up without going down.
  const auto bytes = expand_key_events(
      std::vector{up(5, SPACE), down(10, ENTER), down(20, ENTER), up(30, ENTER), up(40, ENTER)}, 1'000);
  const std::vector<KeyboardByte> expected{{10, 0x1c}, {30, 0x9c}};
  EXPECT_EQ(bytes, expected);
}

TEST(KeyboardBytes, OtherEventsAndLaterOnesArePassedOver) {
  InputEvent stick{};
  stick.clock = 50;
  stick.action = InputAction::stick;
  // The space key goes down exactly at the end clock and is left out, as the end is exclusive. The
  // stick event sends no bytes.
  const auto bytes = expand_key_events(std::vector{down(10, ENTER), stick, down(2'000, SPACE)}, 2'000);
  EXPECT_EQ(bytes, (std::vector<KeyboardByte>{{10, 0x1c}}));
}

TEST(KeyboardEncoder, TellsWhenTheNextRepeatComes) {
  KeyboardEncoder keyboard;
  std::vector<KeyboardByte> out;
  EXPECT_FALSE(keyboard.next_repeat_clock());
  keyboard.key_down(ENTER, 1'000, out);
  EXPECT_TRUE(keyboard.is_down(ENTER));
  EXPECT_EQ(keyboard.next_repeat_clock(), 1'000 + TYPEMATIC_DELAY_CLOCKS);
  // Sends repeats 0, 1 and 2, which with the press make the four bytes checked next. Repeat 3 is
  // due at the limit itself, so it stays pending, and the release at that same clock then cancels
  // it.
  keyboard.repeats_before(typematic_repeat_clock(1'000, 3), out);
  EXPECT_EQ(out.size(), 4u);
  EXPECT_EQ(keyboard.next_repeat_clock(), typematic_repeat_clock(1'000, 3));
  keyboard.key_up(ENTER, typematic_repeat_clock(1'000, 3), out);
  EXPECT_FALSE(keyboard.next_repeat_clock());
  EXPECT_FALSE(keyboard.is_down(ENTER));
}

}  // namespace
}  // namespace flipbook::common
