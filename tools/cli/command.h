// flipbook-tool's subcommands. Each subcommand lives in a file of its own in
// tools/cli/ and registers itself with a static ToolCommand object:
//
//   static const ToolCommand kPack{"pack", "pack IN OUT", "pack raw data", run_pack};
//
// main() lists them in --help in name order and dispatches on the first word.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace flipbook::tool {

// Runs a subcommand with the words after its name. Returns the exit code:
// 0 on success; on failure it has written a message naming the file and the
// problem to standard error.
using CommandMain = int (*)(std::span<const std::string> args);

struct ToolCommand {
  // `details`, when given, is printed after the usage by "COMMAND --help".
  ToolCommand(std::string_view name, std::string_view usage, std::string_view summary, CommandMain run,
              std::string_view details = {});
  std::string_view name;
  std::string_view usage;    // the synopsis, e.g. "pack IN OUT"
  std::string_view summary;  // one line for --help
  CommandMain run;
  std::string_view details;
};

const std::vector<const ToolCommand*>& all_commands();

// Thrown by command code for a user-facing failure; main() prints
// "flipbook-tool: <what>" and exits with status 1.
struct ToolError {
  std::string message;
};

}  // namespace flipbook::tool
