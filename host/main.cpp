// flipbook: plays a data set, in a window (the player) or headless.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/flipbook_command.h"
#include "common/data_argument.h"
#include "common/floppy_set.h"
#include "common/input_log.h"
#include "common/message_text.h"
#include "common/save_file.h"
#include "headless/headless_host.h"
#include "player_loader.h"
#include "sdl/data_set_choice.h"
#include "sdl/player.h"

namespace {

// Ends the process with status 2 from wherever it is called, so the catch blocks below need no
// return after it. std::exit does not unwind the stack: locals of the callers are not destroyed,
// so call this only while nothing open depends on its destructor.
[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "flipbook: %s\n", flipbook::common::without_controls(message).c_str());
  std::exit(2);
}

// What --help, --version and --print-config print is their output: one
// that cannot be written whole (a full disk, a closed pipe) is a failure.
int stdout_written() {
  // The flush comes first because a short text may still sit in stdio's buffer: fputs can succeed
  // on a full disk and the error show only here. ferror also catches a write that failed earlier,
  // when the last flush had nothing left to do.
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return 0;
  std::fprintf(stderr, "flipbook: standard output: cannot be written: %s\n", std::strerror(errno));
  return 2;
}

// An input log as its two parts. The header stays empty for a log that has none.
struct Log {
  std::vector<flipbook::common::InputEvent> events;
  std::optional<flipbook::common::InputLogHeader> header;
};

Log read_log(const std::string& path) {
  try {
    // The file is read twice, events first, so a fault in the events is the one reported. Only
    // InputLogError is turned into a message here; other exceptions go on to main.
    return {flipbook::common::read_input_log(path), flipbook::common::read_input_log_header(path)};
  } catch (const flipbook::common::InputLogError& e) {
    fail(e.what());
  }
}

// The save file of --resume, whole, or the message that says why not.
flipbook::common::SaveFile read_save(const std::string& path) {
  try {
    return flipbook::common::read_save_file(path);
  } catch (const flipbook::common::SaveFileError& e) {
    fail(e.what());
  }
}

// Turns the result of a headless run into the process's exit code. A run that stopped after 5
// virtual seconds without errors gives 0; a program that returned 3 to DOS gives 3, but 2 if its
// WAV could not be written.
int run_headless(flipbook::headless::HeadlessOptions& options) {
  const flipbook::common::DataSource source = options.data_source();
  auto result = flipbook::headless::run_headless(options);
  // Printed before `started` is looked at, since for a refused run these lines are the reason.
  // Warnings are printed too but leave the exit code alone.
  for (const auto& e : result.errors) {
    std::fprintf(stderr, "flipbook: %s\n", flipbook::common::without_controls(e).c_str());
  }
  for (const auto& w : result.warnings) {
    std::fprintf(stderr, "flipbook: %s\n", flipbook::common::without_controls(w).c_str());
  }
  if (!result.started) return 2;
  if (!result.returned_to_dos) {
    std::fprintf(stderr, "flipbook: stopped after %.3f virtual seconds\n", result.seconds);
    return result.errors.empty() ? 0 : 2;
  }
  // An output that was not written whole is a failure, whatever the
  // program's exit code.
  return result.errors.empty() ? result.exit_code : 2;
}

// The data the command names: DATA, the floppy disks, --data or --demo, or
// the current directory's data set (which says on standard error what it
// plays, or why it cannot).
std::optional<flipbook::common::DataSource> choose_source(const flipbook::cli::FlipbookCommand& command) {
  namespace common = flipbook::common;
  if (!command.data_arguments.empty()) {
    try {
      common::DataSource source = common::data_source_for_arguments(command.data_arguments, command.floppy.auto_swap);
      // A folder still goes through choose_data_set, which may give no source; other kinds are
      // returned as they are.
      if (source.kind == common::DataSource::Kind::folder)
        return flipbook::sdl::choose_data_set(source.folder, false, true, command.player.allow_missing);
      return source;
    } catch (const common::DataArgumentError& e) {
      fail(e.what());
    }
  }
  if (!command.floppy.disks.empty()) {
    try {
      return common::DataSource::from_floppy_disks(common::resolve_floppy_disks(command.floppy.disks),
                                                   command.floppy.auto_swap);
    } catch (const common::FloppySetError& e) {
      fail(e.what());
    }
  }
  return flipbook::sdl::choose_data_set(command.data, command.demo, command.floppy.auto_swap,
                                        command.player.allow_missing);
}

}  // namespace

// Parses the command line, then either prints and exits, runs headless, or falls out of the switch
// to the player. An empty source ends in 2 with no message here, as choose_source has already told
// why.
int run(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  flipbook::cli::FlipbookCommand command =
      flipbook::cli::parse_flipbook_command(args, flipbook::cli::Environment::from_process());
  switch (command.action) {
    case flipbook::cli::FlipbookCommand::Action::exit:
      // An error wins over the output: fail does not return, so exit_code counts only when there
      // is none.
      if (!command.error.empty()) fail(command.error);
      std::fputs(command.output.c_str(), stdout);
      if (const int written = stdout_written(); written != 0) return written;
      return command.exit_code;
    case flipbook::cli::FlipbookCommand::Action::headless: {
      flipbook::headless::HeadlessOptions& options = command.headless;
      // Chosen before the log and the save are read, so trouble with the data is reported first.
      // The player's path below goes the other way round.
      options.source = choose_source(command);
      if (!options.source) return 2;
      if (!command.input_log.empty()) {
        Log log = read_log(command.input_log);
        options.input = std::move(log.events);
        // The header travels with the events, so that a log recorded on other data can be refused
        // before the run starts.
        options.input_header = log.header;
        options.input_name = command.input_log;
      }
      if (!command.resume_file.empty()) {
        options.resume = read_save(command.resume_file);
        options.resume_name = command.resume_file;
      }
      return run_headless(options);
    }
    case flipbook::cli::FlipbookCommand::Action::play:
      break;
  }
  flipbook::sdl::PlayerOptions& options = command.player;
  if (!command.resume_file.empty()) {
    // Checked before the save is read, so the clash is reported even when that file is bad.
    if (options.replay) fail("--resume and --replay cannot be used together: a replay plays its log from power-on");
    options.resume = read_save(command.resume_file);
    options.resume_name = command.resume_file;
  }
  if (options.replay) {
    Log log = read_log(command.replay_log);
    options.replay_events = std::move(log.events);
    options.replay_header = log.header;
    options.replay_name = command.replay_log;
  }
  auto source = choose_source(command);
  if (!source) return 2;
  options.source = *source;
  return flipbook::run_player_module(options);
}

// Every failure ends in one line and a non-zero exit, never in an abort.
int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("flipbook: out of memory\n", stderr);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "flipbook: %s\n", flipbook::common::printable(e.what(), 512).c_str());
  } catch (...) {
    std::fputs("flipbook: stopped by an unexpected failure\n", stderr);
  }
  return 2;
}
