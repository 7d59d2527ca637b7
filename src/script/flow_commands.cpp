// The flow commands: lives and death scenes, mirroring, input, the hero
// animation, frame skips, loops, jumps with stream repositioning, and window
// compaction.
#include "script/flow_commands.h"

#include "anim/decoder.h"
#include "assets/floppy.h"
#include "assets/memory.h"
#include "assets/stream_window.h"
#include "display/display.h"
#include "game/game.h"
#include "script/move_checks.h"
#include "script/scene_loop.h"

namespace flipbook::script {

namespace {

// Reading a chunk's header and stepping over it.
constexpr std::size_t SKIP_CHUNK_INSTRUCTIONS = 8;

bool is_frame_record(ScriptRecord record) {
  return record[0] == CLASS_FRAME && (record[1] == 0x10 || record[1] == 0x50 || record[1] == 0xA0);
}

void set_mirror_if_mirrored_level(game::Game& game, std::uint8_t value) {
  // Only in a level played mirrored (bit 0 of the sequence byte clear).
  if ((game.sequence.current_sequence_byte & 0x01) != 0) return;
  game.decoder.mirror_flag = value;
  find_expected_move(game);
}

void state_command(game::Game& game, std::uint8_t subcommand) {
  switch (subcommand) {
    case 0xB0:  // LOSE_LIFE
      game.scene.session->lose_life();
      return;
    case 0x30:  // MIRROR_OFF
      set_mirror_if_mirrored_level(game, 0x00);
      return;
    case 0x40:  // MIRROR_ON
      set_mirror_if_mirrored_level(game, 0xFF);
      return;
    case 0xC0:  // CLEAR_INPUT
      game.moves.input_mask = 0;
      return;
    case 0xE0:  // SELECT_DEATH_SCENE_2
      game.session.death_variant = 2;
      return;
    case 0x70:
      play_hero_animation(game);
      return;
    default:
      return;
  }
}

RecordResult skip_frames(game::Game& game, std::uint16_t count) {
  trace_event(game, "skip count=%u base=%u", count, game.window.base_offset);
  if (count != 0) {
    // Frames skipped are neither decoded nor marked.
    for (std::uint16_t i = 0; i < count; ++i) skip_chunk(game);
    return RecordResult::next_record;
  }
  if (game.window.base_offset != 0) {
    // The stream's start is no longer in memory: load it again.
    // On floppies the rewind starts again from the first part file, on its
    // disk, rather than from whichever part is being read.
    assets::select_stream_part(game);
    // A stream file that cannot be opened again ends the scene.
    return assets::load_stream_start(game) ? RecordResult::next_record : RecordResult::scene_ends;
  }
  rewind_frame_cursor(game);
  return RecordResult::next_record;
}

void loop(game::Game& game, std::span<std::uint8_t> record) {
  if (record.empty()) return;
  std::uint16_t remaining = read_le16(record, LOOP_COUNTER_OFFSET);
  if (remaining == 0) return;
  write_le16(record, LOOP_COUNTER_OFFSET, static_cast<std::uint16_t>(remaining - 1));
  ++game.scene.loop_counter;
  jump_to_record(game, read_le16(record, FLOW_TARGET_OFFSET));
}

}  // namespace

RecordResult execute_flow_command(game::Game& game, std::uint8_t record_class, std::uint8_t subcommand) {
  if (record_class == CLASS_STATE) {
    state_command(game, subcommand);
    return RecordResult::next_record;
  }
  auto script = current_script(game);
  ScriptRecord record = record_at(script, game.scene.script_cursor);
  switch (subcommand) {
    case 0xA0:  // SKIP_FRAMES: the count stays big-endian
      return skip_frames(game, read_be16(record, SKIP_COUNT_OFFSET));
    case 0x10:
      loop(game, writable_record_at(script, game.scene.script_cursor));
      break;
    case 0x30:  // GOTO
      jump_to_record(game, read_le16(record, FLOW_TARGET_OFFSET));
      break;
    case 0x80:  // GOTO_UNLESS_COUNT
      if (read_le16(record, COUNT_VALUE_OFFSET) != game.scene.loop_counter) {
        jump_to_record(game, read_le16(record, FLOW_TARGET_OFFSET));
      }
      break;
    case 0xD0:  // COMPACT_WINDOW
      assets::compact_stream_window(game);
      trace_event(game, "compact base=%u", game.window.base_offset);
      break;
    default:
      break;
  }
  return RecordResult::next_record;
}

void jump_to_record(game::Game& game, std::uint16_t target) {
  auto script = current_script(game);
  ScriptRecord r = record_at(script, target);
  // A jump to a compaction record passes over it without compacting; the
  // record behind it supplies the stream position.
  if (is_command(r, COMPACT_WINDOW)) {
    target = static_cast<std::uint16_t>(target + RECORD_SIZE);
    r = record_at(script, target);
  }
  std::uint32_t position = is_frame_record(r) ? read_le32(r, FRAME_POSITION_OFFSET) : 0;
  if (position != 0) assets::seek_stream(game, position);
  trace_event(game, "jump target=%u seek=%u", target, position);
  game.scene.script_cursor = static_cast<std::uint16_t>(target - RECORD_SIZE);
  find_expected_move(game);
}

void skip_chunk(game::Game& game) {
  auto here = game.decoder.cursor.here();
  // A cursor that has run off the end of its area has nothing to skip; the
  // test still takes time, so that a long skip there lets the clock move on.
  if (here.size() < anim::CHUNK_HEADER_SIZE) {
    game.pc.charge_instructions(SKIP_CHUNK_INSTRUCTIONS);
    return;
  }
  if ((here[0] & anim::CHUNK_REFILL) != 0) {
    assets::refill_stream_window(game);
    here = game.decoder.cursor.here();
    if (here.size() < anim::CHUNK_HEADER_SIZE) {
      game.pc.charge_instructions(SKIP_CHUNK_INSTRUCTIONS);
      return;
    }
  }
  anim::ChunkHeader header = anim::read_chunk_header(here);
  // Nothing lies behind a stream's end record but stale bytes, which the
  // original stepped into: a skip stays on it.
  if (header.end_mark != 0) {
    game.pc.charge_instructions(SKIP_CHUNK_INSTRUCTIONS);
    return;
  }
  // Header byte 1 is not looked at. A size below the header's own 4 bytes
  // would stay on the chunk for ever: step over the header then, as the
  // decoder does.
  game.decoder.cursor.offset += header.size < anim::CHUNK_HEADER_SIZE ? anim::CHUNK_HEADER_SIZE : header.size;
  game.pc.charge_instructions(SKIP_CHUNK_INSTRUCTIONS);
}

void rewind_frame_cursor(game::Game& game) {
  std::uint32_t start = game.session.death_scene_active ? assets::DEATH_BLOCK_OFFSET : 0;
  anim::set_frame_cursor(game, game.memory.window_storage(), start);
}

void play_hero_animation(game::Game& game) {
  // Never mirrored; the scene's stream goes on where it was afterwards.
  const std::uint8_t kept_mirror = game.decoder.mirror_flag;
  const anim::FrameCursor kept_cursor = game.decoder.cursor;
  game.decoder.mirror_flag = 0;
  anim::set_frame_cursor(game, game.memory.hero_area, 0);
  int frames = 0;
  auto show = [&game, &frames] {
    if (!game.decoder.frame_ready) return;
    ++frames;
    // No tick wait and no palette step: the frames follow each other as fast
    // as they decode, and a palette waits for the scene's next picture.
    game.decoder.frame_ready = false;
    display::flip_pages(game, false);
  };
  for (;;) {
    auto here = game.decoder.cursor.here();
    // An animation without a CHUNK_LAST chunk ends at its end record, on
    // which the decoder stays, or at the end of its area, where the original
    // decoded on into whatever memory followed.
    if (here.size() < anim::CHUNK_HEADER_SIZE || anim::read_chunk_header(here).end_mark != 0) break;
    if ((here[0] & anim::CHUNK_LAST) != 0) {
      anim::decode_next_frame(game);
      show();
      break;
    }
    if (game.session.attract_mode && game.keyboard.key_count != 0) break;
    anim::decode_next_frame(game);
    show();
  }
  game.decoder.cursor = kept_cursor;
  game.decoder.mirror_flag = kept_mirror;
  trace_event(game, "hero frames=%d", frames);
}

}  // namespace flipbook::script
