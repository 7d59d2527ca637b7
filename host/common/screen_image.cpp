#include "common/screen_image.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>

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

constexpr std::size_t HASH_BLOCK = 256;  // bytes of each picture per round of the two steps below
using LaneBlocks = std::array<const std::uint8_t*, PICTURE_HASH_LANES>;

#if defined(__SSE2__)

// Many pictures side by side. For a byte b below 16, FNV-1a's step
// h' = (h ^ b) x P is h' = (h + e) x P with e = (l ^ b) - l, l the low four
// bits of h, and the low four bits follow a chain of their own:
// l' = ((l ^ b) x 3) mod 16. So over a picture of n bytes
//   h_n = h_0 x P^n + sum over k of e_k x P^(n - k),
// where the e_k come from the 4-bit chain alone.
//
// Each of the sixteen pictures is a lane of a 16-byte vector: sixteen rows
// of sixteen bytes, one from each picture, are transposed so that a vector
// holds one byte position of every picture, and the 4-bit chains of all
// sixteen run together (an XOR, a subtraction and a multiplication by 3
// for sixteen bytes). Two neighbouring e, each between -15 and 15, make a
// 10-bit index; four such pairs, looked up in tables that hold each pair's
// term times P^2, P^4 and P^6, take the 64-bit hash eight bytes on with one
// multiplication (by P^8).
constexpr std::size_t PAIR_INDICES = 1024;  // (e0 + 16) << 5 | (e1 + 16)

struct PairTerms {
  // [r][index]: (e0 x P^2 + e1 x P) x P^(2r), the term of the pair that
  // stands r pairs before the end of a group of four.
  std::array<std::array<std::uint64_t, PAIR_INDICES>, 4> by_place{};
};

const PairTerms& pair_terms() {
  static const PairTerms terms = [] {
    PairTerms t;
    constexpr std::uint64_t P2 = FNV_PRIME * FNV_PRIME;
    for (std::uint32_t u0 = 0; u0 < 32; ++u0) {
      for (std::uint32_t u1 = 0; u1 < 32; ++u1) {
        const auto e0 = static_cast<std::uint64_t>(static_cast<std::int64_t>(u0) - 16);
        const auto e1 = static_cast<std::uint64_t>(static_cast<std::int64_t>(u1) - 16);
        std::uint64_t term = e0 * P2 + e1 * FNV_PRIME;
        for (auto& place : t.by_place) {
          place[u0 << 5 | u1] = term;
          term *= P2;
        }
      }
    }
    return t;
  }();
  return terms;
}

// rows[j] becomes column j: after four rounds of interleaving row i with
// row i + 8, vector t holds byte t of each of the sixteen rows.
// (Plain arrays: a vector type loses its alignment as a template argument.)
void interleave_halves(const __m128i (&in)[16], __m128i (&out)[16]) {
  for (std::size_t i = 0; i < 8; ++i) {
    out[2 * i] = _mm_unpacklo_epi8(in[i], in[i + 8]);
    out[2 * i + 1] = _mm_unpackhi_epi8(in[i], in[i + 8]);
  }
}

