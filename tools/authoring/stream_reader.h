// Reading an AnimationStream for inspection: splitting it into chunks,
// describing each chunk, and decoding it frame by frame as the game does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "anim/chunk.h"
#include "anim/frame_buffer.h"
#include "platform/ega_colour.h"

namespace flipbook::authoring {

struct StreamChunk {
  std::size_t offset = 0;
  anim::ChunkHeader header{};
  bool end_record = false;
  std::span<const std::uint8_t> bytes{};  // the whole chunk (4 bytes for the end record)
};

struct StreamScan {
  bool ok = false;
  std::string error;                // where and why the split failed; the chunks before it are kept
  std::vector<StreamChunk> chunks;  // up to and including the end record, if any
  std::size_t bytes_after_end = 0;  // bytes behind the end record, which no loader reads
};

// Splits a stream into its chunks. It stops after the end record, and fails
// on a header that does not fit, a size below 4 (the stream could not move
// on) or a chunk running past the end of the data.
StreamScan scan_stream(std::span<const std::uint8_t> stream);

enum class ChunkContent : std::uint8_t { palette, frame, end_record, unknown_method, malformed };

struct ChunkSummary {
  ChunkContent content = ChunkContent::malformed;
  std::uint8_t composition = 0;  // the bits in force: the inner header's for a packed chunk
  std::uint8_t method = 0;       // the body's first byte
  bool packed = false;
  std::size_t packed_size = 0;    // P
  std::size_t unpacked_size = 0;  // U
  std::size_t tail_size = 0;
  std::string problem;  // for malformed chunks
};

// What a chunk holds, unpacking it when it is packed. The checks are those of
// the decoder: a chunk it would refuse is malformed, with the reason.
ChunkSummary summarize_chunk(const StreamChunk& chunk);

// Decodes a stream as the game does: from zeroed frame buffers, chunk by
// chunk with decode_chunk, and after every presenting chunk draw_buffer is the
// presented frame, after which shown_buffer and draw_buffer exchange. The
// palette in force starts as the mode-0Dh default and follows the palette
// chunks. `on_frame` gets every presented frame; `on_problem` gets a message
// for every chunk the decoder refuses or cannot draw (decoding goes on, as in
// the game). Returns false when the stream cannot be split into chunks, with
// the reason in `error`.
struct DecodeCallbacks {
  std::function<void(std::size_t chunk_index, const anim::FrameBuffer& frame, const platform::Palette& palette)>
      on_frame;
  std::function<void(std::size_t offset, const std::string& problem)> on_problem;
};
bool decode_stream(std::span<const std::uint8_t> stream, bool mirrored, const DecodeCallbacks& callbacks,
                   std::string& error);

// Where a level's stream is brought into the 196,608-byte stream window when
// it plays straight through (no jumps, no compaction): the first fill at the
// level's start, then one refill each time the decoder reaches the first
// chunk that did not fit. Each window holds whole chunks only.
struct WindowFill {
  std::uint32_t base_offset = 0;       // stream offset of window position 0
  std::size_t first_chunk = 0;         // index into the scan's chunks
  std::size_t chunk_count = 0;         // chunks loaded in this window
  std::uint32_t used_bytes = 0;        // window positions they fill
  bool complete = false;               // the stream ends in this window (end record or end of file)
  std::size_t waiting_chunk = 0;       // when not complete: the chunk that waits, marked for the refill
  std::uint32_t waiting_position = 0;  // its window position (its header lies there)
};
std::vector<WindowFill> simulate_stream_window(const StreamScan& scan, std::uint32_t window_size = 196'608);

}  // namespace flipbook::authoring
