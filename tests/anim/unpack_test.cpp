// The unpacker: the worked examples, each token form, the bit register's
// word boundaries, random round trips against the tokens' meaning, and the
// reactions to malformed input.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "anim/anim_fixtures.h"
#include "anim/unpack.h"

namespace flipbook::anim {
namespace {

using fixtures::BitStream;
using fixtures::Bytes;
using fixtures::reference_unpack;

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Unpacks into a heap block of exactly `size` bytes, first filled with `fill`.
struct Unpacked {
  UnpackStatus status;
  Bytes out;
};
Unpacked run_unpack(const Bytes& packed, std::size_t size, std::uint8_t fill = 0xEE) {
  const Bytes input(packed);  // exactly its size, for the sanitizer
  Bytes out(size, fill);
  const UnpackStatus status = unpack(input, out);
  return {status, out};
}

TEST(Unpack, WorkedExampleAbc) {
  const Unpacked u = run_unpack({0x86, 0x46, 0x38, 0xC8}, 3);
  EXPECT_EQ(u.status, UnpackStatus::ok);
  EXPECT_EQ(u.out, bytes_of("abc"));
}

TEST(Unpack, WorkedExampleXyzxyz) {
  const Bytes packed = {0xC0, 0x11, 0xE9, 0xE5, 0x03, 0xC8};
  const Unpacked u = run_unpack(packed, 6);
  EXPECT_EQ(u.status, UnpackStatus::ok);
  EXPECT_EQ(u.out, bytes_of("xyzxyz"));

  // The test packer lays the same tokens out as the same bytes: three
  // literals produced from the end (z, y, x), then a 3-byte copy from 3 back.
  BitStream tokens;
  tokens.literals(bytes_of("zyx"));
  tokens.copy(3, 3);
  EXPECT_EQ(tokens.pack(9), packed);
}

// Token streams, with the output they stand for.
struct TokenCase {
  const char* name;
  std::size_t size;
  std::string expected;
  void (*build)(BitStream&);
  unsigned first_word_bits;
};

void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.name; }

class Tokens : public ::testing::TestWithParam<TokenCase> {};

TEST_P(Tokens, UnpackToTheirOutput) {
  const TokenCase& c = GetParam();
  BitStream bits;
  c.build(bits);
  const Unpacked u = run_unpack(bits.pack(c.first_word_bits), c.size);
  EXPECT_EQ(u.status, UnpackStatus::ok);
  EXPECT_EQ(u.out, bytes_of(c.expected));
}

std::string repeated(char c, std::size_t n) { return std::string(n, c); }

std::string alphabet_run(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('A' + i % 26));
  return s;
}

std::vector<TokenCase> token_cases() {
  return {
      {"OffsetOneRepeatsTheByteBehind", 5, "qqqqq",
       [](BitStream& b) {
         b.literals(bytes_of("q"));
         b.copy(4, 1);
       },
       15},
      {"FirstWord0001SuppliesNoBits", 3, "abc", [](BitStream& b) { b.literals(bytes_of("cba")); }, 0},
      {"LiteralRunOfOne", 1, "k", [](BitStream& b) { b.literals(bytes_of("k")); }, 15},
      {"LiteralRunOf264", 264, alphabet_run(264),
       [](BitStream& b) {
         const std::string s = alphabet_run(264);
         b.literals(Bytes(s.rbegin(), s.rend()));
       },
       7},
      {"TwoByteCopy", 4, "abab",
       [](BitStream& b) {
         b.literals(bytes_of("ba"));
         b.copy(2, 2);
       },
       15},
      {"FourByteCopyWithOffsetTwo", 6, "ababab",
       [](BitStream& b) {
         b.literals(bytes_of("ba"));
         b.copy(4, 2);
       },
       3},
      {"LongCopyOf260", 261, repeated('z', 261),
       [](BitStream& b) {
         b.literals(bytes_of("z"));
         b.copy(260, 1);
       },
       12},
  };
}