// Sixteen pictures of N bytes, HASH_BLOCK bytes of each at a time:
// fetch(at, blocks) points blocks[j] at bytes at to at + HASH_BLOCK of
// picture j. Returns false when a byte of 16 or more is among them (the
// hashes are then not FNV-1a's: the caller hashes them the plain way).
template <typename Fetch>
bool sixteen_picture_hashes(Fetch fetch, std::array<std::uint64_t, PICTURE_HASH_LANES>& hashes) {
  constexpr std::size_t N = std::tuple_size_v<Pixels>;
  constexpr std::size_t BLOCK = HASH_BLOCK;
  static_assert(N % BLOCK == 0 && BLOCK % 16 == 0);
  constexpr std::uint64_t P8 =
      FNV_PRIME * FNV_PRIME * FNV_PRIME * FNV_PRIME * FNV_PRIME * FNV_PRIME * FNV_PRIME * FNV_PRIME;
  const PairTerms& terms = pair_terms();
  // Keeps every index inside the tables even for a byte of 16 or more
  // (whose lane is then taken again the plain way).
  const __m128i five_bits = _mm_set1_epi8(31);
  const __m128i sixteen = _mm_set1_epi8(16);
  const __m128i zero = _mm_setzero_si128();
  __m128i low = _mm_set1_epi8(static_cast<char>(FNV_OFFSET & 15));  // l of each lane
  __m128i any_bits = zero;                                          // the OR of all the bytes
  hashes.fill(FNV_OFFSET);
  // The pair indices of one block: [pair][lane].
  alignas(16) std::array<std::array<std::uint16_t, PICTURE_HASH_LANES>, BLOCK / 2> index{};
  LaneBlocks pictures{};
  for (std::size_t at = 0; at < N; at += BLOCK) {
    fetch(at, pictures);
    // The 4-bit chains, sixteen bytes of each picture at a time.
    for (std::size_t sub = 0; sub < BLOCK; sub += 16) {
      // Rows of sixteen bytes become columns: after four rounds of
      // interleaving row i with row i + 8, v[t] holds byte t of every
      // picture.
      __m128i v[16];
      __m128i w[16];
      for (std::size_t j = 0; j < 16; ++j) {
        v[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pictures[j] + sub));
        any_bits = _mm_or_si128(any_bits, v[j]);
      }
      interleave_halves(v, w);
      interleave_halves(w, v);
      interleave_halves(v, w);
      interleave_halves(w, v);
      for (std::size_t t = 0; t < 16; t += 2) {
        __m128i u[2];  // e + 16 of bytes t and t + 1
        for (std::size_t s = 0; s < 2; ++s) {
          // Only the low four bits of `low` are the chain's: the bits above
          // cancel in x - low and never reach the low four in 3x.
          const __m128i x = _mm_xor_si128(low, v[t + s]);
          u[s] = _mm_and_si128(_mm_add_epi8(_mm_sub_epi8(x, low), sixteen), five_bits);
          low = _mm_add_epi8(_mm_add_epi8(x, x), x);
        }
        const __m128i first =
            _mm_or_si128(_mm_slli_epi16(_mm_unpacklo_epi8(u[0], zero), 5), _mm_unpacklo_epi8(u[1], zero));
        const __m128i second =
            _mm_or_si128(_mm_slli_epi16(_mm_unpackhi_epi8(u[0], zero), 5), _mm_unpackhi_epi8(u[1], zero));
        auto* out = index[(sub + t) / 2].data();
        _mm_store_si128(reinterpret_cast<__m128i*>(out), first);
        _mm_store_si128(reinterpret_cast<__m128i*>(out + 8), second);
      }
    }
    // The 64-bit chains, four lanes at a time so that their multiplications
    // overlap.
    const auto& t3 = terms.by_place[3];
    const auto& t2 = terms.by_place[2];
    const auto& t1 = terms.by_place[1];
    const auto& t0 = terms.by_place[0];
    for (std::size_t lane = 0; lane < PICTURE_HASH_LANES; lane += 4) {
      std::uint64_t h0 = hashes[lane];
      std::uint64_t h1 = hashes[lane + 1];
      std::uint64_t h2 = hashes[lane + 2];
      std::uint64_t h3 = hashes[lane + 3];
      for (std::size_t p = 0; p < BLOCK / 2; p += 4) {
        const auto& a = index[p];
        const auto& b = index[p + 1];
        const auto& c = index[p + 2];
        const auto& d = index[p + 3];
        h0 = h0 * P8 + (t3[a[lane]] + t2[b[lane]]) + (t1[c[lane]] + t0[d[lane]]);
        h1 = h1 * P8 + (t3[a[lane + 1]] + t2[b[lane + 1]]) + (t1[c[lane + 1]] + t0[d[lane + 1]]);
        h2 = h2 * P8 + (t3[a[lane + 2]] + t2[b[lane + 2]]) + (t1[c[lane + 2]] + t0[d[lane + 2]]);
        h3 = h3 * P8 + (t3[a[lane + 3]] + t2[b[lane + 3]]) + (t1[c[lane + 3]] + t0[d[lane + 3]]);
      }
      hashes[lane] = h0;
      hashes[lane + 1] = h1;
      hashes[lane + 2] = h2;
      hashes[lane + 3] = h3;
    }
  }
  return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(any_bits, _mm_set1_epi8(-16)), zero)) == 0xFFFF;
}

