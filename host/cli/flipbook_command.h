// The flipbook program's command line and the player's configuration file,
// read into the options of the host that runs: one table of options (CLI11),
// which gives the command line with GNU conventions (--opt value,
// --opt=value), --help, and the keys of the configuration file (the long
// option names). Free of SDL: a program that does not link the player reads
// its command line with this too.
//
// The configuration file is the player's, $XDG_CONFIG_HOME/flipbook/flipbook.conf
// (~/.config/flipbook/flipbook.conf), one "key = value" a line, '#' or ';'
// starting a comment; the command line overrides it. A headless run reads
// none: its output depends on its command line alone.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/floppy_set.h"
#include "headless/headless_host.h"
#include "sdl/player_options.h"

namespace flipbook::cli {

// What the defaults depend on: the environment's variables, empty when
// unset.
struct Environment {
  std::string xdg_config_home;
  std::string xdg_data_home;
  std::string home;
  static Environment from_process();
};

// $XDG_CONFIG_HOME/flipbook/flipbook.conf, or ~/.config/flipbook/flipbook.conf.
std::filesystem::path default_config_path(const Environment& env);
// $XDG_DATA_HOME/flipbook/captures, or ~/.local/share/flipbook/captures.
std::filesystem::path default_capture_dir(const Environment& env);
// $XDG_DATA_HOME/flipbook/saves, or ~/.local/share/flipbook/saves.
std::filesystem::path default_save_dir(const Environment& env);

struct FlipbookCommand {
  enum class Action : std::uint8_t {
    exit,      // print `output` (help, version, --print-config) or `error`, and exit with exit_code
    play,      // the player, with `player`
    headless,  // the headless host, with `headless`
  };
  Action action = Action::exit;
  int exit_code = 0;
  std::string output;  // for standard output
  std::string error;   // one line, without the "flipbook: " in front (exit code 2)

  // What to play, as given; the program chooses the source from it.
  std::vector<std::filesystem::path> data_arguments;  // DATA
  std::optional<std::filesystem::path> data;          // --data
  bool demo = false;                                  // --demo
  common::FloppyOptions floppy;                       // --floppy, --no-auto-swap
  // The logs to read once the options are known to fit together.
  std::string input_log;    // --input (headless)
  std::string replay_log;   // --replay (the player)
  std::string resume_file;  // --resume (both)
  // The configuration file read, when one was.
  std::optional<std::filesystem::path> config_read;

  headless::HeadlessOptions headless;
  sdl::PlayerOptions player;
};

// Reads the arguments after the program's name (and, for the player, the
// configuration file).
FlipbookCommand parse_flipbook_command(std::span<const std::string> args, const Environment& env);

// The --help text: every option, the player's keys, the exit codes. It fits
// 80 columns.
std::string flipbook_help();

}  // namespace flipbook::cli
