// Running the game headless on a data set and reading what it did.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "headless/headless_host.h"

namespace flipbook::test {

struct TraceLine {
  double seconds = 0.0;
  std::string event;  // "level", "check", ...
  std::string text;   // the whole line after the time
  // The value of key=... in the line, or "" when it has none.
  std::string get(const std::string& key) const;
};

struct ScenarioRun {
  headless::HeadlessResult result;
  std::vector<TraceLine> trace;
  std::vector<std::string> screen_log;
  std::vector<TraceLine> events(const std::string& event) const;
};

// Runs the data set in `data` with the input log text `input` (the input-log
// format) for at most `seconds` of virtual time, with a trace and a screen
// log written into `work`.
ScenarioRun run_scenario(const std::filesystem::path& data, const std::string& input, double seconds,
                         const std::filesystem::path& work, headless::HeadlessOptions options = {});

}  // namespace flipbook::test
