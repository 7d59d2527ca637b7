/*
 * Reads, writes and checks the text form of timed input events, and turns key events into the
 * bytes a PC keyboard sends. In reading, LogReader counts lines and gathers events, LineParser
 * turns one line into events, and a stable sort puts them in clock order. Times go through 128-bit
 * integers, so a written time reads back as the same clock. InputLogWriter remembers what it wrote
 * and compares it with the file at close. KeyboardEncoder needs its events in clock order, since
 * each first sends the repeats due before it.
 */
#include "common/input_log.h"

#include "common/message_text.h"
#include "platform/drive.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <utility>

#include "common/decimal_text.h"

namespace flipbook::common {
namespace {

using u128 = unsigned __int128;

// Together with MAX_DECIMALS this bounds the arithmetic in clock_from_seconds_text: the largest
// product there, doubled for rounding, is about 2.4e33, and 128 bits hold about 3.4e38. Raising
// either limit needs that sum done again.
constexpr std::uint64_t MAX_SECONDS = 1'000'000'000;
constexpr int MAX_DECIMALS = 18;
// One clock lasts about 8.4 of these units, so neighbouring clocks get different texts.
constexpr std::uint64_t WRITTEN_DECIMALS_SCALE = 10'000'000;  // 7 decimals

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string lower(std::string_view text) {
  std::string result{text};
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

// Splits a line into words separated by spaces or tabs, after dropping a
// comment and a carriage return.
std::vector<std::string_view> split_words(std::string_view line) {
  // A '#' starts a comment even inside a word: "12.5#x" leaves "12.5".
  if (auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
  // The words are views into the caller's line and hold no copy, so they are good only as long as
  // that text is.
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    // Blanks at the end of the line leave `start` at its end, and no empty word is added.
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

std::optional<double> parse_stick_axis(std::string_view text) {
  // parse_decimal_double takes no leading '+', so it is dropped here: "+0.5" reads as 0.5.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const std::optional<double> value = parse_decimal_double(text);
  // The range test asks whether the value lies inside and negates that, so a value that compares
  // false with everything would be refused too.
  if (!value || !(*value >= -1.0 && *value <= 1.0)) return std::nullopt;
  return value;
}

std::optional<int> parse_small_number(std::string_view text) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that does not fit, so the end is compared as well:
  // "2x" gives nothing, not 2. An empty text and a number too large for int give an error.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The shortest form that reads back exactly.
std::string format_axis(double value) { return format_decimal_double(value); }

// Parses one line and keeps nothing from it; LogReader makes a new one per line. It holds only a
// view of the source name, which must outlive it.
class LineParser {
 public:
  LineParser(std::string_view source_name, std::size_t line_number)
      : source_name_(source_name), line_number_(line_number) {}

  // The message has the form "name:line: problem", with lines counted from 1.
  [[noreturn]] void fail(const std::string& problem) const {
    throw InputLogError{std::string{source_name_} + ":" + std::to_string(line_number_) + ": " + problem};
  }

  // Appends the line's events (none for a blank line or a comment).
  void parse(std::string_view line, std::vector<InputEvent>& events) const {
    const std::vector<std::string_view> words = split_words(line);
    if (words.empty()) return;
    InputEvent event{};
    const std::optional<std::uint64_t> clock = clock_from_seconds_text(words[0]);
    if (!clock) {
      fail("expected a time in virtual seconds such as 12.5 (at most " + std::to_string(MAX_DECIMALS) +
           " decimals, at most " + std::to_string(MAX_SECONDS) + "), got '" + printable(words[0]) + "'");
    }
    event.clock = *clock;
    if (words.size() < 2) fail("missing action after the time (down, up, tap, stick, button, insert or eject)");
    const std::string action = lower(words[1]);
    if (action == "down" || action == "up" || action == "tap") {
      // The count is checked before words[2] is read; expect_words throws when the word is not
      // there. The other actions follow the same order.
      expect_words(words, 3, "<time> " + action + " <key>");
      event.key = parse_key_word(words[2]);
      event.action = action == "up" ? InputAction::key_up : InputAction::key_down;
      events.push_back(event);
      // A tap is a press and a release TAP_CLOCKS later. The release can lie after events of the
      // following lines, which is one reason why finish sorts.
      if (action == "tap") {
        event.action = InputAction::key_up;
        event.clock += TAP_CLOCKS;
        events.push_back(event);
      }
    } else if (action == "stick") {
      expect_words(words, 4, "<time> stick <x> <y>");
      const std::optional<double> x = parse_stick_axis(words[2]);
      const std::optional<double> y = parse_stick_axis(words[3]);
      if (!x || !y) {
        fail("stick position must be two numbers from -1 to 1, got '" + printable(words[2]) + " " +
             printable(words[3]) + "'");
      }
      event.action = InputAction::stick;
      event.stick = StickPosition{*x, *y};
      events.push_back(event);
    } else if (action == "button") {
      expect_words(words, 4, "<time> button <1 or 2> <down or up>");
      const std::optional<int> button = parse_small_number(words[2]);
      // A number that does not parse and one out of range get the same message. The check also
      // makes the narrowing to eight bits below lossless.
      if (!button || *button < 1 || *button > JOYSTICK_BUTTONS) {
        fail("joystick button must be 1 or 2, got '" + printable(words[2]) + "'");
      }
      const std::string state = lower(words[3]);
      if (state != "down" && state != "up") fail("joystick button goes down or up, got '" + printable(words[3]) + "'");
      event.action = state == "down" ? InputAction::button_down : InputAction::button_up;
      event.button = static_cast<std::uint8_t>(*button);
      events.push_back(event);
    } else if (action == "insert") {
      expect_words(words, 3, "<time> insert <disk 1 to 13>");
      const std::optional<int> disk = parse_small_number(words[2]);
      if (!disk || *disk < 1 || *disk > FLOPPY_DISKS) {
        fail("disk number must be from 1 to " + std::to_string(FLOPPY_DISKS) + ", got '" + printable(words[2]) + "'");
      }
      event.action = InputAction::insert_disk;
      event.disk = static_cast<std::uint8_t>(*disk);
      events.push_back(event);
    } else if (action == "eject") {
      expect_words(words, 2, "<time> eject");
      event.action = InputAction::eject_disk;
      events.push_back(event);
    } else {
      fail("unknown action '" + printable(words[1]) + "' (expected down, up, tap, stick, button, insert or eject)");
    }
  }

 private:
  void expect_words(const std::vector<std::string_view>& words, std::size_t count, const std::string& form) const {
    if (words.size() < count) fail("too few words: expected " + form);
    // Names the first surplus word, which is the one at index `count`.
    if (words.size() > count) fail("unexpected '" + printable(words[count]) + "' after " + form);
  }

  ScanCode parse_key_word(std::string_view word) const {
    const std::optional<ScanCode> key = parse_key(word);
    if (!key) fail("unknown key '" + printable(word) + "' (a key name such as enter, or a scan code such as 0x1c)");
    return *key;
  }

  std::string_view source_name_;
  std::size_t line_number_ = 0;
};

// Takes a log's lines one by one, in order, and gives its events sorted by
// clock (events of the same clock keep the order of the file).
class LogReader {
 public:
  explicit LogReader(std::string_view source_name) : source_name_(source_name) {}

  void line(std::string_view text) {
    // A byte-order mark, as some editors write, is not part of the first line.
    if (line_number_ == 0 && text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    // Counted before parsing, so that the first line is 1 in messages.
    ++line_number_;
    if (text.size() > MAX_INPUT_LOG_LINE_BYTES) {
      // too_long names the line after the last one taken, so the count is stepped back first. The
      // length is measured after a byte-order mark has been dropped.
      --line_number_;
      too_long();
    }
    // The line's events are counted before they join the others: the events
    // never take the memory of one event more than a log can have.
    line_events_.clear();
    // If the line is faulty this throws before events_ has changed.
    LineParser{source_name_, line_number_}.parse(text, line_events_);
    if (events_.size() + line_events_.size() > MAX_INPUT_LOG_EVENTS) {
      LineParser{source_name_, line_number_}.fail(
          "more than " + platform::with_thousands(MAX_INPUT_LOG_EVENTS) +
          " events, more than an input log can have (hours of play take far fewer)");
    }
    events_.insert(events_.end(), line_events_.begin(), line_events_.end());
  }
  // The line after the last one taken is longer than a line of a log can be.
  [[noreturn]] void too_long() const {
    LineParser{source_name_, line_number_ + 1}.fail("the line is longer than " +
                                                    platform::with_thousands(MAX_INPUT_LOG_LINE_BYTES) +
                                                    " bytes: is this an input log?");
  }
  std::vector<InputEvent> finish() {
    // The sort has to be stable: a press and a release on the same clock would otherwise be free
    // to change places.
    std::stable_sort(events_.begin(), events_.end(),
                     [](const InputEvent& a, const InputEvent& b) { return a.clock < b.clock; });
    // Hands the events over without a copy, so the reader is of no use afterwards.
    return std::move(events_);
  }

 private:
  // An own copy, which the views held by each LineParser refer to.
  std::string source_name_;
  std::size_t line_number_ = 0;
  std::vector<InputEvent> events_;
  std::vector<InputEvent> line_events_;
};

std::FILE* open_for_writing(const std::filesystem::path& path) {
  // An existing file of that name is emptied. Binary mode keeps "\n" as one byte on every
  // platform.
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw InputLogError{path.string() + ": cannot create: " + std::strerror(errno)};
  return file;
}

// The header's text followed by the comments, as the comment lines of a log.
std::vector<std::string> with_header(const InputLogHeader& header, std::span<const std::string> comments) {
  std::vector<std::string> lines{format_input_log_header(header)};
  lines.insert(lines.end(), comments.begin(), comments.end());
  return lines;
}

std::optional<std::uint64_t> parse_hex_digest(std::string_view text) {
  // Exactly 16 digits, as format_input_log_header writes them with leading zeros; a shortened
  // digest is refused, not padded.
  if (text.size() != 16) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

constexpr std::string_view HEADER_DIGEST_KEY = "data=";

}  // namespace

std::optional<std::uint64_t> clock_from_seconds_text(std::string_view text) {
  const std::size_t dot = text.find('.');
  // With no dot, `dot` is npos and substr takes the whole text as the whole seconds.
  const std::string_view whole = text.substr(0, dot);
  const std::string_view fraction = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
  // Digits are required before the dot, and after it if there is one: ".5" and "5." give nothing,
  // "5" and "5.0" are read.
  if (whole.empty() || !std::all_of(whole.begin(), whole.end(), is_digit)) return std::nullopt;
  if (dot != std::string_view::npos && fraction.empty()) return std::nullopt;
  if (!std::all_of(fraction.begin(), fraction.end(), is_digit)) return std::nullopt;
  if (fraction.size() > MAX_DECIMALS) return std::nullopt;

  std::uint64_t seconds = 0;
  for (char c : whole) {
    seconds = seconds * 10 + static_cast<std::uint64_t>(c - '0');
    // Tested after each digit, so `seconds` is at most 10^9 before the next multiplication and
    // cannot overflow, however many digits follow.
    if (seconds > MAX_SECONDS) return std::nullopt;
  }
  // seconds = (whole * 10^k + fraction) / 10^k exactly; at most 10^9 * 10^18
  // * 1,193,182, which 128 bits hold.
  u128 scale = 1;
  // Whole and fraction are joined into one integer: "0.25" gives numerator 25 and scale 100.
  u128 numerator = seconds;
  for (char c : fraction) {
    scale *= 10;
    numerator = numerator * 10 + static_cast<unsigned>(c - '0');
  }
  const u128 clocks_scaled = numerator * platform::PIT_HZ;
  // Rounds to the nearest clock, halves up, by adding half the divisor. For "0.25", 25 * 1,193,182
  // is 29,829,550, or 298,295.5 clocks; (59,659,100 + 100) / 200 gives 298,296.
  return static_cast<std::uint64_t>((clocks_scaled * 2 + scale) / (scale * 2));
}

std::string format_seconds(std::uint64_t clock) {
  // Rounding to 1e-7 s moves the time by at most 0.06 clocks, so reading the
  // text back rounds to the same clock.
  const u128 units = (static_cast<u128>(clock) * WRITTEN_DECIMALS_SCALE * 2 + platform::PIT_HZ) /
                     (static_cast<u128>(platform::PIT_HZ) * 2);
  // Clock 1 is 8 units after rounding and is written "0.0000008"; read back, that is 0.95 clocks,
  // which rounds to 1 again. Clock 1,193,182 gives "1.0000000".
  const std::uint64_t whole = static_cast<std::uint64_t>(units / WRITTEN_DECIMALS_SCALE);
  const std::uint64_t fraction = static_cast<std::uint64_t>(units % WRITTEN_DECIMALS_SCALE);
  char text[48] = {};
  // The fraction is padded to seven digits, because its leading zeros carry the value: 8 units
  // without them would read as 0.8 seconds.
  std::snprintf(text, sizeof text, "%llu.%07llu", static_cast<unsigned long long>(whole),
                static_cast<unsigned long long>(fraction));
  return text;
}

std::vector<InputEvent> parse_input_log(std::string_view text, std::string_view source_name) {
  LogReader reader{source_name};
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // The last line may lack its newline. A text that ends in one gives no extra empty line, since
    // the loop stops at the end of the text.
    if (end == std::string_view::npos) end = text.size();
    reader.line(text.substr(start, end - start));
    start = end + 1;
  }
  return reader.finish();
}

std::vector<InputEvent> read_input_log(const std::filesystem::path& path) {
  const std::string name = printable_path(path);
  std::error_code ec;
  // Refuses an oversized file before opening it. When the size cannot be told, `ec` is set and the
  // running total in the read loop applies the same limit.
  if (const auto size = std::filesystem::file_size(path, ec); !ec && size > MAX_INPUT_LOG_BYTES) {
    throw InputLogError{name + ": " + platform::with_thousands(size) + " bytes, more than an input log can have (" +
                        platform::with_thousands(MAX_INPUT_LOG_BYTES) + " bytes: hours of play take far less)"};
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) throw InputLogError{name + ": cannot open: " + std::strerror(errno)};
  // The text is taken line by line as it is read, never whole: a file that
  // is no log (a device, a 50 MB word) is refused at its first long line.
  struct Closer {
    std::FILE* file;
    ~Closer() { std::fclose(file); }
  } closer{file};
  LogReader reader{name};
  // Holds the start of a line whose end has not been read yet, so lines may run across the borders
  // of the buffer.
  std::string line;
  std::array<char, 65'536> buffer{};
  std::uint64_t total = 0;
  std::size_t got = 0;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) {
    total += got;
    if (total > MAX_INPUT_LOG_BYTES) {
      throw InputLogError{name + ": more than " + platform::with_thousands(MAX_INPUT_LOG_BYTES) +
                          " bytes, more than an input log can have (hours of play take far less)"};
    }
    std::string_view piece(buffer.data(), got);
    while (!piece.empty()) {
      const std::size_t end = piece.find('\n');
      const std::string_view part = piece.substr(0, end);
      // Checked before appending, so that `line` stays bounded. The 3 bytes leave room for a
      // byte-order mark, which LogReader::line drops before it applies the exact limit.
      if (line.size() + part.size() > MAX_INPUT_LOG_LINE_BYTES + 3) reader.too_long();
      line.append(part);
      // No newline in the rest of the buffer: what was appended waits for the next read.
      if (end == std::string_view::npos) break;
      reader.line(line);
      line.clear();
      piece.remove_prefix(end + 1);
    }
  }
  // fread gives 0 at the end of the file and on an error alike, so the two are told apart here,
  // before a partial last line is parsed.
  if (std::ferror(file) != 0) throw InputLogError{name + ": cannot read: " + std::strerror(errno)};
  // The last line when the file does not end in a newline.
  if (!line.empty()) reader.line(line);
  return reader.finish();
}

std::string format_input_log_header(const InputLogHeader& header) {
  char digest[17] = {};
  // Sixteen digits with leading zeros, plus the terminating zero, fill the 17 bytes: a digest of
  // 255 is written "00000000000000ff".
  std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(header.data_digest));
  return "flipbook " + header.version + " " + std::string(HEADER_DIGEST_KEY) + digest;
}

std::optional<InputLogHeader> parse_input_log_header(std::string_view text, std::string_view source_name) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::string_view line = text.substr(0, text.find('\n'));
  if (!line.starts_with('#')) return std::nullopt;
  // The '#' has to go before split_words, which would take everything after it for a comment.
  line.remove_prefix(1);
  const std::vector<std::string_view> words = split_words(line);
  // Any other comment in the first line is simply no header. Words after the digest are passed
  // over, so they do not prevent a match.
  if (words.size() < 3 || words[0] != "flipbook" || !words[2].starts_with(HEADER_DIGEST_KEY)) return std::nullopt;
  const std::string_view digest = words[2].substr(HEADER_DIGEST_KEY.size());
  const std::optional<std::uint64_t> value = parse_hex_digest(digest);
  // A line with the header's form but an unreadable digest is an error, not a log without a
  // header.
  if (!value) {
    throw InputLogError{std::string{source_name} + ":1: the header's data digest must be 16 hex digits, got '" +
                        std::string{digest} + "'"};
  }
  return InputLogHeader{std::string{words[1]}, *value};
}

std::optional<InputLogHeader> read_input_log_header(const std::filesystem::path& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) throw InputLogError{path.string() + ": cannot open: " + std::strerror(errno)};
  // A header is far shorter than this; a longer first line is no header.
  char buffer[512];
  const std::size_t got = std::fread(buffer, 1, sizeof buffer, file);
  const bool failed = std::ferror(file) != 0;
  // Saved at once, because fclose may change errno before the message is made.
  const int error = errno;
  std::fclose(file);
  if (failed) throw InputLogError{path.string() + ": cannot read: " + std::strerror(error)};
  return parse_input_log_header(std::string_view(buffer, got), path.string());
}

std::string format_input_event(const InputEvent& event) {
  std::string line = format_seconds(event.clock);
  switch (event.action) {
    case InputAction::key_down:
      return line + " down " + format_key(event.key);
    case InputAction::key_up:
      return line + " up " + format_key(event.key);
    case InputAction::stick:
      return line + " stick " + format_axis(event.stick.x) + " " + format_axis(event.stick.y);
    case InputAction::button_down:
      return line + " button " + std::to_string(event.button) + " down";
    case InputAction::button_up:
      return line + " button " + std::to_string(event.button) + " up";
    case InputAction::insert_disk:
      return line + " insert " + std::to_string(event.disk);
    case InputAction::eject_disk:
      return line + " eject";
  }
  // Reached only when `action` has none of the values above; the line then holds the time alone.
  return line;
}

std::string format_input_log(std::span<const InputEvent> events, std::span<const std::string> comments) {
  std::string text;
  for (const std::string& comment : comments) text += "# " + comment + "\n";
  for (const InputEvent& event : events) text += format_input_event(event) + "\n";
  return text;
}

void write_input_log(const std::filesystem::path& path, std::span<const InputEvent> events,
                     std::span<const std::string> comments) {
  // Closes explicitly, because it is close that compares the file with the events; the destructor
  // would release the file without that check.
  InputLogWriter writer{path, comments};
  for (const InputEvent& event : events) writer.write(event);
  writer.close();
}

InputLogWriter::InputLogWriter(const std::filesystem::path& path, std::span<const std::string> comments)
    : path_(path), file_(open_for_writing(path)) {
  try {
    write_text(format_input_log({}, comments));
  } catch (...) {
    // The destructor does not run for an object whose constructor threw, so the file is closed
    // here.
    std::fclose(std::exchange(file_, nullptr));
    throw;
  }
}

InputLogWriter::InputLogWriter(const std::filesystem::path& path, const InputLogHeader& header,
                               std::span<const std::string> comments)
    : InputLogWriter(path, with_header(header, comments)) {
  // The delegated constructor has already written the header as the first comment line. Keeping it
  // here makes check_read_back compare it too.
  header_ = header;
}

InputLogWriter::~InputLogWriter() {
  // For a writer dropped without close, for example during an exception: the file is released,
  // with no check and no error reported.
  if (file_ != nullptr) std::fclose(file_);
}

void InputLogWriter::write(const InputEvent& event) {
  write_text(format_input_event(event) + "\n");
  // Recorded after the text has been written, so an event whose write threw is not among those
  // expected back.
  written_.push_back(event);
}

void InputLogWriter::write_text(std::string_view text) {
  if (file_ == nullptr) throw InputLogError{path_.string() + ": written after it was closed"};
  // Flushed after each text, so that the events so far have left the program's buffer if it ends
  // abruptly.
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() || std::fflush(file_) != 0) {
    // Keeps close from comparing a file already known to be incomplete, which would report a
    // second problem in place of the first.
    write_failed_ = true;
    throw InputLogError{path_.string() + ": cannot write: " + std::strerror(errno)};
  }
}

