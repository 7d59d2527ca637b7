// DOS console output and input as the program uses them: characters written
// with teletype rules (carriage return, line feed, backspace, wrap and scroll)
// to the 80 x 25 text page of mode 03h, or in graphics mode drawn into page 0
// with the 8 x 8 font; and characters read from the BIOS keyboard buffer.
// The text page and the cursor are the console's; the graphics page is the
// EGA's display memory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/bios.h"
#include "platform/clock.h"
#include "platform/cpu.h"
#include "platform/ega.h"

namespace flipbook::platform {

class DosConsole {
 public:
  DosConsole(Cpu& cpu, const CostsFx& costs, Ega& ega, BiosKeyboard& keyboard)
      : cpu_(cpu), costs_(costs), ega_(ega), keyboard_(keyboard) {}

  void display_char(char c);                // INT 21h AH=02h
  void display_string(std::string_view s);  // INT 21h AH=09h: up to, not including, '$'
  std::uint8_t read_char_no_echo();         // INT 21h AH=08h: waits for a key

  // After a BIOS mode set: the text page is blank in text mode, and the
  // cursor at the top left in every mode.
  void mode_set();

  std::uint16_t text_cell(int row, int column) const {
    return text_[static_cast<std::size_t>(row * TEXT_COLUMNS + column)];
  }
  // The cursor, and in text mode the text page.
  void capture(ScreenCapture& out) const;

 private:
  void teletype(char c);
  void draw_graphics_char(int row, int column, std::uint8_t ch, std::uint8_t colour);
  void scroll_text_up();

  Cpu& cpu_;
  const CostsFx& costs_;
  Ega& ega_;
  BiosKeyboard& keyboard_;
  std::array<std::uint16_t, TEXT_COLUMNS * TEXT_ROWS> text_{};
  int cursor_row_ = 0;
  int cursor_column_ = 0;
};

}  // namespace flipbook::platform
