#include "authoring/frame_encoders.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <limits>
#include <string>

namespace flipbook::authoring {

namespace {

using anim::fb_offset;
using anim::FB_PLANES;
using anim::FB_ROW_BYTES;
using anim::FB_ROWS;
using anim::FrameBuffer;
using anim::FrameMethod;

constexpr std::size_t MAX_RUN_CELLS = 255;  // N <= 254
constexpr std::uint8_t RUN_COLUMN = 0x80;
constexpr std::size_t MAX_SKIP = 0x7F;
constexpr std::size_t MAX_LITERALS = 0x7F;
constexpr std::size_t MAX_FILL = 0xFF;
constexpr std::uint8_t FILL_OP = 0x00;
constexpr std::uint8_t LITERAL_OP = 0x80;

bool in_scope(EncodeScope scope, std::size_t row, std::size_t column) {
  if (scope == EncodeScope::whole_buffer) return true;
  return row >= anim::VIEW_FIRST_ROW && row < anim::VIEW_FIRST_ROW + anim::VIEW_ROWS &&
         column >= anim::VIEW_FIRST_COLUMN && column < anim::VIEW_FIRST_COLUMN + anim::VIEW_ROW_BYTES;
}

bool cell_differs(const FrameBuffer& a, const FrameBuffer& b, std::size_t row, std::size_t column) {
  for (std::size_t p = 0; p < FB_PLANES; ++p) {
    if (a[fb_offset(p, row, column)] != b[fb_offset(p, row, column)]) return true;
  }
  return false;
}

// ---- Cell lists -----------------------------------------------------------

class CellListWriter {
 public:
  CellListWriter(FrameMethod method, const FrameBuffer& wanted, const FrameBuffer& background,
                 std::vector<std::uint8_t>& out)
      : method_(method), wanted_(wanted), background_(background), out_(out) {}

  // Writes the cells from (row, column) on, `count` of them going down the
  // column (vertical) or along the row (horizontal), as single cells and runs
  // of at most 255 cells. Two cells in a run cost less than two single cells,
  // and a gap of one unchanged cell costs more inside a run than it saves, so
  // every maximal stretch of changed cells becomes its own records.
  void write_stretch(std::size_t row, std::size_t column, std::size_t count, bool vertical) {
    while (count > 0) {
      const std::size_t piece = std::min(count, MAX_RUN_CELLS);
      if (piece == 1) {
        out_.push_back(static_cast<std::uint8_t>(column));
        out_.push_back(static_cast<std::uint8_t>(row));
        write_cell(row, column);
      } else {
        out_.push_back(static_cast<std::uint8_t>(RUN_COLUMN + column));
        out_.push_back(static_cast<std::uint8_t>(row));
        out_.push_back(static_cast<std::uint8_t>(piece - 1));
        for (std::size_t k = 0; k < piece; ++k) {
          write_cell(vertical ? row + k : row, vertical ? column : column + k);
        }
      }
      if (vertical) {
        row += piece;
      } else {
        column += piece;
      }
      count -= piece;
    }
  }

 private:
  void write_cell(std::size_t row, std::size_t column) {
    if (method_ != FrameMethod::METHOD_CELLS_MASKED) {
      for (std::size_t p = 0; p < FB_PLANES; ++p) out_.push_back(wanted_[fb_offset(p, row, column)]);
      return;
    }
    // A mask bit is set where the wanted pixel equals the background's pixel
    // in all four planes; the data bytes then hold only the other pixels.
    std::uint8_t mask = 0xFF;
    for (std::size_t p = 0; p < FB_PLANES; ++p) {
      mask = static_cast<std::uint8_t>(mask &
                                       ~(wanted_[fb_offset(p, row, column)] ^ background_[fb_offset(p, row, column)]));
    }
    out_.push_back(mask);
    for (std::size_t p = 0; p < FB_PLANES; ++p) {
      out_.push_back(static_cast<std::uint8_t>(wanted_[fb_offset(p, row, column)] & ~mask));
    }
  }

