// flipbook-tool demo: the demo game. "demo build" builds its data set from
// code into a folder, with every file checked against the game's read limits
// and the floppy set's disks; "demo perfect-log" finds the input log of a
// perfect game by playing the data set with the headless player.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "authoring/demo/demo_builder.h"
#include "cli/command.h"

namespace flipbook::tool {

namespace {

// Runs the whole build through build_demo, which reports each file through the callback; the
// summary then decides between an error and the closing report.
int run_build(std::span<const std::string> args) {
  if (args.size() != 1) throw ToolError{"demo build: expected one argument, DIR (see flipbook-tool demo build --help)"};
  const auto started = std::chrono::steady_clock::now();
  const authoring::demo::DemoSummary summary =
      authoring::demo::build_demo(args[0], [](const authoring::demo::DemoFileSummary& file) {
        std::printf("built %-9s %9zu bytes\n", file.name.c_str(), file.bytes);
        // Shows each file as it is reported, even when stdout is a pipe and would otherwise hold
        // the lines back.
        std::fflush(stdout);
      });
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (!summary.ok()) {
    std::string message = "demo build: " + std::to_string(summary.errors.size()) +
                          (summary.errors.size() == 1 ? " problem" : " problems") + "; no file was written to " +
                          args[0];
    // All problems travel in one ToolError. main() puts the program name before the first line
    // only, so the following lines bring their own.
    for (const std::string& error : summary.errors) message += "\nflipbook-tool: " + error;
    throw ToolError{message};
  }
  std::printf("\n%s", authoring::demo::format_summary(summary).c_str());
  std::printf("\nwrote %zu files to %s in %.1f s\n", summary.files.size(), args[0].c_str(), seconds);
  return 0;
}

// ---- demo perfect-log --------------------------------------------------------

// Each move is pressed this long before the check that wants it: well inside
// every reaction window of the demo (at least 14 frames, 0.77 s).
constexpr double PRESS_LEAD_S = 0.35;
// Each round plays once and adds at most one tap, so the 400th run has 399 taps besides the two
// starting ones; a miss there ends the search.
constexpr int MAX_ROUNDS = 400;

// One key press of the input log, in seconds from the start of the run; the note goes only into
// the finished log, as a comment.
struct Tap {
  double seconds = 0;
  std::string key;
  std::string note;
};

// One line of the player's trace. The values stay text, so they are compared as the player wrote
// them: "01" is not "1".
struct TraceEvent {
  double seconds = 0;
  std::string name;
  std::map<std::string, std::string> fields;
};

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// An absent field reads as empty text, so a test for "0" or "1" fails for it without a separate
// lookup.
std::string field(const TraceEvent& event, const std::string& key) {
  const auto it = event.fields.find(key);
  return it == event.fields.end() ? std::string() : it->second;
}

// Turns a line such as "12.5 check expected=01 jump=0" into the time 12.5, the name "check" and
// two fields. Lines that do not start with a number and a name are skipped, as are later words
// without '='.
std::vector<TraceEvent> read_trace(const std::filesystem::path& path) {
  std::vector<TraceEvent> events;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    TraceEvent event;
    if (!(words >> event.seconds >> event.name)) continue;
    std::string field;
    while (words >> field) {
      const std::size_t eq = field.find('=');
      if (eq != std::string::npos) event.fields[field.substr(0, eq)] = field.substr(eq + 1);
    }
    events.push_back(std::move(event));
  }
  return events;
}

// Merges taps and levels by time into one commented log. Both lists must be in time order, since
// each is walked once from front to back.
void write_log(const std::filesystem::path& path, const std::vector<Tap>& taps, const std::vector<TraceEvent>& levels,
               const std::vector<std::string>& tail) {
  // Indexed by the trace's "index" field, 0 to 8: index 2 is "r16 Moonlit Castle". A level added
  // here also needs the bound of 9 below raised.
  static const char* LEVEL_NAMES[] = {"r04 Green Meadow", "r12 Crystal Cave", "r16 Moonlit Castle",
                                      "r20 Desert Dunes", "r24 Ice Cavern",   "r28 Clock Tower",
                                      "r32 Misty Swamp",  "r40 Lava Forge",   "r44 Dragon's Tower"};
  std::ofstream out(path, std::ios::trunc);
  if (!out) throw ToolError{path.string() + ": cannot create the file"};
  out << "# A perfect game of the Flipbook demo: every decision taken, no life lost.\n"
         "# Made by: flipbook-tool demo perfect-log DATA_DIR demo/perfect_game.log\n"
         "# Play it: flipbook --headless --data DATA_DIR --input demo/perfect_game.log --trace FILE\n"
         "# (DATA_DIR built by flipbook-tool demo build). Each move is pressed 0.35 s before\n"
         "# the check that wants it; the trace shows every check with jump=1. The times\n"
         "# hold for the data set and the game's timing they were made with.\n";
  std::size_t next_level = 0;
  char line[160];
  for (const Tap& tap : taps) {
    // Writes the heading of each level that has begun by this tap, so a tap stands under the level
    // it is played in. A level that begins after the last tap gets no heading.
    while (next_level < levels.size() && levels[next_level].seconds <= tap.seconds) {
      const TraceEvent& level = levels[next_level++];
      const int index = std::atoi(field(level, "index").c_str());
      // next_level has already moved on, so 1 means the first level in the trace, which plays
      // before the game proper begins.
      const bool attract = next_level == 1;
      std::snprintf(line, sizeof line, "# %.3f %s %s%s%s\n", level.seconds,
                    attract ? "the attract mode plays" : "level", index >= 0 && index < 9 ? LEVEL_NAMES[index] : "?",
                    field(level, "mirror") == "1" ? ", mirrored" : ", as stored",
                    field(level, "replay") == "1" ? " (replay)" : "");
      out << line;
    }
    std::snprintf(line, sizeof line, "%.7f tap %s  # %s\n", tap.seconds, tap.key.c_str(), tap.note.c_str());
    out << line;
  }
  for (const std::string& text : tail) out << "# " << text << "\n";
  if (!out) throw ToolError{path.string() + ": cannot write the file"};
}

// Prefers the player in this tool's own folder, found through Linux's /proc/self/exe. If that link
// cannot be read or no such file is there, the bare name leaves the search to the shell's PATH.
std::filesystem::path default_player() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const std::filesystem::path beside = self.parent_path() / "flipbook";
    if (std::filesystem::exists(beside)) return beside;
  }
  return "flipbook";
}

