/*
 * Plays a script record by record over a simulated stream window and compares each picture it
 * presents with the hash stored for its chunk. The function run steps a Sim's cursor through the
 * script, and execute carries out one record, calling decode, skip, seek or compact to move
 * through the stream. At a check, execute notes the decision, clones the Sim and runs the clone to
 * its end before the original takes the jump. All ways share one Shared, and with it one report,
 * but each owns its script copy and frame buffers, because playing writes to both. An error ends
 * the way it happened on, while the way it forked from goes on.
 */
#include "authoring/demo/playback_check.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "anim/chunk.h"
#include "authoring/demo/image.h"
#include "script/script_format.h"

namespace flipbook::authoring::demo {

namespace {

using script::read_be16;
using script::read_be32;
using script::read_le16;
using script::read_le32;

// Stops a script whose jumps go round for ever. A way forked at an ANY_INPUT check inherits the
// count so far, while a mishap starts again from zero with its own limit.
constexpr std::size_t MAX_RECORDS_RUN = 400'000;
// A way that misses a decision must reach its LOSE_LIFE within this many records.
constexpr std::size_t MAX_MISHAP_RECORDS = 60;

// Writes the low eight bits as two digits and drops anything above them: 0x2a gives "2a" and 5
// gives "05".
std::string hex2(unsigned v) {
  static const char* digits = "0123456789abcdef";
  return std::string{digits[(v >> 4) & 15], digits[v & 15]};
}

// What all ways of one check have in common. The spans and the report pointer refer to data owned
// by check_playback or its caller, so a Shared must not outlive that call. The unpack buffer is
// scratch space, which works because a fork runs to its end before its parent decodes again.
struct Shared {
  std::span<const std::uint8_t> stream;
  std::span<const DemoChunk> chunks;
  PlaybackSetup setup;
  anim::DecodeTables tables{};
  anim::UnpackBuffer unpack{};
  PlaybackReport* report = nullptr;
};

// Gives a mirrored buffer the hash its unmirrored picture would have. Mirroring reverses both the
// order of the bytes in a row and the bits in a byte, so column c is read from byte FB_ROW_BYTES -
// 1 - c and turned round through the table. The result is compared with a stored view_hash, so
// planes, rows and columns have to be walked in the same order as there.
std::uint64_t mirrored_view_hash(const anim::FrameBuffer& buffer, const anim::DecodeTables& tables) {
  std::uint64_t hash = 0xCBF29CE484222325ULL;
  for (std::size_t p = 0; p < anim::FB_PLANES; ++p) {
    for (std::size_t r = 0; r < anim::VIEW_ROWS; ++r) {
      for (std::size_t c = anim::VIEW_FIRST_COLUMN; c < anim::VIEW_FIRST_COLUMN + anim::VIEW_ROW_BYTES; ++c) {
        hash ^= tables.bit_reverse[buffer[anim::fb_offset(p, anim::VIEW_FIRST_ROW + r, anim::FB_ROW_BYTES - 1 - c)]];
        hash *= 0x100000001B3ULL;
      }
    }
  }
  return hash;
}

// Fills the buffer with a pattern that depends on the seed alone, so a failing check fails the
// same way again. It works in steps of four bytes; a shorter rest at the end would keep its old
// content.
void scramble(anim::FrameBuffer& buffer, std::uint32_t seed) {
  Rng rng(seed);
  for (std::size_t i = 0; i + 4 <= buffer.size(); i += 4) {
    const std::uint32_t v = rng.next();
    std::memcpy(buffer.data() + i, &v, 4);
  }
}

// How a way treats its checks. A perfect way takes the jump at each one. An other_choice way has
// passed one ANY_INPUT check without jumping, then takes later checks like a perfect one and forks
// there too, so two such checks in a row give four ways. A mishap must lose its life before it
// meets another check.
enum class WayKind : std::uint8_t { perfect, other_choice, mishap };

// The whole state of one way through the script. A field added here must also be added to clone,
// or a forked way starts with its default value.
struct Sim {
  Shared* shared = nullptr;
  WayKind kind = WayKind::perfect;
  std::string way;  // where this way left the perfect one, for messages
  // A private copy, because playing changes it: frame records receive their stream position and
  // LOOP records count down.
  std::vector<std::uint8_t> script;
  // A byte offset, not an index: records are 10 bytes long, so record 12 lies at 120.
  std::uint16_t cursor = 0;
  std::uint16_t loop_counter = 0;
  bool mirror = false;
  bool death_scene_2 = false;
  // The stream window, in absolute stream offsets.
  std::uint32_t base = 0;
  // The next chunk to decode or skip. It may equal waiting, and then the next decode or skip
  // refills the window first.
  std::uint32_t frame_cursor = 0;
  // The first chunk that did not fit in the window. Its four header bytes count as read, its body
  // does not. Once complete is set, this is where the chunks end.
  std::uint32_t waiting = 0;
  bool complete = false;
  std::size_t free_space = 0;
  std::unique_ptr<anim::FrameBuffers> buffers = std::make_unique<anim::FrameBuffers>();
  // The way so far.
  std::size_t shown = 0;
  std::size_t reveals = 0;
  std::size_t reveals_of_full_pictures = 0;
  bool last_was_full_picture = false;  // the last chunk decoded built a full picture into background_buffer
  // The value of shown at the latest CLEAR_INPUT, from which a check works out how long its window
  // was.
  std::size_t last_clear_input = 0;
  std::size_t records_run = 0;
  std::uint32_t score = 0;
  std::vector<Decision> decisions;
  std::size_t refills = 0, compactions = 0, seeks_in_window = 0, seeks_reloading = 0;
  std::size_t rewinds_in_window = 0, rewinds_reloading = 0;
  bool hero_animation = false;
  bool done = false;
  bool lost_life = false;
  bool reached_end = false;