void InputLogWriter::close() {
  if (file_ == nullptr) return;
  // file_ is cleared before anything can throw, so a second close does nothing and the destructor
  // does not close the file again.
  std::FILE* file = std::exchange(file_, nullptr);
  // Asked before fclose, after which the stream may no longer be used.
  const bool failed = std::ferror(file) != 0;
  if (std::fclose(file) != 0 || failed) throw InputLogError{path_.string() + ": cannot write: " + std::strerror(errno)};
  if (!write_failed_) check_read_back();
}

void InputLogWriter::check_read_back() const {
  const std::string problem = path_.string() + ": does not read back as it was written: ";
  std::vector<InputEvent> read;
  std::optional<InputLogHeader> header;
  try {
    read = read_input_log(path_);
    if (header_) header = read_input_log_header(path_);
  } catch (const InputLogError& e) {
    // The reader's message is kept, behind words saying that the log was just written here.
    throw InputLogError{problem + e.what()};
  }
  // A header that is missing from the file compares unequal to the one written, so this covers
  // both a changed and an absent header.
  if (header_ && header != header_) {
    throw InputLogError{problem + "the header '" + format_input_log_header(*header_) + "' reads back as " +
                        (header ? "'" + format_input_log_header(*header) + "'" : std::string("no header"))};
  }
  // A log is read in clock order, events of one clock in the order written.
  std::vector<InputEvent> written = written_;
  std::stable_sort(written.begin(), written.end(),
                   [](const InputEvent& a, const InputEvent& b) { return a.clock < b.clock; });
  // Stops at the first difference or at the end of the shorter list. Both at their end means
  // equal; only `written` at its end means extra events in the file; only `read` at its end means
  // that one is missing.
  const auto [w, r] = std::mismatch(written.begin(), written.end(), read.begin(), read.end());
  if (w == written.end() && r == read.end()) return;
  const std::string count = std::to_string(written.size());
  if (w == written.end()) {
    throw InputLogError{problem + "it holds more than the " + count + " events written: '" + format_input_event(*r) +
                        "'"};
  }
  const std::string which = "event " + std::to_string(w - written.begin() + 1) + " of " + count + " written, '" +
                            format_input_event(*w) + "', ";
  if (r == read.end()) throw InputLogError{problem + which + "is not there"};
  throw InputLogError{problem + which + "reads back as '" + format_input_event(*r) + "'"};
}

