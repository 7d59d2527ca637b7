#include "common/screen_image.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/font8x16.h"

namespace flipbook::common {

namespace {

constexpr std::uint64_t FNV_OFFSET = 0xcbf29ce484222325ULL;
constexpr std::uint64_t FNV_PRIME = 0x100000001b3ULL;

std::uint64_t fnv1a(std::uint64_t hash, std::uint8_t byte) { return (hash ^ byte) * FNV_PRIME; }

// FNV-1a over `bytes`: the same value as fnv1a byte after byte, faster when
// every byte is below 16 (colour indices). Each step of FNV-1a waits for the
// multiplication of the step before; for a byte b < 16 the step comes apart:
// - hash ^ b changes only the low four bits, so it is hash + d with
//   d = ((hash & 15) ^ b) - (hash & 15), between -15 and 15;
// - the low four bits of the next hash are those of ((hash & 15) ^ b) x 3
//   (the prime is 3 modulo 16): a chain of its own, one XOR and one
//   multiplication by 3 a byte, in a 32-bit word whose low four bits are
//   the hash's (the bits above them never reach them);
// - four steps together are hash x P^4 + d0 x P^4 + d1 x P^3 + d2 x P^2 +
//   d3 x P: one multiplication in the hash's chain for four bytes.
std::uint64_t fnv1a_bytes(std::uint64_t hash, const std::uint8_t* bytes, std::size_t n) {
  constexpr std::uint64_t P1 = FNV_PRIME;
  constexpr std::uint64_t P2 = P1 * P1;
  constexpr std::uint64_t P3 = P2 * P1;
  constexpr std::uint64_t P4 = P3 * P1;
  std::uint64_t any_bits = 0;  // the OR of all the bytes, a word at a time
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + i, sizeof word);
    any_bits |= word;
  }
  for (; i < n; ++i) any_bits |= bytes[i];
  i = 0;
  if ((any_bits & 0xF0F0F0F0F0F0F0F0ULL) == 0) {
    auto low0 = static_cast<std::uint32_t>(hash);  // low_k: low bits as of byte k
    auto d = [](std::uint32_t x, std::uint32_t low) {
      return static_cast<std::uint64_t>(static_cast<std::int64_t>(x & 15) - static_cast<std::int64_t>(low & 15));
    };
    for (; i + 4 <= n; i += 4) {
      const std::uint32_t x0 = low0 ^ bytes[i];
      const std::uint32_t low1 = x0 * 3;
      const std::uint32_t x1 = low1 ^ bytes[i + 1];
      const std::uint32_t low2 = x1 * 3;
      const std::uint32_t x2 = low2 ^ bytes[i + 2];
      const std::uint32_t low3 = x2 * 3;
      const std::uint32_t x3 = low3 ^ bytes[i + 3];
      hash = hash * P4 + (d(x0, low0) * P4 + d(x1, low1) * P3 + d(x2, low2) * P2 + d(x3, low3) * P1);
      low0 = x3 * 3;
    }
  }
  for (; i < n; ++i) hash = fnv1a(hash, bytes[i]);
  return hash;
}

// FNV-1a from `hash` on over the pixels of plane bytes [from, to) of
// `picture`, made a few hundred at a time.
std::uint64_t fnv1a_of_planes(std::uint64_t hash, const platform::PlaneCapture& picture, std::size_t from,
                              std::size_t to) {
  constexpr std::size_t BLOCK = 32;  // plane bytes
  const auto& planes = picture.planes;
  std::array<std::uint8_t, 8 * BLOCK> pixels;
  for (std::size_t at = from; at < to; at += BLOCK) {
    const std::size_t n = std::min(BLOCK, to - at);
    platform::expand_plane_bytes(&planes[0][at], &planes[1][at], &planes[2][at], &planes[3][at], n, pixels.data());
    hash = fnv1a_bytes(hash, pixels.data(), 8 * n);
  }
  return hash;
}

