/*
 * Makes pictures for the codec tests, random or drawn from fixed shapes, and judges encoded bytes
 * in two separate ways. check_record_limits picks a walker by the method byte; the walker steps
 * one Reader through the data, counting cells, rows or line bytes without producing pixels, and
 * returns the first broken rule as text. decode_all runs the real decoder over a stream instead,
 * carrying buffers and palette from chunk to chunk, and reports trouble as test failures. The
 * random helpers advance the caller's generator, so a seed gives the same pictures only while the
 * order of draws stays the same.
 */
#include "authoring_codec/codec_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "anim/chunk.h"
#include "anim/compose.h"
#include "anim/mirror.h"

namespace flipbook::test {

using anim::fb_offset;

anim::FrameBuffer random_buffer(std::mt19937& rng) {
  anim::FrameBuffer buffer{};
  for (auto& b : buffer) b = static_cast<std::uint8_t>(rng());
  return buffer;
}

void scribble(anim::FrameBuffer& buffer, std::mt19937& rng, int count) {
  for (int k = 0; k < count; ++k) {
    const std::size_t column = rng() % anim::FB_ROW_BYTES;
    const std::size_t row = rng() % anim::FB_ROWS;
    const std::size_t width = 1 + rng() % 6;
    const std::size_t height = 1 + rng() % 30;
    const bool flat = rng() % 2 == 0;
    const std::uint32_t value = static_cast<std::uint32_t>(rng());
    // A rectangle that starts near an edge is cut there: column 42 with width 6 changes just
    // columns 42 and 43.
    for (std::size_t r = row; r < std::min(row + height, anim::FB_ROWS); ++r) {
      for (std::size_t c = column; c < std::min(column + width, anim::FB_ROW_BYTES); ++c) {
        for (std::size_t p = 0; p < anim::FB_PLANES; ++p) {
          // A flat rectangle repeats one four-plane cell, byte p of value going to plane p:
          // 0x44332211 puts 0x11 in plane 0 and 0x44 in plane 3.
          buffer[fb_offset(p, r, c)] =
              flat ? static_cast<std::uint8_t>(value >> (8 * p)) : static_cast<std::uint8_t>(rng());
        }
      }
    }
  }
}

anim::FrameBuffer mirrored(const anim::FrameBuffer& buffer) {
  // Reversing the byte order along a row is not enough, as the eight pixels inside each byte must
  // turn round too: 0xC1 becomes 0x83.
  auto reverse = [](std::uint8_t b) {
    std::uint8_t r = 0;
    for (int k = 0; k < 8; ++k) r = static_cast<std::uint8_t>(r | (((b >> k) & 1) << (7 - k)));
    return r;
  };
  anim::FrameBuffer out{};
  for (std::size_t p = 0; p < anim::FB_PLANES; ++p) {
    for (std::size_t r = 0; r < anim::FB_ROWS; ++r) {
      for (std::size_t c = 0; c < anim::FB_ROW_BYTES; ++c) {
        out[fb_offset(p, r, c)] = reverse(buffer[fb_offset(p, r, anim::FB_ROW_BYTES - 1 - c)]);
      }
    }
  }
  return out;
}

namespace {

// Cursor over bytes it does not own. at_ never passes the end, so the subtractions cannot wrap,
// and a refused read or skip leaves the position unchanged.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> data) : data_(data) {}
  bool next(std::uint8_t& value) {
    if (at_ >= data_.size()) return false;
    value = data_[at_++];
    return true;
  }
  bool skip(std::size_t count) {
    if (data_.size() - at_ < count) return false;
    at_ += count;
    return true;
  }
  std::size_t left() const { return data_.size() - at_; }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t at_ = 0;
};

std::string check_cells(Reader& in, std::uint8_t method) {
  const std::size_t cell_bytes = method == 0x83 ? 5 : 4;
  for (;;) {
    std::uint8_t x = 0;
    std::uint8_t y = 0;
    if (!in.next(x)) return "cell list without its end byte";
    // The end byte has no row byte after it, so it must be recognised before y is read.
    if (x == 0xAC || x == 0xAD) return in.left() == 0 ? "" : "bytes after the end of the cell list";
    if (!in.next(y)) return "record cut short";
    if (y > 239) return "row " + std::to_string(y) + " beyond 239";
    if (x < 0x80) {
      if (x > 43) return "single-cell column " + std::to_string(x) + " beyond 43";
      if (!in.skip(cell_bytes)) return "cell cut short";
      continue;
    }
    if (x > 0xAB) return "column byte " + std::to_string(x) + " is neither a run nor the end";
    std::uint8_t n = 0;
    if (!in.next(n)) return "run cut short";
    if (n > 254) return "run with N = 255";
    // N counts the cells after the first. With method 0x82, the bytes 0x85, 10, 9 mean column 5,
    // rows 10 to 19, and 10 x 4 data bytes.
    const std::size_t column = x - 0x80u;
    // 0x81 runs go along the row, the other two methods' runs go down the column; the sum is the
    // last cell's position, so 43 and 239 are still allowed.
    if (method == 0x81 ? column + n > 43 : std::size_t{y} + n > 239) return "run leaves its row or column";
    if (!in.skip(cell_bytes * (n + 1u))) return "run cut short";
  }
}

// 0xA0 has four op lists per column, one for each plane, with one byte per row; 0xB0 has one list
// whose values are four bytes, covering the planes together. A list may stop before row 240, and a
// count of 0 is a column without ops.
std::string check_columns(Reader& in, std::uint8_t method) {
  const std::size_t planes = method == 0xA0 ? 4 : 1;
  const std::size_t value_bytes = method == 0xA0 ? 1 : 4;
  for (std::size_t column = 0; column < 44; ++column) {
    for (std::size_t plane = 0; plane < planes; ++plane) {
      std::uint8_t count = 0;
      if (!in.next(count)) return "column data cut short";
      std::size_t row = 0;
      for (std::size_t op = 0; op < count; ++op) {
        std::uint8_t b = 0;
        if (!in.next(b)) return "op cut short";
        std::size_t rows = 0;
        if (b == 0) {
          std::uint8_t c = 0;
          if (!in.next(c)) return "fill cut short";
          if (c == 0) return "fill of 0 rows";
          if (!in.skip(value_bytes)) return "fill cut short";
          rows = c;
        } else if (b < 0x80) {
          rows = b;
        } else {
          if (b == 0x80) return "literal op 80h";
          // The low seven bits are the row count: 0x8A is 10 literal rows, 10 bytes in 0xA0 and 40
          // in 0xB0.
          rows = b - 0x80u;
          if (!in.skip(rows * value_bytes)) return "literals cut short";
        }
        row += rows;
        // row is the number of rows covered so far, so exactly 240 is a full column.
        if (row > 240) return "op past row 240";
      }
    }
  }
  return in.left() == 0 ? "" : "bytes after the 44th column";
}

// Each plane starts with its own escape byte, and each line must then be filled exactly; a run
// cannot carry over into the next line.
std::string check_full(Reader& in, std::uint8_t method) {
  const bool by_columns = method == 0x03;
  const std::size_t lines = by_columns ? 44 : 240;
  const std::size_t line_length = by_columns ? 240 : 44;
  for (std::size_t plane = 0; plane < 4; ++plane) {
    std::uint8_t escape = 0;
    if (!in.next(escape)) return "plane cut short";
    for (std::size_t line = 0; line < lines; ++line) {
      std::size_t filled = 0;
      while (filled < line_length) {
        std::uint8_t b = 0;
        if (!in.next(b)) return "plane cut short";
        if (b != escape) {
          ++filled;
          continue;
        }
        std::uint8_t first = 0;
        std::uint8_t second = 0;
        if (!in.next(first) || !in.next(second)) return "run cut short";
        // The count comes before the value in 0x03 and after it in 0x02, and is one less than the
        // run's length: 239 fills a whole column, 0 stands for a single byte.
        filled += 1u + (by_columns ? first : second);
        if (filled > line_length) return "run past the end of its line";
      }
    }
  }
  return in.left() == 0 ? "" : "bytes after the fourth plane";
}

}  // namespace

