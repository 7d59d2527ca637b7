// The screen log, written off the game's thread. The game's thread captures
// each retrace that may show a new picture into a slot (slot) and hands it
// over (submit); a thread of its own tells the changes, hashes the changed
// graphics pictures sixteen at a time (common::picture_hashes) and writes
// the lines in order: the same lines, byte for byte, as a
// common::ScreenWatcher on the game's thread would give.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/output_file.h"
#include "platform/pc.h"

namespace flipbook::headless {

class ScreenLogWriter {
 public:
  // Opens the file (see error()) and starts the thread.
  explicit ScreenLogWriter(const std::filesystem::path& path);
  ~ScreenLogWriter();
  ScreenLogWriter(const ScreenLogWriter&) = delete;
  ScreenLogWriter& operator=(const ScreenLogWriter&) = delete;

  // Where to capture the next picture; waits while every slot is in use.
  platform::ScreenCapture& slot();
  // Hands over the capture in slot(), taken at `seconds`.
  void submit(double seconds);
  // Writes every line still to come and closes the file: the error (one
  // line naming the file), or empty. Later calls give the same.
  std::string finish();

 private:
  struct Submitted {
    double seconds = 0.0;
    int slot = -1;
  };
  // A capture seen, waiting for its hash (and the hashes before it).
  struct Pending {
    double seconds = 0.0;
    std::uint16_t start = 0;
    platform::Palette palette{};
    platform::VideoMode mode = platform::VideoMode::text_80x25;
    bool same_as_before = false;  // the same picture bytes as the capture before
    int hash_slot = -1;           // a graphics picture to hash, in this slot
    std::uint64_t hash = 0;       // a text page's, taken at once
  };

  void work();
  void see(const Submitted& item);
  void resolve();
  void release(int slot);

  common::OutputFile file_;
  std::vector<std::unique_ptr<platform::ScreenCapture>> slots_;

  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable slot_free_;
  std::vector<int> free_;  // guarded by mutex_, as are the two below
  std::deque<Submitted> queue_;
  bool finishing_ = false;
  int current_ = -1;  // the game's thread's slot

  // The writer's thread's own.
  std::vector<Pending> pending_;
  std::vector<int> to_hash_;  // slots of pending_'s graphics pictures, in order
  int previous_slot_ = -1;    // the capture before, to compare with
  bool logged_any_ = false;
  std::uint64_t hash_ = 0;  // of the last picture seen
  std::uint64_t logged_hash_ = 0;
  std::uint16_t logged_start_ = 0;
  platform::Palette logged_palette_{};
  platform::VideoMode logged_mode_ = platform::VideoMode::text_80x25;

  std::thread thread_;
  bool finished_ = false;
  std::string error_;
};

}  // namespace flipbook::headless
