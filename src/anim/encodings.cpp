// The seven frame encodings, each in a normal and a mirrored form.
//
// Every encoding is a template over its form, so the mirror choice is made
// once per frame record and each form runs its own loops. The stores use one
// running position per cell or column: a cell's four plane bytes lie one
// plane stride (10,560 bytes) apart, a column's rows one row (44 bytes) apart;
// row starts come from the row-start table (0xA0's common path multiplies
// instead) and cell-list columns from the column table. Positions are kept
// as unsigned offsets into the buffer, so stepping past an edge after the
// last store is plain arithmetic.
//
// Bad data. The decoders read only inside `data` and write only inside the
// buffers, whatever the data says. The reactions, chosen to keep as much of a
// damaged picture as is safe and never to loop long on garbage:
// - Data that ends before the encoding is complete: the encoding stops where
//   the data ends. Whole cells, rows and runs read before that point are
//   drawn; a group of bytes cut short (a cell, a run header, a fill) is not.
// - Rows past 239 and byte columns past 43 (single cells, runs, skips, fills,
//   literals): the stores that would land there are dropped; the data that
//   carries them is still read, so the rest of the record decodes as written.
// - A cell-list column byte outside 00h-2Bh and 80h-ABh (besides CELL_END and
//   its twin 0xAD): the list ends there.
// - A cell-list count N of 255: the run has N + 1 = 256 cells, read as stored;
//   those past the last row or column are dropped as above.
// - Zero counts: a fill of 0 rows and a literal op 80h (0 bytes) store
//   nothing and move the row position by 0.
// - Runs of the full-picture encodings that reach past their column (0x03) or
//   row (0x02): the run is cut at the edge, and the next token starts the next
//   column or row.
#include "anim/encodings.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace flipbook::anim {