  FrameMethod method_;
  const FrameBuffer& wanted_;
  const FrameBuffer& background_;
  std::vector<std::uint8_t>& out_;
};

void encode_cells(FrameMethod method, const FrameBuffer& start, const FrameBuffer& wanted,
                  const FrameBuffer& background, EncodeScope scope, std::vector<std::uint8_t>& out) {
  CellListWriter writer(method, wanted, background, out);
  auto changed = [&](std::size_t row, std::size_t column) {
    return in_scope(scope, row, column) && cell_differs(start, wanted, row, column);
  };
  if (method == FrameMethod::METHOD_CELLS_HORIZONTAL) {
    for (std::size_t row = 0; row < FB_ROWS; ++row) {
      for (std::size_t column = 0; column < FB_ROW_BYTES;) {
        if (!changed(row, column)) {
          ++column;
          continue;
        }
        std::size_t end = column + 1;
        while (end < FB_ROW_BYTES && changed(row, end)) ++end;
        writer.write_stretch(row, column, end - column, false);
        column = end;
      }
    }
  } else {
    for (std::size_t column = 0; column < FB_ROW_BYTES; ++column) {
      for (std::size_t row = 0; row < FB_ROWS;) {
        if (!changed(row, column)) {
          ++row;
          continue;
        }
        std::size_t end = row + 1;
        while (end < FB_ROWS && changed(end, column)) ++end;
        writer.write_stretch(row, column, end - row, true);
        row = end;
      }
    }
  }
  out.push_back(anim::CELL_END);
}

// ---- Column encodings -----------------------------------------------------

enum class ColumnOp : std::uint8_t { end, skip, fill, literals };

// Writes one column of 0xA0 (one plane) or 0xB0 (all four planes) with the
// fewest bytes: a shortest-path search over the 240 row positions, where the
// ops are skips of rows that need no change, fills and literal runs. The cost
// from a row to the column's end never grows when the row moves down, so of
// the skips and of the fills (whose cost is fixed) only the longest needs
// trying; literal runs are tried at every length.
//
// Ties go to the first op offered (skip, fill, then literal runs from the
// shortest), so the output is fixed. Both searches run in time linear in the
// rows: the longest fill from each row comes from a table of where the
// values next change, and the best literal run from a sliding-window minimum
// (a run of n rows from r costs 1 + n x planes + cost[r + n], which is
// 1 - r x planes plus g(j) = j x planes + cost[j] at its end j = r + n).
void encode_column(const FrameBuffer& start, const FrameBuffer& wanted, EncodeScope scope, std::size_t column,
                   std::size_t first_plane, std::size_t plane_count, std::vector<std::uint8_t>& out) {
  std::array<bool, FB_ROWS> cares{};
  std::array<bool, FB_ROWS + 1> skippable_from{};   // every row from here on needs no change
  std::array<std::size_t, FB_ROWS + 1> skip_run{};  // rows needing no change from here
  auto byte_at = [&](const FrameBuffer& b, std::size_t plane, std::size_t row) {
    return b[fb_offset(plane, row, column)];
  };
  auto same_wanted = [&](std::size_t a, std::size_t b) {
    for (std::size_t k = 0; k < plane_count; ++k) {
      if (byte_at(wanted, first_plane + k, a) != byte_at(wanted, first_plane + k, b)) return false;
    }
    return true;
  };
  skippable_from[FB_ROWS] = true;
  for (std::size_t r = FB_ROWS; r-- > 0;) {
    cares[r] = in_scope(scope, r, column);
    bool unchanged = true;
    if (cares[r]) {
      for (std::size_t p = first_plane; p < first_plane + plane_count; ++p) {
        if (byte_at(start, p, r) != byte_at(wanted, p, r)) unchanged = false;
      }
    }
    skip_run[r] = unchanged ? skip_run[r + 1] + 1 : 0;
    skippable_from[r] = unchanged && skippable_from[r + 1];
  }
  if (skippable_from[0]) {
    // Nothing to change in this column: no ops.
    out.push_back(0);
    return;
  }

  // fill_end[r]: where the longest fill from row r ends. Its values are fixed
  // by the first row from r on that matters, and it runs up to the next row
  // that matters with other values (or to the column's end: the 240 rows
  // never reach the 255 a fill may hold).
  static_assert(FB_ROWS <= MAX_FILL);
  // (The tables below are written before they are read: no clearing.)
  std::array<std::size_t, FB_ROWS + 1> fill_end;
  {
    std::array<std::size_t, FB_ROWS + 1> change_after;  // for a row that matters: the next that differs
    std::size_t next_caring = FB_ROWS;                  // the first row below that matters
    fill_end[FB_ROWS] = FB_ROWS;
    for (std::size_t r = FB_ROWS; r-- > 0;) {
      if (cares[r]) {
        if (next_caring == FB_ROWS) {
          change_after[r] = FB_ROWS;
        } else {
          change_after[r] = same_wanted(r, next_caring) ? change_after[next_caring] : next_caring;
        }
        next_caring = r;
      }
      fill_end[r] = next_caring == FB_ROWS ? FB_ROWS : change_after[next_caring];
    }
  }

  const std::size_t fill_cost = 2 + plane_count;
  constexpr std::size_t UNREACHED = std::numeric_limits<std::size_t>::max() / 2;
  std::array<std::size_t, FB_ROWS + 1> cost;
  std::array<ColumnOp, FB_ROWS + 1> op;
  std::array<std::size_t, FB_ROWS + 1> length;
  cost[FB_ROWS] = 0;
  op[FB_ROWS] = ColumnOp::end;
  // The ends j of the literal runs still in reach, in a deque: from its front
  // (lowest j) to its back g(j) strictly falls, so the back holds the least
  // g, and of equal g the lowest j, which is the shortest run.
  std::array<std::size_t, FB_ROWS + 1> window;
  std::size_t window_front = FB_ROWS + 1;  // window[front, back) in use; it grows downwards
  std::size_t window_back = FB_ROWS + 1;
  auto g = [&](std::size_t j) { return plane_count * j + cost[j]; };
  for (std::size_t r = FB_ROWS; r-- > 0;) {
    // The run ending at r + 1 comes into reach, the one ending at r + 128 leaves it.
    const std::size_t entering = r + 1;
    while (window_front < window_back && g(window[window_front]) >= g(entering)) ++window_front;
    window[--window_front] = entering;
    if (window[window_back - 1] > r + MAX_LITERALS) --window_back;
    if (skippable_from[r]) {
      cost[r] = 0;
      op[r] = ColumnOp::end;
      continue;
    }
    std::size_t best = UNREACHED;
    auto offer = [&](std::size_t value, ColumnOp kind, std::size_t rows) {
      if (value < best) {
        best = value;
        op[r] = kind;
        length[r] = rows;
      }
    };
    if (skip_run[r] > 0) {
      const std::size_t rows = std::min(skip_run[r], MAX_SKIP);
      offer(1 + cost[r + rows], ColumnOp::skip, rows);
    }
    const std::size_t fill_rows = fill_end[r] - r;
    offer(fill_cost + cost[r + fill_rows], ColumnOp::fill, fill_rows);
    const std::size_t run_end = window[window_back - 1];
    offer(1 + plane_count * (run_end - r) + cost[run_end], ColumnOp::literals, run_end - r);
    cost[r] = best;
  }

  // Count the ops, then write them.
  std::size_t op_count = 0;
  for (std::size_t r = 0; op[r] != ColumnOp::end; r += length[r]) ++op_count;
  out.push_back(static_cast<std::uint8_t>(op_count));  // at most 240 ops
  for (std::size_t r = 0; op[r] != ColumnOp::end; r += length[r]) {
    const std::size_t rows = length[r];
    switch (op[r]) {
      case ColumnOp::skip:
        out.push_back(static_cast<std::uint8_t>(rows));
        break;
      case ColumnOp::fill: {
        out.push_back(FILL_OP);
        out.push_back(static_cast<std::uint8_t>(rows));
        // Rows that do not matter take the value of the first row that does.
        std::size_t t = r;
        while (t < r + rows - 1 && !cares[t]) ++t;
        for (std::size_t k = 0; k < plane_count; ++k) out.push_back(byte_at(wanted, first_plane + k, t));
        break;
      }
      case ColumnOp::literals:
        out.push_back(static_cast<std::uint8_t>(LITERAL_OP + rows));
        for (std::size_t t = r; t < r + rows; ++t) {
          for (std::size_t k = 0; k < plane_count; ++k) out.push_back(byte_at(wanted, first_plane + k, t));
        }
        break;
      case ColumnOp::end:
        break;
    }
  }
}

void encode_columns(FrameMethod method, const FrameBuffer& start, const FrameBuffer& wanted, EncodeScope scope,
                    std::vector<std::uint8_t>& out) {
  // The data runs from the right edge to the left edge.
  for (std::size_t k = 0; k < FB_ROW_BYTES; ++k) {
    const std::size_t column = FB_ROW_BYTES - 1 - k;
    if (method == FrameMethod::METHOD_COLUMN_PIXELS) {
      encode_column(start, wanted, scope, column, 0, FB_PLANES, out);
    } else {
      for (std::size_t p = 0; p < FB_PLANES; ++p) encode_column(start, wanted, scope, column, p, 1, out);
    }
  }
}

// ---- Full pictures --------------------------------------------------------

// With the ViewWindow scope the border is free: the rows above and below the
// window (for 03h) or the columns beside it (for 02h) repeat the window's edge
// so that they join its runs, and the rest is zero.
FrameBuffer full_picture_source(const FrameBuffer& wanted, EncodeScope scope, bool by_columns) {
  if (scope == EncodeScope::whole_buffer) return wanted;
  FrameBuffer picture{};
  const std::size_t first_row = anim::VIEW_FIRST_ROW;
  const std::size_t last_row = anim::VIEW_FIRST_ROW + anim::VIEW_ROWS - 1;
  const std::size_t first_column = anim::VIEW_FIRST_COLUMN;
  const std::size_t last_column = anim::VIEW_FIRST_COLUMN + anim::VIEW_ROW_BYTES - 1;
  for (std::size_t p = 0; p < FB_PLANES; ++p) {
    for (std::size_t r = 0; r < FB_ROWS; ++r) {
      for (std::size_t c = 0; c < FB_ROW_BYTES; ++c) {
        std::size_t from_row = r;
        std::size_t from_column = c;
        const bool border_row = r < first_row || r > last_row;
        const bool border_column = c < first_column || c > last_column;
        if (by_columns) {
          if (border_column) continue;
          from_row = std::clamp(r, first_row, last_row);
        } else {
          if (border_row) continue;
          from_column = std::clamp(c, first_column, last_column);
        }
        picture[fb_offset(p, r, c)] = wanted[fb_offset(p, from_row, from_column)];
      }
    }
  }
  return picture;
}

void encode_full_picture(FrameMethod method, const FrameBuffer& wanted, EncodeScope scope,
                         std::vector<std::uint8_t>& out) {
  const bool by_columns = method == FrameMethod::METHOD_FULL_COLUMNS;
  const FrameBuffer picture = full_picture_source(wanted, scope, by_columns);
  // A plane is a sequence of lines (columns of 240 bytes or rows of 44) and a
  // run may not leave its line.
  const std::size_t lines = by_columns ? FB_ROW_BYTES : FB_ROWS;
  const std::size_t line_length = by_columns ? FB_ROWS : FB_ROW_BYTES;
  struct Run {
    std::uint8_t value = 0;
    std::size_t length = 0;
  };
  std::vector<Run> runs;
  for (std::size_t p = 0; p < FB_PLANES; ++p) {
    runs.clear();
    for (std::size_t line = 0; line < lines; ++line) {
      auto at = [&](std::size_t k) {
        return by_columns ? picture[fb_offset(p, k, line)] : picture[fb_offset(p, line, k)];
      };
      for (std::size_t k = 0; k < line_length;) {
        const std::uint8_t value = at(k);
        std::size_t end = k + 1;
        while (end < line_length && at(end) == value) ++end;
        runs.push_back(Run{value, end - k});
        k = end;
      }
    }
    // A run of up to three bytes costs one byte per byte as literals and three
    // bytes as an escaped run; bytes equal to the escape must be runs. The
    // best escape is the value that loses least to that rule.
    std::array<std::size_t, 256> extra{};
    for (const Run& run : runs) extra[run.value] += 3 - std::min<std::size_t>(run.length, 3);
    const std::uint8_t escape = static_cast<std::uint8_t>(std::min_element(extra.begin(), extra.end()) - extra.begin());
    out.push_back(escape);
    for (const Run& run : runs) {
      if (run.value == escape || run.length > 3) {
        const auto count = static_cast<std::uint8_t>(run.length - 1);
        out.push_back(escape);
        if (by_columns) {
          out.push_back(count);
          out.push_back(run.value);
        } else {
          out.push_back(run.value);
          out.push_back(count);
        }
      } else {
        out.insert(out.end(), run.length, run.value);
      }
    }
  }
}

struct MethodName {
  FrameMethod method;
  const char* name;
};

constexpr MethodName METHOD_NAMES[] = {
    {FrameMethod::METHOD_FULL_ROWS, "FULL_ROWS"},
    {FrameMethod::METHOD_FULL_COLUMNS, "FULL_COLUMNS"},
    {FrameMethod::METHOD_CELLS_HORIZONTAL, "CELLS_HORIZONTAL"},
    {FrameMethod::METHOD_CELLS_VERTICAL, "CELLS_VERTICAL"},
    {FrameMethod::METHOD_CELLS_MASKED, "CELLS_MASKED"},
    {FrameMethod::METHOD_COLUMN_PLANES, "COLUMN_PLANES"},
    {FrameMethod::METHOD_COLUMN_PIXELS, "COLUMN_PIXELS"},
};

}  // namespace

std::vector<std::uint8_t> encode_frame(FrameMethod method, const FrameBuffer& start, const FrameBuffer& wanted,
                                       const FrameBuffer& background, EncodeScope scope) {
  std::vector<std::uint8_t> out;
  out.push_back(static_cast<std::uint8_t>(method));
  switch (method) {
    case FrameMethod::METHOD_CELLS_VERTICAL:
    case FrameMethod::METHOD_CELLS_HORIZONTAL:
    case FrameMethod::METHOD_CELLS_MASKED:
      encode_cells(method, start, wanted, background, scope, out);
      break;
    case FrameMethod::METHOD_COLUMN_PLANES:
    case FrameMethod::METHOD_COLUMN_PIXELS:
      encode_columns(method, start, wanted, scope, out);
      break;
    case FrameMethod::METHOD_FULL_COLUMNS:
    case FrameMethod::METHOD_FULL_ROWS:
      encode_full_picture(method, wanted, scope, out);
      break;
  }
  return out;
}

std::optional<FrameMethod> parse_frame_method(std::string_view text) {
  std::string word;
  for (const char ch : text) {
    word.push_back(ch == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(ch))));
  }
  if (word.rfind("METHOD_", 0) == 0) word.erase(0, 7);
  for (const auto& entry : METHOD_NAMES) {
    if (word == entry.name) return entry.method;
  }
  if (word.rfind("0X", 0) == 0) word.erase(0, 2);
  if (word.empty() || word.size() > 2) return std::nullopt;
  unsigned value = 0;
  for (const char ch : word) {
    if (!std::isxdigit(static_cast<unsigned char>(ch))) return std::nullopt;
    value = value * 16 + static_cast<unsigned>(ch <= '9' ? ch - '0' : ch - 'A' + 10);
  }
  for (const auto& entry : METHOD_NAMES) {
    if (static_cast<unsigned>(entry.method) == value) return entry.method;
  }
  return std::nullopt;
}

}  // namespace flipbook::authoring
