// flipbook: plays a data set, in a window (the player) or headless.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/floppy_set.h"
#include "common/input_log.h"
#include "common/version.h"
#include "headless/headless_host.h"
#include "player_loader.h"
#include "sdl/data_set_choice.h"
#include "sdl/player.h"

namespace {

constexpr const char* HELP = R"(usage: flipbook [OPTIONS]

Plays a Flipbook data set: the scene scripts (.gcl), animation streams (.rlc)
and fixed pictures of the game, from a folder. Without --headless it plays in
a window, in real time, with sound, the keyboard and a gamepad or joystick.

Data:
  --data DIR          the data set to play (default: the current directory, or
                      the built-in demo game when it holds no data set)
  --demo              play the demo game built into flipbook
)";

constexpr const char* HELP_AFTER_FLOPPY = R"(

The player (the default):
  --scale N           a window N times 320 x 240 pixels (default: the largest
                      N up to 3 that fits the screen); the window is resizable
  --fullscreen        start fullscreen
  --sharp             fill the window at 4:3: a nearest-texel upscale, then
                      bilinear (default: whole multiples of 320 x 240, sharp
                      square pixels, black borders)
  --mute              no sound
  --volume N          the speaker's volume, 0 to 100 (default 50)
  --replay FILE       play the input log FILE in the window; the keyboard and
                      controllers are not read (a log recorded on other data
                      is refused: see --force)
  --stats             at exit, say how it went: frames shown a second, late
                      frames, audio underruns, CPU time, the time to the
                      first picture, the time from a key to its tone
  Keys the player keeps for itself (the game never sees them):
    F11               fullscreen on and off
    F12               a PNG of the screen: flipbook-0001.png, ... in the
                      current directory
    Pause             from floppies: the disk chooser for drive A:, on the
                      disk after the one in the drive. In it (the game sees
                      none of these keys): Pause, Right, Up, Space, + the
                      next disk (after the last, the empty drive); Left,
                      Down, Backspace, - the one before; digits a disk by
                      its number (0: empty); Enter puts it in; Esc leaves
                      the drive as it is. The window's top-right corner
                      shows the drive ("A: 3", "A: empty"), in yellow while
                      a prompt asks for another disk; a recording holds the
                      changes as insert N / eject
    closing the window  ends the game in order: Esc is held for it until it
                      returns to DOS (at most 30 virtual seconds, unseen; a
                      disk prompt gets the disk it asks for)
  Every other key of a PC keyboard is the PC's, with its typematic repeats
  (the arrows are the keypad's). A gamepad's left stick and d-pad, or a
  joystick's first axes and hat, are the game port's stick; A and B, or a
  joystick's first two buttons, are its buttons.

Running headless (no window, full speed; for tests and tools):
  --headless          run without a window until the program returns to DOS
  --seconds N         stop after N seconds of virtual time
  --input FILE        play the input log FILE (see README: input logs)
  --frames DIR        write a PNG of every changed picture into DIR
  --png-at T1,T2,...  write a PNG of the screen at these virtual times
  --png-dir DIR       where --png-at writes (default: the current directory)
  --trace FILE        write one line per game event
  --trace-limit BYTES  stop the trace before it grows past BYTES (default
                      268435456, 256 MiB, some thousand whole games); its
                      last line then says "trace-limit", and so does
                      standard error
  --wav FILE          write the speaker's sound, 48 kHz 16-bit mono

Both:
  --record FILE       write the input played as an input log, its first line
                      naming the data it was recorded on: the player, all it
                      does; headless, the log of --input as it was applied
  --screen-log FILE   write a line each time the picture on screen changes:
                      <virtual seconds> <CRTC start hex> <17 palette bytes hex> <FNV-1a hash>
  --joystick          a joystick is connected to the game port (headless: moved
                      by the input log, and connected without this option when
                      the log has stick or button lines; the player: even with
                      no controller)
  --vga               70 Hz VGA retrace timing instead of 60 Hz EGA timing
  --force             play an input log (--input, --replay) even when its
                      header says it was recorded on other data

  --help              show this text
  --version           show flipbook's version (as recordings carry it)

Exit code: the program's own when it returns to DOS, 0 when --seconds stopped
it first or the PC had to be switched off after the window closed, 2 with a
message for a problem with the options, the data set or an input log, or an
output file (a recording among them) that could not be written whole.
)";

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "flipbook: %s\n", message.c_str());
  std::exit(2);
}

