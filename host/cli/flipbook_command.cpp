/*
 * Turns the words of the command line and an optional configuration file into one FlipbookCommand
 * that says what to run and with which settings. A single table of options feeds the CLI11 parser,
 * the help text, the check of configuration keys and the printed configuration. Parsing collects
 * plain strings and flags first; a second step then gives them meaning and checks ranges. The
 * command line is read alone, then the file's settings are put in front of it as if typed there
 * and the whole is read again, so the later word wins. Problems travel as exceptions and end as a
 * message with exit code 2.
 */
#include "cli/flipbook_command.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include <pwd.h>
#include <unistd.h>

#include "common/input_log.h"
#include "common/version.h"
#include "platform/pc.h"

namespace flipbook::cli {

namespace {

namespace fs = std::filesystem;

// Which mode an option belongs to; an option of one mode is refused in the
// other.
enum class Mode : std::uint8_t { any, player, headless };

// One row of the option table. A new option needs a row here and a line in apply() that gives it
// meaning; a configurable one also needs a line in print_config(), which writes the value back.
// The views are not copies, so the text behind them must live as long as the table.
struct Spec {
  std::string_view name;   // the long option without "--"; the configuration's key
  std::string_view value;  // what it takes, for --help ("N", "FILE"); empty for a flag
  std::string_view group;
  // Checked by first_option_of() against the words of the command line: with --headless an option
  // of the player is refused, and the other way round. An option marked any passes in both modes.
  Mode mode = Mode::any;
  bool configurable = false;  // may be set in the configuration file
  std::string help;
};

// These names tie two places together: the rows of the table carry them, and
// HelpFormatter::ordered_groups() walks the same constants. An option in a group that is not in
// that walk would parse as usual but be absent from --help.
constexpr std::string_view DATA_GROUP = "Data";
constexpr std::string_view PLAYER_GROUP = "The player (the default)";
constexpr std::string_view KEYS_GROUP = "The player's configuration and keys";
constexpr std::string_view HEADLESS_GROUP = "Running headless (no window, full speed; for tests and tools)";
constexpr std::string_view BOTH_GROUP = "Both";

constexpr int HELP_WIDTH = 80;
// The descriptions start at this column, which leaves them 80 - 22 = 58 characters a line.
constexpr std::size_t OPTION_COLUMN = 22;

constexpr std::string_view DESCRIPTION =
    "Plays a Flipbook data set: the scene scripts (.gcl), animation streams (.rlc) and fixed pictures of the "
    "game. DATA is a folder that holds a data set, or one or more floppy images (as --floppy takes them). "
    "Without DATA, --data, --demo or --floppy, flipbook plays the data set in the current directory, or the "
    "built-in demo game when it holds none. Without --headless it plays in a window, in real time, with sound, "
    "the keyboard and a gamepad or joystick.";

// Every option, in the order --help lists them (the key-* options of the
// player's keys follow their group's own, from common::host_actions()).
std::vector<Spec> make_specs() {
  // The table is built in three parts, because the rows for the key settings come from
  // common::host_actions() and belong between the player's own rows and map-key. Order matters
  // within a group, as --help and print_config() follow it.
  std::vector<Spec> s{
      {"data", "DIR|ZIP", DATA_GROUP, Mode::any, false,
       "the data set to play (as DATA): a folder, or a zip archive of a data set's files or of floppy images "
       "(default: the current directory, or the built-in demo game when it holds no data set)"},
      {"demo", "", DATA_GROUP, Mode::any, false, "play the demo game built into flipbook"},
      {"floppy", "IMG...", DATA_GROUP, Mode::any, false,
       "play from floppy disks in drive A: instead of a folder: up to 13 disks in disk order, each a FAT12 image "
       "or a folder with a LABEL file, or a folder holding them (*.img files and LABEL folders, in name order); "
       "the words after it up to the next option are its disks"},
      {"allow-missing", "", DATA_GROUP, Mode::any, false,
       "play a data set that lacks files, as the original program would (a level whose stream cannot be opened "
       "ends at once); what it lacks is said before play"},
      {"no-auto-swap", "", DATA_GROUP, Mode::any, true,
       "leave changing disks to the player (headless: the input log's insert N and eject); by default the disk a "
       "prompt asks for goes into the drive by itself and the player only presses a key"},

      {"scale", "N", PLAYER_GROUP, Mode::player, true,
       "a window N times 320 x 240 pixels, 1 to 16 (default: the largest N up to 3 that fits the screen); the "
       "window is resizable"},
      {"fullscreen", "", PLAYER_GROUP, Mode::player, true, "start fullscreen"},
      {"sharp", "", PLAYER_GROUP, Mode::player, true,
       "fill the window at 4:3: a nearest-texel upscale, then bilinear, even where an exact size would fit "
       "(default: the same, but an exact size, 1600 x 1200 or a multiple, where the window nearly fits one)"},
      {"integer", "", PLAYER_GROUP, Mode::player, true,
       "whole multiples of 320 x 240, black borders (the picture's rows alternate in height); wins over "
       "--sharp"},
      {"mute", "", PLAYER_GROUP, Mode::player, true, "start with the sound off (the mute key turns it on)"},
      {"volume", "N", PLAYER_GROUP, Mode::player, true, "the speaker's volume, 0 to 100 (default 50)"},
      {"replay", "FILE", PLAYER_GROUP, Mode::player, false,
       "play the input log FILE in the window; the keyboard and controllers are not read (a log recorded on "
       "other data is refused: see --force)"},
      {"stats", "", PLAYER_GROUP, Mode::player, false,
       "at exit, say how it went: frames shown a second, late frames, audio underruns, CPU time, the time to "
       "the first picture, the time from a key to its tone"},
      {"capture-dir", "DIR", PLAYER_GROUP, Mode::player, true,
       "where screenshots and saved recordings go, created when first needed (default: "
       "$XDG_DATA_HOME/flipbook/captures, ~/.local/share/flipbook/captures)"},
      {"save-dir", "DIR", PLAYER_GROUP, Mode::player, true,
       "where the save slots are kept, a folder for each data set (by its data digest), created when first "
       "needed (default: $XDG_DATA_HOME/flipbook/saves, ~/.local/share/flipbook/saves)"},
      {"screenshot-4x3", "", PLAYER_GROUP, Mode::player, true,
       "screenshots as the window shows the picture, at 4:3, 1280x960 (default: the PC's own picture, "
       "320x200, or 640x400 for the text screen)"},

      {"config", "FILE", KEYS_GROUP, Mode::player, false,
       "read the configuration from FILE instead of $XDG_CONFIG_HOME/flipbook/flipbook.conf "
       "(~/.config/flipbook/flipbook.conf); its keys are the long options marked (c) here, the command line "
       "overrides it"},
      {"no-config", "", KEYS_GROUP, Mode::player, false, "read no configuration file"},
      {"print-config", "", KEYS_GROUP, Mode::player, false,
       "write the configuration in effect (the file's and the command line's) as a commented file that can be "
       "saved as it is, and exit"},
  };
  // One row for each action, so an action added to common::host_actions() gets its option, its
  // help and its configuration key without a change here. The row keeps a view of the setting's
  // name, which therefore has to outlive the static table.
  for (const common::HostActionInfo& action : common::host_actions()) {
    s.push_back({action.setting, "KEYS", KEYS_GROUP, Mode::player, true,
                 std::string(action.what) + " (default: " + std::string(action.default_keys) + ")"});
  }
  s.push_back({"map-key", "K=PC...", KEYS_GROUP, Mode::player, true,
               "host keys that send another PC key than their own, or none: \"w=up a=left s=down d=right\" (keys "
               "named as in input logs; default: every key sends its own)"});
  s.push_back({"map-pad", "B=T...", KEYS_GROUP, Mode::player, true,
               "what a gamepad's buttons do (a b x y back guide start leftstick rightstick leftshoulder "
               "rightshoulder): button1, button2, a PC key or none (default \"" +
                   std::string(common::DEFAULT_PAD_MAP) + "\")"});

  const std::vector<Spec> rest{
      {"headless", "", HEADLESS_GROUP, Mode::any, false, "run without a window until the program returns to DOS"},
      {"seconds", "N", HEADLESS_GROUP, Mode::headless, false, "stop after N seconds of virtual time"},
      {"input", "FILE", HEADLESS_GROUP, Mode::headless, false, "play the input log FILE (see README: input logs)"},
      {"frames", "DIR", HEADLESS_GROUP, Mode::headless, false, "write a PNG of every changed picture into DIR"},
      {"png-at", "T1,T2,...", HEADLESS_GROUP, Mode::headless, false,
       "write a PNG of the screen at these virtual times"},
      {"png-dir", "DIR", HEADLESS_GROUP, Mode::headless, false,
       "where --png-at writes (default: the current directory)"},
      {"trace", "FILE", HEADLESS_GROUP, Mode::headless, false, "write one line per game event"},
      {"trace-limit", "BYTES", HEADLESS_GROUP, Mode::headless, false,
       "stop the trace before it grows past BYTES (default 268435456, 256 MiB, some thousand whole games); its "
       "last line then says \"trace-limit\", and so does standard error"},
      {"save-at", "T FILE", HEADLESS_GROUP, Mode::headless, false,
       "write a save file FILE of the run at virtual time T: the input played before T (the run must reach T)"},
      {"wav", "FILE", HEADLESS_GROUP, Mode::headless, false, "write the speaker's sound, 48 kHz 16-bit mono"},

      {"record", "FILE", BOTH_GROUP, Mode::any, false,
       "write the input played as an input log, its first line naming the data it was recorded on: the player, "
       "all it does; headless, the log of --input as it was applied"},
      {"screen-log", "FILE", BOTH_GROUP, Mode::any, false,
       "write a line each time the picture on screen changes: <virtual seconds> <CRTC start hex> <17 palette "
       "bytes hex> <FNV-1a hash>"},
      {"joystick", "", BOTH_GROUP, Mode::any, true,
       "a joystick is connected to the game port (headless: moved by the input log, and connected without this "
       "option when the log has stick or button lines; the player: even with no controller)"},
      {"vga", "", BOTH_GROUP, Mode::any, true, "70 Hz VGA retrace timing instead of 60 Hz EGA timing"},
      {"resume", "FILE", BOTH_GROUP, Mode::any, false,
       "start at the moment of the save file FILE: its input is replayed from power-on, unseen, then the game "
       "goes on (headless: with the events of --input from that moment on, and --screen-log, --trace and --wav "
       "from it); a save of other data is refused"},
      {"force", "", BOTH_GROUP, Mode::any, false,
       "play an input log (--input, --replay) even when its header says it was recorded on other data"},
  };
  s.insert(s.end(), rest.begin(), rest.end());
  // The mark is added in one place, so that the help cannot disagree with the configurable field.
  // print_config() cuts the same four characters off again, so a change of the mark has to be made
  // in both.
  for (Spec& spec : s) {
    if (spec.configurable) spec.help += " (c)";
  }
  return s;
}

// Built at the first call and not changed afterwards. That keeps the pointers from find_spec()
// valid and lets parse_raw() match the parser's options to the rows by index.
const std::vector<Spec>& specs() {
  static const std::vector<Spec> table = make_specs();
  return table;
}

// Takes the name without its dashes and wants it exact. Null means that the table has no such row,
// which is also the answer for help and version: they are set up in make_app() and have no row.
const Spec* find_spec(std::string_view name) {
  for (const Spec& spec : specs()) {
    if (spec.name == name) return &spec;
  }
  return nullptr;
}

// Words wrapped into lines of at most `width` characters.
std::vector<std::string> wrap(std::string_view text, std::size_t width) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream words{std::string(text)};
  for (std::string word; words >> word;) {
    // The 1 is the space before the word. With a width of 10, "aaaa" and "bbbbb" share a line (4 +
    // 1 + 5 = 10), and "cc" after them starts a new one. A word longer than the width is not
    // broken: it gets a line to itself that is too long.
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(std::move(line));
      // A moved-from string holds an unspecified value, so it is cleared before the next word is
      // added.
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  // The last line has no word after it to push it out. Text without words gives no lines at all,
  // and join() makes an empty string of that.
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

std::string join(const std::vector<std::string>& lines, std::string_view between) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) out += (i == 0 ? "" : std::string(between)) + lines[i];
  return out;
}

// --help as this program writes it: the usage, the description, each group
// of options with its descriptions wrapped beside them, then the footer.
class HelpFormatter final : public CLI::Formatter {
 public:
  HelpFormatter() { column_width(OPTION_COLUMN); }