#if defined(__SSE2__)

// Sixteen pictures hashed side by side, straight from their planes.
//
// For a byte b below 16 (a colour index) FNV-1a's step h' = (h ^ b) x P
// (P the prime) comes apart. Write the hash as h = c + l, l its low four bits and c the
// rest (a multiple of 16). Then h ^ b = c + x with x = l ^ b, and
//   h' = c x P + x x P.
// c x P is a multiple of 16 and P is 3 modulo 16, so the low four bits of
// h' are l' = 3x mod 16, and x = 11 l' mod 16 (3 x 11 = 33 = 1 mod 16) is
// known from l' alone. So
//   l' = 3 (l ^ b) mod 16            (the 4-bit chain)
//   c' = c x P + G(l'),  G(l') = x P - l'   (the 64-bit chain)
// and the hash after the last pixel is c + l. Two pixels on, the 64-bit
// chain is c'' = c x P^2 + (G(l') x P + G(l'')), and the term in brackets
// depends only on the x of the two pixels: 8 bits, a table of 256 words.
// Eight pixels (a plane byte) on, it is c x P^8 plus four such terms times
// P^6, P^4, P^2 and 1: four table look-ups and one multiplication.
//
// The 4-bit chain of each pixel waits for the one before, so sixteen
// pictures run it together, one in each byte of a vector (an XOR and two
// additions a pixel for all sixteen; the bits above the low four are left
// to hold anything, as they never reach the low four). The pictures' plane
// bytes are transposed eight at a time so that a vector holds the same
// plane byte of every picture, and each plane byte's eight pixels are made
// in the vectors' bytes two at a time (two 4-bit colour indices a byte, by
// swapping bit groups between the planes). The 8-bit pair indices go back
// to the pictures' own order, four to a 32-bit word, for the 64-bit chains,
// which run four pictures at a time so that their multiplications overlap.
constexpr std::size_t LANES = PICTURE_HASH_LANES;
static_assert(LANES == 16, "a vector of bytes holds sixteen pictures");

struct PairTerms {
  // [r][x << 4 | x2]: (G(3x mod 16) x P + G(3x2 mod 16)) x P^(6 - 2r), the
  // term of the r-th pair of pixels of a plane byte.
  std::array<std::array<std::uint64_t, 256>, 4> at{};
};

const PairTerms& pair_terms() {
  static const PairTerms terms = [] {
    PairTerms t;
    const auto g = [](std::uint64_t x) { return x * FNV_PRIME - ((3 * x) & 15); };
    for (std::uint64_t z = 0; z < 256; ++z) {
      std::uint64_t term = g(z >> 4) * FNV_PRIME + g(z & 15);
      for (std::size_t r = 4; r-- > 0;) {
        t.at[r][z] = term;
        term *= FNV_PRIME * FNV_PRIME;
      }
    }
    return t;
  }();
  return terms;
}

// Eight bytes of each of sixteen rows, the same eight of every row, as
// eight vectors: columns[t] holds byte t of row j in its byte j. Row j and
// row j + 8 are interleaved, then the results four apart, three times.
// (Plain arrays: a vector type loses its alignment as a template argument.)
void transpose_rows(const std::array<const std::uint8_t*, 16>& rows, __m128i (&columns)[8]) {
  __m128i a[8];
#pragma GCC unroll 8
  for (std::size_t i = 0; i < 8; ++i) {
    a[i] = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows[i])),
                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows[i + 8])));
  }
#pragma GCC unroll 3
  for (int round = 0; round < 3; ++round) {
    __m128i b[8];
#pragma GCC unroll 4
    for (std::size_t i = 0; i < 4; ++i) {
      b[2 * i] = _mm_unpacklo_epi8(a[i], a[i + 4]);
      b[2 * i + 1] = _mm_unpackhi_epi8(a[i], a[i + 4]);
    }
    std::copy(std::begin(b), std::end(b), std::begin(a));
  }
  std::copy(std::begin(a), std::end(a), std::begin(columns));
}