namespace {

constexpr std::size_t STRIDE = FB_PLANE_SIZE;
constexpr std::size_t ROW = FB_ROW_BYTES;
constexpr unsigned ROWS = FB_ROWS;
constexpr unsigned COLUMNS = FB_ROW_BYTES;
constexpr std::uint8_t LAST_COLUMN = COLUMNS - 1;
constexpr std::uint8_t RUN_COLUMN_BASE = 0x80;
constexpr std::uint8_t LITERAL_OP_BASE = 0x80;

// The picture-byte transform of a form: as stored, or bit-reversed.
template <bool Mirrored>
struct PictureByte {
  const BitReverseTable& reverse;
  std::uint8_t operator()(std::uint8_t value) const {
    if constexpr (Mirrored) {
      return reverse[value];
    } else {
      return value;
    }
  }
};

// The rows of a run of `count` rows from `row` that lie inside the buffer.
constexpr unsigned rows_inside(unsigned row, unsigned count) { return row < ROWS ? std::min(count, ROWS - row) : 0U; }

// ---------------------------------------------------------------------------
// Cell lists: 0x82 (runs down a column), 0x81 (runs along a row), 0x83 (masked
// cells over the background, runs down a column).

enum class CellRun : std::uint8_t { vertical, horizontal, masked };

template <CellRun Run, bool Mirrored>
DecodeWork decode_cells(std::span<const std::uint8_t> data, FrameBuffer& target, const FrameBuffer& background,
                        FrameBuffer& draw, const DecodeTables& tables) {
  constexpr std::size_t GROUP = Run == CellRun::masked ? 5 : 4;
  constexpr std::uint8_t SHIFT = Mirrored ? COLUMN_TABLE_MIRROR_SHIFT : 0;
  const PictureByte<Mirrored> picture{tables.bit_reverse};
  std::uint8_t* const out = Run == CellRun::masked ? draw.data() : target.data();
  const std::uint8_t* const back = background.data();
  const std::uint8_t* const begin = data.data();
  const std::uint8_t* const end = begin + data.size();
  const std::uint8_t* p = begin;
  std::size_t written = 0;

  // One cell: the group's plane bytes at `at`, `at` + stride, ... .
  const auto store_cell = [&](std::size_t at, const std::uint8_t* group) {
    if constexpr (Run == CellRun::masked) {
      // Every byte the cell needs is read before the first store, so that no
      // load waits on a store before it (the result is the same even when
      // background and draw are one buffer: each plane's byte is read only
      // for its own store).
      const std::uint8_t mask = picture(group[0]);
      const std::uint8_t back_0 = back[at];
      const std::uint8_t back_1 = back[at + STRIDE];
      const std::uint8_t back_2 = back[at + 2 * STRIDE];
      const std::uint8_t back_3 = back[at + 3 * STRIDE];
      const std::uint8_t value_0 = picture(group[1]);
      const std::uint8_t value_1 = picture(group[2]);
      const std::uint8_t value_2 = picture(group[3]);
      const std::uint8_t value_3 = picture(group[4]);
      out[at] = static_cast<std::uint8_t>((back_0 & mask) | value_0);
      out[at + STRIDE] = static_cast<std::uint8_t>((back_1 & mask) | value_1);
      out[at + 2 * STRIDE] = static_cast<std::uint8_t>((back_2 & mask) | value_2);
      out[at + 3 * STRIDE] = static_cast<std::uint8_t>((back_3 & mask) | value_3);
    } else {
      out[at] = picture(group[0]);
      at += STRIDE;
      out[at] = picture(group[1]);
      at += STRIDE;
      out[at] = picture(group[2]);
      at += STRIDE;
      out[at] = picture(group[3]);
    }
  };

  while (p != end) {
    const std::uint8_t x = *p;
    if (x < RUN_COLUMN_BASE) {
      // A single cell: X, Y and one group.
      if (x > LAST_COLUMN) {
        ++p;  // not a column: the list ends
        break;
      }
      if (static_cast<std::size_t>(end - p) < 2 + GROUP) {
        p = end;  // the cell is cut short: the data has ended
        break;
      }
      const std::uint8_t y = p[1];
      const std::uint8_t column = tables.columns[static_cast<std::uint8_t>(x + SHIFT)];
      if (y < ROWS) {
        store_cell(tables.row_start[y] + column, p + 2);
        written += FB_PLANES;
      }
      p += 2 + GROUP;
      continue;
    }

    // A run, CELL_END or its twin 0xAD. The end test is made on the stored
    // byte: looked up with the mirrored shift, a byte above 0xAD could land on
    // a valid entry of the normal form, so the table alone cannot reject it.
    if (x >= CELL_END) {
      ++p;
      break;
    }
    if (end - p < 3) {
      p = end;
      break;
    }
    const std::uint8_t y = p[1];
    const unsigned count = p[2] + 1U;  // N + 1 cells; N = 255 gives 256
    const std::uint8_t column = tables.columns[static_cast<std::uint8_t>(x + SHIFT)];
    p += 3;
    const unsigned present =
        static_cast<unsigned>(std::min<std::size_t>(count, static_cast<std::size_t>(end - p) / GROUP));
    unsigned inside = 0;
    if constexpr (Run == CellRun::horizontal) {
      // Normal runs go right from `column`, mirrored ones left from it.
      const unsigned room = Mirrored ? column + 1U : COLUMNS - column;
      inside = y < ROWS ? std::min(present, room) : 0U;
    } else {
      inside = rows_inside(y, present);
    }
    std::size_t at = inside != 0 ? tables.row_start[y] + column : 0;
    const std::uint8_t* group = p;
    for (unsigned k = 0; k < inside; ++k) {
      store_cell(at, group);
      group += GROUP;
      if constexpr (Run != CellRun::horizontal) {
        at += ROW;
      } else if constexpr (Mirrored) {
        at -= 1;
      } else {
        at += 1;
      }
    }
    written += static_cast<std::size_t>(inside) * FB_PLANES;
    p += static_cast<std::size_t>(present) * GROUP;
    if (present < count) {
      p = end;  // the run is cut short: the data has ended
      break;
    }
  }
  return DecodeWork{static_cast<std::size_t>(p - begin), written};
}

// A run of `count` rows of one plane down from `at`, 44 bytes apart: the
// values in turn (Literal) or one value `count` times. The whole run lies
// inside the buffer.
template <bool Mirrored, bool Literal>
inline void store_plane_run(std::uint8_t* at, const std::uint8_t* values, unsigned count,
                            const BitReverseTable& reverse) {
  const PictureByte<Mirrored> picture{reverse};
  constexpr std::size_t STEP = Literal ? 1 : 0;
  // Row k of the run that starts at `to`, whose values start at `from`.
  const auto put = [&](std::uint8_t* to, const std::uint8_t* from, std::size_t k) {
    to[k * ROW] = picture(from[k * STEP]);
  };
  // By size classes, as memcpy does, so that the branches depend on the
  // class of the length and not on each row: a run of 1 to 3 rows is stored
  // as its first, middle and last row, one of 4 to 8 as its first and its
  // last four; the rows overlap when the run is shorter (they get the same
  // byte twice).
  if (count < 4) {
    if (count != 0) [[likely]] {
      put(at, values, 0);
      put(at, values, count >> 1);
      put(at, values, count - 1);
    }
    return;
  }
  while (count > 8) [[unlikely]] {
      put(at, values, 0), put(at, values, 1), put(at, values, 2), put(at, values, 3);
      at += 4 * ROW;
      values += 4 * STEP;
      count -= 4;
    }
  std::uint8_t* const tail = at + (count - 4) * ROW;
  const std::uint8_t* const tail_values = values + (count - 4) * STEP;
  put(at, values, 0), put(at, values, 1), put(at, values, 2), put(at, values, 3);
  put(tail, tail_values, 0), put(tail, tail_values, 1), put(tail, tail_values, 2), put(tail, tail_values, 3);
}

// 0xA0's ops of one list, from `p` on, while `p` is before `limit` (the data
// holds a skip and then the longest op there, so no test for the data's end
// is needed inside an op); `column` is row 0 of the list's plane and column.
// One byte a row makes the ops short (a few rows) and many, so each op's own
// work is kept to the branch on its kind, a test that its run ends by row
// 240 (only a run that passes it is clamped) and its stores. A skip is
// followed at once by the op after it, which is how the encoders write most
// runs. `ops` and `row` are left where the list stands; returns the bytes
// stored.
template <bool Mirrored>
std::size_t decode_plane_ops(const std::uint8_t*& p_ref, const std::uint8_t* limit, std::uint8_t* column,
                             unsigned& ops_ref, unsigned& row_ref, const BitReverseTable& reverse) {
  const std::uint8_t* p = p_ref;
  unsigned ops = ops_ref;
  unsigned row = row_ref;
  std::size_t written = 0;
  const auto is_skip = [](std::uint8_t b) { return static_cast<std::uint8_t>(b - 1) < LITERAL_OP_BASE - 1; };
  // A run of `count` rows from `row` on: stored whole, or only its rows
  // before row 240.
  const auto run = [&]<bool Literal>(const std::uint8_t* values, unsigned count) {
    if (row + count <= ROWS) [[likely]] {
      store_plane_run<Mirrored, Literal>(column + row * ROW, values, count, reverse);
      written += count;
    } else if (row < ROWS) {
      store_plane_run<Mirrored, Literal>(column + row * ROW, values, ROWS - row, reverse);
      written += ROWS - row;
    }
    row += count;
  };
  while (ops != 0 && p < limit) {
    std::uint8_t b = *p++;
    --ops;
    if (is_skip(b)) {
      row += b;
      if (ops == 0) {
        break;
      }
      b = *p++;
      --ops;
      if (is_skip(b)) {
        row += b;
        continue;
      }
    }
    if (b >= LITERAL_OP_BASE) {
      // Literals: L = b - 80h rows of stored bytes.
      const unsigned length = b - LITERAL_OP_BASE;
      run.template operator()<true>(p, length);
      p += length;
    } else {
      // A fill: C and the value.
      run.template operator()<false>(p + 1, p[0]);
      p += 2;
    }
  }
  p_ref = p;
  ops_ref = ops;
  row_ref = row;
  return written;
}

// ---------------------------------------------------------------------------
// Column encodings: 0xA0 (each plane of a column on its own), 0xB0 (all four
// planes of a column at once). The data's columns run from the right edge to
// the left normally, from the left edge to the right mirrored.

template <bool AllPlanes, bool Mirrored>
DecodeWork decode_columns(std::span<const std::uint8_t> data, FrameBuffer& target, const DecodeTables& tables) {
  constexpr std::size_t GROUP = AllPlanes ? FB_PLANES : 1;
  constexpr unsigned LISTS_PER_COLUMN = AllPlanes ? 1 : FB_PLANES;
  const PictureByte<Mirrored> picture{tables.bit_reverse};
  std::uint8_t* const out = target.data();
  const std::uint8_t* const begin = data.data();
  const std::uint8_t* const end = begin + data.size();
  const std::uint8_t* p = begin;
  std::size_t written = 0;

  // One row's bytes of the op list's plane (or all four planes) at `at`.
  const auto store = [&](std::size_t at, const std::uint8_t* values) {
    if constexpr (AllPlanes) {
      out[at] = picture(values[0]);
      at += STRIDE;
      out[at] = picture(values[1]);
      at += STRIDE;
      out[at] = picture(values[2]);
      at += STRIDE;
      out[at] = picture(values[3]);
    } else {
      out[at] = picture(values[0]);
    }
  };

  // `inside` rows from `row` down, the values `step` bytes apart in the data
  // (0 for a fill's one value).
  const auto store_rows = [&](std::size_t top, unsigned row, unsigned inside, const std::uint8_t* values,
                              std::size_t step) {
    if (inside == 0) return;
    std::size_t at = top + tables.row_start[row];
    for (unsigned k = 0; k < inside; ++k) {
      store(at, values);
      values += step;
      at += ROW;
    }
    written += static_cast<std::size_t>(inside) * GROUP;
  };
  // The most an op takes: its byte and 127 rows of literals.
  constexpr std::size_t LONGEST_OP = 1 + 127 * GROUP;

  // Decodes one op of the list at `top`; false when the data ended inside
  // it. Whole: the data holds the longest op, so nothing in this one tests
  // for the end of the data and the next op's place follows from this op's
  // first byte in a step or two.
  const auto decode_op = [&]<bool Whole>(std::size_t top, unsigned& row) -> bool {
    if (!Whole && p == end) {
      return false;
    }
    const std::uint8_t b = *p++;
    if (b == 0x00) {
      // A fill: C and the value(s); C = 0 stores nothing.
      if (!Whole && static_cast<std::size_t>(end - p) < 1 + GROUP) {
        p = end;
        return false;
      }
      const unsigned count = p[0];
      const std::uint8_t* values = p + 1;
      p += 1 + GROUP;
      store_rows(top, row, rows_inside(row, count), values, 0);
      row += count;
    } else if (b < LITERAL_OP_BASE) {
      row += b;  // a skip
    } else {
      // Literals: L = b - 80h rows of stored bytes; 80h itself stores nothing.
      const unsigned length = b - LITERAL_OP_BASE;
      const unsigned present =
          Whole ? length
                : static_cast<unsigned>(std::min<std::size_t>(length, static_cast<std::size_t>(end - p) / GROUP));
      store_rows(top, row, rows_inside(row, present), p, GROUP);
      p += static_cast<std::size_t>(present) * GROUP;
      row += length;
      if (!Whole && present < length) {
        p = end;
        return false;
      }
    }
    return true;
  };

  // 0xA0's ops go through decode_plane_ops while the data holds a skip and
  // then the longest op.
  const std::uint8_t* const whole_limit = data.size() > LONGEST_OP ? end - LONGEST_OP : begin;

  // Decodes one op list starting at `top` (row 0 of its plane and column);
  // false when the data ended inside it.
  const auto decode_list = [&](std::size_t top) -> bool {
    if (p == end) {
      return false;
    }
    unsigned ops = *p++;
    unsigned row = 0;  // may pass 240 on bad data; stores there are dropped
    if constexpr (!AllPlanes) {
      if (ops != 0) {
        written += decode_plane_ops<Mirrored>(p, whole_limit, out + top, ops, row, tables.bit_reverse);
      }
    }
    for (; ops != 0; --ops) {
      const bool ok = static_cast<std::size_t>(end - p) >= LONGEST_OP ? decode_op.template operator()<true>(top, row)
                                                                      : decode_op.template operator()<false>(top, row);
      if (!ok) {
        return false;
      }
    }
    return true;
  };

  for (unsigned k = 0; k < COLUMNS; ++k) {
    const std::size_t column = Mirrored ? k : LAST_COLUMN - k;
    for (unsigned list = 0; list < LISTS_PER_COLUMN; ++list) {
      if (!decode_list(list * STRIDE + column)) {
        return DecodeWork{static_cast<std::size_t>(p - begin), written};
      }
    }
  }
  return DecodeWork{static_cast<std::size_t>(p - begin), written};
}

// ---------------------------------------------------------------------------
// Full pictures: 0x03 (each plane column by column), 0x02 (each plane row by
// row), literals and escape-coded runs.

// One line of a full picture: a column of 240 rows (0x03: runs are E, R, V)
// or a row of 44 bytes (0x02: runs are E, V, R), stored `step` bytes apart
// from `at` on. Runs are cut at the end of the line. Checked is the form that
// tests for the end of the data before each byte; the unchecked form is used
// when the data left holds the longest possible line (three bytes for every
// byte of the line), so that it cannot run out inside it. False when the
// data ended inside the line.
template <bool Mirrored, bool ValueFirst, bool Checked>
bool decode_full_line(const std::uint8_t*& p, const std::uint8_t* end, std::uint8_t* out, std::size_t at,
                      std::size_t step, unsigned length, std::uint8_t escape, const PictureByte<Mirrored>& picture,
                      std::size_t& written) {
  unsigned filled = 0;
  while (filled < length) {
    if constexpr (Checked) {
      if (p == end) {
        return false;
      }
    }
    const std::uint8_t b = *p++;
    if (b != escape) {
      out[at] = picture(b);
      at += step;
      ++filled;
      continue;
    }
    if constexpr (Checked) {
      if (end - p < 2) {
        p = end;
        return false;
      }
    }
    const std::uint8_t value = picture(ValueFirst ? p[0] : p[1]);
    const unsigned count = std::min((ValueFirst ? p[1] : p[0]) + 1U, length - filled);
    p += 2;
    for (unsigned i = 0; i < count; ++i) {
      out[at] = value;
      at += step;
    }
    filled += count;
  }
  written += length;
  return true;
}

// Both full-picture encodings: for each plane its escape byte, then its
// lines. 0x03 fills columns (0 to 43, mirrored 43 to 0) from row 0 down; 0x02
// fills rows 0 to 239, each from byte column 0 rightwards (mirrored from 43
// leftwards, the data read in the same order).
template <bool Rows, bool Mirrored>
DecodeWork decode_full(std::span<const std::uint8_t> data, FrameBuffer& target, const DecodeTables& tables) {
  constexpr unsigned LINES = Rows ? ROWS : COLUMNS;
  constexpr unsigned LENGTH = Rows ? COLUMNS : ROWS;
  constexpr std::size_t LONGEST_LINE = 3 * LENGTH;
  // Mirrored rows step left; the unsigned wrap of -1 is the intended step.
  constexpr std::size_t STEP = Rows ? (Mirrored ? static_cast<std::size_t>(-1) : 1) : ROW;
  const PictureByte<Mirrored> picture{tables.bit_reverse};
  std::uint8_t* const out = target.data();
  const std::uint8_t* const begin = data.data();
  const std::uint8_t* const end = begin + data.size();
  const std::uint8_t* p = begin;
  std::size_t written = 0;

  for (std::size_t plane = 0; plane < FB_PLANES; ++plane) {
    if (p == end) {
      break;
    }
    const std::uint8_t escape = *p++;
    for (unsigned k = 0; k < LINES; ++k) {
      std::size_t at = plane * STRIDE;
      if constexpr (Rows) {
        at += tables.row_start[k] + (Mirrored ? LAST_COLUMN : 0);
      } else {
        at += Mirrored ? LAST_COLUMN - k : k;
      }
      if (static_cast<std::size_t>(end - p) >= LONGEST_LINE) {
        decode_full_line<Mirrored, Rows, false>(p, end, out, at, STEP, LENGTH, escape, picture, written);
      } else if (!decode_full_line<Mirrored, Rows, true>(p, end, out, at, STEP, LENGTH, escape, picture, written)) {
        return DecodeWork{static_cast<std::size_t>(p - begin), written};
      }
    }
  }
  return DecodeWork{static_cast<std::size_t>(p - begin), written};
}

template <bool Mirrored>
DecodeWork decode_form(std::uint8_t method, std::span<const std::uint8_t> data, FrameBuffer& target,
                       const FrameBuffer& background, FrameBuffer& draw, const DecodeTables& tables) {
  switch (static_cast<FrameMethod>(method)) {
    case FrameMethod::METHOD_CELLS_VERTICAL:
      return decode_cells<CellRun::vertical, Mirrored>(data, target, background, draw, tables);
    case FrameMethod::METHOD_CELLS_HORIZONTAL:
      return decode_cells<CellRun::horizontal, Mirrored>(data, target, background, draw, tables);
    case FrameMethod::METHOD_CELLS_MASKED:
      return decode_cells<CellRun::masked, Mirrored>(data, target, background, draw, tables);
    case FrameMethod::METHOD_COLUMN_PLANES:
      return decode_columns<false, Mirrored>(data, target, tables);
    case FrameMethod::METHOD_COLUMN_PIXELS:
      return decode_columns<true, Mirrored>(data, target, tables);
    case FrameMethod::METHOD_FULL_COLUMNS:
      return decode_full<false, Mirrored>(data, target, tables);
    case FrameMethod::METHOD_FULL_ROWS:
      return decode_full<true, Mirrored>(data, target, tables);
  }
  // Not one of the seven: nothing is read or drawn.
  return DecodeWork{};
}

}  // namespace

