// The floppy drive in the player's window: the order in which the chooser
// steps through what drive A: can hold, the chooser's keys, and the
// indicator's text, pixels and place.
#include "sdl/drive_label.h"

#include <gtest/gtest.h>

#include <optional>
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
      {1, 13, +1, 2},
      {12, 13, +1, 13},
      {13, 13, +1, 0},
      {0, 13, +1, 1},
      {2, 13, -1, 1},
      {1, 13, -1, 0},
      {0, 13, -1, 13},
      {13, 13, -1, 12},
      {3, 3, +1, 0},
      {0, 3, -1, 3},
      {1, 1, +1, 0},
      {0, 1, +1, 1},
      {0, 1, -1, 1},
      // What the drive holds is always one of the set's: a disk past the
      // set's last counts as the last.
      {9, 5, +1, 0},
      {9, 5, -1, 4},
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

// Keys pressed in the chooser, one letter each: n(ext), p(revious), a digit,
// e(nter), x (Esc); and what the drive then holds (-1: unchanged).
struct ChoiceCase {
  const char* name;
  int inserted;
  const char* keys;
  int picked;       // the chooser's pick after the keys
  int taken;        // what goes in (-1: nothing, the chooser was left)
  bool still_open;  // the chooser is still open after the keys
};

constexpr ChoiceCase CHOICES[] = {
    {"opens_on_the_next_disk", 1, "", 2, -1, true},
    {"enter_takes_the_next_disk", 1, "e", 2, 2, false},
    {"steps_forward_and_back", 1, "nnp", 3, -1, true},
    {"after_the_last_the_empty_drive", 13, "e", 0, 0, false},
    {"back_past_disk_1_to_the_empty_drive", 1, "ppe", 0, 0, false},
    {"one_digit", 5, "7e", 7, 7, false},
    {"two_digits_make_13", 1, "13e", 13, 13, false},
    {"a_digit_that_cannot_continue_starts_anew", 1, "14e", 4, 4, false},
    {"zero_alone_is_the_empty_drive", 4, "0e", 0, 0, false},
    {"ten_then_a_new_number", 1, "10", 10, -1, true},
    {"esc_leaves_the_drive_alone", 3, "nnx", 6, -1, false},
    {"a_step_ends_a_number", 1, "1n3e", 3, 3, false},
};

class Choice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(Choice, KeysPickTheDiskAndEnterPutsItIn) {
  const ChoiceCase& c = GetParam();
  DiskChooser chooser;
  chooser.open(c.inserted, 13);
  std::optional<int> taken;
  for (const char* k = c.keys; *k != '\0'; ++k) {
    std::optional<int> result;
    switch (*k) {
      case 'n':
        result = chooser.press(ChooserInput::next);
        break;
      case 'p':
        result = chooser.press(ChooserInput::previous);
        break;
      case 'e':
        result = chooser.press(ChooserInput::accept);
        break;
      case 'x':
        result = chooser.press(ChooserInput::cancel);
        break;
      default:
        result = chooser.press(ChooserInput::digit, *k - '0');
        break;
    }
    if (result) taken = result;
  }
  EXPECT_EQ(chooser.picked(), c.picked);
  EXPECT_EQ(taken.value_or(-1), c.taken);
  EXPECT_EQ(chooser.is_open(), c.still_open);
  // A closed chooser takes no key.
  if (!chooser.is_open()) {
    EXPECT_FALSE(chooser.press(ChooserInput::accept).has_value());
  }
}

INSTANTIATE_TEST_SUITE_P(DiskChooser, Choice, ::testing::ValuesIn(CHOICES),
                         [](const ::testing::TestParamInfo<ChoiceCase>& info) { return info.param.name; });

TEST(DriveLabel, TheChoosersLabelNamesTheDriveAndThePick) {
  DiskChooser chooser;
  chooser.open(0, 13);
  EXPECT_EQ(chooser.label_text(0), "A: empty \x1A 1 Enter");
  chooser.press(ChooserInput::digit, 1);
  chooser.press(ChooserInput::digit, 2);
  EXPECT_EQ(chooser.label_text(3), "A: 3 \x1A 12 Enter");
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
      {320, 240, {252, 1, 67, 11}},     {640, 480, {504, 2, 134, 22}},    {960, 720, {756, 3, 201, 33}},
      {1920, 1080, {1648, 4, 268, 44}}, {1280, 1024, {1008, 4, 268, 44}}, {1000, 400, {932, 1, 67, 11}},
      {200, 150, {132, 1, 67, 11}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.window_w) + "x" + std::to_string(c.window_h));
    EXPECT_EQ(drive_label_rect(c.window_w, c.window_h, b.width, b.height), c.expected);
  }
}

}  // namespace
}  // namespace flipbook::sdl