  // Copies what the way needs to go on. The window counters, hero_animation, done, lost_life and
  // reached_end are left at their defaults: a fork has to start out running, and the report takes
  // the counters from the first way.
  Sim clone() const {
    Sim copy;
    copy.shared = shared;
    copy.kind = kind;
    copy.way = way;
    copy.script = script;
    copy.cursor = cursor;
    copy.loop_counter = loop_counter;
    copy.mirror = mirror;
    copy.death_scene_2 = death_scene_2;
    copy.base = base;
    copy.frame_cursor = frame_cursor;
    copy.waiting = waiting;
    copy.complete = complete;
    copy.free_space = free_space;
    copy.buffers->storage = buffers->storage;
    // The pointers shown and draw point into storage, so their distance from its start is carried
    // over. Copied as they are, they would make the fork draw into its parent's buffers.
    copy.buffers->shown = copy.buffers->storage.data() + (buffers->shown - buffers->storage.data());
    copy.buffers->draw = copy.buffers->storage.data() + (buffers->draw - buffers->storage.data());
    copy.shown = shown;
    copy.reveals = reveals;
    copy.reveals_of_full_pictures = reveals_of_full_pictures;
    copy.last_was_full_picture = last_was_full_picture;
    copy.last_clear_input = last_clear_input;
    copy.records_run = records_run;
    copy.score = score;
    copy.decisions = decisions;
    return copy;
  }

  // Notes the message with the place in the script and ends this way. It returns normally, so code
  // that goes on after a call which may fail has to look at done.
  void error(const std::string& message) {
    shared->report->errors.push_back("record " + std::to_string(cursor / 10) + " (offset " + std::to_string(cursor) +
                                     ")" + (way.empty() ? "" : ", " + way) + ": " + message);
    done = true;
  }

  bool level() const { return shared->setup.kind == ScriptKind::level; }
  std::uint32_t stream_size() const { return static_cast<std::uint32_t>(shared->stream.size()); }

  anim::ChunkHeader header_at(std::uint32_t at) const {
    if (at + anim::CHUNK_HEADER_SIZE > stream_size()) return {};
    return anim::read_chunk_header(shared->stream.subspan(at));
  }