// ---------------------------------------------------------------------------

std::uint64_t typematic_repeat_clock(std::uint64_t press_clock, std::uint64_t repeat_index) {
  // k / 10.9 s = k * PIT_HZ * 10 / 109 clocks, rounded to nearest.
  const u128 scaled = static_cast<u128>(repeat_index) * platform::PIT_HZ * 10;
  // Counted from the press and not from the repeat before, so rounding does not add up. Index 0
  // gives 109 / 218 = 0, so the first repeat comes exactly after the delay; index 1 gives 109,466
  // clocks more (109,466.24 rounded).
  const auto offset = static_cast<std::uint64_t>((scaled * 2 + 109) / 218);
  return press_clock + TYPEMATIC_DELAY_CLOCKS + offset;
}

void KeyboardEncoder::append_key(ScanCode key, std::uint8_t code, std::uint64_t clock, std::vector<KeyboardByte>& out) {
  // The prefix and the code carry the same clock and must stay in this order.
  if (key.extended) out.push_back(KeyboardByte{clock, EXTENDED_PREFIX});
  out.push_back(KeyboardByte{clock, code});
}

void KeyboardEncoder::repeats_before(std::uint64_t clock, std::vector<KeyboardByte>& out) {
  while (repeating_) {
    const std::uint64_t repeat_clock = typematic_repeat_clock(repeat_press_clock_, next_repeat_index_);
    // Strictly before `clock`: a repeat due on the very clock its key is released is not sent, as
    // the release then ends the repeating.
    if (repeat_clock >= clock) return;
    append_key(*repeating_, repeating_->code, repeat_clock, out);
    ++next_repeat_index_;
  }
}