// Swaps the bits of y under `mask` with those of x under mask << shift
// (within each byte).
template <int SHIFT>
void swap_bits(__m128i& x, __m128i& y, std::uint8_t mask) {
  const __m128i t = _mm_and_si128(_mm_xor_si128(_mm_srli_epi16(x, SHIFT), y), _mm_set1_epi8(static_cast<char>(mask)));
  y = _mm_xor_si128(y, t);
  x = _mm_xor_si128(x, _mm_slli_epi16(t, SHIFT));
}

// Four steps of the 64-bit chains of four pictures: words[k] holds the
// pair indices (four to a word, as made below) of a plane byte of each
// picture, the pictures from `lane` on.
inline void chain_steps(const PairTerms& terms, const std::array<std::uint32_t, PICTURE_HASH_LANES>* words,
                        std::size_t lane, std::uint64_t* c) {
  constexpr std::uint64_t P2 = FNV_PRIME * FNV_PRIME;
  constexpr std::uint64_t P8 = P2 * P2 * P2 * P2;
  const auto& t0 = terms.at[0];
  const auto& t1 = terms.at[1];
  const auto& t2 = terms.at[2];
  const auto& t3 = terms.at[3];
  const auto step = [&](std::uint64_t h, std::uint32_t w) {
    return h * P8 + (t0[w & 255] + t1[(w >> 8) & 255]) + (t2[(w >> 16) & 255] + t3[w >> 24]);
  };
  std::uint64_t c0 = c[lane];
  std::uint64_t c1 = c[lane + 1];
  std::uint64_t c2 = c[lane + 2];
  std::uint64_t c3 = c[lane + 3];
#pragma GCC unroll 4
  for (std::size_t k = 0; k < 4; ++k) {
    c0 = step(c0, words[k][lane]);
    c1 = step(c1, words[k][lane + 1]);
    c2 = step(c2, words[k][lane + 2]);
    c3 = step(c3, words[k][lane + 3]);
  }
  c[lane] = c0;
  c[lane + 1] = c1;
  c[lane + 2] = c2;
  c[lane + 3] = c3;
}

