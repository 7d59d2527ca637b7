// flipbook-tool: the authoring and inspection tools, one command with
// subcommands.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "cli/command.h"
#include "common/message_text.h"

namespace flipbook::tool {

namespace {
std::vector<const ToolCommand*>& registry() {
  static std::vector<const ToolCommand*> commands;
  return commands;
}
}  // namespace

ToolCommand::ToolCommand(std::string_view name_, std::string_view usage_, std::string_view summary_, CommandMain run_,
                         std::string_view details_)
    : name(name_), usage(usage_), summary(summary_), run(run_), details(details_) {
  registry().push_back(this);
}

const std::vector<const ToolCommand*>& all_commands() {
  auto& commands = registry();
  std::sort(commands.begin(), commands.end(),
            [](const ToolCommand* a, const ToolCommand* b) { return a->usage < b->usage; });
  return commands;
}

}  // namespace flipbook::tool

namespace {

void print_help(std::FILE* out) {
  std::fprintf(out,
               "usage: flipbook-tool COMMAND [ARGS...]\n"
               "\n"
               "Authoring and inspection tools for Flipbook data sets.\n"
               "\n"
               "commands:\n");
  for (const auto* command : flipbook::tool::all_commands()) {
    const int usage_width = static_cast<int>(command->usage.size());
    const int summary_width = static_cast<int>(command->summary.size());
    if (usage_width <= 32) {
      std::fprintf(out, "  %-32.*s  %.*s\n", usage_width, command->usage.data(), summary_width,
                   command->summary.data());
    } else {
      std::fprintf(out, "  %.*s\n  %34s%.*s\n", usage_width, command->usage.data(), "", summary_width,
                   command->summary.data());
    }
  }
  std::fprintf(out,
               "\n"
               "Every command exits with 0 on success and 1 with a message on any error\n"
               "(check: 1 when it finds a problem, 2 for a usage error).\n"
               "'flipbook-tool COMMAND --help' shows the usage of one command.\n");
}

// A message of a command, each of its lines after the program's name.
void say(const std::string& message) {
  std::size_t start = 0;
  while (start <= message.size()) {
    std::size_t end = message.find('\n', start);
    if (end == std::string::npos) end = message.size();
    const std::string line = flipbook::common::without_controls(std::string_view(message).substr(start, end - start));
    std::fprintf(stderr, "flipbook-tool: %s\n", line.c_str());
    start = end + 1;
  }
}

int run(const std::vector<std::string>& words) {
  if (words.empty() || words[0] == "--help" || words[0] == "-h" || words[0] == "help") {
    print_help(words.empty() ? stderr : stdout);
    return words.empty() ? 1 : 0;
  }
  // Commands may have two words ("rlc info"): take the longest registered match.
  const flipbook::tool::ToolCommand* best = nullptr;
  std::size_t best_words = 0;
  for (const auto* command : flipbook::tool::all_commands()) {
    std::string name(command->name);
    std::size_t count = 1 + static_cast<std::size_t>(std::count(name.begin(), name.end(), ' '));
    if (count > words.size()) continue;
    std::string joined = words[0];
    for (std::size_t i = 1; i < count; ++i) joined += " " + words[i];
    if (joined == name && count > best_words) {
      best = command;
      best_words = count;
    }
  }
  if (best == nullptr) {
    say("unknown command '" + flipbook::common::printable(words[0]) + "' (see flipbook-tool --help)");
    return 1;
  }
  std::vector<std::string> args(words.begin() + static_cast<std::ptrdiff_t>(best_words), words.end());
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    std::printf("usage: flipbook-tool %.*s\n%.*s\n", static_cast<int>(best->usage.size()), best->usage.data(),
                static_cast<int>(best->summary.size()), best->summary.data());
    if (!best->details.empty()) {
      std::printf("\n%.*s", static_cast<int>(best->details.size()), best->details.data());
      if (best->details.back() != '\n') std::printf("\n");
    }
    return 0;
  }
  try {
    return best->run(args);
  } catch (const flipbook::tool::ToolError& e) {
    say(e.message);
    return 1;
  }
}

}  // namespace

// Every failure ends in a message and exit status 1, never in an abort.
int main(int argc, char** argv) {
  try {
    return run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::bad_alloc&) {
    say("out of memory");
  } catch (const std::exception& e) {
    say(flipbook::common::printable(e.what(), 512));
  } catch (...) {
    say("stopped by an unexpected failure");
  }
  return 1;
}
