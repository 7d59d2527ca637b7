#include "assets/floppy.h"

#include <cstdio>
#include <cstring>

#include "anim/decoder.h"
#include "display/display.h"
#include "display/panel.h"
#include "game/game.h"
#include "input/keyboard.h"
#include "sound/tones.h"

namespace flipbook::assets {

namespace {

constexpr std::uint8_t VOLUME_LABEL_ATTRIBUTE = 0x08;
constexpr std::size_t FOUND_NAME_OFFSET = 0x1E;
constexpr std::uint8_t OPEN_READ_WRITE = 0x02;

char* current_stream_name(game::Game& game) {
  return game.memory.level_stream_names[game.session.level_index].data();
}

void set_extension(char* name, const char* extension) { std::memcpy(name + 4, extension, 3); }

// The parts of level `level`'s stream in part order, as indices into the
// table: a split stream's records follow each other, each on the disk after
// the one before, and the third part of r44 stands first in the table.
int part_record(std::uint8_t level, std::uint8_t part) {
  int first = -1;
  for (std::size_t i = level == 8 ? 1 : 0; i < STREAM_PART_TABLE.size(); ++i) {
    if (STREAM_PART_TABLE[i].key == level) {
      first = static_cast<int>(i);
      break;
    }
  }
  if (first < 0) return -1;
  int index = (first + part) % static_cast<int>(STREAM_PART_TABLE.size());
  const auto& r = STREAM_PART_TABLE[static_cast<std::size_t>(index)];
  return r.key == level ? index : -1;
}

}  // namespace

void CriticalErrorHandler::run(platform::Pc&, platform::InterruptRegisters& regs) {
  FloppyState& f = game_.floppy;
  if (f.disk_check_active) {
    // An error during the prompt's own label search: that search comes back
    // empty.
    regs.al = 0;
    return;
  }
  // The original retried without end on a disk it had verified. Here a few
  // silent retries are allowed, then the disk counts as unverified and the
  // prompt asks for it again.
  if (f.current_disk == f.wanted_disk && ++f.silent_retries > VERIFIED_DISK_RETRIES) {
    f.current_disk = NO_DISK_VERIFIED;
  }
  ensure_disk(game_);
  regs.al = 1;  // retry
}

void detect_floppy_mode(game::Game& game) {
  FloppyState& f = game.floppy;
  f.floppy_mode = game.pc.dos_current_drive() <= 1;
  if (f.floppy_mode) game.pc.set_vector(0x24, &f.handler);
}

void ensure_disk(game::Game& game) {
  FloppyState& f = game.floppy;
  if (!f.floppy_mode) return;
  f.disk_check_active = true;
  if (f.current_disk == f.wanted_disk) {
    f.disk_check_active = false;
    return;
  }
  show_disk_prompt(game);
  input::flush_keyboard(game);
  for (;;) {
    while (game.keyboard.key_count == 0) game.pc.idle();
    if (disk_label_matches(game)) break;
    sound::play_wrong_tone(game);
    input::flush_keyboard(game);
  }
  input::flush_keyboard(game);
  f.current_disk = f.wanted_disk;
  f.silent_retries = 0;
  trace_event(game, "disk number=%u", f.wanted_disk);
  // Redraw what the prompt covered.
  if (game.scene.panel_shown) {
    display::show_status_panel(game);
  } else {
    display::present_frame(game, *game.decoder.buffers.shown, game.display.front_page);
    display::set_display_start(game, game.display.front_page);
    display::restore_palette(game);
  }
  f.disk_check_active = false;
}

void show_disk_prompt(game::Game& game) {
  FloppyState& f = game.floppy;
  const bool kept_attract = game.session.attract_mode;
  game.session.attract_mode = false;  // no banner in the prompt
  const anim::FrameCursor kept_cursor = game.decoder.cursor;
  display::save_palette(game);
  const std::uint8_t kept_mirror = game.decoder.mirror_flag;
  game.decoder.mirror_flag = 0;
  trace_event(game, "prompt disk=%u", f.wanted_disk);
  if (anim::read_chunk_header(game.memory.prompt_area).size == 0) {
    // The prompt picture is not in memory yet (a disk error during the
    // start-up reads): ask in words instead of showing an empty picture.
    display::set_display_start(game, display::PAGE_0);
    char text[48];
    std::snprintf(text, sizeof text, "Insert disk %u and press a key", f.wanted_disk);
    anim::print_message(game, text);
  } else {
    anim::set_frame_cursor(game, game.memory.prompt_area, 0);
    anim::save_view_windows(game);
    anim::decode_next_frame(game);
    anim::decode_next_frame(game);
    display::load_pending_palette(game);
    display::present_frame(game, *game.decoder.buffers.shown, game.display.front_page);
    anim::restore_view_windows(game);
    display::draw_number(game, f.wanted_disk, display::LIVES_ANCHOR);
    display::set_display_start(game, game.display.front_page);
  }
  game.decoder.mirror_flag = kept_mirror;
  game.decoder.cursor = kept_cursor;
  game.session.attract_mode = kept_attract;
}

bool disk_label_matches(game::Game& game) {
  FloppyState& f = game.floppy;
  f.find_record.fill(0);
  game.pc.dos_set_dta(f.find_record);
  if (game.pc.dos_find_first("*.*", VOLUME_LABEL_ATTRIBUTE).carry) return false;
  const std::uint8_t* name = f.find_record.data() + FOUND_NAME_OFFSET;
  // The fifth character, and the sixth if there is one, carry the number;
  // 8-bit arithmetic, as the original's.
  auto n = static_cast<std::uint8_t>(name[4] - 0x30);
  if (name[5] != 0) n = static_cast<std::uint8_t>(n * 10 + (name[5] - 0x30));
  return n == f.wanted_disk;
}

void select_script_disk(game::Game& game) {
  FloppyState& f = game.floppy;
  if (!f.floppy_mode) return;
  const char* name = game.memory.level_script_names[game.session.level_index].data();
  int n = (name[1] - '0') * 10 + (name[2] - '0');
  std::size_t i = 0;
  while (i < SCRIPT_DISK_TABLE.size()) {
    std::uint8_t disk = SCRIPT_DISK_TABLE[i++];
    while (i < SCRIPT_DISK_TABLE.size() && SCRIPT_DISK_TABLE[i] != 0) {
      if (SCRIPT_DISK_TABLE[i++] == n) {
        f.wanted_disk = disk;
        ensure_disk(game);
        return;
      }
    }
    ++i;  // the group's 0
  }
}

void select_stream_part(game::Game& game) {
  FloppyState& f = game.floppy;
  if (!f.floppy_mode) return;
  f.part_number = 0;
  int index = part_record(game.session.level_index, 0);
  if (index < 0) return;
  f.current_part_record = static_cast<std::uint8_t>(index);
  const auto& record = STREAM_PART_TABLE[static_cast<std::size_t>(index)];
  f.wanted_disk = static_cast<std::uint8_t>(record.disk);
  ensure_disk(game);
  if (record.split != 0) set_extension(current_stream_name(game), "000");
}

void select_death_scene_disk(game::Game& game, char* stream_name) {
  FloppyState& f = game.floppy;
  if (!f.floppy_mode) return;
  set_extension(stream_name, "RLC");
  // ':' after '9' counts as 10, as the arithmetic gives.
  int n = (stream_name[1] - 0x30) * 10 + (stream_name[2] - 0x30);
  if (n == 5) {
    f.wanted_disk = 1;
  } else {
    // Only death-scene records are searched (keys 13 and above), so that a
    // scene no record lists never meets a level's record. Such a scene (the
    // second death scenes of most levels) is looked for on its level's disk.
    int found = -1;
    for (std::size_t i = 0; i < STREAM_PART_TABLE.size(); ++i) {
      if (STREAM_PART_TABLE[i].key >= 13 && STREAM_PART_TABLE[i].key == n) {
        found = static_cast<int>(i);
        break;
      }
    }
    if (found < 0) found = part_record(game.session.level_index, 0);
    if (found < 0) return;
    f.wanted_disk = static_cast<std::uint8_t>(STREAM_PART_TABLE[static_cast<std::size_t>(found)].disk);
  }
  ensure_disk(game);
}

void advance_disk(game::Game& game) {
  FloppyState& f = game.floppy;
  f.wanted_disk = static_cast<std::uint8_t>(f.wanted_disk + 1);
  if (f.wanted_disk == DISK_COUNT + 1) f.wanted_disk = 1;
  ensure_disk(game);
}

std::uint32_t continue_in_next_part(game::Game& game, std::uint32_t window_position, std::uint32_t count_asked,
                                    std::uint32_t count_read) {
  FloppyState& f = game.floppy;
  auto& pc = game.pc;
  // On a hard disk there are no part files: a payload that comes short can
  // only come from a damaged file, and the stream ends there.
  if (!f.floppy_mode) return 0;
  if (game.window.stream_file) pc.dos_close(*game.window.stream_file);
  game.window.stream_file.reset();
  advance_disk(game);
  ++f.part_number;
  char* name = current_stream_name(game);
  name[6] = static_cast<char>('0' + f.part_number);
  f.current_part_record = static_cast<std::uint8_t>((f.current_part_record + 1) % STREAM_PART_TABLE.size());
  auto opened = pc.dos_open(name, OPEN_READ_WRITE);
  // The original did not test this open; a part file that is not there ends
  // the stream instead of reading from no file.
  if (opened.carry) return 0;
  game.window.stream_file = opened.value;
  auto window = game.memory.window_storage();
  std::uint32_t at = window_position + count_read;
  std::uint32_t want = count_asked - count_read;
  if (at > window.size() || want > window.size() - at) return 0;
  auto r = pc.dos_read(opened.value, window.subspan(at, want));
  return r.carry ? 0 : r.value;
}

void seek_in_part(game::Game& game, std::uint32_t offset) {
  FloppyState& f = game.floppy;
  auto& pc = game.pc;
  if (!game.window.stream_file) return;
  if (!f.floppy_mode) {
    pc.dos_seek(*game.window.stream_file, offset);
    return;
  }
  const auto& current = STREAM_PART_TABLE[f.current_part_record];
  if (current.split == 0) {
    pc.dos_seek(*game.window.stream_file, offset);
    return;
  }
  // The original counted every seek from the current part's start, which is
  // right only inside that part. A target in another part reopens that part,
  // on its disk.
  std::uint8_t level = game.session.level_index;
  int target_part = 0;
  for (std::uint8_t part = 1; part < 3; ++part) {
    int index = part_record(level, part);
    if (index < 0) break;
    if (STREAM_PART_TABLE[static_cast<std::size_t>(index)].start_offset <= offset) target_part = part;
  }
  int index = part_record(level, static_cast<std::uint8_t>(target_part));
  if (index < 0) return;
  if (index != f.current_part_record) {
    pc.dos_close(*game.window.stream_file);
    game.window.stream_file.reset();
    f.part_number = static_cast<std::uint8_t>(target_part);
    f.current_part_record = static_cast<std::uint8_t>(index);
    char* name = current_stream_name(game);
    name[6] = static_cast<char>('0' + target_part);
    f.wanted_disk = static_cast<std::uint8_t>(STREAM_PART_TABLE[static_cast<std::size_t>(index)].disk);
    ensure_disk(game);
    auto opened = pc.dos_open(name, OPEN_READ_WRITE);
    if (opened.carry) return;
    game.window.stream_file = opened.value;
  }
  pc.dos_seek(*game.window.stream_file,
              offset - STREAM_PART_TABLE[static_cast<std::size_t>(index)].start_offset);
}

}  // namespace flipbook::assets
