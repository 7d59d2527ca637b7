// The unpacker: a backwards LZ77 bit stream.
//
// The packed data is read as big-endian 16-bit words from its end towards its
// start, and the output is produced from its end towards its start. Each
// word gives its bits from bit 0 upwards; the first word is taken as it is,
// its highest set bit a marker above its data bits, and every later word
// gives all 16 bits. A field of n bits takes its first bit as its most
// significant.
//
// Bad data. Each token is checked before it writes: an offset of 0, a copy
// whose source would lie at or past the end of the output, a token longer
// than the output still to be produced, or bits needed before the start of
// the packed data (a missing or half word included) make the unpack stop with
// UnpackStatus::malformed. The bytes already produced stay, the rest of the
// output is untouched, and nothing outside `packed` and `out` is read or
// written.
#include "anim/unpack.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace flipbook::anim {

namespace {

constexpr std::array<std::uint8_t, 256> make_reverse_table() {
  std::array<std::uint8_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned result = 0;
    for (unsigned bit = 0; bit < 8; ++bit) {
      result |= ((i >> bit) & 1U) << (7 - bit);
    }
    table[i] = static_cast<std::uint8_t>(result);
  }
  return table;
}

constexpr std::array<std::uint8_t, 256> REVERSE = make_reverse_table();

// The bit register. Words enter it bit-reversed, so that the bit the format
// takes next (the least significant of the remaining data) is always the
// register's top bit, and an n-bit field, first bit most significant, is
// simply the register's top n bits. A marker bit sits directly below the
// data bits and stands in for a bit counter: the number of data bits is the
// marker's distance from the top. Words are taken in whole, only when a
// field needs more bits than the register holds, and then as many as fit.
class BitReader {
 public:
  explicit BitReader(std::span<const std::uint8_t> packed) : packed_(packed), next_word_(packed.size()) {
    if (next_word_ < 2) {
      failed_ = true;
      return;
    }
    // The first word goes in as it is: its highest set bit is the marker and
    // only the bits below it are data (none for a word of 0 or 1).
    const unsigned word = fetch_word();
    const int width = std::bit_width(word);
    const unsigned data_bits = width > 1 ? static_cast<unsigned>(width - 1) : 0U;
    const std::uint64_t data = data_bits == 0 ? 0 : word & ((1U << data_bits) - 1U);
    register_ = (reverse16(data) << 48) | (TOP >> data_bits);
  }

  bool failed() const { return failed_; }

  // The next n bits (1 to 16), the first bit taken as the most significant.
  unsigned read_bits(unsigned n) {
    if (held() < n && !refill(n)) {
      return 0;
    }
    const auto value = static_cast<unsigned>(register_ >> (64 - n));
    register_ <<= n;
    return value;
  }

 private:
  static constexpr std::uint64_t TOP = std::uint64_t{1} << 63;

  static std::uint64_t reverse16(std::uint64_t word) {
    return (static_cast<std::uint64_t>(REVERSE[word & 0xFFU]) << 8) | REVERSE[(word >> 8) & 0xFFU];
  }

  unsigned held() const { return 63U - static_cast<unsigned>(std::countr_zero(register_)); }

  unsigned fetch_word() {
    next_word_ -= 2;
    return (static_cast<unsigned>(packed_[next_word_]) << 8) | packed_[next_word_ + 1];
  }

  // Appends whole words below the data bits while they fit; false when the
  // packed data ends before `needed` bits are held.
  bool refill(unsigned needed) {
    unsigned bits = held();
    std::uint64_t data = register_ & ~(TOP >> bits);  // without the marker
    while (bits <= 47 && next_word_ >= 2) {
      data |= reverse16(fetch_word()) << (48 - bits);
      bits += 16;
    }
    register_ = data | (TOP >> bits);
    if (bits < needed) {
      failed_ = true;
      return false;
    }
    return true;
  }

  std::span<const std::uint8_t> packed_;
  std::size_t next_word_ = 0;  // one past the next word's low byte
  std::uint64_t register_ = TOP;
  bool failed_ = false;
};

}  // namespace

UnpackStatus unpack(std::span<const std::uint8_t> packed, std::span<std::uint8_t> out) {
  const std::size_t size = out.size();
  if (size == 0) {
    return UnpackStatus::malformed;
  }
  BitReader bits(packed);
  if (bits.failed()) {
    return UnpackStatus::malformed;  // not even a first word
  }
  std::uint8_t* const base = out.data();
  std::size_t position = size;  // one past the next byte to write

  const auto literals = [&](std::size_t count) -> bool {
    if (count > position) {
      return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
      const auto value = static_cast<std::uint8_t>(bits.read_bits(8));
      if (bits.failed()) {
        return false;
      }
      base[--position] = value;
    }
    return true;
  };

  // A copy means: count times, move down one byte and copy the byte `offset`
  // above. An offset below the count therefore repeats the last `offset`
  // bytes as a pattern. The result is built in blocks of at most `offset`
  // bytes, each from bytes already final and not overlapping it, which gives
  // exactly the byte-by-byte result without a store-to-load chain per byte.
  const auto copy = [&](std::size_t count, std::size_t offset) -> bool {
    if (bits.failed() || offset == 0 || count > position || position + offset > size) {
      return false;
    }
    if (offset == 1) {
      // The byte just above, repeated.
      std::memset(base + position - count, base[position], count);
      position -= count;
    } else if (offset < 8) {
      for (std::size_t i = 0; i < count; ++i) {
        --position;
        base[position] = base[position + offset];
      }
    } else {
      std::size_t left = count;
      while (left != 0) {
        const std::size_t block = std::min(left, offset);
        position -= block;
        std::memcpy(base + position, base + position + offset, block);
        left -= block;
      }
    }
    return true;
  };

  do {
    bool ok = false;
    if (bits.read_bits(1) == 0) {
      if (bits.read_bits(1) == 0) {
        const std::size_t count = bits.read_bits(3) + 1U;
        ok = !bits.failed() && literals(count);
      } else {
        const std::size_t offset = bits.read_bits(8);
        ok = copy(2, offset);
      }
    } else {
      switch (bits.read_bits(2)) {
        case 0: {
          const std::size_t offset = bits.read_bits(9);
          ok = copy(3, offset);
          break;
        }
        case 1: {
          const std::size_t offset = bits.read_bits(10);
          ok = copy(4, offset);
          break;
        }
        case 2: {
          const std::size_t count = bits.read_bits(8) + 5U;
          const std::size_t offset = bits.read_bits(8);
          ok = copy(count, offset);
          break;
        }
        default: {
          const std::size_t count = bits.read_bits(8) + 9U;
          ok = !bits.failed() && literals(count);
          break;
        }
      }
    }
    if (!ok || bits.failed()) {
      return UnpackStatus::malformed;
    }
  } while (position != 0);
  return UnpackStatus::ok;
}

}  // namespace flipbook::anim
