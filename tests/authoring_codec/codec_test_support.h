// Helpers the codec tests share: random pictures, the mirror image of a
// buffer, a checker of the data model's limits, and a decode of a whole
// stream written the way the game decodes it.
#pragma once

#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "anim/frame_buffer.h"
#include "authoring/picture.h"
#include "platform/ega_colour.h"

namespace flipbook::test {

anim::FrameBuffer random_buffer(std::mt19937& rng);
// Changes `count` random rectangles of `buffer` (up to 6 byte columns by 30
// rows each) to random bytes or to one random cell value.
void scribble(anim::FrameBuffer& buffer, std::mt19937& rng, int count);
// The left-to-right mirror image of the 352-pixel-wide buffer.
anim::FrameBuffer mirrored(const anim::FrameBuffer& buffer);

// Checks a frame record (method byte and data) against the data model's
// limits and that its data ends exactly at its last byte. Returns "" when it
// keeps them, else what it breaks.
std::string check_record_limits(std::span<const std::uint8_t> record);

// A picture of a few flat shapes over a gradient, with a sprite at (x, y).
authoring::Picture scene_picture(int sprite_x, int sprite_y, std::uint8_t sprite_colour = 12);

struct DecodedFrame {
  anim::FrameBuffer buffer{};
  platform::Palette palette{};
};
// Decodes a stream as the game does, with decode_chunk from zeroed buffers
// and the default palette; every presented frame is draw_buffer before the
// exchange. Fails the current test on a chunk the decoder refuses.
std::vector<DecodedFrame> decode_all(std::span<const std::uint8_t> stream, bool mirrored);

}  // namespace flipbook::test