  // Replaces CLI11's whole layout, so the usage line is fixed text, whatever name the program was
  // started by. The footer is empty unless make_app() was called for help.
  std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const override {
    std::string out = "usage: flipbook [OPTIONS] [DATA...]\n\n";
    out += join(wrap(app->get_description(), HELP_WIDTH - 2), "\n") + "\n";
    out += ordered_groups(app);
    out += "\n" + app->get_footer();
    return out;
  }
  // The groups in the order of the table, --help and --version last.
  std::string ordered_groups(const CLI::App* app) const {
    std::string out;
    for (const std::string_view group : {DATA_GROUP, PLAYER_GROUP, KEYS_GROUP, HEADLESS_GROUP, BOTH_GROUP}) {
      // The filter compares the group's name with the one make_app() gave the option, and leaves
      // out the positional DATA, which the usage line shows already.
      const std::vector<const CLI::Option*> options =
          app->get_options([group](const CLI::Option* o) { return o->get_group() == group && o->nonpositional(); });
      if (!options.empty()) out += make_group(std::string(group), false, options);
    }
    return out;
  }
  std::string make_group(std::string group, bool positional, std::vector<const CLI::Option*> opts) const override {
    std::string out = "\n" + group + ":\n";
    for (const CLI::Option* opt : opts) out += make_option(opt, positional);
    return out;
  }
  std::string make_option_name(const CLI::Option* opt, bool) const override { return opt->get_name(false, true); }
  // Only the value's name from the table is shown. CLI11's own version would add such things as
  // types and defaults, which the descriptions here already give in words.
  std::string make_option_opts(const CLI::Option* opt) const override {
    return opt->get_option_text().empty() ? std::string() : " " + opt->get_option_text();
  }
  std::string make_option_desc(const CLI::Option* opt) const override {
    return join(wrap(opt->get_description(), HELP_WIDTH - OPTION_COLUMN), "\n");
  }
};

// The player's keys, for --help: each action's default keys beside what it does.
std::string keys_help() {
  std::string out =
      "Keys the player keeps for itself (the game never sees them; the key-*\n"
      "settings rebind them, \"none\" for no key):\n";
  // The default bindings are shown, not the ones in effect: the help is made without looking at
  // the configuration.
  const common::KeyBindings defaults = common::KeyBindings::defaults();
  constexpr std::size_t KEY_COLUMN = 26;
  auto add = [&out](const std::string& keys, std::string_view what) {
    const std::vector<std::string> lines = wrap(what, HELP_WIDTH - KEY_COLUMN);
    std::string first = "    " + keys;
    // At least two spaces must stand between the keys and their description. With four spaces of
    // indent, keys of 20 characters still fit (4 + 20 + 2 = 26); with 21 they get a line of their
    // own and the description starts on the next, in the same column.
    if (first.size() + 2 > KEY_COLUMN) {
      out += first + "\n";
      first.clear();
    }
    first.resize(KEY_COLUMN, ' ');
    out += first + join(lines, "\n" + std::string(KEY_COLUMN, ' ')) + "\n";
  };
  for (const common::HostActionInfo& action : common::host_actions()) {
    add(common::display_chords(defaults.keys_for(action.action)), action.what);
  }
  out +=
      "  The disk chooser (the game sees none of its keys): Right, Up, Space, + or\n"
      "  its own key pick the next disk (after the last, the empty drive); Left,\n"
      "  Down, Backspace, - the one before; digits a disk by its number (0: empty);\n"
      "  Enter puts it in; Esc leaves the drive as it is. The window's top-right\n"
      "  corner shows the drive (\"A: 3\", \"A: empty\"), in yellow while a prompt asks\n"
      "  for another disk; a recording holds the changes as insert N / eject.\n"
      "  Each key's effect is said for two seconds at the window's bottom left.\n"
      "  Closing the window ends the game in order: Esc is held for it until it\n"
      "  returns to DOS (at most 30 virtual seconds, unseen; a disk prompt gets the\n"
      "  disk it asks for). Dropping a folder or floppy images onto the window ends\n"
      "  the game the same way and plays them.\n"
      "  Every other key of a PC keyboard is the PC's, with its typematic repeats\n"
      "  (the arrows are the keypad's). A gamepad's left stick and d-pad, or a\n"
      "  joystick's first axes and hat, are the game port's stick; A and B, or a\n"
      "  joystick's first two buttons, are its buttons.\n"
      "\n"
      "Options marked (c) can also be set in the configuration file; a flag takes\n"
      "=false there and on the command line (--mute=false).\n"
      "\n"
      "Exit code: the program's own when it returns to DOS, 0 when --seconds stopped\n"
      "it first or the PC had to be switched off after the window closed, 2 with a\n"
      "message for a problem with the options, the configuration, the data set or an\n"
      "input log, or an output file (a recording among them) that could not be\n"
      "written whole.\n";
  return out;
}

// The options as CLI11 read them, before they are given meaning.
struct Raw {
  std::map<std::string, std::string, std::less<>> values;
  std::map<std::string, bool, std::less<>> flags;
  std::vector<std::string> floppy;
  std::vector<std::string> save_at;  // T FILE
  std::vector<std::string> data_arguments;
  // Tells an option that was left out from one given its default or =false. --mute=false puts
  // "mute" in here while its flag is false, which is how the command line can take back a flag of
  // the configuration file.
  std::set<std::string, std::less<>> given;  // the options that were given
  std::vector<std::string> unknown;          // words that are no option of flipbook
};

// A value that does not fit its option: "--volume" and "wants a whole
// number from 0 to 100, not '101'". With an empty option, `text` is the
// whole message.
struct UsageError {
  std::string option;
  std::string text;
  std::string message() const { return option.empty() ? text : option + " " + text; }
};

// The command line's options, each spec's beside it (in the order of specs()).
struct App {
  std::unique_ptr<CLI::App> cli;
  // These point at options owned by cli, and are good only as long as it lives. Entry i belongs to
  // specs()[i].
  std::vector<const CLI::Option*> options;
};

// The footer of --help (the player's keys) is made only for --help: a run
// does not need it, and it is the slowest part of the table.
App make_app(Raw& raw, bool for_help = false) {
  auto app = std::make_unique<CLI::App>(std::string(DESCRIPTION), "flipbook");
  app->formatter(std::make_shared<HelpFormatter>());
  if (for_help) app->footer(keys_help());
  app->set_help_flag("-h,--help", "show this text")->group(std::string(BOTH_GROUP));
  app->set_version_flag("--version", "flipbook " + std::string(common::flipbook_version()),
                        "show flipbook's version (as recordings carry it)");
  // Words that look like options but are unknown are collected instead of thrown, so that
  // check_command_line() can report the first of them in flipbook's own words.
  app->allow_extras();
  // The last of an option given twice counts, so that the command line
  // overrides the configuration file.
  app->option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  std::vector<const CLI::Option*> options;
  options.reserve(specs().size());
  // CLI11 copies the defaults into an option when it is added, so the policy above has to be set
  // before this loop. One option is pushed for each row, whichever branch makes it, or the indexes
  // would no longer match the table.
  for (const Spec& spec : specs()) {
    const std::string name = "--" + std::string(spec.name);
    CLI::Option* option = nullptr;
    // TakeAll replaces the default policy here, because a second --floppy adds disks instead of
    // replacing them: "--floppy a b --floppy c" gives a, b and c, in that order.
    if (spec.name == "floppy") {
      option = app->add_option(name, raw.floppy, spec.help)
                   ->expected(1, CLI::detail::expected_max_vector_size)
                   ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    } else if (spec.name == "save-at") {
      option = app->add_option(name, raw.save_at, spec.help)->expected(2);
    } else if (spec.value.empty()) {
      // The operator[] also creates the entry, as false. Later code relies on it and looks up
      // flags without checking that they were found. A flag bound to a bool accepts a value after
      // "=", such as --mute=false.
      option = app->add_flag(name, raw.flags[std::string(spec.name)], spec.help);
    } else {
      option = app->add_option(name, raw.values[std::string(spec.name)], spec.help);
    }
    option->group(std::string(spec.group));
    if (!spec.value.empty()) option->option_text(std::string(spec.value));
    options.push_back(option);
  }
  app->get_version_ptr()->group(std::string(BOTH_GROUP));
  // Takes the words that belong to no option, in order. Whether they may stand beside --data,
  // --demo or --floppy is decided in check_command_line().
  app->add_option("DATA", raw.data_arguments, "a folder or floppy images");
  return {std::move(app), std::move(options)};
}

// The option a CLI11 message is about: the word before its first colon.
std::string option_of_message(const std::string& message) { return message.substr(0, message.find(':')); }

// Parses `args` (in order) into `raw`. Throws UsageError, and lets CLI11's
// calls for --help and --version through.
void parse_raw(const std::vector<std::string>& args, Raw& raw) {
  App app = make_app(raw);
  // CLI11 takes the words of a vector from its back, so they go in last first: {"--volume", "5"}
  // is passed as {"5", "--volume"}. In the order given, the value would be read before its option.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.cli->parse(reversed);
  } catch (const CLI::Success&) {
    throw;
  } catch (const CLI::ArgumentMismatch& e) {
    const std::string option = option_of_message(e.what());
    if (option == "--floppy") throw UsageError{option, "needs at least one disk image or folder"};
    throw UsageError{option, "needs a value (see flipbook --help)"};
  } catch (const CLI::ConversionError& e) {
    // A flag given a value: "Could not convert: --mute = maybe".
    const std::string text = e.what();
    // In the example the name starts at 19 and " = " at 25, so the option is the 6 characters
    // "--mute" and the value starts at 28: "maybe". A message of another shape is passed on as it
    // is.
    const std::size_t at = text.find("--");
    const std::size_t equals = text.find(" = ", at == std::string::npos ? 0 : at);
    if (at != std::string::npos && equals != std::string::npos) {
      throw UsageError{text.substr(at, equals - at), "wants true or false, not '" + text.substr(equals + 3) + "'"};
    }
    throw UsageError{"", text};
  } catch (const CLI::Error& e) {
    throw UsageError{"", e.what()};
  }
  // Options are noted by the table's name, without dashes, which is the form apply() and the
  // checks ask for. The parser goes away when this function returns, so what is needed of it is
  // copied out here.
  for (std::size_t i = 0; i < app.options.size(); ++i) {
    if (app.options[i]->count() > 0) raw.given.emplace(specs()[i].name);
  }
  raw.unknown = app.cli->remaining();
}

