// The fixed files and the floppy set's rules, piece by piece.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "anim/frame_buffer.h"
#include "authoring/demo/fixed_files.h"
#include "authoring/demo/font.h"
#include "authoring/demo/limits.h"
#include "authoring/picture.h"

namespace flipbook::authoring::demo {
namespace {

TEST(DigitFont, TenDistinctGlyphsWithinTheirCells) {
  const auto font = digit_font();
  ASSERT_EQ(font.size(), 1920U);
  std::set<std::vector<std::uint8_t>> glyphs;
  for (int d = 0; d < 10; ++d) {
    const std::vector<std::uint8_t> glyph(font.begin() + d * 192, font.begin() + (d + 1) * 192);
    int set = 0;
    for (const std::uint8_t b : glyph) set += __builtin_popcount(b);
    // A bold digit, neither empty nor a filled block.
    EXPECT_GT(set, 150) << d;
    EXPECT_LT(set, 900) << d;
    glyphs.insert(glyph);
  }
  EXPECT_EQ(glyphs.size(), 10U);
}

TEST(AttractBanner, OnePlaneOf34RowsWithItsEdgesSet) {
  const std::vector<std::uint8_t> banner = attract_banner();
  ASSERT_EQ(banner.size(), BANNER_BYTES);
  // The game sets the last four pixels of every row; the banner draws the
  // same bar on the left, so the frame is even.
  for (int row = 0; row < 34; ++row) {
    EXPECT_EQ(banner[row * 30] & 0xF0, 0xF0) << row;
    EXPECT_EQ(banner[row * 30 + 29] & 0x0F, 0x0F) << row;
  }
  int lettering = 0;
  for (int row = 2; row < 32; ++row) {
    for (int b = 1; b < 29; ++b) lettering += __builtin_popcount(banner[row * 30 + b]);
  }
  EXPECT_GT(lettering, 500);
}

TEST(TitlePicture, OnlyTheRowsTheGameShowsHoldThePicture) {
  const std::vector<std::uint8_t> title = title_picture();
  ASSERT_EQ(title.size(), anim::FRAME_BUFFER_SIZE);
  anim::FrameBuffer buffer{};
  std::copy(title.begin(), title.end(), buffer.begin());
  std::set<std::uint8_t> used;
  for (std::size_t y = 0; y < anim::FB_ROWS; ++y) {
    for (std::size_t x = 0; x < 8 * anim::FB_ROW_BYTES; ++x) {
      const std::uint8_t c = frame_buffer_pixel(buffer, x, y);
      const bool shown = y >= 30 && y < 230 && x >= 16 && x < 336;
      if (!shown) {
        EXPECT_EQ(c, 0) << x << "," << y;
      } else {
        used.insert(c);
      }
    }
  }
  // Drawn for the title palette: only entries that are not black where
  // colour is meant (black is 0), and several colours.
  for (const std::uint8_t c : used) {
    EXPECT_TRUE(c == 0 || TITLE_PALETTE[c] != 0) << "colour " << int(c) << " is black in the title palette";
  }
  EXPECT_GE(used.size(), 5U);
}

struct CutCase {
  std::uint32_t cut;
  bool good;
};

TEST(FloppyCuts, APartMustStartInsideAPayload) {
  // Chunks at 0 (size 100), 100 (size 100), 200 (size 300); stream of 500 bytes.
  const std::vector<std::size_t> offsets = {0, 100, 200};
  const CutCase cases[] = {
      {100, false},                                          // a chunk boundary
      {102, false},                                          // inside a header
      {104, false},                                          // right behind the header, before any payload byte
      {105, true},  {150, true}, {499, true}, {500, false},  // beyond the stream
  };
  for (const CutCase& c : cases) {
    const std::vector<std::uint32_t> cuts = {c.cut};
    EXPECT_EQ(check_cuts("s", 500, offsets, cuts).empty(), c.good) << c.cut;
  }
  // One payload over three parts.
  const std::vector<std::uint32_t> two = {250, 400};
  EXPECT_FALSE(check_cuts("s", 500, offsets, two).empty());
}

TEST(FloppyCuts, PaddingTheFirstChunkMovesTheCutsIntoPayloads) {
  const std::vector<std::size_t> offsets = {0, 100, 200};
  const std::vector<std::uint32_t> at_boundary = {200};
  const int pad = padding_for_cuts(500, offsets, at_boundary);
  ASSERT_GT(pad, 0);
  std::vector<std::size_t> padded = offsets;
  for (std::size_t i = 1; i < padded.size(); ++i) padded[i] += static_cast<std::size_t>(pad);
  EXPECT_TRUE(check_cuts("s", 500 + static_cast<std::size_t>(pad), padded, at_boundary).empty());
  const std::vector<std::uint32_t> inside = {150};
  EXPECT_EQ(padding_for_cuts(500, offsets, inside), 0);
}

TEST(FloppyLayout, SplitStreamsBecomePartFilesOnConsecutiveDisks) {
  std::map<std::string, std::size_t> sizes = {
      {"r44.rlc", 800'000}, {"r44.gcl", 1'500}, {"r04.rlc", 200'000}, {"edb.1", 3'000}};
  const std::vector<Disk> disks = floppy_layout(sizes);
  ASSERT_EQ(disks.size(), 13U);
  auto find = [&](int disk, const std::string& name) -> std::size_t {
    for (const DiskFile& file : disks[static_cast<std::size_t>(disk - 1)].files) {
      if (file.name == name) return file.bytes;
    }
    return 0;
  };
  EXPECT_EQ(find(12, "r44.000"), 362'496U);
  EXPECT_EQ(find(13, "r44.001"), 362'496U);
  EXPECT_EQ(find(1, "r44.002"), 800'000U - 724'992U);
  EXPECT_EQ(find(2, "r04.rlc"), 200'000U);
  EXPECT_EQ(find(1, "edb.1"), 3'000U);
  // Each file takes whole clusters.
  EXPECT_EQ(disks[0].used, 3'072U + 75'776U);
}

}  // namespace
}  // namespace flipbook::authoring::demo
