/*
 * Splits a stream into chunks by following their size fields, then describes single chunks,
 * decodes the whole stream or works out how it fills a window of limited size. The scan comes
 * first: decode_stream runs it itself, while simulate_stream_window takes its result. Scanned
 * chunks are views into the caller's bytes, which must outlive them. A fault in the framing ends
 * the scan but keeps the chunks found before it, and decode_stream still plays those.
 */
#include "authoring/stream_reader.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "anim/compose.h"
#include "anim/encodings.h"
#include "anim/mirror.h"
#include "anim/unpack.h"

namespace flipbook::authoring {

namespace {

// Big-endian: the bytes 01 2C give 300. The caller must have checked that at + 1 lies inside the
// span.
std::size_t read_u16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return (std::size_t{bytes[at]} << 8) | bytes[at + 1];
}

std::string hex_byte(std::uint8_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

// Header and method byte: 4 + 1 = 5 bytes.
constexpr std::size_t MIN_CHUNK_SIZE = anim::CHUNK_HEADER_SIZE + 1;
// Header, mark and 17 palette bytes: 4 + 1 + 17 = 22.
constexpr std::size_t MIN_PALETTE_CHUNK_SIZE = anim::CHUNK_HEADER_SIZE + 1 + anim::PALETTE_SIZE;

}  // namespace

// Data that ends exactly on a chunk boundary is accepted without an end record, so an empty stream
// scans as ok with no chunks.
StreamScan scan_stream(std::span<const std::uint8_t> stream) {
  StreamScan scan;
  std::size_t at = 0;
  while (at < stream.size()) {
    const std::size_t left = stream.size() - at;
    if (left < anim::CHUNK_HEADER_SIZE) {
      scan.error = "offset " + std::to_string(at) + ": only " + std::to_string(left) +
                   " bytes left, too few for a 4-byte chunk header";
      return scan;
    }
    StreamChunk chunk;
    chunk.offset = at;
    chunk.header = anim::read_chunk_header(stream.subspan(at));
    // Tested before the size field, which means nothing in an end record; the record is taken as
    // its header alone, and whatever follows is only counted.
    if (chunk.header.end_mark != 0) {
      chunk.end_record = true;
      chunk.bytes = stream.subspan(at, anim::CHUNK_HEADER_SIZE);
      scan.chunks.push_back(chunk);
      scan.bytes_after_end = left - anim::CHUNK_HEADER_SIZE;
      scan.ok = true;
      return scan;
    }
    // A size of 0 would leave `at` where it is and loop for ever.
    if (chunk.header.size < anim::CHUNK_HEADER_SIZE) {
      scan.error = "offset " + std::to_string(at) + ": the chunk size " + std::to_string(chunk.header.size) +
                   " is smaller than its own 4-byte header";
      return scan;
    }
    // Must precede the subspan below, which may not reach past the data. A size equal to `left` is
    // fine: that chunk is the last.
    if (chunk.header.size > left) {
      scan.error = "offset " + std::to_string(at) + ": the chunk size " + std::to_string(chunk.header.size) +
                   " runs past the end of the data (" + std::to_string(left) + " bytes left)";
      return scan;
    }
    chunk.bytes = stream.subspan(at, chunk.header.size);
    scan.chunks.push_back(chunk);
    at += chunk.header.size;
  }
  scan.ok = true;
  return scan;
}

// Stops at the first problem; the fields filled in by then keep their values, so a faulty chunk
// can still be partly described.
ChunkSummary summarize_chunk(const StreamChunk& chunk) {
  ChunkSummary summary;
  if (chunk.end_record) {
    summary.content = ChunkContent::end_record;
    return summary;
  }
  const std::span<const std::uint8_t> bytes = chunk.bytes;
  summary.composition = static_cast<std::uint8_t>(chunk.header.flags & anim::COMPOSITION_BITS);
  summary.packed = (chunk.header.flags & anim::CHUNK_PACKED) != 0;
  // The scan lets a bare 4-byte header through, so the method byte has to be checked for here.
  if (bytes.size() < MIN_CHUNK_SIZE) {
    summary.problem = "the chunk has " + std::to_string(bytes.size()) + " bytes, too few for a method byte";
    return summary;
  }
  std::span<const std::uint8_t> image = bytes;
  std::vector<std::uint8_t> unpacked;
  if (summary.packed) {
    if (bytes.size() < anim::PACKED_HEADER_SIZE) {
      summary.problem = "a packed chunk needs 12 bytes of header, this one has " + std::to_string(bytes.size());
      return summary;
    }
    // Both lengths are read from the low halves of 32-bit fields; the high halves are not looked
    // at.
    summary.packed_size = read_u16(bytes, 6);
    summary.unpacked_size = read_u16(bytes, 10);
    // Keeps the unsigned subtraction below from wrapping. For a chunk of 100 bytes with 80 packed,
    // the tail is 100 - 12 - 80 = 8 bytes.
    if (anim::PACKED_HEADER_SIZE + summary.packed_size > bytes.size()) {
      summary.problem = "the packed length " + std::to_string(summary.packed_size) + " runs past the chunk";
      return summary;
    }
    summary.tail_size = bytes.size() - anim::PACKED_HEADER_SIZE - summary.packed_size;
    if (summary.unpacked_size == 0) {
      summary.problem = "the unpacked length is 0";
      return summary;
    }
    if (summary.unpacked_size + summary.tail_size > anim::UNPACK_BUFFER_SIZE) {
      summary.problem = "the unpacked length and tail (" + std::to_string(summary.unpacked_size + summary.tail_size) +
                        " bytes) exceed the 32000-byte unpack buffer";
      return summary;
    }
    // Unpacking fills only the first unpacked_size bytes; the stored tail is copied in behind them
    // afterwards.
    unpacked.assign(summary.unpacked_size + summary.tail_size, 0);
    const auto packed = bytes.subspan(anim::PACKED_HEADER_SIZE, summary.packed_size);
    if (anim::unpack(packed, std::span<std::uint8_t>(unpacked.data(), summary.unpacked_size)) !=
        anim::UnpackStatus::ok) {
      summary.problem = "the packed data is malformed";
      return summary;
    }
    std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(anim::PACKED_HEADER_SIZE + summary.packed_size), bytes.end(),
              unpacked.begin() + static_cast<std::ptrdiff_t>(summary.unpacked_size));
    // `image` now views `unpacked`, which is why that vector is declared outside this block.
    image = unpacked;
    if (image.size() < MIN_CHUNK_SIZE) {
      summary.problem = "the unpacked chunk has " + std::to_string(image.size()) + " bytes, too few for a method byte";
      return summary;
    }
    // The unpacked image starts with a chunk header of its own, and its composition bits replace
    // those of the outer header.
    summary.composition = static_cast<std::uint8_t>(image[0] & anim::COMPOSITION_BITS);
  }
  summary.method = image[anim::CHUNK_HEADER_SIZE];
  if (summary.method == anim::PALETTE_MARK) {
    if (image.size() < MIN_PALETTE_CHUNK_SIZE) {
      summary.problem = "a palette chunk needs 22 bytes, this one has " + std::to_string(image.size());
      return summary;
    }
    summary.content = ChunkContent::palette;
    return summary;
  }
  summary.content = anim::is_known_method(summary.method) ? ChunkContent::frame : ChunkContent::unknown_method;
  return summary;
}