// The text becomes a count of PIT clocks first and is then divided back into seconds, so a time
// given here is read by the same rules as the one of --save-at, which keeps the clock count
// itself.
double parse_seconds(const std::string& option, const std::string& text) {
  auto clock = common::clock_from_seconds_text(text);
  if (!clock) throw UsageError{option, "wants a time in seconds, not '" + text + "'"};
  return static_cast<double>(*clock) / platform::PIT_HZ;
}

// std::stoull stops at the first character it cannot use, so `used` is compared with the whole
// length: "10k" uses 2 of 3 and is refused. A number too large throws, which counts as nothing
// used. A leading minus is refused by hand, because stoull would wrap "-1" to the largest value.
std::uint64_t parse_bytes(const std::string& option, const std::string& text) {
  unsigned long long bytes = 0;
  std::size_t used = 0;
  try {
    bytes = std::stoull(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used == 0 || used != text.size() || text[0] == '-') {
    throw UsageError{option, "wants a number of bytes, not '" + text + "'"};
  }
  return bytes;
}

// Both ends of the range are allowed. Text that is no number, or too large for an int, throws and
// leaves `used` at 0; trailing characters leave it short of the length. For 1 to 16, "16" passes,
// while "17", "4x" and an empty text give the same message.
int parse_int(const std::string& option, const std::string& text, int low, int high) {
  int value = 0;
  std::size_t used = 0;
  try {
    value = std::stoi(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used == 0 || used != text.size() || value < low || value > high) {
    throw UsageError{option, "wants a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
                                 ", not '" + text + "'"};
  }
  return value;
}

// A folder named in the configuration may start with "~/", the home folder.
fs::path expand_home(const std::string& text, const Environment& env) {
  if (text == "~" || text.rfind("~/", 0) == 0) {
    // For "~/shots" the first two characters go and "shots" is put under the home folder. "~" has
    // only one to drop, hence the std::min: substr() throws when its start is past the end.
    // Without a home folder, and for forms such as "~name/x", the text stays as it is.
    if (!env.home.empty()) return fs::path(env.home) / text.substr(std::min<std::size_t>(text.size(), 2));
  }
  return text;
}

// Gives the options of `raw` their meaning in `command`.
void apply(const Raw& raw, const Environment& env, FlipbookCommand& command) {
  auto given = [&raw](std::string_view name) { return raw.given.count(name) != 0; };
  // Ask given() first: the entry is dereferenced without a check. --floppy and --save-at have no
  // entry here, as they fill lists of their own.
  auto value = [&raw](std::string_view name) -> const std::string& { return raw.values.find(name)->second; };
  auto flag = [&raw, &given](std::string_view name) { return given(name) && raw.flags.find(name)->second; };
  headless::HeadlessOptions& h = command.headless;
  sdl::PlayerOptions& p = command.player;

  if (given("data")) command.data = value("data");
  command.demo = flag("demo");
  for (const std::string& disk : raw.floppy) command.floppy.disks.emplace_back(disk);
  // The option says no and the field says yes, so the flag is turned round: --no-auto-swap=false
  // switches swapping on again after a file switched it off. Without the option the field keeps
  // its own default.
  if (given("no-auto-swap")) command.floppy.auto_swap = !flag("no-auto-swap");
  // Copies the setting just made, so it has to come after it.
  p.drop_auto_swap = command.floppy.auto_swap;
  for (const std::string& word : raw.data_arguments) command.data_arguments.emplace_back(word);

  if (given("scale")) p.scale = parse_int("--scale", value("scale"), 1, 16);
  p.fullscreen = flag("fullscreen");
  // --integer wins over --sharp, so that either one on the command line
  // beats the other in the configuration file only when it is the stronger.
  if (flag("sharp")) p.scale_mode = sdl::ScaleMode::sharp;
  if (flag("integer")) p.scale_mode = sdl::ScaleMode::integer;
  p.mute = flag("mute");
  if (given("volume")) p.volume_percent = parse_int("--volume", value("volume"), 0, 100);
  if (given("replay")) {
    p.replay = true;
    command.replay_log = value("replay");
  }
  p.stats = flag("stats");
  // The default goes in first and the option replaces it. The default may be an empty path,
  // meaning that there is no such folder; an empty value is therefore refused, as it could not be
  // told from that.
  p.capture_dir = default_capture_dir(env);
  if (given("capture-dir")) {
    if (value("capture-dir").empty()) throw UsageError{"--capture-dir", "wants a folder"};
    p.capture_dir = expand_home(value("capture-dir"), env);
  }
  p.save_dir = default_save_dir(env);
  if (given("save-dir")) {
    if (value("save-dir").empty()) throw UsageError{"--save-dir", "wants a folder"};
    p.save_dir = expand_home(value("save-dir"), env);
  }
  p.screenshot_4x3 = flag("screenshot-4x3");
  // An action whose option was not given keeps the keys it already has. The parser's own error is
  // turned into a UsageError here, so that the message names the option.
  for (const common::HostActionInfo& action : common::host_actions()) {
    if (!given(action.setting)) continue;
    try {
      p.bindings.keys_for(action.action) = common::parse_chords(value(action.setting));
    } catch (const common::BindingError& e) {
      throw UsageError{"--" + std::string(action.setting),
                       "wants keys such as ctrl+f4 or f12: " + std::string(e.what())};
    }
  }
  if (given("map-key")) {
    try {
      p.bindings.keys = common::parse_key_map(value("map-key"));
    } catch (const common::BindingError& e) {
      throw UsageError{"--map-key", "wants HOSTKEY=PCKEY pairs such as w=up: " + std::string(e.what())};
    }
  }
  if (given("map-pad")) {
    try {
      p.bindings.pad = common::parse_pad_map(value("map-pad"));
    } catch (const common::BindingError& e) {
      throw UsageError{"--map-pad", "wants BUTTON=TARGET pairs such as a=button1: " + std::string(e.what())};
    }
  }
  // Checked once the actions, the key map and the pad map are all in place. Two actions that trade
  // keys on one command line clash only halfway through, so a check after each option would refuse
  // them. The message stands without an option, since it is about the bindings as a whole.
  if (const auto conflict = p.bindings.conflict()) throw UsageError{"", *conflict};

  if (given("seconds")) h.seconds = parse_seconds("--seconds", value("seconds"));
  if (given("input")) command.input_log = value("input");
  if (given("frames")) h.frames_dir = value("frames");
  if (given("png-at")) {
    const std::string& list = value("png-at");
    std::size_t start = 0;
    // For "1,2" the parts are "1" and "2": start goes 0, 2, 4, and 4 is past the length of 3. The
    // test is <= so that a comma at the end still gives an empty last part, which goes through
    // parse_seconds() like the others instead of being dropped silently.
    while (start <= list.size()) {
      std::size_t comma = list.find(',', start);
      if (comma == std::string::npos) comma = list.size();
      h.png_at.push_back(parse_seconds("--png-at", list.substr(start, comma - start)));
      start = comma + 1;
    }
  }
  if (given("png-dir")) h.png_dir = value("png-dir");
  if (given("trace")) h.trace = value("trace");
  if (given("trace-limit")) h.trace_limit_bytes = parse_bytes("--trace-limit", value("trace-limit"));
  if (given("save-at")) {
    if (raw.save_at.size() != 2) throw UsageError{"--save-at", "needs a time and a file (see flipbook --help)"};
    const auto clock = common::clock_from_seconds_text(raw.save_at.at(0));
    if (!clock) throw UsageError{"--save-at", "wants a time in seconds and a file, not '" + raw.save_at.at(0) + "'"};
    // The clock count is kept as it is, without a detour through floating-point seconds, so the
    // moment of the save is exact.
    h.save_at_clock = *clock;
    h.save_file = raw.save_at.at(1);
  }
  if (given("resume")) command.resume_file = value("resume");
  if (given("wav")) h.wav = value("wav");

  // From here on the options belong to both modes and are written to both structures. Setting only
  // one would make an option work in one mode and be ignored in the other.
  if (given("record")) h.record = p.record = value("record");
  if (given("screen-log")) h.screen_log = p.screen_log = value("screen-log");
  h.joystick_connected = p.joystick = flag("joystick");
  h.refresh = p.refresh = flag("vga") ? platform::RefreshRate::vga_70hz : platform::RefreshRate::ega_60hz;
  h.force = p.force = flag("force");
  h.allow_missing = p.allow_missing = flag("allow-missing");
}

// The first option in `args` (in the order given) that belongs to `mode`.
std::optional<std::string> first_option_of(const std::vector<std::string>& args, Mode mode) {
  for (const std::string& arg : args) {
    if (arg == "--") break;
    if (arg.rfind("--", 0) != 0) continue;
    // The name ends at "=" or at the end of the word: in "--volume=5" the "=" is at 8, so 8 - 2 =
    // 6 characters are taken from position 2, "volume".
    const std::string name = arg.substr(2, arg.find('=') == std::string::npos ? std::string::npos : arg.find('=') - 2);
    const Spec* spec = find_spec(name);
    if (spec != nullptr && spec->mode == mode) return "--" + name;
  }
  return std::nullopt;
}

// The checks of the command line as a whole, before any file is read.
void check_command_line(const std::vector<std::string>& args, const Raw& raw) {
  if (!raw.unknown.empty()) throw UsageError{"", "unknown option '" + raw.unknown.front() + "' (see flipbook --help)"};
  // The value counts, not just the presence: --headless=false is a run of the player, and the
  // player's options are then accepted.
  const bool headless = raw.given.count("headless") != 0 && raw.flags.find("headless")->second;
  if (headless) {
    if (const auto option = first_option_of(args, Mode::player)) {
      throw UsageError{*option, std::string("is an option of the player, not of --headless") +
                                    (*option == "--replay" ? " (headless runs play a log with --input)" : "")};
    }
  } else if (const auto option = first_option_of(args, Mode::headless)) {
    throw UsageError{*option, std::string("is an option of --headless, not of the player") +
                                  (*option == "--input" ? " (the player plays a log with --replay)" : "")};
  }
  const bool floppy = raw.given.count("floppy") != 0;
  const bool data = raw.given.count("data") != 0;
  // --demo=false does not count as a choice of data, so it may stand beside --floppy. --data and
  // --floppy take values, so for them being given is enough.
  const bool demo = raw.given.count("demo") != 0 && raw.flags.find("demo")->second;
  if (floppy && (data || demo)) {
    throw UsageError{"", "--floppy plays from floppy disks; it cannot be used with --data or --demo"};
  }
  if (!raw.data_arguments.empty() && (floppy || data || demo)) {
    throw UsageError{"", "'" + raw.data_arguments.front() +
                             "' names the data to play; it cannot be used with --data, --demo or --floppy"};
  }
  if (raw.given.count("replay") != 0 && raw.given.count("record") != 0) {
    throw UsageError{"", "--record and --replay cannot be used together: a replay is already recorded"};
  }
  if (raw.given.count("config") != 0 && raw.given.count("no-config") != 0 && raw.flags.find("no-config")->second) {
    throw UsageError{"", "--config and --no-config cannot be used together"};
  }
}

// One setting of a configuration file, where it was.
struct ConfigEntry {
  // Counted from 1, with blank lines and comments included, so that it matches what an editor
  // shows.
  int line = 0;
  std::string key;
  std::string value;  // the values of the line, joined by spaces
};

// A configuration file that cannot be read or has a bad line: the message
// names the file (and the line and the key).
struct ConfigFileError {
  std::string message;
};

// Reads the settings of a configuration file, one "key = value" a line
// (CLI11's reader splits each line: quotes, arrays, comments). Nothing for
// a file that does not exist, unless `required`.
std::optional<std::vector<ConfigEntry>> read_config(const fs::path& path, bool required) {
  std::error_code ec;
  // A missing file is normal at the default place and gives nullopt, but is an error when the user
  // named the file. A file that exists and holds no settings gives an empty list, which the caller
  // still counts as read.
  if (!fs::exists(path, ec)) {
    if (!required) return std::nullopt;
    throw ConfigFileError{path.string() + ": no such configuration file"};
  }
  std::ifstream in(path);
  if (!in) throw ConfigFileError{path.string() + ": cannot be read"};
  std::vector<ConfigEntry> entries;
  const CLI::ConfigTOML reader;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    const std::string where = path.string() + ":" + std::to_string(number) + ": ";
    const std::string trimmed = CLI::detail::trim_copy(line);
    if (trimmed.empty() || trimmed.front() == '#' || trimmed.front() == ';') continue;
    // Refused before CLI11 sees the line, since its reader would take it as the start of a
    // section.
    if (trimmed.front() == '[') throw ConfigFileError{where + "sections are not used; write 'key = value' lines"};
    if (trimmed.find('=') == std::string::npos) {
      throw ConfigFileError{where + "'" + trimmed + "' is not a line 'key = value'"};
    }
    // The reader gets one line at a time, which ties each setting to its line number. It also
    // means that a value cannot run on over the next line.
    std::istringstream one(trimmed);
    const std::vector<CLI::ConfigItem> items = reader.from_config(one);
    // One line must give one plain key. A dotted key such as a.b = 1 comes back with parents, as a
    // key inside a section, and is refused like other malformed lines.
    if (items.size() != 1 || !items.front().parents.empty()) {
      throw ConfigFileError{where + "'" + trimmed + "' is not a line 'key = value'"};
    }
    const CLI::ConfigItem& item = items.front();
    // The key is checked here against the table, so the parser later sees known options only.
    // Those that make sense for a single run, such as --replay, are known but not configurable,
    // and get a message of their own.
    const Spec* spec = find_spec(item.name);
    if (spec == nullptr) throw ConfigFileError{where + "unknown key '" + item.name + "' (see flipbook --help)"};
    if (!spec->configurable) {
      throw ConfigFileError{where + item.name + " is an option of the command line only, not of the configuration"};
    }
    ConfigEntry entry{number, item.name, {}};
    // An array becomes one text: ["w=up", "a=left"] gives "w=up a=left", which is the form map-key
    // takes on the command line.
    for (const std::string& input : item.inputs) entry.value += (entry.value.empty() ? "" : " ") + input;
    entries.push_back(std::move(entry));
  }
  return entries;
}

// One word with "=", not two. A flag would not take a separate word: "--mute false" would leave
// "false" as a DATA argument. It also keeps a value with spaces or a leading dash attached to its
// key.
std::vector<std::string> entry_arguments(const ConfigEntry& entry) { return {"--" + entry.key + "=" + entry.value}; }

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// The configuration in effect, as a file that reads back to it.
std::string print_config(const FlipbookCommand& command, const fs::path& config_path) {
  const sdl::PlayerOptions& p = command.player;
  std::string out =
      "# flipbook's configuration: one \"key = value\" a line, each key a long option\n"
      "# of flipbook (see flipbook --help); '#' or ';' starts a comment, and the\n"
      "# command line overrides what is set here. flipbook reads\n"
      "# " +
      (config_path.empty() ? std::string("no file by default (neither XDG_CONFIG_HOME nor HOME is set)")
                           : config_path.string()) +
      "\n"
      "# (or the file --config names); a headless run reads none.\n";
  out += command.config_read
             ? "# These settings were read from " + command.config_read->string() + " and the command line.\n"
             : std::string("# No configuration file was read; these are the defaults and the command line.\n");
  // With both --sharp and --integer given, the command holds integer only, so the output says
  // sharp = false and integer = true. Read back, that has the same effect.
  const bool sharp = p.scale_mode == sdl::ScaleMode::sharp;
  for (const Spec& spec : specs()) {
    if (!spec.configurable) continue;
    std::string help = spec.help;
    if (help.size() > 4 && help.ends_with(" (c)")) help.resize(help.size() - 4);
    // 76 characters and the "# " before them keep the lines within 78. A comment sign follows each
    // line break, or the rest of the help would be read as settings.
    out += "\n# " + join(wrap(help, 76), "\n# ") + "\n";
    const std::string key(spec.name);
    std::string value;
    if (key == "no-auto-swap") value = command.floppy.auto_swap ? "false" : "true";
    if (key == "scale") {
      // --scale starts at 1, so 0 can only mean that none was set. Writing "scale = 0" would give
      // a file that is refused when read; the line is written as a comment instead, and the
      // default stays in force.
      if (p.scale == 0) {
        out += "# scale = 2\n";
        continue;
      }
      value = std::to_string(p.scale);
    }
    if (key == "fullscreen") value = p.fullscreen ? "true" : "false";
    if (key == "sharp") value = sharp ? "true" : "false";
    if (key == "integer") value = p.scale_mode == sdl::ScaleMode::integer ? "true" : "false";
    if (key == "mute") value = p.mute ? "true" : "false";
    if (key == "volume") value = std::to_string(p.volume_percent);
    if (key == "capture-dir") {
      // An empty folder would likewise be refused on reading, so an example is written as a
      // comment.
      if (p.capture_dir.empty()) {
        out += "# capture-dir = ~/captures  (none now: neither XDG_DATA_HOME nor HOME is set)\n";
        continue;
      }
      value = quoted(p.capture_dir.string());
    }
    if (key == "save-dir") {
      if (p.save_dir.empty()) {
        out += "# save-dir = ~/saves  (none now: neither XDG_DATA_HOME nor HOME is set)\n";
        continue;
      }
      value = quoted(p.save_dir.string());
    }
    if (key == "screenshot-4x3") value = p.screenshot_4x3 ? "true" : "false";
    // Quoted because the pairs hold spaces and "=" signs, and have to come back from the reader as
    // one value.
    if (key == "map-key") value = quoted(common::format_key_map(p.bindings.keys));
    if (key == "map-pad") value = quoted(common::format_pad_map(p.bindings.pad));
    if (key == "joystick") value = p.joystick ? "true" : "false";
    if (key == "vga") value = p.refresh == platform::RefreshRate::vga_70hz ? "true" : "false";
    // Finds the action this key belongs to, if it is one of the key settings; for the other keys
    // no name matches and the value set above stays.
    for (const common::HostActionInfo& action : common::host_actions()) {
      if (key == action.setting) value = quoted(common::format_chords(p.bindings.keys_for(action.action)));
    }
    out += key + " = " + value + "\n";
  }
  return out;
}

}  // namespace

