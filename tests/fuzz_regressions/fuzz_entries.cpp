/*
 * Turns arbitrary bytes into a scenario for one part of the program, runs that part and returns
 * false when a checked property does not hold. Where a make_ function exists, its run_ partner
 * reads the fields back through Reader in the same order, so the two must change together. The
 * stream-window and scene-loop runs share Machine, whose drive C: is a MemoryDrive that they fill
 * before starting the game, and they check the window and decoder state afterwards. Input that a
 * parser refuses with its own error type can still count as a pass; an unexpected exception is
 * left to reach the caller.
 */
#include "fuzz_regressions/fuzz_entries.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

#include "anim/anim_fixtures.h"
#include "anim/chunk.h"
#include "anim/compose.h"
#include "anim/decoder.h"
#include "anim/mirror.h"
#include "anim/unpack.h"
#include "assets/assets.h"
#include "assets/memory.h"
#include "assets/stream_window.h"
#include "authoring/disk_builder.h"
#include "authoring/gcl_text.h"
#include "authoring/packer.h"
#include "authoring/picture.h"
#include "common/data_digest.h"
#include "common/data_set_check.h"
#include "common/floppy_layout.h"
#include "common/floppy_set.h"
#include "common/input_log.h"
#include "common/message_text.h"
#include "common/png_image.h"
#include "common/save_file.h"
#include "common/zip_archive.h"
#include "common/zip_data_set.h"
#include "display/display.h"
#include "game/game.h"
#include "input/keyboard.h"
#include "platform/fat_image_drive.h"
#include "platform/floppy_drive.h"
#include "platform/host_folder_drive.h"
#include "platform/pc.h"
#include "script/flow_commands.h"
#include "script/move_checks.h"
#include "script/scene_loop.h"
#include "script/script_format.h"
#include "sound/tones.h"

