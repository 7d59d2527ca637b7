// DOS console output and input: teletype output to the text page or page 0,
// and character input from the BIOS keyboard buffer.
#include "platform/dos_console.h"

#include <algorithm>

#include "platform/font8x8.h"

namespace flipbook::platform {

namespace {

constexpr std::uint16_t BLANK_TEXT_CELL = 0x0720;  // a space, grey on black
// DOS writes its characters in graphics modes in colour 7.
constexpr std::uint8_t DOS_TEXT_COLOUR = 0x07;
constexpr int GRAPHICS_TEXT_COLUMNS = 40;

}  // namespace

void DosConsole::mode_set() {
  if (ega_.mode() == VideoMode::text_80x25) text_.fill(BLANK_TEXT_CELL);
  cursor_row_ = 0;
  cursor_column_ = 0;
}

void DosConsole::capture(ScreenCapture& out) const {
  out.cursor_row = cursor_row_;
  out.cursor_column = cursor_column_;
  if (ega_.mode() == VideoMode::text_80x25) out.text = text_;
}

void DosConsole::draw_graphics_char(int row, int column, std::uint8_t ch, std::uint8_t colour) {
  // The BIOS writes the whole 8 x 8 cell on the active page (page 0): the
  // glyph's pixels in the colour, the rest in colour 0.
  const auto& glyph = FONT_8X8[ch];
  for (int r = 0; r < 8; ++r) {
    std::size_t at = static_cast<std::size_t>((row * 8 + r) * 40 + column);
    for (std::size_t p = 0; p < 4; ++p) {
      ega_.plane_memory(static_cast<int>(p))[at] = (colour & (1u << p)) != 0 ? glyph[static_cast<std::size_t>(r)] : 0;
    }
    ega_.touch_video_memory(at, 1);
  }
  cpu_.charge_fx(costs_.video_byte * 32);
}

void DosConsole::scroll_text_up() {
  if (ega_.mode() == VideoMode::text_80x25) {
    std::copy(text_.begin() + TEXT_COLUMNS, text_.end(), text_.begin());
    std::fill(text_.end() - TEXT_COLUMNS, text_.end(), BLANK_TEXT_CELL);
  } else {
    for (int p = 0; p < 4; ++p) {
      auto& plane = ega_.plane_memory(p);
      std::copy(plane.begin() + 8 * 40, plane.begin() + 8000, plane.begin());
      std::fill(plane.begin() + 192 * 40, plane.begin() + 8000, 0);
    }
    cpu_.charge_fx(costs_.video_byte * 8000);
    ega_.touch_video_memory(0, 8000);
    return;
  }
  ega_.touch_screen();
}

void DosConsole::teletype(char c) {
  int columns = ega_.mode() == VideoMode::text_80x25 ? TEXT_COLUMNS : GRAPHICS_TEXT_COLUMNS;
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
  if (ega_.mode() == VideoMode::text_80x25) {
    text_[static_cast<std::size_t>(cursor_row_ * TEXT_COLUMNS + cursor_column_)] =
        static_cast<std::uint16_t>(0x0700 | ch);
    ega_.touch_screen();
  } else {
    draw_graphics_char(cursor_row_, cursor_column_, ch, DOS_TEXT_COLOUR);
  }
  if (++cursor_column_ == columns) {
    cursor_column_ = 0;
    line_feed();
  }
}

void DosConsole::display_char(char c) {
  cpu_.charge_fx(costs_.instruction * 40);
  teletype(c);
}

void DosConsole::display_string(std::string_view s) {
  cpu_.charge_fx(costs_.instruction * 40);
  for (char c : s) {
    if (c == '$') break;
    teletype(c);
  }
}

std::uint8_t DosConsole::read_char_no_echo() {
  while (!keyboard_.key_waiting()) cpu_.idle();
  std::uint16_t key = keyboard_.front();
  std::uint8_t ascii = static_cast<std::uint8_t>(key & 0xFF);
  if (ascii == 0) {
    // An extended key: DOS gives 0 now and the scan code at the next call.
    keyboard_.replace_front(static_cast<std::uint16_t>(key >> 8));
    if ((key >> 8) == 0) keyboard_.pop_front();
    return 0;
  }
  keyboard_.pop_front();
  return ascii;
}

}  // namespace flipbook::platform
