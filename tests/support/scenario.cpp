/*
 * Turns one headless run into data a test can query. run_scenario points the host at files in the
 * work folder, runs it, then reads those files back into a ScenarioRun, whose lookups work on the
 * parsed text alone. When digests are asked for, the same files are also hashed once the run has
 * ended.
 */
#include "support/scenario.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "common/input_log.h"

namespace flipbook::test {

namespace {

// FNV-1a over a whole file; "missing" when it cannot be read.
std::string file_digest(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "missing";
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (std::istreambuf_iterator<char> it(in), end; it != end; ++it) {
    hash = (hash ^ static_cast<unsigned char>(*it)) * 0x100000001b3ULL;
  }
  // Sixteen hex digits and the closing zero.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// With FLIPBOOK_DIGEST_DIR set, every scenario also writes the speaker as a
// WAV, and the digests of its screen log, trace and WAV go to
// <dir>/<test>.digest, one line per scenario of the test. Builds by other
// compilers, other optimisation levels or under other loads write the same
// files when the game is deterministic (scripts/compare_digests.sh).
const char* digest_dir() {
  // A variable that is set but empty counts as unset.
  const char* dir = std::getenv("FLIPBOOK_DIGEST_DIR");
  return dir != nullptr && *dir != '\0' ? dir : nullptr;
}

void write_digest(const std::filesystem::path& dir, const headless::HeadlessOptions& options,
                  const headless::HeadlessResult& result) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(program_invocation_short_name) + "." +
                     (test == nullptr ? "outside-a-test" : std::string(test->test_suite_name()) + "." + test->name());
  // Parameterised tests have slashes in their names, which the path would take for folders.
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  // Counts by test name within this process: a test's first scenario truncates a digest left by an
  // earlier run, its later ones append.
  static std::map<std::string, int> scenarios_in_test;
  const int index = scenarios_in_test[name]++;
  std::filesystem::create_directories(dir);
  std::ofstream out(dir / (name + ".digest"), index == 0 ? std::ios::trunc : std::ios::app);
  out << "scenario " << index << " exit=" << result.exit_code << " retraces=" << result.retraces
      << " screen=" << file_digest(options.screen_log) << " trace=" << file_digest(options.trace)
      << " wav=" << file_digest(options.wav) << "\n";
}

}  // namespace

std::string TraceLine::get(const std::string& key) const {
  std::istringstream in(text);
  std::string word;
  // The key must open a word, so "x" finds x=3 but not max=3. The first match wins, and a value
  // ends at the next whitespace.
  while (in >> word) {
    if (word.rfind(key + "=", 0) == 0) return word.substr(key.size() + 1);
  }
  return "";
}

std::vector<TraceLine> ScenarioRun::events(const std::string& event) const {
  std::vector<TraceLine> out;
  for (const auto& line : trace)
    if (line.event == event) out.push_back(line);
  return out;
}

ScenarioRun run_scenario(const std::filesystem::path& data, const std::string& input, double seconds,
                         const std::filesystem::path& work, headless::HeadlessOptions options) {
  std::filesystem::create_directories(work);
  // The options are this function's own copy; the fields set here replace whatever the caller put
  // in them, while a WAV path from the caller is kept.
  options.data_dir = data;
  options.seconds = seconds;
  options.input = common::parse_input_log(input, "scenario input");
  options.trace = work / "trace.txt";
  options.screen_log = work / "screen.log";
  const char* digests = digest_dir();
  if (digests != nullptr && options.wav.empty()) options.wav = work / "sound.wav";
  ScenarioRun run;
  run.result = headless::run_headless(options);
  if (digests != nullptr) write_digest(digests, options, run.result);
  std::ifstream trace(options.trace);
  std::string line;
  while (std::getline(trace, line)) {
    TraceLine t;
    std::istringstream in(line);
    in >> t.seconds >> t.event;
    // The text starts at the event word: "1.5 check x=3" gives seconds 1.5, event "check" and text
    // "check x=3". A line without a space gives an empty text.
    auto space = line.find(' ');
    t.text = space == std::string::npos ? "" : line.substr(space + 1);
    run.trace.push_back(t);
  }
  std::ifstream screen(options.screen_log);
  while (std::getline(screen, line)) run.screen_log.push_back(line);
  return run;
}

}  // namespace flipbook::test
