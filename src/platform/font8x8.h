// The system's own 8 x 8 character font, in the code page 437 layout: what
// DOS character output draws into the graphics page in mode 0Dh.
#pragma once

#include <array>
#include <cstdint>

namespace flipbook::platform {

// One glyph per character code: 8 rows from top to bottom, bit 7 of each row
// the leftmost pixel. Letters and digits leave the rightmost column dark; box
// drawing and block characters reach the cell's edges so that they join.
extern const std::array<std::array<std::uint8_t, 8>, 256> FONT_8X8;

}  // namespace flipbook::platform
