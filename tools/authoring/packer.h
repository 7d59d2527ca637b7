// The packer for packed chunks: writes the backwards LZ77 bit stream that
// anim::unpack reads.
//
// The unpacker produces its output from the last byte towards the first, so
// the packer parses the input reversed: in that order it is a plain LZ77
// stream whose copies reach 1 to 255 bytes back (2-byte and long copies), 511
// (3-byte copies) or 1023 (4-byte copies). The packed size is
// 2 + 2 x floor(bits / 16) bytes: the first word read carries bits mod 16 data
// bits under its marker bit and every later word 16, so the fewest bits give
// the fewest bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace flipbook::authoring {

inline constexpr std::size_t PACK_MAX_SHORT_LITERALS = 8;
inline constexpr std::size_t PACK_MAX_LITERALS = 264;
inline constexpr std::size_t PACK_MIN_LONG_COPY = 5;
inline constexpr std::size_t PACK_MAX_COPY = 260;
inline constexpr std::size_t PACK_MAX_OFFSET_SHORT = 255;  // 2-byte and long copies
inline constexpr std::size_t PACK_MAX_OFFSET_3 = 511;
inline constexpr std::size_t PACK_MAX_OFFSET_4 = 1023;

// One token of a parse, in the order the unpacker reads them (the first token
// produces the last bytes of the output). A literal run has offset 0.
struct PackToken {
  std::uint16_t length = 0;  // bytes produced: literals 1-264, copies 2-260
  std::uint16_t offset = 0;  // 0 for literals, else the distance back (1-1023)

  bool is_literal() const { return offset == 0; }
  friend bool operator==(const PackToken&, const PackToken&) = default;
};

// Bits a token takes in the stream, its literal bytes included; 0 for a token
// the format cannot express.
std::size_t token_bits(const PackToken& token);

// Total bits of a parse, and the packed size in bytes it gives.
std::size_t parse_bits(std::span<const PackToken> tokens);
constexpr std::size_t packed_size_for_bits(std::size_t bits) { return 2 + 2 * (bits / 16); }

// The parse with the fewest bits this format can express for `data` (empty
// for empty data).
std::vector<PackToken> parse_optimal(std::span<const std::uint8_t> data);
// A greedy parse: at each point the longest copy worth taking, else a literal.
std::vector<PackToken> parse_greedy(std::span<const std::uint8_t> data);

// Writes a parse of `data` as packed bytes. The tokens must cover `data`
// exactly and every copy must repeat bytes that match.
std::vector<std::uint8_t> write_packed(std::span<const std::uint8_t> data, std::span<const PackToken> tokens);

// The shortest packed form of `data` (U = data.size(), at least 1); empty for
// empty data, which the format cannot carry.
std::vector<std::uint8_t> pack(std::span<const std::uint8_t> data);
// The greedy parse, packed.
std::vector<std::uint8_t> pack_greedy(std::span<const std::uint8_t> data);

// pack, with the parse's choices kept for segments of `segment` positions
// (rounded up to a power of two; pack uses 65,536). The output is the same
// for every segment length. Memory is bounded by the input's size: besides
// the output, the choices of two segments (4 bytes a position), the match
// finder's tables (under 1 MB), and a checkpoint of some 12 KB per segment
// (pack: under a fifth of the input), which is used only when the best
// parses do not meet within a segment (segments shorter than the longest
// token, 264, never let them). Exposed so that tests can cut inputs into
// many segments.
std::vector<std::uint8_t> pack_in_segments(std::span<const std::uint8_t> data, std::size_t segment);

}  // namespace flipbook::authoring