  // The part file the loader reads from: the one holding the last byte read.
  std::size_t current_part() const {
    // Unless loading is complete, the last byte read is the fourth header byte of the waiting
    // chunk. With a second part starting at 1000 and a chunk waiting at 997, that byte is 1000, so
    // the second part is already open although the chunk starts in the first.
    const std::uint32_t last = complete ? stream_size() - 1 : waiting + 3;
    std::size_t part = 0;
    for (std::size_t i = 0; i < shared->setup.part_starts.size(); ++i) {
      if (last >= shared->setup.part_starts[i]) part = i + 1;
    }
    return part;
  }
  // Part 0 starts at offset 0 and has no entry in part_starts, hence the shift by one.
  std::uint32_t part_start(std::size_t part) const { return part == 0 ? 0 : shared->setup.part_starts[part - 1]; }
  std::uint32_t part_end(std::size_t part) const {
    return part < shared->setup.part_starts.size() ? shared->setup.part_starts[part] : stream_size();
  }

  // fill_stream_window from position `p`, where a header lies or is read.
  void fill(std::uint32_t p) {
    // Takes chunks for as long as a whole one fits; no bytes are copied, only offsets and space
    // are tracked. With 100 bytes free and chunks of 60 and 50 from offset 0, the first is taken,
    // 40 bytes remain, and waiting becomes 60.
    for (;;) {
      const anim::ChunkHeader header = header_at(p);
      if (p >= stream_size() || header.end_mark != 0) {
        waiting = p;
        complete = true;
        return;
      }
      // A size of zero would keep p in place and the loop would not end.
      if (header.size < anim::CHUNK_HEADER_SIZE) {
        error("chunk at offset " + std::to_string(p) + " has a size below 4");
        waiting = p;
        complete = true;
        return;
      }
      // This test also keeps the unsigned subtraction below from wrapping round.
      if (header.size > free_space) {
        waiting = p;
        complete = false;
        return;
      }
      free_space -= header.size;
      p += header.size;
    }
  }

  void load_stream_start() {
    // Has to come before the fill, which changes the waiting and complete that current_part is
    // worked out from.
    if (!shared->setup.part_starts.empty() && current_part() != 0) {
      error("a rewind reloads the stream while a later part file is being read");
      return;
    }
    base = 0;
    free_space = STREAM_WINDOW_SIZE;
    fill(0);
    frame_cursor = 0;
  }

  // Called once everything loaded has been used. The window then starts at the waiting chunk, and
  // anything before it can be reached only by loading again.
  void refill() {
    ++refills;
    base = waiting;
    free_space = STREAM_WINDOW_SIZE;
    fill(waiting);
    frame_cursor = base;
  }

  void compact() {
    // With the rest of the stream loaded there is nothing to make room for, so base stays and
    // earlier chunks remain within reach of a seek.
    if (complete) return;
    const std::uint32_t k = frame_cursor - base;
    if (k == 0) return;
    ++compactions;
    base += k;
    // What is kept runs from frame_cursor to the end of the waiting chunk's header. With
    // frame_cursor at 100000 and waiting at 150000, m is 50004 and 146604 bytes become free.
    const std::size_t m = waiting + 4 - frame_cursor;
    free_space = m >= STREAM_WINDOW_SIZE ? 0 : STREAM_WINDOW_SIZE - m;
    fill(waiting);
  }

  // A binary search, so the chunks must be sorted by offset. An offset inside a chunk gives
  // nullptr, which is how seek and decode notice a stream position that has gone astray.
  const DemoChunk* chunk_at(std::uint32_t at) const {
    const auto& chunks = shared->chunks;
    auto it = std::lower_bound(chunks.begin(), chunks.end(), at,
                               [](const DemoChunk& c, std::uint32_t v) { return c.offset < v; });
    if (it == chunks.end() || it->offset != at) return nullptr;
    return &*it;
  }

