// The EGA: four 64 KB planes of display memory, the registers the program
// programs (the Sequencer's Map Mask, the Graphics Controller's Read Map
// Select, the CRTC and its start address, latched at the start of vertical
// retrace), the palette registers, Input Status 1 with the retrace timing,
// and the BIOS video services (mode set, palette load).
//
// The EGA keeps no clock of its own: the Pc charges the time of every access
// and tells it when a retrace starts (next_retrace_start_fx).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/ega_colour.h"
#include "platform/ports.h"
#include "platform/zeroed_storage.h"

namespace flipbook::platform {

enum class RefreshRate : std::uint8_t { ega_60hz, vga_70hz };

enum class VideoMode : std::uint8_t { text_80x25 = 0x03, graphics_320x200 = 0x0D };

inline constexpr std::size_t VIDEO_PLANE_SIZE = 65'536;
inline constexpr int TEXT_COLUMNS = 80;
inline constexpr int TEXT_ROWS = 25;

// What the display shows at a moment.
struct ScreenCapture {
  VideoMode mode = VideoMode::text_80x25;
  std::uint16_t start_address = 0;               // CRTC start latched at the last retrace
  Palette palette{};                             // the 16 palette registers and overscan
  std::array<std::uint8_t, 320 * 200> pixels{};  // colour indices, row by row (mode 0Dh)
  // Text mode: 80 x 25 character and attribute pairs, and the cursor.
  std::array<std::uint16_t, TEXT_COLUMNS * TEXT_ROWS> text{};
  int cursor_row = 0;
  int cursor_column = 0;
};

// What the display shows in graphics mode, as display memory holds it: the
// four planes' 8,000 bytes from the latched start (memory wraps at 64 KB),
// plane by plane. Half the bytes of ScreenCapture::pixels, and a copy to
// take; expand_plane_bytes turns them into those pixels.
struct PlaneCapture {
  static constexpr std::size_t BYTES = 200 * 40;  // of each plane
  VideoMode mode = VideoMode::text_80x25;
  std::uint16_t start_address = 0;
  Palette palette{};
  std::array<std::array<std::uint8_t, BYTES>, 4> planes{};
};

// The colour indices of the 8 x `count` pixels of `count` bytes of each
// plane: bit 7 - k of the four plane bytes is pixel k's index, bit p from
// plane p. (How ScreenCapture::pixels are made.)
void expand_plane_bytes(const std::uint8_t* p0, const std::uint8_t* p1, const std::uint8_t* p2, const std::uint8_t* p3,
                        std::size_t count, std::uint8_t* pixels);

class Ega {
 public:
  using Plane = std::array<std::uint8_t, VIDEO_PLANE_SIZE>;
  static constexpr std::size_t VISIBLE_BYTES = 200 * 40;  // a page of mode 0Dh

  explicit Ega(RefreshRate refresh);

  // ---- Ports 3C4h/3C5h, 3CEh/3CFh, 3D4h/3D5h and 3DAh ----------------------
  std::uint8_t read(std::uint16_t port, std::uint64_t now_fx) const;
  // In the header, below: the program writes these ports for every row it
  // copies plane by plane.
  void write(std::uint16_t port, std::uint8_t value);

  // ---- Vertical retrace ------------------------------------------------------
  // A frame period; the retrace occupies its first part. Retraces start at
  // every whole frame period from the first (the start at time 0 does not
  // count).
  std::uint64_t frame_period_fx() const { return frame_period_fx_; }
  std::uint64_t next_retrace_start_fx() const { return next_retrace_start_fx_; }
  // The end of the last retrace that has started (0 before the first).
  std::uint64_t retrace_end_fx() const { return retrace_end_fx_; }
  // The retrace due at next_retrace_start_fx() starts: the CRTC takes its
  // new start address.
  void start_retrace();
  std::uint64_t retrace_count() const { return retrace_count_; }

  // ---- Display memory as the CPU sees it (the Pc charges the time) ----------
  // Writes reach every plane selected in the Map Mask; reads give the plane
  // of Read Map Select. Addresses wrap at 64 KB.
  void write_byte(std::uint16_t offset, std::uint8_t value) {
    for (std::size_t p = 0; p < 4; ++p) {
      if ((map_mask_ & (1u << p)) != 0) (*planes_)[p][offset] = value;
    }
    touch_video_memory(offset, 1);
  }
  std::uint8_t read_byte(std::uint16_t offset) const { return (*planes_)[read_map_][offset]; }
  void write_block(std::uint16_t offset, std::span<const std::uint8_t> bytes);
  void read_block(std::uint16_t offset, std::span<std::uint8_t> out) const;
  // Rows [from, to) of Pc::vram_write_rows, each as write_block writes it.
  void write_rows(std::uint16_t offset, std::uint16_t destination_stride, const std::uint8_t* source,
                  std::size_t source_stride, std::size_t row_bytes, std::size_t from, std::size_t to);