bool is_known_method(std::uint8_t method) {
  switch (static_cast<FrameMethod>(method)) {
    case FrameMethod::METHOD_FULL_ROWS:
    case FrameMethod::METHOD_FULL_COLUMNS:
    case FrameMethod::METHOD_CELLS_HORIZONTAL:
    case FrameMethod::METHOD_CELLS_VERTICAL:
    case FrameMethod::METHOD_CELLS_MASKED:
    case FrameMethod::METHOD_COLUMN_PLANES:
    case FrameMethod::METHOD_COLUMN_PIXELS:
      return true;
  }
  return false;
}

bool method_presents(std::uint8_t method) {
  return is_known_method(method) && method != static_cast<std::uint8_t>(FrameMethod::METHOD_FULL_ROWS) &&
         method != static_cast<std::uint8_t>(FrameMethod::METHOD_FULL_COLUMNS);
}

const char* method_name(std::uint8_t method) {
  switch (static_cast<FrameMethod>(method)) {
    case FrameMethod::METHOD_FULL_ROWS:
      return "METHOD_FULL_ROWS";
    case FrameMethod::METHOD_FULL_COLUMNS:
      return "METHOD_FULL_COLUMNS";
    case FrameMethod::METHOD_CELLS_HORIZONTAL:
      return "METHOD_CELLS_HORIZONTAL";
    case FrameMethod::METHOD_CELLS_VERTICAL:
      return "METHOD_CELLS_VERTICAL";
    case FrameMethod::METHOD_CELLS_MASKED:
      return "METHOD_CELLS_MASKED";
    case FrameMethod::METHOD_COLUMN_PLANES:
      return "METHOD_COLUMN_PLANES";
    case FrameMethod::METHOD_COLUMN_PIXELS:
      return "METHOD_COLUMN_PIXELS";
  }
  return "unknown";
}

DecodeWork decode_frame_method(std::uint8_t method, std::span<const std::uint8_t> data, FrameBuffer& target,
                               const FrameBuffer& background, FrameBuffer& draw, bool mirrored,
                               const DecodeTables& tables) {
  return mirrored ? decode_form<true>(method, data, target, background, draw, tables)
                  : decode_form<false>(method, data, target, background, draw, tables);
}

}  // namespace flipbook::anim
