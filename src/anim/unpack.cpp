// The unpacker: a backwards LZ77 bit stream.
//
// The packed data is read as big-endian 16-bit words from its end towards its
// start, and the output is produced from its end towards its start. Each
// word gives its bits from bit 0 upwards; the first word is taken as it is,
// its highest set bit a marker above its data bits, and every later word
// gives all 16 bits. A field of n bits takes its first bit as its most
// significant.
//
// Past the first word the stream is simply the packed bytes from the last
// towards the first, each from its bit 0 upwards: a word gives its low byte's
// bits before its high byte's, and its low byte is the later one in memory.
// The reader therefore works byte by byte: the packed bytes are copied once
// with the bits of each byte reversed, and the register is refilled with
// eight of those at a time, loaded as one little-endian word (the next byte
// of the stream is the top one), so that the stream's next bit is always the
// register's top bit and an n-bit field is the register's top n bits.
//
// Bad data. Each token is checked before it writes: an offset of 0, a copy
// whose source would lie at or past the end of the output, a token longer
// than the output still to be produced, or bits needed before the start of
// the packed data (a missing or half word included) make the unpack stop with
// UnpackStatus::malformed. The bytes already produced stay (the literals of a
// run that ran out of bits included), the rest of the output is as it was,
// and nothing outside `packed` and `out` is read or written. (The fast part
// stores eight bytes at a time, some of them below the token; what they
// held is put back before the unpack returns, see unpack_fast.)
#include "anim/unpack.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace flipbook::anim {

namespace {

std::uint64_t load_le64(const std::uint8_t* at) {
  std::uint64_t value = 0;
  std::memcpy(&value, at, sizeof value);
  if constexpr (std::endian::native == std::endian::big) {
    std::uint64_t swapped = 0;
    for (int i = 0; i < 8; ++i) swapped = (swapped << 8) | ((value >> (8 * i)) & 0xFFU);
    value = swapped;
  }
  return value;
}

// Each byte of `x` with its bits in the opposite order.
constexpr std::uint64_t reverse_bits_of_bytes(std::uint64_t x) {
  x = ((x >> 1) & 0x5555555555555555U) | ((x & 0x5555555555555555U) << 1);
  x = ((x >> 2) & 0x3333333333333333U) | ((x & 0x3333333333333333U) << 2);
  return ((x >> 4) & 0x0F0F0F0F0F0F0F0FU) | ((x & 0x0F0F0F0F0F0F0F0FU) << 4);
}

// Every byte of `from` with its bits reversed, into `to` (as many bytes).
// Thirty-two bytes a step as four 64-bit lanes of one vector (the compiler
// makes two SSE2 steps of it, or one AVX2 step where the CPU has it).
[[gnu::always_inline]] inline void reverse_bits_into(std::span<const std::uint8_t> from, std::uint8_t* to) {
  using Lanes = std::uint64_t __attribute__((vector_size(32)));
  std::size_t i = 0;
  for (; i + sizeof(Lanes) <= from.size(); i += sizeof(Lanes)) {
    Lanes x;
    std::memcpy(&x, from.data() + i, sizeof x);
    x = ((x >> 1) & 0x5555555555555555U) | ((x & 0x5555555555555555U) << 1);
    x = ((x >> 2) & 0x3333333333333333U) | ((x & 0x3333333333333333U) << 2);
    x = ((x >> 4) & 0x0F0F0F0F0F0F0F0FU) | ((x & 0x0F0F0F0F0F0F0F0FU) << 4);
    std::memcpy(to + i, &x, sizeof x);
  }
  for (; i + 8 <= from.size(); i += 8) {
    std::uint64_t eight = 0;
    std::memcpy(&eight, from.data() + i, sizeof eight);
    eight = reverse_bits_of_bytes(eight);
    std::memcpy(to + i, &eight, sizeof eight);
  }
  for (; i < from.size(); ++i) to[i] = static_cast<std::uint8_t>(reverse_bits_of_bytes(from[i]));
}

constexpr std::uint16_t reverse16(unsigned word) {
  return static_cast<std::uint16_t>(reverse_bits_of_bytes(((word & 0xFFU) << 8) | ((word >> 8) & 0xFFU)));
}

void store_le64(std::uint8_t* at, std::uint64_t value) {
  if constexpr (std::endian::native == std::endian::big) {
    std::uint64_t swapped = 0;
    for (int i = 0; i < 8; ++i) swapped = (swapped << 8) | ((value >> (8 * i)) & 0xFFU);
    value = swapped;
  }
  std::memcpy(at, &value, sizeof value);
}

// The bit register: its top `held` bits are the stream's next bits. Below them
// it may hold further stream bits (a refill takes eight bytes but counts only
// the whole bytes that fit), never anything else, so refilling over them
// again changes nothing.
class BitReader {
 public:
  // The first word: its highest set bit is the marker and only the bits below
  // it are data (none for a word of 0 or 1). `packed` holds at least 2 bytes.
  // `reversed` holds the packed bytes, each with its bits reversed
  // (reverse_bits_of_bytes), as many as `packed`.
  BitReader(std::span<const std::uint8_t> packed, const std::uint8_t* reversed)
      : next_(reversed + packed.size() - 2), start_(reversed + (packed.size() & 1U)) {
    const std::uint8_t* const first = packed.data() + packed.size() - 2;
    const unsigned word = (static_cast<unsigned>(first[0]) << 8) | first[1];
    const int width = std::bit_width(word);
    held_ = width > 1 ? static_cast<unsigned>(width - 1) : 0U;
    const unsigned data = word & ((1U << held_) - 1U);
    register_ = static_cast<std::uint64_t>(reverse16(data)) << 48;
  }

