// The packer. Its memory is a small part of the input's size: the match
// finder keeps only the window the copies can reach, the parse keeps only
// the 512 positions its tokens can span, the parse's choices are kept for
// the last two segments of 65,536 positions, and a checkpoint of about 12 KB
// is kept per segment.
//
// The parse is a shortest path: cost[j], the fewest bits that produce the
// first j bytes of the reversed input, from the costs of the 264 positions
// before j, and the last token of that best parse, whose start has a last
// token of its own: a chain back to position 0. At the end of each segment
// the chains that later tokens can continue are followed back to where they
// meet; the tokens before that point are final and are written then, in
// order. On real data they meet a few hundred positions back; should they not
// meet within a segment, the tokens are instead written from the last to the
// first after a first pass, each earlier segment parsed again from a
// checkpoint (see parse_tokens). Either way the output is that of the one
// parse with the fewest bits that the offers' order picks on ties.
#include "authoring/packer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <limits>
#include <optional>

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

// The input reversed, without a copy: byte i of the reversed input is byte
// n - 1 - i of the data.
class Reversed {
 public:
  explicit Reversed(std::span<const std::uint8_t> data)
      : last_(data.empty() ? nullptr : data.data() + data.size() - 1), size_(data.size()) {}
  std::uint8_t operator[](std::size_t i) const { return *(last_ - static_cast<std::ptrdiff_t>(i)); }
  std::size_t size() const { return size_; }

 private:
  const std::uint8_t* last_;
  std::size_t size_;
};

// The farthest back a copy reaches, and so the window the match finder keeps.
constexpr std::size_t WINDOW = 1024;
static_assert(WINDOW > PACK_MAX_OFFSET_4 && std::has_single_bit(WINDOW));

// Hash chains over the window: for every position, the earlier position whose
// next two, three or four bytes hash alike, nearest first; callers check the
// bytes. A chain is followed only to positions within WINDOW - 1 of the
// position searched (every search stops at its form's reach first), so a
// position's link may be overwritten once it lies WINDOW back. The table
// grows with the input, so that small inputs clear little memory.
class HashChains {
 public:
  HashChains(std::size_t n, unsigned key_bytes)
      : key_bytes_(key_bytes),
        hash_bits_(std::clamp(static_cast<unsigned>(std::bit_width(n)) + 1U, 8U, 16U)),
        head_(std::size_t{1} << hash_bits_, -1) {
    previous_.fill(-1);
  }

  // The nearest earlier position with the same hash as position i, or -1.
  std::int32_t first(const Reversed& bytes, std::size_t i) const { return head_[key(bytes, i)]; }
  std::int32_t next(std::int32_t j) const { return previous_[static_cast<std::size_t>(j) & (WINDOW - 1)]; }
  void insert(const Reversed& bytes, std::size_t i) {
    const std::uint32_t k = key(bytes, i);
    previous_[i & (WINDOW - 1)] = head_[k];
    head_[k] = static_cast<std::int32_t>(i);
  }
  void clear() { std::fill(head_.begin(), head_.end(), -1); }

 private:
  std::uint32_t key(const Reversed& bytes, std::size_t i) const {
    std::uint32_t value = 0;
    for (unsigned k = 0; k < key_bytes_; ++k) value = (value << 8) | bytes[i + k];
    return (value * 2654435761U) >> (32 - hash_bits_);
  }

  unsigned key_bytes_;
  unsigned hash_bits_;
  std::vector<std::int32_t> head_;
  std::array<std::int32_t, WINDOW> previous_{};
};

// Finds, position after position of the reversed input, the longest match
// within 255 bytes back (capped at 260 and at the bytes left) and the nearest
// 3-byte match within 511 and 4-byte match within 1023 bytes back. A 2-byte
// match is the nearest equal pair; longer matches within 255 are all found on
// the 3-byte chain, where a candidate is measured only if it could beat the
// longest so far; the nearest 3- and 4-byte matches are the first exact hits
// on their chains. What a position finds depends on the bytes within the
// window and on the previous position's longest match, which is extended
// first: `restart` rebuilds that state anywhere.
class MatchFinder {
 public:
  explicit MatchFinder(const Reversed& bytes)
      : bytes_(bytes), pairs_(bytes.size(), 2), triples_(bytes.size(), 3), quads_(bytes.size(), 4) {}

