// Composition of the three frame buffers, the role exchange, the view copies
// and the attract banner.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "anim/compose.h"

namespace flipbook::anim {
namespace {

// Fills buffers with known bytes, runs one operation and compares the outcome by role or by
// position. Composition cases give the three roles different fills, then read back which fill each
// role holds and which buffer was returned as the target. Roles are pointers into one storage, so
// most checks go through background, shown and draw and not through fixed slots. The view and
// banner drawing cases use bytes derived from their offset, so that a shifted row or column gives
// a mismatch.
constexpr std::uint8_t B = 0xB1;  // the background's picture
constexpr std::uint8_t S = 0x52;  // the shown frame
constexpr std::uint8_t D = 0xD3;  // the frame being built
constexpr std::uint8_t Z = 0x00;  // cleared

// The shown frame is missing because no combination of source and mode draws into it.
enum class Target { background, draw };

// Each result names the picture that a role ends with: D in background, for example, means that
// the frame being built was copied there.
struct CompositionCase {
  unsigned s;
  unsigned m;
  // What each role holds afterwards, as one of the fills above.
  std::uint8_t background;
  std::uint8_t shown;
  std::uint8_t draw;
  Target target;
};

void PrintTo(const CompositionCase& c, std::ostream* os) { *os << "s = " << c.s << ", m = " << c.m; }

// All sixteen source and mode combinations.
constexpr CompositionCase COMPOSITIONS[] = {
    {0, 0, Z, S, D, Target::background}, {0, 1, Z, S, B, Target::background}, {0, 2, B, S, B, Target::draw},
    {0, 3, Z, S, B, Target::background}, {1, 0, S, S, D, Target::background}, {1, 1, B, S, D, Target::draw},
    {1, 2, B, S, S, Target::draw},       {1, 3, B, S, D, Target::draw},       {2, 0, D, S, D, Target::background},
    {2, 1, B, S, D, Target::draw},       {2, 2, B, S, D, Target::draw},       {2, 3, B, S, D, Target::draw},
    {3, 0, D, S, D, Target::background}, {3, 1, B, S, D, Target::draw},       {3, 2, B, S, D, Target::draw},
    {3, 3, B, S, D, Target::draw},
};

bool all_bytes(const FrameBuffer& buffer, std::uint8_t value) {
  return std::all_of(buffer.begin(), buffer.end(), [value](std::uint8_t b) { return b == value; });
}

class Composition : public ::testing::TestWithParam<CompositionCase> {};

TEST_P(Composition, PreparesTheBuffersAndChoosesTheTarget) {
  const CompositionCase& c = GetParam();
  auto buffers = std::make_unique<FrameBuffers>();
  // Exchange once first, so that `shown` and `draw` do not refer to their
  // starting storage: the composition must go by role.
  exchange_shown_and_draw(*buffers);
  buffers->background->fill(B);
  buffers->shown->fill(S);
  buffers->draw->fill(D);

  // s takes the low two bits and m the two above, so s = 2 with m = 1 gives 1 << 2 | 2 = 6.
  FrameBuffer& target = compose_buffers(*buffers, static_cast<std::uint8_t>(c.m << 2 | c.s));

  EXPECT_TRUE(all_bytes(*buffers->background, c.background));
  EXPECT_TRUE(all_bytes(*buffers->shown, c.shown));
  // For s = 0, m = 1 draw must end with B and the background with Z. The background therefore has
  // to be copied before it is cleared, or draw would hold zeros.
  EXPECT_TRUE(all_bytes(*buffers->draw, c.draw));
  // Compares addresses, since two roles can hold equal bytes after a copy and their contents would
  // not tell them apart.
  EXPECT_EQ(&target, c.target == Target::background ? buffers->background : buffers->draw);
  EXPECT_EQ(buffers->background, &buffers->storage[0]);
}

INSTANTIATE_TEST_SUITE_P(SourceAndMode, Composition, ::testing::ValuesIn(COMPOSITIONS), [](const auto& info) {
  return "s" + std::to_string(info.param.s) + "m" + std::to_string(info.param.m);
});

TEST(Composition, SourceThreeActsLikeSourceTwo) {
  // Buffers whose bytes depend on position and role, so that any copy
  // or clear shows.
  const auto prepare = [](FrameBuffers& buffers) {
    // Modulo 256 the three formulas differ at every i: equality would need 2i + 1 or 4i + 2 to be
    // a multiple of 256, which neither can be. A copy between roles therefore changes every byte
    // it writes.
    for (std::size_t i = 0; i < FRAME_BUFFER_SIZE; ++i) {
      (*buffers.background)[i] = static_cast<std::uint8_t>(i * 3);
      (*buffers.shown)[i] = static_cast<std::uint8_t>(i * 5 + 1);
      (*buffers.draw)[i] = static_cast<std::uint8_t>(i * 7 + 2);
    }
  };
  for (unsigned m = 0; m < 4; ++m) {
    SCOPED_TRACE("m = " + std::to_string(m));
    auto two = std::make_unique<FrameBuffers>();
    auto three = std::make_unique<FrameBuffers>();
    prepare(*two);
    prepare(*three);
    FrameBuffer& target_two = compose_buffers(*two, static_cast<std::uint8_t>(m << 2 | 2));
    FrameBuffer& target_three = compose_buffers(*three, static_cast<std::uint8_t>(m << 2 | 3));
    EXPECT_EQ(two->storage, three->storage);
    // The two sets live at different addresses, so the targets are compared as indexes into their
    // own storage.
    EXPECT_EQ(&target_two - two->storage.data(), &target_three - three->storage.data());
  }
}

TEST(Exchange, OnlyShownAndDrawSwap) {
  auto buffers = std::make_unique<FrameBuffers>();
  // The starting pointers are kept because the test is about which buffer each role refers to, not
  // about the bytes.
  FrameBuffer* const shown = buffers->shown;
  FrameBuffer* const draw = buffers->draw;
  exchange_shown_and_draw(*buffers);
  EXPECT_EQ(buffers->shown, draw);
  EXPECT_EQ(buffers->draw, shown);
  EXPECT_EQ(buffers->background, &buffers->storage[0]);
  exchange_shown_and_draw(*buffers);
  EXPECT_EQ(buffers->shown, shown);
  EXPECT_EQ(buffers->draw, draw);
}

TEST(ClearFrameBuffer, ZeroesAllBytes) {
  auto buffer = std::make_unique<FrameBuffer>();
  // A new buffer may already hold zeros, so a nonzero fill is needed for the clear to show.
  buffer->fill(0x77);
  clear_frame_buffer(*buffer);
  EXPECT_TRUE(all_bytes(*buffer, 0));
}

// A buffer whose every byte says where it is (low bits of its offset mixed).
std::unique_ptr<FrameBuffer> position_coded() {
  auto buffer = std::make_unique<FrameBuffer>();
  // Mixing in the higher bits separates offsets that share a low byte: 44 gives 44, while 300
  // gives 300 ^ 1 = 301, stored as 45.
  for (std::size_t i = 0; i < buffer->size(); ++i) {
    (*buffer)[i] = static_cast<std::uint8_t>(i ^ (i >> 8) ^ (i >> 13));
  }
  return buffer;
}

TEST(ViewCopy, OutTakesRowsTwentyToTwoNineteenColumnsTwoToFortyOne) {
  const auto buffer = position_coded();
  auto view = std::make_unique<PackedView>();
  copy_view_out(*buffer, *view);
  struct Corner {
    std::size_t view_index;
    std::size_t plane, row, column;
  };
  // The view packs 200 rows of 40 bytes per plane, so its index is plane * 8000 + (row - 20) * 40
  // + (column - 2). Plane 2, row 120, column 19 gives 16000 + 4000 + 17.
  const Corner corners[] = {
      {0, 0, 20, 2},       {39, 0, 20, 41},  {40, 0, 21, 2},
      {7999, 0, 219, 41},  {8000, 1, 20, 2}, {16000 + 40 * 100 + 17, 2, 120, 19},
      {31999, 3, 219, 41},
  };
  for (const Corner& c : corners) {
    EXPECT_EQ((*view)[c.view_index], (*buffer)[fb_offset(c.plane, c.row, c.column)]) << c.view_index;
  }
}

// The view comes from copy_view_out, so this round trip relies on the test above to show that the
// outward copy is right by itself.
TEST(ViewCopy, InPutsTheWindowBackAndLeavesTheBorder) {
  const auto original = position_coded();
  auto view = std::make_unique<PackedView>();
  copy_view_out(*original, *view);
  auto buffer = std::make_unique<FrameBuffer>();
  buffer->fill(0xCC);
  copy_view_in(*view, *buffer);
  for (std::size_t plane = 0; plane < 4; ++plane) {
    for (std::size_t row = 0; row < 240; ++row) {
      for (std::size_t column = 0; column < 44; ++column) {
        // Both bounds are inclusive, which makes 200 rows by 40 columns; bytes outside must keep
        // the 0xCC fill.
        const bool inside = row >= 20 && row <= 219 && column >= 2 && column <= 41;
        const std::size_t at = fb_offset(plane, row, column);
        ASSERT_EQ((*buffer)[at], inside ? (*original)[at] : 0xCC)
            << "plane " << plane << " row " << row << " column " << column;
      }
    }
  }
}

TEST(Banner, PrepareSetsTheLowFourBitsOfEachRowsLastByte) {
  std::array<std::uint8_t, BANNER_SIZE> banner{};
  // Byte 29 ends the first row and has high bits set, so 0xAF shows that they survive. Byte 30
  // starts the next row and must stay zero.
  banner[29] = 0xA0;
  banner[30] = 0x00;
  prepare_attract_banner(banner);
  for (std::size_t i = 0; i < BANNER_SIZE; ++i) {
    const bool last_of_row = i % 30 == 29;
    const std::uint8_t expected = i == 29 ? 0xAF : last_of_row ? 0x0F : 0x00;
    ASSERT_EQ(banner[i], expected) << i;
  }
}

TEST(Banner, DrawsPlaneZeroAndClearsTheOthersOnRows25To58) {
  std::array<std::uint8_t, BANNER_SIZE> banner{};
  // As 7 is odd, any 256 neighbouring bytes differ from each other, so a shift by a column or a
  // row shows.
  for (std::size_t i = 0; i < BANNER_SIZE; ++i) banner[i] = static_cast<std::uint8_t>(i * 7 + 1);
  auto draw = std::make_unique<FrameBuffer>();
  // A nonzero fill separates the cleared bytes of planes 1 to 3 from bytes that were never
  // written.
  draw->fill(0x99);
  draw_banner_into(banner, *draw);
  EXPECT_EQ((*draw)[1107], banner[0]) << "the banner's first byte is byte 1107 of the buffer";
  for (std::size_t plane = 0; plane < 4; ++plane) {
    for (std::size_t row = 0; row < 240; ++row) {
      for (std::size_t column = 0; column < 44; ++column) {
        const bool inside = row >= 25 && row <= 58 && column >= 7 && column <= 36;
        std::uint8_t expected = 0x99;
        if (inside) {
          // The banner has 30 bytes per row, so row 26, column 8 takes banner[31]. Its first byte
          // lands at 25 * 44 + 7 = 1107.
          expected = plane == 0 ? banner[(row - 25) * 30 + (column - 7)] : 0;
        }
        ASSERT_EQ((*draw)[fb_offset(plane, row, column)], expected)
            << "plane " << plane << " row " << row << " column " << column;
      }
    }
  }
}

}  // namespace
}  // namespace flipbook::anim
