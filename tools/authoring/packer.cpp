#include "authoring/packer.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <deque>
#include <limits>

namespace flipbook::authoring {

namespace {

// Bit costs of the token forms.
constexpr std::size_t BITS_SHORT_LITERALS = 2 + 3;     // + 8 per byte
constexpr std::size_t BITS_LONG_LITERALS = 1 + 2 + 8;  // + 8 per byte
constexpr std::size_t BITS_COPY_2 = 2 + 8;
constexpr std::size_t BITS_COPY_3 = 1 + 2 + 9;
constexpr std::size_t BITS_COPY_4 = 1 + 2 + 10;
constexpr std::size_t BITS_LONG_COPY = 1 + 2 + 8 + 8;

// What the match finder knows about one position of the reversed input: the
// longest match within 255 bytes back (the 2-byte and long copies), and
// whether a 3-byte match lies within 511 and a 4-byte match within 1023 bytes.
struct MatchInfo {
  std::uint16_t longest = 0;         // 0, or 2 to 260
  std::uint16_t longest_offset = 0;  // its offset (1-255)
  std::uint16_t offset_3 = 0;        // an offset (1-511) with at least 3 matching bytes, or 0
  std::uint16_t offset_4 = 0;        // an offset (1-1023) with at least 4 matching bytes, or 0
};

// Hash chains: for every position, the earlier positions whose next two,
// three or four bytes hash alike, nearest first; callers check the bytes.
// The table grows with the input, so that small inputs clear little memory.
class HashChains {
 public:
  HashChains(std::size_t n, unsigned key_bytes)
      : key_bytes_(key_bytes),
        hash_bits_(std::clamp(static_cast<unsigned>(std::bit_width(n)) + 1U, 8U, 16U)),
        head_(std::size_t{1} << hash_bits_, -1),
        previous_(n, -1) {}

  // The nearest earlier position with the same hash as position i, or -1.
  std::int32_t first(const std::uint8_t* bytes, std::size_t i) const { return head_[key(bytes + i)]; }
  std::int32_t next(std::int32_t j) const { return previous_[static_cast<std::size_t>(j)]; }
  void insert(const std::uint8_t* bytes, std::size_t i) {
    const std::uint32_t k = key(bytes + i);
    previous_[i] = head_[k];
    head_[k] = static_cast<std::int32_t>(i);
  }

 private:
  std::uint32_t key(const std::uint8_t* at) const {
    std::uint32_t value = 0;
    for (unsigned k = 0; k < key_bytes_; ++k) value = (value << 8) | at[k];
    return (value * 2654435761U) >> (32 - hash_bits_);
  }

