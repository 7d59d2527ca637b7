#include "support/scenario.h"

#include <fstream>
#include <sstream>

#include "common/input_log.h"

namespace flipbook::test {

std::string TraceLine::get(const std::string& key) const {
  std::istringstream in(text);
  std::string word;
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
  options.data_dir = data;
  options.seconds = seconds;
  options.input = common::parse_input_log(input, "scenario input");
  options.trace = work / "trace.txt";
  options.screen_log = work / "screen.log";
  ScenarioRun run;
  run.result = headless::run_headless(options);
  std::ifstream trace(options.trace);
  std::string line;
  while (std::getline(trace, line)) {
    TraceLine t;
    std::istringstream in(line);
    in >> t.seconds >> t.event;
    auto space = line.find(' ');
    t.text = space == std::string::npos ? "" : line.substr(space + 1);
    run.trace.push_back(t);
  }
  std::ifstream screen(options.screen_log);
  while (std::getline(screen, line)) run.screen_log.push_back(line);
  return run;
}

}  // namespace flipbook::test
