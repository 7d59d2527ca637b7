#include "headless/screen_log_writer.h"

#include <cstring>
#include <utility>

#include "common/screen_image.h"

namespace flipbook::headless {

namespace {

constexpr std::size_t LANES = common::PICTURE_HASH_LANES;
// A batch being filled, the capture being made, the one before and the
// last picture handed over: the game's thread never waits for a slot (the
// writer reads none of them).
constexpr std::size_t SLOTS = LANES + 3;
// A batch's lines are 140 KB on average in a game of the demo, a few of
// them more than 300 KB; what one wrote past this is given back.
constexpr std::size_t KEPT_LINE_BYTES = 192 * 1024;
// The game's thread waits when this many batches, hashed by itself, still
// wait for the writer to write their lines (a writer kept off its core).
constexpr std::size_t MOST_QUEUED = 4;

}  // namespace

ScreenLogWriter::ScreenLogWriter(const std::filesystem::path& path) : file_(path) {
  for (std::size_t i = 0; i < SLOTS; ++i) {
    slots_.push_back(std::make_unique<Slot>());
    free_.push_back(static_cast<int>(SLOTS - 1 - i));
  }
  holds_.assign(SLOTS, 0);
  filling_ = std::make_unique<Batch>();
  for (std::size_t i = 0; i < LANES + 1; ++i) pictures_.push_back(std::make_unique<platform::PlaneCapture>());
  thread_ = std::thread([this] { work(); });
}

ScreenLogWriter::~ScreenLogWriter() { finish(); }

void ScreenLogWriter::Batch::clear() {
  pending.clear();
  pictures = 0;
  slots.clear();
  texts.clear();
  hashed = false;
  after_last = false;
  hash.clear();
  masks.clear();
}

bool ScreenLogWriter::same_picture(const Slot& a, const Slot& b) {
  if (a.graphics != b.graphics) return false;
  // memcmp: std::array's == compares the 32,000 bytes one at a time.
  static_assert(sizeof a.planes.planes == 4 * platform::PlaneCapture::BYTES);
  return a.graphics ? std::memcmp(a.planes.planes.data(), b.planes.planes.data(), sizeof a.planes.planes) == 0
                    : std::memcmp(a.text->data(), b.text->data(), sizeof *a.text) == 0;
}

int ScreenLogWriter::take_slot() {
  // SLOTS are enough for what this thread holds at once; one more is made
  // should they not be.
  if (free_.empty()) {
    slots_.push_back(std::make_unique<Slot>());
    holds_.push_back(0);
    free_.push_back(static_cast<int>(slots_.size() - 1));
  }
  const int taken = free_.back();
  free_.pop_back();
  holds_[static_cast<std::size_t>(taken)] = 1;
  return taken;
}

void ScreenLogWriter::let_go(int slot) {
  if (--holds_[static_cast<std::size_t>(slot)] == 0) free_.push_back(slot);
}

// What ScreenWatcher::changed does first: the picture bytes are compared
// with those of the capture before; only a picture that differs goes on to
// be hashed.
void ScreenLogWriter::capture(const platform::Pc& pc, double seconds) {
  if (current_ < 0) current_ = take_slot();
  Slot& capture = slot(current_);
  capture.graphics = pc.capture_planes(capture.planes);
  if (!capture.graphics) {
    if (text_capture_ == nullptr) text_capture_ = std::make_unique<platform::ScreenCapture>();
    if (capture.text == nullptr) capture.text = std::make_unique<common::TextPage>();
    pc.capture_screen(*text_capture_);
    *capture.text = text_capture_->text;
  }
  Pending p;
  p.seconds = seconds;
  p.start = capture.planes.start_address;
  p.palette = capture.planes.palette;
  p.mode = capture.planes.mode;
  // When the picture is the same, only the start, the palette or the mode
  // may have changed, and the slot takes the next capture.
  if (before_ < 0 || !same_picture(capture, slot(before_))) {
    p.new_picture = true;
    p.graphics = capture.graphics;
    if (capture.graphics) {
      filling_->slots.push_back(current_);
      ++holds_[static_cast<std::size_t>(current_)];  // the batch's, as well as this thread's as the capture before
    } else {
      filling_->texts.push_back(*capture.text);
    }
    if (before_ >= 0) let_go(before_);
    before_ = std::exchange(current_, -1);
    ++filling_->pictures;
  }
  filling_->pending.push_back(p);
  // A batch holds at most LANES new pictures, text pages among them.
  if (filling_->pictures == LANES) hand_over();
}

void ScreenLogWriter::hand_over() {
  std::unique_ptr<Batch> batch = std::exchange(filling_, nullptr);
  bool behind = false;
  {
    std::lock_guard lock(mutex_);
    behind = queue_.size() >= 2;
    if (!spare_.empty()) {
      filling_ = std::move(spare_.back());
      spare_.pop_back();
    }
    if (!behind && !spare_lines_.empty()) {
      batch->lines = std::move(spare_lines_.back());
      spare_lines_.pop_back();
    }
  }
  if (filling_ == nullptr) filling_ = std::make_unique<Batch>();
  const std::size_t count = batch->slots.size();
  if (behind) {
    // Two batches already wait for the writer, which is still at the one
    // before: this thread takes the hashing of the new one. With two waiting
    // the writer stays busy while this thread hashes; with one it ran out of
    // work while this thread hashed. (Taking it whenever the writer is busy
    // gave this thread, which also runs the game, the larger share.)
    std::vector<const platform::PlaneCapture*> pictures;
    for (int s : batch->slots) pictures.push_back(&slot(s).planes);
    batch->hash.resize(count);
    if (count > 0) common::plane_picture_hashes(pictures, batch->hash);
    batch->hashed = true;
    // The writer will not have these pictures.
    if (sent_last_ >= 0) let_go(std::exchange(sent_last_, -1));
  } else {
    // The lines that changed from the picture before: the last one handed
    // over for the first, when there is one.
    if (batch->lines == nullptr) batch->lines = std::make_unique<LineBuffer>(LANES, KEPT_LINE_BYTES);
    batch->masks.resize(count);
    batch->after_last = sent_last_ >= 0;
    for (std::size_t i = 0; i < count; ++i) {
      const int before = i > 0 ? batch->slots[i - 1] : sent_last_;
      append_changed_lines(before >= 0 ? &slot(before).planes : nullptr, slot(batch->slots[i]).planes, batch->masks[i],
                           *batch->lines);
    }
    if (count > 0) {
      if (sent_last_ >= 0) let_go(sent_last_);
      sent_last_ = batch->slots[count - 1];
      ++holds_[static_cast<std::size_t>(sent_last_)];
    }
  }
  for (int s : batch->slots) let_go(s);
  batch->slots.clear();
  {
    std::unique_lock lock(mutex_);
    batch_taken_.wait(lock, [this] { return queue_.size() < MOST_QUEUED; });
    queue_.push_back(std::move(batch));
  }
  work_ready_.notify_one();
}

std::string ScreenLogWriter::finish() {
  if (finished_) return error_;
  finished_ = true;
  if (!filling_->pending.empty()) hand_over();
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
    std::unique_ptr<Batch> batch;
    {
      std::unique_lock lock(mutex_);
      work_ready_.wait(lock, [this] { return finishing_ || !queue_.empty(); });
      if (queue_.empty()) return;
      batch = std::move(queue_.front());
      queue_.pop_front();
    }
    batch_taken_.notify_one();
    if (!batch->hashed) make_pictures(*batch);
    write(*batch);
    batch->clear();
    std::lock_guard lock(mutex_);
    if (batch->lines != nullptr) {
      batch->lines->clear();
      spare_lines_.push_back(std::move(batch->lines));
    }
    spare_.push_back(std::move(batch));
  }
}