// Finds the log by repeated play: run the game with the taps so far, find the first missed check,
// add the key it wanted and start again from the beginning. This relies on the player repeating a
// run exactly for the same input, so that checks already passed stay passed and each round gets
// further.
int run_perfect_log(std::span<const std::string> args) {
  std::vector<std::string> words(args.begin(), args.end());
  std::filesystem::path player = default_player();
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i].rfind("--flipbook=", 0) == 0) {
      player = words[i].substr(std::string("--flipbook=").size());
      words.erase(words.begin() + static_cast<std::ptrdiff_t>(i));
      // Stops after one option, since erasing shifts the words behind it. A second --flipbook
      // stays among the words and fails the count below.
      break;
    }
    if (words[i] == "--flipbook" && i + 1 < words.size()) {
      player = words[i + 1];
      words.erase(words.begin() + static_cast<std::ptrdiff_t>(i), words.begin() + static_cast<std::ptrdiff_t>(i) + 2);
      break;
    }
  }
  if (words.size() != 2) {
    throw ToolError{"demo perfect-log: expected DATA_DIR and OUT (see flipbook-tool demo perfect-log --help)"};
  }
  const std::filesystem::path data = words[0];
  const std::filesystem::path out = words[1];
  if (!std::filesystem::is_directory(data)) throw ToolError{data.string() + ": no such folder"};
  // Both working files are reused by every round: the input log is rewritten before each run and
  // the trace is read after it.
  const std::filesystem::path work = std::filesystem::temp_directory_path() / "flipbook-perfect-log";
  std::filesystem::create_directories(work);
  const std::filesystem::path input = work / "input.log";
  const std::filesystem::path trace = work / "trace.txt";

  // Maps the text of a check's "expected" field to the key to press and the wording of its note.
  // The text must match the trace exactly, leading zero included.
  static const std::map<std::string, std::pair<std::string, std::string>> MOVES = {
      {"01", {"up", "jump"}},    {"02", {"left", "the door on the left"}},
      {"04", {"down", "duck"}},  {"08", {"right", "the door on the right"}},
      {"10", {"enter", "fire"}}, {"20", {"up", "catch the gem (any move key)"}},
  };
  // The start-up question, then a key while the title is shown: the
  // attract level becomes the game's first level.
  std::vector<Tap> taps = {{0.5, "n", "no joystick"}, {5.0, "space", "a key during the title starts the game"}};
  // Declared outside the loop because miss points into it within a round, and the last run's
  // events supply the level headings and the ending afterwards.
  std::vector<TraceEvent> events;
  for (int round = 0;; ++round) {
    if (round == MAX_ROUNDS)
      throw ToolError{"demo perfect-log: no perfect game after " + std::to_string(round) + " runs"};
    {
      // The enclosing block closes the log before the player starts; otherwise its last lines
      // could still be in the buffer.
      std::ofstream log(input, std::ios::trunc);
      char line[96];
      for (const Tap& tap : taps) {
        std::snprintf(line, sizeof line, "%.7f tap %s\n", tap.seconds, tap.key.c_str());
        log << line;
      }
    }
    const std::string command = quoted(player.string()) + " --headless --data " + quoted(data.string()) +
                                " --seconds 2000 --input " + quoted(input.string()) + " --trace " +
                                quoted(trace.string()) + " > /dev/null 2>&1";
    // The player's own output is discarded, so its exit status and the trace are all that is
    // learned from a run.
    if (std::system(command.c_str()) != 0) throw ToolError{"demo perfect-log: " + player.string() + " failed"};
    events = read_trace(trace);
    // Checks count only between a "panel" event and the next "attract" event. The attract mode
    // plays a level without the player's keys, and its misses must not add taps.
    bool in_game = false;
    const TraceEvent* miss = nullptr;
    for (const TraceEvent& event : events) {
      if (event.name == "attract") in_game = false;
      if (event.name == "panel") in_game = true;
      if (!in_game) continue;
      // A death after a missed check is never reached, because the loop stops at the miss. One met
      // here has no missed check before it, so there is no tap to add and the search gives up.
      if (event.name == "death") {
        throw ToolError{"demo perfect-log: a life is lost at " + std::to_string(event.seconds) + " s without a check"};
      }
      // Only the first miss is used: what follows it depends on the failure and will change once
      // the key is pressed.
      if (event.name == "check" && field(event, "jump") == "0") {
        miss = &event;
        break;
      }
    }
    if (miss == nullptr) break;
    const auto move = MOVES.find(field(*miss, "expected"));
    if (move == MOVES.end()) throw ToolError{"demo perfect-log: a check for move " + field(*miss, "expected")};
    char note[96];
    std::snprintf(note, sizeof note, "%s, check at %.3f", move->second.second.c_str(), miss->seconds);
    // Rounds the press time to a tenth of a millisecond: a check at 12.345678 s gives 11.995678,
    // stored as 11.9957, while the note says 12.346.
    taps.push_back({std::round((miss->seconds - PRESS_LEAD_S) * 10'000) / 10'000, move->second.first, note});
  }
  // Taken from the final run alone, since earlier runs ended differently and their level times may
  // not hold for the finished log.
  std::vector<TraceEvent> levels;
  std::vector<std::string> tail;
  for (const TraceEvent& event : events) {
    if (event.name == "level") levels.push_back(event);
    if (event.name == "ending") {
      char text[96];
      std::snprintf(text, sizeof text, "%.3f the ending, score %s", event.seconds, field(event, "score").c_str());
      tail.push_back(text);
    }
  }
  write_log(out, taps, levels, tail);
  std::printf("%s: %zu taps, a perfect game\n", out.string().c_str(), taps.size());
  return 0;
}

const ToolCommand BUILD_COMMAND{
    "demo build", "demo build DIR",
    "build the demo game (nine levels, death scenes and fixed files) into the folder DIR, checked against the "
    "game's read limits and the floppy set; prints a summary",
    run_build};

const ToolCommand PERFECT_LOG_COMMAND{
    "demo perfect-log", "demo perfect-log [--flipbook PROGRAM] DATA_DIR OUT",
    "play the demo data set DATA_DIR headless (with PROGRAM, by default the flipbook beside this tool) until an "
    "input log takes every decision, and write that log to OUT",
    run_perfect_log};

}  // namespace

}  // namespace flipbook::tool
