// The stream window: loading whole chunks of a level's AnimationStream into
// the window, refills when the decoder reaches the first chunk that did not
// fit, compaction, seeks to stored stream positions, and the stream offset
// that the frame records store.
//
// The FrameCursor's area is the window storage (196,608 bytes and the 4 spare
// bytes) and its offset a window position. During a death scene the offset is
// DEATH_BLOCK_OFFSET plus the position in the death-scene block, and the
// window start that marks and seeks count from is the block's start.
//
// Nothing is read or written outside the window storage and its spare bytes,
// whatever the stream or the script says.
#include "assets/stream_window.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "anim/chunk.h"
#include "anim/decoder.h"
#include "assets/assets.h"
#include "assets/floppy.h"
#include "assets/memory.h"
#include "game/game.h"

namespace flipbook::assets {

namespace {

constexpr std::uint32_t WINDOW_BYTES = static_cast<std::uint32_t>(WINDOW_SIZE);
constexpr std::uint32_t HEADER_BYTES = static_cast<std::uint32_t>(anim::CHUNK_HEADER_SIZE);

// What the window holds where a stream ended without an end header of its
// own (the file ended at or inside a header, a chunk was damaged): an end
// header, so that bytes of an earlier fill lying there are never taken for
// a chunk.
constexpr std::array<std::uint8_t, anim::CHUNK_HEADER_SIZE> END_HEADER = {0x00, 0xFF, 0x00, 0x04};

// Where fill_stream_window begins: with the header at P still to be read
// from the stream file, or with it already in place.
enum class FillFrom : std::uint8_t { read_header, header_in_place };

std::span<std::uint8_t> storage(game::Game& game) { return game.memory.window_storage(); }

std::string_view stream_name(game::Game& game) {
  return entry_name(game.memory.level_stream_names[game.session.level_index]);
}

void cursor_to_window_start(game::Game& game) { anim::set_frame_cursor(game, storage(game), 0); }

std::uint32_t window_start(game::Game& game) {
  return game.session.death_scene_active ? static_cast<std::uint32_t>(DEATH_BLOCK_OFFSET) : 0;
}

bool cursor_in_window(game::Game& game) { return game.decoder.cursor.area.data() == storage(game).data(); }

// A read from the open stream file into window positions [at, at + count).
// Gives the count read; a read error counts as a short read, and so does a
// range that would leave the storage (which the free-space accounting never
// asks for).
std::uint32_t read_stream(game::Game& game, std::uint32_t at, std::uint32_t count) {
  auto window = storage(game);
  if (!game.window.stream_file || at > window.size() || count > window.size() - at) return 0;
  auto r = game.pc.dos_read(*game.window.stream_file, window.subspan(at, count));
  return r.carry ? 0 : r.value;
}

// The stream is complete with the header at `position` as its last: nothing
// behind it is loaded.
void end_stream(game::Game& game, std::uint32_t position) {
  game.window.waiting_chunk = position;
  close_stream_file(game);
  cursor_to_window_start(game);
}

void end_stream_with_end_header(game::Game& game, std::uint32_t position) {
  std::copy(END_HEADER.begin(), END_HEADER.end(), storage(game).begin() + position);
  end_stream(game, position);
}

// The loading loop. Entered with a position where the next header is to be
// read, or where a header already lies; loads whole chunks while they fit in
// free_space and stops at the end of the stream or at the first chunk that
// does not fit, which it marks with CHUNK_REFILL. The FrameCursor ends at
// window start.
//
// The free-space accounting keeps position + free_space within the window's
// 196,608 bytes, so a header read at `position` always lands in the storage
// or its 4 spare bytes.
void fill_stream_window(game::Game& game, std::uint32_t position, FillFrom from) {
  StreamWindow& w = game.window;
  auto window = storage(game);
  bool read_header = from == FillFrom::read_header;
  for (;; read_header = true) {
    if (read_header) {
      const std::uint32_t got = read_stream(game, position, HEADER_BYTES);
      // An end header is stored as read, nothing behind it is loaded. Byte 1
      // is tested before the count.
      if (window[position + 1] != 0 || got == 0) {
        if (got < HEADER_BYTES) {
          end_stream_with_end_header(game, position);
        } else {
          end_stream(game, position);
        }
        return;
      }
      // The file ends inside a header (1 to 3 bytes read): the stream ends
      // there; the partial header is not taken for a chunk.
      if (got < HEADER_BYTES) {
        end_stream_with_end_header(game, position);
        return;
      }
    }
    const std::uint32_t length = (std::uint32_t{window[position + 2]} << 8) | window[position + 3];
    // A length below the header's own 4 bytes cannot be stepped over: the
    // stream ends at that header.
    if (length < HEADER_BYTES) {
      end_stream_with_end_header(game, position);
      return;
    }
    if (length > w.free_space) {
      // The first chunk that does not fit waits, marked; the file stays open
      // just behind its header.
      window[position] = static_cast<std::uint8_t>(window[position] | anim::CHUNK_REFILL);
      w.waiting_chunk = position;
      cursor_to_window_start(game);
      return;
    }
    w.free_space -= length;
    const std::uint32_t payload = length - HEADER_BYTES;
    std::uint32_t got = read_stream(game, position + HEADER_BYTES, payload);
    if (got < payload) {
      // The file ended inside the chunk. On floppies the stream goes on in
      // the next part file. On a hard disk there are no part files: the file
      // is damaged, and the stream ends before the chunk it cut short, which
      // is never decoded.
      if (game.floppy.floppy_mode) got += continue_in_next_part(game, position + HEADER_BYTES, payload, got);
      if (got < payload) {
        end_stream_with_end_header(game, position);
        return;
      }
    }
    position += length;
  }
}

}  // namespace

bool load_stream_start(game::Game& game) {
  StreamWindow& w = game.window;
  close_stream_file(game);
  w.base_offset = 0;
  auto opened = game.pc.dos_open(stream_name(game), FILE_ACCESS_READ_WRITE);
  trace_event(game, "stream name=%.*s%s", static_cast<int>(stream_name(game).size()), stream_name(game).data(),
              opened.carry ? " missing=1" : "");
  if (opened.carry) return false;
  w.stream_file = opened.value;
  w.free_space = WINDOW_BYTES;
  fill_stream_window(game, 0, FillFrom::read_header);
  return true;
}

void refill_stream_window(game::Game& game) {
  StreamWindow& w = game.window;
  anim::FrameCursor& cursor = game.decoder.cursor;
  if (!w.stream_file || !cursor_in_window(game) || cursor.offset != w.waiting_chunk) {
    // Only the loader marks a chunk, and only the waiting one while a file
    // is open. A mark anywhere else (stream data that carries the bit, in
    // the window, a death scene or a fixed stream) is bad data: the mark is
    // dropped and the chunk taken as it stands, so the caller decodes it
    // and moves on.
    auto here = cursor.here();
    if (!here.empty()) here[0] = static_cast<std::uint8_t>(here[0] & ~anim::CHUNK_REFILL);
    return;
  }
  auto window = storage(game);
  w.base_offset += w.waiting_chunk;
  std::memmove(window.data(), window.data() + w.waiting_chunk, HEADER_BYTES);
  game.pc.charge_memory_bytes(HEADER_BYTES);
  window[0] = static_cast<std::uint8_t>(window[0] & ~anim::CHUNK_REFILL);
  w.waiting_chunk = 0;
  w.free_space = WINDOW_BYTES;
  fill_stream_window(game, 0, FillFrom::header_in_place);
}

void compact_stream_window(game::Game& game) {
  StreamWindow& w = game.window;
  // The whole rest of the stream is in the window already.
  if (!w.stream_file) return;
  if (!cursor_in_window(game)) return;
  const std::uint32_t k = game.decoder.cursor.offset;
  // Beyond the waiting header the cursor would stand on bytes never loaded;
  // the decoder never leaves it there, and nothing is moved for it.
  if (k == 0 || k > w.waiting_chunk) return;
  auto window = storage(game);
  w.base_offset += k;
  // The bytes from the cursor up to and including the waiting header move
  // to the front; the ranges may overlap, and the move runs toward lower
  // positions.
  const std::uint32_t moved = w.waiting_chunk + HEADER_BYTES - k;
  std::memmove(window.data(), window.data() + k, moved);
  game.pc.charge_memory_bytes(moved);
  w.waiting_chunk -= k;
  // The waiting header counts as used: its chunk is tested with its full
  // length against what is left.
  w.free_space = moved < WINDOW_BYTES ? WINDOW_BYTES - moved : 0;
  window[w.waiting_chunk] = static_cast<std::uint8_t>(window[w.waiting_chunk] & ~anim::CHUNK_REFILL);
  fill_stream_window(game, w.waiting_chunk, FillFrom::header_in_place);
}

void seek_stream(game::Game& game, std::uint32_t target) {
  StreamWindow& w = game.window;
  if (game.session.death_scene_active) {
    // A death scene's stream is in the death-scene block whole and no file
    // is open: a seek never opens one. A target beyond the block can only
    // come from a damaged script (the block holds at most 65,535 bytes and
    // marks count from its start); it is ignored and the cursor stays.
    if (target < WINDOW_BLOCK_SIZE) {
      anim::set_frame_cursor(game, storage(game), static_cast<std::uint32_t>(DEATH_BLOCK_OFFSET) + target);
    }
    return;
  }
  // The window is kept when the target passes this test, made on the high
  // and low 16 bits apart. It takes only targets inside the window's 196,608
  // bytes and sends some that lie inside to a reload (a low half below the
  // base's): kept on purpose, the reload lands on the same chunk.
  const std::uint32_t base = w.base_offset;
  const std::uint32_t target_high = target >> 16;
  const std::uint32_t base_high = base >> 16;
  const bool kept =
      target_high >= base_high && target_high < base_high + WINDOW_BLOCKS && (target & 0xFFFF) >= (base & 0xFFFF);
  // A target behind the waiting header points at bytes never loaded: it is
  // reloaded too.
  if (kept && target - base <= w.waiting_chunk) {
    anim::set_frame_cursor(game, storage(game), target - base);
    return;
  }

  close_stream_file(game);
  bool positioned = false;
  auto opened = game.pc.dos_open(stream_name(game), FILE_ACCESS_READ_WRITE);
  trace_event(game, "stream name=%.*s reload=%u", static_cast<int>(stream_name(game).size()), stream_name(game).data(),
              target);
  if (!opened.carry) {
    w.stream_file = opened.value;
    if (game.floppy.floppy_mode) {
      seek_in_part(game, target);
      positioned = w.stream_file.has_value();
    } else {
      positioned = !game.pc.dos_seek(opened.value, target).carry;
    }
  }
  w.base_offset = target;
  w.free_space = WINDOW_BYTES;
  if (!positioned) {
    // The file was open moments before; if it cannot be opened or
    // positioned again, the window is left empty and complete: an end header
    // at window start and nothing behind it, rather than stale bytes of the
    // earlier fill.
    close_stream_file(game);
    auto window = storage(game);
    std::fill(window.begin(), window.end(), std::uint8_t{0});
    game.pc.charge_memory_bytes(window.size());
    end_stream_with_end_header(game, 0);
    return;
  }
  // The target's header goes through the loading loop's first step, so an
  // end header, or no header at all, ends the stream there (the original
  // took whatever the 4 bytes held for a chunk to refill).
  fill_stream_window(game, 0, FillFrom::read_header);
}

std::uint32_t cursor_stream_offset(game::Game& game) {
  return game.window.base_offset + (game.decoder.cursor.offset - window_start(game));
}

void close_stream_file(game::Game& game) {
  StreamWindow& w = game.window;
  if (w.stream_file) game.pc.dos_close(*w.stream_file);
  w.stream_file.reset();
}

}  // namespace flipbook::assets
