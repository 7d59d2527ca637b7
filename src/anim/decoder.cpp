// decode_next_frame: one FrameChunk from the FrameCursor to the back page.
#include "anim/decoder.h"

#include "assets/stream_window.h"
#include "display/display.h"
#include "game/game.h"

namespace flipbook::anim {

namespace {

constexpr const char* UNRECOGNISED_CHUNK = "Unrecognised chunk found!!";
// Reading and testing the header of a chunk that turns out malformed.
constexpr std::size_t MALFORMED_CHUNK_INSTRUCTIONS = 8;

// Whole-buffer copies and clears that compose_buffers makes for the bits, for
// the cost model.
int composition_copies(std::uint8_t bits) {
  int s = bits & 0x03;
  int m = (bits >> 2) & 0x03;
  if (s == 0) return m == 0 || m == 2 ? 1 : 2;
  if (s == 1) return m == 0 || m == 2 ? 1 : 0;
  return m == 0 ? 1 : 0;
}

}  // namespace

void set_frame_cursor(game::Game& game, std::span<std::uint8_t> area, std::uint32_t offset) {
  game.decoder.cursor = FrameCursor{area, offset};
}

void decode_next_frame(game::Game& game) {
  Decoder& dec = game.decoder;
  auto& pc = game.pc;
  std::span<const std::uint8_t> chunk = dec.cursor.here();
  // A cursor that has run off the end of its memory area has nothing to
  // decode: the stream is over (malformed data can lead it there).
  if (chunk.size() < CHUNK_HEADER_SIZE) return;
  ChunkHeader header = read_chunk_header(chunk);
  if ((header.flags & CHUNK_REFILL) != 0) {
    assets::refill_stream_window(game);
    chunk = dec.cursor.here();
    if (chunk.size() < CHUNK_HEADER_SIZE) return;
    header = read_chunk_header(chunk);
    // The refill clears the mark; a mark that survives it is bad data, and
    // the chunk is not decoded a second time round.
    if ((header.flags & CHUNK_REFILL) != 0) return;
  }
  // The end record of a stream is never decoded, and the cursor stays on it:
  // a script that asks for more frames than its stream holds then shows
  // nothing more, instead of decoding whatever an earlier fill left behind.
  if (header.end_mark != 0) return;
  // The cursor moves past the chunk before its body is looked at. A size
  // below the header's own 4 bytes would leave the cursor on the same chunk
  // for ever: the cursor then moves past the header.
  dec.cursor.offset += header.size < CHUNK_HEADER_SIZE ? CHUNK_HEADER_SIZE : header.size;

  ChunkResult result = decode_chunk(chunk, dec.buffers, dec.unpack_buffer, dec.mirror_flag != 0, dec.tables);
  // The unpacking of a packed chunk is work too, whatever its body turns out
  // to be (a palette, or data found malformed).
  pc.charge_decode_bytes(result.work.bytes_read + result.work.bytes_written + result.unpacked_bytes);
  switch (result.kind) {
    case ChunkKind::palette:
      display::set_pending_palette(game, result.palette.data());
      return;
    case ChunkKind::malformed:
      // A chunk that breaks the format's size limits is skipped unchanged.
      // Its header was still read and tested: that costs time too, so that a
      // run of nothing but such chunks (a hero animation of zeros, say) lets
      // the clock, and with it the timer and the host, move on.
      pc.charge_instructions(MALFORMED_CHUNK_INSTRUCTIONS);
      return;
    default:
      break;
  }
  std::uint8_t bits = (header.flags & CHUNK_PACKED) != 0 ? dec.unpack_buffer[0] : header.flags;
  pc.charge_memory_bytes(static_cast<std::size_t>(composition_copies(bits & COMPOSITION_BITS)) * FRAME_BUFFER_SIZE);
  switch (result.kind) {
    case ChunkKind::unrecognised:
      print_message(game, UNRECOGNISED_CHUNK);
      return;
    case ChunkKind::presented:
      if (game.session.attract_mode) {
        draw_banner_into(std::span<const std::uint8_t, BANNER_SIZE>(game.memory.banner_area().first<BANNER_SIZE>()),
                         *dec.buffers.draw);
      }
      display::present_frame(game, *dec.buffers.draw, game.display.back_page);
      dec.frame_ready = true;
      exchange_shown_and_draw(dec.buffers);
      return;
    default:
      return;
  }
}

void save_view_windows(game::Game& game) {
  FrameBuffers& b = game.decoder.buffers;
  auto& views = *game.memory.saved_views;
  copy_view_out(*b.background, views[0]);
  copy_view_out(*b.shown, views[1]);
  copy_view_out(*b.draw, views[2]);
  clear_frame_buffer(*b.background);
  game.pc.charge_memory_bytes(3 * PACKED_VIEW_SIZE + FRAME_BUFFER_SIZE);
}

void restore_view_windows(game::Game& game) {
  FrameBuffers& b = game.decoder.buffers;
  const auto& views = *game.memory.saved_views;
  copy_view_in(views[0], *b.background);
  copy_view_in(views[1], *b.shown);
  copy_view_in(views[2], *b.draw);
  game.pc.charge_memory_bytes(3 * PACKED_VIEW_SIZE);
}

void print_message(game::Game& game, const char* text) {
  // DOS writes text in graphics mode on the page at offset 0: show it.
  display::set_display_start(game, display::PAGE_0);
  int written = 0;
  do {
    game.pc.dos_display_char(text[written]);
    ++written;
  } while (written < 80 && text[written] != 0);
  game.pc.dos_display_char('\r');
  game.pc.dos_display_char('\n');
}

}  // namespace flipbook::anim
