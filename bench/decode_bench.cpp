// Decode speed of the seven frame encodings (normal and mirrored) and of the
// unpacker, next to memcpy and LZ4 as anchors.
//
// The frame data is made here: a structured picture (sky bands with
// dithering, buildings with windows, textured ground, a sprite) and a second
// frame in which the sprite has moved and a band of water has changed. The
// full-picture encodings store the first frame whole; the other encodings
// store the change from the first frame to the second, as an animation does.
// Small encoders below produce the data; at start-up every encoding is
// decoded once and checked against the picture it stands for.
//
//   flipbook_bench --benchmark_filter='decode|memcpy|unpack|lz4'
//
// Counters: frames/s (decodes per second); bytes_per_second is frame-buffer
// bytes stored per second (for memcpy: bytes copied; for unpack and LZ4:
// bytes produced).
#include <benchmark/benchmark.h>
#include <lz4.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "anim/compose.h"
#include "anim/encodings.h"
#include "anim/frame_buffer.h"
#include "anim/mirror.h"
#include "anim/unpack.h"

namespace {

using flipbook::anim::DecodeTables;
using flipbook::anim::DecodeWork;
using flipbook::anim::fb_offset;
using flipbook::anim::FrameBuffer;
using Bytes = std::vector<std::uint8_t>;

// Eight pixels share one byte of a plane, so WIDTH must be 8 * COLUMNS (8 * 44 = 352) and HEIGHT
// must equal ROWS. make_picture walks pixels while the encoders walk bytes, so the two pairs have
// to change together.
constexpr int WIDTH = 352;
constexpr int HEIGHT = 240;
constexpr std::size_t ROWS = 240;
constexpr std::size_t COLUMNS = 44;

// ---------------------------------------------------------------------------
// Pictures.

std::uint32_t hash(std::uint32_t x) {
  // The xor-shifts bring high bits down and the multiplications spread low bits up, wrapping
  // modulo 2^32. The result depends on the argument alone, so each run of the benchmark draws the
  // same texture.
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

// The first test that matches decides the colour, so the order of the tests is the stacking order:
// sprite, water, buildings, ground, sky. Only the sprite and the water use `frame`; the rest is
// the same in both pictures, which leaves the change encodings long unchanged stretches to skip.
int colour_at(int x, int y, int frame) {
  // The sprite: a disc with a ring, moving right and down.
  const int sx = 120 + frame * 9;
  const int sy = 110 + frame * 3;
  const int dx = x - sx;
  const int dy = y - sy;
  const int d2 = dx * dx + dy * dy;
  // Squared distances avoid a root: below 256 is the inner disc, from 256 to 483 the ring. From
  // frame 0 to frame 1 the centre goes from (120, 110) to (129, 113), so the old and the new disc
  // overlap and both edges change.
  if (d2 < 22 * 22) return d2 < 16 * 16 ? 14 : 12;
  // Water: rows 200 and below ripple from frame to frame.
  if (y >= 200) return 1 + static_cast<int>(hash(static_cast<std::uint32_t>(x / 3 + y * 977 + frame * 131)) % 3);
  // Buildings with lit windows.
  static constexpr int LEFT[] = {30, 90, 170, 250, 300};
  static constexpr int RIGHT[] = {80, 150, 230, 290, 340};
  static constexpr int TOP[] = {80, 50, 95, 60, 110};
  for (int b = 0; b < 5; ++b) {
    if (x >= LEFT[b] && x < RIGHT[b] && y >= TOP[b] && y < 170) {
      // Windows repeat every 12 pixels across and 14 down, counted from the building's own left
      // and top edges. The first 4 columns and 6 rows of each tile stay wall.
      const bool window = (x - LEFT[b]) % 12 >= 4 && (y - TOP[b]) % 14 >= 6;
      return window ? ((hash(static_cast<std::uint32_t>(b * 1000 + x / 12 * 37 + y / 14)) & 1) != 0 ? 15 : 8) : 7;
    }
  }
  // Ground with a little texture.
  if (y >= 170) return (hash(static_cast<std::uint32_t>(x + y * 1031)) & 7) == 0 ? 4 : 6;
  // Sky in bands, dithered at the band edges.
  const int band = y / 24;
  // In the last four rows of a band, pixels with an odd x + y take the next band's colour. At y =
  // 22 the band is 0, so even sums give colour 9 and odd sums 10; from y = 72 on the minimum holds
  // the sky at 12.
  const bool dither = y % 24 >= 20 && ((x + y) & 1) != 0;
  return 9 + std::min(3, band + (dither ? 1 : 0)) % 4;
}

// Splits each colour number into four bit planes, bit p going to plane p. The buffer has to start
// as zeros because bits are only ever ORed in.
FrameBuffer make_picture(int frame) {
  FrameBuffer fb{};
  for (int y = 0; y < HEIGHT; ++y) {
    for (int x = 0; x < WIDTH; ++x) {
      const int colour = colour_at(x, y, frame);
      for (std::size_t p = 0; p < 4; ++p) {
        if (((colour >> p) & 1) != 0) {
          // The leftmost pixel of a byte is its top bit: x = 10 lands in byte 1 with mask 0x80 >>
          // 2 = 0x20.
          fb[fb_offset(p, static_cast<std::size_t>(y), static_cast<std::size_t>(x / 8))] |=
              static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
      }
    }
  }
  return fb;
}

std::uint8_t byte_at(const FrameBuffer& fb, std::size_t p, std::size_t r, std::size_t c) {
  return fb[fb_offset(p, r, c)];
}

// A cell is the four plane bytes at one row and column, eight pixels in all. One differing plane
// is enough, since the encodings that use this test store all four bytes together.
bool cell_changed(const FrameBuffer& a, const FrameBuffer& b, std::size_t r, std::size_t c) {
  for (std::size_t p = 0; p < 4; ++p) {
    if (byte_at(a, p, r, c) != byte_at(b, p, r, c)) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Encoders, just good enough to give representative data.

// Full pictures: literals and escape-coded runs of three or more.
Bytes encode_full(const FrameBuffer& fb, bool rows) {
  // Each plane is coded on its own, beginning with its escape byte. Runs end at the end of a row
  // or column, because `i` restarts for each line.
  Bytes out;
  for (std::size_t p = 0; p < 4; ++p) {
    std::array<std::size_t, 256> counts{};
    for (std::size_t i = 0; i < flipbook::anim::FB_PLANE_SIZE; ++i) ++counts[fb[p * flipbook::anim::FB_PLANE_SIZE + i]];
    // The rarest value makes the cheapest escape, as each place it occurs in the picture costs
    // three bytes. On a tie the lowest value wins, because min_element returns the first minimum.
    const auto escape = static_cast<std::uint8_t>(std::min_element(counts.begin(), counts.end()) - counts.begin());
    out.push_back(escape);
    const std::size_t lines = rows ? ROWS : COLUMNS;
    const std::size_t length = rows ? COLUMNS : ROWS;
    for (std::size_t line = 0; line < lines; ++line) {
      const auto at = [&](std::size_t i) { return rows ? byte_at(fb, p, line, i) : byte_at(fb, p, i, line); };
      std::size_t i = 0;
      while (i < length) {
        const std::uint8_t v = at(i);
        std::size_t n = 1;
        while (i + n < length && n < 256 && at(i + n) == v) ++n;
        // A run of two would grow from two bytes to three, so it stays literal. A picture byte
        // equal to the escape must be coded as a run even when it stands alone, or it would be
        // read as the start of one.
        if (n >= 3 || v == escape) {
          out.push_back(escape);
          // The two layouts differ in the order of value and count. Five bytes of 0x00 become
          // escape, 0x00, 4 by rows and escape, 4, 0x00 by columns. Storing n - 1 lets the longest
          // run, 256, fit in one byte.
          if (rows) {
            out.push_back(v);
            out.push_back(static_cast<std::uint8_t>(n - 1));
          } else {
            out.push_back(static_cast<std::uint8_t>(n - 1));
            out.push_back(v);
          }
          i += n;
        } else {
          out.push_back(v);
          ++i;
        }
      }
    }
  }
  return out;
}

// Column encodings of the change from `from` to `to`: skips over unchanged
// rows, fills of three or more equal rows, literals otherwise.
Bytes encode_columns(const FrameBuffer& from, const FrameBuffer& to, bool all_planes) {
  Bytes out;
  // With all planes together a column has one op list and each row contributes four bytes.
  // Otherwise a column has four lists, one per plane, and each row contributes one byte.
  const std::size_t group = all_planes ? 4 : 1;
  for (std::size_t k = 0; k < COLUMNS; ++k) {
    // Columns are written from right to left, 43 down to 0. No column number is stored, so the
    // order and the count byte of each list, zero for an unchanged column, are what keep the data
    // aligned.
    const std::size_t c = COLUMNS - 1 - k;
    for (std::size_t list = 0; list < (all_planes ? 1U : 4U); ++list) {
      const auto changed = [&](std::size_t r) {
        return all_planes ? cell_changed(from, to, r, c) : byte_at(from, list, r, c) != byte_at(to, list, r, c);
      };
      // Looks at `to` only, so a fill may run on across rows that did not change. That is
      // harmless, because the value it stores there is the one already present.
      const auto same = [&](std::size_t r1, std::size_t r2) {
        for (std::size_t p = 0; p < 4; ++p) {
          const std::size_t plane = all_planes ? p : list;
          if (byte_at(to, plane, r1, c) != byte_at(to, plane, r2, c)) return false;
          if (!all_planes) break;
        }
        return true;
      };
      const auto values = [&](std::size_t r) {
        for (std::size_t p = 0; p < group; ++p) out.push_back(byte_at(to, all_planes ? p : list, r, c));
      };
      // The number of ops is known only once the list is finished, so a zero holds its place. It
      // is remembered as an index because push_back may move the vector's storage.
      const std::size_t count_at = out.size();
      out.push_back(0);
      unsigned ops = 0;
      std::size_t r = 0;
      // Trailing unchanged rows need no op.
      std::size_t last = ROWS;
      while (last > 0 && !changed(last - 1)) --last;
      // The first byte of an op tells its kind: 1 to 127 skips that many rows, 0x00 is followed by
      // a fill length and one row's values, and 0x81 to 0xFF carries 1 to 127 literal rows. The
      // length limits in the loops below keep these ranges apart.
      while (r < last) {
        if (!changed(r)) {
          std::size_t n = 1;
          while (r + n < last && n < 127 && !changed(r + n)) ++n;
          out.push_back(static_cast<std::uint8_t>(n));
          r += n;
        } else {
          std::size_t n = 1;
          while (r + n < last && n < 255 && same(r, r + n)) ++n;
          if (n >= 3) {
            out.push_back(0x00);
            out.push_back(static_cast<std::uint8_t>(n));
            values(r);
            r += n;
          } else {
            std::size_t l = 0;
            // A literal stretch ends at an unchanged row, at 127 rows, or where three equal rows
            // begin, so that the next turn of the loop can code a skip or a fill there.
            while (r + l < last && l < 127 && changed(r + l) &&
                   !(r + l + 2 < last && same(r + l, r + l + 1) && same(r + l, r + l + 2))) {
              ++l;
            }
            l = std::max<std::size_t>(l, 1);
            out.push_back(static_cast<std::uint8_t>(0x80 + l));
            for (std::size_t i = 0; i < l; ++i) values(r + i);
            r += l;
          }
        }
        ++ops;
      }
      // The count is a single byte, so a longer list would wrap and put the decoder out of step
      // with the data.
      if (ops > 255) {
        std::fprintf(stderr, "bench data: too many ops in one column\n");
        std::abort();
      }
      out[count_at] = static_cast<std::uint8_t>(ops);
    }
  }
  return out;
}

// Cell lists of the changed cells: runs down columns (0x82), along rows
// (0x81), or masked cells over `from` as background (0x83, runs down columns).
Bytes encode_cells(const FrameBuffer& from, const FrameBuffer& to, std::uint8_t method) {
  Bytes out;
  const bool horizontal = method == 0x81;
  const bool masked = method == 0x83;
  const auto cell = [&](std::size_t r, std::size_t c) {
    if (masked) {
      // Keep the background's bits where the pixel is unchanged.
      std::uint8_t keep = 0xFF;
      for (std::size_t p = 0; p < 4; ++p)
        keep &= static_cast<std::uint8_t>(~(byte_at(from, p, r, c) ^ byte_at(to, p, r, c)));
      // The mask goes first, followed by the four plane bytes with the kept bits cleared. If from
      // and to differ by 0x0C in one plane only, keep is 0xF3 and each plane byte holds just bits
      // 2 and 3 of the new picture.
      out.push_back(keep);
      for (std::size_t p = 0; p < 4; ++p) out.push_back(static_cast<std::uint8_t>(byte_at(to, p, r, c) & ~keep));
    } else {
      for (std::size_t p = 0; p < 4; ++p) out.push_back(byte_at(to, p, r, c));
    }
  };
  const std::size_t outer = horizontal ? ROWS : COLUMNS;
  const std::size_t inner = horizontal ? COLUMNS : ROWS;
  // `o` is the line the runs follow, a row for 0x81 and a column otherwise, and `i` is the
  // position along it. Unchanged cells produce no bytes, since each run carries its own start.
  for (std::size_t o = 0; o < outer; ++o) {
    std::size_t i = 0;
    while (i < inner) {
      const auto at_changed = [&](std::size_t j) {
        return horizontal ? cell_changed(from, to, o, j) : cell_changed(from, to, j, o);
      };
      if (!at_changed(i)) {
        ++i;
        continue;
      }
      std::size_t n = 1;
      while (i + n < inner && n < 255 && at_changed(i + n)) ++n;
      const std::size_t r = horizontal ? o : i;
      const std::size_t c = horizontal ? i : o;
      // Columns stop at 43, so the top bit of the column byte is free to mark a run. A single cell
      // at column 5, row 9 starts 5, 9; a run of three from there starts 0x85, 9, 2, the count
      // again being stored less one.
      if (n == 1) {
        out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(static_cast<std::uint8_t>(r));
        cell(r, c);
      } else {
        out.push_back(static_cast<std::uint8_t>(0x80 + c));
        out.push_back(static_cast<std::uint8_t>(r));
        out.push_back(static_cast<std::uint8_t>(n - 1));
        for (std::size_t k = 0; k < n; ++k) cell(horizontal ? r : r + k, horizontal ? c + k : c);
      }
      i += n;
    }
  }
  // Cells are listed without a total, so this end mark is what closes the list.
  out.push_back(flipbook::anim::CELL_END);
  return out;
}

// The packer for the unpacker's backwards bit stream: greedy matches,
// searched from the end of the data towards its start.
class Packer {
 public:
  // `position` is the start of what has been coded so far, and bytes at or above it are available
  // as match sources. Use a new Packer for each call: stream_ is appended to and not cleared here.
  Bytes pack(const Bytes& data) {
    const std::size_t size = data.size();
    std::size_t position = size;
    Bytes pending;  // literals in production order
    const auto flush = [&] {
      // Literals wait until a match or the start of the data ends the stretch, so they share one
      // header. The short form holds 1 to 8 in three bits, the long form 9 to 264 in eight; 300
      // literals become blocks of 264 and 36.
      std::size_t i = 0;
      while (i < pending.size()) {
        const std::size_t n = std::min<std::size_t>(pending.size() - i, 264);
        if (n <= 8) {
          bits(0, 2);
          bits(static_cast<unsigned>(n - 1), 3);
        } else {
          bits(0b111, 3);
          bits(static_cast<unsigned>(n - 9), 8);
        }
        for (std::size_t k = 0; k < n; ++k) bits(pending[i + k], 8);
        i += n;
      }
      pending.clear();
    };
    while (position > 0) {
      // The longest match within 255 bytes (lengths up to 260), and whether
      // a 3-byte match lies within 511 or a 4-byte one within 1,023 bytes.
      std::size_t longest = 0, longest_offset = 0;
      std::size_t offset3 = 0, offset4 = 0;
      const std::size_t produced = size - position;
      for (std::size_t o = 1; o <= std::min<std::size_t>(1023, produced) && longest < 260; ++o) {
        // Offsets above 255 can only serve matches of 3 or 4 bytes, so comparing further would be
        // wasted. The limit by `position` keeps the comparison from running below the start of the
        // data.
        const std::size_t cap = std::min<std::size_t>(o <= 255 ? 260 : 4, position);
        std::size_t l = 0;
        while (l < cap && data[position - 1 - l] == data[position - 1 - l + o]) ++l;
        // Offsets rise and the comparison is strict, so the nearest of equally long matches is
        // kept. An offset may be smaller than the length: offset 1 repeats the byte just produced.
        if (o <= 255 && l > longest) longest = l, longest_offset = o;
        if (o <= 511 && l >= 3 && offset3 == 0) offset3 = o;
        if (l >= 4 && offset4 == 0) offset4 = o;
      }
      std::size_t length = 1;
      std::size_t offset = 0;
      // Longer matches win, each in a form whose offset field can hold it. A longest match of 3 or
      // 4 always set offset3 or offset4 as well, so only a length of exactly 2 remains for the
      // last case.
      if (longest >= 5) {
        length = longest, offset = longest_offset;
      } else if (offset4 != 0) {
        length = 4, offset = offset4;
      } else if (offset3 != 0) {
        length = 3, offset = offset3;
      } else if (longest == 2) {
        length = 2, offset = longest_offset;
      }
      if (offset == 0) {
        pending.push_back(data[position - 1]);
      } else {
        // Waiting literals come before this match in production order, so they have to be written
        // first.
        flush();
        copy(length, offset);
      }
      position -= length;
    }
    flush();
    return lay_out();
  }

 private:
  void bits(unsigned value, unsigned n) {
    // Values go in with the highest bit first: bits(0b110, 3) appends 1, 1, 0. Each element of
    // stream_ holds one bit.
    for (unsigned i = n; i-- > 0;) stream_.push_back(static_cast<std::uint8_t>((value >> i) & 1U));
  }
  void copy(std::size_t length, std::size_t offset) {
    const auto o = static_cast<unsigned>(offset);
    // A two-bit or three-bit prefix selects the form, and the offset fields of 8, 9, 10 and 8 bits
    // match the limits of the search in pack. The last form stores length - 5 in eight bits, which
    // is where the limit of 260 comes from.
    if (length == 2) {
      bits(0b01, 2);
      bits(o, 8);
    } else if (length == 3) {
      bits(0b100, 3);
      bits(o, 9);
    } else if (length == 4) {
      bits(0b101, 3);
      bits(o, 10);
    } else {
      bits(0b110, 3);
      bits(static_cast<unsigned>(length - 5), 8);
      bits(o, 8);
    }
  }
  Bytes lay_out() const {
    const std::size_t first = std::min<std::size_t>(15, stream_.size());
    std::vector<unsigned> words;
    // The first word carries at most 15 stream bits, with a marker bit directly above them to show
    // how many there are. The stream 1, 0, 1 gives 8 + 4 + 1 = 13.
    unsigned w = 1U << first;
    for (std::size_t i = 0; i < first; ++i) w |= static_cast<unsigned>(stream_[i]) << i;
    words.push_back(w);
    for (std::size_t i = first; i < stream_.size(); i += 16) {
      unsigned word = 0;
      for (std::size_t j = 0; j < 16 && i + j < stream_.size(); ++j) word |= static_cast<unsigned>(stream_[i + j]) << j;
      words.push_back(word);
    }
    Bytes out;
    // Words are written last to first, each with its high byte first, so the start of the stream
    // lies at the end of the packed data, where a backwards reader begins.
    for (auto it = words.rbegin(); it != words.rend(); ++it) {
      out.push_back(static_cast<std::uint8_t>(*it >> 8));
      out.push_back(static_cast<std::uint8_t>(*it));
    }
    return out;
  }
  std::vector<std::uint8_t> stream_;
};

// ---------------------------------------------------------------------------
// The benchmark data, built once.

struct MethodData {
  std::uint8_t method = 0;
  Bytes data;
  std::size_t bytes_written = 0;
};

struct BenchData {
  DecodeTables tables;
  FrameBuffer first{};
  FrameBuffer second{};
  // Kept in the order of the list in bench_data; the benchmarks pick an entry by its index.
  std::vector<MethodData> methods;
  Bytes view;    // the second frame's PackedView, 32,000 bytes
  Bytes packed;  // the view packed for the unpacker
  Bytes lz4;     // the view compressed by LZ4
};

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "bench data check failed: %s\n", what.c_str());
  std::abort();
}

const BenchData& bench_data() {
  // Built on the first call, which each benchmark makes before its timing loop, so the work stays
  // out of the results. Any failed check aborts, and no figure is reported for bad data.
  static const std::unique_ptr<BenchData> built = [] {
    auto d = std::make_unique<BenchData>();
    flipbook::anim::build_decode_tables(d->tables);
    d->first = make_picture(0);
    d->second = make_picture(1);
    // This order must match METHODS in REGISTERED, or benchmarks would run under another method's
    // name.
    for (const std::uint8_t method : {0x82, 0x81, 0x83, 0xA0, 0xB0, 0x03, 0x02}) {
      MethodData m;
      m.method = method;
      const bool full = method == 0x02 || method == 0x03;
      m.data = full                                 ? encode_full(d->first, method == 0x02)
               : (method == 0xA0 || method == 0xB0) ? encode_columns(d->first, d->second, method == 0xB0)
                                                    : encode_cells(d->first, d->second, method);
      // Check: decoding gives the picture the data stands for.
      auto target = std::make_unique<FrameBuffer>(d->first);
      auto draw = std::make_unique<FrameBuffer>(d->first);
      // A full picture must replace everything, so the target is cleared first; left holding the
      // first frame, it would pass the check even if nothing were decoded.
      if (full) target->fill(0);
      const DecodeWork work =
          flipbook::anim::decode_frame_method(method, m.data, *target, d->first, *draw, false, d->tables);
      // Method 0x83 leaves its picture in the draw buffer, the others in the target.
      const FrameBuffer& result = method == 0x83 ? *draw : *target;
      if (result != (full ? d->first : d->second)) fail(flipbook::anim::method_name(method));
      // A matching picture does not show that the data was used up, so the number of bytes read
      // has to agree too.
      if (work.bytes_read != m.data.size()) fail("bytes read");
      m.bytes_written = work.bytes_written;
      d->methods.push_back(std::move(m));
    }
    auto view = std::make_unique<flipbook::anim::PackedView>();
    flipbook::anim::copy_view_out(d->second, *view);
    d->view.assign(view->begin(), view->end());
    d->packed = Packer().pack(d->view);
    Bytes check(d->view.size());
    if (flipbook::anim::unpack(d->packed, check) != flipbook::anim::UnpackStatus::ok || check != d->view) {
      fail("unpack of the packed view");
    }
    d->lz4.resize(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(d->view.size()))));
    const int n =
        LZ4_compress_default(reinterpret_cast<const char*>(d->view.data()), reinterpret_cast<char*>(d->lz4.data()),
                             static_cast<int>(d->view.size()), static_cast<int>(d->lz4.size()));
    if (n <= 0) fail("LZ4 compression");
    // The buffer was sized for the worst case; cutting it to the real length matters because
    // lz4_view passes its size as the compressed length.
    d->lz4.resize(static_cast<std::size_t>(n));
    return d;
  }();
  return *built;
}

void report(benchmark::State& state, std::size_t bytes_per_iteration) {
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes_per_iteration));
}