  // Bytes of the stream not yet taken into the register.
  std::size_t bytes_left() const { return static_cast<std::size_t>(next_ - start_); }
  std::size_t bits_left() const { return held_ + 8 * bytes_left(); }

  // At least 56 bits held afterwards; bytes_left() must be 8 or more.
  void refill_fast() {
    register_ |= load_le64(next_ - 8) >> held_;
    next_ -= (63U - held_) >> 3;
    held_ |= 56U;
  }

  // The same from the eight bytes below the next one loaded beforehand,
  // which are loaded again for the next refill at once: the load is then
  // off the chain from one token to the next.
  // bytes_left() must be 15 or more, and load_ahead() called since the last
  // other refill.
  void load_ahead() { ahead_ = load_le64(next_ - 8); }
  void refill_ahead() {
    register_ |= ahead_ >> held_;
    next_ -= (63U - held_) >> 3;
    held_ |= 56U;
    load_ahead();
  }

  // At least 56 bits held afterwards, or every bit the data has left.
  void refill() {
    if (bytes_left() >= 8) {
      refill_fast();
      return;
    }
    while (held_ <= 56 && next_ != start_) {
      --next_;
      register_ |= static_cast<std::uint64_t>(*next_) << (56 - held_);
      held_ += 8;
    }
  }

  unsigned held() const { return held_; }
  std::uint64_t peek() const { return register_; }
  void consume(unsigned n) {
    register_ <<= n;
    held_ -= n;
  }
  // The next 8 bits (held() >= 8).
  std::uint8_t take_byte() {
    const auto value = static_cast<std::uint8_t>(register_ >> 56);
    consume(8);
    return value;
  }

