// flipbook-tool: the authoring and inspection tools, one command with
// subcommands.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "cli/command.h"
#include "common/version.h"

namespace flipbook::tool {

namespace {
// The vector is a local static so that it exists from the first call on. Commands are global
// objects in several source files, whose order of initialisation is not fixed, and a plain global
// vector might not be constructed yet when the first of them registers.
std::vector<const ToolCommand*>& registry() {
  static std::vector<const ToolCommand*> commands;
  return commands;
}
}  // namespace

// Registers the object by address, so a ToolCommand has to live as long as the registry is used;
// the commands are all namespace-scope constants for that reason.
ToolCommand::ToolCommand(std::string_view name_, std::string_view usage_, std::string_view summary_, CommandMain run_,
                         std::string_view details_)
    : name(name_), usage(usage_), summary(summary_), run(run_), details(details_) {
  registry().push_back(this);
}

// Sorts the registry itself on every call, by usage text, so listings do not depend on the order
// in which the source files were initialised.
const std::vector<const ToolCommand*>& all_commands() {
  auto& commands = registry();
  std::sort(commands.begin(), commands.end(),
            [](const ToolCommand* a, const ToolCommand* b) { return a->usage < b->usage; });
  return commands;
}

}  // namespace flipbook::tool

namespace {

// The commands whose name starts with `group` ("rlc": "rlc info", "rlc
// frames", ...), for "flipbook-tool GROUP --help".
std::vector<const flipbook::tool::ToolCommand*> commands_of_group(const std::string& group) {
  std::vector<const flipbook::tool::ToolCommand*> found;
  for (const auto* command : flipbook::tool::all_commands()) {
    // rfind with position 0 tests for a prefix only. The added space keeps "rlc" from matching a
    // longer first word, and also leaves out a command named just "rlc".
    if (command->name.rfind(group + " ", 0) == 0) found.push_back(command);
  }
  return found;
}

// `text` in lines of at most `width` characters, broken between words.
std::vector<std::string> wrap_words(std::string_view text, std::size_t width) {
  // Starting with one empty line keeps lines.back() valid and means that an empty text still gives
  // one line, which print_commands needs in order to print the usage of a command without a
  // summary.
  std::vector<std::string> lines(1);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view word = text.substr(start, end - start);
    // The 1 is the space before the word: at width 10, a line of 4 characters still takes a word
    // of 5 but not one of 6. A word longer than the width is not split and gets a line of its own.
    if (!lines.back().empty() && lines.back().size() + 1 + word.size() > width) lines.emplace_back();
    if (!lines.back().empty()) lines.back() += ' ';
    lines.back() += word;
    // Steps over the space. After the last word this is text.size() + 1, which ends the loop.
    start = end + 1;
  }
  return lines;
}

// Each command's usage, and its summary beside it, wrapped to 80 columns.
void print_commands(std::FILE* out, const std::vector<const flipbook::tool::ToolCommand*>& commands) {
  constexpr std::size_t USAGE_COLUMN = 36;
  for (const auto* command : commands) {
    std::string usage = "  " + std::string(command->usage);
    // At least two blanks must separate usage and summary, so with its indent a usage may have 34
    // characters. "disks build DATA_DIR OUT_DIR" has 30 and shares its line; a longer one is
    // printed alone and the summary starts below it.
    if (usage.size() + 2 > USAGE_COLUMN) {
      std::fprintf(out, "%s\n", usage.c_str());
      usage.clear();
    }
    // Pads a short usage to the summary column; one that was cleared above becomes blanks only.
    usage.resize(USAGE_COLUMN, ' ');
    for (const std::string& line : wrap_words(command->summary, 80 - USAGE_COLUMN)) {
      std::fprintf(out, "%s%s\n", usage.c_str(), line.c_str());
      // Only the first summary line stands beside the usage, the following ones are indented by
      // blanks.
      usage.assign(USAGE_COLUMN, ' ');
    }
  }
}

