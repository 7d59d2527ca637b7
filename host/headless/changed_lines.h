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

#include "platform/pc.h"

namespace flipbook::headless {

// The four planes of a picture as 500 lines of 64 bytes, plane by plane.
inline constexpr std::size_t LINE_BYTES = 64;
inline constexpr std::size_t LINES_PER_PLANE = platform::PlaneCapture::BYTES / LINE_BYTES;
inline constexpr std::size_t PICTURE_LINES = 4 * LINES_PER_PLANE;
static_assert(LINES_PER_PLANE * LINE_BYTES == platform::PlaneCapture::BYTES, "a plane is whole lines");

// Bit k (of word k / 64) set: line k differs.
using LineMask = std::array<std::uint64_t, (PICTURE_LINES + 63) / 64>;

// The lines of up to `pictures` pictures, appended. Its storage is mapped
// once and not zeroed, so that only the pages written come into memory (a
// batch's lines are mostly a small part of its pictures), and what a large
// batch wrote past `keep` bytes is given back when it is emptied.
class LineBuffer {
 public:
  LineBuffer(std::size_t pictures, std::size_t keep);
  ~LineBuffer();
  LineBuffer(const LineBuffer&) = delete;
  LineBuffer& operator=(const LineBuffer&) = delete;

  void clear();
  std::size_t size() const { return used_; }
  const std::uint8_t* data() const { return storage_; }
  // Room for the lines of one more picture; the caller writes them and
  // calls grown.
  std::uint8_t* room();
  void grown(std::size_t bytes);

 private:
  std::uint8_t* storage_ = nullptr;
  std::size_t bytes_ = 0;  // mapped
  std::size_t keep_ = 0;   // kept when emptied, whole pages
  std::size_t used_ = 0;
  std::size_t written_ = 0;  // the most used since the pages past keep_ were given back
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
