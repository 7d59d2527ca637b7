// Input logs: what the player did, stamped with virtual time, so that a run
// can be recorded and replayed exactly. One event per line:
//
//   # comment
//   <time> <action> <key or stick>
//
//   12.5 down enter        a key goes down (a name from key_names.h, or 0x1c)
//   12.6 up enter          and comes up
//   13 tap space           down, then up 0.1 s later
//   14.25 stick -1 0.5     the analog stick moves to X, Y (each -1 to 1)
//   15 button 1 down       joystick button 1 or 2 goes down (or up)
//   16 insert 3            floppy disk 3 (1 to 13) goes into the drive
//   17 eject               the floppy comes out
//
// <time> is in virtual seconds since power-on, a plain decimal. It becomes
// timer input clocks exactly: clock = round(seconds * 1,193,182). Written
// logs use 7 decimals, enough that reading them back gives the same clocks.
//
// This file also turns key events into the bytes a PC keyboard sends, with
// the typematic repeats of a held key.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/key_names.h"
#include "platform/speaker.h"

namespace flipbook::common {

// A problem with an input log: the message names the file and, for a
// problem in its text, the line ("demo.log:12: unknown key 'entr'").
struct InputLogError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum class InputAction : std::uint8_t {
  key_down,
  key_up,
  stick,        // the analog stick moves
  button_down,  // a joystick button
  button_up,
  insert_disk,  // a floppy disk goes into the drive
  eject_disk,
};

struct StickPosition {
  double x = 0.0;  // -1 full left, 1 full right
  double y = 0.0;  // -1 full up, 1 full down
  friend bool operator==(const StickPosition&, const StickPosition&) = default;
};

inline constexpr int JOYSTICK_BUTTONS = 2;
inline constexpr int FLOPPY_DISKS = 13;

struct InputEvent {
  std::uint64_t clock = 0;  // timer input clocks since power-on
  InputAction action = InputAction::key_down;
  ScanCode key{};           // key_down, key_up
  StickPosition stick{};    // stick
  std::uint8_t button = 0;  // button_down, button_up: 1 or 2
  std::uint8_t disk = 0;    // insert_disk: 1 to 13
  friend bool operator==(const InputEvent&, const InputEvent&) = default;
};

// A tap's key comes up this long after it went down: 0.1 s.
inline constexpr std::uint64_t TAP_CLOCKS = (platform::PIT_HZ + 5) / 10;

// Time conversions. clock_from_seconds_text takes a plain decimal ("12",
// "0.25", "3.1415926"; no sign, no exponent, at most 18 decimals, at most
// 1,000,000,000 s) and rounds halves up; nothing for anything else.
std::optional<std::uint64_t> clock_from_seconds_text(std::string_view text);
// The clock in seconds with 7 decimals, rounded to nearest: "12.5000000".
std::string format_seconds(std::uint64_t clock);

// What an input log can hold: bounds far beyond a game's play (a stick move
// at every retrace for two hours and a half is 524,288 lines of under 64
// bytes), and small enough that the events of the largest log, while their
// vector grows, take well under 64 MB. A file beyond them is refused before
// it takes the memory of its events: a 32 MB log of taps held 476 MB of
// events when nothing bounded their number.
inline constexpr std::size_t MAX_INPUT_LOG_LINE_BYTES = 16'384;
inline constexpr std::uint64_t MAX_INPUT_LOG_BYTES = std::uint64_t{32} << 20;
inline constexpr std::size_t MAX_INPUT_LOG_EVENTS = std::size_t{1} << 19;

// Parses a whole log. `source_name` names the text in error messages.
// Blank lines and comments (from '#' to the end of a line) are allowed; a
// tap becomes a key_down and a key_up. The events come back sorted by clock;
// events of the same clock keep the order of the file. A line longer than
// MAX_INPUT_LOG_LINE_BYTES, or more than MAX_INPUT_LOG_EVENTS events, is an
// error that names the line. Words of the log that a message quotes are
// shown as printable text, cut short.
std::vector<InputEvent> parse_input_log(std::string_view text, std::string_view source_name);
// Reads a log file line by line, never whole; also refuses a file of more
// than MAX_INPUT_LOG_BYTES. The messages name the file as printable text.
std::vector<InputEvent> read_input_log(const std::filesystem::path& path);

// Whether the log moves the stick or presses a stick button: such a log was
// made with a joystick on the game port, and plays back with one.
bool log_moves_joystick(std::span<const InputEvent> events);

// One event as a line of a log, without the line end: "12.5000000 down enter".
std::string format_input_event(const InputEvent& event);
// A whole log: the comment lines (each given line prefixed with "# "), then
// one line per event in the given order.
std::string format_input_log(std::span<const InputEvent> events, std::span<const std::string> comments = {});
void write_input_log(const std::filesystem::path& path, std::span<const InputEvent> events,
                     std::span<const std::string> comments = {});

// The header a recording starts with, its first line:
//
//   # flipbook 0.1.0+3cce204a1b2c data=0123456789abcdef
//
// the version of the flipbook that wrote it and the digest of the data it
// was recorded on (common/data_digest.h). A log written by hand has none.
struct InputLogHeader {
  std::string version;
  std::uint64_t data_digest = 0;
  friend bool operator==(const InputLogHeader&, const InputLogHeader&) = default;
};

// The header line's text after "# ": "flipbook 0.1.0 data=0123456789abcdef".
std::string format_input_log_header(const InputLogHeader& header);
// The header of a log's text: its first line (after a byte-order mark), when
// its words after the '#' are "flipbook", a version and "data=..."; more
// words may follow. Nothing for a log whose first line is anything else. A
// first line that has that form with a data digest that is not 16 hex
// digits is an InputLogError naming the line: the log claims data it does
// not name.
std::optional<InputLogHeader> parse_input_log_header(std::string_view text, std::string_view source_name);
// The header of a log file, read from its first line alone.
std::optional<InputLogHeader> read_input_log_header(const std::filesystem::path& path);

// Writes a log line by line as the events happen, flushing each line so that
// a recording survives a crash of the program that makes it. close() reads
// the file back and compares it with what was written, so that a log that
// does not replay as it was recorded is found when the recording ends, not
// at its next replay.
class InputLogWriter {
 public:
  explicit InputLogWriter(const std::filesystem::path& path, std::span<const std::string> comments = {});
  // A recording: the header line first, then the comments.
  InputLogWriter(const std::filesystem::path& path, const InputLogHeader& header,
                 std::span<const std::string> comments = {});
  ~InputLogWriter();
  InputLogWriter(const InputLogWriter&) = delete;
  InputLogWriter& operator=(const InputLogWriter&) = delete;