 private:
  const std::uint8_t* next_;   // one past the next byte of the stream
  const std::uint8_t* start_;  // the lowest byte of a whole word
  std::uint64_t register_ = 0;
  std::uint64_t ahead_ = 0;
  unsigned held_ = 0;
};

// The token forms, by the stream's next three bits t: 00x short literal runs
// (3-bit count), 01x 2-byte copies (8-bit offset), 100 3-byte copies (9-bit
// offset), 101 4-byte copies (10-bit offset), 110 long copies (8-bit count,
// 8-bit offset), 111 long literal runs (8-bit count). Each column of the
// table is one constant, a 4- or 8-bit entry per form, so that a token's
// fields come from shifts of the register alone (no load on the chain from
// one token to the next).
constexpr std::uint32_t pack_nibbles(std::array<unsigned, 8> values) {
  std::uint32_t packed = 0;
  for (unsigned t = 0; t < 8; ++t) packed |= values[t] << (4 * t);
  return packed;
}
constexpr std::uint32_t KIND_BITS = pack_nibbles({2, 2, 2, 2, 3, 3, 3, 3});
constexpr std::uint32_t COUNT_BITS = pack_nibbles({3, 3, 0, 0, 0, 0, 8, 8});
constexpr std::uint32_t COUNT_BASE = pack_nibbles({1, 1, 2, 2, 3, 4, 5, 9});
constexpr std::uint32_t OFFSET_BITS = pack_nibbles({0, 0, 8, 8, 9, 10, 8, 0});
constexpr std::uint64_t FIXED_BITS = [] {
  std::uint64_t packed = 0;
  for (unsigned t = 0; t < 8; ++t) {
    const std::uint64_t bits =
        ((KIND_BITS >> (4 * t)) & 15U) + ((COUNT_BITS >> (4 * t)) & 15U) + ((OFFSET_BITS >> (4 * t)) & 15U);
    packed |= bits << (8 * t);
  }
  return packed;
}();

// The top n bits of `bits` (n from 0 to 16).
constexpr std::size_t top(std::uint64_t bits, unsigned n) { return static_cast<std::size_t>((bits >> 1) >> (63 - n)); }

// One token's fields, read from the register without taking them.
struct Token {
  unsigned fixed_bits = 0;  // the kind and its fields, literal values not included
  std::size_t count = 0;
  std::size_t offset = 0;  // 0 for literal runs (and for a copy that says 0)
  bool literal = false;
};

inline Token read_token(std::uint64_t head) {
  const auto shift = static_cast<unsigned>(head >> 61) * 4;
  const unsigned kind_bits = (KIND_BITS >> shift) & 15U;
  const unsigned count_bits = (COUNT_BITS >> shift) & 15U;
  const unsigned offset_bits = (OFFSET_BITS >> shift) & 15U;
  const std::uint64_t fields = head << kind_bits;
  Token token;
  token.fixed_bits = static_cast<unsigned>(FIXED_BITS >> (2 * shift)) & 0xFFU;
  token.count = ((COUNT_BASE >> shift) & 15U) + top(fields, count_bits);
  token.offset = top(fields << count_bits, offset_bits);
  token.literal = offset_bits == 0;
  return token;
}

void move2(std::uint8_t* to, const std::uint8_t* from) {
  std::uint16_t value = 0;
  std::memcpy(&value, from, sizeof value);
  std::memcpy(to, &value, sizeof value);
}

void move4(std::uint8_t* to, const std::uint8_t* from) {
  std::uint32_t value = 0;
  std::memcpy(&value, from, sizeof value);
  std::memcpy(to, &value, sizeof value);
}

void move8(std::uint8_t* to, const std::uint8_t* from) {
  std::uint64_t value = 0;
  std::memcpy(&value, from, sizeof value);
  std::memcpy(to, &value, sizeof value);
}

// A copy means: count times, move down one byte and copy the byte `offset`
// above. An offset below the count therefore repeats the last `offset` bytes
// as a pattern. The copies below move blocks whose source lies wholly above
// them, in bytes already final, from the top down; overlapping blocks store
// the same values twice. That gives exactly the byte-by-byte result.
// `to` is the copy's lowest byte; it holds `count` bytes (2 to 260), and
// nothing outside them is stored.
void copy_bytes(std::uint8_t* to, std::size_t count, std::size_t offset) {
  const std::uint8_t* from = to + offset;
  if (count <= 4 && offset >= 2) {
    // 2 to 4 bytes: the top two, then the bottom two.
    move2(to + count - 2, from + count - 2);
    move2(to, from);
  } else if (offset >= 8) {
    if (count < 8) {
      // 5 to 7 bytes: the top four, then the bottom four.
      move4(to + count - 4, from + count - 4);
      move4(to, from);
      return;
    }
    std::size_t left = count;
    while (left >= 8) {
      left -= 8;
      move8(to + left, from + left);
    }
    if (left != 0) move8(to, from);
  } else if (offset == 1) {
    std::memset(to, to[count], count);  // the byte just above, repeated
  } else {
    for (std::size_t i = count; i-- > 0;) to[i] = from[i];
  }
}

// The fast part: while the output has 16 bytes or more below the position
// and the packed data 16 bytes left (two refills), the common tokens store
// eight bytes ending at the position in one go: a literal run of up to 6
// bytes straight from the register (a longer one seven bytes a store), a
// copy of up to 8 bytes whose source lies wholly above it (an offset no
// smaller than the count), a run of up to 8 of the byte just above (offset
// 1). The bytes those stores put below what the token produces are wrong
// until a later token produces them; `below` keeps what the eight bytes under
// the position held before, and they are put back when this part ends, so
// nothing is seen but what the exact part would have left. A token this part
// cannot take whole (a malformed copy, one that would leave fewer than 8
// bytes below it, a long literal run with too few bits left) ends it,
// untaken, and the exact part goes on from there.
[[gnu::always_inline]] inline std::size_t unpack_fast(BitReader& bits, std::uint8_t* base, std::size_t size,
                                                      std::size_t position) {
  constexpr std::size_t ROOM = 16;
  if (position < ROOM) return position;
  std::uint64_t below = load_le64(base + position - 8);
  // The eight bytes under position - count, as they were: those that were
  // under the position, and below them bytes nothing has stored to yet.
  const auto below_after = [&](std::size_t count) {
    const std::uint64_t fresh = load_le64(base + position - count - 8);
    return count < 8 ? (below << (8 * count)) | (fresh & ((std::uint64_t{1} << (8 * count)) - 1U)) : fresh;
  };
  if (bits.bytes_left() >= 16) bits.load_ahead();
  while (position >= ROOM && bits.bytes_left() >= 16) {
    bits.refill_ahead();
    std::uint8_t* const top_eight = base + position - 8;
    const std::uint64_t head = bits.peek();
    if (head >> 62 == 0) {
      // A short literal run (1 to 8 bytes), told by its first two bits alone
      // and its count from the next three, so that the branch and the bits
      // it takes wait on as little as can be.
      const std::size_t short_count = ((head >> 59) & 7U) + 1;
      if (short_count <= 6) {
        // 5 bits of kind and count, then the values: 56 bits or more are held.
        below = below_after(short_count);
        store_le64(top_eight, head << 5);
        bits.consume(static_cast<unsigned>(5 + 8 * short_count));
        position -= short_count;
        continue;
      }
    }
    const Token token = read_token(head);
    const std::size_t count = token.count;
    if (token.literal) {
      if (count + 8 > position || bits.bits_left() < token.fixed_bits + 8 * count) break;
      bits.consume(token.fixed_bits);
      below = below_after(count);
      // Seven values a step: eight bytes from the register, ending at the
      // next value's place; the lowest is the next step's, or at the end
      // lies below the run with the rest of the last store.
      std::uint8_t* top = base + position;
      position -= count;
      for (std::size_t left = count; left != 0;) {
        bits.refill();
        const std::size_t step = std::min<std::size_t>(left, 7);
        store_le64(top - 8, bits.peek());
        bits.consume(static_cast<unsigned>(8 * step));
        top -= step;
        left -= step;
      }
      if (bits.bytes_left() >= 16) bits.load_ahead();
      continue;
    }
    const std::size_t offset = token.offset;
    if (offset == 0 || offset > size - position || count + 8 > position) break;
    bits.consume(token.fixed_bits);
    below = below_after(count);
    if (count <= 8 && offset >= count) {
      // The source lies wholly above the copy: the eight bytes `offset` up.
      // Those of them below the position (an offset under 8) land below
      // the copy, where any value may stand for now.
      move8(top_eight, top_eight + offset);
    } else if (offset == 1 && count <= 8) {
      store_le64(top_eight, base[position] * std::uint64_t{0x0101010101010101U});  // the byte above, repeated
    } else {
      copy_bytes(base + position - count, count, offset);
    }
    position -= count;
  }
  store_le64(base + position - 8, below);
  return position;
}

[[gnu::always_inline]] inline UnpackStatus unpack_with(std::span<const std::uint8_t> packed,
                                                       std::span<std::uint8_t> out) {
  const std::size_t size = out.size();
  if (size == 0 || packed.size() < 2) {
    return UnpackStatus::malformed;  // nothing to produce, or not even a first word
  }
  // The stream's bytes with their bits reversed, each once, before the
  // tokens are read: a refill then takes eight of them as they are. (Each
  // refill reversing the eight bytes it loads cost a fifth of the time, as a
  // token takes about two bytes.) Packed chunk bodies fit the buffer on the
  // stack; larger inputs (the tools') get one on the heap.
  constexpr std::size_t LOCAL_REVERSED = 40 * 1024;
  std::array<std::uint8_t, LOCAL_REVERSED> local;  // NOLINT: filled below, as far as used
  std::vector<std::uint8_t> heap;
  std::uint8_t* reversed = local.data();
  if (packed.size() > LOCAL_REVERSED) {
    heap.resize(packed.size());
    reversed = heap.data();
  }
  reverse_bits_into(packed, reversed);
  BitReader bits(packed, reversed);
  std::uint8_t* const base = out.data();
  std::size_t position = unpack_fast(bits, base, size, size);  // one past the next byte to write

  // The exact part: every token checked as it is read, every store on a byte
  // the token produces.
  while (position != 0) {
    bits.refill();
    const Token token = read_token(bits.peek());
    if (token.fixed_bits > bits.held()) {
      return UnpackStatus::malformed;  // the token's fields run past the start of the data
    }
    bits.consume(token.fixed_bits);
    if (token.count > position) {
      return UnpackStatus::malformed;
    }
    if (token.literal) {
      // Literal values, each 8 bits, the first produced first (at the top).
      for (std::size_t i = 0; i < token.count; ++i) {
        if (bits.held() < 8) {
          bits.refill();
          if (bits.held() < 8) {
            return UnpackStatus::malformed;
          }
        }
        base[--position] = bits.take_byte();
      }
    } else {
      if (token.offset == 0 || token.offset > size - position) {
        return UnpackStatus::malformed;  // no source, or one at or past the end of the output
      }
      position -= token.count;
      copy_bytes(base + position, token.count, token.offset);
    }
  }
  return UnpackStatus::ok;
}

// On x86-64 CPUs with BMI2 and AVX2 (nearly all made since 2015) the same
// code is built a second time for them: BMI2's shifts by a register count
// (the token fields are all such shifts) take any register and leave the
// flags alone, so the loop keeps its state in registers instead of moving
// every count through CL; AVX2 reverses the packed bytes 32 at a time.
// The output is the same either way.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define FLIPBOOK_UNPACK_BMI2 1
[[gnu::target("bmi,bmi2,avx2")]] UnpackStatus unpack_bmi2(std::span<const std::uint8_t> packed,
                                                          std::span<std::uint8_t> out) {
  return unpack_with(packed, out);
}
#endif

}  // namespace

UnpackStatus unpack(std::span<const std::uint8_t> packed, std::span<std::uint8_t> out) {
#ifdef FLIPBOOK_UNPACK_BMI2
  static const bool use_bmi2 = __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("avx2");
  if (use_bmi2) return unpack_bmi2(packed, out);
#endif
  return unpack_with(packed, out);
}

UnpackStatus unpack_portable(std::span<const std::uint8_t> packed, std::span<std::uint8_t> out) {
  return unpack_with(packed, out);
}

}  // namespace flipbook::anim
