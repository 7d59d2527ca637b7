// The one way every host builds and runs the game: a data source loaded and
// checked into drives, a virtual PC over them, the Game, and the program run
// with the host's hooks until it returns to DOS or the host switches the PC
// off. Nothing here opens a window or writes a file; the only files read are
// those a folder or floppy source names (a source of files in memory reads
// none), so a host that is handed bytes builds the same machine.
//
//   auto data = common::DataSet::load(source, /*check=*/true, errors);
//   common::Machine machine(*data, {refresh, joystick});
//   machine.game().trace = &my_trace;          // before the run
//   common::RunOutcome outcome = machine.run(my_hooks);
//
// A run to a given moment is a host whose on_alarm switches the PC off at
// that clock (the headless host's --seconds); the run then ends with
// returned_to_dos false. A switched-off run cannot be resumed: the game's
// state lives on the stack of the program it runs. To go on from a moment
// (a rewind, a saved position), a host builds a new Machine over the same
// DataSet, replays the log into its InputSchedule unpaced and unseen up to
// that clock, and goes on from there in the same run.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/data_drive.h"
#include "platform/pc.h"

namespace flipbook::game {
struct Game;
}

namespace flipbook::common {

class FloppySet;
struct GameFiles;

// The data of a source, loaded and checked: drive C: (a folder or files in
// memory, a zip archive's among them) or the floppy set for drive A: (of
// image files, disk folders, or a zip archive's images).
class DataSet {
 public:
  // Loads `source`. With `check`, refuses a data set that lacks a file its
  // scripts can reach (common/data_set_check.h, common/floppy_set.h): a
  // game on it would end in a black screen or a silent loop. On failure
  // gives nothing and appends to `errors` why: a line, then one line per
  // problem, indented by two spaces (a zip archive that cannot be read, or
  // floppy disks that cannot, say why in one line).
  // `options.allow_missing` plays a set that only lacks files (a level whose
  // stream cannot be opened ends at once, as in the original program); what
  // is damaged but plays, and what is missing then, goes to
  // `options.warnings`, one line each.
  struct LoadOptions {
    bool allow_missing = false;
    std::vector<std::string>* warnings = nullptr;
  };
  static std::unique_ptr<DataSet> load(const DataSource& source, bool check, std::vector<std::string>& errors,
                                       const LoadOptions& options);
  static std::unique_ptr<DataSet> load(const DataSource& source, bool check, std::vector<std::string>& errors) {
    return load(source, check, errors, LoadOptions{});
  }

  DataSet(const DataSet&) = delete;
  DataSet& operator=(const DataSet&) = delete;
  ~DataSet();

  const DataSource& source() const { return source_; }
  // The floppy set in drive A:, or null when the data is drive C:.
  FloppySet* floppy() const { return floppy_.get(); }
  // Drive C:, or null when the game plays from floppies.
  platform::Drive* drive_c() const { return drive_c_.get(); }
  // The data digest (common/data_digest.h), taken the first time it is
  // asked for; a file that cannot be read then is a DataDigestError.
  std::uint64_t digest() const;

 private:
  explicit DataSet(DataSource source);

  DataSource source_;
  std::unique_ptr<platform::Drive> drive_c_;
  std::unique_ptr<FloppySet> floppy_;
  // A zip archive's files (or those a host was handed), which drive C: or
  // the floppy set is made of.
  std::unique_ptr<GameFiles> given_files_;
  std::vector<platform::MemoryFile> given_file_views_;
  mutable std::optional<std::uint64_t> digest_;
};

struct MachineConfig {
  platform::RefreshRate refresh = platform::RefreshRate::ega_60hz;
  bool joystick_connected = false;  // a stick on the game port, for the whole run
};

struct RunOutcome {
  bool returned_to_dos = false;  // false: the host switched the PC off first
  int exit_code = 0;             // the program's, when it returned to DOS
};

// A virtual PC at power-on with `data`'s drives attached (drive C: current,
// or drive A: with disk 1 in it and the floppy set told of the game's disk
// prompts) and the Game over it. The data outlives the machine; one machine
// at a time uses a DataSet, since the floppy set in it follows one game.
class Machine {
 public:
  Machine(DataSet& data, const MachineConfig& config);
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;
  ~Machine();

  platform::Pc& pc() { return *pc_; }
  const platform::Pc& pc() const { return *pc_; }
  game::Game& game() { return *game_; }
  DataSet& data() { return data_; }

  // Runs the program from power-on with `hooks` installed, until it returns
  // to DOS or a safe point finds the PC switched off (Pc::power_off); the
  // hooks are removed again before it returns. Once a machine.
  RunOutcome run(platform::HostHooks& hooks);

 private:
  DataSet& data_;
  std::unique_ptr<platform::Pc> pc_;
  std::unique_ptr<game::Game> game_;
};

}  // namespace flipbook::common