  // The next position's matches (positions 0 to n - 2; the last position has
  // none).
  MatchInfo next() {
    const std::size_t i = position_++;
    const std::size_t n = bytes_.size();
    const Reversed& bytes = bytes_;
    MatchInfo here;
    const std::size_t remaining = n - i;
    const std::size_t cap = std::min(PACK_MAX_COPY, remaining);
    std::size_t longest = 0;
    for (std::int32_t j = pairs_.first(bytes, i); j >= 0; j = pairs_.next(j)) {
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
    if (i > 0 && previous_.longest >= 4) {
      known_offset = previous_.longest_offset;
      std::size_t length = previous_.longest - 1U;
      while (length < cap && bytes[i + length] == bytes[i + length - known_offset]) ++length;
      longest = length;
      here.longest_offset = static_cast<std::uint16_t>(known_offset);
      here.offset_3 = here.longest_offset;
    }
    if (remaining >= 3) {
      for (std::int32_t j = triples_.first(bytes, i); j >= 0; j = triples_.next(j)) {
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
      triples_.insert(bytes, i);
    }
    if (longest >= 4) {
      here.offset_4 = here.longest_offset;
    } else if (remaining >= 4) {
      for (std::int32_t j = quads_.first(bytes, i); j >= 0; j = quads_.next(j)) {
        const std::size_t from = static_cast<std::size_t>(j);
        const std::size_t offset = i - from;
        if (offset > PACK_MAX_OFFSET_4) break;
        if (bytes[from] == bytes[i] && bytes[from + 1] == bytes[i + 1] && bytes[from + 2] == bytes[i + 2] &&
            bytes[from + 3] == bytes[i + 3]) {
          here.offset_4 = static_cast<std::uint16_t>(offset);
          break;
        }
      }
    }
    if (remaining >= 4) quads_.insert(bytes, i);
    here.longest = static_cast<std::uint16_t>(longest);
    pairs_.insert(bytes, i);
    previous_ = here;
    return here;
  }

  // Goes on from `position` as if every position before it had been searched,
  // the one before it having found `previous`: the window's positions enter
  // the chains again (older ones are never followed).
  void restart(std::size_t position, const MatchInfo& previous) {
    pairs_.clear();
    triples_.clear();
    quads_.clear();
    const std::size_t n = bytes_.size();
    for (std::size_t p = position > WINDOW ? position - WINDOW : 0; p < position; ++p) {
      if (n - p >= 3) triples_.insert(bytes_, p);
      if (n - p >= 4) quads_.insert(bytes_, p);
      pairs_.insert(bytes_, p);
    }
    position_ = position;
    previous_ = previous;
  }

  const MatchInfo& previous() const { return previous_; }

 private:
  const Reversed& bytes_;
  HashChains pairs_;
  HashChains triples_;
  HashChains quads_;
  std::size_t position_ = 0;
  MatchInfo previous_{};
};

// The shortest-path parse over the reversed input, one position at a time.
// cost[j] comes from the 264 positions before it: the literal runs of 9 to
// 264 bytes cost 11 + 8k, so their best start is a sliding-window minimum of
// cost[i] - 8i; the long copies cost 19 bits for every length up to the
// match, and the ends i + longest of the positions never decrease, so their
// best start is a sliding-window minimum as well. Both minima are kept in
// monotonic queues. Everything lives in rings of RING positions, so the state
// is small and is copied whole as a checkpoint. On ties the first offer
// wins, in the order the offers are made.
class Parse {
 public:
  static constexpr std::size_t RING = 512;
  static_assert(RING > PACK_MAX_LITERALS + PACK_MAX_SHORT_LITERALS + 1 && std::has_single_bit(RING));

  Parse() { cost_[0] = 0; }

  std::size_t position() const { return position_; }
  std::int64_t cost_here() const { return cost(position_); }
  // The matches found at position i (given in order, each before the step
  // to i + 2 needs it).
  void add_matches(std::size_t i, const MatchInfo& info) { matches_[i & MASK] = info; }

  // Computes cost[j] for the next position j; gives the last token of the
  // best parse to j.
  PackToken step() {
    const std::size_t j = ++position_;
    std::int64_t best = UNREACHED;
    PackToken best_token{};
    auto offer = [&](std::int64_t value, std::size_t length, std::size_t offset) {
      if (value < best) {
        best = value;
        best_token = PackToken{static_cast<std::uint16_t>(length), static_cast<std::uint16_t>(offset)};
      }
    };
    for (std::size_t k = 1; k <= PACK_MAX_SHORT_LITERALS && k <= j; ++k) {
      offer(cost(j - k) + bits(BITS_SHORT_LITERALS + 8 * k), k, 0);
    }
    if (j > PACK_MAX_SHORT_LITERALS) {
      const std::size_t start = j - (PACK_MAX_SHORT_LITERALS + 1);
      while (!long_literals_.empty() && literal_key(long_literals_.back()) >= literal_key(start)) {
        long_literals_.pop_back();
      }
      long_literals_.push_back(start);
    }
    while (!long_literals_.empty() && long_literals_.front() + PACK_MAX_LITERALS < j) long_literals_.pop_front();
    if (!long_literals_.empty()) {
      const std::size_t i = long_literals_.front();
      offer(cost(i) + bits(BITS_LONG_LITERALS + 8 * (j - i)), j - i, 0);
    }
    if (j >= 2 && match(j - 2).longest >= 2) offer(cost(j - 2) + bits(BITS_COPY_2), 2, match(j - 2).longest_offset);
    if (j >= 3 && match(j - 3).offset_3 != 0) offer(cost(j - 3) + bits(BITS_COPY_3), 3, match(j - 3).offset_3);
    if (j >= 4 && match(j - 4).offset_4 != 0) offer(cost(j - 4) + bits(BITS_COPY_4), 4, match(j - 4).offset_4);
    if (j >= PACK_MIN_LONG_COPY) {
      const std::size_t start = j - PACK_MIN_LONG_COPY;
      if (match(start).longest >= PACK_MIN_LONG_COPY) {
        while (!long_copies_.empty() && cost(long_copies_.back()) >= cost(start)) long_copies_.pop_back();
        long_copies_.push_back(start);
      }
    }
    while (!long_copies_.empty() && long_copies_.front() + match(long_copies_.front()).longest < j) {
      long_copies_.pop_front();
    }
    if (!long_copies_.empty()) {
      const std::size_t i = long_copies_.front();
      assert(i + PACK_MIN_LONG_COPY <= j && j <= i + match(i).longest);
      offer(cost(i) + bits(BITS_LONG_COPY), j - i, match(i).longest_offset);
    }
    cost_[j & MASK] = best;
    return best_token;
  }

 private:
  static constexpr std::size_t MASK = RING - 1;
  static constexpr std::int64_t UNREACHED = std::numeric_limits<std::int64_t>::max() / 4;

  // A queue of positions in a ring (it never holds more than RING).
  class Queue {
   public:
    bool empty() const { return begin_ == end_; }
    std::size_t front() const { return items_[begin_ & MASK]; }
    std::size_t back() const { return items_[(end_ - 1) & MASK]; }
    void pop_front() { ++begin_; }
    void pop_back() { --end_; }
    void push_back(std::size_t i) { items_[end_++ & MASK] = static_cast<std::uint32_t>(i); }

   private:
    std::array<std::uint32_t, RING> items_{};
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
  };

  static std::int64_t bits(std::size_t count) { return static_cast<std::int64_t>(count); }
  std::int64_t cost(std::size_t i) const { return cost_[i & MASK]; }
  const MatchInfo& match(std::size_t i) const { return matches_[i & MASK]; }
  std::int64_t literal_key(std::size_t i) const { return cost(i) - 8 * static_cast<std::int64_t>(i); }

  std::size_t position_ = 0;
  std::array<std::int64_t, RING> cost_{};
  std::array<MatchInfo, RING> matches_{};
  Queue long_literals_;  // starts i, increasing cost[i] - 8i
  Queue long_copies_;    // starts i, increasing cost[i]
};

// The parse and the match finder together, position after position.
class Parser {
 public:
  explicit Parser(const Reversed& bytes) : bytes_(bytes), finder_(bytes) {}

  std::size_t position() const { return parse_.position(); }
  std::int64_t cost_here() const { return parse_.cost_here(); }

  PackToken step() {
    const std::size_t j = parse_.position() + 1;
    if (j >= 2) {
      if (ahead_next_ == ahead_end_) find_ahead(j - 2);
      last_match_ = ahead_[ahead_next_++];
      parse_.add_matches(j - 2, last_match_);
    }
    return parse_.step();
  }

  // The state after a step, small enough to keep: the match finder's chains
  // are rebuilt from the bytes.
  struct Checkpoint {
    Parse parse;
    MatchInfo previous_match;
  };
  void save(Checkpoint& checkpoint) const {
    checkpoint.parse = parse_;
    checkpoint.previous_match = last_match_;
  }
  void restore(const Checkpoint& checkpoint) {
    parse_ = checkpoint.parse;
    const std::size_t j = parse_.position();
    // After the step to j the parse has taken the matches of positions 0 to
    // j - 2.
    finder_.restart(j >= 1 ? j - 1 : 0, checkpoint.previous_match);
    last_match_ = checkpoint.previous_match;
    ahead_next_ = ahead_end_ = 0;
  }

 private:
  // The matches are found a batch ahead of the parse, so that the finder's
  // tables and the parse's rings each stay in the cache for a while.
  static constexpr std::size_t BATCH = 256;
  void find_ahead(std::size_t first) {
    const std::size_t last = bytes_.size() - 1;  // the last position has no matches
    const std::size_t count = std::min(BATCH, last - first);
    for (std::size_t k = 0; k < count; ++k) ahead_[k] = finder_.next();
    ahead_next_ = 0;
    ahead_end_ = count;
  }

  const Reversed& bytes_;
  MatchFinder finder_;
  Parse parse_;
  MatchInfo last_match_{};
  std::array<MatchInfo, BATCH> ahead_{};
  std::size_t ahead_next_ = 0;
  std::size_t ahead_end_ = 0;
};

// The optimal parse of `bytes`, in segments of `segment` positions (a power
// of two). The last token to every position of the last two segments is kept
// (the best parse to j ends with choice(j), the one to j - choice(j).length
// before it, and so on: a chain). At the end of each segment b, the chains
// from the positions b - 263 to b are followed back: every token that ends
// past b starts in there, so where they all meet, at p, lies on the best parse
// to any later position, and the tokens from the previous meeting point up to
// p are final. `forward` gets them in order, each with its first byte in the
// reversed input, as soon as they are.
//
// Chains that do not meet within the last segment (no real data does that,
// but some input could) end that: the first pass goes on to the end, keeping
// a checkpoint per segment, and the tokens are then handed to `backward` from
// the last to the first, each with the bits before it, segment by segment:
// the last segment's choices are those the first pass kept, each earlier one
// is computed again from its checkpoint, which gives the same choices.
// `begin` gets the total bits first.
//
// Gives whether the tokens went to `forward` (then `backward` got none).
template <typename Forward, typename Begin, typename Backward>
bool parse_tokens(const Reversed& bytes, std::size_t segment, Forward&& forward, Begin&& begin, Backward&& backward) {
  const std::size_t n = bytes.size();
  const std::size_t ring_mask = 2 * segment - 1;
  Parser parser(bytes);
  std::vector<Parser::Checkpoint> checkpoints;  // checkpoint k at position k x segment
  std::vector<PackToken> choices(std::min(2 * segment, n + 1));
  const auto choice = [&](std::size_t j) -> PackToken& { return choices[(j - 1) & ring_mask]; };
  std::vector<std::uint8_t> on_chain(segment + 1);  // for positions b - segment to b
  std::vector<PackToken> path;                      // tokens found going back, handed on in order
  bool meeting = true;
  std::size_t final_point = 0;  // where the final tokens end

  // Hands on the tokens from `from` back to final_point.
  const auto hand_on = [&](std::size_t from) {
    path.clear();
    for (std::size_t at = from; at > final_point; at -= choice(at).length) path.push_back(choice(at));
    std::size_t first = final_point;
    for (std::size_t k = path.size(); k-- > 0;) {
      forward(path[k], first);
      first += path[k].length;
    }
    final_point = from;
  };
  // Where the chains from b - 263 to b meet, if they do above b - segment.
  const auto meet = [&](std::size_t b) -> std::optional<std::size_t> {
    // Tokens that end past b start from b - 263 on, and none before the
    // previous meeting point, which every chain reaches.
    const std::size_t entries = std::max(b >= PACK_MAX_LITERALS ? b - (PACK_MAX_LITERALS - 1) : 0, final_point);
    const std::size_t low = b - segment + 1;
    if (entries < low) return std::nullopt;  // the segment is shorter than a token
    std::fill(on_chain.begin(), on_chain.end(), 0);
    const auto mark = [&](std::size_t q) -> std::uint8_t& { return on_chain[q - (b - segment)]; };
    std::size_t active = 0;
    for (std::size_t q = entries; q <= b; ++q) {
      mark(q) = 1;
      ++active;
    }
    for (std::size_t q = b; q >= low; --q) {
      if (mark(q) == 0) continue;
      if (active == 1) return q;
      --active;
      const std::size_t r = q - choice(q).length;
      if (r < low) return std::nullopt;
      if (mark(r) == 0) {
        mark(r) = 1;
        ++active;
      }
    }
    return std::nullopt;
  };

  std::size_t segment_start = 0;
  parser.save(checkpoints.emplace_back());
  while (parser.position() < n) {
    if (parser.position() == segment_start + segment) {
      segment_start = parser.position();
      if (meeting) {
        const std::optional<std::size_t> point = meet(segment_start);
        meeting = point.has_value();
        if (meeting) hand_on(*point);
      }
      parser.save(checkpoints.emplace_back());
    }
    const PackToken token = parser.step();
    choice(parser.position()) = token;
  }
  if (meeting) {
    hand_on(n);
    return true;
  }
  const auto total = static_cast<std::size_t>(parser.cost_here());
  begin(total);

  std::size_t at = n;  // the end of the next token, in the reversed input
  std::size_t bits_before = total;
  for (std::size_t k = checkpoints.size(); k-- > 0;) {
    const std::size_t start = k * segment;
    if (at <= start) continue;  // a token reached past this segment's end
    if (start != segment_start) {
      // This segment's choices again, as the first pass made them.
      parser.restore(checkpoints[k]);
      while (parser.position() < at) {
        const PackToken token = parser.step();
        choice(parser.position()) = token;
      }
    }
    while (at > start) {
      const PackToken token = choice(at);
      at -= token.length;
      bits_before -= token_bits(token);
      backward(token, at, bits_before);
    }
  }
  assert(at == 0 && bits_before == 0);
  return false;
}

constexpr std::size_t SEGMENT = std::size_t{1} << 16;

// A token's fields in stream order, its literal bytes (`bytes` from `first`
// on) included: put(value, count) gets each field, most significant bit
// first, at most 16 bits at a time.
template <typename Put>
void token_fields(const PackToken& token, const Reversed& bytes, std::size_t first, Put&& put) {
  const std::size_t length = token.length;
  assert(token_bits(token) != 0);
  if (token.is_literal()) {
    if (length <= PACK_MAX_SHORT_LITERALS) {
      put(static_cast<std::uint32_t>(length - 1), 5);  // 00, count - 1
    } else {
      put((std::uint32_t{0b111} << 8) | static_cast<std::uint32_t>(length - 9), 11);
    }
    for (std::size_t k = 0; k < length; ++k) put(bytes[first + k], 8);
    return;
  }
  assert(token.offset <= first);
  switch (length) {
    case 2:
      put((std::uint32_t{0b01} << 8) | token.offset, 10);
      break;
    case 3:
      put((std::uint32_t{0b100} << 9) | token.offset, 12);
      break;
    case 4:
      put((std::uint32_t{0b101} << 10) | token.offset, 13);
      break;
    default:
      put((std::uint32_t{0b110} << 8) | static_cast<std::uint32_t>(length - PACK_MIN_LONG_COPY), 11);
      put(token.offset, 8);
      break;
  }
}

// The packed bytes of a stream of `total` bits, written a field at a time at
// any place in the stream: the first word read (the last two bytes) holds
// total mod 16 bits under its marker, and past it the stream is the bytes
// from the third last towards the first, each from bit 0 upwards.
class StreamWriter {
 public:
  explicit StreamWriter(std::size_t total)
      : out_(packed_size_for_bits(total), 0), first_bits_(static_cast<unsigned>(total % 16)) {
    set_first_word_bit(first_bits_);  // the marker
  }

  // `count` bits of `value`, most significant first, from bit `at` of the
  // stream on.
  void put(std::size_t at, std::uint32_t value, unsigned count) {
    for (unsigned k = count; k-- > 0; ++at) {
      if (((value >> k) & 1U) == 0) continue;
      if (at < first_bits_) {
        set_first_word_bit(static_cast<unsigned>(at));
      } else {
        const std::size_t rel = at - first_bits_;
        out_[out_.size() - 3 - rel / 8] |= static_cast<std::uint8_t>(1U << (rel % 8));
      }
    }
  }

  // One token and, for a literal run, its bytes (`bytes` from `first` on),
  // from bit `at` on.
  void put_token(const PackToken& token, const Reversed& bytes, std::size_t first, std::size_t at) {
    token_fields(token, bytes, first, [&](std::uint32_t value, unsigned count) {
      put(at, value, count);
      at += count;
    });
  }

  std::vector<std::uint8_t> take() { return std::move(out_); }

 private:
  // Bit b of the first word: its low byte is the last byte.
  void set_first_word_bit(unsigned b) { out_[out_.size() - 1 - b / 8] |= static_cast<std::uint8_t>(1U << (b % 8)); }

  std::vector<std::uint8_t> out_;
  unsigned first_bits_;
};

constexpr std::array<std::uint8_t, 256> REVERSE_8 = [] {
  std::array<std::uint8_t, 256> table{};
  for (unsigned v = 0; v < 256; ++v) {
    unsigned r = 0;
    for (unsigned b = 0; b < 8; ++b) r |= ((v >> b) & 1U) << (7 - b);
    table[v] = static_cast<std::uint8_t>(r);
  }
  return table;
}();

// The stream written from its first bit to its last, 16 bits a word (bit
// 0 first), and laid out as packed bytes in place once the total is known.
class StreamAppender {
 public:
  // Room for the longest parse of `size` bytes, literal runs of 264 bytes
  // (pages never written are not taken from the system).
  explicit StreamAppender(std::size_t size) { bytes_.reserve(size + size / 192 + 8); }

  // `count` (at most 16) bits of `value`, most significant first.
  void put(std::uint32_t value, unsigned count) {
    const std::uint32_t reversed = (std::uint32_t{REVERSE_8[value & 0xFFU]} << 8) | REVERSE_8[(value >> 8) & 0xFFU];
    pending_ |= (reversed >> (16 - count)) << held_;
    held_ += count;
    total_ += count;
    if (held_ >= 16) {
      push_word(pending_);
      pending_ >>= 16;
      held_ -= 16;
    }
  }

  void put_token(const PackToken& token, const Reversed& bytes, std::size_t first) {
    token_fields(token, bytes, first, [&](std::uint32_t value, unsigned count) { put(value, count); });
  }

  // The packed bytes: word w (w >= 1) holds stream bits f + 16(w - 1) on, f
  // = total mod 16 being the first word's data bits under its marker, and
  // the words are stored big-endian from the end of the data backwards.
  std::vector<std::uint8_t> finish() {
    push_word(pending_);
    const std::size_t count = 1 + total_ / 16;
    bytes_.resize(std::max(bytes_.size(), 2 * count), 0);
    const auto first_bits = static_cast<unsigned>(total_ % 16);
    for (std::size_t w = count; w-- > 1;) {
      const unsigned above = first_bits == 0 ? 0U : word(w) << (16 - first_bits);
      set_word(w, (word(w - 1) >> first_bits) | above);
    }
    set_word(0, (word(0) & ((1U << first_bits) - 1U)) | (1U << first_bits));
    bytes_.resize(2 * count);
    // Word w, low byte first at 2w, goes to size - 2 - 2w (high byte) and
    // size - 1 - 2w (low byte).
    std::reverse(bytes_.begin(), bytes_.end());
    return std::move(bytes_);
  }

 private:
  void push_word(std::uint32_t value) {
    bytes_.push_back(static_cast<std::uint8_t>(value & 0xFFU));
    bytes_.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFFU));
  }
  unsigned word(std::size_t w) const { return bytes_[2 * w] | (static_cast<unsigned>(bytes_[2 * w + 1]) << 8); }
  void set_word(std::size_t w, unsigned value) {
    bytes_[2 * w] = static_cast<std::uint8_t>(value & 0xFFU);
    bytes_[2 * w + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFFU);
  }