  void seek(std::uint32_t target) {
    if (chunk_at(target) == nullptr) {
      error("a jump seeks to offset " + std::to_string(target) + ", which is not the start of a chunk");
      return;
    }
    const std::uint32_t hi_t = target >> 16;
    const std::uint32_t hi_b = base >> 16;
    // The window test compares the upper and lower 16 bits apart. With base 0x12000, a target of
    // 0x31000 passes on the upper half (3 is below 1 + 3) but fails on the lower (0x1000 is below
    // 0x2000), so it reloads although it is less than a window's length away.
    if (hi_t >= hi_b && hi_t < hi_b + 3 && (target & 0xFFFF) >= (base & 0xFFFF)) {
      // A target equal to waiting is allowed, since the next decode refills from there.
      if (target > waiting) {
        error("a jump seeks to offset " + std::to_string(target) + ", behind the chunks loaded");
        return;
      }
      ++seeks_in_window;
      frame_cursor = target;
      return;
    }
    if (!level()) {
      error("a seek in a death scene lies outside its block");
      return;
    }
    if (!shared->setup.part_starts.empty()) {
      const std::size_t part = current_part();
      if (target < part_start(part) || target >= part_end(part)) {
        error("a jump reloads the stream at offset " + std::to_string(target) + ", outside the part file " +
              std::to_string(part) + " being read");
        return;
      }
    }
    ++seeks_reloading;
    base = target;
    free_space = STREAM_WINDOW_SIZE;
    fill(target);
    frame_cursor = target;
  }

  // decode_next_frame; returns false when the way cannot go on.
  bool decode(bool counted) {
    // Refilling is put off until the waiting chunk is needed, so a seek or rewind before that
    // still finds the old window.
    if (!complete && frame_cursor == waiting) refill();
    if (done) return false;
    const DemoChunk* meta = chunk_at(frame_cursor);
    const anim::ChunkHeader header = header_at(frame_cursor);
    if (meta == nullptr || header.end_mark != 0 || frame_cursor >= stream_size()) {
      error("a frame command runs past the last chunk of the stream");
      return false;
    }
    const std::span<const std::uint8_t> chunk = shared->stream.subspan(frame_cursor, header.size);
    frame_cursor += header.size;
    const anim::ChunkResult result = anim::decode_chunk(chunk, *buffers, shared->unpack, mirror, shared->tables);
    // A palette chunk leaves the flag alone, so a full picture followed by its palette still
    // counts when it is revealed.
    if (result.kind != anim::ChunkKind::palette) {
      const unsigned source = result.composition_bits & 3U;
      const unsigned mode = (result.composition_bits >> 2) & 3U;
      // Mode 0 counts as building into the background, and so does source 0 in any mode but 2.
      // Bits 0100 (source 0, mode 1) qualify; 1000 (source 0, mode 2) and 0101 (source 1, mode 1)
      // do not.
      const bool into_background = mode == 0 || (source == 0 && mode != 2);
      last_was_full_picture = result.kind == anim::ChunkKind::not_presented && into_background;
    }
    switch (result.kind) {
      case anim::ChunkKind::palette:
      case anim::ChunkKind::not_presented:
        return true;
      case anim::ChunkKind::presented: {
        // Must be hashed before the exchange below, after which draw points to the other picture.
        const std::uint64_t hash =
            mirror ? mirrored_view_hash(*buffers->draw, shared->tables) : view_hash(*buffers->draw);
        if (hash != meta->view_hash) {
          error("the chunk at offset " + std::to_string(meta->offset) + " shows another picture than was drawn for it" +
                (mirror ? " (mirrored)" : ""));
          return false;
        }
        anim::exchange_shown_and_draw(*buffers);
        if (counted) ++shown;
        return true;
      }
      case anim::ChunkKind::unrecognised:
      case anim::ChunkKind::malformed:
        break;
    }
    error("the decoder refuses the chunk at offset " + std::to_string(meta->offset));
    return false;
  }

