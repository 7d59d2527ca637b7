// The seven frame encodings against a pixel-level reference decoder, the
// mirror property, the edge cases of the formats and the reactions to bad
// data.
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "anim/anim_fixtures.h"
#include "anim/encodings.h"

namespace flipbook::anim {
namespace {

using fixtures::append;
using fixtures::Bytes;
using fixtures::make_buffer;
using fixtures::tables;

constexpr int SEEDS_PER_CASE = 40;

std::string method_label(std::uint8_t method, bool mirrored) {
  return std::string(method_name(method)) + (mirrored ? " mirrored" : " normal");
}

// The buffers of one decode: target, background and draw, each on the heap.
struct Buffers {
  std::unique_ptr<FrameBuffer> target;
  std::unique_ptr<FrameBuffer> background;
  std::unique_ptr<FrameBuffer> draw;

  static Buffers random(std::mt19937& rng) {
    return Buffers{fixtures::make_random_buffer(rng), fixtures::make_random_buffer(rng),
                   fixtures::make_random_buffer(rng)};
  }
  static Buffers filled(std::uint8_t value) {
    return Buffers{make_buffer(value), make_buffer(value), make_buffer(value)};
  }
  Buffers copy() const {
    return Buffers{std::make_unique<FrameBuffer>(*target), std::make_unique<FrameBuffer>(*background),
                   std::make_unique<FrameBuffer>(*draw)};
  }
  DecodeWork decode(std::uint8_t method, const Bytes& data, bool mirrored) {
    return decode_frame_method(method, data, *target, *background, *draw, mirrored, tables());
  }
  // The buffer the method writes.
  FrameBuffer& written(std::uint8_t method) { return method == 0x83 ? *draw : *target; }
};

// ---------------------------------------------------------------------------
// Fast decoder against the reference on random valid data.

class EveryMethod : public ::testing::TestWithParam<std::tuple<std::uint8_t, bool>> {};

TEST_P(EveryMethod, MatchesTheReferenceDecoderOnRandomValidData) {
  const auto [method, mirrored] = GetParam();
  for (int seed = 0; seed < SEEDS_PER_CASE; ++seed) {
    std::mt19937 rng(static_cast<unsigned>(seed * 7919 + method));
    const Bytes data = fixtures::random_frame_data(method, rng);
    Buffers fast = Buffers::random(rng);
    Buffers slow = fast.copy();

    const DecodeWork work = fast.decode(method, data, mirrored);
    const fixtures::ReferenceResult expected =
        fixtures::reference_decode(method, data, *slow.target, *slow.background, *slow.draw, mirrored);

    SCOPED_TRACE(method_label(method, mirrored) + " seed " + std::to_string(seed));
    EXPECT_EQ(fixtures::first_difference(*fast.target, *slow.target), "");
    EXPECT_EQ(fixtures::first_difference(*fast.draw, *slow.draw), "");
    EXPECT_EQ(fixtures::first_difference(*fast.background, *slow.background), "") << "background is only read";
    EXPECT_EQ(work.bytes_read, data.size());
    EXPECT_EQ(expected.bytes_read, data.size());
    EXPECT_EQ(work.bytes_written, expected.bytes_written);
  }
}

// The cell lists and the column encodings against the reference that
// follows the rules for bad data, on valid data cut short, with bytes
// changed, and on garbage: the same buffers and the same work reported.
TEST(DamagedData, CellAndColumnMethodsMatchTheReference) {
  for (const std::uint8_t method : {0x81, 0x82, 0x83, 0xA0, 0xB0}) {
    for (const bool mirrored : {false, true}) {
      for (int seed = 0; seed < 16; ++seed) {
        std::mt19937 rng(static_cast<unsigned>(seed * 31337 + method + (mirrored ? 1 : 0)));
        const Bytes valid = fixtures::random_frame_data(method, rng);
        std::vector<Bytes> inputs;
        for (int cut = 0; cut < 4; ++cut)
          inputs.emplace_back(valid.begin(), valid.begin() + rng() % (valid.size() + 1));
        Bytes changed = valid;
        for (int k = 0; k < 3 && !changed.empty(); ++k)
          changed[rng() % changed.size()] = static_cast<std::uint8_t>(rng());
        inputs.push_back(changed);
        Bytes garbage(rng() % 3000);
        for (auto& b : garbage) b = static_cast<std::uint8_t>(rng() % 4 == 0 ? rng() % 8 : rng());
        inputs.push_back(garbage);
        for (std::size_t i = 0; i < inputs.size(); ++i) {
          const Bytes data(inputs[i]);  // exactly its size, for the sanitizer
          Buffers fast = Buffers::random(rng);
          Buffers slow = fast.copy();
          const DecodeWork work = fast.decode(method, data, mirrored);
          const fixtures::ReferenceResult expected =
              fixtures::reference_decode_any(method, data, *slow.target, *slow.background, *slow.draw, mirrored);
          SCOPED_TRACE(method_label(method, mirrored) + " seed " + std::to_string(seed) + " input " +
                       std::to_string(i) + " of " + std::to_string(data.size()) + " bytes");
          ASSERT_EQ(fixtures::first_difference(*fast.target, *slow.target), "");
          ASSERT_EQ(fixtures::first_difference(*fast.draw, *slow.draw), "");
          ASSERT_EQ(work.bytes_read, expected.bytes_read);
          ASSERT_EQ(work.bytes_written, expected.bytes_written);
        }
      }
    }
  }
}

// A mirrored decode is the mirror image of the normal decode: starting from
// mirrored buffers, it ends in the mirror image of the normal result.
TEST_P(EveryMethod, MirroredDecodeIsTheMirrorImageOfTheNormalDecode) {
  const auto [method, unused] = GetParam();
  (void)unused;
  for (int seed = 0; seed < SEEDS_PER_CASE / 2; ++seed) {
    std::mt19937 rng(static_cast<unsigned>(seed * 104729 + method));
    const Bytes data = fixtures::random_frame_data(method, rng);
    Buffers normal = Buffers::random(rng);
    Buffers mirrored{std::make_unique<FrameBuffer>(fixtures::mirror_image(*normal.target)),
                     std::make_unique<FrameBuffer>(fixtures::mirror_image(*normal.background)),
                     std::make_unique<FrameBuffer>(fixtures::mirror_image(*normal.draw))};
    normal.decode(method, data, false);
    mirrored.decode(method, data, true);
    SCOPED_TRACE(std::string(method_name(method)) + " seed " + std::to_string(seed));
    EXPECT_EQ(fixtures::first_difference(*mirrored.target, fixtures::mirror_image(*normal.target)), "");
    EXPECT_EQ(fixtures::first_difference(*mirrored.draw, fixtures::mirror_image(*normal.draw)), "");
  }
}

INSTANTIATE_TEST_SUITE_P(AllSevenBothForms, EveryMethod,
                         ::testing::Combine(::testing::ValuesIn(fixtures::ALL_METHODS), ::testing::Bool()),
                         [](const auto& info) {
                           std::string name = method_name(std::get<0>(info.param));
                           return name + (std::get<1>(info.param) ? "_mirrored" : "_normal");
                         });

// ---------------------------------------------------------------------------
// Known bytes, known stores. Each case lists the bytes that must change (all
// others must stay as they were) in the buffer the method writes.

struct Store {
  std::size_t plane;
  std::size_t row;
  std::size_t column;
  std::uint8_t value;
};

struct KnownCase {
  const char* name;
  std::uint8_t method;
  bool mirrored;
  Bytes data;
  std::vector<Store> stores;
  std::size_t bytes_read;
};

void PrintTo(const KnownCase& c, std::ostream* os) { *os << c.name; }

std::vector<Store> cell(std::size_t row, std::size_t column, std::uint8_t b0, std::uint8_t b1, std::uint8_t b2,
                        std::uint8_t b3) {
  return {{0, row, column, b0}, {1, row, column, b1}, {2, row, column, b2}, {3, row, column, b3}};
}

std::vector<Store> operator+(std::vector<Store> a, const std::vector<Store>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class KnownBytes : public ::testing::TestWithParam<KnownCase> {};

TEST_P(KnownBytes, StoreExactlyTheListedBytes) {
  const KnownCase& c = GetParam();
  constexpr std::uint8_t UNTOUCHED = 0x5A;
  Buffers buffers = Buffers::filled(UNTOUCHED);
  const DecodeWork work = buffers.decode(c.method, c.data, c.mirrored);
  FrameBuffer expected{};
  expected.fill(UNTOUCHED);
  for (const Store& s : c.stores) {
    expected[fb_offset(s.plane, s.row, s.column)] = s.value;
  }
  EXPECT_EQ(fixtures::first_difference(buffers.written(c.method), expected), "");
  EXPECT_EQ(work.bytes_read, c.bytes_read);
}

const Bytes CELL_A = {0x12, 0x34, 0x56, 0x78};

std::vector<KnownCase> known_cases() {
  std::vector<KnownCase> cases;
  // Cell lists.
  cases.push_back({"CellEndAloneChangesNothing", 0x82, false, {0xAC}, {}, 1});
  cases.push_back({"CellEndTwinEndsTheList", 0x82, false, {0xAD, 3, 4, 1, 2, 3, 4, 0xAC}, {}, 1});
  cases.push_back(
      {"SingleCell", 0x82, false, {5, 7, 0x01, 0x02, 0x03, 0x04, 0xAC}, cell(7, 5, 0x01, 0x02, 0x03, 0x04), 7});
  cases.push_back({"SingleCellMirroredIsReversedInColumn38",
                   0x82,
                   true,
                   {5, 7, 0x01, 0x0F, 0x12, 0xA5, 0xAC},
                   cell(7, 38, 0x80, 0xF0, 0x48, 0xA5),
                   7});
  cases.push_back(
      {"RunWithNZeroWritesOneCell", 0x82, false, {0x80 + 9, 100, 0, 1, 2, 3, 4, 0xAC}, cell(100, 9, 1, 2, 3, 4), 8});
  cases.push_back({"VerticalRunGoesDownTheColumn",
                   0x82,
                   false,
                   {0x80 + 2, 10, 1, 1, 2, 3, 4, 5, 6, 7, 8, 0xAC},
                   cell(10, 2, 1, 2, 3, 4) + cell(11, 2, 5, 6, 7, 8),
                   12});
  cases.push_back({"RunInColumn43MirroredLandsInColumn0AndTheListGoesOn",
                   0x82,
                   true,
                   {0xAB, 0, 0, 0x01, 0x01, 0x01, 0x01, 20, 1, 0x80, 0x80, 0x80, 0x80, 0xAC},
                   cell(0, 0, 0x80, 0x80, 0x80, 0x80) + cell(1, 23, 0x01, 0x01, 0x01, 0x01),
                   14});
  cases.push_back({"HorizontalRunGoesRight",
                   0x81,
                   false,
                   {0x80 + 10, 50, 2, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0xAC},
                   cell(50, 10, 1, 0, 0, 0) + cell(50, 11, 2, 0, 0, 0) + cell(50, 12, 3, 0, 0, 0),
                   16});
  cases.push_back({"HorizontalRunMirroredLandsIn33Then32Then31",
                   0x81,
                   true,
                   {0x80 + 10, 50, 2, 0x01, 0, 0, 0, 0x02, 0, 0, 0, 0x03, 0, 0, 0, 0xAC},
                   cell(50, 33, 0x80, 0, 0, 0) + cell(50, 32, 0x40, 0, 0, 0) + cell(50, 31, 0xC0, 0, 0, 0),
                   16});
  // Masked cells over a background of 0x5A (the fill of all three buffers).
  cases.push_back({"MaskedAllOnesAndZeroDataCopiesTheBackground",
                   0x83,
                   false,
                   {3, 30, 0xFF, 0, 0, 0, 0, 0xAC},
                   cell(30, 3, 0x5A, 0x5A, 0x5A, 0x5A),
                   8});
  cases.push_back(
      {"MaskedZeroMaskWritesTheData", 0x83, false, {3, 30, 0x00, 1, 2, 3, 4, 0xAC}, cell(30, 3, 1, 2, 3, 4), 8});
  cases.push_back({"MaskedMixesBackgroundAndData",
                   0x83,
                   false,
                   {0x80 + 3, 30, 0, 0xF0, 0x01, 0x02, 0x03, 0x04, 0xAC},
                   cell(30, 3, 0x51, 0x52, 0x53, 0x54),
                   9});
  cases.push_back({"MaskedMirroredReversesTheMaskToo",
                   0x83,
                   true,
                   {3, 30, 0xF0, 0x80, 0, 0, 0, 0xAC},
                   cell(30, 40, 0x0B, 0x0A, 0x0A, 0x0A),
                   8});

  // Column encodings: column 43 comes first; all other columns have 0 ops.
  {
    Bytes data = {2, 0x7F, 0x82, 0x11, 0x22, 0, 0, 0};  // column 43: plane 0 skip 127, two literals
    for (int i = 0; i < 43 * 4; ++i) data.push_back(0);
    cases.push_back({"SkipOf7FThenLiteralsWritesFromRow127",
                     0xA0,
                     false,
                     data,
                     {{0, 127, 43, 0x11}, {0, 128, 43, 0x22}},
                     data.size()});
    cases.push_back({"SkipOf7FThenLiteralsMirroredIsColumn0",
                     0xA0,
                     true,
                     data,
                     {{0, 127, 0, 0x88}, {0, 128, 0, 0x44}},
                     data.size()});
  }
  {
    Bytes data;
    for (int i = 0; i < 44 * 4; ++i) data.push_back(0);
    cases.push_back({"ZeroOpCountsLeaveEveryColumnUnchanged", 0xA0, false, data, {}, data.size()});
  }
  {
    Bytes data;
    append(data, {0, 0, 0, 0});                 // column 43 unchanged
    append(data, {0, 1, 0x00, 3, 0x0F, 0, 0});  // column 42: plane 1 fill of 3 rows
    for (int i = 0; i < 42 * 4; ++i) data.push_back(0);
    cases.push_back(
        {"FillOfOnePlane", 0xA0, false, data, {{1, 0, 42, 0x0F}, {1, 1, 42, 0x0F}, {1, 2, 42, 0x0F}}, data.size()});
  }
  {
    Bytes data;
    append(data, {2, 5, 0x00, 2, 1, 2, 3, 4});  // column 43: skip 5, fill 2 rows of four planes
    append(data, {1, 0x81, 9, 8, 7, 6});        // column 42: one literal row
    for (int i = 0; i < 42; ++i) data.push_back(0);
    cases.push_back({"PixelsFillAndLiteral", 0xB0, false, data,
                     cell(5, 43, 1, 2, 3, 4) + cell(6, 43, 1, 2, 3, 4) + cell(0, 42, 9, 8, 7, 6), data.size()});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Encodings, KnownBytes, ::testing::ValuesIn(known_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Full pictures: the escape byte itself stored as a run of one.

// A full-picture plane list where every byte is `fill`, except that the first
// byte of plane 0 is given by `first` (the tokens that store it).
Bytes full_picture(std::uint8_t method, std::uint8_t escape, const Bytes& first, std::uint8_t fill) {
  Bytes data;
  for (int plane = 0; plane < 4; ++plane) {
    data.push_back(escape);
    const int lines = method == 0x03 ? 44 : 240;
    const int length = method == 0x03 ? 240 : 44;
    for (int line = 0; line < lines; ++line) {
      int left = length;
      if (plane == 0 && line == 0) {
        append(data, first);
        --left;
      }
      // Runs of at most 256.
      while (left > 0) {
        const int n = std::min(left, 256);
        if (method == 0x03) {
          append(data, {escape, n - 1, fill});
        } else {
          append(data, {escape, fill, n - 1});
        }
        left -= n;
      }
    }
  }
  return data;
}

TEST(FullPictures, EscapeByteIsStoredAsARunOfOne) {
  constexpr std::uint8_t E = 0xF7;
  struct Case {
    std::uint8_t method;
    Bytes first;
  };
  const Case cases[] = {{0x03, {E, 0, E}}, {0x02, {E, E, 0}}};
  for (const Case& c : cases) {
    for (bool mirrored : {false, true}) {
      SCOPED_TRACE(method_label(c.method, mirrored));
      const Bytes data = full_picture(c.method, E, c.first, 0x01);
      Buffers buffers = Buffers::filled(0x5A);
      const DecodeWork work = buffers.decode(c.method, data, mirrored);
      FrameBuffer expected{};
      expected.fill(mirrored ? 0x80 : 0x01);
      expected[fb_offset(0, 0, mirrored ? 43 : 0)] = mirrored ? 0xEF : E;
      EXPECT_EQ(fixtures::first_difference(*buffers.target, expected), "");
      EXPECT_EQ(work.bytes_read, data.size());
      EXPECT_EQ(work.bytes_written, FRAME_BUFFER_SIZE);
    }
  }
}

// ---------------------------------------------------------------------------
// Bad data: the reaction chosen for each limit, and nothing outside the data
// read or outside the buffers written (the buffers and data live on the heap,
// so the sanitizer build catches any stray access).

TEST(BadData, CellListRowsPast239AreDroppedAndTheListGoesOn) {
  Bytes data;
  append(data, {4, 240, 1, 1, 1, 1});  // single cell below the last row: dropped
  append(data, {0x80 + 5, 238, 3, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4});  // rows 238 to 241
  append(data, {0x80 + 6, 255, 254});  // a run starting at row 255: all dropped
  for (int k = 0; k < 255; ++k) append(data, {9, 9, 9, 9});
  append(data, {7, 0, 5, 5, 5, 5, 0xAC});  // still decoded
  for (bool mirrored : {false, true}) {
    Buffers buffers = Buffers::filled(0);
    const DecodeWork work = buffers.decode(0x82, data, mirrored);
    auto at = [&](std::size_t p, std::size_t r, std::size_t c) {
      return (*buffers.target)[fb_offset(p, r, mirrored ? 43 - c : c)];
    };
    EXPECT_EQ(at(0, 238, 5), mirrored ? 0x80 : 0x01);
    EXPECT_EQ(at(3, 239, 5), mirrored ? 0x40 : 0x02);
    EXPECT_EQ(at(0, 0, 7), mirrored ? 0xA0 : 0x05);
    EXPECT_EQ(work.bytes_read, data.size());
    EXPECT_EQ(work.bytes_written, 3u * 4u);
  }
}

TEST(BadData, HorizontalRunPastTheEdgeIsCutInBothForms) {
  // Column 42, four cells: columns 42 and 43 are drawn (mirrored: 1 and 0).
  Bytes data = {0x80 + 42, 9, 3, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 0, 0, 7, 7, 7, 7, 0xAC};
  for (bool mirrored : {false, true}) {
    SCOPED_TRACE(mirrored ? "mirrored" : "normal");
    Buffers buffers = Buffers::filled(0);
    const DecodeWork work = buffers.decode(0x81, data, mirrored);
    const FrameBuffer& fb = *buffers.target;
    EXPECT_EQ(fb[fb_offset(0, 9, mirrored ? 1 : 42)], mirrored ? 0x80 : 0x01);
    EXPECT_EQ(fb[fb_offset(0, 9, mirrored ? 0 : 43)], mirrored ? 0x40 : 0x02);
    EXPECT_EQ(fb[fb_offset(0, 0, mirrored ? 43 : 0)], mirrored ? 0xE0 : 0x07);
    EXPECT_EQ(work.bytes_written, 3u * 4u);
    EXPECT_EQ(work.bytes_read, data.size());
  }
}

TEST(BadData, CountOf255IsARunOf256Cells) {
  Bytes data = {0x80 + 1, 0, 255};
  for (int k = 0; k < 256; ++k) append(data, {k, 0, 0, 0});
  append(data, {2, 0, 0xEE, 0, 0, 0, 0xAC});
  Buffers buffers = Buffers::filled(0);
  const DecodeWork work = buffers.decode(0x82, data, false);
  EXPECT_EQ((*buffers.target)[fb_offset(0, 239, 1)], 239);
  EXPECT_EQ((*buffers.target)[fb_offset(0, 0, 2)], 0xEE) << "the 256 groups are read as stored";
  EXPECT_EQ(work.bytes_read, data.size());
}

TEST(BadData, ColumnBytesOutsideTheValidRangesEndTheList) {
  for (const int bad : {0x2C, 0x2F, 0x30, 0x5B, 0x7F, 0xAE, 0xB0, 0xD0, 0xDC, 0xFF}) {
    for (bool mirrored : {false, true}) {
      SCOPED_TRACE("column byte " + std::to_string(bad) + (mirrored ? " mirrored" : ""));
      Bytes data = {static_cast<std::uint8_t>(bad), 1, 2, 3, 4, 5, 6, 7, 8, 0xAC};
      Buffers buffers = Buffers::filled(0);
      const DecodeWork work = buffers.decode(0x82, data, mirrored);
      EXPECT_EQ(fixtures::first_difference(*buffers.target, FrameBuffer{}), "");
      EXPECT_EQ(work.bytes_read, 1u);
    }
  }
}

TEST(BadData, CellListCutShortDrawsTheWholeCellsOnly) {
  // A vertical run of three cells whose data ends inside the third.
  const Bytes data = {0x80 + 4, 10, 2, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3};
  Buffers buffers = Buffers::filled(0);
  const DecodeWork work = buffers.decode(0x82, data, false);
  EXPECT_EQ((*buffers.target)[fb_offset(3, 10, 4)], 1);
  EXPECT_EQ((*buffers.target)[fb_offset(3, 11, 4)], 2);
  EXPECT_EQ((*buffers.target)[fb_offset(0, 12, 4)], 0);
  EXPECT_EQ(work.bytes_written, 8u);
  EXPECT_EQ(work.bytes_read, data.size());
}

TEST(BadData, ColumnOpsZeroCountsAndRowsPast240) {
  // Column 43, plane 0, six ops: a fill of 0 rows, a literal op 80h (no
  // bytes), skips of 127 and 73 rows (to row 200), 50 literals of which those
  // for rows 240 to 249 are dropped, and a fill of 255 rows from row 250 (all
  // dropped).
  Bytes data = {6, 0x00, 0, 0x33, 0x80, 0x7F, 73, 0x80 + 50};
  for (int i = 0; i < 50; ++i) data.push_back(static_cast<std::uint8_t>(i + 1));
  append(data, {0x00, 255, 0x44});
  append(data, {0, 0, 0});                 // planes 1 to 3 of column 43 unchanged
  append(data, {1, 0x81, 0x99, 0, 0, 0});  // column 42, plane 0: one literal at row 0
  for (int i = 0; i < 42 * 4; ++i) data.push_back(0);
  Buffers buffers = Buffers::filled(0);
  const DecodeWork work = buffers.decode(0xA0, data, false);
  const FrameBuffer& fb = *buffers.target;
  EXPECT_EQ(fb[fb_offset(0, 0, 43)], 0);
  EXPECT_EQ(fb[fb_offset(0, 200, 43)], 1);
  EXPECT_EQ(fb[fb_offset(0, 239, 43)], 40);
  EXPECT_EQ(fb[fb_offset(0, 0, 42)], 0x99) << "the next column decodes as written";
  EXPECT_EQ(work.bytes_written, 41u);
  EXPECT_EQ(work.bytes_read, data.size());
}

// 0xA0 stores a run by the class of its length (rows that overlap for the
// short ones), and only a run that passes row 239 is cut: every length of
// 0 to 21 rows (the small classes, and the long runs' steps of four) and
// the longest, literal and fill, from rows where the
// run fits, ends on row 239, crosses it or starts past it. A one-row literal
// after the run shows where the run left the row. The data that follows
// (the other 175 lists, empty) is long enough for the unchecked path.
TEST(BadData, PlaneRunsOfEveryShortLengthFromRowsAroundTheEnd) {
  std::mt19937 rng(2718);
  for (const bool mirrored : {false, true}) {
    for (const bool literal : {true, false}) {
      for (const unsigned start : {0U, 1U, 100U, 230U, 236U, 239U, 240U, 250U}) {
        std::vector<unsigned> lengths(22);
        std::iota(lengths.begin(), lengths.end(), 0U);
        lengths.push_back(127);
        if (!literal) lengths.push_back(255);
        for (const unsigned length : lengths) {
          Bytes data = {static_cast<std::uint8_t>(start == 0 ? 2 : start <= 127 ? 3 : 4)};
          if (start > 127) data.push_back(127);
          if (start != 0) data.push_back(static_cast<std::uint8_t>(start > 127 ? start - 127 : start));
          if (literal) {
            data.push_back(static_cast<std::uint8_t>(0x80 + length));
            for (unsigned i = 0; i < length; ++i) data.push_back(static_cast<std::uint8_t>(rng()));
          } else {
            append(data, {0x00, static_cast<int>(length), static_cast<int>(rng() & 0xFF)});
          }
          append(data, {0x81, static_cast<int>(rng() & 0xFF)});
          for (int i = 0; i < 175; ++i) data.push_back(0);
          Buffers fast = Buffers::random(rng);
          Buffers slow = fast.copy();
          const DecodeWork work = fast.decode(0xA0, data, mirrored);
          const fixtures::ReferenceResult expected =
              fixtures::reference_decode_any(0xA0, data, *slow.target, *slow.background, *slow.draw, mirrored);
          SCOPED_TRACE(method_label(0xA0, mirrored) + (literal ? " literal" : " fill") + " of " +
                       std::to_string(length) + " rows from row " + std::to_string(start));
          ASSERT_EQ(fixtures::first_difference(*fast.target, *slow.target), "");
          ASSERT_EQ(work.bytes_read, data.size());
          ASSERT_EQ(work.bytes_written, expected.bytes_written);
        }
      }
    }
  }
}

TEST(BadData, FullPictureRunsAreCutAtTheEdgeOfTheirColumnOrRow) {
  // 0x03: column 0 of plane 0 is one run of 256 rows (R = 255) after 100
  // literals: rows 100 to 239 get the value and the next token starts column 1.
  Bytes columns = {0xF7};
  for (int i = 0; i < 100; ++i) columns.push_back(0x01);
  append(columns, {0xF7, 255, 0x02, 0x03});
  Buffers c = Buffers::filled(0);
  c.decode(0x03, columns, false);
  EXPECT_EQ((*c.target)[fb_offset(0, 239, 0)], 0x02);
  EXPECT_EQ((*c.target)[fb_offset(0, 0, 1)], 0x03);
  EXPECT_EQ((*c.target)[fb_offset(0, 1, 1)], 0x00) << "data ended: the rest stays";

  // 0x02: row 0 of plane 0: 40 literals then a run of 10, cut at column 43.
  Bytes rows = {0xF7};
  for (int i = 0; i < 40; ++i) rows.push_back(0x01);
  append(rows, {0xF7, 0x02, 9, 0x03});
  for (bool mirrored : {false, true}) {
    Buffers r = Buffers::filled(0);
    r.decode(0x02, rows, mirrored);
    EXPECT_EQ((*r.target)[fb_offset(0, 0, mirrored ? 0 : 43)], mirrored ? 0x40 : 0x02);
    EXPECT_EQ((*r.target)[fb_offset(0, 1, mirrored ? 43 : 0)], mirrored ? 0xC0 : 0x03);
  }
}

// Every prefix of valid data, and random garbage, decodes inside the data and
// the buffers. The prefix is copied to a heap block of exactly its size, so
// the sanitizer build sees a read past it; the bytes read never exceed it.
TEST(BadData, EveryPrefixAndRandomGarbageStaysInBounds) {
  for (const std::uint8_t method : fixtures::ALL_METHODS) {
    std::mt19937 rng(method);
    const Bytes data = fixtures::random_frame_data(method, rng);
    Buffers buffers = Buffers::filled(0);
    const std::size_t step = std::max<std::size_t>(1, data.size() / 300);
    for (std::size_t n = 0; n < data.size(); n += step) {
      const Bytes cut(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
      for (bool mirrored : {false, true}) {
        const DecodeWork work = buffers.decode(method, cut, mirrored);
        ASSERT_LE(work.bytes_read, n) << method_label(method, mirrored);
      }
    }
    for (int round = 0; round < 200; ++round) {
      Bytes garbage(std::uniform_int_distribution<std::size_t>(0, 3000)(rng));
      for (auto& b : garbage) b = static_cast<std::uint8_t>(rng());
      for (bool mirrored : {false, true}) {
        const DecodeWork work = buffers.decode(method, garbage, mirrored);
        ASSERT_LE(work.bytes_read, garbage.size()) << method_label(method, mirrored);
      }
    }
  }
}

TEST(Methods, NamesAndPresentation) {
  struct Case {
    std::uint8_t method;
    const char* name;
    bool presents;
  };
  const Case cases[] = {
      {0x02, "METHOD_FULL_ROWS", false},
      {0x03, "METHOD_FULL_COLUMNS", false},
      {0x81, "METHOD_CELLS_HORIZONTAL", true},
      {0x82, "METHOD_CELLS_VERTICAL", true},
      {0x83, "METHOD_CELLS_MASKED", true},
      {0xA0, "METHOD_COLUMN_PLANES", true},
      {0xB0, "METHOD_COLUMN_PIXELS", true},
      {0x00, "unknown", false},
      {0x40, "unknown", false},
      {0x84, "unknown", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::string(method_name(c.method)), c.name);
    EXPECT_EQ(is_known_method(c.method), std::string(c.name) != "unknown");
    EXPECT_EQ(method_presents(c.method), c.presents);
  }
}

}  // namespace
}  // namespace flipbook::anim
