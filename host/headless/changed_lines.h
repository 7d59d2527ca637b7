// A picture of planes as the lines of it that differ from the picture
// before: what the screen log's writer takes from the game's thread.
//
// Moving a cache line from one core to another costs far more than reading
// it where it was written, and the pictures that follow each other on the
// screen mostly keep the lines they had (about seven in ten of their 64-byte
// lines in a whole game of the demo). So the game's thread, which has both
// pictures in its caches, hands over only the lines that changed, and the
// writer's thread makes the picture again from its own copy of the one
// before, in memory that stays in its caches.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "platform/pc.h"

namespace flipbook::headless {

// The four planes of a picture as 500 lines of 64 bytes, plane by plane.
inline constexpr std::size_t LINE_BYTES = 64;
inline constexpr std::size_t LINES_PER_PLANE = platform::PlaneCapture::BYTES / LINE_BYTES;
inline constexpr std::size_t PICTURE_LINES = 4 * LINES_PER_PLANE;
static_assert(LINES_PER_PLANE * LINE_BYTES == platform::PlaneCapture::BYTES, "a plane is whole lines");

// Bit k (of word k / 64) set: line k differs.
using LineMask = std::array<std::uint64_t, (PICTURE_LINES + 63) / 64>;

// The lines of up to `pictures` pictures, appended. Its storage is taken
// once and not zeroed, so that only the pages written come into memory: a
// batch's lines are mostly a small part of its pictures.
class LineBuffer {
  // Its lines are stored 16 bytes at a time, aligned (see the .cpp).
  static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= 16);

 public:
  explicit LineBuffer(std::size_t pictures)
      : storage_(new std::uint8_t[pictures * PICTURE_LINES * LINE_BYTES]), pictures_(pictures) {}
  void clear() { used_ = 0; }
  std::size_t size() const { return used_; }
  const std::uint8_t* data() const { return storage_.get(); }
  // Room for the lines of one more picture; the caller writes them and
  // calls grown.
  std::uint8_t* room() {
    if (used_ + PICTURE_LINES * LINE_BYTES > pictures_ * PICTURE_LINES * LINE_BYTES) {
      throw std::length_error("LineBuffer: more pictures than it was made for");
    }
    return storage_.get() + used_;
  }
  void grown(std::size_t bytes) { used_ += bytes; }

 private:
  std::unique_ptr<std::uint8_t[]> storage_;
  std::size_t pictures_;
  std::size_t used_ = 0;
};

// Sets `mask` to the lines of `picture` that differ from those of `before`
// (every line when there is none before) and appends those lines to `out`,
// in order. `out` must have room for one more picture.
void append_changed_lines(const platform::PlaneCapture* before, const platform::PlaneCapture& picture, LineMask& mask,
                          LineBuffer& out);

// Makes the planes of `picture`: line k from `lines` where bit k of `mask`
// is set (they follow each other there), else from `before` (which may be
// null only when every bit is set). Returns the end of the lines it read.
const std::uint8_t* apply_changed_lines(const platform::PlaneCapture* before, const LineMask& mask,
                                        const std::uint8_t* lines, platform::PlaneCapture& picture);

}  // namespace flipbook::headless
