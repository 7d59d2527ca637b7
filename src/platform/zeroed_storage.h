// ZeroedStorage<T>: a T of plain bytes on the heap, all zero, from calloc.
// Large blocks come from fresh pages of the kernel, which are zero already,
// so no page is touched until it is used: a run that never draws in
// graphics mode never faults in the video planes, and the first frame does
// not wait for hundreds of pages to be zeroed a second time (each first
// write to a page is a fault, several microseconds here).
#pragma once

#include <cstdlib>
#include <new>
#include <type_traits>

namespace flipbook::platform {

template <class T>
class ZeroedStorage {
  // calloc's zero bytes are the value of such a T (C++20: calloc creates it).
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                "ZeroedStorage holds plain bytes only");

 public:
  ZeroedStorage() : value_(static_cast<T*>(std::calloc(1, sizeof(T)))) {
    if (value_ == nullptr) throw std::bad_alloc();
  }
  ~ZeroedStorage() { std::free(value_); }
  ZeroedStorage(const ZeroedStorage&) = delete;
  ZeroedStorage& operator=(const ZeroedStorage&) = delete;

  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return value_; }
  const T* operator->() const { return value_; }

 private:
  T* value_;
};

}  // namespace flipbook::platform