// Returns false only for a framing fault, and only after decoding the chunks before it. Unknown or
// malformed chunks go to on_problem and decoding continues; `error` is left alone on success.
bool decode_stream(std::span<const std::uint8_t> stream, bool mirrored, const DecodeCallbacks& callbacks,
                   std::string& error) {
  const StreamScan scan = scan_stream(stream);
  struct Decoder {
    anim::FrameBuffers buffers;
    anim::UnpackBuffer unpack{};
    anim::DecodeTables tables{};
  };
  auto decoder = std::make_unique<Decoder>();
  anim::build_decode_tables(decoder->tables);
  // Stays in force from one chunk to the next; frames before the first palette chunk are reported
  // with this default.
  platform::Palette palette = platform::DEFAULT_MODE_0D_PALETTE;
  for (std::size_t index = 0; index < scan.chunks.size(); ++index) {
    const StreamChunk& chunk = scan.chunks[index];
    if (chunk.end_record) break;
    const anim::ChunkResult result =
        anim::decode_chunk(chunk.bytes, decoder->buffers, decoder->unpack, mirrored, decoder->tables);
    switch (result.kind) {
      case anim::ChunkKind::palette:
        std::copy(result.palette.begin(), result.palette.end(), palette.begin());
        break;
      case anim::ChunkKind::presented:
        // Must come before the exchange, while the new frame is still in `draw`. The callback gets
        // the live buffer, so it has to copy a frame it wants to keep.
        if (callbacks.on_frame) callbacks.on_frame(index, *decoder->buffers.draw, palette);
        anim::exchange_shown_and_draw(decoder->buffers);
        break;
      case anim::ChunkKind::not_presented:
        break;
      case anim::ChunkKind::unrecognised:
        if (callbacks.on_problem) {
          callbacks.on_problem(chunk.offset, "unknown frame method " + hex_byte(result.method) +
                                                 " (the game shows its error message and goes on)");
        }
        break;
      case anim::ChunkKind::malformed: {
        // The decoder reports no reason, so the summary supplies one where it finds any.
        const ChunkSummary summary = summarize_chunk(chunk);
        if (callbacks.on_problem) {
          callbacks.on_problem(chunk.offset, "malformed chunk, skipped" +
                                                 (summary.problem.empty() ? std::string() : ": " + summary.problem));
        }
        break;
      }
    }
  }
  if (!scan.ok) {
    error = scan.error;
    return false;
  }
  return true;
}

// With a window of 100 and chunks of 40, 50 and 30 bytes, the first window holds two chunks (90
// bytes) and the third waits at position 90; the second window then starts at offset 90 with that
// chunk.
std::vector<WindowFill> simulate_stream_window(const StreamScan& scan, std::uint32_t window_size) {
  std::vector<WindowFill> windows;
  std::size_t next = 0;
  std::uint32_t base = 0;
  for (;;) {
    WindowFill w;
    w.base_offset = base;
    w.first_chunk = next;
    std::uint32_t free_space = window_size;
    std::uint32_t position = 0;
    for (;;) {
      // The loader stops at the end record, or where the file ends.
      if (next >= scan.chunks.size() || scan.chunks[next].end_record) {
        w.complete = true;
        break;
      }
      const std::uint32_t length = scan.chunks[next].header.size;
      // A chunk whose length equals the free space still fits.
      if (length > free_space) {
        // `next` is not advanced, so the waiting chunk becomes the first one of the following
        // window.
        w.waiting_chunk = next;
        w.waiting_position = position;
        break;
      }
      free_space -= length;
      position += length;
      ++next;
      ++w.chunk_count;
    }
    w.used_bytes = position;
    windows.push_back(w);
    // A window that loaded nothing cannot move on (a chunk longer than the
    // whole window): the loader would refill it for ever, so stop here.
    if (w.complete || w.chunk_count == 0) break;
    // Chunks lie back to back from offset 0, so this is the waiting chunk's offset in the stream.
    base += w.waiting_position;
  }
  return windows;
}

}  // namespace flipbook::authoring
