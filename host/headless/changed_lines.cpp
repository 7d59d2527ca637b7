#include "headless/changed_lines.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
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

std::size_t whole_pages(std::size_t bytes) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return (bytes + page - 1) / page * page;
}

}  // namespace

LineBuffer::LineBuffer(std::size_t pictures, std::size_t keep)
    : bytes_(whole_pages(pictures * PICTURE_LINES * LINE_BYTES)), keep_(whole_pages(keep)) {
  void* mapped = ::mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  storage_ = static_cast<std::uint8_t*>(mapped);
}

LineBuffer::~LineBuffer() { ::munmap(storage_, bytes_); }

void LineBuffer::clear() {
  // MADV_DONTNEED on private anonymous memory: the pages go, and come back
  // as zero pages when written again.
  if (written_ > keep_) ::madvise(storage_ + keep_, whole_pages(written_) - keep_, MADV_DONTNEED);
  written_ = std::min(written_, keep_);
  used_ = 0;
}

std::uint8_t* LineBuffer::room() {
  if (used_ + PICTURE_LINES * LINE_BYTES > bytes_) {
    throw std::length_error("LineBuffer: more pictures than it was made for");
  }
  return storage_ + used_;
}

void LineBuffer::grown(std::size_t bytes) {
  used_ += bytes;
  written_ = std::max(written_, used_);
}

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
    // a store here would first fetch each line back from its core. (The
    // mapping is page-aligned and the lines follow each other.)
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
