/*
 * Writes test data for the animation decoders and decodes it again by slow, plain means. BitStream
 * gathers bits and packs them into bytes, and reference_unpack turns such bytes back into output.
 * The random generators write frame data for a method byte, drawing from the caller's generator,
 * so the order of the draws decides the data. The reference decoders read that data and store
 * through one ReferenceCanvas, which alone deals with mirroring and counts the bytes stored. The
 * strict decoders throw on data that breaks the limits, while the ones for any data stop or drop
 * cells instead.
 */
#include "anim/anim_fixtures.h"

#include <algorithm>
#include <stdexcept>

namespace flipbook::anim::fixtures {

const DecodeTables& tables() {
  // Built on the first call and shared by every later one. The initialisation of a local static
  // runs once even when threads race for it.
  static const DecodeTables built = [] {
    DecodeTables t;
    build_decode_tables(t);
    return t;
  }();
  return built;
}

void append(Bytes& out, std::initializer_list<int> values) {
  for (int v : values) {
    // Only the low eight bits are kept, so callers can pass sums such as 0x80 + column as plain
    // ints.
    out.push_back(static_cast<std::uint8_t>(v));
  }
}

// `more` must not be `out` itself: insert may move the storage that the source iterators point
// into.
void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

// High byte first, so 0x1234 becomes 12 34. Bits above the sixteenth are lost.
void append_be16(Bytes& out, unsigned value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

std::unique_ptr<FrameBuffer> make_buffer(std::uint8_t fill) {
  auto buffer = std::make_unique<FrameBuffer>();
  buffer->fill(fill);
  return buffer;
}

std::unique_ptr<FrameBuffer> make_random_buffer(std::mt19937& rng) {
  auto buffer = std::make_unique<FrameBuffer>();
  for (auto& b : *buffer) {
    b = static_cast<std::uint8_t>(rng());
  }
  return buffer;
}

std::string first_difference(const FrameBuffer& a, const FrameBuffer& b) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) {
      const std::size_t plane = i / FB_PLANE_SIZE;
      const std::size_t row = (i % FB_PLANE_SIZE) / FB_ROW_BYTES;
      // No plane remainder is taken first, which is right as long as FB_PLANE_SIZE is a multiple
      // of FB_ROW_BYTES.
      const std::size_t column = i % FB_ROW_BYTES;
      return "plane " + std::to_string(plane) + " row " + std::to_string(row) + " column " + std::to_string(column) +
             ": " + std::to_string(a[i]) + " vs " + std::to_string(b[i]);
    }
  }
  return "";
}

namespace {

// Pixels in a row: 44 byte columns of 8 pixels. The mirror formula WIDTH - 1 - x depends on it.
constexpr int WIDTH = 352;

int pixel_bit(const FrameBuffer& fb, int plane, int row, int x) {
  const std::size_t at =
      fb_offset(static_cast<std::size_t>(plane), static_cast<std::size_t>(row), static_cast<std::size_t>(x / 8));
  // The leftmost pixel is bit 7. Pixel 10 is in byte 1, at bit 7 - 2 = 5.
  return (fb[at] >> (7 - x % 8)) & 1;
}

void set_pixel_bit(FrameBuffer& fb, int plane, int row, int x, int value) {
  const std::size_t at =
      fb_offset(static_cast<std::size_t>(plane), static_cast<std::size_t>(row), static_cast<std::size_t>(x / 8));
  const auto mask = static_cast<std::uint8_t>(0x80 >> (x % 8));
  // The other seven pixels of the byte are kept, so a byte can be built up one pixel at a time in
  // any order.
  fb[at] = static_cast<std::uint8_t>(value != 0 ? (fb[at] | mask) : (fb[at] & ~mask));
}

}  // namespace

