// The player: the virtual PC in a window, in real time. The picture at every
// virtual retrace, the speaker through the audio device, the keyboard and a
// gamepad or joystick as the PC's, and virtual time held to the wall clock
// by sleeping.
//
// Input is taken at each retrace and applied one clock later, at an alarm,
// exactly as the headless host applies an input log; what --record writes
// is what was applied, so the headless host replays a recording to the same
// screens.
#pragma once

#include <filesystem>
#include <vector>

#include "common/input_log.h"
#include "platform/pc.h"
#include "sdl/picture_layout.h"

namespace flipbook::sdl {

struct PlayerOptions {
  std::filesystem::path data_dir;  // drive C:
  bool builtin_demo = false;       // drive C: holds the demo game built into flipbook instead
  // Play from these floppy disks in drive A: instead (the automatic changer
  // puts in the disk each prompt asks for, unless auto_swap is off).
  std::vector<std::filesystem::path> floppy_images;
  bool auto_swap = true;
  bool allow_missing = false;  // play floppies that lack files (--allow-missing)
  platform::RefreshRate refresh = platform::RefreshRate::ega_60hz;
  bool joystick = false;  // a stick on the game port even without a controller
  int scale = 0;          // window size in multiples of 320 x 240; 0 for the default
  bool fullscreen = false;
  ScaleMode scale_mode = ScaleMode::integer;
  bool mute = false;
  int volume_percent = 50;       // 0 to 100
  std::filesystem::path record;  // write the input applied as an input log
  bool replay = false;           // play replay_events instead of the keyboard and controllers
  std::vector<common::InputEvent> replay_events;
  std::filesystem::path screen_log;  // as the headless host writes it
  bool stats = false;                // say how the run went, at exit
};

// How long the program gets to return to DOS after the window was closed
// (Esc held for it) before the PC is switched off: 30 virtual seconds.
inline constexpr std::uint64_t SHUTDOWN_LIMIT_CLOCKS = 30ULL * platform::PIT_HZ;

// Plays until the program returns to DOS or the window is closed; gives
// the process's exit code: the program's own, 0 when the PC had to be
// switched off after a close, 2 when the player could not start.
int run_player(const PlayerOptions& options);

}  // namespace flipbook::sdl
