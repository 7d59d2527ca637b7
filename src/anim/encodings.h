// The seven frame encodings, each in normal and mirrored form.
//
// Every decoder reads only inside `data` (the bytes after the method byte, up
// to the end of the chunk's body) and writes only inside the FrameBuffers it
// is given, whatever the data says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "anim/frame_buffer.h"
#include "anim/mirror.h"

namespace flipbook::anim {

enum class FrameMethod : std::uint8_t {
  METHOD_FULL_ROWS = 0x02,
  METHOD_FULL_COLUMNS = 0x03,
  METHOD_CELLS_HORIZONTAL = 0x81,
  METHOD_CELLS_VERTICAL = 0x82,
  METHOD_CELLS_MASKED = 0x83,
  METHOD_COLUMN_PLANES = 0xA0,
  METHOD_COLUMN_PIXELS = 0xB0,
};

// True for the seven defined method bytes.
bool is_known_method(std::uint8_t method);
// True for the methods whose frame is presented afterwards (all but 02h and 03h).
bool method_presents(std::uint8_t method);
const char* method_name(std::uint8_t method);  // "METHOD_CELLS_VERTICAL", or "unknown"

// What one decode did, for the virtual PC's cost model.
struct DecodeWork {
  std::size_t bytes_read = 0;     // data bytes consumed
  std::size_t bytes_written = 0;  // frame-buffer bytes stored
};

// Decodes one frame record. `target` is the buffer compose_buffers chose; the
// masked encoding ignores it and reads `background`, writes `draw`. `method`
// must be one of the seven known methods.
DecodeWork decode_frame_method(std::uint8_t method, std::span<const std::uint8_t> data, FrameBuffer& target,
                               const FrameBuffer& background, FrameBuffer& draw, bool mirrored,
                               const DecodeTables& tables);

}  // namespace flipbook::anim
