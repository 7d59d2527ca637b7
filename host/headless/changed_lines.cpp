#include "headless/changed_lines.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace flipbook::headless {

namespace {

const std::uint8_t* line_of(const platform::PlaneCapture& picture, std::size_t k) {
  return picture.planes[k / LINES_PER_PLANE].data() + (k % LINES_PER_PLANE) * LINE_BYTES;
}

std::uint8_t* line_of(platform::PlaneCapture& picture, std::size_t k) {
  return picture.planes[k / LINES_PER_PLANE].data() + (k % LINES_PER_PLANE) * LINE_BYTES;
}

bool same_line(const std::uint8_t* a, const std::uint8_t* b) {
  // Eight words each, their differences ORed (the compiler makes it vector
  // code; memcmp would be a call a line).
  std::uint64_t differ = 0;
  for (std::size_t i = 0; i < LINE_BYTES; i += 8) {
    std::uint64_t x;
    std::uint64_t y;
    std::memcpy(&x, a + i, sizeof x);
    std::memcpy(&y, b + i, sizeof y);
    differ |= x ^ y;
  }
  return differ == 0;
}

}  // namespace

void append_changed_lines(const platform::PlaneCapture* before, const platform::PlaneCapture& picture, LineMask& mask,
                          LineBuffer& out) {
  mask.fill(0);
  std::uint8_t* to = out.room();
  std::size_t written = 0;
  for (std::size_t k = 0; k < PICTURE_LINES; ++k) {
    const std::uint8_t* line = line_of(picture, k);
    if (before != nullptr && same_line(line, line_of(*before, k))) continue;
    mask[k / 64] |= std::uint64_t{1} << (k % 64);
#if defined(__SSE2__)
    // Stored past the caches: the writer's thread read this buffer last, and
    // a store here would first fetch each line back from its core.
    for (std::size_t i = 0; i < LINE_BYTES; i += 16) {
      _mm_stream_si128(reinterpret_cast<__m128i*>(to + written + i),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + i)));
    }
#else
    std::memcpy(to + written, line, LINE_BYTES);
#endif
    written += LINE_BYTES;
  }
#if defined(__SSE2__)
  _mm_sfence();  // the stores above come before those that hand the buffer over
#endif
  out.grown(written);
}

const std::uint8_t* apply_changed_lines(const platform::PlaneCapture* before, const LineMask& mask,
                                        const std::uint8_t* lines, platform::PlaneCapture& picture) {
  for (std::size_t k = 0; k < PICTURE_LINES; ++k) {
    const bool changed = ((mask[k / 64] >> (k % 64)) & 1) != 0;
    const std::uint8_t* from = changed ? lines : line_of(*before, k);
    std::memcpy(line_of(picture, k), from, LINE_BYTES);
    if (changed) lines += LINE_BYTES;
  }
  return lines;
}

}  // namespace flipbook::headless