#endif

}  // namespace

void picture_hashes(std::span<const Pixels* const> pictures, std::span<std::uint64_t> hashes) {
#if defined(__SSE2__)
  if (!pictures.empty() && pictures.size() <= PICTURE_HASH_LANES) {
    // Lanes left over repeat the first picture.
    LaneBlocks lanes{};
    for (std::size_t i = 0; i < PICTURE_HASH_LANES; ++i) {
      lanes[i] = (i < pictures.size() ? pictures[i] : pictures[0])->data();
    }
    std::array<std::uint64_t, PICTURE_HASH_LANES> out{};
    const auto fetch = [&lanes](std::size_t at, LaneBlocks& blocks) {
      for (std::size_t i = 0; i < PICTURE_HASH_LANES; ++i) blocks[i] = lanes[i] + at;
    };
    if (sixteen_picture_hashes(fetch, out)) {
      std::copy_n(out.begin(), pictures.size(), hashes.begin());
      return;
    }
  }
#endif
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    hashes[i] = fnv1a_bytes(FNV_OFFSET, pictures[i]->data(), pictures[i]->size());
  }
}

void plane_picture_hashes(std::span<const platform::PlaneCapture* const> pictures, std::span<std::uint64_t> hashes) {
  constexpr std::size_t PLANE_BLOCK = HASH_BLOCK / 8;  // plane bytes of a block of pixels
#if defined(__SSE2__)
  if (!pictures.empty() && pictures.size() <= PICTURE_HASH_LANES) {
    // Each block of each picture's pixels is made where it is hashed, in a
    // few KB that stay in the cache. Lanes left over repeat the first
    // picture. (Pixels from planes are all below 16: the vector way holds.)
    alignas(16) std::array<std::array<std::uint8_t, HASH_BLOCK>, PICTURE_HASH_LANES> pixels;
    const auto fetch = [&](std::size_t at, LaneBlocks& blocks) {
      const std::size_t from = at / 8;
      for (std::size_t i = 0; i < PICTURE_HASH_LANES; ++i) {
        if (i < pictures.size()) {
          const auto& planes = pictures[i]->planes;
          platform::expand_plane_bytes(&planes[0][from], &planes[1][from], &planes[2][from], &planes[3][from],
                                       PLANE_BLOCK, pixels[i].data());
        }
        blocks[i] = pixels[i < pictures.size() ? i : 0].data();
      }
    };
    std::array<std::uint64_t, PICTURE_HASH_LANES> out{};
    sixteen_picture_hashes(fetch, out);
    std::copy_n(out.begin(), pictures.size(), hashes.begin());
    return;
  }
#endif
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const auto& planes = pictures[i]->planes;
    std::uint64_t hash = FNV_OFFSET;
    std::array<std::uint8_t, HASH_BLOCK> pixels;
    for (std::size_t from = 0; from < platform::PlaneCapture::BYTES; from += PLANE_BLOCK) {
      platform::expand_plane_bytes(&planes[0][from], &planes[1][from], &planes[2][from], &planes[3][from], PLANE_BLOCK,
                                   pixels.data());
      hash = fnv1a_bytes(hash, pixels.data(), pixels.size());
    }
    hashes[i] = hash;
  }
}

std::uint64_t screen_hash(const platform::ScreenCapture& capture) {
  std::uint64_t hash = FNV_OFFSET;
  if (capture.mode == platform::VideoMode::text_80x25) {
    for (std::uint16_t cell : capture.text) {
      hash = fnv1a(hash, static_cast<std::uint8_t>(cell & 0xFF));
      hash = fnv1a(hash, static_cast<std::uint8_t>(cell >> 8));
    }
    return hash;
  }
  return fnv1a_bytes(hash, capture.pixels.data(), capture.pixels.size());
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
