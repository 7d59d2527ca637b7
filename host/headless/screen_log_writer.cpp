#include "headless/screen_log_writer.h"

#include <cstring>
#include <utility>

#include "common/screen_image.h"

namespace flipbook::headless {

namespace {

constexpr std::size_t LANES = common::PICTURE_HASH_LANES;
// A batch being filled, a batch with the writer, two waiting for it and one
// that the game's thread has hashed meanwhile, and the game's thread's
// current capture and the one before: 2.6 MB of planes. The game's thread
// waits for a slot only when the writer is three batches behind.
constexpr std::size_t SLOTS = 5 * LANES + 2;

}  // namespace

ScreenLogWriter::ScreenLogWriter(const std::filesystem::path& path) : file_(path) {
  for (std::size_t i = 0; i < SLOTS; ++i) {
    slots_.push_back(std::make_unique<Slot>());
    free_.push_back(static_cast<int>(SLOTS - 1 - i));
  }
  holds_.assign(SLOTS, 0);
  thread_ = std::thread([this] { work(); });
}

ScreenLogWriter::~ScreenLogWriter() { finish(); }

bool ScreenLogWriter::same_picture(const Slot& a, const Slot& b) {
  if (a.graphics != b.graphics) return false;
  // memcmp: std::array's == compares the 32,000 bytes one at a time.
  static_assert(sizeof a.planes.planes == 4 * platform::PlaneCapture::BYTES);
  return a.graphics ? std::memcmp(a.planes.planes.data(), b.planes.planes.data(), sizeof a.planes.planes) == 0
                    : std::memcmp(a.text->text.data(), b.text->text.data(), sizeof a.text->text) == 0;
}

ScreenLogWriter::Slot& ScreenLogWriter::slot() {
  if (current_ < 0) {
    std::unique_lock lock(mutex_);
    slot_free_.wait(lock, [this] { return !free_.empty(); });
    current_ = free_.back();
    free_.pop_back();
    hold(current_);
  }
  return *slots_[static_cast<std::size_t>(current_)];
}

bool ScreenLogWriter::let_go(int slot) {
  if (--holds_[static_cast<std::size_t>(slot)] != 0) return false;
  free_.push_back(slot);
  return true;
}

// What ScreenWatcher::changed does first: the picture bytes are compared
// with those of the capture before; only a picture that differs goes on to
// be hashed.
void ScreenLogWriter::capture(const platform::Pc& pc, double seconds) {
  Slot& capture = slot();
  capture.graphics = pc.capture_planes(capture.planes);
  if (!capture.graphics) {
    if (capture.text == nullptr) capture.text = std::make_unique<platform::ScreenCapture>();
    pc.capture_screen(*capture.text);
  }
  Pending p;
  p.seconds = seconds;
  p.start = capture.planes.start_address;
  p.palette = capture.planes.palette;
  p.mode = capture.planes.mode;
  const bool same = before_ >= 0 && same_picture(capture, *slots_[static_cast<std::size_t>(before_)]);
  const int current = std::exchange(current_, -1);
  {
    std::lock_guard lock(mutex_);
    if (same) {
      // Only the start, the palette or the mode may have changed.
      let_go(current);
    } else {
      p.slot = current;
      hold(current);  // the batch's, as well as this thread's as the capture before
      if (before_ >= 0) let_go(before_);
      before_ = current;
    }
  }
  filling_.pending.push_back(p);
  if (p.slot >= 0) {
    if (capture.graphics) filling_.graphics.push_back(p.slot);
    // A batch holds at most LANES slots, text pages among them.
    if (++filling_.slots == LANES) hand_over(std::exchange(filling_, Batch{}));
  }
}

void ScreenLogWriter::hash(Batch& batch) const {
  std::vector<const platform::PlaneCapture*> pictures;
  for (int slot : batch.graphics) pictures.push_back(&slots_[static_cast<std::size_t>(slot)]->planes);
  batch.hash.resize(pictures.size());
  if (!pictures.empty()) common::plane_picture_hashes(pictures, batch.hash);
}

void ScreenLogWriter::hand_over(Batch batch) {
  bool behind = false;
  {
    std::lock_guard lock(mutex_);
    behind = queue_.size() >= 2;
  }
  // Two batches already wait for the writer, which is still at the one
  // before: this thread takes the hashing of the new one. With two waiting
  // the writer stays busy while this thread hashes; with one (as before) it
  // ran out of work while this thread hashed and idled a fifth of the run.
  // (Taking it whenever the writer is busy gave this thread, which also
  // runs the game, the larger share.)
  if (behind) hash(batch);
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(batch));
  }
  work_ready_.notify_one();
}

std::string ScreenLogWriter::finish() {
  if (finished_) return error_;
  finished_ = true;
  if (!filling_.pending.empty()) hand_over(std::exchange(filling_, Batch{}));
  {
    std::lock_guard lock(mutex_);
    finishing_ = true;
  }
  work_ready_.notify_one();
  thread_.join();
  file_.close();
  error_ = file_.error();
  return error_;
}

void ScreenLogWriter::work() {
  for (;;) {
    Batch batch;
    {
      std::unique_lock lock(mutex_);
      writer_busy_ = false;
      work_ready_.wait(lock, [this] { return finishing_ || !queue_.empty(); });
      if (queue_.empty()) return;
      batch = std::move(queue_.front());
      queue_.pop_front();
      writer_busy_ = true;
    }
    if (batch.hash.size() != batch.graphics.size()) hash(batch);
    write(batch);
    bool freed = false;
    {
      std::lock_guard lock(mutex_);
      for (const Pending& p : batch.pending) {
        if (p.slot >= 0 && let_go(p.slot)) freed = true;
      }
    }
    if (freed) slot_free_.notify_all();
  }
}

// Decides each capture's line as ScreenWatcher::changed does, in order.
void ScreenLogWriter::write(const Batch& batch) {
  std::size_t next_hash = 0;
  for (const Pending& p : batch.pending) {
    if (p.slot >= 0) {
      const Slot& picture = *slots_[static_cast<std::size_t>(p.slot)];
      hash_ = picture.graphics ? batch.hash[next_hash++] : common::screen_hash(*picture.text);
    }
    if (logged_any_ && hash_ == logged_hash_ && p.start == logged_start_ && p.palette == logged_palette_ &&
        p.mode == logged_mode_) {
      continue;
    }
    logged_any_ = true;
    logged_hash_ = hash_;
    logged_start_ = p.start;
    logged_palette_ = p.palette;
    logged_mode_ = p.mode;
    file_.write_line(common::screen_log_line(p.seconds, p.start, p.palette, hash_));
  }
}

}  // namespace flipbook::headless
