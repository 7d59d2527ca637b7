// The FrameChunk format and the decoding of one chunk's body.
//
// decode_next_frame (the game's operation) reads the chunk at the FrameCursor,
// refills the stream window when the chunk carries the refill mark, and then
// hands the chunk to decode_chunk, which unpacks, composes and decodes; the
// caller then presents the frame and exchanges the buffers. Tools use
// decode_chunk directly to decode a stream exactly as the game does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "anim/compose.h"
#include "anim/encodings.h"
#include "anim/frame_buffer.h"
#include "anim/mirror.h"

namespace flipbook::anim {

inline constexpr std::uint8_t CHUNK_LAST = 0x80;
inline constexpr std::uint8_t CHUNK_PACKED = 0x40;
inline constexpr std::uint8_t CHUNK_REFILL = 0x20;
inline constexpr std::uint8_t COMPOSITION_BITS = 0x0F;
inline constexpr std::uint8_t PALETTE_MARK = 0x40;
inline constexpr std::size_t CHUNK_HEADER_SIZE = 4;
inline constexpr std::size_t PALETTE_SIZE = 17;
inline constexpr std::size_t PACKED_HEADER_SIZE = 12;
inline constexpr std::size_t UNPACK_BUFFER_SIZE = 32'000;

using UnpackBuffer = std::array<std::uint8_t, UNPACK_BUFFER_SIZE>;

struct ChunkHeader {
  std::uint8_t flags = 0;
  std::uint8_t end_mark = 0;
  std::uint16_t size = 0;  // whole chunk, header included
};

// Reads the 4-byte header at the start of `bytes`; fewer than 4 bytes give a
// header of all zeros (size 0, which decode_chunk treats as malformed).
ChunkHeader read_chunk_header(std::span<const std::uint8_t> bytes);

enum class ChunkKind : std::uint8_t {
  palette,        // `palette` holds the 17 palette bytes
  presented,      // a presenting method drew; the caller presents draw_buffer and exchanges
  not_presented,  // a full-picture method drew; nothing to present
  unrecognised,   // unknown method: the composition was done, nothing drawn
  malformed,      // the chunk broke a size limit; nothing was changed (see chunk.cpp)
};

struct ChunkResult {
  ChunkKind kind = ChunkKind::malformed;
  std::uint8_t method = 0;
  // The composition bits compose_buffers was given (frame records only).
  std::uint8_t composition_bits = 0;
  std::span<const std::uint8_t> palette{};  // for ChunkKind::palette: 17 bytes
  DecodeWork work{};
  // Packed chunks: the bytes the unpacker produced plus the tail copied
  // behind them, for the cost model (0 for unpacked chunks); for packed data
  // found malformed, the U bytes the unpacker worked over.
  std::size_t unpacked_bytes = 0;
};

// Decodes the body of the chunk that starts at `chunk[0]`. `chunk` holds the
// chunk and may run on past it (it ends at the end of the memory area the
// chunk lies in); nothing beyond min(header size, chunk.size()) is read.
// Packed bodies are unpacked into `unpack_buffer`.
ChunkResult decode_chunk(std::span<const std::uint8_t> chunk, FrameBuffers& buffers, UnpackBuffer& unpack_buffer,
                         bool mirrored, const DecodeTables& tables);

}  // namespace flipbook::anim
