// flipbook-tool gcl: scene scripts as text. "gcl disasm" lists a ".gcl" file,
// "gcl asm" assembles text into one, and "gcl" (or "gcl --help") shows the
// syntax of the text.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "authoring/gcl_text.h"
#include "cli/codec_cli_support.h"
#include "cli/command.h"

namespace flipbook::tool {

namespace {

// Copies the bytes one for one with no newline or character conversion, so the result serves both
// as text for gcl asm and as binary script data for gcl disasm.
std::string read_file(const std::string& path) {
  const std::vector<std::uint8_t> bytes = read_file_bytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// main picks the longest registered name, so "gcl foo" ends up here as the command "gcl" with the
// argument "foo". That is why the message for an unknown subcommand is raised in this function and
// not in main.
int run_syntax(std::span<const std::string> args) {
  if (!args.empty()) {
    throw ToolError{"gcl: unknown subcommand '" + args[0] + "' (gcl asm FILE OUT, gcl disasm FILE, gcl --help)"};
  }
  const auto syntax = authoring::script_text_syntax();
  std::fwrite(syntax.data(), 1, syntax.size(), stdout);
  return 0;
}

int run_disasm(std::span<const std::string> args) {
  if (args.size() != 1) throw ToolError{"gcl disasm: expected one argument, FILE (see flipbook-tool gcl --help)"};
  const std::string bytes = read_file(args[0]);
  // The span only points into bytes, which therefore has to stay alive until the call returns.
  const std::string listing = authoring::disassemble_script(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  // A listing cut short (a full disk, a closed pipe) is a failure, not a
  // listing.
  const bool written = std::fwrite(listing.data(), 1, listing.size(), stdout) == listing.size();
  // fwrite may do no more than fill the buffer, so an error can first show at the flush. After a
  // short write the flush is skipped, which leaves errno as fwrite set it.
  if (!written || std::fflush(stdout) != 0) {
    throw ToolError{std::string("standard output: cannot write the listing: ") + std::strerror(errno)};
  }
  return 0;
}

// Collects every assembly error into one message, one "FILE:LINE: text" line each, and throws
// before OUT is written, so a script with errors leaves an existing OUT as it was.
int run_asm(std::span<const std::string> args) {
  if (args.size() != 2) throw ToolError{"gcl asm: expected two arguments, FILE and OUT (see flipbook-tool gcl --help)"};
  const auto assembly = authoring::assemble_script(read_file(args[0]));
  if (!assembly.ok()) {
    std::string message;
    for (const auto& error : assembly.errors) {
      if (!message.empty()) message += "\n";
      message += args[0] + ":" + std::to_string(error.line) + ": " + error.message;
    }
    throw ToolError{message};
  }
  write_file_bytes(args[1], assembly.bytes);
  return 0;
}

// All three commands pass the same syntax text as their details, so --help on any of them prints
// it. script_text_syntax() is called while these objects are initialised, before main starts.
const ToolCommand SYNTAX_COMMAND{"gcl", "gcl",
                                 "show the syntax of the gcl script text that gcl asm reads and gcl disasm writes",
                                 run_syntax, authoring::script_text_syntax()};
const ToolCommand DISASM_COMMAND{"gcl disasm", "gcl disasm FILE",
                                 "list the scene script FILE (.gcl) as gcl text on standard output", run_disasm,
                                 authoring::script_text_syntax()};
const ToolCommand ASM_COMMAND{"gcl asm", "gcl asm FILE OUT",
                              "assemble the gcl text FILE into the scene script OUT (.gcl), byte for byte", run_asm,
                              authoring::script_text_syntax()};

}  // namespace

}  // namespace flipbook::tool