FrameBuffer mirror_image(const FrameBuffer& buffer) {
  FrameBuffer out{};
  for (int plane = 0; plane < 4; ++plane) {
    for (int row = 0; row < 240; ++row) {
      for (int x = 0; x < WIDTH; ++x) {
        // Both the byte order in a row and the bit order in each byte turn round: pixel 0, bit 7
        // of byte 0, lands on pixel 351, bit 0 of byte 43. Mirroring twice gives back the picture
        // area.
        set_pixel_bit(out, plane, row, WIDTH - 1 - x, pixel_bit(buffer, plane, row, x));
      }
    }
  }
  return out;
}

// ---------------------------------------------------------------------------

void BitStream::field(unsigned value, unsigned n) {
  // The test comes before the decrement, so the unsigned index ends after 0 without wrapping and n
  // = 0 adds nothing. A value of 5 in 3 bits gives 1, 0, 1.
  for (unsigned i = n; i-- > 0;) {
    bit((value >> i) & 1U);
  }
}

// Picks one of two token forms by length. Up to 8 values take the bits 0 0 and a 3-bit count less
// 1; 9 to 264 take 1 1 1 and an 8-bit count less 9, so 264 is stored as 255.
void BitStream::literals(const Bytes& values) {
  const auto n = static_cast<unsigned>(values.size());
  if (n == 0 || n > 264) {
    throw std::invalid_argument("literal run of 1 to 264 bytes");
  }
  if (n <= 8) {
    bit(0);
    bit(0);
    field(n - 1, 3);
  } else {
    bit(1);
    field(3, 2);
    field(n - 9, 8);
  }
  for (auto v : values) {
    field(v, 8);
  }
}

// The length picks the token form, and with it the width of the offset: 8 bits for 2, 9 for 3, 10
// for 4 and 8 for anything longer. A wider offset loses its high bits without an error: 256 with
// length 2 is stored as 0, which reference_unpack refuses.
void BitStream::copy(unsigned length, unsigned offset) {
  if (length == 2) {
    bit(0);
    bit(1);
    field(offset, 8);
  } else if (length == 3) {
    bit(1);
    field(0, 2);
    field(offset, 9);
  } else if (length == 4) {
    bit(1);
    field(1, 2);
    field(offset, 10);
  } else if (length >= 5 && length <= 260) {
    bit(1);
    field(2, 2);
    field(length - 5, 8);
    field(offset, 8);
  } else {
    throw std::invalid_argument("copy of 2 to 260 bytes");
  }
}

Bytes BitStream::pack(unsigned first_word_bits) const {
  // Capped at 15 to leave room for the marker in a 16-bit word, and at the number of bits there
  // are. A stream of 5 bits therefore has its marker at bit 5 even when 15 were asked for.
  const std::size_t first = std::min<std::size_t>(std::min(first_word_bits, 15U), bits_.size());
  std::vector<unsigned> words;
  // With the three bits 1, 0, 1 the word is 8 + 1 + 4 = 000Dh. With no bits at all it is just the
  // marker, 0001h.
  unsigned w = 1U << first;  // the marker above the first word's data bits
  for (std::size_t i = 0; i < first; ++i) {
    w |= static_cast<unsigned>(bits_[i]) << i;
  }
  words.push_back(w);
  for (std::size_t i = first; i < bits_.size(); i += 16) {
    unsigned word = 0;
    for (std::size_t j = 0; j < 16 && i + j < bits_.size(); ++j) {
      // Stream bits fill each word from bit 0 upwards, though the bits of a field were added most
      // significant first. The reader has to undo both orders.
      word |= static_cast<unsigned>(bits_[i + j]) << j;
    }
    words.push_back(word);
  }
  // The first word read is the last in the data.
  Bytes out;
  for (auto it = words.rbegin(); it != words.rend(); ++it) {
    append_be16(out, *it);
  }
  return out;
}