// The hashes of the sixteen pictures, which are the same in their first
// `from` plane bytes (a multiple of eight) and whose FNV-1a over those
// pixels is `start`.
void sixteen_plane_hashes(const std::array<const platform::PlaneCapture*, LANES>& pictures, std::size_t from,
                          std::uint64_t start, std::array<std::uint64_t, LANES>& hashes) {
  constexpr std::size_t BYTES = platform::PlaneCapture::BYTES;
  static_assert(BYTES % 8 == 0);
  if (from >= BYTES) {
    hashes.fill(start);
    return;
  }
  const PairTerms& terms = pair_terms();
  const __m128i high_nibbles = _mm_set1_epi8(static_cast<char>(0xF0));
  const __m128i low_nibbles = _mm_set1_epi8(0x0F);
  __m128i low = _mm_set1_epi8(static_cast<char>(start & 15));  // l of each picture
  alignas(64) std::array<std::uint64_t, LANES> c;              // c of each picture
  c.fill(start & ~std::uint64_t{15});
  // The pair indices of eight plane bytes: [plane byte][picture], the first
  // pair in the low byte. While the vector part makes those of the next
  // eight plane bytes (next_pairs), the 64-bit chains take these, a quarter
  // of the pictures at a time between two plane bytes of the vector part,
  // so that the integer and the vector units work in the same stretch of
  // code (as two loops, one after the other, each unit waited for the other).
  alignas(64) std::array<std::array<std::array<std::uint32_t, LANES>, 8>, 2> pair_blocks;
  auto* pairs = pair_blocks[0].data();
  auto* next_pairs = pair_blocks[1].data();
  for (std::size_t at = from; at < BYTES; at += 8) {
    // The pictures' 64 rows of plane bytes are more streams than the
    // processor's prefetcher follows, and the screen log's slots (2.6 MB)
    // are out of this core's caches by the time they are hashed: each line
    // is asked for ahead, once a line. (28 us a picture against 32-33 us on
    // pictures out of the caches; 0.5 us more where they are in them.)
    constexpr std::size_t AHEAD = 512;  // bytes
    if (at % 64 == 0 && at + AHEAD < BYTES) {
      for (std::size_t p = 0; p < 4; ++p) {
        for (std::size_t j = 0; j < LANES; ++j) {
          _mm_prefetch(reinterpret_cast<const char*>(pictures[j]->planes[p].data() + at + AHEAD), _MM_HINT_T0);
        }
      }
    }
    // planes[p][t]: byte at + t of plane p of every picture.
    __m128i planes[4][8];
    for (std::size_t p = 0; p < 4; ++p) {
      std::array<const std::uint8_t*, LANES> rows;
      for (std::size_t j = 0; j < LANES; ++j) rows[j] = pictures[j]->planes[p].data() + at;
      transpose_rows(rows, planes[p]);
    }
    for (std::size_t t = 0; t < 8; ++t) {
      // The eight plane bytes before (whose indices pairs holds) for four
      // pictures, half of them.
      if (at > from) chain_steps(terms, &pairs[4 * (t & 1)], 4 * (t >> 1), c.data());
      // Pixel k of the byte is bit 7 - k of each plane. Swapping single
      // bits between planes 3 and 2 (and 1 and 0) pairs them up, then
      // pairs of bits, then nibbles: pair[i] holds pixel 2i in its high
      // nibble and pixel 2i + 1 in its low one, plane p as bit p.
      __m128i p3 = planes[3][t];
      __m128i p2 = planes[2][t];
      __m128i p1 = planes[1][t];
      __m128i p0 = planes[0][t];
      swap_bits<1>(p2, p3, 0x55);  // p3: the even pixels' planes 3, 2; p2: the odd ones'
      swap_bits<1>(p0, p1, 0x55);  // p1: the even pixels' planes 1, 0; p0: the odd ones'
      swap_bits<2>(p1, p3, 0x33);  // p3: pixels 0, 4 and 2, 6 of the even ones (planes 3 to 0)
      swap_bits<2>(p0, p2, 0x33);  // p2: the same of the odd ones
      swap_bits<4>(p2, p3, 0x0F);  // p3: pixels 0, 1; p2: pixels 4, 5
      swap_bits<4>(p0, p1, 0x0F);  // p1: pixels 2, 3; p0: pixels 6, 7
      const __m128i pair[4] = {p3, p1, p2, p0};
      __m128i index[4];
#pragma GCC unroll 4
      for (std::size_t i = 0; i < 4; ++i) {
        // The 4-bit chain over the two pixels; the index is their x.
        const __m128i x = _mm_xor_si128(low, _mm_srli_epi16(pair[i], 4));
        const __m128i low1 = _mm_add_epi8(_mm_add_epi8(x, x), x);
        const __m128i x2 = _mm_xor_si128(low1, pair[i]);
        low = _mm_add_epi8(_mm_add_epi8(x2, x2), x2);
        index[i] = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(x, 4), high_nibbles), _mm_and_si128(x2, low_nibbles));
      }
      // The four indices of each picture into one word.
      const __m128i a_low = _mm_unpacklo_epi8(index[0], index[1]);
      const __m128i a_high = _mm_unpackhi_epi8(index[0], index[1]);
      const __m128i b_low = _mm_unpacklo_epi8(index[2], index[3]);
      const __m128i b_high = _mm_unpackhi_epi8(index[2], index[3]);
      auto* out = reinterpret_cast<__m128i*>(next_pairs[t].data());
      _mm_store_si128(out, _mm_unpacklo_epi16(a_low, b_low));
      _mm_store_si128(out + 1, _mm_unpackhi_epi16(a_low, b_low));
      _mm_store_si128(out + 2, _mm_unpacklo_epi16(a_high, b_high));
      _mm_store_si128(out + 3, _mm_unpackhi_epi16(a_high, b_high));
    }
    std::swap(pairs, next_pairs);
  }
  // The last eight plane bytes.
  for (std::size_t t = 0; t < 8; ++t) chain_steps(terms, &pairs[4 * (t & 1)], 4 * (t >> 1), c.data());
  alignas(16) std::array<std::uint8_t, LANES> last_low;
  _mm_store_si128(reinterpret_cast<__m128i*>(last_low.data()), low);
  for (std::size_t j = 0; j < LANES; ++j) hashes[j] = c[j] + (last_low[j] & 15);
}