void KeyboardEncoder::key_down(ScanCode key, std::uint64_t clock, std::vector<KeyboardByte>& out) {
  // The low seven bits name the key; key_up adds RELEASE_BIT itself. key_up and is_down mask
  // alike, so that all three look at the same entry of down_.
  key.code &= 0x7f;
  // Earlier repeats go out first, so that the bytes in `out` stay in clock order; this holds only
  // if the calls come in clock order.
  repeats_before(clock, out);
  // A second press of a held key sends nothing and does not restart its delay.
  if (down_[index_of(key)]) return;
  down_[index_of(key)] = true;
  append_key(key, key.code, clock, out);
  // The newest key takes over the repeating from one still held.
  repeating_ = key;
  repeat_press_clock_ = clock;
  next_repeat_index_ = 0;
}

void KeyboardEncoder::key_up(ScanCode key, std::uint64_t clock, std::vector<KeyboardByte>& out) {
  key.code &= 0x7f;
  repeats_before(clock, out);
  // A release of a key that is not down sends no byte.
  if (!down_[index_of(key)]) return;
  down_[index_of(key)] = false;
  append_key(key, static_cast<std::uint8_t>(key.code | RELEASE_BIT), clock, out);
  // Releasing another key leaves the repeating alone. With A held and then B, B repeats; releasing
  // B stops it, and A does not start again.
  if (repeating_ == key) repeating_.reset();
}