// The batch's graphics pictures from their lines, each from the one before
// (the first from the last of the batch before, or whole), and their
// hashes. They take the places in the ring after that last one.
void ScreenLogWriter::make_pictures(Batch& batch) {
  const std::size_t count = batch.masks.size();
  std::vector<const platform::PlaneCapture*> pictures;
  const std::uint8_t* lines = batch.lines->data();
  const platform::PlaneCapture* before = batch.after_last ? pictures_[last_picture_].get() : nullptr;
  for (std::size_t i = 0; i < count; ++i) {
    last_picture_ = (last_picture_ + 1) % pictures_.size();
    platform::PlaneCapture& picture = *pictures_[last_picture_];
    lines = apply_changed_lines(before, batch.masks[i], lines, picture);
    pictures.push_back(&picture);
    before = &picture;
  }
  batch.hash.resize(count);
  if (count > 0) common::plane_picture_hashes(pictures, batch.hash);
}

// Decides each capture's line as ScreenWatcher::changed does, in order.
void ScreenLogWriter::write(const Batch& batch) {
  std::size_t next_hash = 0;
  std::size_t next_text = 0;
  for (const Pending& p : batch.pending) {
    if (p.new_picture) hash_ = p.graphics ? batch.hash[next_hash++] : common::text_page_hash(batch.texts[next_text++]);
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