  std::vector<std::uint8_t> bytes_;  // words, low byte first
  std::uint32_t pending_ = 0;
  unsigned held_ = 0;
  std::size_t total_ = 0;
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
  std::vector<PackToken> tokens;
  if (data.empty()) return tokens;
  const Reversed bytes(data);
  const bool in_order = parse_tokens(
      bytes, SEGMENT, [&](const PackToken& token, std::size_t) { tokens.push_back(token); },
      [&](std::size_t) { tokens.clear(); },
      [&](const PackToken& token, std::size_t, std::size_t) { tokens.push_back(token); });
  if (!in_order) std::reverse(tokens.begin(), tokens.end());
  return tokens;
}

std::vector<PackToken> parse_greedy(std::span<const std::uint8_t> data) {
  const std::size_t n = data.size();
  std::vector<PackToken> tokens;
  if (n == 0) return tokens;
  const Reversed bytes(data);
  MatchFinder finder(bytes);
  std::size_t i = 0;  // the next token's start
  for (std::size_t p = 0; p < n; ++p) {
    const MatchInfo m = p + 1 < n ? finder.next() : MatchInfo{};
    if (p != i) continue;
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
  const Reversed bytes(data);
  StreamWriter writer(parse_bits(tokens));
  std::size_t produced = 0;  // bytes of the reversed input produced so far
  std::size_t at = 0;
  for (const auto& token : tokens) {
    assert(produced + token.length <= data.size());
    writer.put_token(token, bytes, produced, at);
    produced += token.length;
    at += token_bits(token);
  }
  assert(produced == data.size());
  return writer.take();
}

std::vector<std::uint8_t> pack(std::span<const std::uint8_t> data) { return pack_in_segments(data, SEGMENT); }

std::vector<std::uint8_t> pack_in_segments(std::span<const std::uint8_t> data, std::size_t segment) {
  if (data.empty()) return {};
  const Reversed bytes(data);
  std::optional<StreamAppender> appender(std::in_place, data.size());
  std::optional<StreamWriter> writer;
  const bool in_order = parse_tokens(
      bytes, std::bit_ceil(std::max<std::size_t>(segment, 1)),
      [&](const PackToken& token, std::size_t first) { appender->put_token(token, bytes, first); },
      [&](std::size_t total) {
        appender.reset();
        writer.emplace(total);
      },
      [&](const PackToken& token, std::size_t first, std::size_t bits_before) {
        writer->put_token(token, bytes, first, bits_before);
      });
  return in_order ? appender->finish() : writer->take();
}

std::vector<std::uint8_t> pack_greedy(std::span<const std::uint8_t> data) {
  if (data.empty()) return {};
  const auto tokens = parse_greedy(data);
  return write_packed(data, tokens);
}

}  // namespace flipbook::authoring
