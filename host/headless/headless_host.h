// The headless host: the virtual PC at full speed with no window, scripted by
// an input log, writing what a tester needs (screen logs, PNGs, WAV, traces).
// Tests, benchmarks and demos drive it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/input_log.h"
#include "platform/pc.h"

namespace flipbook::headless {

struct HeadlessOptions {
  std::filesystem::path data_dir;         // drive C:
  bool builtin_demo = false;              // drive C: holds the built-in demo game instead
  std::optional<double> seconds;          // stop after this much virtual time
  std::filesystem::path screen_log;       // one line per change of the picture
  std::filesystem::path frames_dir;       // a PNG per changed picture
  std::vector<double> png_at;             // PNGs at these virtual times
  std::filesystem::path png_dir = ".";    // where --png-at writes
  std::vector<common::InputEvent> input;  // what the player does
  std::filesystem::path wav;              // the speaker, 48 kHz 16-bit mono
  std::filesystem::path trace;            // game events
  platform::RefreshRate refresh = platform::RefreshRate::ega_60hz;
  bool joystick_connected = false;  // a stick on the game port (also when `input` moves one)
  // Refuse a data set that lacks a file its scripts can reach (tests of
  // missing files turn this off).
  bool check_data_set = true;
  // Play a data set that lacks files, as the original program would (a
  // level whose stream cannot be opened ends at once); it is still checked,
  // and what is missing is said before play.
  bool allow_missing = false;
  // Play from these floppy disks in drive A: instead of data_dir: disk 1
  // first, each a FAT12 image or a folder with a LABEL file (see
  // common/floppy_set.h for turning the --floppy words into this list).
  // Disk 1 is in the drive at power-on; the input log's "insert N" and
  // "eject" change it.
  std::vector<std::filesystem::path> floppy_images;
  // Put the disk a prompt asks for into the drive, so that the input log
  // only has to type a key.
  bool auto_swap = true;
};

struct HeadlessResult {
  bool started = false;  // false: the data set was refused (see errors)
  int exit_code = 0;     // the program's, when it returned to DOS
  bool returned_to_dos = false;
  double seconds = 0.0;  // virtual time at the end
  std::uint64_t retraces = 0;
  std::vector<std::string> errors;  // files that could not be written
};

HeadlessResult run_headless(const HeadlessOptions& options);

}  // namespace flipbook::headless
