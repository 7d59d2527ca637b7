/*
 * Ties an input log to the data it was played on: the data's digest goes into the log's header
 * when recording starts and is compared again before a replay. Recorder opens its writer with that
 * header, and follow() hooks it to a schedule so that applied events reach write(). Write failures
 * are kept as text until finish() hands them over.
 */
#include "common/recording.h"

#include <utility>

#include "common/data_digest.h"
#include "common/version.h"

namespace flipbook::common {

InputLogHeader recording_header(const DataSet& data) {
  return InputLogHeader{std::string(flipbook_version()), data.digest()};
}

std::vector<std::string> recording_comments(std::string_view recorded_by, const DataSet& data, bool joystick,
                                            platform::RefreshRate refresh) {
  std::vector<std::string> comments{"recorded by " + std::string(recorded_by) + " from " + data.source().describe()};
  if (joystick) comments.emplace_back("a joystick was connected (a replay connects one by itself)");
  if (data.floppy() != nullptr && !data.source().auto_swap) {
    comments.emplace_back("the disks were changed by hand: replay with --no-auto-swap");
  }
  if (refresh == platform::RefreshRate::vga_70hz) comments.emplace_back("recorded with VGA timing: replay with --vga");
  return comments;
}

std::optional<std::string> check_recording(const DataSet& data, const std::optional<InputLogHeader>& header,
                                           std::string_view log_name) {
  // Accepted before the data is digested, so an unreadable data file does not matter to a log
  // without a header.
  if (!header) return std::nullopt;
  std::uint64_t digest = 0;
  try {
    digest = data.digest();
  } catch (const DataDigestError& e) {
    return std::string(e.what());
  }
  if (header->data_digest == digest) return std::nullopt;
  return std::string(log_name) + " was recorded on data " + format_digest(header->data_digest) + ", and this data is " +
         format_digest(digest) + "; --force plays it anyway";
}

Recorder::Recorder(const std::filesystem::path& path, const DataSet& data, std::string_view recorded_by, bool joystick,
                   platform::RefreshRate refresh)
    : writer_(path, recording_header(data), recording_comments(recorded_by, data, joystick, refresh)) {}

void Recorder::follow(InputSchedule& schedule) {
  // The callback holds a bare pointer to this Recorder, which must stay alive and in place while
  // the schedule applies events.
  schedule.on_applied = [this](const InputEvent& event) { write(event); };
}

void Recorder::write(const InputEvent& event) {
  // After one failed write later events are dropped, so the log has no gap in its middle and the
  // failure is reported once.
  if (!writing_) return;
  try {
    writer_.write(event);
  } catch (const InputLogError& error) {
    problems_.push_back(std::string(error.what()) + "; recording stopped at " + format_seconds(event.clock) +
                        " virtual seconds");
    writing_ = false;
  }
}

std::vector<std::string> Recorder::finish() {
  try {
    writer_.close();
  } catch (const InputLogError& error) {
    problems_.emplace_back(error.what());
  }
  return std::move(problems_);
}

}  // namespace flipbook::common