std::optional<std::uint64_t> KeyboardEncoder::next_repeat_clock() const {
  if (!repeating_) return std::nullopt;
  return typematic_repeat_clock(repeat_press_clock_, next_repeat_index_);
}

bool KeyboardEncoder::is_down(ScanCode key) const {
  key.code &= 0x7f;
  return down_[index_of(key)];
}

std::vector<KeyboardByte> expand_key_events(std::span<const InputEvent> events, std::uint64_t end_clock) {
  std::vector<InputEvent> keys;
  for (const InputEvent& event : events) {
    if (event.action == InputAction::key_down || event.action == InputAction::key_up) keys.push_back(event);
  }
  // The encoder needs clock order, and the caller's events may come in any. The sort works on a
  // copy and keeps the given order within one clock.
  std::stable_sort(keys.begin(), keys.end(),
                   [](const InputEvent& a, const InputEvent& b) { return a.clock < b.clock; });
  KeyboardEncoder keyboard;
  std::vector<KeyboardByte> bytes;
  for (const InputEvent& event : keys) {
    // The events are sorted, so the first one at or past the end means that the rest are too.
    if (event.clock >= end_clock) break;
    if (event.action == InputAction::key_down) keyboard.key_down(event.key, event.clock, bytes);
    if (event.action == InputAction::key_up) keyboard.key_up(event.key, event.clock, bytes);
  }
  // A key still held at the last event goes on repeating up to the end, `end_clock` itself left
  // out.
  keyboard.repeats_before(end_clock, bytes);
  return bytes;
}

// Buttons count as well as the stick, so a log with button presses alone also gives true.
bool log_moves_joystick(std::span<const InputEvent> events) {
  return std::any_of(events.begin(), events.end(), [](const InputEvent& e) {
    return e.action == InputAction::stick || e.action == InputAction::button_down || e.action == InputAction::button_up;
  });
}

}  // namespace flipbook::common