// An unset variable and an empty one both become an empty string, so the rest of the code has a
// single case to handle.
Environment Environment::from_process() {
  auto variable = [](const char* name) {
    const char* v = std::getenv(name);
    return v == nullptr ? std::string() : std::string(v);
  };
  std::string home = variable("HOME");
  // Without HOME, the home folder of the user's account, as the C library
  // and the desktop's own programs find it.
  if (home.empty()) {
    // getpwuid() returns null for a user without an account entry, and otherwise a pointer to
    // storage that a later call may overwrite, so the folder is copied at once. When this fails
    // too, home stays empty and the default folders may come out empty.
    if (const passwd* account = ::getpwuid(::getuid()); account != nullptr && account->pw_dir != nullptr) {
      home = account->pw_dir;
    }
  }
  return Environment{variable("XDG_CONFIG_HOME"), variable("XDG_DATA_HOME"), home};
}

namespace {

// An XDG base folder: the variable when it holds an absolute path (a
// relative one is ignored, as the XDG base directory rules ask), else the
// folder under the home folder; nothing when neither is absolute, so that
// nothing is read or written relative to the current directory.
fs::path xdg_base(const std::string& variable, const std::string& home, const fs::path& under_home) {
  // With "conf" in the variable and "/home/u" as home, the variable is passed over and ".config"
  // gives "/home/u/.config".
  if (!variable.empty() && fs::path(variable).is_absolute()) return variable;
  if (!home.empty() && fs::path(home).is_absolute()) return fs::path(home) / under_home;
  return {};
}

}  // namespace