  unsigned key_bytes_;
  unsigned hash_bits_;
  std::vector<std::int32_t> head_;
  std::vector<std::int32_t> previous_;
};

// Finds, for every position of the reversed input, the longest match within
// 255 bytes back (capped at 260 and at the bytes left) and the nearest 3-byte
// match within 511 and 4-byte match within 1023 bytes back. A 2-byte match is
// the nearest equal pair; longer matches within 255 are all found on the
// 3-byte chain, where a candidate is measured only if it could beat the
// longest so far; the nearest 3- and 4-byte matches are the first exact hits
// on their chains.
std::vector<MatchInfo> find_matches(std::span<const std::uint8_t> reversed) {
  const std::size_t n = reversed.size();
  std::vector<MatchInfo> info(n);
  if (n < 2) return info;
  const std::uint8_t* bytes = reversed.data();
  HashChains pairs(n, 2);
  HashChains triples(n, 3);
  HashChains quads(n, 4);

  for (std::size_t i = 0; i + 1 < n; ++i) {
    MatchInfo& here = info[i];
    const std::size_t remaining = n - i;
    const std::size_t cap = std::min(PACK_MAX_COPY, remaining);
    std::size_t longest = 0;
    for (std::int32_t j = pairs.first(bytes, i); j >= 0; j = pairs.next(j)) {
      const std::size_t from = static_cast<std::size_t>(j);
      if (i - from > PACK_MAX_OFFSET_SHORT) break;
      if (bytes[from] == bytes[i] && bytes[from + 1] == bytes[i + 1]) {
        longest = 2;
        here.longest_offset = static_cast<std::uint16_t>(i - from);
        break;
      }
    }
    // The previous position's longest match, one byte shorter, holds here at
    // the same offset; it is extended first, so that long runs and repeats
    // are not measured again from their start.
    std::size_t known_offset = 0;
    if (i > 0 && info[i - 1].longest >= 4) {
      known_offset = info[i - 1].longest_offset;
      std::size_t length = info[i - 1].longest - 1U;
      while (length < cap && bytes[i + length] == bytes[i + length - known_offset]) ++length;
      longest = length;
      here.longest_offset = static_cast<std::uint16_t>(known_offset);
      here.offset_3 = here.longest_offset;
    }
    if (remaining >= 3) {
      for (std::int32_t j = triples.first(bytes, i); j >= 0; j = triples.next(j)) {
        const std::size_t from = static_cast<std::size_t>(j);
        const std::size_t offset = i - from;
        if (offset > PACK_MAX_OFFSET_3) break;
        if ((offset > PACK_MAX_OFFSET_SHORT || longest == cap) && here.offset_3 != 0) break;
        if (bytes[from] != bytes[i] || bytes[from + 1] != bytes[i + 1] || bytes[from + 2] != bytes[i + 2]) continue;
        if (here.offset_3 == 0) here.offset_3 = static_cast<std::uint16_t>(offset);
        if (offset > PACK_MAX_OFFSET_SHORT || longest == cap || offset == known_offset) continue;
        if (longest >= 3 && bytes[from + longest] != bytes[i + longest]) continue;
        std::size_t length = 3;
        while (length < cap && bytes[i + length] == bytes[from + length]) ++length;
        if (length > longest) {
          longest = length;
          here.longest_offset = static_cast<std::uint16_t>(offset);
        }
      }
      triples.insert(bytes, i);
    }
    if (longest >= 4) {
      here.offset_4 = here.longest_offset;
    } else if (remaining >= 4) {
      for (std::int32_t j = quads.first(bytes, i); j >= 0; j = quads.next(j)) {
        const std::size_t from = static_cast<std::size_t>(j);
        const std::size_t offset = i - from;
        if (offset > PACK_MAX_OFFSET_4) break;
        if (std::equal(bytes + from, bytes + from + 4, bytes + i)) {
          here.offset_4 = static_cast<std::uint16_t>(offset);
          break;
        }
      }
    }
    if (remaining >= 4) quads.insert(bytes, i);
    here.longest = static_cast<std::uint16_t>(longest);
    pairs.insert(bytes, i);
  }
  return info;
}

std::vector<std::uint8_t> reversed_copy(std::span<const std::uint8_t> data) {
  return std::vector<std::uint8_t>(data.rbegin(), data.rend());
}

class BitWriter {
 public:
  void put(std::uint32_t value, unsigned count) {
    for (unsigned k = count; k-- > 0;) bits_.push_back(static_cast<std::uint8_t>((value >> k) & 1U));
  }
  // The words in the order the unpacker reads them, stored from the end of the
  // packed data towards its start.
  std::vector<std::uint8_t> finish() const {
    const std::size_t total = bits_.size();
    const std::size_t first_bits = total % 16;
    const std::size_t words = 1 + total / 16;
    std::vector<std::uint8_t> out(2 * words, 0);
    std::size_t next = 0;
    for (std::size_t w = 0; w < words; ++w) {
      const std::size_t count = w == 0 ? first_bits : 16;
      std::uint32_t word = w == 0 ? (1U << first_bits) : 0U;
      for (std::size_t b = 0; b < count; ++b) word |= std::uint32_t{bits_[next++]} << b;
      const std::size_t at = out.size() - 2 - 2 * w;
      out[at] = static_cast<std::uint8_t>(word >> 8);
      out[at + 1] = static_cast<std::uint8_t>(word & 0xFF);
    }
    return out;
  }

