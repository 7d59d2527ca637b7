// The tables behind mirrored rendering and the cell lists' column look-up.
#include "anim/mirror.h"

#include <cstddef>

#include "anim/frame_buffer.h"

namespace flipbook::anim {

namespace {
constexpr std::uint8_t COLUMNS = static_cast<std::uint8_t>(FB_ROW_BYTES);
}

void build_bit_reverse_table(BitReverseTable& table) {
  for (std::size_t i = 0; i < table.size(); ++i) {
    unsigned source = static_cast<unsigned>(i);
    unsigned result = 0;
    // Take the bits of i from bit 0 upwards and shift each into the result
    // from the right: bit 0 of i ends up as bit 7 of the entry.
    for (int bit = 0; bit < 8; ++bit) {
      result = (result << 1) | (source & 1U);
      source >>= 1;
    }
    table[i] = static_cast<std::uint8_t>(result);
  }
}

void build_column_table(ColumnTable& table) {
  // Every entry not given a column below holds COLUMN_TABLE_END (0xFF, bit 7
  // set): a column byte that lands on an unused entry ends the list rather
  // than naming a column outside the 44 of a row. The entries 0xAC, 0xAD
  // (CELL_END and its twin, normal form) and 0xDC, 0xDD (the same two bytes
  // + 30h, mirrored form) hold it by design.
  table.fill(COLUMN_TABLE_END);
  for (std::uint8_t c = 0; c < COLUMNS; ++c) {
    const auto mirrored = mirror_column(c);
    table[c] = c;                                            // single cell, normal
    table[COLUMN_TABLE_MIRROR_SHIFT + c] = mirrored;         // single cell, mirrored
    table[0x80 + c] = c;                                     // run, normal
    table[0x80 + COLUMN_TABLE_MIRROR_SHIFT + c] = mirrored;  // run, mirrored
  }
}

void build_decode_tables(DecodeTables& tables) {
  build_bit_reverse_table(tables.bit_reverse);
  build_column_table(tables.columns);
  for (std::size_t r = 0; r < tables.row_start.size(); ++r) {
    tables.row_start[r] = static_cast<std::uint16_t>(r * FB_ROW_BYTES);
  }
}

}  // namespace flipbook::anim