std::string check_record_limits(std::span<const std::uint8_t> record) {
  // Must come first: both subspan(1) and record[0] need at least one byte.
  if (record.empty()) return "empty record";
  Reader in(record.subspan(1));
  switch (record[0]) {
    case 0x81:
    case 0x82:
    case 0x83:
      return check_cells(in, record[0]);
    case 0xA0:
    case 0xB0:
      return check_columns(in, record[0]);
    case 0x02:
    case 0x03:
      return check_full(in, record[0]);
    default:
      return "unknown method";
  }
}

authoring::Picture scene_picture(int sprite_x, int sprite_y, std::uint8_t sprite_colour) {
  authoring::Picture picture;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      // Bands of 25 rows take colours 1 to 6, then 1 and 2 again from row 150. Later shapes paint
      // over earlier ones, the sprite last.
      std::uint8_t colour = static_cast<std::uint8_t>(1 + (y / 25) % 6);
      if (x > 40 && x < 130 && y > 120 && y < 180) colour = 8;
      const int dx = x - 240;
      const int dy = y - 60;
      if (dx * dx + dy * dy < 900) colour = 14;
      const int sx = x - sprite_x;
      const int sy = y - sprite_y;
      // A diamond inside a 24 by 20 box. Positions may be negative or past the edge, since just
      // the picture's own pixels are visited.
      if (sx >= 0 && sx < 24 && sy >= 0 && sy < 20 && std::abs(sx - 12) + std::abs(sy - 10) < 11) {
        colour = (sx + sy) % 5 == 0 ? 15 : sprite_colour;
      }
      picture.set(static_cast<std::size_t>(x), static_cast<std::size_t>(y), colour);
    }
  }
  return picture;
}

