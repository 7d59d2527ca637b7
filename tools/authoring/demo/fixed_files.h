// The demo game's fixed files: the title picture, the status panel, the
// digit font, the disk prompt, the ending, the hero animation and the
// attract banner.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "authoring/demo/demo_stream.h"
#include "platform/ega_colour.h"

namespace flipbook::authoring::demo {

// The palette the game shows the title picture with.
inline constexpr platform::Palette TITLE_PALETTE = {0x00, 0x01, 0x11, 0x07, 0x07, 0x13, 0x00, 0x01, 0x11,
                                                    0x00, 0x00, 0x14, 0x00, 0x16, 0x00, 0x00, 0x00};

struct FixedStream {
  std::vector<std::uint8_t> bytes{};
  std::vector<DemoChunk> chunks{};
  std::vector<std::string> errors{};
};

// "r00.img": a raw FrameBuffer whose rows 30 to 229 are the title screen.
std::vector<std::uint8_t> title_picture();
// "edb.1": a palette chunk and the panel picture, built in background_buffer.
FixedStream panel_stream();
// "edb.3": the ten score digits.
std::vector<std::uint8_t> digit_font_file();
// "edb.2": a palette chunk and the disk prompt, presented over a cleared
// background_buffer (the prompt is drawn right after the frame buffers'
// windows have been put aside, which clears it).
FixedStream prompt_stream();
// "edb.6": a palette chunk and the ending picture, built in background_buffer.
FixedStream ending_stream();
// "vasklr": Pip's celebration; its last chunk carries CHUNK_LAST.
FixedStream hero_animation_stream();
// "demosave": the attract banner, 34 rows of 30 bytes, one plane.
std::vector<std::uint8_t> attract_banner();

// Where the panel, the prompt and the ending draw their numbers (page rows).
inline constexpr int SCORE_ROWS_FIRST = 52;
inline constexpr int LIVES_ROWS_FIRST = 137;
inline constexpr int NUMBER_ROWS = 32;
inline constexpr int NUMBER_CENTRE_X = 176;

}  // namespace flipbook::authoring::demo
