/*
 * Turns a played game into a small text file and back: a save is the input applied so far plus the
 * moment reached, not an image of the machine's memory. make_save collects it, format_save_file
 * lays it out as header, comments, input log and a checked end line, and write_save_file puts it
 * on disk. Reading runs the other way through Reader, which verifies the end line before it trusts
 * the events. Saving and resuming split the input at at_clock: earlier events belong to the save,
 * those at or after it to a log that continues it.
 */
#include "common/save_file.h"

#include <unistd.h>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "common/data_digest.h"
#include "common/version.h"

namespace flipbook::common {

namespace {

constexpr std::string_view HEADER_START = "# flipbook-save ";
constexpr std::string_view MACHINE_START = "# machine ";
constexpr std::string_view END_START = "# end ";
constexpr std::string_view SAVED_BY_START = "# saved by ";
constexpr std::string_view FROM = " from ";

// 64-bit FNV-1a, enough to notice accidental changes. The cast to an unsigned byte matters: where
// char is signed, a byte of 0x80 or more would otherwise be sign-extended and flip the upper bits
// of the hash too.
std::uint64_t fnv1a(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (char c : bytes) hash = (hash ^ static_cast<std::uint8_t>(c)) * 0x100000001b3ULL;
  return hash;
}

// Splits at runs of spaces, so leading, trailing and doubled spaces give no empty words. The views
// point into `line`, whose text must outlive them.
std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

std::optional<std::uint64_t> parse_hex16(std::string_view text) {
  // Exactly 16 digits fill 64 bits, so the value cannot overflow and a shortened digest is refused
  // rather than read as a smaller number.
  if (text.size() != 16) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::uint64_t> parse_count(std::string_view text) {
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be digits: "12x" stops early and is refused, as is a number too large for
  // 64 bits.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The value of "key=value" in `word`, when it has that key.
std::optional<std::string_view> value_of(std::string_view word, std::string_view key) {
  // The '=' must follow the key directly, so "at=12.5" gives "12.5" for the key "at", while
  // "data=1" gives nothing for "dat". "at=" gives an empty value, which is left to the caller's
  // parser to refuse.
  if (word.size() <= key.size() || !word.starts_with(key) || word[key.size()] != '=') return std::nullopt;
  return word.substr(key.size() + 1);
}

// Parses one save text and puts `name` in front of every problem it reports. It keeps a view of
// the name, so the caller's string must outlive it.
class Reader {
 public:
  explicit Reader(std::string_view name) : name_(name) {}

  [[noreturn]] void fail(const std::string& problem) const { throw SaveFileError{std::string(name_) + ": " + problem}; }
  [[noreturn]] void damaged(const std::string& problem) const {
    fail("damaged save file (" + problem + "); it was not loaded");
  }

  // Works from the outside in: header, end line, check over everything between, then comments and
  // events. Each step relies on the ones before it, and any failure throws, so a partly filled
  // SaveFile is never returned.
  SaveFile parse(std::string_view text) const {
    SaveFile save;
    if (text.empty()) fail("an empty file, not a flipbook save file");
    const std::size_t first_end = text.find('\n');
    const std::string_view header = text.substr(0, first_end);
    if (!header.starts_with(HEADER_START)) {
      fail("not a flipbook save file (its first line is not '# flipbook-save ...')");
    }
    // Dropping the "# " makes flipbook-save word 0 and the format word 1. The version has to be
    // free of spaces, or the count of five words below fails.
    const std::vector<std::string_view> words = words_of(header.substr(2));
    // words: flipbook-save <format> <version> data=<hex> at=<seconds>
    if (words.size() >= 2 && words[1] != "1") {
      // A higher format is reported before the layout is judged, since a newer header may have
      // other words; the user then reads about a newer flipbook instead of a damaged file. The
      // version word may be missing, hence the "?".
      const auto format = parse_count(words[1]);
      if (format && *format > SAVE_FORMAT) {
        fail("saved in save format " + std::string(words[1]) + " by a newer flipbook (" +
             (words.size() >= 3 ? std::string(words[2]) : std::string("?")) + "); this flipbook reads format " +
             std::to_string(SAVE_FORMAT));
      }
    }
    // The accepted format is the literal 1 here, while format_save_file writes SAVE_FORMAT, so the
    // two have to change together.
    if (words.size() != 5 || words[1] != "1")
      damaged("its first line is not '# flipbook-save 1 <version> data=... at=...'");
    save.version = std::string(words[2]);
    const auto digest_text = value_of(words[3], "data");
    const auto digest = digest_text ? parse_hex16(*digest_text) : std::nullopt;
    if (!digest) damaged("its first line has no data digest of 16 hex digits");
    save.data_digest = *digest;
    const auto at_text = value_of(words[4], "at");
    const auto at = at_text ? clock_from_seconds_text(*at_text) : std::nullopt;
    if (!at) damaged("its first line has no moment at=<virtual seconds>");
    save.at_clock = *at;

    // The end line: the last line, whole (with its line end).
    if (text.empty() || text.back() != '\n') damaged("it is cut short: its last line is incomplete");
    // The search starts before the final line end, so it finds the one that closes the line above.
    // For "a\nb\n" (size 4) it starts at 2, finds 1, and the end line begins at 2. The header
    // matched above, so the text is long enough for the subtraction.
    const std::size_t end_start = text.rfind('\n', text.size() - 2) + 1;  // npos + 1 == 0
    const std::string_view end_line = text.substr(end_start, text.size() - 1 - end_start);
    if (!end_line.starts_with(END_START)) damaged("it is cut short: it has no end line");
    const std::vector<std::string_view> end_words = words_of(end_line.substr(2));
    // Words are "end", "events=<count>" and "check=<hex>", in that order. With another number of
    // words both values stay empty and the one message below covers it.
    const auto count_text = end_words.size() == 3 ? value_of(end_words[1], "events") : std::nullopt;
    const auto check_text = end_words.size() == 3 ? value_of(end_words[2], "check") : std::nullopt;
    const auto count = count_text ? parse_count(*count_text) : std::nullopt;
    const auto check = check_text ? parse_hex16(*check_text) : std::nullopt;
    if (!count || !check) damaged("its end line is not '# end events=<count> check=<16 hex digits>'");
    // The check covers every byte before the end line, including the line end just ahead of it,
    // the same span that format_save_file hashes.
    const std::string_view body = text.substr(0, end_start);
    if (fnv1a(body) != *check) damaged("its check does not match its contents: it was changed or corrupted");

    // The comments, then the events (the check holds them, so a problem
    // here is a file some other program wrote).
    bool have_machine = false;
    std::size_t start = first_end + 1;
    while (start < body.size()) {
      // Always found: the body ends with a line end, because the end line is not the header and so
      // starts after one.
      std::size_t end = body.find('\n', start);
      const std::string_view line = body.substr(start, end - start);
      start = end + 1;
      if (line.starts_with(SAVED_BY_START)) {
        const std::string_view rest = line.substr(SAVED_BY_START.size());
        // The first " from " divides the line, so the source may contain those words but saved_by
        // may not. Without it the whole rest is saved_by and the source stays empty.
        const std::size_t from = rest.find(FROM);
        save.saved_by = std::string(rest.substr(0, from));
        if (from != std::string_view::npos) save.source = std::string(rest.substr(from + FROM.size()));
      } else if (line.starts_with(MACHINE_START)) {
        parse_machine(line, save);
        have_machine = true;
      }
    }
    if (!have_machine) damaged("it has no '# machine ...' line");
    try {
      // The whole body goes in, header and comment lines included, so the log parser has to accept
      // them.
      save.events = parse_input_log(body, name_);
    } catch (const InputLogError& e) {
      // Rethrown as a SaveFileError, so callers have one type to catch for a bad save.
      damaged(e.what());
    }
    if (save.events.size() != *count) {
      damaged("it holds " + std::to_string(save.events.size()) + " events where its end line counts " +
              std::to_string(*count));
    }
    for (const InputEvent& event : save.events) {
      // An event at the saved moment itself is refused too: it belongs to the input after the
      // save, and resume_input would take it from the log.
      if (event.clock >= save.at_clock) {
        damaged("an event at " + format_seconds(event.clock) + " s is not before the saved moment " +
                format_seconds(save.at_clock) + " s");
      }
    }
    return save;
  }

 private:
  // Takes the settings in any order and skips words with other keys. A repeated key keeps its last
  // value.
  void parse_machine(std::string_view line, SaveFile& save) const {
    const std::vector<std::string_view> words = words_of(line.substr(MACHINE_START.size()));
    bool refresh = false;
    bool joystick = false;
    bool auto_swap = false;
    for (std::string_view word : words) {
      if (auto v = value_of(word, "refresh")) {
        if (*v != "60" && *v != "70") damaged("its machine line has refresh=" + std::string(*v));
        save.refresh = *v == "70" ? platform::RefreshRate::vga_70hz : platform::RefreshRate::ega_60hz;
        refresh = true;
      } else if (auto j = value_of(word, "joystick")) {
        if (*j != "yes" && *j != "no") damaged("its machine line has joystick=" + std::string(*j));
        save.joystick = *j == "yes";
        joystick = true;
      } else if (auto a = value_of(word, "auto-swap")) {
        if (*a != "yes" && *a != "no") damaged("its machine line has auto-swap=" + std::string(*a));
        save.auto_swap = *a == "yes";
        auto_swap = true;
      }
    }
    // All three are required, since a default filled in silently could replay the events on a
    // machine set up differently from the one they were played on.
    if (!refresh || !joystick || !auto_swap) damaged("its machine line lacks refresh=, joystick= or auto-swap=");
  }

  std::string_view name_;
};

}  // namespace

// Gathers what is needed to play up to at_clock again. The digest is computed from the data here,
// so its failure comes out of this call before anything is written.
SaveFile make_save(const DataSet& data, const MachineConfig& config, std::string_view saved_by,
                   std::span<const InputEvent> applied, std::uint64_t at_clock) {
  SaveFile save;
  save.version = std::string(flipbook_version());
  save.data_digest = data.digest();
  save.at_clock = at_clock;
  save.refresh = config.refresh;
  save.joystick = config.joystick_connected;
  // Without a floppy there are no disks to swap by hand, so this is recorded as yes.
  save.auto_swap = data.floppy() == nullptr || data.source().auto_swap;
  save.saved_by = std::string(saved_by);
  save.source = data.source().describe();
  for (const InputEvent& event : applied) {
    // Strictly before the moment: with at_clock 1000 an event at 999 is kept and one at 1000 is
    // not.
    if (event.clock < at_clock) save.events.push_back(event);
  }
  return save;
}

// The texts must hold no line ends, as each is written into a single line that the parser reads
// back by its prefix.
std::string format_save_file(const SaveFile& save) {
  std::string text = std::string(HEADER_START) + std::to_string(SAVE_FORMAT) + " " + save.version +
                     " data=" + format_digest(save.data_digest) + " at=" + format_seconds(save.at_clock) + "\n";
  // Either part may be empty. With just a source X the line reads "# saved by  from X", which
  // parses back to an empty saved_by and the source X.
  if (!save.saved_by.empty() || !save.source.empty()) {
    text += std::string(SAVED_BY_START) + save.saved_by;
    if (!save.source.empty()) text += std::string(FROM) + save.source;
    text += "\n";
  }
  text += MACHINE_START;
  text += "refresh=";
  text += save.refresh == platform::RefreshRate::vga_70hz ? "70" : "60";
  text += " joystick=";
  text += save.joystick ? "yes" : "no";
  text += " auto-swap=";
  text += save.auto_swap ? "yes" : "no";
  text += "\n";
  text += format_input_log(save.events);
  // The right-hand side, with its hash, is computed before anything is appended, so the check
  // covers all lines above and not the end line itself. Nothing may be added to the text after
  // this.
  text += std::string(END_START) + "events=" + std::to_string(save.events.size()) +
          " check=" + format_digest(fnv1a(text)) + "\n";
  return text;
}

SaveFile parse_save_file(std::string_view text, std::string_view name) { return Reader{name}.parse(text); }

SaveFile read_save_file(const std::filesystem::path& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) throw SaveFileError{path.string() + ": cannot open: " + std::strerror(errno)};
  std::string text;
  char buffer[4096];
  std::size_t got = 0;
  // A save holds an input log of one game: far less than this. A larger
  // file is not one, and is not read whole into memory.
  constexpr std::size_t MAX_SAVE_BYTES = 64u << 20;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    text.append(buffer, got);
    // Tested after each block, so at most one buffer more than the limit is ever held.
    if (text.size() > MAX_SAVE_BYTES) {
      std::fclose(file);
      throw SaveFileError{path.string() + ": not a flipbook save file (larger than 64 MB)"};
    }
  }
  // fread returns 0 both at the end of the file and on an error; ferror tells them apart, so a
  // failed read is not taken for a short save.
  const bool failed = std::ferror(file) != 0;
  // Kept before fclose, which may change errno.
  const int error = errno;
  std::fclose(file);
  if (failed) throw SaveFileError{path.string() + ": cannot read: " + std::strerror(error)};
  return parse_save_file(text, path.string());
}

// Writes to a neighbouring ".part" file and renames it over the target, so a failure on the way
// leaves an earlier save under that name as it was.
void write_save_file(const std::filesystem::path& path, const SaveFile& save) {
  const std::string text = format_save_file(save);
  std::error_code ec;
  if (path.has_parent_path()) {
    std::filesystem::create_directories(path.parent_path(), ec);
    // Judged by the error code, because create_directories also returns false when the folder
    // already exists.
    if (ec) throw SaveFileError{path.parent_path().string() + ": cannot create the folder: " + ec.message()};
  }
  std::filesystem::path temporary = path;
  // In the same folder as the target, since rename does not work across file systems.
  temporary += ".part";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) throw SaveFileError{path.string() + ": cannot be written: " + std::strerror(errno)};
  // fflush hands the C library's buffer to the system and fsync then waits for the disk. Both come
  // before the rename, so that the final name does not appear ahead of its contents after a crash.
  bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0 &&
            ::fsync(::fileno(file)) == 0;
  int error = errno;
  // Closed even when writing failed, but then the first error is the one kept.
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    // Passing ec keeps remove from throwing, so the message still gives the write error.
    std::filesystem::remove(temporary, ec);
    throw SaveFileError{path.string() + ": cannot be written: " + std::strerror(error)};
  }
}

