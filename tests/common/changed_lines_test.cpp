// The screen log's writer gets each picture as the lines that changed from
// the picture before: made again from those, a picture must be the one
// captured, byte for byte, whatever changed and wherever.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "headless/changed_lines.h"
#include "platform/pc.h"

namespace flipbook::headless {
namespace {

using platform::PlaneCapture;
constexpr std::size_t BYTES = PlaneCapture::BYTES;

std::unique_ptr<PlaneCapture> random_picture(std::mt19937& rng) {
  auto picture = std::make_unique<PlaneCapture>();
  for (auto& plane : picture->planes) {
    for (auto& byte : plane) byte = static_cast<std::uint8_t>(rng());
  }
  return picture;
}

bool same_planes(const PlaneCapture& a, const PlaneCapture& b) {
  return std::memcmp(a.planes.data(), b.planes.data(), sizeof a.planes) == 0;
}

std::size_t bits(const LineMask& mask) {
  std::size_t n = 0;
  for (std::uint64_t word : mask) n += static_cast<std::size_t>(__builtin_popcountll(word));
  return n;
}

bool bit(const LineMask& mask, std::size_t k) { return ((mask[k / 64] >> (k % 64)) & 1) != 0; }

// A picture after the one before, changed in one place or many: only the
// lines that differ are handed over, and the picture made from them and the
// one before is the picture.
TEST(ChangedLines, MakeThePictureAgainFromThePictureBefore) {
  struct Change {
    const char* name;
    std::vector<std::pair<std::size_t, std::size_t>> bytes;  // (plane, byte) changed
    std::vector<std::size_t> lines;                          // the lines that differ
  };
  const std::vector<Change> changes = {
      {"nothing", {}, {}},
      {"the first byte", {{0, 0}}, {0}},
      {"the last byte of a line", {{1, 63}}, {LINES_PER_PLANE}},
      {"the first byte of the next line", {{1, 64}}, {LINES_PER_PLANE + 1}},
      {"inside a line of plane 2", {{2, 4000}}, {2 * LINES_PER_PLANE + 62}},
      {"the last byte of the last plane", {{3, BYTES - 1}}, {PICTURE_LINES - 1}},
      {"the same byte of every plane", {{0, 700}, {1, 700}, {2, 700}, {3, 700}}, {10, 135, 260, 385}},
      {"two bytes of one line", {{0, 128}, {0, 191}}, {2}},
  };
  std::mt19937 rng(5);
  const auto before = random_picture(rng);
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    auto picture = std::make_unique<PlaneCapture>(*before);
    for (auto [p, at] : c.bytes) picture->planes[p][at] ^= 0x5A;
    LineBuffer lines(1, 0);
    LineMask mask;
    append_changed_lines(before.get(), *picture, mask, lines);
    EXPECT_EQ(bits(mask), c.lines.size());
    for (std::size_t k : c.lines) EXPECT_TRUE(bit(mask, k)) << "line " << k;
    EXPECT_EQ(lines.size(), c.lines.size() * LINE_BYTES);
    auto made = std::make_unique<PlaneCapture>();
    const std::uint8_t* end = apply_changed_lines(before.get(), mask, lines.data(), *made);
    EXPECT_EQ(end, lines.data() + lines.size());
    EXPECT_TRUE(same_planes(*made, *picture));
  }
}

// A batch: the first picture whole, then each from the one before, all in
// one buffer and read back in order; pictures that share nothing, that are
// the same, and that differ in a few lines.
TEST(ChangedLines, ABatchOfPicturesReadBackInOrder) {
  std::mt19937 rng(9);
  std::vector<std::unique_ptr<PlaneCapture>> pictures;
  pictures.push_back(random_picture(rng));
  pictures.push_back(random_picture(rng));                           // every line new
  pictures.push_back(std::make_unique<PlaneCapture>(*pictures[1]));  // the same
  for (int i = 0; i < 13; ++i) {
    auto next = std::make_unique<PlaneCapture>(*pictures.back());
    for (int k = 0; k < 1 + i * 5; ++k) next->planes[rng() % 4][rng() % BYTES] = static_cast<std::uint8_t>(rng());
    pictures.push_back(std::move(next));
  }
  LineBuffer lines(pictures.size(), 4096);
  std::vector<LineMask> masks(pictures.size());
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    append_changed_lines(i > 0 ? pictures[i - 1].get() : nullptr, *pictures[i], masks[i], lines);
  }
  EXPECT_EQ(bits(masks[0]), PICTURE_LINES);
  EXPECT_EQ(bits(masks[1]), PICTURE_LINES);
  EXPECT_EQ(bits(masks[2]), 0u);
  std::vector<std::unique_ptr<PlaneCapture>> made;
  const std::uint8_t* at = lines.data();
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    SCOPED_TRACE(i);
    made.push_back(std::make_unique<PlaneCapture>());
    at = apply_changed_lines(i > 0 ? made[i - 1].get() : nullptr, masks[i], at, *made.back());
    EXPECT_TRUE(same_planes(*made.back(), *pictures[i]));
  }
  EXPECT_EQ(at, lines.data() + lines.size());
  // Emptied, it gives back what it wrote past the pages it keeps, and takes
  // the same batch again.
  const std::vector<std::uint8_t> first(lines.data(), lines.data() + lines.size());
  lines.clear();
  EXPECT_EQ(lines.size(), 0u);
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    append_changed_lines(i > 0 ? pictures[i - 1].get() : nullptr, *pictures[i], masks[i], lines);
  }
  EXPECT_EQ(std::vector<std::uint8_t>(lines.data(), lines.data() + lines.size()), first);
  // A buffer has room for the pictures it was made for, no more.
  LineBuffer one(1, 0);
  LineMask mask;
  append_changed_lines(nullptr, *pictures[0], mask, one);
  EXPECT_THROW(append_changed_lines(nullptr, *pictures[1], mask, one), std::length_error);
}

}  // namespace
}  // namespace flipbook::headless
