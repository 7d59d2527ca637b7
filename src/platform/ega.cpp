// The EGA's register reads, display memory, retrace timing, BIOS video
// services and screen captures.
#include "platform/ega.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/clock.h"
#include "platform/ports.h"

namespace flipbook::platform {

namespace {

// The palette registers mode 03h sets up: the 16 text colours.
constexpr Palette TEXT_MODE_PALETTE = DEFAULT_MODE_0D_PALETTE;
constexpr std::size_t PAGE_ROW_BYTES = 40;  // a row of mode 0Dh

// A plane byte's eight pixels, leftmost (bit 7) first, spread over the eight
// bytes of a word as they lie in memory: PIXEL_SPREAD[p][b], byte k holds bit
// 7 - k of b as bit p. The colour indices of eight pixels are then the OR of
// the four planes' words.
constexpr std::array<std::array<std::uint64_t, 256>, 4> PIXEL_SPREAD = [] {
  std::array<std::array<std::uint64_t, 256>, 4> table{};
  for (unsigned p = 0; p < 4; ++p) {
    for (unsigned b = 0; b < 256; ++b) {
      std::uint64_t word = 0;
      for (unsigned k = 0; k < 8; ++k) {
        const unsigned byte_in_word = std::endian::native == std::endian::little ? k : 7 - k;
        word |= static_cast<std::uint64_t>((b >> (7 - k)) & 1) << (8 * byte_in_word + p);
      }
      table[p][b] = word;
    }
  }
  return table;
}();

}  // namespace

Ega::Ega(RefreshRate refresh) {
  // EGA 200-line modes run the monitor at 60 Hz with 262 lines a frame, 16 of
  // them in vertical retrace; VGA's 70 Hz mode has 449 lines, 2 in retrace.
  if (refresh == RefreshRate::ega_60hz) {
    frame_period_fx_ = static_cast<std::uint64_t>(static_cast<double>(PIT_HZ) * FX_ONE / 60.0);
    retrace_length_fx_ = frame_period_fx_ * 16 / 262;
  } else {
    frame_period_fx_ = static_cast<std::uint64_t>(static_cast<double>(PIT_HZ) * FX_ONE / 70.086);
    retrace_length_fx_ = frame_period_fx_ * 2 / 449;
  }
  next_retrace_start_fx_ = frame_period_fx_;
}

// ---- Ports (the writes are in ega.h, inline) ------------------------------------

std::uint8_t Ega::read(std::uint16_t port, std::uint64_t now_fx) const {
  switch (port) {
    case ports::SEQUENCER_INDEX:
      return sequencer_index_;
    case ports::SEQUENCER_DATA:
      return sequencer_index_ == ports::SEQUENCER_MAP_MASK ? map_mask_ : 0;
    case ports::GRAPHICS_INDEX:
      return graphics_index_;
    case ports::GRAPHICS_DATA:
      return graphics_index_ == ports::GRAPHICS_READ_MAP_SELECT ? read_map_ : 0;
    case ports::CRTC_INDEX:
      return crtc_index_;
    case ports::CRTC_DATA:
      return crtc_[crtc_index_ & CRTC_REGISTERS];
    case ports::INPUT_STATUS_1:
      // The display is disabled during retrace too.
      return in_retrace(now_fx) ? ports::INPUT_STATUS_VERTICAL_RETRACE | ports::INPUT_STATUS_DISPLAY_DISABLED : 0x00;
    default:
      return 0xFF;
  }
}

// ---- Vertical retrace --------------------------------------------------------

// Once the events due have run, the last retrace that started is the one
// retrace_end_fx_ belongs to.
bool Ega::in_retrace(std::uint64_t now_fx) const {
  if (now_fx < next_retrace_start_fx_) return now_fx < retrace_end_fx_;
  // A start that is due and has not run yet. The events due run before the
  // status port is read, but the answer stays right without them.
  std::uint64_t phase = now_fx % frame_period_fx_;
  return now_fx >= frame_period_fx_ && phase < retrace_length_fx_;
}

void Ega::start_retrace() {
  retrace_end_fx_ = next_retrace_start_fx_ + retrace_length_fx_;
  next_retrace_start_fx_ += frame_period_fx_;
  ++retrace_count_;
  // The CRTC takes a new start address at the start of vertical retrace.
  std::uint16_t start =
      static_cast<std::uint16_t>((crtc_[ports::CRTC_START_ADDRESS_HIGH] << 8) | crtc_[ports::CRTC_START_ADDRESS_LOW]);
  if (start != latched_start_) {
    latched_start_ = start;
    touch_screen();
  }
}

// ---- Display memory ------------------------------------------------------------

void Ega::write_block(std::uint16_t offset, std::span<const std::uint8_t> bytes) {
  for (std::size_t p = 0; p < 4; ++p) {
    if ((map_mask_ & (1u << p)) == 0) continue;
    auto& plane = (*planes_)[p];
    std::size_t at = offset;
    std::size_t first = std::min(bytes.size(), VIDEO_PLANE_SIZE - at);
    std::copy_n(bytes.begin(), first, plane.begin() + static_cast<std::ptrdiff_t>(at));
    // Display memory addresses wrap at 64 KB.
    std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(first), bytes.end(), plane.begin());
  }
  touch_video_memory(offset, bytes.size());
}

