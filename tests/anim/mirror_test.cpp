// The bit-reverse table, the cell lists' column table and the row starts.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "anim/mirror.h"

namespace flipbook::anim {
namespace {

// Each test builds its tables into a local and checks them by value or by rule, so no state passes
// between tests and their order doesn't matter.
TEST(BitReverseTable, KnownEntries) {
  BitReverseTable table{};
  build_bit_reverse_table(table);
  // Swapping nibbles would also turn 0x0F into 0xF0, but would make 0x12 into 0x21. Only a full
  // reversal gives 0x48 (00010010 to 01001000).
  const std::pair<int, int> cases[] = {{0x01, 0x80}, {0x0F, 0xF0}, {0x12, 0x48}, {0xA5, 0xA5},
                                       {0xFF, 0xFF}, {0x00, 0x00}, {0x80, 0x01}, {0x3C, 0x3C}};
  for (const auto& [index, value] : cases) {
    EXPECT_EQ(table[static_cast<std::size_t>(index)], value) << index;
  }
}

TEST(BitReverseTable, EveryEntryHasItsPixelsInReverseOrder) {
  BitReverseTable table{};
  build_bit_reverse_table(table);
  for (unsigned i = 0; i < 256; ++i) {
    for (unsigned pixel = 0; pixel < 8; ++pixel) {
      // Pixel k of a byte is bit 7 - k; pixel k of the entry is pixel 7 - k of i.
      const unsigned of_entry = (table[i] >> (7 - pixel)) & 1U;
      const unsigned of_index = (i >> pixel) & 1U;
      ASSERT_EQ(of_entry, of_index) << "entry " << i << " pixel " << pixel;
    }
    // Reversing twice must restore the byte, so no two indexes can share an entry.
    ASSERT_EQ(table[table[i]], i);
  }
}

TEST(ColumnTable, Entries) {
  ColumnTable table{};
  build_column_table(table);
  struct Case {
    int index;
    int value;
  };
  // Columns rise over 0x00-0x2B and fall over 0x30-0x5B, so 0x30 + c holds 43 - c. Both runs
  // repeat 0x80 higher.
  const Case cases[] = {
      {0x00, 0},
      {0x2B, 43},
      {0x30, 43},
      {0x5B, 0},
      {0x80, 0},
      {0xAB, 43},
      {0xB0, 43},
      {0xDB, 0},
      {0xAC, 0xFF},
      {0xAD, 0xFF},
      {0xDC, 0xFF},
      {0xDD, 0xFF},
      // Unused entries end the list too.
      {0x2C, 0xFF},
      {0x2F, 0xFF},
      {0x5C, 0xFF},
      {0x7F, 0xFF},
      {0xAE, 0xFF},
      {0xAF, 0xFF},
      {0xDE, 0xFF},
      {0xFF, 0xFF},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(table[static_cast<std::size_t>(c.index)], c.value) << "index " << c.index;
  }
}

TEST(ColumnTable, MirroredLookupGivesTheMirroredColumn) {
  ColumnTable table{};
  build_column_table(table);
  for (unsigned c = 0; c < 44; ++c) {
    SCOPED_TRACE("column " + std::to_string(c));
    EXPECT_EQ(table[c], c);
    // The sum wraps at 256 to stay inside the table; column 5 must come back as 38.
    EXPECT_EQ(table[(c + COLUMN_TABLE_MIRROR_SHIFT) % 256], mirror_column(static_cast<std::uint8_t>(c)));
    EXPECT_EQ(table[0x80 + c], c);
    EXPECT_EQ(table[(0x80 + c + COLUMN_TABLE_MIRROR_SHIFT) % 256], 43 - c);
  }
  // CELL_END and its twin end the list in either form.
  for (unsigned end : {0xACU, 0xADU}) {
    // Columns stop at 43, so bit 7 alone tells an end entry from a column.
    EXPECT_NE(table[end] & 0x80, 0);
    EXPECT_NE(table[(end + COLUMN_TABLE_MIRROR_SHIFT) % 256] & 0x80, 0);
  }
}

TEST(DecodeTables, RowStartsAreMultiplesOf44UpToRow243) {
  DecodeTables tables;
  build_decode_tables(tables);
  EXPECT_EQ(tables.row_start[0], 0);
  EXPECT_EQ(tables.row_start[1], 44);
  EXPECT_EQ(tables.row_start[239], 10516);
  // 243 * 44 = 10692, so a row start needs more than eight bits.
  EXPECT_EQ(tables.row_start[243], 10692);
  // One entry from each of the other two tables shows that the single build call fills them too.
  EXPECT_EQ(tables.bit_reverse[0x01], 0x80);
  EXPECT_EQ(tables.columns[0xAC], COLUMN_TABLE_END);
}

}  // namespace
}  // namespace flipbook::anim
