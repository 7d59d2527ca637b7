// Recordings: the input logs hosts write of what was played, headed by the
// line that names the flipbook and the data they were made on, and the check
// of a log's header against the data it is to be played on.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/input_log.h"
#include "common/input_schedule.h"
#include "common/machine.h"

namespace flipbook::common {

// The header of a recording made on `data` by this flipbook. A data file
// that cannot be read for the digest is a DataDigestError.
InputLogHeader recording_header(const DataSet& data);

// The comments under the header: what recorded it from which data ("the
// flipbook player", "flipbook --headless"), and what a replay needs to know
// (a joystick on the game port, disks changed by hand, VGA timing).
std::vector<std::string> recording_comments(std::string_view recorded_by, const DataSet& data, bool joystick,
                                            platform::RefreshRate refresh = platform::RefreshRate::ega_60hz);

// Whether a log with `header` may be played on `data`: nothing when it may
// (no header, as in a log written by hand, or the header names this data),
// else the one line that says why not, naming the log and both digests (or
// the data file that could not be read for the digest).
std::optional<std::string> check_recording(const DataSet& data, const std::optional<InputLogHeader>& header,
                                           std::string_view log_name);

// A recording being made: the log file with its header and comments, and
// every event the host applies written to it as it is applied (the input
// schedule tells it), so that what is recorded is what was played.
class Recorder {
 public:
  // Creates the log. A file that cannot be created, or data that cannot be
  // read for its digest, is an error (std::runtime_error, naming the file).
  Recorder(const std::filesystem::path& path, const DataSet& data, std::string_view recorded_by, bool joystick,
           platform::RefreshRate refresh = platform::RefreshRate::ega_60hz);

  // From now on the events `schedule` applies are written down.
  void follow(InputSchedule& schedule);
  void write(const InputEvent& event);

  // Closes the log. Gives what went wrong with it, one line each: a write
  // that failed (the recording stopped there) or a failed close. Empty when
  // the recording is whole.
  std::vector<std::string> finish();

 private:
  InputLogWriter writer_;
  std::vector<std::string> problems_;
  bool writing_ = true;
};

}  // namespace flipbook::common