// What --help and --version print is their output: one that cannot be
// written whole (a full disk, a closed pipe) is a failure.
int stdout_written() {
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return 0;
  std::fprintf(stderr, "flipbook: standard output: cannot be written: %s\n", std::strerror(errno));
  return 2;
}

double parse_seconds(std::string_view option, const std::string& text) {
  auto clock = flipbook::common::clock_from_seconds_text(text);
  if (!clock) fail(std::string(option) + " wants a time in seconds, not '" + text + "'");
  return static_cast<double>(*clock) / flipbook::platform::PIT_HZ;
}

int parse_int(std::string_view option, const std::string& text, int low, int high) {
  int value = 0;
  std::size_t used = 0;
  try {
    value = std::stoi(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used == 0 || used != text.size() || value < low || value > high) {
    fail(std::string(option) + " wants a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
         ", not '" + text + "'");
  }
  return value;
}

struct Log {
  std::vector<flipbook::common::InputEvent> events;
  std::optional<flipbook::common::InputLogHeader> header;
};

Log read_log(const std::string& path) {
  try {
    return {flipbook::common::read_input_log(path), flipbook::common::read_input_log_header(path)};
  } catch (const flipbook::common::InputLogError& e) {
    fail(e.what());
  }
}

int run_headless(flipbook::headless::HeadlessOptions& options) {
  const flipbook::common::DataSource source = options.data_source();
  if (source.kind == flipbook::common::DataSource::Kind::folder && !std::filesystem::is_directory(source.folder)) {
    fail(source.folder.string() + ": no such folder");
  }
  auto result = flipbook::headless::run_headless(options);
  for (const auto& e : result.errors) std::fprintf(stderr, "flipbook: %s\n", e.c_str());
  for (const auto& w : result.warnings) std::fprintf(stderr, "flipbook: %s\n", w.c_str());
  if (!result.started) return 2;
  if (!result.returned_to_dos) {
    std::fprintf(stderr, "flipbook: stopped after %.3f virtual seconds\n", result.seconds);
    return result.errors.empty() ? 0 : 2;
  }
  // An output that was not written whole is a failure, whatever the
  // program's exit code.
  return result.errors.empty() ? result.exit_code : 2;
}

}  // namespace