  // Passes over a chunk without decoding it. The buffers stay as they are, so a chunk after the
  // skip must not build on a skipped one.
  void skip() {
    if (!complete && frame_cursor == waiting) refill();
    const anim::ChunkHeader header = header_at(frame_cursor);
    if (frame_cursor >= stream_size() || header.end_mark != 0) {
      error("SKIP_FRAMES runs past the last chunk of the stream");
      return;
    }
    frame_cursor += header.size;
  }

  // Stores where the frame record's chunk starts, so it has to run before decode moves on. A later
  // jump to this record brings the stream back to that place.
  void mark_position() {
    std::span<std::uint8_t> record = script::writable_record_at(script, cursor);
    if (!record.empty()) script::write_le32(record, script::FRAME_POSITION_OFFSET, frame_cursor);
  }

  // Goes to a record and brings the stream along. A COMPACT_WINDOW at the target is passed over,
  // and if a frame record follows that has run before, the stream seeks to its stored position. A
  // position of 0 is taken as none stored.
  void jump_to_record(std::uint16_t target) {
    std::uint16_t at = target;
    script::ScriptRecord r = script::record_at(script, at);
    if (r[0] == 0x80 && r[1] == 0xD0) {
      at = static_cast<std::uint16_t>(at + 10);
      r = script::record_at(script, at);
    }
    if (r[0] == 0x10 && (r[1] == 0x10 || r[1] == 0x50 || r[1] == 0xA0)) {
      const std::uint32_t position = read_le32(r, script::FRAME_POSITION_OFFSET);
      if (position != 0) seek(position);
    }
    // One record short, because run adds 10 after each record. The 16-bit arithmetic makes this
    // work for record 0 too: 0 - 10 is 65526, and adding 10 gives 0 again.
    cursor = static_cast<std::uint16_t>(at - 10);
  }
};

void run(Sim& sim);

void fork_mishap(const Sim& sim, std::uint8_t expected) {
  Sim way = sim.clone();
  way.kind = WayKind::mishap;
  way.way =
      "the way that misses the check at record " + std::to_string(sim.cursor / 10) + " (move " + hex2(expected) + ")";
  // Without this the records played before the check would use up the small limit at once.
  way.records_run = 0;
  // The check does not jump: the loop goes on with the next record.
  way.cursor = static_cast<std::uint16_t>(way.cursor + 10);
  run(way);  // reports every way that ends otherwise than with LOSE_LIFE
  ++sim.shared->report->ways_checked;
}

// Follows the way on to the end of the script. It forks again at later checks, and then its
// message names the latest check where it parted.
void fork_other_choice(const Sim& sim) {
  Sim way = sim.clone();
  way.kind = WayKind::other_choice;
  way.way = "the way without input at the ANY_INPUT check at record " + std::to_string(sim.cursor / 10);
  way.cursor = static_cast<std::uint16_t>(way.cursor + 10);
  run(way);
  ++sim.shared->report->ways_checked;
}

// Carries out the record under the cursor: byte 0 is its class and byte 1 the command within it.
// Pairs not listed here do nothing. A command that jumps leaves the cursor one record short of its
// target.
void execute(Sim& sim) {
  const script::ScriptRecord r = script::record_at(sim.script, sim.cursor);
  const std::uint8_t cls = r[0];
  const std::uint8_t sub = r[1];
  switch (cls) {
    case 0x10:
      switch (sub) {
        case 0x10:
        case 0xA0:
          sim.mark_position();
          sim.decode(true);
          break;
        case 0x50: {
          sim.mark_position();
          // The test below reads the byte after the header, and of a waiting chunk only the header
          // is loaded, so this command must not meet a refill.
          if (!sim.complete && sim.frame_cursor == sim.waiting) {
            sim.error("DECODE_HIDDEN on the chunk that waits for a refill");
            return;
          }
          const bool palette = sim.frame_cursor + 4 < sim.stream_size() &&
                               sim.shared->stream[sim.frame_cursor + 4] == anim::PALETTE_MARK &&
                               (sim.shared->stream[sim.frame_cursor] & anim::CHUNK_PACKED) == 0;
          // A palette chunk is followed by the picture it belongs to, so one command takes both.
          // Neither counts as shown.
          if (sim.decode(false) && palette) sim.decode(false);
          break;
        }
        case 0x20:
          ++sim.reveals;
          if (sim.last_was_full_picture) ++sim.reveals_of_full_pictures;
          break;
        case 0x60:
          ++sim.reveals;
          anim::clear_frame_buffer(*sim.buffers->background);
          break;
        // Turns the view round in either kind of play, while the two commands of class 0x70 below
        // that set the mirror act only when the level is played mirrored.
        case 0xC0:
          sim.mirror = !sim.mirror;
          break;
        default:
          break;
      }
      break;
    case 0x40:
      sim.score += read_be32(r, script::SCORE_POINTS_OFFSET);
      break;
    case 0x60: {
      const std::uint16_t target = read_be16(r, script::MOVE_TARGET_OFFSET);
      if (sim.kind == WayKind::mishap) {
        sim.error("a second check comes before LOSE_LIFE");
        return;
      }
      Decision decision;
      decision.record = sim.cursor;
      decision.expected = sub;
      decision.window_frames = sim.shown - sim.last_clear_input;
      decision.frame = sim.shown;
      decision.reveals = sim.reveals;
      decision.death_scene_2 = sim.death_scene_2;
      sim.decisions.push_back(decision);
      // The fork has to come before the cursor moves, since the clone goes on with the record
      // behind the check.
      if (sub == script::ANY_INPUT) {
        fork_other_choice(sim);
      } else {
        fork_mishap(sim, sub);
      }
      sim.cursor = static_cast<std::uint16_t>(target - 10);
      break;
    }
    case 0x70:
      switch (sub) {
        case 0xB0:
          sim.lost_life = true;
          sim.done = true;
          if (sim.kind != WayKind::mishap) sim.error("LOSE_LIFE on a way that took every decision");
          return;
        case 0x30:
          if (sim.shared->setup.mirrored) sim.mirror = false;
          break;
        case 0x40:
          if (sim.shared->setup.mirrored) sim.mirror = true;
          break;
        case 0xC0:
          sim.last_clear_input = sim.shown;
          break;
        case 0xE0:
          sim.death_scene_2 = true;
          break;
        case 0x70:
          sim.hero_animation = true;
          scramble(sim.buffers->storage[0], 0xABCDEF1U);
          scramble(sim.buffers->storage[1], 0xBCDEF12U);
          scramble(sim.buffers->storage[2], 0xCDEF123U);
          break;
        default:
          break;
      }
      break;
    case 0x80:
      switch (sub) {
        case 0xA0: {
          const std::uint16_t n = read_be16(r, script::SKIP_COUNT_OFFSET);
          // A count of 0 means a rewind. If the window still starts at offset 0, moving the cursor
          // is enough; otherwise the start of the stream has to be loaded again.
          if (n == 0) {
            if (sim.base != 0) {
              ++sim.rewinds_reloading;
              sim.load_stream_start();
            } else {
              ++sim.rewinds_in_window;
              sim.frame_cursor = 0;
            }
          } else {
            for (std::uint16_t i = 0; i < n && !sim.done; ++i) sim.skip();
          }
          break;
        }
        case 0x10: {
          std::span<std::uint8_t> w = script::writable_record_at(sim.script, sim.cursor);
          const std::uint16_t counter = read_le16(w, script::LOOP_COUNTER_OFFSET);
          // The record's own counter says how many jumps are left and is not set back afterwards,
          // so a LOOP 1 jumps once and is passed the next time. The loop_counter adds up the jumps
          // of all LOOP records on this way.
          if (counter != 0) {
            script::write_le16(w, script::LOOP_COUNTER_OFFSET, static_cast<std::uint16_t>(counter - 1));
            ++sim.loop_counter;
            sim.jump_to_record(read_le16(w, script::FLOW_TARGET_OFFSET));
          }
          break;
        }
        case 0x30:
          sim.jump_to_record(read_le16(r, script::FLOW_TARGET_OFFSET));
          break;
        case 0x80:
          // Jumps while the counts differ. With a value of 0 the record is passed before a LOOP
          // has jumped, and jumps once loop_counter has become 1.
          if (read_le16(r, script::COUNT_VALUE_OFFSET) != sim.loop_counter) {
            sim.jump_to_record(read_le16(r, script::FLOW_TARGET_OFFSET));
          }
          break;
        case 0xD0:
          sim.compact();
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
}

void run(Sim& sim) {
  while (!sim.done) {
    const script::ScriptRecord r = script::record_at(sim.script, sim.cursor);
    if (r[0] == 0x00) {
      sim.reached_end = true;
      sim.done = true;
      if (sim.kind == WayKind::mishap) sim.error("reaches END instead of LOSE_LIFE");
      break;
    }
    // END is looked for before counting, so a mishap may run 60 records and fails on the 61st.
    if (++sim.records_run > (sim.kind == WayKind::mishap ? MAX_MISHAP_RECORDS : MAX_RECORDS_RUN)) {
      sim.error(sim.kind == WayKind::mishap ? "does not reach LOSE_LIFE within a few records"
                                            : "the script does not come to an end");
      break;
    }
    execute(sim);
    if (sim.done) break;
    sim.cursor = static_cast<std::uint16_t>(sim.cursor + 10);
  }
}

}  // namespace

PlaybackReport check_playback(std::span<const std::uint8_t> script_bytes, std::span<const std::uint8_t> stream,
                              std::span<const DemoChunk> chunks, const PlaybackSetup& setup) {
  PlaybackReport report;
  auto shared = std::make_unique<Shared>();
  shared->stream = stream;
  shared->chunks = chunks;
  shared->setup = setup;
  shared->report = &report;
  anim::build_decode_tables(shared->tables);

  Sim sim;
  sim.shared = shared.get();
  sim.script.assign(script_bytes.begin(), script_bytes.end());
  // Works on the copy made above, so the caller's script stays unchanged.
  script::prepare_script(sim.script, sim.loop_counter);
  sim.mirror = setup.mirrored;
  // Each buffer gets a pattern of its own, so that a chunk which takes its source from the wrong
  // one shows as well.
  scramble(sim.buffers->storage[0], 0x1111111U);
  scramble(sim.buffers->storage[1], 0x2222222U);
  scramble(sim.buffers->storage[2], 0x3333333U);
  if (setup.kind == ScriptKind::level) {
    anim::clear_frame_buffer(*sim.buffers->background);
    sim.free_space = STREAM_WINDOW_SIZE;
    sim.fill(0);
    sim.cursor = 0;
  } else {
    // A death scene is loaded whole into its block; its script runs from the second record.
    sim.complete = true;
    // With waiting at the end and complete set, this way neither refills nor compacts, and seeks
    // have to stay inside the block.
    sim.waiting = static_cast<std::uint32_t>(stream.size());
    sim.cursor = 10;
  }
  run(sim);
  // The forks have counted themselves; this adds the way they came from. The figures below are
  // taken from that way, while errors holds those of all ways.
  ++report.ways_checked;
  report.decisions = sim.decisions;
  report.score = sim.score;
  report.frames_shown = sim.shown;
  report.reveals = sim.reveals;
  report.reveals_of_full_pictures = sim.reveals_of_full_pictures;
  report.reaches_end = sim.reached_end;
  report.hero_animation = sim.hero_animation;
  report.refills = sim.refills;
  report.compactions = sim.compactions;
  report.seeks_in_window = sim.seeks_in_window;
  report.seeks_reloading = sim.seeks_reloading;
  report.rewinds_in_window = sim.rewinds_in_window;
  report.rewinds_reloading = sim.rewinds_reloading;
  // Added only when nothing else was reported, since another error already explains why the way
  // stopped.
  if (!sim.reached_end && report.errors.empty()) report.errors.push_back("the script does not reach its END");
  return report;
}

}  // namespace flipbook::authoring::demo
