// One FrameChunk's body: unpacking, composition and the frame encoding.
//
// Malformed chunks. The decoder trusts no size. Each of these makes the chunk
// ChunkKind::malformed, and then nothing in the frame buffers has changed
// (all checks come before the composition); the caller has already moved its
// cursor past the chunk, so play goes on with the next one:
// - fewer than 4 bytes in `chunk`, so there is no header to read;
// - an end record (byte 1 not 0): it marks the end of the stream and holds no
//   frame, so it is never decoded;
// - a size below 5 (no method byte), or below 22 for a palette chunk (the 17
//   palette bytes would not all be there);
// - a size that runs past the end of `chunk`, the memory the chunk lies in;
// - a packed chunk whose size is below 12 (no room for P and U), below 12 + P
//   (the packed data would run past the chunk), whose U is 0, whose U plus its
//   tail exceeds the 32,000 bytes of the unpack buffer, whose unpacked image
//   is too short for a body as above, or whose packed data is malformed (see
//   unpack.cpp). The unpack buffer may have been written in these cases.
// A frame method sees the body only up to the chunk's end, never beyond it.
#include "anim/chunk.h"

#include <algorithm>
#include <cstddef>

#include "anim/unpack.h"

namespace flipbook::anim {

namespace {

constexpr std::size_t MIN_CHUNK_SIZE = CHUNK_HEADER_SIZE + 1;                         // header and method byte
constexpr std::size_t MIN_PALETTE_CHUNK_SIZE = CHUNK_HEADER_SIZE + 1 + PALETTE_SIZE;  // 22
constexpr std::size_t PACKED_LENGTH_OFFSET = 6;
constexpr std::size_t UNPACKED_LENGTH_OFFSET = 10;

std::uint16_t read_be16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

ChunkResult malformed() { return ChunkResult{}; }

// A chunk image: a 4-byte header whose byte 0 carries the composition bits,
// then a palette or a frame record, ending where the chunk ends.
ChunkResult decode_image(std::span<const std::uint8_t> image, FrameBuffers& buffers, bool mirrored,
                         const DecodeTables& tables) {
  if (image.size() < MIN_CHUNK_SIZE) {
    return malformed();
  }
  const std::span<const std::uint8_t> body = image.subspan(CHUNK_HEADER_SIZE);
  const std::uint8_t method = body[0];
  if (method == PALETTE_MARK) {
    if (image.size() < MIN_PALETTE_CHUNK_SIZE) {
      return malformed();
    }
    ChunkResult result;
    result.kind = ChunkKind::palette;
    result.method = method;
    result.palette = body.subspan(1, PALETTE_SIZE);
    return result;
  }

  const auto bits = static_cast<std::uint8_t>(image[0] & COMPOSITION_BITS);
  FrameBuffer& target = compose_buffers(buffers, bits);
  ChunkResult result;
  result.method = method;
  result.composition_bits = bits;
  if (!is_known_method(method)) {
    // The composition above stays done; nothing is drawn or presented.
    result.kind = ChunkKind::unrecognised;
    return result;
  }
  result.work =
      decode_frame_method(method, body.subspan(1), target, *buffers.background, *buffers.draw, mirrored, tables);
  result.kind = method_presents(method) ? ChunkKind::presented : ChunkKind::not_presented;
  return result;
}

}  // namespace

ChunkHeader read_chunk_header(std::span<const std::uint8_t> bytes) {
  ChunkHeader header;
  if (bytes.size() < CHUNK_HEADER_SIZE) {
    return header;  // no header to read: all fields 0, a size no chunk can have
  }
  header.flags = bytes[0];
  header.end_mark = bytes[1];
  header.size = read_be16(bytes, 2);
  return header;
}

ChunkResult decode_chunk(std::span<const std::uint8_t> chunk, FrameBuffers& buffers, UnpackBuffer& unpack_buffer,
                         bool mirrored, const DecodeTables& tables) {
  if (chunk.size() < CHUNK_HEADER_SIZE) {
    return malformed();
  }
  const ChunkHeader header = read_chunk_header(chunk);
  if (header.end_mark != 0 || header.size < MIN_CHUNK_SIZE || header.size > chunk.size()) {
    return malformed();
  }
  const std::span<const std::uint8_t> whole = chunk.first(header.size);
  if ((header.flags & CHUNK_PACKED) == 0) {
    return decode_image(whole, buffers, mirrored, tables);
  }

  if (whole.size() < PACKED_HEADER_SIZE) {
    return malformed();
  }
  const std::size_t packed_size = read_be16(whole, PACKED_LENGTH_OFFSET);
  const std::size_t unpacked_size = read_be16(whole, UNPACKED_LENGTH_OFFSET);
  if (PACKED_HEADER_SIZE + packed_size > whole.size() || unpacked_size == 0) {
    return malformed();
  }
  const std::size_t tail_size = whole.size() - PACKED_HEADER_SIZE - packed_size;
  if (unpacked_size + tail_size > unpack_buffer.size()) {
    return malformed();
  }
  const std::span<std::uint8_t> out(unpack_buffer.data(), unpacked_size);
  if (unpack(whole.subspan(PACKED_HEADER_SIZE, packed_size), out) != UnpackStatus::ok) {
    // Nothing is decoded, but the unpacker has worked over the output.
    ChunkResult result = malformed();
    result.unpacked_bytes = unpacked_size;
    return result;
  }
  // The tail, stored unchanged, goes behind the unpacked bytes.
  const auto tail = whole.subspan(PACKED_HEADER_SIZE + packed_size);
  std::copy(tail.begin(), tail.end(), unpack_buffer.begin() + static_cast<std::ptrdiff_t>(unpacked_size));
  const std::span<const std::uint8_t> image(unpack_buffer.data(), unpacked_size + tail_size);
  ChunkResult result = decode_image(image, buffers, mirrored, tables);
  result.unpacked_bytes = image.size();
  return result;
}

}  // namespace flipbook::anim
