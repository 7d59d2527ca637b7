// The keyboard controller's queue and port 60h.
#include "platform/keyboard_controller.h"

namespace flipbook::platform {

bool KeyboardController::push(std::uint8_t byte) {
  if (count_ == queue_.size()) return false;
  // The ring wraps: with `head_` 250 and 10 bytes waiting, the new one goes to slot 4.
  queue_[(head_ + count_) % queue_.size()] = byte;
  ++count_;
  return true;
}

// Call only once next_arrival_fx() is due: that guarantees a waiting byte, so `count_` cannot wrap
// below zero.
void KeyboardController::arrive(std::uint64_t now_fx) {
  output_ = queue_[head_];
  head_ = (head_ + 1) % queue_.size();
  --count_;
  output_full_ = true;
  next_arrival_fx_ = now_fx + BYTE_INTERVAL_FX;
}

}  // namespace flipbook::platform
