// What the player is asked to do: a plain struct, free of SDL, so that the
// command line (host/cli) fills it in a program that does not link SDL and
// hands it to run_player (sdl/player.h).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/data_drive.h"
#include "common/input_log.h"
#include "common/key_bindings.h"
#include "common/save_file.h"
#include "platform/pc.h"
#include "sdl/picture_layout.h"

namespace flipbook::sdl {

inline constexpr int DEFAULT_VOLUME_PERCENT = 50;

struct PlayerOptions {
  // What to play: a folder or files in memory as drive C:, or floppy disks
  // in drive A: (the automatic changer puts in the disk each prompt asks
  // for, unless the source's auto_swap is off).
  common::DataSource source;
  platform::RefreshRate refresh = platform::RefreshRate::ega_60hz;
  bool joystick = false;  // a stick on the game port even without a controller
  int scale = 0;          // window size in multiples of 320 x 240; 0 for the default
  bool fullscreen = false;
  ScaleMode scale_mode = ScaleMode::exact_or_sharp;
  bool mute = false;                            // start with the sound off (the mute key turns it on)
  int volume_percent = DEFAULT_VOLUME_PERCENT;  // 0 to 100
  std::filesystem::path record;                 // write the input applied as an input log
  bool replay = false;                          // play replay_events instead of the keyboard and controllers
  std::vector<common::InputEvent> replay_events;
  // The replayed log's header, when it has one, and its name: a log
  // recorded on other data is refused, unless `force`.
  std::optional<common::InputLogHeader> replay_header;
  std::string replay_name;
  bool force = false;
  bool allow_missing = false;        // play a data set that only lacks files (--allow-missing)
  std::filesystem::path screen_log;  // as the headless host writes it
  bool stats = false;                // say how the run went, at exit

  // The player's own keys, the keys sent as others, the gamepad's buttons.
  common::KeyBindings bindings = common::KeyBindings::defaults();
  // Where the screenshot and save-recording keys write (created when first
  // needed).
  std::filesystem::path capture_dir;
  // Where the save slots are kept: a folder for each data set, named by its
  // data digest, with slot-1.save to slot-9.save in it (created when first
  // needed).
  std::filesystem::path save_dir;
  // Start at this save's moment (--resume), read and named by the caller.
  std::optional<common::SaveFile> resume;
  std::string resume_name;
  // Screenshots as the window shows the picture, at 4:3 (1280 x 960), instead
  // of the PC's own 320 x 200 (640 x 400 for the text screen).
  bool screenshot_4x3 = false;
  // Floppy sets dropped onto the window: the automatic changer on or off.
  bool drop_auto_swap = true;
};

}  // namespace flipbook::sdl
