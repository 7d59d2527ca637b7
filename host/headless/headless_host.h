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

#include "common/data_drive.h"
#include "common/input_log.h"
#include "common/save_file.h"
#include "platform/pc.h"

namespace flipbook::headless {

inline constexpr std::uint64_t DEFAULT_TRACE_LIMIT_BYTES = 256ULL << 20;

struct HeadlessOptions {
  // What to play: `source` when it is set, else the floppy disks when any
  // are named, else the built-in demo game when asked for, else data_dir.
  std::optional<common::DataSource> source;
  std::filesystem::path data_dir;    // drive C:
  bool builtin_demo = false;         // drive C: holds the built-in demo game instead
  std::optional<double> seconds;     // stop after this much virtual time
  std::filesystem::path screen_log;  // one line per change of the picture
  // A PNG per changed picture. The folder is made when it does not exist
  // but its parent does; a name already there is replaced, never followed.
  std::filesystem::path frames_dir;
  std::vector<double> png_at;             // PNGs at these virtual times
  std::filesystem::path png_dir = ".";    // where --png-at writes (made as frames_dir)
  std::vector<common::InputEvent> input;  // what the player does
  // The input log's header, when it has one, and its name: a log recorded
  // on other data is refused (the run does not start), unless `force`.
  std::optional<common::InputLogHeader> input_header;
  std::string input_name = "the input log";
  bool force = false;
  std::filesystem::path wav;    // the speaker, 48 kHz 16-bit mono
  std::filesystem::path trace;  // game events
  // The trace stops before the line that would make it longer than this,
  // with a line that says so. 256 MiB: about a thousand whole games (a
  // game's trace is under 300 KB), reached in some four virtual minutes by
  // a script that loops on a traced event (about 1 MB a virtual second).
  std::uint64_t trace_limit_bytes = DEFAULT_TRACE_LIMIT_BYTES;
  // The input log played, event by event as each is applied, headed by the
  // flipbook version and the data digest (common/recording.h).
  std::filesystem::path record;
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

  // Write a save file of the run (common/save_file.h) at this virtual
  // moment: the input applied before it. The run must reach the moment.
  std::optional<std::uint64_t> save_at_clock;
  std::filesystem::path save_file;
  // Resume from this save: its input is played from power-on to its moment
  // unseen, then the events of `input` from that moment on (the earlier
  // ones are the save's to give); the machine is the save's (its retrace
  // rate, stick and disk changer). The screen log, the frames, the trace
  // and the WAV begin at the moment. A save of other data is refused.
  std::optional<common::SaveFile> resume;
  std::string resume_name = "the save file";

  common::DataSource data_source() const;
};

struct HeadlessResult {
  bool started = false;  // false: the data set, the input log or the recording was refused (see errors)
  int exit_code = 0;     // the program's, when it returned to DOS
  bool returned_to_dos = false;
  double seconds = 0.0;  // virtual time at the end
  std::uint64_t retraces = 0;
  // Why the run did not start, or files that could not be written (a
  // recording among them) whole.
  std::vector<std::string> errors;
  // What went as asked but should be told (a trace that reached its limit).
  std::vector<std::string> warnings;
};

HeadlessResult run_headless(const HeadlessOptions& options);

}  // namespace flipbook::headless