  // ---- BIOS video services (the Pc charges the time) ------------------------
  // INT 10h AH=00h: mode 0Dh, or for every other mode 80 x 25 colour text.
  void set_mode(std::uint8_t mode);
  // INT 10h AX=1002h: all 16 palette registers and the overscan register.
  void set_palette(const Palette& palette);

  // ---- What the display shows ---------------------------------------------------
  VideoMode mode() const { return mode_; }
  const Palette& palette_registers() const { return palette_regs_; }
  std::uint16_t latched_start_address() const { return latched_start_; }
  // The mode, the latched start, the palette and (in graphics mode) the
  // pixels; in text mode the pixels are 0.
  void capture(ScreenCapture& out) const;
  // The mode, the latched start, the palette and (in graphics mode) the
  // planes' bytes shown; in text mode the planes are left as they were.
  void capture_planes(PlaneCapture& out) const;
  std::span<const std::uint8_t, VIDEO_PLANE_SIZE> plane(int p) const {
    return std::span<const std::uint8_t, VIDEO_PLANE_SIZE>((*planes_)[static_cast<std::size_t>(p)]);
  }
  // See Pc::screen_generation.
  std::uint64_t screen_generation() const { return screen_generation_; }
  void touch_screen() { ++screen_generation_; }
  // Display memory from `offset` (`count` bytes, wrapping at 64 KB) was written.
  void touch_video_memory(std::size_t offset, std::size_t count) {
    if (mode_ != VideoMode::graphics_320x200) return;  // text mode shows the text page instead
    const std::size_t from_start = (offset - latched_start_) & (VIDEO_PLANE_SIZE - 1);
    if (from_start < VISIBLE_BYTES || count > VIDEO_PLANE_SIZE - from_start) touch_screen();
  }

  // The planes themselves, for the BIOS character services, which write
  // them directly (past the Map Mask) and then call touch_video_memory.
  Plane& plane_memory(int p) { return (*planes_)[static_cast<std::size_t>(p)]; }

 private:
  static constexpr std::uint8_t MAP_MASK_PLANES = 0x0F;
  static constexpr std::uint8_t READ_MAP_PLANES = 0x03;
  static constexpr std::uint8_t CRTC_REGISTERS = 0x1F;  // the index bits the CRTC decodes

  bool in_retrace(std::uint64_t now_fx) const;

  VideoMode mode_ = VideoMode::text_80x25;
  ZeroedStorage<std::array<Plane, 4>> planes_;  // untouched until drawn in
  std::uint8_t sequencer_index_ = 0;
  std::uint8_t map_mask_ = 0x0F;
  std::uint8_t graphics_index_ = 0;
  std::uint8_t read_map_ = 0;
  std::uint8_t crtc_index_ = 0;
  std::array<std::uint8_t, 32> crtc_{};
  std::uint16_t latched_start_ = 0;
  Palette palette_regs_{};
  std::uint64_t screen_generation_ = 1;

  std::uint64_t frame_period_fx_ = 0;
  std::uint64_t retrace_length_fx_ = 0;
  std::uint64_t next_retrace_start_fx_ = 0;
  // The display is in retrace from the last start until here.
  std::uint64_t retrace_end_fx_ = 0;
  std::uint64_t retrace_count_ = 0;
};

inline void Ega::write(std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case ports::SEQUENCER_INDEX:
      sequencer_index_ = value;
      break;
    case ports::SEQUENCER_DATA:
      if (sequencer_index_ == ports::SEQUENCER_MAP_MASK) map_mask_ = value & MAP_MASK_PLANES;
      break;
    case ports::GRAPHICS_INDEX:
      graphics_index_ = value;
      break;
    case ports::GRAPHICS_DATA:
      if (graphics_index_ == ports::GRAPHICS_READ_MAP_SELECT) read_map_ = value & READ_MAP_PLANES;
      break;
    case ports::CRTC_INDEX:
      crtc_index_ = value;
      break;
    case ports::CRTC_DATA:
      crtc_[crtc_index_ & CRTC_REGISTERS] = value;
      break;
    default:
      break;
  }
}

}  // namespace flipbook::platform