// Gives nothing when the digests match, else one line saying why not. Data that cannot be read for
// its digest is returned as such a reason too, not thrown.
std::optional<std::string> check_save_data(const DataSet& data, const SaveFile& save, std::string_view name) {
  std::uint64_t digest = 0;
  try {
    digest = data.digest();
  } catch (const DataDigestError& e) {
    return std::string(e.what());
  }
  if (save.data_digest == digest) return std::nullopt;
  return std::string(name) + " was saved on data " + format_digest(save.data_digest) + ", and this data is " +
         format_digest(digest) + " (" + data.source().describe() + "); a save resumes only on the data it was made on";
}

// Joins the save's events with the part of `log` from the saved moment on. With at_clock 1000 a
// log event at 999 is dropped, as the save already covers that time, and one at 1000 is kept. The
// result is in clock order if both inputs are.
std::vector<InputEvent> resume_input(const SaveFile& save, std::span<const InputEvent> log) {
  std::vector<InputEvent> input = save.events;
  for (const InputEvent& event : log) {
    if (event.clock >= save.at_clock) input.push_back(event);
  }
  return input;
}

// Carries over the refresh rate and joystick; auto_swap is not in the result and has to be taken
// from the save itself.
MachineConfig save_machine_config(const SaveFile& save) {
  MachineConfig config;
  config.refresh = save.refresh;
  config.joystick_connected = save.joystick;
  return config;
}

std::string format_play_time(std::uint64_t clock) {
  // Whole seconds, rounded down. 3725 seconds gives "1:02:05" (3725 / 3600 = 1, 62 % 60 = 2, 3725
  // % 60 = 5), and 59 gives "0:59".
  const std::uint64_t seconds = clock / platform::PIT_HZ;
  char text[32];
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", static_cast<unsigned long long>(seconds / 3600),
                  static_cast<unsigned long long>(seconds / 60 % 60), static_cast<unsigned long long>(seconds % 60));
  } else {
    std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                  static_cast<unsigned long long>(seconds % 60));
  }
  return text;
}

}  // namespace flipbook::common