void decode(benchmark::State& state, std::size_t index, bool mirrored) {
  const BenchData& d = bench_data();
  // The buffers are not reset between iterations. The change data holds the second frame's own
  // bytes rather than differences, so decoding it again still stores valid picture data.
  const MethodData& m = d.methods[index];
  auto target = std::make_unique<FrameBuffer>(d.first);
  auto draw = std::make_unique<FrameBuffer>(d.first);
  for (auto _ : state) {
    const DecodeWork work =
        flipbook::anim::decode_frame_method(m.method, m.data, *target, d.first, *draw, mirrored, d.tables);
    // Without these two barriers the compiler could drop decoding whose result and stores are not
    // used.
    benchmark::DoNotOptimize(work);
    benchmark::ClobberMemory();
  }
  state.counters["fb_bytes"] = static_cast<double>(m.bytes_written);
  state.counters["data_bytes"] = static_cast<double>(m.data.size());
  report(state, m.bytes_written);
}

// memcpy of the same number of bytes as the method stores, per "frame".
void copy_reference(benchmark::State& state, std::size_t index) {
  const BenchData& d = bench_data();
  // This count comes from the normal decode in bench_data, so the copy is the anchor for both
  // directions of the method.
  const std::size_t n = d.methods[index].bytes_written;
  auto from = std::make_unique<FrameBuffer>(d.first);
  auto to = std::make_unique<FrameBuffer>();
  for (auto _ : state) {
    std::memcpy(to->data(), from->data(), n);
    benchmark::ClobberMemory();
  }
  report(state, n);
}

