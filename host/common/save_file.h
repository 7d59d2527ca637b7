// Save files: a moment of a game kept as the data it was played on and the
// input that led there. The virtual PC is a pure function of its data and
// its input, so a save needs no picture of the machine: loading it replays
// the input from power-on, unseen and at full speed, to the saved moment
// (common/resume.h), and the game goes on from exactly the state it had.
//
//   # flipbook-save 1 0.1.0+3cce204a1b2c data=0123456789abcdef at=272.5000000
//   # saved by the flipbook player from the built-in demo game
//   # machine refresh=60 joystick=no auto-swap=yes
//   3.0000000 down enter
//   3.1000000 up enter
//   ...
//   # end events=2 check=89abcdef01234567
//
// The first line names the save format (1), the flipbook that wrote it, the
// data digest (common/data_digest.h) and the saved moment in virtual seconds
// since power-on. Comments follow: what saved it, then the machine the game
// ran on (its retrace rate, whether a stick was on the game port, whether
// the floppy changer put in the disks by itself), which a resumed run takes
// over since the run depends on them. The events are the input log of
// everything applied before the moment, written exactly as a recording
// writes them, so that a save is also an input log that --input plays. The
// last line counts the events and holds the FNV-1a 64 of every byte before
// it: a save cut short or changed anywhere is found and refused whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/input_log.h"
#include "common/machine.h"
#include "platform/pc.h"

namespace flipbook::common {

// A save file that cannot be read, or is damaged, cut short or not a save;
// the message names the file and the problem.
struct SaveFileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

inline constexpr int SAVE_FORMAT = 1;

struct SaveFile {
  std::string version;  // the flipbook that wrote it
  std::uint64_t data_digest = 0;
  std::uint64_t at_clock = 0;  // the saved moment, timer input clocks since power-on
  platform::RefreshRate refresh = platform::RefreshRate::ega_60hz;
  bool joystick = false;           // a stick on the game port
  bool auto_swap = true;           // floppies: the changer put in each disk a prompt asked for
  std::string saved_by;            // "the flipbook player", "flipbook --headless"; a comment
  std::string source;              // what the data was (DataSource::describe); a comment
  std::vector<InputEvent> events;  // applied before at_clock, in clock order
  friend bool operator==(const SaveFile&, const SaveFile&) = default;
};

// A save of a game on `data` with `config`, made by this flipbook: the
// events of `applied` before `at_clock`, in the order given (the order they
// were applied). A data file that cannot be read for the digest is a
// DataDigestError.
SaveFile make_save(const DataSet& data, const MachineConfig& config, std::string_view saved_by,
                   std::span<const InputEvent> applied, std::uint64_t at_clock);

// The whole file's text.
std::string format_save_file(const SaveFile& save);
// Reads a save's text; anything that is not a whole save file of a format
// this flipbook reads is a SaveFileError naming `name`.
SaveFile parse_save_file(std::string_view text, std::string_view name);
SaveFile read_save_file(const std::filesystem::path& path);
// Writes the save so that the file at `path` is either the old one or the
// whole new one, never a part: to a temporary file beside it, flushed to
// the disk, then renamed over it. Creates the folder. A SaveFileError names
// the file and what failed.
void write_save_file(const std::filesystem::path& path, const SaveFile& save);

// Whether `save` may be resumed on `data`: nothing when it may, else the
// line that says why not, naming the save and both digests (or the data
// file that could not be read for the digest). Unlike a recording, a save
// of other data is never played: its moment would not be that data's.
std::optional<std::string> check_save_data(const DataSet& data, const SaveFile& save, std::string_view name);

// The input of a game resumed from `save` that goes on with `log` (whose
// times count from power-on, as every input log's): the save's events,
// then those of the log from the saved moment on. The log's earlier events
// are passed over: up to the moment, the save says what was played.
std::vector<InputEvent> resume_input(const SaveFile& save, std::span<const InputEvent> log);

// The machine a save's game ran on.
MachineConfig save_machine_config(const SaveFile& save);

// A moment as a player reads it: "4:32" (minutes:seconds), "1:02:05" past
// an hour.
std::string format_play_time(std::uint64_t clock);

}  // namespace flipbook::common
