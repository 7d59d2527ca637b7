#include "headless/screen_log_writer.h"

#include <algorithm>
#include <utility>

#include "common/screen_image.h"

namespace flipbook::headless {

namespace {

constexpr std::size_t LANES = common::PICTURE_HASH_LANES;
// The writer holds at most a batch to hash and the capture before; the
// game's thread one to capture into; the rest let the game run on while a
// batch is hashed.
constexpr std::size_t SLOTS = 2 * LANES + 2;

bool same_picture(const platform::ScreenCapture& a, const platform::ScreenCapture& b) {
  if (a.mode != b.mode) return false;
  return a.mode == platform::VideoMode::text_80x25 ? a.text == b.text : a.pixels == b.pixels;
}

}  // namespace

ScreenLogWriter::ScreenLogWriter(const std::filesystem::path& path) : file_(path) {
  for (std::size_t i = 0; i < SLOTS; ++i) {
    slots_.push_back(std::make_unique<platform::ScreenCapture>());
    free_.push_back(static_cast<int>(SLOTS - 1 - i));
  }
  pending_.reserve(SLOTS);
  thread_ = std::thread([this] { work(); });
}

ScreenLogWriter::~ScreenLogWriter() { finish(); }

platform::ScreenCapture& ScreenLogWriter::slot() {
  if (current_ < 0) {
    std::unique_lock lock(mutex_);
    slot_free_.wait(lock, [this] { return !free_.empty(); });
    current_ = free_.back();
    free_.pop_back();
  }
  return *slots_[static_cast<std::size_t>(current_)];
}

void ScreenLogWriter::submit(double seconds) {
  slot();
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    queue_.push_back({seconds, std::exchange(current_, -1)});
    // The writer is woken for a batch's worth, not for every capture.
    wake = queue_.size() >= LANES;
  }
  if (wake) work_ready_.notify_one();
}

std::string ScreenLogWriter::finish() {
  if (finished_) return error_;
  finished_ = true;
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
  std::deque<Submitted> taken;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      work_ready_.wait(lock, [this] { return finishing_ || queue_.size() >= LANES; });
      taken.swap(queue_);
      if (taken.empty() && finishing_) break;
    }
    for (const Submitted& item : taken) see(item);
    taken.clear();
  }
  if (!to_hash_.empty() || !pending_.empty()) resolve();
}

void ScreenLogWriter::release(int slot) {
  {
    std::lock_guard lock(mutex_);
    free_.push_back(slot);
  }
  slot_free_.notify_one();
}

// What ScreenWatcher::changed does first: the picture bytes are compared
// with those of the capture before; only a picture that differs is hashed.
void ScreenLogWriter::see(const Submitted& item) {
  const platform::ScreenCapture& capture = *slots_[static_cast<std::size_t>(item.slot)];
  Pending p;
  p.seconds = item.seconds;
  p.start = capture.start_address;
  p.palette = capture.palette;
  p.mode = capture.mode;
  p.same_as_before = previous_slot_ >= 0 && same_picture(capture, *slots_[static_cast<std::size_t>(previous_slot_)]);
  if (!p.same_as_before) {
    if (capture.mode == platform::VideoMode::text_80x25) {
      p.hash = common::screen_hash(capture);
    } else {
      p.hash_slot = item.slot;
      to_hash_.push_back(item.slot);
    }
  }
  pending_.push_back(p);
  // The capture before is kept no longer, unless it waits for its hash.
  const int before = std::exchange(previous_slot_, item.slot);
  if (before >= 0 && std::find(to_hash_.begin(), to_hash_.end(), before) == to_hash_.end()) release(before);
  if (to_hash_.size() == LANES) resolve();
}

// Hashes the batch, then decides each pending capture's line as
// ScreenWatcher::changed does, in order.
void ScreenLogWriter::resolve() {
  std::vector<const common::Pixels*> pictures;
  for (int slot : to_hash_) pictures.push_back(&slots_[static_cast<std::size_t>(slot)]->pixels);
  std::vector<std::uint64_t> hashes(pictures.size());
  if (!pictures.empty()) common::picture_hashes(pictures, hashes);
  std::size_t next_hash = 0;
  for (const Pending& p : pending_) {
    if (!p.same_as_before) hash_ = p.hash_slot >= 0 ? hashes[next_hash++] : p.hash;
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
  pending_.clear();
  for (int slot : to_hash_) {
    if (slot != previous_slot_) release(slot);
  }
  to_hash_.clear();
}

}  // namespace flipbook::headless