INSTANTIATE_TEST_SUITE_P(Unpack, Tokens, ::testing::ValuesIn(token_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Unpack, FarCopiesOfTheNineAndTenBitForms) {
  // 1,023 distinct-ish literals, then a 3-byte copy from 511 back and a
  // 4-byte copy from 1,023 back.
  std::mt19937 rng(5);
  Bytes produced;  // in production order: output from its end backwards
  BitStream bits;
  for (int block = 0; block < 4; ++block) {
    Bytes run;
    for (int i = 0; i < 255 + (block == 3 ? 3 : 0); ++i) run.push_back(static_cast<std::uint8_t>(rng()));
    bits.literals(run);
    produced.insert(produced.end(), run.begin(), run.end());
  }
  ASSERT_EQ(produced.size(), 1023u);
  bits.copy(3, 511);
  bits.copy(4, 1023);
  const std::size_t size = 1023 + 7;
  const Unpacked u = run_unpack(bits.pack(), size);
  ASSERT_EQ(u.status, UnpackStatus::ok);
  // Output position of the k-th produced byte is size - 1 - k.
  for (std::size_t k = 0; k < produced.size(); ++k) ASSERT_EQ(u.out[size - 1 - k], produced[k]);
  for (std::size_t w = 4; w < 7; ++w) EXPECT_EQ(u.out[w], u.out[w + 511]);
  for (std::size_t w = 0; w < 4; ++w) EXPECT_EQ(u.out[w], u.out[w + 1023]);
}

// Random token streams against the plain meaning of the tokens, with every
// first-word length.
TEST(Unpack, RandomTokenStreamsRoundTrip) {
  for (unsigned seed = 0; seed < 200; ++seed) {
    std::mt19937 rng(seed);
    const std::size_t size = std::uniform_int_distribution<std::size_t>(1, 6000)(rng);
    Bytes expected(size, 0);
    std::size_t position = size;
    BitStream bits;
    const auto pick = [&](unsigned low, unsigned high) {
      return std::uniform_int_distribution<unsigned>(low, high)(rng);
    };
    while (position > 0) {
      const std::size_t behind = size - position;  // bytes already produced
      const unsigned kind = behind == 0 ? 0 : pick(0, 5);
      if (kind == 0 || kind == 5) {
        const std::size_t n = std::min<std::size_t>(position, kind == 0 ? pick(1, 8) : pick(9, 264));
        if (n < 1) continue;
        Bytes values;
        for (std::size_t i = 0; i < n; ++i) {
          values.push_back(static_cast<std::uint8_t>(pick(0, 3) == 0 ? 0x20 : pick(0, 255)));
          expected[--position] = values.back();
        }
        bits.literals(values);
        continue;
      }
      // A copy: length by form, offset within what is behind.
      unsigned length = 0;
      unsigned max_offset = 0;
      if (kind == 1) {
        length = 2, max_offset = 255;
      } else if (kind == 2) {
        length = 3, max_offset = 511;
      } else if (kind == 3) {
        length = 4, max_offset = 1023;
      } else {
        length = pick(5, 260), max_offset = 255;
      }
      if (length > position) continue;
      const unsigned offset = pick(1, static_cast<unsigned>(std::min<std::size_t>(max_offset, behind)));
      for (unsigned i = 0; i < length; ++i) {
        --position;
        expected[position] = expected[position + offset];
      }
      bits.copy(length, offset);
    }
    const unsigned first_word_bits = seed % 16;
    SCOPED_TRACE("seed " + std::to_string(seed));
    const Unpacked u = run_unpack(bits.pack(first_word_bits), size);
    ASSERT_EQ(u.status, UnpackStatus::ok);
    ASSERT_EQ(u.out, expected);
  }
}

// Malformed input: the unpack stops with `malformed`, the bytes not yet
// produced keep their old contents, and nothing outside is touched.
struct BadCase {
  const char* name;
  std::size_t size;
  Bytes packed;
  std::size_t produced;  // bytes at the end of the output written before the fault
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

Bytes tokens(void (*build)(BitStream&)) {
  BitStream b;
  build(b);
  return b.pack();
}

class Malformed : public ::testing::TestWithParam<BadCase> {};

TEST_P(Malformed, StopsAndLeavesTheRestOfTheOutput) {
  const BadCase& c = GetParam();
  const Unpacked u = run_unpack(c.packed, c.size);
  EXPECT_EQ(u.status, UnpackStatus::malformed);
  for (std::size_t i = 0; i + c.produced < c.size; ++i) {
    ASSERT_EQ(u.out[i], 0xEE) << "byte " << i << " was not produced yet";
  }
}

std::vector<BadCase> bad_cases() {
  return {
      {"NoPackedData", 4, {}, 0},
      {"OneByteOnly", 4, {0x38}, 0},
      {"OffsetZero", 6, tokens([](BitStream& b) {
         b.literals(bytes_of("ab"));
         b.copy(2, 0);
       }),
       2},
      {"OffsetPastTheOutput", 6, tokens([](BitStream& b) {
         b.literals(bytes_of("ab"));
         b.copy(3, 3);
       }),
       2},
      {"CopyBelowPositionZero", 4, tokens([](BitStream& b) {
         b.literals(bytes_of("ab"));
         b.copy(3, 1);
       }),
       2},
      {"LiteralsBelowPositionZero", 4, tokens([](BitStream& b) { b.literals(bytes_of("abcde")); }), 0},
      // The first word promises a literal run of 3 but no further word follows.
      {"BitsNeededBeforeTheStart", 3, {0x38, 0xC8}, 1},
      // An odd byte count leaves half a word at the start.
      {"HalfWordAtTheStart", 3, {0x46, 0x38, 0xC8}, 1},
  };
}

INSTANTIATE_TEST_SUITE_P(Unpack, Malformed, ::testing::ValuesIn(bad_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Unpack, EmptyOutputIsMalformed) {
  Bytes out;
  EXPECT_EQ(unpack(Bytes{0x86, 0x46, 0x38, 0xC8}, out), UnpackStatus::malformed);
}

// Random garbage never reads or writes outside its blocks (checked by the
// sanitizer build) and ends one way or the other.
TEST(Unpack, RandomGarbageStaysInBounds) {
  std::mt19937 rng(99);
  int ok = 0;
  for (int round = 0; round < 3000; ++round) {
    Bytes packed(std::uniform_int_distribution<std::size_t>(0, 64)(rng));
    for (auto& b : packed) b = static_cast<std::uint8_t>(rng());
    const std::size_t size = std::uniform_int_distribution<std::size_t>(1, 300)(rng);
    const Unpacked u = run_unpack(packed, size);
    ok += u.status == UnpackStatus::ok ? 1 : 0;
  }
  EXPECT_LT(ok, 3000) << "garbage is mostly malformed";
}

// A random valid token stream for `size` bytes of output, and what it
// unpacks to.
struct RandomStream {
  BitStream bits;
  Bytes expected;
};
RandomStream random_stream(std::mt19937& rng, std::size_t size) {
  RandomStream s;
  s.expected.assign(size, 0);
  std::size_t position = size;
  const auto pick = [&](unsigned low, unsigned high) {
    return std::uniform_int_distribution<unsigned>(low, high)(rng);
  };
  // A stream leans towards some token forms, as real data does.
  const unsigned lean = pick(0, 5);
  while (position > 0) {
    const std::size_t behind = size - position;
    unsigned kind = behind == 0 ? 0 : pick(0, 7);
    if (kind >= 6) kind = lean;
    if (kind == 0 || kind == 5) {
      const std::size_t n = std::min<std::size_t>(position, kind == 0 ? pick(1, 8) : pick(9, 264));
      Bytes values;
      for (std::size_t i = 0; i < n; ++i) {
        values.push_back(static_cast<std::uint8_t>(pick(0, 255)));
        s.expected[--position] = values.back();
      }
      s.bits.literals(values);
      continue;
    }
    const unsigned length = kind == 1 ? 2 : kind == 2 ? 3 : kind == 3 ? 4 : pick(5, 260);
    const unsigned reach = kind == 2 ? 511 : kind == 3 ? 1023 : 255;
    if (length > position) continue;
    // Short offsets often: the patterns and runs the fast stores must not
    // take for plain copies.
    const unsigned most = static_cast<unsigned>(std::min<std::size_t>(reach, behind));
    const unsigned offset = pick(0, 2) == 0 ? pick(1, std::min(most, 9U)) : pick(1, most);
    for (unsigned i = 0; i < length; ++i) {
      --position;
      s.expected[position] = s.expected[position + offset];
    }
    s.bits.copy(length, offset);
  }
  return s;
}

// anim::unpack and the reference give the same status and the same bytes in
// the whole output, the bytes not produced included, on valid streams, on
// those streams damaged (bits flipped, bytes changed, the start cut off, an
// output size that does not fit), and on garbage.
TEST(Unpack, AgreesWithTheReferenceOnAnyInput) {
  std::mt19937 rng(2024);
  const auto pick = [&](std::size_t low, std::size_t high) {
    return std::uniform_int_distribution<std::size_t>(low, high)(rng);
  };
  int malformed = 0;
  int cases = 0;
  const auto compare = [&](const Bytes& packed, std::size_t size) {
    const Bytes input(packed);  // exactly its size, for the sanitizer
    Bytes before(size);
    for (auto& b : before) b = static_cast<std::uint8_t>(rng());
    Bytes want(before);
    const bool reference_ok = reference_unpack(input, want);
    ++cases;
    malformed += reference_ok ? 0 : 1;
    // unpack() as it runs on this CPU, and the build for any CPU.
    for (const auto run : {unpack, unpack_portable}) {
      Bytes got(before);
      const bool ok = run(input, got) == UnpackStatus::ok;
      ASSERT_EQ(ok, reference_ok) << "case " << cases << ", " << packed.size() << " packed bytes for " << size;
      ASSERT_EQ(got, want) << "case " << cases << ", " << packed.size() << " packed bytes for " << size;
    }
  };
  for (int round = 0; round < 600; ++round) {
    const std::size_t size = round % 3 == 0 ? pick(1, 40) : pick(1, 3000);
    RandomStream s = random_stream(rng, size);
    const Bytes packed = s.bits.pack(static_cast<unsigned>(rng() % 16));
    ASSERT_NO_FATAL_FAILURE(compare(packed, size));
    Bytes flipped = packed;
    for (std::size_t k = pick(1, 3); k > 0; --k) flipped[pick(0, flipped.size() - 1)] ^= 1U << (rng() % 8);
    ASSERT_NO_FATAL_FAILURE(compare(flipped, size));
    Bytes changed = packed;
    changed[pick(0, changed.size() - 1)] = static_cast<std::uint8_t>(rng());
    ASSERT_NO_FATAL_FAILURE(compare(changed, size));
    const Bytes cut(packed.begin() + static_cast<std::ptrdiff_t>(pick(1, packed.size() - 1)), packed.end());
    ASSERT_NO_FATAL_FAILURE(compare(cut, size));
    ASSERT_NO_FATAL_FAILURE(compare(packed, size + pick(1, 300)));
    if (size > 1) {
      ASSERT_NO_FATAL_FAILURE(compare(packed, pick(1, size - 1)));
    }
    Bytes garbage(pick(0, 400));
    for (auto& b : garbage) b = static_cast<std::uint8_t>(rng());
    ASSERT_NO_FATAL_FAILURE(compare(garbage, pick(1, 2000)));
  }
  EXPECT_GT(malformed, 0);
  EXPECT_LT(malformed, cases);
}

}  // namespace
}  // namespace flipbook::anim