// How many plane bytes from the first all `pictures` have the same in every
// plane: their pixels up to 8 x that are the same, and so are their hashes'
// states there.
std::size_t common_plane_bytes(std::span<const platform::PlaneCapture* const> pictures) {
  std::size_t same = platform::PlaneCapture::BYTES;
  const platform::PlaneCapture& first = *pictures[0];
  for (const platform::PlaneCapture* picture : pictures.subspan(1)) {
    for (std::size_t p = 0; p < 4 && same > 0; ++p) {
      const std::uint8_t* a = first.planes[p].data();
      const std::uint8_t* b = picture->planes[p].data();
      std::size_t at = 0;
      // Eight bytes at a time up to the first that differs.
      for (; at + 8 <= same; at += 8) {
        std::uint64_t x;
        std::uint64_t y;
        std::memcpy(&x, a + at, sizeof x);
        std::memcpy(&y, b + at, sizeof y);
        if (x != y) {
          static_assert(std::endian::native == std::endian::little, "the lowest byte comes first");
          at += static_cast<std::size_t>(std::countr_zero(x ^ y)) / 8;
          break;
        }
      }
      while (at < same && a[at] == b[at]) ++at;
      same = std::min(same, at);
    }
  }
  return same;
}

#endif

// The planes whose pixels are `pixels` (every one below 16): bit 7 - k of
// byte a of plane p is bit p of pixel 8a + k. Eight pixels at a time: bit p
// of each of their bytes, moved to bit 0, then one multiplication gathers
// byte k's bit into bit 63 - k (no two of its products meet, so nothing
// carries).
void planes_of(const Pixels& pixels, platform::PlaneCapture& out) {
  constexpr std::uint64_t LOW_BITS = 0x0101010101010101ULL;
  constexpr std::uint64_t GATHER = 0x8040201008040201ULL;
  for (std::size_t a = 0; a < platform::PlaneCapture::BYTES; ++a) {
    std::uint64_t word = 0;  // pixel k in byte k
    for (std::size_t k = 8; k-- > 0;) word = word << 8 | pixels[8 * a + k];
    for (std::size_t p = 0; p < 4; ++p)
      out.planes[p][a] = static_cast<std::uint8_t>(((word >> p) & LOW_BITS) * GATHER >> 56);
  }
}

}  // namespace

std::uint64_t textbook_fnv1a(const std::uint8_t* bytes, std::size_t n) {
  std::uint64_t hash = FNV_OFFSET;
  for (std::size_t i = 0; i < n; ++i) hash = (hash ^ bytes[i]) * FNV_PRIME;
  return hash;
}

void picture_hashes(std::span<const Pixels* const> pictures, std::span<std::uint64_t> hashes) {
  // Pictures of colour indices go through their planes; a picture with a
  // byte of 16 or more has no planes and takes the one-picture way.
  std::vector<const platform::PlaneCapture*> lanes;
  std::vector<std::size_t> which;
  std::vector<std::unique_ptr<platform::PlaneCapture>> planes;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const Pixels& pixels = *pictures[i];
    if (std::any_of(pixels.begin(), pixels.end(), [](std::uint8_t b) { return b >= 16; })) {
      hashes[i] = fnv1a_bytes(FNV_OFFSET, pixels.data(), pixels.size());
      continue;
    }
    planes.push_back(std::make_unique<platform::PlaneCapture>());
    planes_of(pixels, *planes.back());
    lanes.push_back(planes.back().get());
    which.push_back(i);
  }
  std::vector<std::uint64_t> out(lanes.size());
  plane_picture_hashes(lanes, out);
  for (std::size_t k = 0; k < which.size(); ++k) hashes[which[k]] = out[k];
}

