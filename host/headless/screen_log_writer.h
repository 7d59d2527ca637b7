// The screen log, written off the game's thread. The game's thread copies
// each retrace that may show a new picture into a slot of its own as
// display memory holds it (32,000 bytes of planes, Pc::capture_planes; a
// text page as a whole capture), compares it with the capture before
// (cheap, while both are in its caches) and adds it to a batch. A batch of
// sixteen changed pictures goes to a thread of its own as the lines of
// each picture that differ from the picture before (changed_lines.h; the
// first picture whole): that thread makes the pictures again in memory of
// its own, hashes them from their planes (common::plane_picture_hashes)
// and writes the lines in order: the same lines, byte for byte, as a
// common::ScreenWatcher over Pc::capture_screen on the game's thread would
// give. When two batches already wait for that thread, the game's thread
// hashes the new batch itself, from its slots, before it hands it over, so
// that the two share the work. The writer never reads the game's slots.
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
#include "common/screen_image.h"
#include "headless/changed_lines.h"
#include "platform/pc.h"

namespace flipbook::headless {

class ScreenLogWriter {
 public:
  // Opens the file (see finish) and starts the thread.
  explicit ScreenLogWriter(const std::filesystem::path& path);
  ~ScreenLogWriter();
  ScreenLogWriter(const ScreenLogWriter&) = delete;
  ScreenLogWriter& operator=(const ScreenLogWriter&) = delete;

  // Takes what the screen shows now, at `seconds`.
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
    // The picture differs from the one before: the next graphics picture
    // of the batch, or the next text page.
    bool new_picture = false;
    bool graphics = false;
  };
  struct Batch {
    std::vector<Pending> pending;
    std::size_t pictures = 0;             // new pictures, text pages too
    std::vector<int> slots;               // the game's thread's: its graphics pictures
    std::vector<common::TextPage> texts;  // its text pages, in order
    // Either the hashes of its graphics pictures, taken by the game's
    // thread, or the pictures as their changed lines, one mask each.
    bool hashed = false;
    // Its first picture is made from the last picture of the batch before
    // (the writer has it), not whole.
    bool after_last = false;
    std::vector<std::uint64_t> hash;
    std::vector<LineMask> masks;
    std::unique_ptr<LineBuffer> lines;
    void clear();
  };

  // A picture: in graphics mode its planes; in text mode its text page,
  // made when a text page first comes to the slot.
  struct Slot {
    platform::PlaneCapture planes;
    bool graphics = false;
    std::unique_ptr<common::TextPage> text;
  };
  static bool same_picture(const Slot& a, const Slot& b);

  // The game's thread's.
  Slot& slot(int slot) { return *slots_[static_cast<std::size_t>(slot)]; }
  int take_slot();
  void let_go(int slot);
  void hand_over();
  // The writer's thread's.
  void work();
  void make_pictures(Batch& batch);
  void write(const Batch& batch);

  common::OutputFile file_;

  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable batch_taken_;
  // Guarded by mutex_.
  std::deque<std::unique_ptr<Batch>> queue_;
  std::vector<std::unique_ptr<Batch>> spare_;  // written batches, their storage kept
  // Storage for the lines of the batches that wait for the writer or that
  // it works at: never more than three at once (with two waiting, the
  // game's thread hashes the next itself and hands over no lines).
  std::vector<std::unique_ptr<LineBuffer>> spare_lines_;
  bool finishing_ = false;

  // The game's thread's own: its slots (a batch's pictures, the capture
  // being made and the one before), how many hold each, the free ones.
  std::vector<std::unique_ptr<Slot>> slots_;
  std::vector<int> holds_;
  std::vector<int> free_;
  int current_ = -1;    // the slot it captures into
  int before_ = -1;     // the capture before, to compare with
  int sent_last_ = -1;  // the last picture handed over as lines, when the writer still has it
  std::unique_ptr<Batch> filling_;
  std::unique_ptr<platform::ScreenCapture> text_capture_;  // a text page is captured here first

  // The writer's thread's own: the pictures of the batch it hashes, made
  // from their lines, and the last of the batch before (a ring), and what
  // ScreenWatcher keeps.
  std::vector<std::unique_ptr<platform::PlaneCapture>> pictures_;
  std::size_t last_picture_ = 0;  // in pictures_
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
