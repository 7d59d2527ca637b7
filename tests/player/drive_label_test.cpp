// The floppy drive in the player's window: the order in which the disk keys
// step through what drive A: can hold, and the indicator's text, pixels and
// place.
#include "sdl/drive_label.h"

#include <gtest/gtest.h>

#include <set>

namespace flipbook::sdl {
namespace {

TEST(DriveLabel, TheDiskKeysStepThroughTheEmptyDriveAndEveryDisk) {
  const struct {
    int inserted;
    int disk_count;
    int step;
    int expected;
  } cases[] = {
      {1, 13, +1, 2},   {12, 13, +1, 13}, {13, 13, +1, 0},  {0, 13, +1, 1},  {2, 13, -1, 1},
      {1, 13, -1, 0},   {0, 13, -1, 13},  {13, 13, -1, 12}, {3, 3, +1, 0},   {0, 3, -1, 3},
      {1, 1, +1, 0},    {0, 1, +1, 1},    {0, 1, -1, 1},
      // What the drive holds is always one of the set's: a disk past the
      // set's last counts as the last.
      {9, 5, +1, 0},    {9, 5, -1, 4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(next_drive_content(c.inserted, c.disk_count, c.step), c.expected)
        << c.inserted << " of " << c.disk_count << ", step " << c.step;
  }
}

// Fourteen presses of either key from any disk pass every disk of a set of
// thirteen and the empty drive once each, and come back.
TEST(DriveLabel, EachWayRoundVisitsEveryDiskOnce) {
  for (int step : {+1, -1}) {
    for (int start = 0; start <= 13; ++start) {
      std::set<int> seen;
      int at = start;
      for (int press = 0; press < 14; ++press) {
        at = next_drive_content(at, 13, step);
        seen.insert(at);
      }
      EXPECT_EQ(at, start);
      EXPECT_EQ(seen.size(), 14u);
    }
  }
}

TEST(DriveLabel, TextNamesTheDiskOrTheEmptyDrive) {
  EXPECT_EQ(drive_label_text(0), "A: empty");
  EXPECT_EQ(drive_label_text(1), "A: 1");
  EXPECT_EQ(drive_label_text(13), "A: 13");
}

TEST(DriveLabel, BitmapHoldsTheGlyphsInsideDarkMargins) {
  const LabelBitmap b = label_bitmap("A: 13");
  ASSERT_EQ(b.width, LABEL_MARGIN_LEFT + 5 * 8 + LABEL_MARGIN_RIGHT);
  ASSERT_EQ(b.height, LABEL_MARGIN_TOP + 8 + LABEL_MARGIN_BOTTOM);
  std::size_t lit = 0;
  for (int y = 0; y < b.height; ++y) {
    for (int x = 0; x < b.width; ++x) {
      const bool margin = x < LABEL_MARGIN_LEFT || x >= b.width - LABEL_MARGIN_RIGHT || y < LABEL_MARGIN_TOP ||
                          y >= b.height - LABEL_MARGIN_BOTTOM;
      if (margin) {
        EXPECT_FALSE(b.at(x, y)) << x << "," << y;
      }
      lit += b.at(x, y) ? 1 : 0;
    }
  }
  EXPECT_GT(lit, 0u);
  // The third cell is the space: nothing lit.
  for (int y = 0; y < b.height; ++y) {
    for (int x = LABEL_MARGIN_LEFT + 16; x < LABEL_MARGIN_LEFT + 24; ++x) {
      EXPECT_FALSE(b.at(x, y));
    }
  }
}

// Labels that differ in one character differ in that character's cell only.
TEST(DriveLabel, BitmapsDifferOnlyWhereTheirTextDoes) {
  const LabelBitmap one = label_bitmap("A: 1");
  const LabelBitmap two = label_bitmap("A: 2");
  ASSERT_EQ(one.width, two.width);
  bool differ = false;
  for (int y = 0; y < one.height; ++y) {
    for (int x = 0; x < one.width; ++x) {
      const bool in_last_cell = x >= LABEL_MARGIN_LEFT + 24 && x < LABEL_MARGIN_LEFT + 32;
      if (!in_last_cell) {
        EXPECT_EQ(one.at(x, y), two.at(x, y)) << x << "," << y;
      } else {
        differ |= one.at(x, y) != two.at(x, y);
      }
    }
  }
  EXPECT_TRUE(differ);
}

// The label sits in the window's top-right corner, one label pixel in from
// the edges, each of its pixels as large as a pixel of the integer-scaled
// picture (at least one window pixel).
TEST(DriveLabel, SitsInTheTopRightCornerAtThePicturesScale) {
  const LabelBitmap b = label_bitmap("A: empty");  // 67 x 11 pixels
  ASSERT_EQ(b.width, 67);
  ASSERT_EQ(b.height, 11);
  const struct {
    int window_w;
    int window_h;
    PixelRect expected;
  } cases[] = {
      {320, 240, {252, 1, 67, 11}},     {640, 480, {504, 2, 134, 22}},     {960, 720, {756, 3, 201, 33}},
      {1920, 1080, {1648, 4, 268, 44}}, {1280, 1024, {1008, 4, 268, 44}},  {1000, 400, {932, 1, 67, 11}},
      {200, 150, {132, 1, 67, 11}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.window_w) + "x" + std::to_string(c.window_h));
    EXPECT_EQ(drive_label_rect(c.window_w, c.window_h, b.width, b.height), c.expected);
  }
}

}  // namespace
}  // namespace flipbook::sdl