void Ega::write_rows(std::uint16_t offset, std::uint16_t destination_stride, const std::uint8_t* source,
                     std::size_t source_stride, std::size_t row_bytes, std::size_t from, std::size_t to) {
  // Nothing else runs meanwhile, so the order of the planes does not matter.
  const unsigned mask = map_mask_;
  for (std::size_t p = 0; p < 4; ++p) {
    if ((mask & (1u << p)) == 0) continue;
    std::uint8_t* const plane = (*planes_)[p].data();
    const std::uint8_t* bytes = source + from * source_stride;
    for (std::size_t row = from; row < to; ++row, bytes += source_stride) {
      const auto at = static_cast<std::uint16_t>(offset + row * destination_stride);
      const std::size_t first = std::min(row_bytes, VIDEO_PLANE_SIZE - at);
      if (first == PAGE_ROW_BYTES) {
        std::memcpy(plane + at, bytes, PAGE_ROW_BYTES);  // the usual row, a copy of fixed size
        continue;
      }
      std::memcpy(plane + at, bytes, first);
      if (first < row_bytes) std::memcpy(plane, bytes + first, row_bytes - first);  // display memory wraps at 64 KB
    }
  }
  // The rows lie within the stretch from the first one's start to the last
  // one's end (all of it when the rows follow each other).
  touch_video_memory(static_cast<std::uint16_t>(offset + from * destination_stride),
                     (to - from - 1) * destination_stride + row_bytes);
}

void Ega::read_block(std::uint16_t offset, std::span<std::uint8_t> out) const {
  const auto& plane = (*planes_)[read_map_];
  std::size_t at = offset;
  std::size_t first = std::min(out.size(), VIDEO_PLANE_SIZE - at);
  std::copy_n(plane.begin() + static_cast<std::ptrdiff_t>(at), first, out.begin());
  std::copy_n(plane.begin(), out.size() - first, out.begin() + static_cast<std::ptrdiff_t>(first));
}

// ---- BIOS video services ---------------------------------------------------------

void Ega::set_mode(std::uint8_t mode) {
  if (mode == static_cast<std::uint8_t>(VideoMode::graphics_320x200)) {
    mode_ = VideoMode::graphics_320x200;
    for (auto& plane : *planes_) plane.fill(0);
    palette_regs_ = DEFAULT_MODE_0D_PALETTE;
  } else {
    // Every other mode request gives the 80 x 25 colour text mode.
    mode_ = VideoMode::text_80x25;
    palette_regs_ = TEXT_MODE_PALETTE;
  }
  map_mask_ = MAP_MASK_PLANES;
  read_map_ = 0;
  crtc_[ports::CRTC_START_ADDRESS_HIGH] = 0;
  crtc_[ports::CRTC_START_ADDRESS_LOW] = 0;
  latched_start_ = 0;
  touch_screen();
}

void Ega::set_palette(const Palette& palette) {
  palette_regs_ = palette;
  for (auto& v : palette_regs_) v &= 0x3F;
  touch_screen();
}

// ---- Screen capture ------------------------------------------------------------

void expand_plane_bytes(const std::uint8_t* p0, const std::uint8_t* p1, const std::uint8_t* p2, const std::uint8_t* p3,
                        std::size_t count, std::uint8_t* pixels) {
  // Eight pixels at a time.
  for (std::size_t at = 0; at < count; ++at, pixels += 8) {
    const std::uint64_t eight =
        PIXEL_SPREAD[0][p0[at]] | PIXEL_SPREAD[1][p1[at]] | PIXEL_SPREAD[2][p2[at]] | PIXEL_SPREAD[3][p3[at]];
    std::memcpy(pixels, &eight, sizeof eight);
  }
}

void Ega::capture(ScreenCapture& out) const {
  out.mode = mode_;
  out.start_address = latched_start_;
  out.palette = palette_regs_;
  if (mode_ == VideoMode::text_80x25) {
    out.pixels.fill(0);
    return;
  }
  // The bytes from the start up to the end of display memory, then (it
  // wraps at 64 KB) the rest from address 0.
  const std::size_t start = latched_start_;
  const std::size_t first = std::min(VISIBLE_BYTES, VIDEO_PLANE_SIZE - start);
  expand_plane_bytes(&(*planes_)[0][start], &(*planes_)[1][start], &(*planes_)[2][start], &(*planes_)[3][start], first,
                     out.pixels.data());
  expand_plane_bytes((*planes_)[0].data(), (*planes_)[1].data(), (*planes_)[2].data(), (*planes_)[3].data(),
                     VISIBLE_BYTES - first, out.pixels.data() + 8 * first);
}

void Ega::capture_planes(PlaneCapture& out) const {
  static_assert(PlaneCapture::BYTES == VISIBLE_BYTES);
  out.mode = mode_;
  out.start_address = latched_start_;
  out.palette = palette_regs_;
  if (mode_ == VideoMode::text_80x25) return;
  const std::size_t start = latched_start_;
  const std::size_t first = std::min(VISIBLE_BYTES, VIDEO_PLANE_SIZE - start);
  for (std::size_t p = 0; p < 4; ++p) {
    std::memcpy(out.planes[p].data(), &(*planes_)[p][start], first);
    std::memcpy(out.planes[p].data() + first, (*planes_)[p].data(), VISIBLE_BYTES - first);
  }
}

}  // namespace flipbook::platform
