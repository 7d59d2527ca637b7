// The frame encoders: each method's output, decoded by the real decoder from
// the state it was made for, gives the wanted picture; the same bytes decoded
// mirrored give the mirror image; and the output keeps the data model's limits
// and takes the short forms where they exist.
#include "authoring/frame_encoders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "anim/encodings.h"
#include "anim/mirror.h"
#include "authoring/picture.h"
#include "authoring_codec/codec_test_support.h"

namespace flipbook::authoring {
namespace {

using anim::fb_offset;
using anim::FrameBuffer;
using anim::FrameMethod;

const anim::DecodeTables& tables() {
  static const anim::DecodeTables built = [] {
    anim::DecodeTables t{};
    anim::build_decode_tables(t);
    return t;
  }();
  return built;
}

bool is_masked(FrameMethod method) { return method == FrameMethod::METHOD_CELLS_MASKED; }

// Decodes `record` from `start` (draw_buffer for the masked cells) over
// `background`, and returns the buffer the method wrote.
FrameBuffer decode_record(const std::vector<std::uint8_t>& record, const FrameBuffer& start,
                          const FrameBuffer& background, bool mirror) {
  FrameBuffer target = start;
  FrameBuffer draw = start;
  const std::span<const std::uint8_t> data(record.data() + 1, record.size() - 1);
  anim::decode_frame_method(record[0], data, target, background, draw, mirror, tables());
  return is_masked(static_cast<FrameMethod>(record[0])) ? draw : target;
}

bool equal_in_scope(const FrameBuffer& a, const FrameBuffer& b, EncodeScope scope) {
  return scope == EncodeScope::whole_buffer ? a == b : view_windows_equal(a, b);
}

struct RoundTripCase {
  FrameMethod method;
  EncodeScope scope;
};

std::string case_name(const testing::TestParamInfo<RoundTripCase>& info) {
  std::string name = anim::method_name(static_cast<std::uint8_t>(info.param.method));
  name += info.param.scope == EncodeScope::whole_buffer ? "_whole" : "_view";
  return name;
}

class EncoderRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(EncoderRoundTrip, DecodesToTheWantedPictureNormalAndMirrored) {
  const auto [method, scope] = GetParam();
  std::mt19937 rng(static_cast<unsigned>(method) * 7 + static_cast<unsigned>(scope));
  for (int trial = 0; trial < 5; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    const FrameBuffer start = test::random_buffer(rng);
    const FrameBuffer background = test::random_buffer(rng);
    FrameBuffer wanted = start;
    switch (trial) {
      case 0:
        break;  // no change at all
      case 1:
        wanted = test::random_buffer(rng);  // everything changes
        break;
      case 2:
        // A column from top to bottom: runs longer than a cell list's 255
        // cells are impossible here, but the longest ones are.
        for (std::size_t r = 0; r < anim::FB_ROWS; ++r) {
          for (std::size_t p = 0; p < anim::FB_PLANES; ++p) wanted[fb_offset(p, r, 43)] ^= 0x5A;
        }
        break;
      default:
        test::scribble(wanted, rng, 3 + trial * 5);
        break;
    }
    if (is_masked(method)) {
      // Some cells go back to the background, as where a sprite has moved away.
      for (int k = 0; k < 40; ++k) {
        const std::size_t r = rng() % anim::FB_ROWS;
        const std::size_t c = rng() % anim::FB_ROW_BYTES;
        for (std::size_t p = 0; p < anim::FB_PLANES; ++p) wanted[fb_offset(p, r, c)] = background[fb_offset(p, r, c)];
      }
    }
    const std::vector<std::uint8_t> record = encode_frame(method, start, wanted, background, scope);
    ASSERT_EQ(record[0], static_cast<std::uint8_t>(method));
    ASSERT_EQ(test::check_record_limits(record), "");
    const FrameBuffer decoded = decode_record(record, start, background, false);
    EXPECT_TRUE(equal_in_scope(decoded, wanted, scope));
    const FrameBuffer decoded_mirrored = decode_record(record, test::mirrored(start), test::mirrored(background), true);
    EXPECT_EQ(decoded_mirrored, test::mirrored(decoded));
  }
}

std::vector<RoundTripCase> all_cases() {
  std::vector<RoundTripCase> cases;
  for (const FrameMethod method : ALL_FRAME_METHODS) {
    cases.push_back({method, EncodeScope::whole_buffer});
    cases.push_back({method, EncodeScope::view_window});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(AllMethods, EncoderRoundTrip, testing::ValuesIn(all_cases()), case_name);

// Sizes that follow from the byte layouts for simple changes of an otherwise
// random buffer, so that a needless op or a missed short form shows up.
struct SizeCase {
  const char* name;
  FrameMethod method;
  int change;  // see make_change
  std::size_t size;
};

// 0: nothing; 1: plane 0 of (row 10, column 5); 2: plane 0 of (row 200,
// column 5); 3: all planes of rows 30 to 39 of column 7; 4: plane 2 of rows 0
// to 99 of column 9 set to one value.
FrameBuffer make_change(const FrameBuffer& start, int change) {
  FrameBuffer wanted = start;
  auto flip = [&](std::size_t p, std::size_t r, std::size_t c) { wanted[fb_offset(p, r, c)] ^= 0xFF; };
  switch (change) {
    case 1:
      flip(0, 10, 5);
      break;
    case 2:
      flip(0, 200, 5);
      break;
    case 3:
      for (std::size_t r = 30; r < 40; ++r) {
        for (std::size_t p = 0; p < anim::FB_PLANES; ++p) flip(p, r, 7);
      }
      break;
    case 4:
      for (std::size_t r = 0; r < 100; ++r) wanted[fb_offset(2, r, 9)] = start[fb_offset(2, 0, 9)] ^ 0x81;
      break;
    default:
      break;
  }
  return wanted;
}

class EncoderSize : public testing::TestWithParam<SizeCase> {};

TEST_P(EncoderSize, TakesTheShortForms) {
  const SizeCase& c = GetParam();
  std::mt19937 rng(21);
  const FrameBuffer start = test::random_buffer(rng);
  const FrameBuffer wanted = make_change(start, c.change);
  const auto record = encode_frame(c.method, start, wanted, start, EncodeScope::whole_buffer);
  EXPECT_EQ(record.size(), c.size);
  EXPECT_EQ(decode_record(record, start, start, false), wanted);
}

// Method byte + 44 columns: 0xA0 has 176 op counts, 0xB0 44. Cell lists: method
// byte + records + end byte; a single cell is 6 bytes, a run 3 + 4 per cell.
const SizeCase SIZE_CASES[] = {
    {"planes_nothing", FrameMethod::METHOD_COLUMN_PLANES, 0, 1 + 176},
    {"pixels_nothing", FrameMethod::METHOD_COLUMN_PIXELS, 0, 1 + 44},
    {"vertical_nothing", FrameMethod::METHOD_CELLS_VERTICAL, 0, 2},
    {"planes_one_byte", FrameMethod::METHOD_COLUMN_PLANES, 1, 1 + 176 + 3},  // skip, literal op, byte
    {"pixels_one_byte", FrameMethod::METHOD_COLUMN_PIXELS, 1, 1 + 44 + 6},   // skip, literal op, 4 bytes
    {"vertical_one_byte", FrameMethod::METHOD_CELLS_VERTICAL, 1, 2 + 6},
    {"planes_byte_past_127", FrameMethod::METHOD_COLUMN_PLANES, 2, 1 + 176 + 4},  // two skips
    {"vertical_ten_cells", FrameMethod::METHOD_CELLS_VERTICAL, 3, 2 + 3 + 40},
    {"horizontal_ten_cells", FrameMethod::METHOD_CELLS_HORIZONTAL, 3, 2 + 10 * 6},
    {"masked_ten_cells", FrameMethod::METHOD_CELLS_MASKED, 3, 2 + 3 + 50},
    {"pixels_ten_rows", FrameMethod::METHOD_COLUMN_PIXELS, 3, 1 + 44 + 2 + 40},  // skip, literal op, 10 x 4
    {"planes_fill", FrameMethod::METHOD_COLUMN_PLANES, 4, 1 + 176 + 3},          // one fill
};

INSTANTIATE_TEST_SUITE_P(Layouts, EncoderSize, testing::ValuesIn(SIZE_CASES),
                         [](const testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

// The fewest bytes an op list can take to turn one column (all four planes,
// 0xB0) or one plane of it (0xA0) into the wanted bytes, found by trying every
// op of every length from every row: skips of 1 to 127 rows that need no
// change, fills of 1 to 255 rows whose rows that matter all want the same
// bytes, literal runs of 1 to 127 rows, none past row 240, and the end of the
// list once no row below needs a change. Counts the op-count byte.
std::size_t shortest_op_list(const FrameBuffer& start, const FrameBuffer& wanted, EncodeScope scope, std::size_t column,
                             std::size_t first_plane, std::size_t planes) {
  constexpr std::size_t ROWS = anim::FB_ROWS;
  std::array<bool, ROWS> cares{};
  std::array<bool, ROWS> unchanged{};
  for (std::size_t r = 0; r < ROWS; ++r) {
    cares[r] = scope == EncodeScope::whole_buffer ||
               (r >= anim::VIEW_FIRST_ROW && r < anim::VIEW_FIRST_ROW + anim::VIEW_ROWS &&
                column >= anim::VIEW_FIRST_COLUMN && column < anim::VIEW_FIRST_COLUMN + anim::VIEW_ROW_BYTES);
    unchanged[r] = true;
    for (std::size_t p = first_plane; p < first_plane + planes; ++p) {
      if (cares[r] && start[fb_offset(p, r, column)] != wanted[fb_offset(p, r, column)]) unchanged[r] = false;
    }
  }
  auto same_wanted = [&](std::size_t a, std::size_t b) {
    for (std::size_t p = first_plane; p < first_plane + planes; ++p) {
      if (wanted[fb_offset(p, a, column)] != wanted[fb_offset(p, b, column)]) return false;
    }
    return true;
  };
  std::array<std::size_t, ROWS + 1> best{};  // bytes from row r to the end of the list
  bool rest_unchanged = true;
  for (std::size_t r = ROWS; r-- > 0;) {
    rest_unchanged = rest_unchanged && unchanged[r];
    if (rest_unchanged) continue;  // the list ends here: nothing more
    std::size_t b = std::numeric_limits<std::size_t>::max();
    for (std::size_t n = 1; n <= 127 && r + n <= ROWS && unchanged[r + n - 1]; ++n) b = std::min(b, 1 + best[r + n]);
    std::optional<std::size_t> value_row;  // the first row of the fill that matters
    for (std::size_t n = 1; n <= 255 && r + n <= ROWS; ++n) {
      const std::size_t row = r + n - 1;
      if (cares[row]) {
        if (!value_row) {
          value_row = row;
        } else if (!same_wanted(*value_row, row)) {
          break;
        }
      }
      b = std::min(b, 2 + planes + best[r + n]);
    }
    for (std::size_t n = 1; n <= 127 && r + n <= ROWS; ++n) b = std::min(b, 1 + n * planes + best[r + n]);
    best[r] = b;
  }
  return 1 + best[0];
}

// The lengths of the op lists of a column record, in the order they come.
std::vector<std::size_t> op_list_lengths(const std::vector<std::uint8_t>& record, std::size_t planes) {
  std::vector<std::size_t> lengths;
  std::size_t at = 1;  // after the method byte
  while (at < record.size()) {
    const std::size_t begin = at;
    const std::size_t ops = record[at++];
    for (std::size_t k = 0; k < ops && at < record.size(); ++k) {
      const std::uint8_t op = record[at];
      at += op == 0x00 ? 2 + planes : op < 0x80 ? 1 : 1 + (op - 0x80u) * planes;
    }
    lengths.push_back(at - begin);
  }
  return lengths;
}

TEST(ColumnEncoders, WriteEveryColumnAsShortAsTheShortestOpList) {
  for (const FrameMethod method : {FrameMethod::METHOD_COLUMN_PLANES, FrameMethod::METHOD_COLUMN_PIXELS}) {
    for (const EncodeScope scope : {EncodeScope::whole_buffer, EncodeScope::view_window}) {
      const bool all_planes = method == FrameMethod::METHOD_COLUMN_PIXELS;
      const std::size_t planes = all_planes ? anim::FB_PLANES : 1;
      SCOPED_TRACE(std::string(anim::method_name(static_cast<std::uint8_t>(method))) +
                   (scope == EncodeScope::whole_buffer ? " whole" : " view"));
      std::mt19937 rng(all_planes ? 41u : 43u);
      for (int trial = 0; trial < 12; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        // A few columns (the edge columns among them now and then) change in
        // stretches down the column, each stretch in some of the planes: left
        // as they are, one value, a pair of values in short runs, or noise;
        // from a row or two to longer than a skip or a literal run can be,
        // and just as long as they can be (127 rows).
        const FrameBuffer start = test::random_buffer(rng);
        FrameBuffer wanted = start;
        for (int k = 0; k < 3; ++k) {
          const std::size_t column = trial % 4 == 0 && k == 0 ? (trial % 8 == 0 ? 0 : 43) : rng() % anim::FB_ROW_BYTES;
          for (std::size_t row = 0; row < anim::FB_ROWS;) {
            const std::size_t lengths[] = {1 + rng() % 3, 4 + rng() % 30, 100 + rng() % 100, 127, 230};
            const std::size_t length = std::min(lengths[rng() % 5], anim::FB_ROWS - row);
            const unsigned kind = rng() % 4;
            const unsigned mask = 1 + rng() % 15;
            std::array<std::uint8_t, anim::FB_PLANES> one{};
            std::array<std::uint8_t, anim::FB_PLANES> other{};
            for (std::size_t p = 0; p < anim::FB_PLANES; ++p) {
              one[p] = static_cast<std::uint8_t>(rng());
              other[p] = static_cast<std::uint8_t>(rng());
            }
            for (std::size_t r = row; r < row + length; ++r) {
              for (std::size_t p = 0; p < anim::FB_PLANES; ++p) {
                if (kind == 0 || (mask & (1u << p)) == 0) continue;
                std::uint8_t& b = wanted[fb_offset(p, r, column)];
                b = kind == 1   ? one[p]
                    : kind == 2 ? (((r - row) / 3) % 2 == 0 ? one[p] : other[p])
                                : static_cast<std::uint8_t>(rng());
              }
            }
            row += length;
          }
        }
        const std::vector<std::uint8_t> record = encode_frame(method, start, wanted, start, scope);
        ASSERT_EQ(test::check_record_limits(record), "");
        EXPECT_TRUE(equal_in_scope(decode_record(record, start, start, false), wanted, scope));
        // The lists run from the right edge to the left, 0xA0's plane by plane.
        const std::vector<std::size_t> lengths = op_list_lengths(record, planes);
        ASSERT_EQ(lengths.size(), anim::FB_ROW_BYTES * (anim::FB_PLANES / planes));
        for (std::size_t list = 0; list < lengths.size(); ++list) {
          const std::size_t column = anim::FB_ROW_BYTES - 1 - list / (anim::FB_PLANES / planes);
          const std::size_t plane = all_planes ? 0 : list % anim::FB_PLANES;
          // No longer than the shortest; and, since it decodes right, no shorter.
          EXPECT_EQ(lengths[list], shortest_op_list(start, wanted, scope, column, plane, planes))
              << "column " << column << " plane " << plane;
        }
      }
    }
  }
}

TEST(FullPictureEncoder, FlatBufferIsOneRunPerLine) {
  const FrameBuffer flat{};
  // 03h: per plane the escape byte and 44 column runs of 3 bytes; 02h: 240
  // row runs.
  const auto columns = encode_frame(FrameMethod::METHOD_FULL_COLUMNS, flat, flat, flat, EncodeScope::whole_buffer);
  EXPECT_EQ(columns.size(), 1 + 4 * (1 + 44 * 3));
  const auto rows = encode_frame(FrameMethod::METHOD_FULL_ROWS, flat, flat, flat, EncodeScope::whole_buffer);
  EXPECT_EQ(rows.size(), 1 + 4 * (1 + 240 * 3));
}

TEST(FullPictureEncoder, EscapeAvoidsTheValuesUsedAsSingleBytes) {
  // Plane 0 holds single bytes of every value but 0x77, which only appears in
  // long runs: the escape must be 0x77 and no byte costs a run.
  FrameBuffer picture{};
  for (std::size_t c = 0; c < anim::FB_ROW_BYTES; ++c) {
    for (std::size_t r = 0; r < anim::FB_ROWS; ++r) {
      std::uint8_t value = static_cast<std::uint8_t>(c * 240 + r);
      if (value == 0x77) value = 0x78;
      if (r >= 200) value = 0x77;
      picture[fb_offset(0, r, c)] = value;
    }
  }
  const auto record =
      encode_frame(FrameMethod::METHOD_FULL_COLUMNS, picture, picture, picture, EncodeScope::whole_buffer);
  EXPECT_EQ(record[1], 0x77);
  // Plane 0: escape, 44 x (200 literals + one run of 40); planes 1-3 flat.
  EXPECT_EQ(record.size(), 1 + (1 + 44 * (200 + 3)) + 3 * (1 + 44 * 3));
  FrameBuffer decoded{};
  const FrameBuffer none{};
  anim::decode_frame_method(record[0], std::span<const std::uint8_t>(record).subspan(1), decoded, none, decoded, false,
                            tables());
  EXPECT_EQ(decoded, picture);
}

TEST(FullPictureEncoder, ByteEqualToTheEscapeIsARunOfOne) {
  // Every value appears once as a single byte in every column of plane 0, so
  // whatever the escape is, some byte equals it and must be written as a run
  // of one: E, 0, E in 03h and E, E, 0 in 02h.
  FrameBuffer picture{};
  for (std::size_t c = 0; c < anim::FB_ROW_BYTES; ++c) {
    for (std::size_t r = 0; r < anim::FB_ROWS; ++r) picture[fb_offset(0, r, c)] = static_cast<std::uint8_t>(r + c);
  }
  for (const FrameMethod method : {FrameMethod::METHOD_FULL_COLUMNS, FrameMethod::METHOD_FULL_ROWS}) {
    const auto record = encode_frame(method, picture, picture, picture, EncodeScope::whole_buffer);
    const std::uint8_t escape = record[1];
    const bool columns = method == FrameMethod::METHOD_FULL_COLUMNS;
    const std::uint8_t expected[3] = {escape, columns ? std::uint8_t{0} : escape, columns ? escape : std::uint8_t{0}};
    EXPECT_NE(std::search(record.begin() + 2, record.end(), expected, expected + 3), record.end());
    FrameBuffer decoded{};
    anim::decode_frame_method(record[0], std::span<const std::uint8_t>(record).subspan(1), decoded, picture, decoded,
                              false, tables());
    EXPECT_EQ(decoded, picture);
  }
}

TEST(MaskedEncoder, SpriteBytesDoNotDependOnTheBackground) {
  // A sprite of colours 8-15 over two backgrounds of colours 0-7: its pixels
  // never equal the background's, so the same cells carry the same mask and
  // data whatever lies behind.
  std::mt19937 rng(17);
  std::vector<std::vector<std::uint8_t>> records;
  for (int k = 0; k < 2; ++k) {
    FrameBuffer background{};
    for (std::size_t y = 0; y < FB_HEIGHT; ++y) {
      for (std::size_t x = 0; x < FB_WIDTH; ++x) {
        set_frame_buffer_pixel(background, x, y, static_cast<std::uint8_t>(rng() % 8));
      }
    }
    FrameBuffer wanted = background;
    for (std::size_t y = 50; y < 70; ++y) {
      for (std::size_t x = 100; x < 123; ++x) {
        if ((x + y) % 3 != 0) set_frame_buffer_pixel(wanted, x, y, static_cast<std::uint8_t>(8 + (x % 8)));
      }
    }
    records.push_back(
        encode_frame(FrameMethod::METHOD_CELLS_MASKED, background, wanted, background, EncodeScope::whole_buffer));
    EXPECT_EQ(decode_record(records.back(), background, background, false), wanted);
  }
  EXPECT_EQ(records[0], records[1]);
}

TEST(FrameMethodNames, ParseNamesAndBytes) {
  EXPECT_EQ(parse_frame_method("METHOD_CELLS_VERTICAL"), FrameMethod::METHOD_CELLS_VERTICAL);
  EXPECT_EQ(parse_frame_method("cells-masked"), FrameMethod::METHOD_CELLS_MASKED);
  EXPECT_EQ(parse_frame_method("full_rows"), FrameMethod::METHOD_FULL_ROWS);
  EXPECT_EQ(parse_frame_method("0xB0"), FrameMethod::METHOD_COLUMN_PIXELS);
  EXPECT_EQ(parse_frame_method("a0"), FrameMethod::METHOD_COLUMN_PLANES);
  EXPECT_EQ(parse_frame_method("84"), std::nullopt);
  EXPECT_EQ(parse_frame_method("cells"), std::nullopt);
  EXPECT_EQ(parse_frame_method(""), std::nullopt);
}

}  // namespace
}  // namespace flipbook::authoring
