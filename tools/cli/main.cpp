// flipbook-tool: the authoring and inspection tools, one command with
// subcommands.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "cli/command.h"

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
               "Every command exits with 0 on success and 1 with a message on any error.\n"
               "'flipbook-tool COMMAND --help' shows the usage of one command.\n");
}

int run_command_line(const std::vector<std::string>& words) {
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
    std::fprintf(stderr, "flipbook-tool: unknown command '%s' (see flipbook-tool --help)\n", words[0].c_str());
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
    std::fprintf(stderr, "flipbook-tool: %s\n", e.message.c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "flipbook-tool: %s\n", e.what());
    return 1;
  }
}

}  // namespace

// Every listing and summary a command prints is its output: one that cannot
// be written whole (a full disk, a closed pipe) makes the command fail.
int main(int argc, char** argv) {
  const int code = run_command_line(std::vector<std::string>(argv + 1, argv + argc));
  // (A command that failed has said why already.)
  if (code != 0 || (std::fflush(stdout) == 0 && std::ferror(stdout) == 0)) return code;
  std::fprintf(stderr, "flipbook-tool: standard output: cannot be written: %s\n", std::strerror(errno));
  return 1;
}