void plane_picture_hashes(std::span<const platform::PlaneCapture* const> pictures, std::span<std::uint64_t> hashes) {
  for (std::size_t first = 0; first < pictures.size(); first += PICTURE_HASH_LANES) {
    const std::size_t count = std::min(PICTURE_HASH_LANES, pictures.size() - first);
#if defined(__SSE2__)
    // Lanes left over repeat the first picture.
    std::array<const platform::PlaneCapture*, LANES> lanes{};
    for (std::size_t i = 0; i < LANES; ++i) lanes[i] = pictures[first + (i < count ? i : 0)];
    // The pictures of a batch follow each other on the screen, and often
    // the top of the screen stays as it was: the part they all have the
    // same is hashed once, for one picture, and the lanes start after it.
    // (A stretch of the kernel costs sixteen pictures' worth whatever the
    // lanes hold, so this pays from a stretch of one picture on.)
    const std::size_t from = common_plane_bytes(pictures.subspan(first, count)) / 8 * 8;
    const std::uint64_t start = fnv1a_of_planes(FNV_OFFSET, *lanes[0], 0, from);
    std::array<std::uint64_t, LANES> out{};
    sixteen_plane_hashes(lanes, from, start, out);
    std::copy_n(out.begin(), count, hashes.begin() + static_cast<std::ptrdiff_t>(first));
#else
    // One picture at a time.
    for (std::size_t i = first; i < first + count; ++i) {
      hashes[i] = fnv1a_of_planes(FNV_OFFSET, *pictures[i], 0, platform::PlaneCapture::BYTES);
    }
#endif
  }
}

std::uint64_t text_page_hash(const TextPage& cells) {
  std::uint64_t hash = FNV_OFFSET;
  for (std::uint16_t cell : cells) {
    hash = fnv1a(hash, static_cast<std::uint8_t>(cell & 0xFF));
    hash = fnv1a(hash, static_cast<std::uint8_t>(cell >> 8));
  }
  return hash;
}

std::uint64_t screen_hash(const platform::ScreenCapture& capture) {
  if (capture.mode == platform::VideoMode::text_80x25) return text_page_hash(capture.text);
  return fnv1a_bytes(FNV_OFFSET, capture.pixels.data(), capture.pixels.size());
}