 private:
  std::vector<std::uint8_t> bits_;
};

}  // namespace

std::size_t token_bits(const PackToken& token) {
  const std::size_t length = token.length;
  if (token.is_literal()) {
    if (length >= 1 && length <= PACK_MAX_SHORT_LITERALS) return BITS_SHORT_LITERALS + 8 * length;
    if (length > PACK_MAX_SHORT_LITERALS && length <= PACK_MAX_LITERALS) return BITS_LONG_LITERALS + 8 * length;
    return 0;
  }
  const std::size_t offset = token.offset;
  switch (length) {
    case 0:
    case 1:
      return 0;
    case 2:
      return offset <= PACK_MAX_OFFSET_SHORT ? BITS_COPY_2 : 0;
    case 3:
      return offset <= PACK_MAX_OFFSET_3 ? BITS_COPY_3 : 0;
    case 4:
      return offset <= PACK_MAX_OFFSET_4 ? BITS_COPY_4 : 0;
    default:
      return length <= PACK_MAX_COPY && offset <= PACK_MAX_OFFSET_SHORT ? BITS_LONG_COPY : 0;
  }
}

std::size_t parse_bits(std::span<const PackToken> tokens) {
  std::size_t bits = 0;
  for (const auto& token : tokens) bits += token_bits(token);
  return bits;
}

std::vector<PackToken> parse_optimal(std::span<const std::uint8_t> data) {
  const std::size_t n = data.size();
  if (n == 0) return {};
  const std::vector<std::uint8_t> reversed = reversed_copy(data);
  const std::vector<MatchInfo> matches = find_matches(reversed);

  // cost[j]: fewest bits that produce the first j bytes of the reversed input.
  // The literal runs of 9 to 264 bytes cost 11 + 8k, so their best start is a
  // sliding-window minimum of cost[i] - 8i; the long copies cost 19 bits for
  // every length up to the match, and the ends i + longest of the positions
  // never decrease, so their best start is a sliding-window minimum as well.
  constexpr std::int64_t UNREACHED = std::numeric_limits<std::int64_t>::max() / 4;
  std::vector<std::int64_t> cost(n + 1, UNREACHED);
  std::vector<PackToken> choice(n + 1);
  cost[0] = 0;
  std::deque<std::size_t> long_literals;  // starts i, increasing cost[i] - 8i
  std::deque<std::size_t> long_copies;    // starts i, increasing cost[i]
  auto as_bits = [](std::size_t bits) { return static_cast<std::int64_t>(bits); };
  auto literal_key = [&](std::size_t i) { return cost[i] - 8 * static_cast<std::int64_t>(i); };

  for (std::size_t j = 1; j <= n; ++j) {
    std::int64_t best = UNREACHED;
    PackToken best_token{};
    auto offer = [&](std::int64_t value, std::size_t length, std::size_t offset) {
      if (value < best) {
        best = value;
        best_token = PackToken{static_cast<std::uint16_t>(length), static_cast<std::uint16_t>(offset)};
      }
    };
    for (std::size_t k = 1; k <= PACK_MAX_SHORT_LITERALS && k <= j; ++k) {
      offer(cost[j - k] + as_bits(BITS_SHORT_LITERALS + 8 * k), k, 0);
    }
    if (j > PACK_MAX_SHORT_LITERALS) {
      const std::size_t start = j - (PACK_MAX_SHORT_LITERALS + 1);
      while (!long_literals.empty() && literal_key(long_literals.back()) >= literal_key(start)) {
        long_literals.pop_back();
      }
      long_literals.push_back(start);
    }
    while (!long_literals.empty() && long_literals.front() + PACK_MAX_LITERALS < j) long_literals.pop_front();
    if (!long_literals.empty()) {
      const std::size_t i = long_literals.front();
      offer(cost[i] + as_bits(BITS_LONG_LITERALS + 8 * (j - i)), j - i, 0);
    }
    if (j >= 2 && matches[j - 2].longest >= 2)
      offer(cost[j - 2] + as_bits(BITS_COPY_2), 2, matches[j - 2].longest_offset);
    if (j >= 3 && matches[j - 3].offset_3 != 0) offer(cost[j - 3] + as_bits(BITS_COPY_3), 3, matches[j - 3].offset_3);
    if (j >= 4 && matches[j - 4].offset_4 != 0) offer(cost[j - 4] + as_bits(BITS_COPY_4), 4, matches[j - 4].offset_4);
    if (j >= PACK_MIN_LONG_COPY) {
      const std::size_t start = j - PACK_MIN_LONG_COPY;
      if (matches[start].longest >= PACK_MIN_LONG_COPY) {
        while (!long_copies.empty() && cost[long_copies.back()] >= cost[start]) long_copies.pop_back();
        long_copies.push_back(start);
      }
    }
    while (!long_copies.empty() && long_copies.front() + matches[long_copies.front()].longest < j) {
      long_copies.pop_front();
    }
    if (!long_copies.empty()) {
      const std::size_t i = long_copies.front();
      assert(i + PACK_MIN_LONG_COPY <= j && j <= i + matches[i].longest);
      offer(cost[i] + as_bits(BITS_LONG_COPY), j - i, matches[i].longest_offset);
    }
    cost[j] = best;
    choice[j] = best_token;
  }

  std::vector<PackToken> tokens;
  for (std::size_t j = n; j > 0; j -= choice[j].length) tokens.push_back(choice[j]);
  std::reverse(tokens.begin(), tokens.end());
  return tokens;
}

std::vector<PackToken> parse_greedy(std::span<const std::uint8_t> data) {
  const std::size_t n = data.size();
  std::vector<PackToken> tokens;
  if (n == 0) return tokens;
  const std::vector<std::uint8_t> reversed = reversed_copy(data);
  const std::vector<MatchInfo> matches = find_matches(reversed);
  std::size_t i = 0;
  while (i < n) {
    const MatchInfo& m = matches[i];
    PackToken copy{};
    if (m.longest >= PACK_MIN_LONG_COPY) {
      copy = PackToken{m.longest, m.longest_offset};
    } else if (m.offset_4 != 0) {
      copy = PackToken{4, m.offset_4};
    } else if (m.offset_3 != 0) {
      copy = PackToken{3, m.offset_3};
    } else if (m.longest >= 2) {
      copy = PackToken{2, m.longest_offset};
    }
    if (copy.length != 0) {
      tokens.push_back(copy);
      i += copy.length;
      continue;
    }
    if (!tokens.empty() && tokens.back().is_literal() && tokens.back().length < PACK_MAX_LITERALS) {
      ++tokens.back().length;
    } else {
      tokens.push_back(PackToken{1, 0});
    }
    ++i;
  }
  return tokens;
}

std::vector<std::uint8_t> write_packed(std::span<const std::uint8_t> data, std::span<const PackToken> tokens) {
  BitWriter writer;
  std::size_t produced = 0;  // bytes of the reversed input produced so far
  const std::size_t n = data.size();
  auto reversed_at = [&](std::size_t i) { return data[n - 1 - i]; };
  for (const auto& token : tokens) {
    const std::size_t length = token.length;
    assert(token_bits(token) != 0 && produced + length <= n);
    if (token.is_literal()) {
      if (length <= PACK_MAX_SHORT_LITERALS) {
        writer.put(0, 2);
        writer.put(static_cast<std::uint32_t>(length - 1), 3);
      } else {
        writer.put(1, 1);
        writer.put(3, 2);
        writer.put(static_cast<std::uint32_t>(length - 9), 8);
      }
      for (std::size_t k = 0; k < length; ++k) writer.put(reversed_at(produced + k), 8);
    } else {
      assert(token.offset <= produced);
      switch (length) {
        case 2:
          writer.put(1, 2);
          writer.put(token.offset, 8);
          break;
        case 3:
          writer.put(1, 1);
          writer.put(0, 2);
          writer.put(token.offset, 9);
          break;
        case 4:
          writer.put(1, 1);
          writer.put(1, 2);
          writer.put(token.offset, 10);
          break;
        default:
          writer.put(1, 1);
          writer.put(2, 2);
          writer.put(static_cast<std::uint32_t>(length - PACK_MIN_LONG_COPY), 8);
          writer.put(token.offset, 8);
          break;
      }
    }
    produced += length;
  }
  assert(produced == n);
  return writer.finish();
}

std::vector<std::uint8_t> pack(std::span<const std::uint8_t> data) {
  if (data.empty()) return {};
  const auto tokens = parse_optimal(data);
  return write_packed(data, tokens);
}

std::vector<std::uint8_t> pack_greedy(std::span<const std::uint8_t> data) {
  if (data.empty()) return {};
  const auto tokens = parse_greedy(data);
  return write_packed(data, tokens);
}

}  // namespace flipbook::authoring
