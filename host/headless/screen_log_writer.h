// The screen log, written off the game's thread. The game's thread copies
// each retrace that may show a new picture into a slot as display memory
// holds it (32,000 bytes of planes, Pc::capture_planes; a text page as a
// whole capture), compares it with the capture before (cheap, while it is
// in its cache) and adds it to a batch; a batch of sixteen changed
// pictures goes to a thread of its own, which hashes them from their
// planes (common::plane_picture_hashes) and writes the lines in order:
// the same lines, byte for byte, as a common::ScreenWatcher over
// Pc::capture_screen on the game's thread would give. When two batches
// already wait for that thread, the game's thread hashes the new batch
// itself before it hands it over, so that the two share the work.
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
  // Opens the file (see finish) and starts the thread.
  explicit ScreenLogWriter(const std::filesystem::path& path);
  ~ScreenLogWriter();
  ScreenLogWriter(const ScreenLogWriter&) = delete;
  ScreenLogWriter& operator=(const ScreenLogWriter&) = delete;

  // Takes what the screen shows now, at `seconds`; waits while every slot
  // is in use.
  void capture(const platform::Pc& pc, double seconds);
  // Writes every line still to come and closes the file: the error (one
  // line naming the file), or empty. Later calls give the same.
  std::string finish();

 private:
  // A capture, waiting for its hash (and the hashes before it).
  struct Pending {
    double seconds = 0.0;
    std::uint16_t start = 0;
    platform::Palette palette{};
    platform::VideoMode mode = platform::VideoMode::text_80x25;
    int slot = -1;  // the capture, when its picture differs from the one before
  };
  struct Batch {
    std::vector<Pending> pending;
    std::vector<int> graphics;        // the slots of its changed graphics pictures, in order
    std::vector<std::uint64_t> hash;  // their hashes, once taken
    std::size_t slots = 0;            // the slots it holds, text pages too
  };

  // A picture: in graphics mode its planes; in text mode the whole
  // capture, made when a text page first comes to the slot.
  struct Slot {
    platform::PlaneCapture planes;
    bool graphics = false;
    std::unique_ptr<platform::ScreenCapture> text;
  };
  static bool same_picture(const Slot& a, const Slot& b);

  Slot& slot();
  void hash(Batch& batch) const;
  void hand_over(Batch batch);
  void work();
  void write(const Batch& batch);
  // A slot is free when neither thread holds it: the game's thread holds
  // its current one and the capture before; the writer's, those of the
  // batches handed over.
  void hold(int slot) { ++holds_[static_cast<std::size_t>(slot)]; }  // under mutex_
  bool let_go(int slot);                                             // under mutex_; true when it is free

  common::OutputFile file_;
  std::vector<std::unique_ptr<Slot>> slots_;

  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable slot_free_;
  // Guarded by mutex_.
  std::vector<int> free_;
  std::vector<int> holds_;
  std::deque<Batch> queue_;
  bool writer_busy_ = false;
  bool finishing_ = false;

  // The game's thread's own.
  int current_ = -1;  // the slot it captures into
  int before_ = -1;   // the capture before, to compare with
  Batch filling_;

  // The writer's thread's own: what ScreenWatcher keeps.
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
