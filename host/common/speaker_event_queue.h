// A lock-free queue from one producer thread to one consumer thread, of
// fixed capacity: all memory is set aside at construction, and push and pop
// neither allocate nor block, so the consumer can be an audio callback.
// The player's machine thread pushes speaker events; its audio callback
// pops them into the synthesiser.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

#include "platform/speaker.h"

namespace flipbook::common {

template <typename T>
class SpscQueue {
 public:
  // The capacity is rounded up to a power of two (at least 2).
  explicit SpscQueue(std::size_t capacity)
      : capacity_(round_up(capacity)), mask_(capacity_ - 1), slots_(std::make_unique<T[]>(capacity_)) {}

  SpscQueue(const SpscQueue&) = delete;
  SpscQueue& operator=(const SpscQueue&) = delete;

  // Producer side. False, and nothing stored, when the queue is full.
  bool push(const T& value) {
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    if (tail - cached_head_ == capacity_) {
      cached_head_ = head_.load(std::memory_order_acquire);
      if (tail - cached_head_ == capacity_) return false;
    }
    slots_[tail & mask_] = value;
    tail_.store(tail + 1, std::memory_order_release);
    return true;
  }

  // Consumer side. False, and `value` untouched, when the queue is empty.
  bool pop(T& value) {
    const std::size_t head = head_.load(std::memory_order_relaxed);
    if (head == cached_tail_) {
      cached_tail_ = tail_.load(std::memory_order_acquire);
      if (head == cached_tail_) return false;
    }
    value = slots_[head & mask_];
    head_.store(head + 1, std::memory_order_release);
    return true;
  }

  std::size_t capacity() const { return capacity_; }
  // A snapshot: exact only when neither side is busy.
  std::size_t size() const { return tail_.load(std::memory_order_acquire) - head_.load(std::memory_order_acquire); }
  bool empty() const { return size() == 0; }

 private:
  static std::size_t round_up(std::size_t capacity) {
    std::size_t size = 2;
    while (size < capacity) size *= 2;
    return size;
  }

  // The two sides' indexes live on cache lines of their own, so that they
  // do not slow each other down. They count up for ever and wrap.
  static constexpr std::size_t CACHE_LINE = 64;

  const std::size_t capacity_;
  const std::size_t mask_;
  const std::unique_ptr<T[]> slots_;
  alignas(CACHE_LINE) std::atomic<std::size_t> head_{0};  // next slot to pop; written by the consumer
  std::size_t cached_tail_ = 0;                           // the consumer's last look at tail_
  alignas(CACHE_LINE) std::atomic<std::size_t> tail_{0};  // next slot to fill; written by the producer
  std::size_t cached_head_ = 0;                           // the producer's last look at head_
};

using SpeakerEventQueue = SpscQueue<platform::SpeakerEvent>;

}  // namespace flipbook::common
