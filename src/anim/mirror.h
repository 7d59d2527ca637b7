// Mirrored rendering: the tables that turn a frame's bytes into its left-right
// mirror image while it decodes.
#pragma once

#include <array>
#include <cstdint>

namespace flipbook::anim {

// Entry i is i with its eight bits in reverse order.
using BitReverseTable = std::array<std::uint8_t, 256>;

// The cell lists' column table, indexed by the column byte (normal form) or by
// the column byte + 30h modulo 256 (mirrored form). Entries with bit 7 set end
// the list.
using ColumnTable = std::array<std::uint8_t, 256>;

inline constexpr std::uint8_t CELL_END = 0xAC;
inline constexpr std::uint8_t COLUMN_TABLE_END = 0xFF;
// The mirrored form looks the column byte up this far along the table.
inline constexpr std::uint8_t COLUMN_TABLE_MIRROR_SHIFT = 0x30;

// Builds the table by shifting the bits of each index, from bit 0 up, into the
// entry from the right, eight times.
void build_bit_reverse_table(BitReverseTable& table);
void build_column_table(ColumnTable& table);

constexpr std::uint8_t mirror_column(std::uint8_t column) { return static_cast<std::uint8_t>(43 - column); }

// The tables every decoder reads; built once at start-up.
struct DecodeTables {
  BitReverseTable bit_reverse{};
  ColumnTable columns{};
  // Row starts r x 44 for r = 0 to 243.
  std::array<std::uint16_t, 244> row_start{};
};

void build_decode_tables(DecodeTables& tables);

}  // namespace flipbook::anim