void unpack_view(benchmark::State& state) {
  const BenchData& d = bench_data();
  // Allocated once outside the loop, so only unpacking is timed.
  Bytes out(d.view.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(flipbook::anim::unpack(d.packed, out));
    benchmark::ClobberMemory();
  }
  state.counters["packed_bytes"] = static_cast<double>(d.packed.size());
  report(state, out.size());
}

void lz4_view(benchmark::State& state) {
  const BenchData& d = bench_data();
  Bytes out(d.view.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(LZ4_decompress_safe(reinterpret_cast<const char*>(d.lz4.data()),
                                                 reinterpret_cast<char*>(out.data()), static_cast<int>(d.lz4.size()),
                                                 static_cast<int>(out.size())));
    benchmark::ClobberMemory();
  }
  state.counters["packed_bytes"] = static_cast<double>(d.lz4.size());
  report(state, out.size());
}

// The initialiser runs before main, so the benchmarks are registered by the time BENCHMARK_MAIN
// parses its filter. The lambdas capture `i` by value because they run long after the loop has
// ended.
const bool REGISTERED = [] {
  static constexpr std::uint8_t METHODS[] = {0x82, 0x81, 0x83, 0xA0, 0xB0, 0x03, 0x02};
  for (std::size_t i = 0; i < std::size(METHODS); ++i) {
    const std::string name = flipbook::anim::method_name(METHODS[i]);
    benchmark::RegisterBenchmark(("decode/" + name + "/normal").c_str(),
                                 [i](benchmark::State& s) { decode(s, i, false); });
    benchmark::RegisterBenchmark(("decode/" + name + "/mirrored").c_str(),
                                 [i](benchmark::State& s) { decode(s, i, true); });
    benchmark::RegisterBenchmark(("memcpy/same_bytes_as_" + name).c_str(),
                                 [i](benchmark::State& s) { copy_reference(s, i); });
  }
  benchmark::RegisterBenchmark("unpack/packed_view_32000", unpack_view);
  benchmark::RegisterBenchmark("lz4/LZ4_decompress_safe_view_32000", lz4_view);
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