std::vector<DecodedFrame> decode_all(std::span<const std::uint8_t> stream, bool mirror) {
  struct State {
    anim::FrameBuffers buffers;
    anim::UnpackBuffer unpack{};
    anim::DecodeTables tables{};
  };
  // One state serves the whole stream, because a chunk can build on what earlier chunks left in
  // the buffers.
  auto state = std::make_unique<State>();
  anim::build_decode_tables(state->tables);
  platform::Palette palette = platform::DEFAULT_MODE_0D_PALETTE;
  std::vector<DecodedFrame> frames;
  std::size_t at = 0;
  while (at + anim::CHUNK_HEADER_SIZE <= stream.size()) {
    const anim::ChunkHeader header = anim::read_chunk_header(stream.subspan(at));
    if (header.end_mark != 0) {
      at += anim::CHUNK_HEADER_SIZE;
      break;
    }
    EXPECT_GE(header.size, anim::CHUNK_HEADER_SIZE + 1) << "chunk at " << at;
    // EXPECT_GE does not stop the loop, so this test must: a size of 0 would leave at where it is
    // and repeat forever.
    if (header.size < anim::CHUNK_HEADER_SIZE + 1 || at + header.size > stream.size()) {
      ADD_FAILURE() << "chunk at " << at << " does not fit the stream";
      break;
    }
    const auto result =
        anim::decode_chunk(stream.subspan(at, header.size), state->buffers, state->unpack, mirror, state->tables);
    switch (result.kind) {
      case anim::ChunkKind::palette:
        std::copy(result.palette.begin(), result.palette.end(), palette.begin());
        break;
      case anim::ChunkKind::presented:
        // The frame is copied before the exchange, after which draw is no longer the picture just
        // decoded. The palette stays in force until another palette chunk replaces it.
        frames.push_back(DecodedFrame{*state->buffers.draw, palette});
        anim::exchange_shown_and_draw(state->buffers);
        break;
      case anim::ChunkKind::not_presented:
        break;
      default:
        ADD_FAILURE() << "chunk at " << at << " refused by the decoder";
        break;
    }
    at += header.size;
  }
  // Also catches bytes after the end mark and a tail too short for a header.
  EXPECT_EQ(at, stream.size()) << "the stream does not end on a chunk boundary";
  return frames;
}

}  // namespace flipbook::test
