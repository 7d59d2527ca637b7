// Recordings: the input logs hosts write of what was played, headed by the
// line that names the flipbook and the data they were made on, and the check
// of a log's header against the data it is to be played on.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/input_log.h"
#include "common/machine.h"

namespace flipbook::common {

// The header of a recording made on `data` by this flipbook. A data file
// that cannot be read for the digest is a DataDigestError.
InputLogHeader recording_header(const DataSet& data);

// The comments under the header: what recorded it from which data ("the
// flipbook player", "flipbook --headless"), and what a replay needs to know
// (a joystick on the game port, disks changed by hand).
std::vector<std::string> recording_comments(std::string_view recorded_by, const DataSet& data, bool joystick);

// Whether a log with `header` may be played on `data`: nothing when it may
// (no header, as in a log written by hand, or the header names this data),
// else the one line that says why not, naming the log and both digests (or
// the data file that could not be read for the digest).
std::optional<std::string> check_recording(const DataSet& data, const std::optional<InputLogHeader>& header,
                                           std::string_view log_name);

}  // namespace flipbook::common