// The size of `out` on entry is the length to produce, and it is filled from its last byte down to
// its first. True means the tokens ended exactly at the start; bits left over in the stream are
// not looked at.
bool reference_unpack(const Bytes& packed, Bytes& out) {
  const std::size_t n = packed.size();
  if (out.empty() || n < 2) return false;
  std::vector<unsigned> stream;
  const unsigned first = (static_cast<unsigned>(packed[n - 2]) << 8) | packed[n - 1];
  unsigned marker = 15;
  while (marker > 0 && ((first >> marker) & 1U) == 0) --marker;  // a word of 0 or 1 has no data bits
  for (unsigned b = 0; b < marker; ++b) stream.push_back((first >> b) & 1U);
  // Steps back a word at a time and stops before `at - 2` could wrap. With an odd size the very
  // first byte is never read: for 5 bytes, `at` is 3 and then 1.
  for (std::size_t at = n - 2; at >= 2; at -= 2) {
    const unsigned word = (static_cast<unsigned>(packed[at - 2]) << 8) | packed[at - 1];
    for (unsigned b = 0; b < 16; ++b) stream.push_back((word >> b) & 1U);
  }
  std::size_t next = 0;
  bool short_of_bits = false;
  const auto read = [&](unsigned count) {
    unsigned value = 0;
    for (unsigned k = 0; k < count; ++k) {
      if (next == stream.size()) {
        // A missing bit reads as 0, so a token cut short still picks some form. The flag stays
        // set, and `literals` and `copy` test it before they store anything.
        short_of_bits = true;
        return 0U;
      }
      value = (value << 1) | stream[next++];
    }
    return value;
  };
  std::size_t position = out.size();
  const auto literals = [&](std::size_t count) {
    // The count is checked before the first store, so a run longer than the room left changes
    // nothing in `out`.
    if (short_of_bits || count > position) return false;
    for (std::size_t k = 0; k < count; ++k) {
      const unsigned value = read(8);
      if (short_of_bits) return false;
      out[--position] = static_cast<std::uint8_t>(value);
    }
    return true;
  };
  // The source lies above the write position, in output already produced. With `position` still at
  // the end every offset fails the test, so a stream must begin with literals.
  const auto copy = [&](std::size_t count, std::size_t offset) {
    if (short_of_bits || offset == 0 || count > position || position + offset > out.size()) return false;
    for (std::size_t k = 0; k < count; ++k) {
      --position;
      // One byte at a time on purpose: when the offset is smaller than the count, the copy reads
      // bytes it has just written. Offset 1 repeats the last byte produced.
      out[position] = out[position + offset];
    }
    return true;
  };
  while (position > 0) {
    bool ok = false;
    if (read(1) == 0) {
      if (read(1) == 0) {
        const std::size_t count = read(3) + 1U;
        ok = literals(count);
      } else {
        const std::size_t offset = read(8);
        ok = copy(2, offset);
      }
    } else {
      const unsigned form = read(2);
      if (form == 0) {
        const std::size_t offset = read(9);
        ok = copy(3, offset);
      } else if (form == 1) {
        const std::size_t offset = read(10);
        ok = copy(4, offset);
      } else if (form == 2) {
        const std::size_t count = read(8) + 5U;
        const std::size_t offset = read(8);
        ok = copy(count, offset);
      } else {
        const std::size_t count = read(8) + 9U;
        ok = literals(count);
      }
    }
    if (!ok) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------

namespace {

// Both ends are included, and `low` must not exceed `high`. The standard leaves the distribution's
// algorithm open, so one seed may give other data with another standard library.
unsigned uniform(std::mt19937& rng, unsigned low, unsigned high) {
  return std::uniform_int_distribution<unsigned>(low, high)(rng);
}

// Picture bytes with structure: often one of a few common values, so that
// runs and repeats appear, otherwise any byte.
std::uint8_t picture_byte(std::mt19937& rng) {
  static constexpr std::uint8_t COMMON[] = {0x00, 0xFF, 0xAA, 0x55, 0x0F, 0xF0, 0x81, 0x3C};
  if (uniform(rng, 0, 1) == 0) {
    return COMMON[uniform(rng, 0, 7)];
  }
  return static_cast<std::uint8_t>(rng());
}

// A small count, now and then a large one.
unsigned count_up_to(std::mt19937& rng, unsigned limit) {
  if (limit == 0) {
    return 0;
  }
  if (uniform(rng, 0, 9) == 0) {
    return uniform(rng, 0, limit);
  }
  return uniform(rng, 0, std::min(limit, 12U));
}

// A record is either column, row and one cell, or 0x80 + column, row, n and n + 1 cells. A cell
// holds one byte for each of the four planes, with a mask byte before them for 0x83.
Bytes random_cells(std::uint8_t method, std::mt19937& rng) {
  const bool masked = method == 0x83;
  const bool horizontal = method == 0x81;
  const unsigned cell_bytes = masked ? 5 : 4;
  const auto cell = [&](Bytes& out) {
    if (masked) {
      const unsigned kind = uniform(rng, 0, 2);
      // The two extreme masks are made common: 0x00 drops the background under the cell, 0xFF
      // keeps all of it.
      out.push_back(kind == 0 ? 0x00 : kind == 1 ? 0xFF : static_cast<std::uint8_t>(rng()));
    }
    for (unsigned i = masked ? 1 : 0; i < cell_bytes; ++i) {
      out.push_back(picture_byte(rng));
    }
  };
  Bytes out;
  const unsigned records = uniform(rng, 0, 60);
  for (unsigned r = 0; r < records; ++r) {
    const unsigned column = uniform(rng, 0, 43);
    const unsigned row = uniform(rng, 0, 239);
    if (uniform(rng, 0, 2) == 0) {
      append(out, {static_cast<int>(column), static_cast<int>(row)});
      cell(out);
      continue;
    }
    // Counts the cells that fit after the first one. From column 40 a horizontal run has room for
    // 3 more, so it ends at column 43 at the latest.
    const unsigned room = horizontal ? 43 - column : 239 - row;
    const unsigned n = count_up_to(rng, std::min(room, 254U));
    // The highest head byte is 0x80 + 43 = 0xAB, just below the two end marks.
    append(out, {static_cast<int>(0x80 + column), static_cast<int>(row), static_cast<int>(n)});
    for (unsigned k = 0; k <= n; ++k) {
      cell(out);
    }
  }
  out.push_back(uniform(rng, 0, 1) == 0 ? 0xAC : 0xAD);
  return out;
}

// One op list of the column encodings (one plane, or all four planes).
void random_op_list(Bytes& out, std::mt19937& rng, unsigned group) {
  if (uniform(rng, 0, 4) == 0) {
    out.push_back(0);  // unchanged
    return;
  }
  // The number of ops is known only at the end, so a 0 holds its place. An index is kept, not a
  // pointer, because push_back can move the bytes.
  const std::size_t count_at = out.size();
  out.push_back(0);
  unsigned ops = 0;
  unsigned row = 0;
  const unsigned wanted = uniform(rng, 1, 40);
  // The row test keeps `left` at 1 or more, which the draws below need as their upper end.
  while (ops < wanted && ops < 255 && row < 240) {
    const unsigned left = 240 - row;
    const unsigned kind = uniform(rng, 0, 2);
    if (kind == 0) {
      const unsigned c = uniform(rng, 1, std::min(left, uniform(rng, 0, 3) == 0 ? 255U : 20U));
      out.push_back(0x00);
      out.push_back(static_cast<std::uint8_t>(c));
      for (unsigned g = 0; g < group; ++g) {
        out.push_back(picture_byte(rng));
      }
      row += c;
    } else if (kind == 1) {
      // A skip is its own op byte, so it must be 1 to 127: 0 starts a fill and 0x80 or more means
      // literal rows.
      const unsigned b = uniform(rng, 1, std::min(left, 127U));
      out.push_back(static_cast<std::uint8_t>(b));
      row += b;
    } else {
      const unsigned l = uniform(rng, 1, std::min(left, uniform(rng, 0, 3) == 0 ? 127U : 10U));
      out.push_back(static_cast<std::uint8_t>(0x80 + l));
      // Each row takes `group` bytes: 3 literal rows for all four planes are 12 bytes after the op
      // byte 0x83.
      for (unsigned i = 0; i < l * group; ++i) {
        out.push_back(picture_byte(rng));
      }
      row += l;
    }
    ++ops;
  }
  out[count_at] = static_cast<std::uint8_t>(ops);
}

// Method 0xB0 has one op list per column with four bytes to a row; otherwise each column has four
// lists, one per plane. The first column written is the one the decoders place at the right edge.
Bytes random_columns(std::uint8_t method, std::mt19937& rng) {
  const bool all_planes = method == 0xB0;
  Bytes out;
  for (unsigned column = 0; column < 44; ++column) {
    for (unsigned list = 0; list < (all_planes ? 1U : 4U); ++list) {
      random_op_list(out, rng, all_planes ? 4 : 1);
    }
  }
  return out;
}

// Runs of a full picture: `length` bytes (a column or a row) as literals and
// escape-coded runs; `value_first` gives the E, V, R order of 0x02.
void random_full_line(Bytes& out, std::mt19937& rng, std::uint8_t escape, unsigned length, bool value_first) {
  unsigned left = length;
  while (left > 0) {
    if (uniform(rng, 0, 2) == 0) {
      const unsigned n = uniform(rng, 1, std::min(left, uniform(rng, 0, 4) == 0 ? 256U : 16U));
      // Some runs repeat the escape byte itself, so a reader must not take the value of a run for
      // the start of another.
      const std::uint8_t v = uniform(rng, 0, 9) == 0 ? escape : picture_byte(rng);
      out.push_back(escape);
      if (value_first) {
        append(out, {v, static_cast<int>(n - 1)});
      } else {
        // The count is stored less 1. A run of 10 bytes of AAh is escape, 09, AA here, and escape,
        // AA, 09 in the other order.
        append(out, {static_cast<int>(n - 1), v});
      }
      left -= n;
      continue;
    }
    const std::uint8_t v = uniform(rng, 0, 19) == 0 ? escape : picture_byte(rng);
    // Tests the value and not the draw, since picture_byte can also return the escape by chance.
    if (v == escape) {
      // The escape byte itself can only be stored as a run of one.
      out.push_back(escape);
      if (value_first) {
        append(out, {v, 0});
      } else {
        append(out, {0, v});
      }
    } else {
      out.push_back(v);
    }
    --left;
  }
}

Bytes random_full(std::uint8_t method, std::mt19937& rng) {
  const bool rows = method == 0x02;
  Bytes out;
  for (unsigned plane = 0; plane < 4; ++plane) {
    // Each plane has its own escape. Half the time it comes from picture_byte, so it often equals
    // a common picture value and the run-of-one case comes up.
    const std::uint8_t escape = uniform(rng, 0, 1) == 0 ? 0xF7 : picture_byte(rng);
    out.push_back(escape);
    for (unsigned line = 0; line < (rows ? 240U : 44U); ++line) {
      random_full_line(out, rng, escape, rows ? 44 : 240, rows);
    }
  }
  return out;
}

}  // namespace

Bytes random_frame_data(std::uint8_t method, std::mt19937& rng) {
  switch (method) {
    case 0x81:
    case 0x82:
    case 0x83:
      return random_cells(method, rng);
    case 0xA0:
    case 0xB0:
      return random_columns(method, rng);
    case 0x02:
    case 0x03:
      return random_full(method, rng);
    default:
      throw std::invalid_argument("unknown method");
  }
}

// ---------------------------------------------------------------------------

namespace {

// Holds no buffer of its own: the caller passes one to each call, so a single count covers stores
// to the target and to the draw buffer alike.
class ReferenceCanvas {
 public:
  explicit ReferenceCanvas(bool mirrored) : mirrored_(mirrored) {}

  void put(FrameBuffer& fb, unsigned plane, unsigned row, unsigned column, std::uint8_t value) {
    // Checked before the first pixel changes. Bad positions in supposedly valid data end in an
    // exception, not in a stray store.
    if (plane > 3 || row > 239 || column > 43) {
      throw std::out_of_range("reference store outside the buffer");
    }
    for (unsigned i = 0; i < 8; ++i) {
      set_pixel_bit(fb, static_cast<int>(plane), static_cast<int>(row), place(column * 8 + i), (value >> (7 - i)) & 1);
    }
    // Counts bytes, not pixels, and counts a byte again when it is stored twice. The total becomes
    // `bytes_written`.
    ++stores;
  }

  // Uses the same placing as `put`, so it returns what `put` stored, mirrored or not. In mirrored
  // form the background is therefore read as a picture that is itself mirrored.
  std::uint8_t get(const FrameBuffer& fb, unsigned plane, unsigned row, unsigned column) const {
    unsigned value = 0;
    for (unsigned i = 0; i < 8; ++i) {
      value |=
          static_cast<unsigned>(pixel_bit(fb, static_cast<int>(plane), static_cast<int>(row), place(column * 8 + i)))
          << (7 - i);
    }
    return static_cast<std::uint8_t>(value);
  }

  std::size_t stores = 0;

 private:
  int place(unsigned x) const { return mirrored_ ? WIDTH - 1 - static_cast<int>(x) : static_cast<int>(x); }
  bool mirrored_;
};

// Keeps a reference, so the data must outlive the reader. Reading past the end throws
// std::out_of_range from vector::at.
struct Reader {
  const Bytes& data;
  std::size_t at = 0;
  std::uint8_t next() { return data.at(at++); }
};

void reference_cells(std::uint8_t method, Reader& in, ReferenceCanvas& canvas, FrameBuffer& target,
                     const FrameBuffer& background, FrameBuffer& draw) {
  const auto cell = [&](unsigned row, unsigned column) {
    if (method == 0x83) {
      const std::uint8_t mask = in.next();
      for (unsigned p = 0; p < 4; ++p) {
        const std::uint8_t under = canvas.get(background, p, row, column);
        // Mask bits that are 1 let the background through, and the data is then ORed in. Mask F0h
        // over AAh with data 05h gives A0h | 05h = A5h. This method stores to `draw` and leaves
        // `target` alone.
        canvas.put(draw, p, row, column, static_cast<std::uint8_t>((under & mask) | in.next()));
      }
    } else {
      for (unsigned p = 0; p < 4; ++p) {
        canvas.put(target, p, row, column, in.next());
      }
    }
  };
  // Only an end mark leaves the loop normally; a list without one runs into the reader's
  // exception.
  for (;;) {
    const std::uint8_t x = in.next();
    if (x == 0xAC || x == 0xAD) {
      return;
    }
    const unsigned row = in.next();
    if (x < 0x80) {
      cell(row, x);
      continue;
    }
    const unsigned column = x - 0x80u;
    const unsigned n = in.next();
    // n counts the cells after the first, so n = 0 still draws one. Runs go right for 0x81 and
    // down for 0x82 and 0x83.
    for (unsigned k = 0; k <= n; ++k) {
      if (method == 0x81) {
        cell(row, column + k);
      } else {
        cell(row + k, column);
      }
    }
  }
}

void reference_columns(std::uint8_t method, Reader& in, ReferenceCanvas& canvas, FrameBuffer& target) {
  const bool all_planes = method == 0xB0;
  const auto put_row = [&](unsigned plane, unsigned row, unsigned column) {
    if (all_planes) {
      for (unsigned p = 0; p < 4; ++p) {
        canvas.put(target, p, row, column, in.next());
      }
    } else {
      canvas.put(target, plane, row, column, in.next());
    }
  };
  for (unsigned k = 0; k < 44; ++k) {
    const unsigned column = 43 - k;  // the data runs from the right edge to the left
    for (unsigned plane = 0; plane < (all_planes ? 1U : 4U); ++plane) {
      const unsigned ops = in.next();
      unsigned row = 0;
      for (unsigned op = 0; op < ops; ++op) {
        const std::uint8_t b = in.next();
        if (b == 0x00) {
          const unsigned count = in.next();
          const std::size_t values = in.at;
          for (unsigned i = 0; i < count; ++i) {
            // Goes back to the fill's value bytes for each row, so `put_row` can read them as if
            // they were literals.
            in.at = values;
            put_row(plane, row + i, column);
          }
          // Set outright and not left to the loop: a fill of 0 rows reads nothing there, yet its
          // value bytes must still be passed over.
          in.at = values + (all_planes ? 4 : 1);
          row += count;
        } else if (b < 0x80) {
          // Skipped rows keep what the target held before.
          row += b;
        } else {
          for (unsigned i = 0; i < b - 0x80u; ++i) {
            put_row(plane, row + i, column);
          }
          row += b - 0x80u;
        }
      }
    }
  }
}

void reference_full(std::uint8_t method, Reader& in, ReferenceCanvas& canvas, FrameBuffer& target) {
  const bool rows = method == 0x02;
  for (unsigned plane = 0; plane < 4; ++plane) {
    const std::uint8_t escape = in.next();
    for (unsigned line = 0; line < (rows ? 240U : 44U); ++line) {
      unsigned filled = 0;
      const unsigned length = rows ? 44 : 240;
      while (filled < length) {
        std::uint8_t value = in.next();
        unsigned count = 1;
        if (value == escape) {
          if (rows) {
            value = in.next();
            count = in.next() + 1U;
          } else {
            count = in.next() + 1U;
            value = in.next();
          }
        }
        // `filled` moves on with every byte stored, so a run that passes the end of its line
        // reaches `put` with a position out of range and throws.
        for (unsigned i = 0; i < count; ++i, ++filled) {
          if (rows) {
            canvas.put(target, plane, line, filled, value);
          } else {
            canvas.put(target, plane, filled, line, value);
          }
        }
      }
    }
  }
}

// The cell lists on any data, as the decoders' bad-data rules say.
void reference_cells_any(std::uint8_t method, const Bytes& data, std::size_t& at, ReferenceCanvas& canvas,
                         FrameBuffer& target, const FrameBuffer& background, FrameBuffer& draw) {
  const std::size_t n = data.size();
  const std::size_t group = method == 0x83 ? 5 : 4;
  // Gets the place of its bytes instead of reading them, so the caller moves `at` on by the same
  // amount whether the cell is drawn or dropped. A downward run of 4 from row 238 draws rows 238
  // and 239 and drops two.
  const auto cell = [&](unsigned row, unsigned column, std::size_t from) {
    if (row > 239 || column > 43) return;  // dropped, its bytes read all the same
    if (method == 0x83) {
      for (unsigned p = 0; p < 4; ++p) {
        const std::uint8_t under = canvas.get(background, p, row, column);
        canvas.put(draw, p, row, column, static_cast<std::uint8_t>((under & data[from]) | data[from + 1 + p]));
      }
    } else {
      for (unsigned p = 0; p < 4; ++p) canvas.put(target, p, row, column, data[from + p]);
    }
  };
  while (at < n) {
    const std::uint8_t x = data[at];
    if (x < 0x80) {
      if (x > 43) {
        ++at;  // not a column: the list ends
        return;
      }
      // `at` is below `n` here, so the unsigned subtraction cannot wrap. A whole record is column,
      // row and cell: 6 bytes, or 7 with a mask.
      if (n - at < 2 + group) break;  // a cell cut short
      cell(data[at + 1], x, at + 2);
      at += 2 + group;
      continue;
    }
    if (x >= 0xAC) {
      ++at;  // the end mark, its twin, or no column
      return;
    }
    if (n - at < 3) break;  // a run's head cut short
    const unsigned row = data[at + 1];
    const unsigned count = data[at + 2] + 1U;
    at += 3;
    for (unsigned k = 0; k < count; ++k) {
      // Tested before each cell and not once for the run, so the cells that are complete stay
      // drawn.
      if (n - at < group) {
        at = n;  // the run cut short
        return;
      }
      if (method == 0x81) {
        cell(row, x - 0x80U + k, at);
      } else {
        cell(row + k, x - 0x80U, at);
      }
      at += group;
    }
  }
  // Data that runs out without an end mark, or inside a record, counts as read to its end.
  at = n;
}

// The column encodings on any data, as the decoders' bad-data rules say.
void reference_columns_any(std::uint8_t method, const Bytes& data, std::size_t& at, ReferenceCanvas& canvas,
                           FrameBuffer& target) {
  const std::size_t n = data.size();
  const bool all_planes = method == 0xB0;
  const std::size_t group = all_planes ? 4 : 1;
  const auto put_row = [&](unsigned plane, unsigned row, unsigned column, std::size_t from) {
    // The row alone needs a test: it grows with the ops, while the column comes from the loop and
    // stays within 0 to 43.
    if (row > 239) return;
    for (unsigned p = 0; p < group; ++p) canvas.put(target, all_planes ? p : plane, row, column, data[from + p]);
  };
  for (unsigned k = 0; k < 44; ++k) {
    const unsigned column = 43 - k;
    for (unsigned plane = 0; plane < (all_planes ? 1U : 4U); ++plane) {
      if (at == n) return;
      const unsigned ops = data[at++];
      unsigned row = 0;
      for (unsigned op = 0; op < ops; ++op) {
        if (at == n) return;
        const std::uint8_t b = data[at++];
        if (b == 0x00) {
          // Needs the count byte and one group of values together, even when the count is 0.
          if (n - at < 1 + group) {
            at = n;  // a fill cut short
            return;
          }
          const unsigned count = data[at];
          for (unsigned i = 0; i < count; ++i) put_row(plane, row + i, column, at + 1);
          at += 1 + group;
          row += count;
        } else if (b < 0x80) {
          row += b;
        } else {
          for (unsigned i = 0; i < b - 0x80U; ++i) {
            // A group that fits exactly is still drawn, as are the rows before a cut.
            if (n - at < group) {
              at = n;  // literals cut short
              return;
            }
            put_row(plane, row + i, column, at);
            at += group;
          }
          row += b - 0x80U;
        }
      }
    }
  }
}

}  // namespace

// Takes no full-picture methods: 0x02 and 0x03 throw like an unknown byte. Dropped cells are
// missing from the bytes written, but their data is in the bytes read.
ReferenceResult reference_decode_any(std::uint8_t method, const Bytes& data, FrameBuffer& target,
                                     const FrameBuffer& background, FrameBuffer& draw, bool mirrored) {
  ReferenceCanvas canvas(mirrored);
  std::size_t at = 0;
  switch (method) {
    case 0x81:
    case 0x82:
    case 0x83:
      reference_cells_any(method, data, at, canvas, target, background, draw);
      break;
    case 0xA0:
    case 0xB0:
      reference_columns_any(method, data, at, canvas, target);
      break;
    default:
      throw std::invalid_argument("reference_decode_any: a cell list or column method");
  }
  return ReferenceResult{at, canvas.stores};
}

// Cut or out-of-range data makes this throw, with the stores made up to then left in the buffers.
// The bytes read show where decoding stopped, so a caller can compare them with the size of the
// data.
ReferenceResult reference_decode(std::uint8_t method, const Bytes& data, FrameBuffer& target,
                                 const FrameBuffer& background, FrameBuffer& draw, bool mirrored) {
  ReferenceCanvas canvas(mirrored);
  Reader in{data};
  switch (method) {
    case 0x81:
    case 0x82:
    case 0x83:
      reference_cells(method, in, canvas, target, background, draw);
      break;
    case 0xA0:
    case 0xB0:
      reference_columns(method, in, canvas, target);
      break;
    case 0x02:
    case 0x03:
      reference_full(method, in, canvas, target);
      break;
    default:
      throw std::invalid_argument("unknown method");
  }
  return ReferenceResult{in.at, canvas.stores};
}

}  // namespace flipbook::anim::fixtures