void print_help(std::FILE* out) {
  std::fprintf(out,
               "usage: flipbook-tool COMMAND [ARGS...]\n"
               "\n"
               "Authoring and inspection tools for Flipbook data sets.\n"
               "\n"
               "commands:\n");
  print_commands(out, flipbook::tool::all_commands());
  std::fprintf(out,
               "\n"
               "Every command exits with 0 on success and 1 with a message on any error.\n"
               "'flipbook-tool COMMAND --help' shows the usage of one command, and\n"
               "'flipbook-tool rlc --help' (disks, demo, ...) the commands of a group.\n"
               "Options take their value as the next word or after '=' (--size=64).\n"
               "\n"
               "  --help, -h   show this text\n"
               "  --version    show the version (that of flipbook, as recordings carry it)\n");
}

}  // namespace

// Handles the general options, finds the command, answers its --help, and otherwise runs it with
// the remaining words. What the command returns is the exit status, and exceptions become a
// message and status 1.
int main(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  // Help that was asked for goes to standard output with status 0. A call without any words is an
  // error, so the same text goes to standard error with status 1.
  if (words.empty() || words[0] == "--help" || words[0] == "-h" || words[0] == "help") {
    print_help(words.empty() ? stderr : stdout);
    return words.empty() ? 1 : 0;
  }
  if (words[0] == "--version") {
    std::printf("flipbook-tool %s\n", std::string(flipbook::common::flipbook_version()).c_str());
    return 0;
  }
  // Commands may have two words ("rlc info"): take the longest registered match.
  const flipbook::tool::ToolCommand* best = nullptr;
  std::size_t best_words = 0;
  for (const auto* command : flipbook::tool::all_commands()) {
    std::string name(command->name);
    std::size_t count = 1 + static_cast<std::size_t>(std::count(name.begin(), name.end(), ' '));
    // Also keeps words[i] below within range.
    if (count > words.size()) continue;
    std::string joined = words[0];
    for (std::size_t i = 1; i < count; ++i) joined += " " + words[i];
    // For "gcl disasm x" both "gcl" and "gcl disasm" match, and the higher word count wins
    // whatever the order of the list.
    if (joined == name && count > best_words) {
      best = command;
      best_words = count;
    }
  }
  if (best == nullptr) {
    // The first word of a group of commands: its commands.
    if (const auto group = commands_of_group(words[0]); !group.empty()) {
      // "rlc --help" is a request and succeeds. "rlc" alone, or with a word that names none of its
      // commands, prints the same list to standard error and fails.
      const bool help = words.size() > 1 && (words[1] == "--help" || words[1] == "-h");
      std::FILE* out = help ? stdout : stderr;
      if (!help) {
        std::fprintf(stderr, "flipbook-tool: %s wants one of its commands:\n", words[0].c_str());
      } else {
        std::fprintf(out, "usage: flipbook-tool %s COMMAND [ARGS...]\n\ncommands:\n", words[0].c_str());
      }
      print_commands(out, group);
      return help ? 0 : 1;
    }
    std::fprintf(stderr, "flipbook-tool: unknown command '%s' (see flipbook-tool --help)\n", words[0].c_str());
    return 1;
  }
  // Drops the words of the command's name: "rlc info --window F" leaves "--window" and "F".
  std::vector<std::string> args(words.begin() + static_cast<std::ptrdiff_t>(best_words), words.end());
  // Recognised only directly after the command's name; anywhere later it is passed to the command
  // like any other argument.
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    // Continuation lines are indented by six blanks, so 74 characters keep them within 80 columns.
    const std::vector<std::string> usage = wrap_words("usage: flipbook-tool " + std::string(best->usage), 74);
    for (std::size_t i = 0; i < usage.size(); ++i) std::printf("%s%s\n", i == 0 ? "" : "      ", usage[i].c_str());
    for (const std::string& line : wrap_words(best->summary, 80)) std::printf("%s\n", line.c_str());
    if (!best->details.empty()) {
      // Printed by length, as the details need not end in a zero byte.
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