  void write(const InputEvent& event);
  // Closes the file; reports a failed write. Then, unless a write failed
  // before (which was reported then), reads the file back: a header or
  // events that do not read back as they were written (in clock order, as
  // a log is read) are an InputLogError naming the file and the first
  // difference. The destructor closes quietly, without that check.
  void close();

 private:
  void write_text(std::string_view text);
  void check_read_back() const;

  std::filesystem::path path_;
  std::FILE* file_ = nullptr;
  std::optional<InputLogHeader> header_;  // written first, when this is a recording
  std::vector<InputEvent> written_;       // every event written, in the order written
  bool write_failed_ = false;
};

// ---------------------------------------------------------------------------
// From key events to keyboard bytes.

// A byte the keyboard sends, and when.
struct KeyboardByte {
  std::uint64_t clock = 0;
  std::uint8_t value = 0;
  friend bool operator==(const KeyboardByte&, const KeyboardByte&) = default;
};

inline constexpr std::uint8_t EXTENDED_PREFIX = 0xe0;
inline constexpr std::uint8_t RELEASE_BIT = 0x80;

// The PC's default typematic setting: the first repeat 500 ms after the
// press, then 10.9 repeats a second.
inline constexpr std::uint64_t TYPEMATIC_DELAY_CLOCKS = platform::PIT_HZ / 2;
// When the repeat with index k (0 for the first) of a key pressed at
// `press_clock` comes: press + delay + round(k / 10.9 s), in integer clocks,
// so a key held for hours repeats on exactly the same clocks on every machine.
std::uint64_t typematic_repeat_clock(std::uint64_t press_clock, std::uint64_t repeat_index);

// A PC keyboard as it turns key presses and releases into bytes: a press
// sends the make code, a release the make code with bit 7 set, both after an
// E0h byte for an extended key. The last key pressed repeats its make code
// while it is held; a release of that key stops the repeats, and no other
// held key takes them over. A press of a key that is already down, or a
// release of one that is not, sends nothing: a real key cannot do either.
// Calls come in clock order.
class KeyboardEncoder {
 public:
  // Appends the repeats due before `clock` (so a release at the clock of a
  // repeat wins), then the key's own bytes.
  void key_down(ScanCode key, std::uint64_t clock, std::vector<KeyboardByte>& out);
  void key_up(ScanCode key, std::uint64_t clock, std::vector<KeyboardByte>& out);
  // Appends the repeats due before `clock`.
  void repeats_before(std::uint64_t clock, std::vector<KeyboardByte>& out);
  // When the next repeat comes, if a key repeats.
  std::optional<std::uint64_t> next_repeat_clock() const;
  bool is_down(ScanCode key) const;

 private:
  static std::size_t index_of(ScanCode key) { return key.code + (key.extended ? 128u : 0u); }
  static void append_key(ScanCode key, std::uint8_t code, std::uint64_t clock, std::vector<KeyboardByte>& out);

  std::array<bool, 256> down_{};
  std::optional<ScanCode> repeating_{};
  std::uint64_t repeat_press_clock_ = 0;
  std::uint64_t next_repeat_index_ = 0;
};

// The keyboard bytes of the key events of a log (other events are passed
// over; the events are taken in clock order, those of one clock in the given
// order), with the repeats of keys held, up to but not including `end_clock`.
std::vector<KeyboardByte> expand_key_events(std::span<const InputEvent> events, std::uint64_t end_clock);

}  // namespace flipbook::common