int main(int argc, char** argv) {
  flipbook::headless::HeadlessOptions headless_options;
  flipbook::sdl::PlayerOptions player_options;
  std::optional<std::filesystem::path> data;
  bool demo = false;
  bool headless = false;
  // The options of one mode only, to refuse them in the other.
  std::vector<std::string> headless_only;
  std::vector<std::string> player_only;
  // Logs are read once the options are known to fit together.
  std::string input_log;
  std::string replay_log;

  std::vector<std::string> args(argv + 1, argv + argc);
  flipbook::common::FloppyOptions floppy;
  for (std::size_t i = 0; i < args.size(); ++i) {
    try {
      if (auto used = flipbook::common::take_floppy_option(args, i, floppy)) {
        i += used - 1;
        continue;
      }
    } catch (const flipbook::common::FloppySetError& e) {
      fail(e.what());
    }
    const std::string& a = args[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) fail(a + " needs a value (see flipbook --help)");
      return args[++i];
    };
    if (a == "--help" || a == "-h") {
      std::fputs(HELP, stdout);
      std::fputs(flipbook::common::FLOPPY_OPTIONS_HELP, stdout);
      std::fputs(HELP_AFTER_FLOPPY, stdout);
      return stdout_written();
    } else if (a == "--version") {
      std::printf("flipbook %s\n", std::string(flipbook::common::flipbook_version()).c_str());
      return stdout_written();
    } else if (a == "--headless") {
      headless = true;
    } else if (a == "--data") {
      data = value();
    } else if (a == "--demo") {
      demo = true;
    } else if (a == "--screen-log") {
      headless_options.screen_log = value();
      player_options.screen_log = headless_options.screen_log;
    } else if (a == "--joystick") {
      headless_options.joystick_connected = true;
      player_options.joystick = true;
    } else if (a == "--force") {
      headless_options.force = true;
      player_options.force = true;
    } else if (a == "--vga") {
      headless_options.refresh = flipbook::platform::RefreshRate::vga_70hz;
      player_options.refresh = flipbook::platform::RefreshRate::vga_70hz;
    } else if (a == "--seconds") {
      headless_only.push_back(a);
      headless_options.seconds = parse_seconds(a, value());
    } else if (a == "--input") {
      headless_only.push_back(a);
      input_log = value();
    } else if (a == "--frames") {
      headless_only.push_back(a);
      headless_options.frames_dir = value();
    } else if (a == "--png-at") {
      headless_only.push_back(a);
      std::string list = value();
      std::size_t start = 0;
      while (start <= list.size()) {
        std::size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        headless_options.png_at.push_back(parse_seconds(a, list.substr(start, comma - start)));
        start = comma + 1;
      }
    } else if (a == "--png-dir") {
      headless_only.push_back(a);
      headless_options.png_dir = value();
    } else if (a == "--trace") {
      headless_only.push_back(a);
      headless_options.trace = value();
    } else if (a == "--trace-limit") {
      headless_only.push_back(a);
      const std::string text = value();
      std::size_t used = 0;
      unsigned long long bytes = 0;
      try {
        bytes = std::stoull(text, &used);
      } catch (const std::exception&) {
        used = 0;
      }
      if (used == 0 || used != text.size() || text[0] == '-') {
        fail("--trace-limit wants a number of bytes, not '" + text + "'");
      }
      headless_options.trace_limit_bytes = bytes;
    } else if (a == "--wav") {
      headless_only.push_back(a);
      headless_options.wav = value();
    } else if (a == "--scale") {
      player_only.push_back(a);
      player_options.scale = parse_int(a, value(), 1, 16);
    } else if (a == "--fullscreen") {
      player_only.push_back(a);
      player_options.fullscreen = true;
    } else if (a == "--sharp") {
      player_only.push_back(a);
      player_options.scale_mode = flipbook::sdl::ScaleMode::sharp;
    } else if (a == "--mute") {
      player_only.push_back(a);
      player_options.mute = true;
    } else if (a == "--volume") {
      player_only.push_back(a);
      player_options.volume_percent = parse_int(a, value(), 0, 100);
    } else if (a == "--record") {
      headless_options.record = value();
      player_options.record = headless_options.record;
    } else if (a == "--replay") {
      player_only.push_back(a);
      player_options.replay = true;
      replay_log = value();
    } else if (a == "--stats") {
      player_only.push_back(a);
      player_options.stats = true;
    } else {
      fail("unknown option '" + a + "' (see flipbook --help)");
    }
  }

  std::vector<std::filesystem::path> floppy_images;
  if (!floppy.disks.empty()) {
    if (data || demo) fail("--floppy plays from floppy disks; it cannot be used with --data or --demo");
    try {
      floppy_images = flipbook::common::resolve_floppy_disks(floppy.disks);
    } catch (const flipbook::common::FloppySetError& e) {
      fail(e.what());
    }
  }
  // The floppy disks, or the data set chosen (which says on standard error
  // what it plays, or why it cannot).
  auto choose_source = [&]() -> std::optional<flipbook::common::DataSource> {
    if (!floppy_images.empty()) {
      return flipbook::common::DataSource::from_floppy_disks(floppy_images, floppy.auto_swap);
    }
    return flipbook::sdl::choose_data_set(data, demo);
  };
  if (headless) {
    if (!player_only.empty()) {
      fail(player_only.front() + " is an option of the player, not of --headless" +
           (player_only.front() == "--replay" ? " (headless runs play a log with --input)" : ""));
    }
    headless_options.source = choose_source();
    if (!headless_options.source) return 2;
    if (!input_log.empty()) {
      Log log = read_log(input_log);
      headless_options.input = std::move(log.events);
      headless_options.input_header = log.header;
      headless_options.input_name = input_log;
    }
    return run_headless(headless_options);
  }
  if (!headless_only.empty()) {
    fail(headless_only.front() + " is an option of --headless, not of the player" +
         (headless_only.front() == "--input" ? " (the player plays a log with --replay)" : ""));
  }
  if (player_options.replay && !player_options.record.empty()) {
    fail("--record and --replay cannot be used together: a replay is already recorded");
  }
  if (player_options.replay) {
    Log log = read_log(replay_log);
    player_options.replay_events = std::move(log.events);
    player_options.replay_header = log.header;
    player_options.replay_name = replay_log;
  }
  auto source = choose_source();
  if (!source) return 2;
  player_options.source = *source;
  return flipbook::run_player_module(player_options);
}
