// The packer: its output unpacks to the input, it is never longer than the
// greedy parse, and on small inputs it matches an exhaustive search over
// every parse the format can express.
#include "authoring/packer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "anim/unpack.h"

namespace flipbook::authoring {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes from_text(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes unpacked(const Bytes& packed, std::size_t size) {
  Bytes out(size, 0xEE);
  EXPECT_EQ(anim::unpack(packed, out), anim::UnpackStatus::ok);
  return out;
}

Bytes random_bytes(std::mt19937& rng, std::size_t size, unsigned alphabet) {
  std::uniform_int_distribution<unsigned> pick(0, alphabet - 1);
  Bytes data(size);
  for (auto& b : data) b = static_cast<std::uint8_t>(pick(rng));
  return data;
}

// Inputs with the shapes frame data has: runs, repeats at every reach of the
// copy forms, text, and the extremes of size.
std::vector<std::pair<std::string, Bytes>> structured_inputs() {
  std::mt19937 rng(7);
  std::vector<std::pair<std::string, Bytes>> inputs;
  inputs.emplace_back("one byte", Bytes{0x5A});
  inputs.emplace_back("two equal bytes", Bytes{9, 9});
  inputs.emplace_back("all equal 32000", Bytes(32000, 0));
  inputs.emplace_back("random 32000", random_bytes(rng, 32000, 256));
  {
    Bytes runs;
    while (runs.size() < 5000) {
      const std::size_t length = 1 + rng() % 300;
      runs.insert(runs.end(), length, static_cast<std::uint8_t>(rng() % 4));
    }
    inputs.emplace_back("runs", runs);
  }
  // A block repeated at a distance of 300, 700 and 1000 bytes: only the 3-byte
  // (up to 511) and 4-byte (up to 1023) copies reach it.
  for (const std::size_t period : {300U, 700U, 1000U}) {
    const Bytes block = random_bytes(rng, period, 256);
    Bytes repeated;
    for (int k = 0; k < 4; ++k) repeated.insert(repeated.end(), block.begin(), block.end());
    inputs.emplace_back("repeat every " + std::to_string(period), repeated);
  }
  {
    const std::string words[] = {"the ", "frame ", "buffer ", "is ", "copied ", "to ", "a ", "page. "};
    std::string text;
    while (text.size() < 6000) text += words[rng() % 8];
    inputs.emplace_back("text", from_text(text));
  }
  inputs.emplace_back("small alphabet", random_bytes(rng, 3000, 3));
  return inputs;
}

TEST(Packer, WorkedExamplesGiveTheirPackedBytes) {
  EXPECT_EQ(pack(from_text("abc")), (Bytes{0x86, 0x46, 0x38, 0xC8}));
  EXPECT_EQ(pack(from_text("xyzxyz")), (Bytes{0xC0, 0x11, 0xE9, 0xE5, 0x03, 0xC8}));
}

TEST(Packer, StructuredInputsRoundTripAndBeatGreedy) {
  for (const auto& [name, data] : structured_inputs()) {
    SCOPED_TRACE(name);
    const Bytes packed = pack(data);
    EXPECT_EQ(unpacked(packed, data.size()), data);
    EXPECT_EQ(packed.size(), packed_size_for_bits(parse_bits(parse_optimal(data))));
    const Bytes greedy = pack_greedy(data);
    EXPECT_EQ(unpacked(greedy, data.size()), data);
    EXPECT_LE(parse_bits(parse_optimal(data)), parse_bits(parse_greedy(data)));
    EXPECT_LE(packed.size(), greedy.size());
  }
}

// The parse keeps its choices a segment at a time: where the best parses to
// the end of a segment meet, the tokens before are final; where they do not
// (segments shorter than the longest token never let them), each earlier segment is
// parsed again from a checkpoint. Every segment length gives the same bytes,
// on inputs longer than pack's own segments too.
TEST(Packer, SegmentLengthDoesNotChangeTheOutput) {
  std::mt19937 rng(21);
  Bytes long_input;
  while (long_input.size() < 150'000) {
    for (const auto& [name, data] : structured_inputs()) {
      const std::size_t take = std::min<std::size_t>(data.size(), 1 + rng() % 9000);
      long_input.insert(long_input.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(take));
    }
  }
  auto inputs = structured_inputs();
  inputs.emplace_back("150 KB of the above", long_input);
  for (const auto& [name, data] : inputs) {
    SCOPED_TRACE(name);
    const Bytes packed = pack(data);
    EXPECT_EQ(unpacked(packed, data.size()), data);
    for (const std::size_t segment : {100U, 300U, 4096U, 1U << 20}) {
      EXPECT_EQ(pack_in_segments(data, segment), packed) << "segments of " << segment;
    }
  }
}

TEST(Packer, RepeatsReachedOnlyByLongOffsetsAreCopied) {
  // Without 3- and 4-byte copies beyond 255 bytes, the repeat of a random
  // block could only be stored as literals.
  std::mt19937 rng(11);
  const Bytes block = random_bytes(rng, 900, 256);
  Bytes data = block;
  data.insert(data.end(), block.begin(), block.end());
  const Bytes packed = pack(data);
  EXPECT_EQ(unpacked(packed, data.size()), data);
  EXPECT_LT(packed.size(), block.size() + block.size() / 2);
}

TEST(Packer, RandomInputsRoundTrip) {
  std::mt19937 rng(3);
  std::size_t whole_words = 0;
  for (int trial = 0; trial < 200; ++trial) {
    const std::size_t size = 1 + rng() % 700;
    const Bytes data = random_bytes(rng, size, 1 + rng() % 6);
    const Bytes packed = pack(data);
    ASSERT_EQ(unpacked(packed, data.size()), data) << "trial " << trial;
    // When the bits fill whole words, the first word read (the last two
    // bytes) carries only its marker: 0001h.
    const std::size_t bits = parse_bits(parse_optimal(data));
    if (bits % 16 == 0) {
      ++whole_words;
      EXPECT_EQ(packed[packed.size() - 2], 0x00);
      EXPECT_EQ(packed[packed.size() - 1], 0x01);
    } else {
      const unsigned first_word = (packed[packed.size() - 2] << 8) | packed[packed.size() - 1];
      EXPECT_EQ(std::bit_width(first_word), bits % 16 + 1) << "the marker sits above the first word's bits";
    }
  }
  EXPECT_GT(whole_words, 0U);
}

// The fewest bits for data, by trying every token at every position: every
// literal run length, and every copy length with every offset whose bytes
// match, each costed by its own form.
std::size_t exhaustive_bits(const Bytes& data) {
  const std::size_t n = data.size();
  const Bytes r(data.rbegin(), data.rend());  // the order the unpacker produces
  std::vector<std::size_t> best(n + 1, std::numeric_limits<std::size_t>::max());
  best[n] = 0;
  for (std::size_t i = n; i-- > 0;) {
    for (std::size_t k = 1; k <= 264 && i + k <= n; ++k) {
      const std::size_t bits = (k <= 8 ? 5 : 11) + 8 * k;
      best[i] = std::min(best[i], bits + best[i + k]);
    }
    for (std::size_t offset = 1; offset <= std::min<std::size_t>(i, 1023); ++offset) {
      for (std::size_t length = 1; length <= 260 && i + length <= n; ++length) {
        if (r[i + length - 1] != r[i + length - 1 - offset]) break;
        std::size_t bits = 0;
        if (length == 2 && offset <= 255) bits = 10;
        if (length == 3 && offset <= 511) bits = 12;
        if (length == 4) bits = 13;
        if (length >= 5 && offset <= 255) bits = 19;
        if (bits != 0) best[i] = std::min(best[i], bits + best[i + length]);
      }
    }
  }
  return best[0];
}

TEST(Packer, MatchesExhaustiveSearchOnSmallInputs) {
  std::mt19937 rng(5);
  for (int trial = 0; trial < 3000; ++trial) {
    const std::size_t size = 1 + rng() % 12;
    const Bytes data = random_bytes(rng, size, 1 + rng() % 3);
    const auto tokens = parse_optimal(data);
    ASSERT_EQ(parse_bits(tokens), exhaustive_bits(data)) << "trial " << trial;
    ASSERT_EQ(unpacked(write_packed(data, tokens), data.size()), data) << "trial " << trial;
  }
}

TEST(Packer, MatchesExhaustiveSearchOnLongerRepetitiveInputs) {
  // Long enough for every token form, literal runs past 8 and 264 bytes and
  // copies past 260 bytes included.
  std::mt19937 rng(9);
  for (int trial = 0; trial < 8; ++trial) {
    Bytes data;
    const std::size_t target = 200 + rng() % 700;
    while (data.size() < target) {
      switch (rng() % 3) {
        case 0:
          data.insert(data.end(), 1 + rng() % 400, static_cast<std::uint8_t>(rng() % 3));
          break;
        case 1: {
          const Bytes noise = random_bytes(rng, 1 + rng() % 300, 256);
          data.insert(data.end(), noise.begin(), noise.end());
          break;
        }
        default:
          if (data.size() > 4) {
            const std::size_t back = 1 + rng() % std::min<std::size_t>(data.size() - 1, 1100);
            const std::size_t length = 2 + rng() % 40;
            for (std::size_t k = 0; k < length; ++k) data.push_back(data[data.size() - back]);
          }
          break;
      }
    }
    ASSERT_EQ(parse_bits(parse_optimal(data)), exhaustive_bits(data)) << "trial " << trial;
  }
}

TEST(Packer, TokensStayInsideTheirForms) {
  for (const auto& [name, data] : structured_inputs()) {
    SCOPED_TRACE(name);
    std::size_t produced = 0;
    for (const auto& token : parse_optimal(data)) {
      ASSERT_NE(token_bits(token), 0U);
      if (!token.is_literal()) {
        ASSERT_LE(token.offset, produced);
      }
      produced += token.length;
    }
    EXPECT_EQ(produced, data.size());
  }
}

TEST(Packer, EmptyInputHasNoPackedForm) { EXPECT_TRUE(pack(Bytes{}).empty()); }

}  // namespace
}  // namespace flipbook::authoring
