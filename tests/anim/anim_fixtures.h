// Hand-made fixtures for the animation decoder tests: byte builders, a packer
// for the backwards bit stream, generators of random valid frame data, and a
// slow pixel-level reference decoder written straight from the format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "anim/encodings.h"
#include "anim/frame_buffer.h"
#include "anim/mirror.h"

namespace flipbook::anim::fixtures {

using Bytes = std::vector<std::uint8_t>;

const DecodeTables& tables();

// Byte building.
void append(Bytes& out, std::initializer_list<int> values);
void append(Bytes& out, const Bytes& more);
void append_be16(Bytes& out, unsigned value);

// A FrameBuffer on the heap of its own, so that AddressSanitizer sees any
// store past its end.
std::unique_ptr<FrameBuffer> make_buffer(std::uint8_t fill = 0);
std::unique_ptr<FrameBuffer> make_random_buffer(std::mt19937& rng);

// The first differing byte of two buffers as "plane p row r column c: a vs b",
// or "" when they are equal.
std::string first_difference(const FrameBuffer& a, const FrameBuffer& b);

// Pixel x becomes pixel 351 - x; rows and planes stay.
FrameBuffer mirror_image(const FrameBuffer& buffer);

// ---------------------------------------------------------------------------
// The backwards bit stream of packed chunks. Bits are given in the order the
// unpacker takes them; `pack` lays them out in words from the end of the data
// towards its start, the first word holding `first_word_bits` (0 to 15) data
// bits below its marker bit. Unused bits of the last word are 0.
class BitStream {
 public:
  void bit(unsigned b) { bits_.push_back(static_cast<std::uint8_t>(b & 1U)); }
  // A field of n bits, most significant first.
  void field(unsigned value, unsigned n);
  // Token forms. Literal values are given in the order they are produced,
  // that is from the end of the output backwards; 1 to 264 of them.
  void literals(const Bytes& values);
  // A copy of 2, 3, 4 or 5 to 260 bytes, each from `offset` bytes behind it.
  void copy(unsigned length, unsigned offset);
  Bytes pack(unsigned first_word_bits = 15) const;
  std::size_t size() const { return bits_.size(); }

 private:
  std::vector<std::uint8_t> bits_;
};

// The unpacker written straight from the format, one bit and one byte at a
// time: the stream's bits listed first (the first word's data bits below its
// marker, then every whole word's 16, from the end of the data backwards),
// then each token read field by field and carried out byte by byte. Any
// field past the last bit, an offset of 0, a copy from at or past the end of
// the output and a token longer than the output left stop it with
// `malformed`, keeping what it produced (a literal run's values up to the
// bit that was missing). For comparing anim::unpack with, on any input.
bool reference_unpack(const Bytes& packed, Bytes& out);

// ---------------------------------------------------------------------------
// Random valid frame data: every count, row and column inside the limits,
// the data complete and nothing after it. Structured enough that runs, fills,
// skips and literals all appear.
Bytes random_frame_data(std::uint8_t method, std::mt19937& rng);

// ---------------------------------------------------------------------------
// The reference decoder. It works on pixels: a byte stored at (plane, row,
// byte column) sets bit `plane` of the eight pixels 8c to 8c + 7, bit 7 of the
// byte the leftmost; in mirrored form each of those pixels x lands on
// 351 - x instead. It reads its data with bounds-checked access and is only
// meant for valid data.
struct ReferenceResult {
  std::size_t bytes_read = 0;
  std::size_t bytes_written = 0;
};
ReferenceResult reference_decode(std::uint8_t method, const Bytes& data, FrameBuffer& target,
                                 const FrameBuffer& background, FrameBuffer& draw, bool mirrored);

// The same for the cell lists and the column encodings on any data, damaged
// or not, following the decoders' rules for bad data: a cell, a run head, a
// fill or a literal row cut short by the end of the data is not drawn and
// ends the decode; stores past row 239 or column 43 are dropped with their
// bytes read; a column byte outside 00h-2Bh and 80h-ABh ends a cell list.
ReferenceResult reference_decode_any(std::uint8_t method, const Bytes& data, FrameBuffer& target,
                                     const FrameBuffer& background, FrameBuffer& draw, bool mirrored);

inline constexpr std::uint8_t ALL_METHODS[] = {0x82, 0x81, 0x83, 0xA0, 0xB0, 0x03, 0x02};

}  // namespace flipbook::anim::fixtures