IndexedPicture render_screen(const platform::ScreenCapture& capture) {
  IndexedPicture picture;
  for (std::size_t i = 0; i < 16; ++i) picture.palette.push_back(platform::ega_colour_to_rgb(capture.palette[i]));
  if (capture.mode == platform::VideoMode::graphics_320x200) {
    picture.width = 320;
    picture.height = 200;
    picture.indices.assign(capture.pixels.begin(), capture.pixels.end());
    return picture;
  }
  picture.width = platform::TEXT_COLUMNS * 8;
  picture.height = platform::TEXT_ROWS * 16;
  picture.indices.resize(picture.width * picture.height);
  // Each glyph row's 8 pixels at once: its bits spread to whole bytes (the
  // leftmost pixel is bit 7, the first byte in memory), then ink where a
  // byte is set, background where not. The text screen is the first picture
  // a run writes (--frames), so this is on the way to the first frame.
  static_assert(std::endian::native == std::endian::little, "the spread bytes are stored lowest first");
  static constexpr std::array<std::uint64_t, 256> SPREAD = [] {
    std::array<std::uint64_t, 256> table{};
    for (std::size_t bits = 0; bits < 256; ++bits) {
      for (std::size_t x = 0; x < 8; ++x) {
        if ((bits & (0x80u >> x)) != 0) table[bits] |= std::uint64_t{0xFF} << (8 * x);
      }
    }
    return table;
  }();
  constexpr std::uint64_t EVERY_BYTE = 0x0101010101010101u;
  for (int row = 0; row < platform::TEXT_ROWS; ++row) {
    for (int column = 0; column < platform::TEXT_COLUMNS; ++column) {
      const std::uint16_t cell = capture.text[static_cast<std::size_t>(row * platform::TEXT_COLUMNS + column)];
      const auto& glyph = FONT_8X16[cell & 0xFF];
      const bool cursor_here = row == capture.cursor_row && column == capture.cursor_column;
      // The text cursor: the two lines near the bottom of its cell, in colour 7.
      const std::uint64_t ink = EVERY_BYTE * (cursor_here ? 7u : (cell >> 8) & 0x0Fu);
      const std::uint64_t background = EVERY_BYTE * ((cell >> 12) & 0x07u);
      std::uint8_t* out = picture.indices.data() + static_cast<std::size_t>(row) * 16 * picture.width +
                          static_cast<std::size_t>(column) * 8;
      for (std::size_t y = 0; y < 16; ++y, out += picture.width) {
        const std::uint8_t bits = cursor_here && (y == 13 || y == 14) ? std::uint8_t{0xFF} : glyph[y];
        const std::uint64_t mask = SPREAD[bits];
        const std::uint64_t pixels = (ink & mask) | (background & ~mask);
        std::memcpy(out, &pixels, sizeof pixels);
      }
    }
  }
  return picture;
}

bool ScreenWatcher::changed(const platform::ScreenCapture& capture) {
  // Comparing the picture bytes with the last ones costs a small part of
  // hashing them; only a picture that differs is hashed again.
  const bool text = capture.mode == platform::VideoMode::text_80x25;
  const bool same_picture =
      have_picture_ && picture_mode_ == capture.mode &&
      (text ? std::equal(capture.text.begin(), capture.text.end(), text_.begin(), text_.end())
            : std::equal(capture.pixels.begin(), capture.pixels.end(), pixels_.begin(), pixels_.end()));
  // hash_ is always the hash of the bytes kept.
  std::uint64_t hash = hash_;
  if (!same_picture) {
    if (hashing_) hash = screen_hash(capture);
    have_picture_ = true;
    picture_mode_ = capture.mode;
    if (text) {
      text_.assign(capture.text.begin(), capture.text.end());
    } else {
      pixels_.assign(capture.pixels.begin(), capture.pixels.end());
    }
  }
  // With hashes, the hash decides (as the screen log has it); without, the
  // bytes do.
  const bool same_bytes = hashing_ ? hash == hash_ : same_picture;
  if (seen_any_ && same_bytes && capture.start_address == start_ && capture.palette == palette_ &&
      capture.mode == mode_) {
    return false;
  }
  seen_any_ = true;
  hash_ = hash;
  start_ = capture.start_address;
  palette_ = capture.palette;
  mode_ = capture.mode;
  return true;
}

std::string screen_log_line(double seconds, const platform::ScreenCapture& capture, std::uint64_t hash) {
  return screen_log_line(seconds, capture.start_address, capture.palette, hash);
}

std::string screen_log_line(double seconds, std::uint16_t start_address, const platform::Palette& palette,
                            std::uint64_t hash) {
  static constexpr char HEX[] = "0123456789abcdef";
  char head[64];
  std::snprintf(head, sizeof head, "%.6f %04x ", seconds, start_address);
  std::string line = head;
  for (std::uint8_t v : palette) {
    line += HEX[v >> 4];
    line += HEX[v & 15];
  }
  line += ' ';
  for (int shift = 60; shift >= 0; shift -= 4) line += HEX[(hash >> shift) & 15];
  return line;
}

}  // namespace flipbook::common