fs::path default_config_path(const Environment& env) {
  const fs::path base = xdg_base(env.xdg_config_home, env.home, ".config");
  // An empty base is returned as it is. Adding to it would give the relative path
  // "flipbook/flipbook.conf", and the file would be looked for in the current directory. The two
  // functions below follow the same rule.
  return base.empty() ? base : base / "flipbook" / "flipbook.conf";
}

fs::path default_capture_dir(const Environment& env) {
  const fs::path base = xdg_base(env.xdg_data_home, env.home, fs::path(".local") / "share");
  return base.empty() ? base : base / "flipbook" / "captures";
}

fs::path default_save_dir(const Environment& env) {
  const fs::path base = xdg_base(env.xdg_data_home, env.home, fs::path(".local") / "share");
  return base.empty() ? base : base / "flipbook" / "saves";
}

std::string flipbook_help() {
  // Nothing is parsed here; the options just need something to be bound to, and it has to last
  // until the text is made.
  Raw raw;
  return make_app(raw, true).cli->help();
}

FlipbookCommand parse_flipbook_command(std::span<const std::string> args_given, const Environment& env) {
  FlipbookCommand command;
  const std::vector<std::string> args(args_given.begin(), args_given.end());
  // Returns a copy of the command with the error in it, so a caller can write "return fail(...)".
  // What was set before, such as config_read, stays in the copy.
  auto fail = [&command](const std::string& message) {
    command.action = FlipbookCommand::Action::exit;
    command.exit_code = 2;
    command.error = message;
    return command;
  };
  Raw cli;
  try {
    // The command line is tried on its own before a file is opened. Its mistakes are then not
    // blamed on the file, and --help and --version work even when the configuration is broken. The
    // command filled here is thrown away.
    parse_raw(args, cli);
    check_command_line(args, cli);
    FlipbookCommand alone;
    apply(cli, env, alone);
  } catch (const CLI::CallForHelp&) {
    command.output = flipbook_help();
    return command;
  } catch (const CLI::CallForVersion&) {
    command.output = "flipbook " + std::string(common::flipbook_version()) + "\n";
    return command;
  } catch (const UsageError& e) {
    return fail(e.message());
  }

  const bool headless = cli.given.count("headless") != 0 && cli.flags.find("headless")->second;
  std::vector<std::string> combined = args;
  // A headless run takes nothing from the file, so its result does not depend on the settings of
  // whoever starts it.
  if (!headless && !(cli.given.count("no-config") != 0 && cli.flags.find("no-config")->second)) {
    const bool named = cli.given.count("config") != 0;
    const fs::path path = named ? fs::path(cli.values.find("config")->second) : default_config_path(env);
    try {
      // The default path is empty when there is no home or XDG folder; it then counts as no file.
      // The second argument makes a missing file an error only if --config named it.
      if (const auto entries = path.empty() ? std::nullopt : read_config(path, named)) {
        command.config_read = path;
        std::vector<std::string> from_file;
        for (const ConfigEntry& entry : *entries) {
          // Each line alone first, so that a bad one is named by its line.
          Raw one;
          FlipbookCommand scratch;
          try {
            parse_raw(entry_arguments(entry), one);
            apply(one, env, scratch);
          } catch (const UsageError& e) {
            std::string text = e.text;
            if (!e.option.empty()) text = entry.key + " " + e.text;
            return fail(path.string() + ":" + std::to_string(entry.line) + ": " + text);
          }
          // A relative folder would be taken from wherever the player is
          // started (a checkout, the desktop's folder): the file names one
          // that is always the same.
          if (entry.key == "capture-dir" && !scratch.player.capture_dir.is_absolute()) {
            return fail(path.string() + ":" + std::to_string(entry.line) +
                        ": capture-dir wants an absolute folder or one under ~/, not '" + entry.value + "'");
          }
          const auto arguments = entry_arguments(entry);
          from_file.insert(from_file.end(), arguments.begin(), arguments.end());
        }
        // The front is what makes the command line win: with volume = 30 in the file and --volume
        // 70 typed, the words are --volume=30 --volume 70, and the last counts. It also keeps the
        // settings ahead of a "--", after which they would be taken as data.
        combined.insert(combined.begin(), from_file.begin(), from_file.end());
      }
    } catch (const ConfigFileError& e) {
      return fail(e.message);
    }
  }

  // Without settings from a file the command line was read above, whole.
  Raw raw;
  try {
    // Each setting of the file adds exactly one word, so equal sizes mean that there were none and
    // the first parse can be used again. It is moved from, so cli must not be read after this.
    if (combined.size() == args.size()) {
      raw = std::move(cli);
    } else {
      parse_raw(combined, raw);
    }
    apply(raw, env, command);
  } catch (const UsageError& e) {
    // Each line and the command line read alone: what is left is the two
    // together (a key of the file bound on the command line to another use).
    return fail((command.config_read ? command.config_read->string() + ": " : std::string()) + e.message());
  } catch (const CLI::Success&) {
    return fail("--help or --version in a configuration file");
  }
  // Comes after apply(), so that the output holds the file and the command line together, and
  // conflicts between them have been reported. --print-config is an option of the player, so a
  // headless run has been refused before this point.
  const bool print = raw.given.count("print-config") != 0 && raw.flags.find("print-config")->second;
  if (print) {
    command.action = FlipbookCommand::Action::exit;
    command.output = print_config(command, default_config_path(env));
    return command;
  }
  // The mode comes from the command line alone: --headless is not configurable, so a file cannot
  // change it.
  command.action = headless ? FlipbookCommand::Action::headless : FlipbookCommand::Action::play;
  return command;
}

}  // namespace flipbook::cli
