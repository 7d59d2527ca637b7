// The 8 x 16 character font, in the code page 437 layout, that the hosts draw
// the text screen of mode 03h in. The virtual PC keeps that screen as
// characters and attributes (ScreenCapture::text); render_screen turns them
// into pixels with this font.
#pragma once

#include <array>
#include <cstdint>

namespace flipbook::common {

// One glyph per character code: 16 rows from top to bottom, bit 7 of each row
// the leftmost pixel. Letters and digits leave the rightmost column dark,
// printable ASCII characters leave rows 0 and 15 dark so that lines of text
// stay apart, and box drawing and block characters reach the cell's edges so
// that they join.
extern const std::array<std::array<std::uint8_t, 16>, 256> FONT_8X16;

}  // namespace flipbook::common
