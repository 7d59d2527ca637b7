// The virtual PC's EGA: display memory, the BIOS video services, the text
// console and screen captures.
#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/font8x8.h"
#include "platform/pc.h"

namespace flipbook::platform {

namespace {

// The palette registers mode 03h sets up: the 16 text colours.
constexpr Palette TEXT_MODE_PALETTE = DEFAULT_MODE_0D_PALETTE;
constexpr std::uint16_t BLANK_TEXT_CELL = 0x0720;  // a space, grey on black
// DOS writes its characters in graphics modes in colour 7.
constexpr std::uint8_t DOS_TEXT_COLOUR = 0x07;
constexpr int GRAPHICS_TEXT_COLUMNS = 40;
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

void Pc::vram_write(std::uint16_t offset, std::uint8_t value) {
  advance_fx(costs_fx_.video_byte);
  for (std::size_t p = 0; p < 4; ++p) {
    if ((map_mask_ & (1u << p)) != 0) planes_[p][offset] = value;
  }
  touch_video_memory(offset, 1);
}

std::uint8_t Pc::vram_read(std::uint16_t offset) {
  advance_fx(costs_fx_.video_byte);
  return planes_[read_map_][offset];
}

void Pc::vram_write_block(std::uint16_t offset, std::span<const std::uint8_t> bytes) {
  for (std::size_t p = 0; p < 4; ++p) {
    if ((map_mask_ & (1u << p)) == 0) continue;
    auto& plane = planes_[p];
    std::size_t at = offset;
    std::size_t first = std::min(bytes.size(), VIDEO_PLANE_SIZE - at);
    std::copy_n(bytes.begin(), first, plane.begin() + static_cast<std::ptrdiff_t>(at));
    // Display memory addresses wrap at 64 KB.
    std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(first), bytes.end(), plane.begin());
  }
  touch_video_memory(offset, bytes.size());
  advance_fx(costs_fx_.video_byte * bytes.size());
}

void Pc::vram_write_rows(std::uint16_t offset, std::uint16_t destination_stride, std::span<const std::uint8_t> source,
                         std::size_t source_stride, std::size_t row_bytes, std::size_t rows) {
  // Rows that would reach past the end of `source` are not written.
  if (source.size() < row_bytes) return;
  if (source_stride != 0) rows = std::min(rows, (source.size() - row_bytes) / source_stride + 1);
  const std::uint64_t row_cost_fx = costs_fx_.video_byte * row_bytes;
  // Rows [from, to) as vram_write_block writes them, without the charge.
  // Nothing else runs meanwhile, so the order of the planes does not matter.
  const std::uint8_t* const data = source.data();
  auto copy_rows = [this, data, offset, destination_stride, source_stride, row_bytes](std::size_t from,
                                                                                      std::size_t to) {
    const unsigned mask = map_mask_;
    for (std::size_t p = 0; p < 4; ++p) {
      if ((mask & (1u << p)) == 0) continue;
      std::uint8_t* const plane = planes_[p].data();
      const std::uint8_t* bytes = data + from * source_stride;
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
  };
  // Until the clock reaches `quiet`, the next event, a charge only moves the
  // clock: advance_fx would find nothing due and add the cost. So the rows
  // whose charges all end before it go in one piece, charged together (the
  // same sum); the row whose charge reaches an event goes alone through
  // advance_fx, which runs the event after the row's copy, as a block write
  // would. Nothing but the clock changes unless an event runs, and then
  // `quiet` is found again (the Map Mask included: an interrupt between two
  // rows may change it).
  std::uint64_t quiet = next_event_fx();
  std::size_t row = 0;
  while (row < rows) {
    std::size_t quiet_rows = rows - row;
    if (powered_off_ || time_fx_ + row_cost_fx >= quiet) {
      quiet_rows = 0;
    } else if (row_cost_fx != 0) {
      // The k with time_fx_ + k x row_cost_fx < quiet.
      quiet_rows = std::min<std::uint64_t>(quiet_rows, (quiet - time_fx_ - 1) / row_cost_fx);
    }
    if (quiet_rows > 0) {
      copy_rows(row, row + quiet_rows);
      time_fx_ += row_cost_fx * quiet_rows;
      row += quiet_rows;
      continue;
    }
    copy_rows(row, row + 1);
    advance_fx(row_cost_fx);
    quiet = next_event_fx();
    ++row;
  }
}

void Pc::vram_read_block(std::uint16_t offset, std::span<std::uint8_t> out) {
  const auto& plane = planes_[read_map_];
  std::size_t at = offset;
  std::size_t first = std::min(out.size(), VIDEO_PLANE_SIZE - at);
  std::copy_n(plane.begin() + static_cast<std::ptrdiff_t>(at), first, out.begin());
  std::copy_n(plane.begin(), out.size() - first, out.begin() + static_cast<std::ptrdiff_t>(first));
  advance_fx(costs_fx_.video_byte * out.size());
}

void Pc::bios_set_mode(std::uint8_t mode) {
  if (mode == 0x0D) {
    mode_ = VideoMode::graphics_320x200;
    for (auto& plane : planes_) plane.fill(0);
    palette_regs_ = DEFAULT_MODE_0D_PALETTE;
  } else {
    // Every other mode request gives the 80 x 25 colour text mode.
    mode_ = VideoMode::text_80x25;
    text_.fill(BLANK_TEXT_CELL);
    palette_regs_ = TEXT_MODE_PALETTE;
  }
  map_mask_ = 0x0F;
  read_map_ = 0;
  crtc_[0x0C] = 0;
  crtc_[0x0D] = 0;
  latched_start_ = 0;
  cursor_row_ = 0;
  cursor_column_ = 0;
  touch_screen();
  advance_fx(costs_fx_.bios_call);
}

void Pc::bios_set_palette(const Palette& palette) {
  palette_regs_ = palette;
  for (auto& v : palette_regs_) v &= 0x3F;
  touch_screen();
  if (hooks_ != nullptr) hooks_->on_bios_palette(palette_regs_);
  advance_fx(costs_fx_.bios_call);
}

std::uint16_t Pc::bios_data_word(std::uint16_t offset) const {
  switch (offset) {
    case 0x63:
      return 0x3D4;  // CRT controller base: a colour adapter
    case 0x6C:
      return static_cast<std::uint16_t>(bios_timer_.ticks());
    case 0x6E:
      return static_cast<std::uint16_t>(bios_timer_.ticks() >> 16);
    default:
      return 0;
  }
}

void Pc::capture_screen(ScreenCapture& out) const {
  out.mode = mode_;
  out.start_address = latched_start_;
  out.palette = palette_regs_;
  out.cursor_row = cursor_row_;
  out.cursor_column = cursor_column_;
  if (mode_ == VideoMode::text_80x25) {
    out.text = text_;
    out.pixels.fill(0);
    return;
  }
  // Eight pixels at a time: bit 7 - k of the four plane bytes is pixel k's
  // colour index, bit p from plane p.
  std::uint8_t* px = out.pixels.data();
  // The bytes from `at` up to `end`, then (display memory wraps at 64 KB)
  // the rest from address 0.
  auto convert = [this, &px](std::size_t at, std::size_t end) {
    const std::uint8_t* p0 = planes_[0].data();
    const std::uint8_t* p1 = planes_[1].data();
    const std::uint8_t* p2 = planes_[2].data();
    const std::uint8_t* p3 = planes_[3].data();
    for (; at < end; ++at, px += 8) {
      const std::uint64_t eight =
          PIXEL_SPREAD[0][p0[at]] | PIXEL_SPREAD[1][p1[at]] | PIXEL_SPREAD[2][p2[at]] | PIXEL_SPREAD[3][p3[at]];
      std::memcpy(px, &eight, sizeof eight);
    }
  };
  const std::size_t start = latched_start_;
  const std::size_t first = std::min(VISIBLE_BYTES, VIDEO_PLANE_SIZE - start);
  convert(start, start + first);
  convert(0, VISIBLE_BYTES - first);
}

// ---- Text console ------------------------------------------------------------

void Pc::draw_graphics_char(int row, int column, std::uint8_t ch, std::uint8_t colour) {
  // The BIOS writes the whole 8 x 8 cell on the active page (page 0): the
  // glyph's pixels in the colour, the rest in colour 0.
  const auto& glyph = FONT_8X8[ch];
  for (int r = 0; r < 8; ++r) {
    std::size_t at = static_cast<std::size_t>((row * 8 + r) * 40 + column);
    for (std::size_t p = 0; p < 4; ++p) {
      planes_[p][at] = (colour & (1u << p)) != 0 ? glyph[static_cast<std::size_t>(r)] : 0;
    }
    touch_video_memory(at, 1);
  }
  advance_fx(costs_fx_.video_byte * 32);
}

void Pc::scroll_text_up() {
  if (mode_ == VideoMode::text_80x25) {
    std::copy(text_.begin() + TEXT_COLUMNS, text_.end(), text_.begin());
    std::fill(text_.end() - TEXT_COLUMNS, text_.end(), BLANK_TEXT_CELL);
  } else {
    for (auto& plane : planes_) {
      std::copy(plane.begin() + 8 * 40, plane.begin() + 8000, plane.begin());
      std::fill(plane.begin() + 192 * 40, plane.begin() + 8000, 0);
    }
    advance_fx(costs_fx_.video_byte * 8000);
    touch_video_memory(0, 8000);
    return;
  }
  touch_screen();
}

void Pc::teletype(char c) {
  int columns = mode_ == VideoMode::text_80x25 ? TEXT_COLUMNS : GRAPHICS_TEXT_COLUMNS;
  auto line_feed = [this] {
    if (++cursor_row_ == TEXT_ROWS) {
      cursor_row_ = TEXT_ROWS - 1;
      scroll_text_up();
    }
  };
  switch (c) {
    case '\r':
      cursor_column_ = 0;
      return;
    case '\n':
      line_feed();
      return;
    case '\b':
      if (cursor_column_ > 0) --cursor_column_;
      return;
    case '\a':
      return;
    default:
      break;
  }
  auto ch = static_cast<std::uint8_t>(c);
  if (mode_ == VideoMode::text_80x25) {
    text_[static_cast<std::size_t>(cursor_row_ * TEXT_COLUMNS + cursor_column_)] =
        static_cast<std::uint16_t>(0x0700 | ch);
    touch_screen();
  } else {
    draw_graphics_char(cursor_row_, cursor_column_, ch, DOS_TEXT_COLOUR);
  }
  if (++cursor_column_ == columns) {
    cursor_column_ = 0;
    line_feed();
  }
}

void Pc::dos_display_char(char c) {
  advance_fx(costs_fx_.instruction * 40);
  teletype(c);
}

void Pc::dos_display_string(std::string_view s) {
  advance_fx(costs_fx_.instruction * 40);
  for (char c : s) {
    if (c == '$') break;
    teletype(c);
  }
}

std::uint8_t Pc::dos_read_char_no_echo() {
  while (!bios_keyboard_.key_waiting()) idle();
  std::uint16_t key = bios_keyboard_.front();
  std::uint8_t ascii = static_cast<std::uint8_t>(key & 0xFF);
  if (ascii == 0) {
    // An extended key: DOS gives 0 now and the scan code at the next call.
    bios_keyboard_.replace_front(static_cast<std::uint16_t>(key >> 8));
    if ((key >> 8) == 0) bios_keyboard_.pop_front();
    return 0;
  }
  bios_keyboard_.pop_front();
  return ascii;
}

}  // namespace flipbook::platform