namespace flipbook::fuzzing {

namespace {

// Reads input fields front to back; reads past the end give zeros.
class Reader {
 public:
  // Keeps a view and no copy, so the input must outlive the reader and the spans it hands out.
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  // The position stops at the end of the input, so at_ never exceeds the size and the subtractions
  // in take(), rest() and remaining() cannot wrap.
  std::uint8_t u8() { return at_ < bytes_.size() ? bytes_[at_++] : std::uint8_t{0}; }
  // High byte first: 12h 34h gives 1234h, and a lone last byte 12h gives 1200h. The high byte is
  // read in a statement of its own because C++ does not fix the order in which the two sides of |
  // are evaluated.
  std::uint16_t be16() {
    const std::uint16_t high = u8();
    return static_cast<std::uint16_t>((high << 8) | u8());
  }
  // Three bytes, high first: 01h 02h 03h gives 010203h.
  std::uint32_t be24() {
    const std::uint32_t high = be16();
    return (high << 8) | u8();
  }
  // Gives at most what is left, so a length field that claims too much yields a shorter span
  // instead of a read past the end.
  std::span<const std::uint8_t> take(std::size_t n) {
    n = std::min(n, bytes_.size() - at_);
    auto part = bytes_.subspan(at_, n);
    at_ += n;
    return part;
  }
  std::span<const std::uint8_t> rest() { return take(bytes_.size() - at_); }
  std::size_t remaining() const { return bytes_.size() - at_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

void append(Bytes& out, std::span<const std::uint8_t> bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }
void append_be16(Bytes& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

// The two casts below only view the same memory in the other type; the source must stay alive
// while the result is in use.
std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}
std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// ---------------------------------------------------------------------------
// The machine the game-side targets run on: a virtual PC with a memory drive
// as C:, and a Game on it in graphics mode with the decoder's tables built.

struct Machine {
  // Drive numbers count from 0 for A:, so 2 is C:. The PC is given the address of a member, so a
  // Machine must stay where it was built; the runs hold it through a unique_ptr.
  Machine() {
    pc.set_drive(2, &drive);
    pc.set_current_drive(2);
  }
  // Makes the game on the PC and puts it into the state the runs start from. The decode tables
  // have to be built before the first chunk is decoded. Attract mode is switched off here, so a
  // run that wants it must set it after this call.
  void start_game() {
    game = std::make_unique<game::Game>(pc);
    game->session.attract_mode = false;
    anim::build_decode_tables(game->decoder.tables);
    display::set_video_mode(*game);
  }
  // Members are destroyed in reverse order: the game goes first, then the PC it refers to, and
  // last the drive the PC was given.
  MemoryDrive drive;
  platform::Pc pc;
  std::unique_ptr<game::Game> game;
};

// Tells whether a result points into a known area. A part may end exactly at the area's end; an
// empty area holds nothing, not even an empty part.
bool lies_inside(std::span<const std::uint8_t> part, std::span<const std::uint8_t> whole) {
  return !whole.empty() && part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

// What holds for the decoder's and the window's state after any operation.
bool decoder_state_sound(game::Game& game) {
  const anim::FrameBuffers& b = game.decoder.buffers;
  const anim::FrameBuffer* storage = b.storage.data();
  if (b.background != &storage[0]) return false;
  // shown and draw are the other two buffers, one each.
  if (b.shown == b.draw) return false;
  // Both roles must be storage 1 or 2. Together with the test above that they differ, this makes
  // them an exchange of those two buffers, as exchange_shown_and_draw should leave them.
  for (const anim::FrameBuffer* role : {b.shown, b.draw}) {
    if (role != &storage[1] && role != &storage[2]) return false;
  }
  return true;
}

// Bounds the window's own counters first, then checks the decoder's buffers, so one call covers
// both after each operation.
bool window_state_sound(game::Game& game) {
  const assets::StreamWindow& w = game.window;
  if (w.free_space > assets::WINDOW_SIZE) return false;
  // The waiting header always lies inside the storage and its spare bytes.
  if (std::size_t{w.waiting_chunk} + anim::CHUNK_HEADER_SIZE > assets::WINDOW_SIZE + assets::WINDOW_SPARE_BYTES) {
    return false;
  }
  return decoder_state_sound(game);
}

}  // namespace

// ---------------------------------------------------------------------------

void MemoryDrive::add_file(std::string_view name, Bytes bytes) {
  // A name that is no DOS name is dropped without a word, and a later open then finds no such
  // file. Adding a name twice keeps both entries, but open() reaches only the first.
  auto parsed = platform::parse_dos_name(name);
  if (!parsed) return;
  files_.push_back(File{*parsed, std::move(bytes)});
}

// The file number handed out is the index in files_. Files are only ever appended, so a number
// stays valid for the life of the drive.
platform::Drive::OpenResult MemoryDrive::open(const platform::DosName& name) {
  for (std::size_t i = 0; i < files_.size(); ++i) {
    if (files_[i].name == name) {
      return {platform::DosError::none, static_cast<std::uint32_t>(i),
              static_cast<std::uint32_t>(files_[i].bytes.size())};
    }
  }
  return {platform::DosError::file_not_found, 0, 0};
}

// Reads as DOS does: at or behind the end it gives zero bytes and no error, and across the end it
// gives the part that exists. With 10 bytes stored, a read of 8 at offset 6 returns 4.
platform::Drive::ReadResult MemoryDrive::read(std::uint32_t file, std::uint32_t offset, std::span<std::uint8_t> out) {
  if (file >= files_.size()) return {platform::DosError::invalid_handle, 0};
  const Bytes& bytes = files_[file].bytes;
  if (offset >= bytes.size()) return {platform::DosError::none, 0};
  // Cannot wrap, because an offset at or past the end has returned above.
  const std::size_t n = std::min(out.size(), bytes.size() - offset);
  std::copy_n(bytes.begin() + offset, n, out.begin());
  return {platform::DosError::none, n};
}

// ---------------------------------------------------------------------------
// decode_chunk

Bytes make_decode_chunk_input(bool mirrored, bool filled_buffers, std::span<const std::uint8_t> chunks) {
  // Bit 0 of the first byte is the mirrored flag and bit 1 the filled buffers, so both together
  // give 3. The chunks follow without a length and run to the end of the input.
  Bytes out;
  out.push_back(static_cast<std::uint8_t>((mirrored ? 1 : 0) | (filled_buffers ? 2 : 0)));
  append(out, chunks);
  return out;
}

// Walks a run of chunks through decode_chunk, with the buffers and the unpack buffer carried over
// from one chunk to the next, and checks each result against the chunk's header.
bool run_decode_chunk(std::span<const std::uint8_t> input) {
  Reader in(input);
  const std::uint8_t options = in.u8();
  const bool mirrored = (options & 1) != 0;
  auto buffers = std::make_unique<anim::FrameBuffers>();
  // Gives each buffer its own non-zero pattern, so that chunks which build on earlier pixels meet
  // varied data. Byte 10 of buffer 2 is 70 + 170 = 240; byte 13 is 91 + 170 = 261, stored as 5.
  if ((options & 2) != 0) {
    for (std::size_t k = 0; k < buffers->storage.size(); ++k) {
      auto& buffer = buffers->storage[k];
      for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<std::uint8_t>(i * 7 + k * 85);
    }
  }
  auto unpack_buffer = std::make_unique<anim::UnpackBuffer>();
  auto tables = std::make_unique<anim::DecodeTables>();
  anim::build_decode_tables(*tables);

  // The chunks lie in their own heap block, exactly as long as the input
  // gives them, so that a read past their end is caught.
  const auto rest = in.rest();
  const std::vector<std::uint8_t> area(rest.begin(), rest.end());
  std::size_t offset = 0;
  // The limit bounds the time an input full of tiny chunks can take.
  for (std::size_t n = 0; n < DECODE_CHUNK_LIMIT && offset < area.size(); ++n) {
    // The span runs to the end of all the data, not to the end of this chunk, so the decoder has
    // to keep to the header's size by itself.
    const auto chunk = std::span(area).subspan(offset);
    const anim::ChunkHeader header = anim::read_chunk_header(chunk);
    // Steps over at least a header, so a chunk that claims size 0 cannot hold the loop in place. A
    // size beyond the data takes offset past the end, and the loop condition stops before the next
    // subspan.
    offset += header.size < anim::CHUNK_HEADER_SIZE ? anim::CHUNK_HEADER_SIZE : header.size;
    const anim::ChunkResult result = anim::decode_chunk(chunk, *buffers, *unpack_buffer, mirrored, *tables);
    switch (result.kind) {
      case anim::ChunkKind::palette:
        // The size comes first; then the palette must point into memory that is still alive. The
        // chunk's part is cut to the bytes present, since the header may claim more than there
        // are.
        if (result.palette.size() != anim::PALETTE_SIZE) return false;
        // The palette lies inside the chunk or inside the unpack buffer.
        if (!lies_inside(result.palette, chunk.first(std::min<std::size_t>(header.size, chunk.size()))) &&
            !lies_inside(result.palette, *unpack_buffer)) {
          return false;
        }
        break;
      case anim::ChunkKind::presented:
        // Swaps the roles after a finished frame, so that the next chunk draws into the buffer
        // that was on show until now.
        anim::exchange_shown_and_draw(*buffers);
        break;
      case anim::ChunkKind::malformed:
        // Nothing was decoded: no decoding work is reported.
        if (result.work.bytes_read != 0 || result.work.bytes_written != 0) return false;
        break;
      default:
        break;
    }
    // A decoder reports no more data read than its body held (the chunk, or
    // the unpack buffer for a packed one), and no unpacking beyond the buffer.
    const std::size_t body_limit = std::max<std::size_t>(header.size, anim::UNPACK_BUFFER_SIZE);
    if (result.work.bytes_read > body_limit) return false;
    if (result.unpacked_bytes > anim::UNPACK_BUFFER_SIZE) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// unpack

Bytes make_unpack_input(std::uint16_t unpacked_size, std::span<const std::uint8_t> packed) {
  // The leading 0 selects the plain unpack run. An unpacked_size of 0 is read back as 65,536,
  // which sixteen bits cannot hold.
  Bytes out{0};
  append_be16(out, unpacked_size);
  append(out, packed);
  return out;
}

// Bit 0 selects the round trip and bit 1 the greedy packer, so the first byte is 1 or 3.
Bytes make_pack_round_trip_input(bool greedy, std::span<const std::uint8_t> data) {
  Bytes out{static_cast<std::uint8_t>(1 | (greedy ? 2 : 0))};
  append(out, data);
  return out;
}

// Has two modes. With bit 0 clear the bytes are a packed stream, and two unpackers are compared
// with the reference; with it set they are plain data to pack and unpack again.
bool run_unpack(std::span<const std::uint8_t> input) {
  Reader in(input);
  const std::uint8_t mode = in.u8();
  if ((mode & 1) == 0) {
    const std::uint16_t u = in.be16();
    const std::size_t unpacked_size = u == 0 ? 65'536 : u;
    const auto rest = in.rest();
    // Both areas in heap blocks of exactly their size.
    const std::vector<std::uint8_t> packed(rest.begin(), rest.end());
    // All three outputs start with the same filler, so bytes that no unpacker writes compare
    // equal, and a stray write by just one of them shows as a difference.
    std::vector<std::uint8_t> out(unpacked_size, 0xA5);
    const bool ok = anim::unpack(packed, out) == anim::UnpackStatus::ok;
    // The same status and every output byte the same as the reference
    // decoder's, which reads the stream a bit at a time and stores a byte at
    // a time (the unpacker's fast part stores eight bytes at once and puts
    // back what lies below the token).
    std::vector<std::uint8_t> expected(unpacked_size, 0xA5);
    const bool reference_ok = anim::fixtures::reference_unpack(packed, expected);
    // The build for any CPU too, where unpack() runs the one for this CPU.
    std::vector<std::uint8_t> portable(unpacked_size, 0xA5);
    const bool portable_ok = anim::unpack_portable(packed, portable) == anim::UnpackStatus::ok;
    // The bytes are compared even when the stream is refused: what was written before the failure
    // must match the reference as well.
    return ok == reference_ok && out == expected && portable_ok == reference_ok && portable == expected;
  }
  // The packer's output must unpack to exactly what it packed.
  const auto data = in.take(anim::UNPACK_BUFFER_SIZE);
  // No data leaves nothing to pack, so it passes at once. Longer input was already cut to what one
  // unpack buffer holds.
  if (data.empty()) return true;
  const std::vector<std::uint8_t> packed = (mode & 2) != 0 ? authoring::pack_greedy(data) : authoring::pack(data);
  // Exactly as long as the data, so the unpacker has to fill it and stop there.
  std::vector<std::uint8_t> out(data.size(), 0);
  if (anim::unpack(packed, out) != anim::UnpackStatus::ok) return false;
  return std::equal(out.begin(), out.end(), data.begin(), data.end());
}

// ---------------------------------------------------------------------------
// stream window

namespace {

// Appends `count` chunks that draw nothing and only take up room, which lets a few input bytes
// push the stream across the window's limits. A chunk has at least 6 bytes, four of header and two
// of body: three chunks of length 0 add 18 bytes, and one of length 1,000 carries the size bytes
// 03h E8h.
void append_filler_chunks(Bytes& out, std::uint8_t count, std::uint16_t length) {
  const std::uint32_t size = std::max<std::uint32_t>(length, 6);
  for (std::uint8_t k = 0; k < count; ++k) {
    const std::size_t start = out.size();
    // Composition "draw as it is", METHOD_CELLS_VERTICAL with no cell.
    out.insert(out.end(), {0x05, 0x00, static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size), 0x82,
                           anim::CELL_END});
    // The filler depends on the position in the whole file and on the chunk's number, so data
    // moved to a wrong place in the window does not pass for the right data.
    for (std::size_t i = out.size(); i < start + size; ++i) out.push_back(static_cast<std::uint8_t>(i * 131 + k));
  }
}

// Window positions 0 up to waiting_chunk hold the stream's bytes from
// base_offset on. A chunk whose flags carry CHUNK_REFILL in the file has the
// mark dropped when it is reached (only the loader may set it), so a byte
// may differ from the file's by that bit alone.
bool window_holds_file(game::Game& game, const Bytes& file) {
  const assets::StreamWindow& w = game.window;
  const auto window = game.memory.window_storage();
  for (std::uint32_t p = 0; p < w.waiting_chunk; ++p) {
    // Added in 64 bits, so a wild base_offset gives a position past the file's end, which fails
    // below, rather than wrapping round to a valid one.
    const std::uint64_t at = std::uint64_t{w.base_offset} + p;
    if (at >= file.size()) return false;
    const std::uint8_t expected = file[static_cast<std::size_t>(at)];
    if (window[p] != expected && window[p] != (expected & ~anim::CHUNK_REFILL)) return false;
  }
  return true;
}

}  // namespace

// The layout is a count, four bytes for each operation (its code and a 24-bit argument, high byte
// first), three bytes for each of the two fillers, then the stream. Pass no more than
// STREAM_OPERATION_LIMIT operations: the run caps the count and would take the extra ones for
// filler fields.
Bytes make_stream_window_input(std::span<const StreamOperation> operations, const StreamFiller& filler,
                               std::span<const std::uint8_t> stream) {
  Bytes out;
  out.push_back(static_cast<std::uint8_t>(operations.size()));
  for (const StreamOperation& op : operations) {
    out.push_back(op.op);
    out.push_back(static_cast<std::uint8_t>(op.argument >> 16));
    out.push_back(static_cast<std::uint8_t>(op.argument >> 8));
    out.push_back(static_cast<std::uint8_t>(op.argument));
  }
  out.push_back(filler.lead_count);
  append_be16(out, filler.lead_length);
  out.push_back(filler.trail_count);
  append_be16(out, filler.trail_length);
  append(out, stream);
  return out;
}

// Applies a list of operations to the stream window and, after each, compares the window with the
// file it was loaded from. The file is the input's stream between two runs of filler chunks.
bool run_stream_window(std::span<const std::uint8_t> input) {
  Reader in(input);
  const std::size_t count = std::min<std::size_t>(in.u8(), STREAM_OPERATION_LIMIT);
  std::vector<StreamOperation> operations;
  for (std::size_t i = 0; i < count; ++i) {
    StreamOperation op;
    op.op = in.u8();
    op.argument = in.be24();
    operations.push_back(op);
  }
  StreamFiller filler;
  // Up to 15 chunks of at most 65,535 bytes each, so the filler adds less than 1 MB on either
  // side.
  filler.lead_count = static_cast<std::uint8_t>(in.u8() % 16);
  filler.lead_length = in.be16();
  filler.trail_count = static_cast<std::uint8_t>(in.u8() % 16);
  filler.trail_length = in.be16();
  Bytes file;
  append_filler_chunks(file, filler.lead_count, filler.lead_length);
  append(file, in.rest());
  append_filler_chunks(file, filler.trail_count, filler.trail_length);

  auto m = std::make_unique<Machine>();
  // Added before the game starts. The run counts on load_stream_start opening r04.rlc for a
  // freshly made game.
  m->drive.add_file("r04.rlc", file);
  m->start_game();
  game::Game& game = *m->game;
  // A script of frame records for mark_stream_position to write into.
  auto script = game.memory.script_buffer();
  // Clears the whole script buffer first, so that nothing but the records set up below is in it.
  // They fill 80 bytes, the length given to the scene.
  std::fill(script.begin(), script.end(), std::uint8_t{0});
  for (std::size_t r = 0; r + script::RECORD_SIZE <= 80; r += script::RECORD_SIZE) {
    script[r] = script::CLASS_FRAME;
    script[r + 1] = 0x10;
  }
  game.scene.script_length = 80;
  // Positions recorded by operation 5 for operation 3 to return to. They are kept when the stream
  // is loaded afresh, as they refer to the file and not to the window.
  std::vector<std::uint32_t> marks;

  // A stream that is empty or makes no sense must still load; a refusal fails the run.
  if (!assets::load_stream_start(game)) return false;
  if (!window_state_sound(game) || !window_holds_file(game, file)) return false;
  for (const StreamOperation& op : operations) {
    // Each code from 0 to 255 stands for one of the eight operations; 11, for instance, is a seek
    // to a mark.
    switch (op.op % 8) {
      case 0:
        anim::decode_next_frame(game);
        // No display step runs here to take the frame, so its flag is cleared by hand.
        game.decoder.frame_ready = false;
        break;
      case 1:
        script::skip_chunk(game);
        break;
      case 2:
        assets::compact_stream_window(game);
        break;
      case 3:
        // Seeks only to positions the game itself recorded. With three marks, argument 7 picks
        // marks[1]; without marks nothing happens.
        if (!marks.empty()) assets::seek_stream(game, marks[op.argument % marks.size()]);
        break;
      case 4:
        // A seek to any 24-bit position, inside a chunk or far behind the end of the file
        // included. The window has to stay consistent all the same.
        assets::seek_stream(game, op.argument);
        break;
      case 5: {
        // The position is written into the record under the cursor. With the cursor at 0 that is
        // the first record, so it can be read back at FRAME_POSITION_OFFSET from the start of the
        // script.
        game.scene.script_cursor = 0;
        script::mark_stream_position(game);
        marks.push_back(script::read_le32(script, script::FRAME_POSITION_OFFSET));
        break;
      }
      case 6:
        if (!assets::load_stream_start(game)) return false;
        break;
      case 7: {
        // DECODE_HIDDEN through the scene loop's own record handler.
        script[11] = 0x50;
        // Position 10 is the second record, whose second byte was changed just above. It is put
        // back afterwards, so the next operation finds the plain frame records again.
        game.scene.script_cursor = 10;
        script::execute_record(game);
        script[11] = 0x10;
        break;
      }
    }
    // Checked after each operation rather than once at the end, so that a later load cannot cover
    // up a broken state.
    if (!window_state_sound(game) || !window_holds_file(game, file)) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// scene loop

namespace {

// Switches the PC off when the virtual-time budget is spent.
class PowerOffAtAlarm final : public platform::HostHooks {
 public:
  // Ends the scene from inside: run_scene_loop sets the alarm and catches the PowerOff that leaves
  // the loop.
  void on_alarm(platform::Pc& pc) override { pc.power_off(); }
};

}  // namespace

// Three single bytes (option bits, input mask, key), then the script with its length in front,
// then the stream up to the end. Attract mode with an unmirrored level gives the option byte 1 + 4
// = 5. Length and script are cut at the same 65,535 bytes, so they agree.
Bytes make_scene_loop_input(const SceneOptions& options, std::span<const std::uint8_t> script,
                            std::span<const std::uint8_t> stream) {
  Bytes out;
  out.push_back(static_cast<std::uint8_t>((options.attract_mode ? 1 : 0) | (options.mirrored ? 2 : 0) |
                                          (options.unmirrored_level ? 4 : 0)));
  out.push_back(options.input_mask);
  out.push_back(options.key_byte);
  append_be16(out, static_cast<std::uint16_t>(std::min<std::size_t>(script.size(), 0xFFFF)));
  append(out, script.first(std::min<std::size_t>(script.size(), 0xFFFF)));
  append(out, stream);
  return out;
}

// Plays an arbitrary script and stream through the real scene loop for a limited virtual time.
// There is no expected picture: the run passes if the loop ends or is switched off and leaves the
// window, the buffers and the script length within bounds.
bool run_scene_loop(std::span<const std::uint8_t> input) {
  Reader in(input);
  const std::uint8_t options = in.u8();
  const std::uint8_t input_mask = in.u8();
  const std::uint8_t key_byte = in.u8();
  const auto script_bytes = in.take(in.be16());
  const auto stream_bytes = in.rest();
  const Bytes script(script_bytes.begin(), script_bytes.end());
  const Bytes stream(stream_bytes.begin(), stream_bytes.end());

  auto m = std::make_unique<Machine>();
  // The same script and stream lie under all three scene names, so a move to another of these
  // scenes again meets the bytes under test. The stream also serves as vasklr.
  for (const char* name : {"r04.gcl", "r05.gcl", "r06.gcl"}) m->drive.add_file(name, script);
  for (const char* name : {"r04.rlc", "r05.rlc", "r06.rlc", "vasklr"}) m->drive.add_file(name, stream);
  m->start_game();
  game::Game& game = *m->game;
  PowerOffAtAlarm hooks;
  // Set before anything that could run into the alarm.
  m->pc.set_hooks(&hooks);
  input::hook_keyboard(game);
  sound::hook_timer(game);
  assets::load_fixed_assets(game);

  // Set only now because start_game() switches attract mode off. Autoplay follows it, so the one
  // option bit controls both.
  game.session.attract_mode = (options & 1) != 0;
  game.moves.autoplay = game.session.attract_mode;
  game.decoder.mirror_flag = (options & 2) != 0 ? 0xFF : 0x00;
  game.sequence.current_sequence_byte = (options & 4) != 0 ? 0x01 : 0x00;
  game.session.lives = 3;
  game.session.level_index = 0;
  // The banner has to be loaded before it is prepared, since the second step works on the bytes
  // the first put into the banner area.
  if (game.session.attract_mode) {
    assets::load_attract_banner(game);
    anim::prepare_attract_banner(
        std::span<std::uint8_t, anim::BANNER_SIZE>(game.memory.banner_area().first<anim::BANNER_SIZE>()));
  }
  // The order matters: the script is loaded before the cursor is reset and the script prepared,
  // and the expected move is looked up in the prepared script.
  assets::load_level_script(game);
  if (!assets::load_stream_start(game)) return false;
  script::reset_script_cursor(game);
  script::prepare_script(script::current_script(game), game.scene.loop_counter);
  script::find_expected_move(game);
  // Given after the setup steps, so the loop starts with the input's own mask. A key byte of 0
  // means that no key is waiting.
  game.moves.input_mask = input_mask;
  if (key_byte != 0) m->pc.push_key_byte(key_byte);

  // The budget counts from the clock as it stands, so time that loading may have used does not
  // shorten the scene. PIT_HZ turns seconds into clocks.
  m->pc.set_alarm(m->pc.clocks() + static_cast<std::uint64_t>(SCENE_VIRTUAL_SECONDS * platform::PIT_HZ));
  // A script may loop for ever, so being switched off is an ordinary end. Other exceptions are not
  // caught and stop the run.
  try {
    script::scene_loop(game);
  } catch (const platform::PowerOff&) {
  }
  // `hooks` is destroyed before the machine, being declared after it, so the PC must let go of the
  // pointer first.
  m->pc.set_hooks(nullptr);
  // The window's content is not compared with a file here, because the scene may have changed
  // streams; only its bounds are checked.
  return window_state_sound(game) && game.scene.script_length <= game.memory.script_and_window->size();
}

// ---------------------------------------------------------------------------
// FAT12 image

bool run_fat_image(std::span<const std::uint8_t> input) {
  // Treats the input as a whole disk image. An image the drive cannot read must fail in the same
  // way on each call; for a readable one the layout, the label and the listed files are checked
  // against each other and against the image's size.
  platform::FatImageDrive drive(Bytes(input.begin(), input.end()));
  platform::DosName probe;
  probe.fill(' ');
  // A stored DOS name is eight characters and three for the extension, padded with spaces and
  // without the dot.
  std::copy_n("R04     GCL", probe.size(), probe.begin());
  if (!drive.readable()) {
    std::array<std::uint8_t, 16> out{};
    return drive.open(probe).error == platform::DosError::read_fault &&
           drive.read(0, 0, out).error == platform::DosError::read_fault &&
           drive.volume_label().error == platform::DosError::read_fault;
  }
  const platform::FatLayout& l = *drive.layout();
  // The root directory takes 32 bytes per entry and must end before the data area: 112 entries
  // from 2,560 end at 6,144. The sum is made in 64 bits so that large header fields cannot wrap it
  // below data_offset.
  if (l.fat_offset > input.size() || l.root_offset > input.size() || l.data_offset > input.size()) return false;
  if (std::uint64_t{l.root_offset} + std::uint64_t{l.root_entries} * 32 > l.data_offset) return false;
  if (l.cluster_bytes == 0 || l.cluster_count == 0) return false;
  const auto label = drive.volume_label();
  if (label.error != platform::DosError::none || label.label != drive.label()) return false;

  std::vector<std::uint8_t> out;
  const auto& files = drive.files();
  for (std::size_t i = 0; i < files.size(); ++i) {
    const auto& info = files[i];
    // The first file of a name is the one that opens.
    const auto first = static_cast<std::size_t>(
        std::find_if(files.begin(), files.end(), [&info](const auto& f) { return f.name == info.name; }) -
        files.begin());
    const auto opened = drive.open(info.name);
    if (opened.error != platform::DosError::none || opened.file != first) return false;
    // A later file of the same name cannot be opened by that name, so for it the check ends here.
    if (opened.file != i) continue;
    if (opened.size != info.size) return false;
    // The whole file and one byte more asked for, then its second half. An
    // intact file lies in the image, so its size is at most the image's.
    if (info.intact && info.size > input.size()) return false;
    // One byte more than the size shows that the read stops at the file's end. The size of a
    // damaged file may be any number, so it gets a small fixed buffer instead of a huge one.
    out.assign(info.intact ? std::size_t{info.size} + 1 : 16, 0);
    const auto read = drive.read(opened.file, 0, out);
    if (!info.intact) {
      // A damaged file must fail from its first byte; no partial data may come with the error.
      if (read.error != platform::DosError::read_fault || read.count != 0) return false;
      continue;
    }
    if (read.error != platform::DosError::none || read.count != info.size) return false;
    // A read from the middle must give just the remainder: size 5 has its half at 2 and 3 bytes
    // after it. Size 0 gives 0 both times.
    const std::uint32_t half = info.size / 2;
    const auto tail = drive.read(opened.file, half, out);
    if (tail.error != platform::DosError::none || tail.count != info.size - half) return false;
  }
  // A file number that no open gave is refused.
  std::array<std::uint8_t, 4> small{};
  return drive.read(static_cast<std::uint32_t>(files.size()), 0, small).error == platform::DosError::invalid_handle;
}

// ---------------------------------------------------------------------------
// data-set check and floppy set

namespace {

// Name bytes from here up mean files that are not the game's: F0h is f0.dat and FFh is f15.dat.
constexpr std::uint8_t FIRST_OTHER_NAME = 0xF0;
constexpr std::size_t ROOT_DIRECTORY_OFFSET = 2'560;  // of a 360 KB image
constexpr std::size_t ROOT_DIRECTORY_ENTRIES = 112;

// Changes ASCII letters only, so the result does not depend on the locale.
std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// Bytes from 80h up fail whether char is signed or not: they are either negative or above 7Eh. A
// line break fails too, and an empty text passes.
bool printable_line(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// What must hold of the problems of any data set: each is printable and one
// line, the check's are the examination's that refuse the game (in the same
// order), and the hosts' verdicts are printable lines.
bool problems_sound(const std::vector<common::DataSetProblem>& checked,
                    const std::vector<common::DataSetProblem>& examined) {
  std::vector<common::DataSetProblem> refusing;
  for (const auto& p : examined) {
    if (!printable_line(p.file) || !printable_line(p.problem) || p.problem.empty()) return false;
    // Damaged files and notes are reported by the examination but do not refuse the game, so the
    // check must leave them out.
    if (p.kind != common::ProblemKind::damaged && p.kind != common::ProblemKind::note) refusing.push_back(p);
  }
  if (checked != refusing) return false;
  for (bool allow_missing : {false, true}) {
    const auto verdict = common::judge_data_set("data", examined, allow_missing);
    // `play` has to be the opposite of "some problem refuses play", so equal values are the
    // failure.
    if (verdict.play == std::any_of(examined.begin(), examined.end(), [allow_missing](const auto& p) {
          return common::refuses_play(p, allow_missing);
        })) {
      return false;
    }
    for (const auto* lines : {&verdict.errors, &verdict.warnings}) {
      // However many problems there are, a list may be at most two lines longer than
      // PROBLEMS_SHOWN.
      if (lines->size() > common::PROBLEMS_SHOWN + 2) return false;
      if (!std::all_of(lines->begin(), lines->end(), printable_line)) return false;
    }
  }
  return true;
}

// A host folder held in memory: each file reads as its content and then
// zeros, up to its listed size; how far each is read is kept.
class FuzzFolder final : public platform::HostFolder {
 public:
  // The size in `entry` may be far larger than `content`; read() makes up the difference with
  // zeros, so a file of many gigabytes costs no memory.
  struct File {
    platform::HostEntry entry;
    Bytes content;
    bool open_fails = false;
    bool read_behind_fails = false;
  };
  // The folder is handed over to the drive, so the furthest positions go into a vector of the
  // caller's, which must outlive the folder. It gets one zero for each file here.
  FuzzFolder(State state, std::vector<File> files, std::vector<std::uint64_t>& reached)
      : state_(state), files_(std::move(files)), reached_(reached) {
    reached_.assign(files_.size(), 0);
  }

  Listing list() override {
    Listing listing{state_, state_ == State::unreadable ? "Permission denied" : "", {}};
    for (const auto& f : files_) listing.entries.push_back(f.entry);
    return listing;
  }
  // An empty text means that the file opened.
  std::string open(std::size_t index) override { return files_.at(index).open_fails ? "permission denied" : ""; }
  // With 10 bytes of content and a listed size of 26, a read of 4 at offset 8 gives bytes 8 and 9
  // and two zeros, and raises the furthest position to 12.
  std::optional<std::size_t> read(std::size_t index, std::uint64_t offset, std::span<std::uint8_t> out) override {
    const File& f = files_.at(index);
    if (offset >= f.entry.size) return 0;
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), f.entry.size - offset));
    // The failure comes only when a read goes past the real content, and such a read does not
    // count in reached_.
    if (f.read_behind_fails && offset + n > f.content.size()) return std::nullopt;
    for (std::size_t i = 0; i < n; ++i) out[i] = offset + i < f.content.size() ? f.content[offset + i] : 0;
    reached_[index] = std::max(reached_[index], offset + n);
    return n;
  }

 private:
  State state_;
  std::vector<File> files_;
  std::vector<std::uint64_t>& reached_;
};

// Below F0h, bit 7 asks for upper case and the low seven bits choose from the list, wrapping at
// its length: 83h is the fourth name in capitals. The list must not be empty.
std::string fuzz_name(std::uint8_t name, const std::vector<std::string>& names) {
  if (name >= FIRST_OTHER_NAME) return "f" + std::to_string(name - FIRST_OTHER_NAME) + ".dat";
  const std::string& chosen = names[(name & 0x7F) % names.size()];
  return (name & 0x80) != 0 ? upper(chosen) : chosen;
}

}  // namespace

// Built on the first call and kept for the life of the program. Inputs refer to names by their
// place in this list, so a change of order or length changes what stored inputs mean.
const std::vector<std::string>& data_set_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all;
    for (std::string_view fixed : {assets::PANEL_FILE, assets::PROMPT_FILE, assets::FONT_FILE, assets::ENDING_FILE,
                                   assets::HERO_FILE, assets::BANNER_FILE, assets::TITLE_FILE}) {
      all.emplace_back(fixed);
    }
    for (std::size_t level = 0; level < assets::LEVEL_COUNT; ++level) {
      for (const auto* table : {&assets::LEVEL_SCRIPT_NAMES, &assets::LEVEL_STREAM_NAMES}) {
        const std::string name(assets::entry_name((*table)[level]));
        for (int variant = 0; variant <= 2; ++variant) {
          std::string n = name;
          // Counts the third character up to reach the two names after the level's own: r04 gives
          // r04, r05 and r06. From r28 the last step gives "r2:", which is kept only if it parses
          // as a DOS name.
          n[2] = static_cast<char>(n[2] + variant);
          if (platform::parse_dos_name(n)) all.push_back(n);
        }
      }
    }
    return all;
  }();
  return names;
}

// Each entry has six bytes in front of its content (kind, name, size class, flags and a 16-bit
// length), which is the least run_data_set_check needs to start another one.
Bytes make_data_set_check_input(std::uint8_t state, std::span<const FolderEntrySpec> entries) {
  Bytes input{state};
  for (const auto& e : entries) {
    input.insert(input.end(), {e.kind, e.name, e.size_class, e.flags});
    append_be16(input, static_cast<std::uint16_t>(std::min<std::size_t>(e.content.size(), 0xFFFF)));
    append(input, std::span(e.content).first(std::min<std::size_t>(e.content.size(), 0xFFFF)));
  }
  return input;
}

// Builds a host folder from the entries and runs both the check and the examination on it. Beyond
// their answers, it looks at how far they read into each file.
bool run_data_set_check(std::span<const std::uint8_t> input) {
  Reader r(input);
  // Values 0 to 4 give a listed folder, so most inputs reach the files; 5, 6 and 7 are the three
  // ways a folder can fail.
  const std::uint8_t state_byte = r.u8() % 8;
  const auto state = state_byte < 5    ? platform::HostFolder::State::listed
                     : state_byte == 5 ? platform::HostFolder::State::missing
                     : state_byte == 6 ? platform::HostFolder::State::not_a_folder
                                       : platform::HostFolder::State::unreadable;
  std::vector<FuzzFolder::File> files;
  while (r.remaining() >= 6) {
    FuzzFolder::File f;
    f.entry.kind = static_cast<platform::HostEntryKind>(r.u8() % 8);
    f.entry.name = fuzz_name(r.u8(), data_set_names());
    const std::uint8_t size_class = r.u8() % 38;
    const std::uint8_t flags = r.u8();
    f.open_fails = (flags & 1) != 0;
    f.read_behind_fails = (flags & 2) != 0;
    const auto content = r.take(r.be16());
    f.content.assign(content.begin(), content.end());
    // Size class 0 lists the true size. Class n adds 2 to the power n - 1: class 1 adds a single
    // byte and class 37 adds 64 GB.
    f.entry.size = f.content.size() + (size_class == 0 ? 0 : std::uint64_t{1} << (size_class - 1));
    files.push_back(std::move(f));
  }
  std::vector<std::uint64_t> reached;
  std::vector<Bytes> contents;
  // Copied now because the files are moved into the folder below, while their sizes are needed
  // again at the end.
  for (const auto& f : files) contents.push_back(f.content);
  platform::HostFolderDrive drive(std::make_unique<FuzzFolder>(state, std::move(files), reached), "fuzz");
  const auto checked = common::check_data_set(drive);
  const auto examined = common::examine_data_set(drive);
  // A file is read no further than its content and one whole chunk (with the
  // header behind it) past it, or the largest area the game reads a file
  // into, whatever size it claims.
  for (std::size_t i = 0; i < reached.size(); ++i) {
    if (reached[i] > std::max<std::uint64_t>(contents[i].size(), assets::DEATH_READ_LIMIT) + 0xFFFF + 4) return false;
  }
  return problems_sound(checked, examined);
}

// `disk` counts from 0 and is taken modulo the number of disks when read; content above 65,535
// bytes is cut to match its length field.
Bytes floppy_file_record(std::uint8_t disk, std::uint8_t name, std::span<const std::uint8_t> content) {
  Bytes record{static_cast<std::uint8_t>(FloppyRecord::file), disk, name};
  append_be16(record, static_cast<std::uint16_t>(std::min<std::size_t>(content.size(), 0xFFFF)));
  append(record, content.first(std::min<std::size_t>(content.size(), 0xFFFF)));
  return record;
}

// Stores the count less one, as the run adds it back after a modulo. Only 1 to FLOPPY_SET_DISKS
// comes back unchanged.
Bytes make_floppy_set_input(std::uint8_t disks, std::span<const Bytes> records) {
  Bytes input{static_cast<std::uint8_t>(disks - 1)};
  for (const auto& record : records) append(input, record);
  return input;
}

// Works in three steps: the records are read, an image is built for each disk from its files and
// label, and then the byte-level changes are made to the finished images. Changes have to wait,
// because there is no image to alter while records are still being read.
bool run_floppy_set(std::span<const std::uint8_t> input) {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all;
    for (const auto& f : common::floppy_files()) all.push_back(f.name);
    return all;
  }();
  Reader r(input);
  const int count = r.u8() % common::FLOPPY_SET_DISKS + 1;
  struct Disk {
    std::string label;
    std::vector<authoring::DiskFile> files;
  };
  std::vector<Disk> disks(static_cast<std::size_t>(count));
  // Each disk starts with its proper label, so an input without label records is wrong only in its
  // files.
  for (int d = 0; d < count; ++d) disks[static_cast<std::size_t>(d)].label = common::floppy_disk_label(d + 1);
  // `where` is an offset, a new length or a directory entry, depending on the kind; `value` is the
  // new byte or size and is unused for a cut.
  struct Change {
    FloppyRecord kind;
    std::size_t disk;
    std::uint32_t where;
    std::uint32_t value;
  };
  std::vector<Change> changes;
  while (r.remaining() >= 2) {
    const auto kind = static_cast<FloppyRecord>(r.u8() % 5);
    const std::size_t disk = r.u8() % static_cast<std::size_t>(count);
    switch (kind) {
      case FloppyRecord::file: {
        const std::uint8_t name = r.u8();
        const auto content = r.take(r.be16());
        // Below F0h the whole byte is the index here; unlike in fuzz_name, bit 7 does not mean
        // upper case.
        disks[disk].files.push_back({name >= FIRST_OTHER_NAME ? fuzz_name(name, names) : names[name % names.size()],
                                     Bytes(content.begin(), content.end())});
        break;
      }
      case FloppyRecord::label: {
        // Eleven characters is the longest volume label. They may be any bytes, so the builder may
        // refuse them.
        const auto label = r.take(std::min<std::size_t>(r.u8(), 11));
        disks[disk].label.assign(label.begin(), label.end());
        break;
      }
      case FloppyRecord::poke:
        // A braced list is evaluated from left to right, so the offset is read before the value.
        changes.push_back({kind, disk, r.be24(), r.u8()});
        break;
      case FloppyRecord::cut:
        changes.push_back({kind, disk, r.be24(), 0});
        break;
      case FloppyRecord::entry_size: {
        const std::uint32_t entry = r.u8() % ROOT_DIRECTORY_ENTRIES;
        // Read in a statement of its own so that the two halves of the 32-bit size keep their
        // order.
        const std::uint32_t high = r.be16();
        changes.push_back({kind, disk, entry, (high << 16) | r.be16()});
        break;
      }
    }
  }
  std::vector<Bytes> images;
  for (auto& disk : disks) {
    // The files that fit, as the builder takes them.
    Bytes image;
    // Tries again with less after each refusal: the last file goes first, then the next, and once
    // no file is left, the label. Each failure removes something, so the loop ends, at worst with
    // an empty image.
    for (bool built = false; !built;) {
      try {
        image = authoring::build_floppy_image(disk.label, disk.files);
        built = true;
      } catch (const authoring::DiskBuildError&) {
        if (disk.files.empty() && disk.label.empty()) break;
        if (disk.files.empty()) disk.label.clear();
        if (!disk.files.empty()) disk.files.pop_back();
      }
    }
    // An empty image is stored as well, so that the index in `images` stays the disk's.
    images.push_back(std::move(image));
  }
  // Made in input order, so a poke after a cut lands in the shortened image.
  for (const Change& c : changes) {
    Bytes& image = images[c.disk];
    // The modulo by the image's size below needs at least one byte, and an earlier cut may have
    // left none.
    if (image.empty()) continue;
    switch (c.kind) {
      case FloppyRecord::poke:
        image[c.where % image.size()] = static_cast<std::uint8_t>(c.value);
        break;
      case FloppyRecord::cut:
        // The remainder is below the size, so a cut makes the image shorter by at least one byte.
        image.resize(c.where % image.size());
        break;
      case FloppyRecord::entry_size: {
        // A directory entry is 32 bytes with the file size, low byte first, at 1Ch: for entry 3
        // that is 2,560 + 96 + 28 = 2,684. The loop stops at the end of an image that was cut
        // short.
        const std::size_t at = ROOT_DIRECTORY_OFFSET + std::size_t{c.where} * 32 + 0x1C;
        for (std::size_t i = 0; i < 4 && at + i < image.size(); ++i) {
          image[at + i] = static_cast<std::uint8_t>(c.value >> (8 * i));
        }
        break;
      }
      // Both have done their work before the images were built and are never put into `changes`.
      case FloppyRecord::file:
      case FloppyRecord::label:
        break;
    }
  }
  platform::DiskChanger changer;
  for (auto& image : images) changer.add(std::make_unique<platform::FatImageDrive>(std::move(image)));
  return problems_sound(common::check_floppy_set(changer), common::examine_floppy_set(changer));
}

// ---------------------------------------------------------------------------
// save file

bool run_save_file(std::span<const std::uint8_t> input) {
  // A file is either refused or gives events in clock order, all before the save's own clock, and
  // survives being written and read again. The check value is put right first; otherwise hardly
  // any changed input would get past it.
  std::string text(as_text(input));
  // The check of the last line, if it has the end line's form, is made right.
  if (!text.empty() && text.back() == '\n') {
    // Searches from before the final line break to find where the last line starts. If there is
    // only one line, npos + 1 wraps to 0, the start of the text.
    const std::size_t end_start = text.rfind('\n', text.size() - 2) + 1;
    const std::size_t check = text.find(" check=", end_start);
    if (text.compare(end_start, 6, "# end ") == 0 && check != std::string::npos) {
      std::uint64_t hash = 0xcbf29ce484222325ULL;
      // Covers the bytes in front of the end line only. The cast keeps bytes from 80h up from
      // being sign-extended into the upper half of the hash.
      for (std::size_t i = 0; i < end_start; ++i) hash = (hash ^ static_cast<std::uint8_t>(text[i])) * 0x100000001b3ULL;
      text = text.substr(0, check) + " check=" + common::format_digest(hash) + "\n";
    }
  }
  common::SaveFile save;
  try {
    save = common::parse_save_file(text, "fuzz.save");
  } catch (const common::SaveFileError&) {
    return true;
  }
  for (std::size_t i = 0; i < save.events.size(); ++i) {
    // An event at the very clock of the save is already too late; two events at the same clock are
    // allowed.
    if (save.events[i].clock >= save.at_clock) return false;
    if (i > 0 && save.events[i].clock < save.events[i - 1].clock) return false;
  }
  try {
    // What the program writes it must also read, so a refusal here is a failure, unlike the one
    // above.
    return common::parse_save_file(common::format_save_file(save), "formatted.save") == save;
  } catch (const common::SaveFileError&) {
    return false;
  }
}

// ---------------------------------------------------------------------------
// input log

bool run_input_log(std::span<const std::uint8_t> input, const std::filesystem::path& scratch) {
  {
    std::FILE* file = std::fopen(scratch.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(input.data(), 1, input.size(), file) == input.size();
    // fclose comes first in the condition, so the file is closed even after a short write. Its
    // result counts because buffered data may fail to reach the disk only then.
    if (std::fclose(file) != 0 || !written) return false;
  }
  // The file reader takes the text in pieces, line by line: it must read
  // what the parser reads of the whole text, and fail where it fails.
  std::vector<common::InputEvent> events;
  std::string parse_error;
  try {
    // Given the name of the scratch file, so that both readers' messages can be compared as whole
    // texts.
    events = common::parse_input_log(as_text(input), common::printable_path(scratch));
  } catch (const common::InputLogError& e) {
    parse_error = e.what();
  }
  try {
    // Getting past the read with a parse error on record means that only one of the two refused
    // the log.
    if (common::read_input_log(scratch) != events || !parse_error.empty()) return false;
  } catch (const common::InputLogError& e) {
    if (e.what() != parse_error) return false;
  }
  if (!parse_error.empty()) return true;
  // Sorted by clock.
  if (!std::is_sorted(events.begin(), events.end(),
                      [](const common::InputEvent& a, const common::InputEvent& b) { return a.clock < b.clock; })) {
    return false;
  }
  // The events, not the texts, are compared after the round trip, since one event may be written
  // in more than one way.
  const std::string text = common::format_input_log(events);
  std::vector<common::InputEvent> again;
  try {
    again = common::parse_input_log(text, "formatted.log");
  } catch (const common::InputLogError&) {
    return false;
  }
  if (again != events) return false;
  // The keyboard bytes of the first virtual minutes, with their repeats.
  std::uint64_t end_clock = 100 * platform::PIT_HZ;
  // Key repeats are made up to the end clock, so a key that is never released still gives a finite
  // list.
  const auto bytes = common::expand_key_events(events, end_clock);
  return std::is_sorted(bytes.begin(), bytes.end(),
                        [](const common::KeyboardByte& a, const common::KeyboardByte& b) { return a.clock < b.clock; });
}

// ---------------------------------------------------------------------------
// PNG

namespace {

// The CRC-32 that PNG uses, one bit at a time. The subtraction gives a mask of all ones when the
// low bit is set and zero otherwise, which saves a branch.
std::uint32_t crc32_of(std::span<const std::uint8_t> bytes) {
  std::uint32_t crc = 0xFFFFFFFFU;
  for (std::uint8_t b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
  }
  return ~crc;
}

// The input with the checksum of every whole chunk made right, so that
// mutations reach the reader's handling of the chunks rather than stopping
// at their checksums.
Bytes with_chunk_checksums(std::span<const std::uint8_t> input) {
  Bytes png(input.begin(), input.end());
  constexpr std::size_t SIGNATURE_SIZE = 8;
  std::size_t at = SIGNATURE_SIZE;
  // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte checksum, so 12 bytes are the
  // least. An input shorter than the signature skips the loop.
  while (at + 12 <= png.size()) {
    const std::size_t length =
        (std::size_t{png[at]} << 24) | (std::size_t{png[at + 1]} << 16) | (std::size_t{png[at + 2]} << 8) | png[at + 3];
    // A length beyond the end stops the repair and leaves the rest as it is. The loop condition
    // keeps the subtraction from wrapping.
    if (length > png.size() - at - 12) break;
    // The checksum covers type and data but not the length. For a chunk at 8 with 13 bytes of data
    // it spans bytes 12 to 28, is stored at 29, and the next chunk starts at 33.
    const std::uint32_t crc = crc32_of(std::span(png).subspan(at + 4, length + 4));
    const std::size_t crc_at = at + 8 + length;
    for (int k = 0; k < 4; ++k)
      png[crc_at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(crc >> (24 - 8 * k));
    at = crc_at + 4;
  }
  return png;
}

}  // namespace

// Reads the repaired file back and then passes the image to both picture converters. A refusal is
// fine at each stage; an accepted image must have areas that match its dimensions.
bool run_png(std::span<const std::uint8_t> input, const std::filesystem::path& scratch) {
  {
    const Bytes png = with_chunk_checksums(input);
    std::FILE* file = std::fopen(scratch.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    if (std::fclose(file) != 0 || !written) return false;
  }
  const common::PngReadResult read = common::read_png(scratch);
  if (!read.ok) return !read.error.empty();
  const common::PngImage& image = read.image;
  if (image.channels != 3 && image.channels != 4) return false;
  if (image.pixels.size() != image.width * image.height * image.channels) return false;
  if (image.is_indexed() && image.indices.size() != image.width * image.height) return false;
  const authoring::PictureResult picture = authoring::picture_from_png(image, "fuzz.png");
  if (picture.ok) {
    if (picture.picture.pixels.size() != authoring::PICTURE_PIXELS) return false;
    for (std::uint8_t index : picture.picture.pixels) {
      // An index outside the palette would make later users read past it, so each pixel is looked
      // at.
      if (index >= authoring::PALETTE_COLOURS) return false;
    }
  } else if (picture.error.empty()) {
    return false;
  }
  const authoring::IndexImageResult indices =
      authoring::indices_for_palette(image, "fuzz.png", platform::DEFAULT_MODE_0D_PALETTE);
  if (indices.ok) {
    if (indices.indices.size() != image.width * image.height) return false;
    for (std::uint8_t index : indices.indices) {
      if (index >= authoring::PALETTE_COLOURS) return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// gcl

Bytes make_gcl_text_input(std::string_view text) {
  // The first byte chooses the direction: 0 for script text, 1 for a compiled script.
  Bytes out{0};
  append(out, as_bytes(text));
  return out;
}

Bytes make_gcl_bytes_input(std::span<const std::uint8_t> script) {
  Bytes out{1};
  append(out, script);
  return out;
}

// Checks the assembler and disassembler against each other. Text may be refused, but with a
// message and a line number; bytes may not, since each byte string must have a text form that
// gives it back.
bool run_gcl(std::span<const std::uint8_t> input) {
  Reader in(input);
  const std::uint8_t mode = in.u8();
  const auto rest = in.rest();
  if ((mode & 1) == 0) {
    const authoring::ScriptAssembly first = authoring::assemble_script(as_text(rest));
    if (!first.ok()) {
      for (const auto& e : first.errors) {
        if (e.message.empty() || e.line == 0) return false;
      }
      return true;
    }
    const authoring::ScriptAssembly second = authoring::assemble_script(authoring::disassemble_script(first.bytes));
    // Compares bytes, not text: the same script can be written in many ways, and the disassembler
    // knows only one.
    return second.ok() && second.bytes == first.bytes;
  }
  const authoring::ScriptAssembly back = authoring::assemble_script(authoring::disassemble_script(rest));
  return back.ok() && std::equal(back.bytes.begin(), back.bytes.end(), rest.begin(), rest.end());
}

// ---------------------------------------------------------------------------
// zip

namespace {

// A name that stays inside the archive, checked part by part.
bool stays_inside(const std::string& name) {
  // Rejects names that start at a root, with either kind of slash, and names with a zero byte,
  // which C functions would take for the end.
  if (name.empty() || name.find('\0') != std::string::npos || name.front() == '/' || name.front() == '\\') return false;
  // A drive letter such as "C:" leaves the archive as well.
  if (name.size() >= 2 && name[1] == ':') return false;
  std::string part;
  // The added slash closes the last part, so "a/.." is caught too. A part must be exactly ".." to
  // fail: "a..b" passes, while "a/../b" fails although it would end up inside.
  for (char c : name + "/") {
    if (c != '/' && c != '\\') {
      part += c;
      continue;
    }
    if (part == "..") return false;
    part.clear();
  }
  return true;
}

}  // namespace

// Uses the archive twice: entry by entry through ZipArchive, then as a whole game through
// read_zip_game. An archive that does not open ends the run before the second step.
bool run_zip(std::span<const std::uint8_t> input) {
  try {
    const common::ZipArchive archive(input, "fuzz.zip");
    for (const common::ZipEntry& e : archive.entries()) {
      if (!stays_inside(e.name)) return false;
      try {
        // The limit caps what one entry may unpack to. A failure is caught for each entry, so a
        // bad one does not keep the others from being checked.
        const std::vector<std::uint8_t> bytes = archive.extract(e, ZIP_ENTRY_LIMIT);
        if (bytes.size() != e.size || common::crc32(bytes) != e.crc32) return false;
      } catch (const common::ZipError&) {
      }
    }
  } catch (const common::ZipError&) {
    return true;
  }
  try {
    const common::GameFiles game = common::read_zip_game(input, "fuzz.zip");
    // A floppy set has at most 13 disks, and the names of its images need not be DOS names, so
    // nothing more is asked of them.
    if (game.kind == common::GameFiles::Kind::floppy_images) return game.files.size() <= 13;
    std::vector<platform::DosName> names;
    for (const common::GameFile& f : game.files) {
      const auto name = platform::parse_dos_name(f.name);
      if (!name) return false;
      names.push_back(*name);
    }
    // Sorting puts equal names side by side for the search. They are compared in parsed form, so
    // two spellings of one DOS name count as duplicates.
    std::sort(names.begin(), names.end());
    return std::adjacent_find(names.begin(), names.end()) == names.end();
  } catch (const common::GameFilesError&) {
    return true;
  }
}

}  // namespace flipbook::fuzzing
