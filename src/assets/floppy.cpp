#include "assets/floppy.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "anim/decoder.h"
#include "assets/stream_window.h"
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

char* current_stream_name(game::Game& game) { return game.memory.level_stream_names[game.session.level_index].data(); }

void set_extension(char* name, const char* extension) { std::memcpy(name + 4, extension, 3); }

// A death scene's number from its stream name: the two digits after the
// first character, in 8-bit arithmetic, so ':' after '9' counts as 10.
int death_scene_number(const char* stream_name) { return (stream_name[1] - 0x30) * 10 + (stream_name[2] - 0x30); }

// What the disk prompt borrows from the scene it interrupts, for as long as
// it draws, and puts back as it was. The prompt can come in the middle of a
// decode (a refill that goes on in the next part file), a seek's reopen or
// any file read (the critical-error handler), and it decodes its own picture
// with the same decoder; the scene then goes on as if it had not been there.
//
// - the attract flag, off: no banner in the prompt's picture;
// - the FrameCursor, moved to the prompt's stream;
// - the MirrorFlag, off: the prompt is never mirrored;
// - frame_ready, which the prompt's presented picture sets (the original
//   left it set). Left so, a prompt that came between frames would have the
//   scene loop flip to the back page, which holds the prompt's picture
//   without its number, in the scene's palette.
//
// The palette and the frame buffers' views are kept apart (save_palette,
// save_view_windows): the redraw after the prompt puts the palette back,
// and only when no panel is on screen.
class PromptBorrowing {
 public:
  explicit PromptBorrowing(game::Game& game)
      : game_(game),
        attract_mode_(std::exchange(game.session.attract_mode, false)),
        cursor_(game.decoder.cursor),
        mirror_flag_(std::exchange(game.decoder.mirror_flag, std::uint8_t{0})),
        frame_ready_(game.decoder.frame_ready) {}
  PromptBorrowing(const PromptBorrowing&) = delete;
  PromptBorrowing& operator=(const PromptBorrowing&) = delete;
  ~PromptBorrowing() {
    game_.decoder.frame_ready = frame_ready_;
    game_.decoder.mirror_flag = mirror_flag_;
    game_.decoder.cursor = cursor_;
    game_.session.attract_mode = attract_mode_;
  }

 private:
  game::Game& game_;
  bool attract_mode_;
  anim::FrameCursor cursor_;
  std::uint8_t mirror_flag_;
  bool frame_ready_;
};

}  // namespace

std::uint8_t script_disk(int number) {
  std::size_t i = 0;
  while (i < SCRIPT_DISK_TABLE.size() && SCRIPT_DISK_TABLE[i] != SCRIPT_DISK_TABLE_END) {
    const std::uint8_t disk = SCRIPT_DISK_TABLE[i++];
    for (; i < SCRIPT_DISK_TABLE.size() && SCRIPT_DISK_TABLE[i] != 0; ++i) {
      if (SCRIPT_DISK_TABLE[i] == number) return disk;
    }
    ++i;  // the group's 0
  }
  return 0;
}

StreamParts stream_parts(std::uint8_t level) {
  StreamParts parts;
  // The first part is the first record with the level's key, from record 1
  // for level 8: record 0 is the last part of that level's stream.
  const std::size_t size = STREAM_PART_TABLE.size();
  std::size_t first = size;
  for (std::size_t i = level == 8 ? 1 : 0; i < size; ++i) {
    if (STREAM_PART_TABLE[i].key == level) {
      first = i;
      break;
    }
  }
  if (first == size) return parts;
  parts.records[parts.count++] = static_cast<std::uint8_t>(first);
  if (STREAM_PART_TABLE[first].split == 0) return parts;
  // A split stream's records follow each other, the one after the last
  // record being record 0.
  for (std::size_t k = 1; k < parts.records.size(); ++k) {
    const std::size_t next = (first + k) % size;
    if (STREAM_PART_TABLE[next].key != level || STREAM_PART_TABLE[next].split == 0) break;
    parts.records[parts.count++] = static_cast<std::uint8_t>(next);
  }
  return parts;
}

std::uint8_t death_scene_disk(int number, std::uint8_t level) {
  if (number == FIRST_DISK_DEATH_SCENE) return 1;
  // Only death-scene records are searched (keys 13 and above), so a scene
  // that no record lists never meets the record of a level (number 6 would
  // meet LevelIndex 6's). Such a scene is looked for where its level's
  // stream starts; the disk-set builder puts it there.
  if (number >= FIRST_DEATH_SCENE_KEY) {
    for (const auto& record : STREAM_PART_TABLE) {
      if (record.key == number) return static_cast<std::uint8_t>(record.disk);
    }
  }
  const StreamParts parts = stream_parts(level);
  if (parts.count == 0) return 0;
  return static_cast<std::uint8_t>(STREAM_PART_TABLE[parts.records[0]].disk);
}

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
  f.prompt_shown = true;
  if (f.prompt_listener != nullptr) f.prompt_listener->on_disk_prompt(f.wanted_disk);
  for (;;) {
    while (game.keyboard.key_count == 0) game.pc.idle();
    if (disk_label_matches(game)) break;
    sound::play_wrong_tone(game);
    input::flush_keyboard(game);
  }
  input::flush_keyboard(game);
  f.prompt_shown = false;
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
  const PromptBorrowing borrowed(game);
  display::save_palette(game);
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
}

bool disk_label_matches(game::Game& game) {
  FloppyState& f = game.floppy;
  f.find_record.fill(0);
  game.pc.dos_set_dta(f.find_record);
  if (game.pc.dos_find_first("*.*", VOLUME_LABEL_ATTRIBUTE).carry) return false;
  return disk_number_of_label(std::span(f.find_record).subspan(FOUND_NAME_OFFSET)) == f.wanted_disk;
}

std::uint8_t disk_number_of_label(std::span<const std::uint8_t> found_name) {
  if (found_name.size() < 6) return 0;
  // A label of fewer than five characters gives the zero byte's 0 - 30h,
  // no disk of the set, and nothing behind its end is read.
  auto n = static_cast<std::uint8_t>(found_name[4] - 0x30);
  if (found_name[4] != 0 && found_name[5] != 0) n = static_cast<std::uint8_t>(n * 10 + (found_name[5] - 0x30));
  return n;
}

void select_script_disk(game::Game& game) {
  FloppyState& f = game.floppy;
  if (!f.floppy_mode) return;
  const char* name = game.memory.level_script_names[game.session.level_index].data();
  const std::uint8_t disk = script_disk((name[1] - '0') * 10 + (name[2] - '0'));
  // A script the table does not list is read from the disk in the drive.
  if (disk == 0) return;
  f.wanted_disk = disk;
  ensure_disk(game);
}

void select_stream_part(game::Game& game) {
  FloppyState& f = game.floppy;
  if (!f.floppy_mode) return;
  f.part_number = 0;
  const StreamParts parts = stream_parts(game.session.level_index);
  if (parts.count == 0) return;
  f.current_part_record = parts.records[0];
  const auto& record = STREAM_PART_TABLE[f.current_part_record];
  f.wanted_disk = static_cast<std::uint8_t>(record.disk);
  ensure_disk(game);
  if (record.split != 0) set_extension(current_stream_name(game), "000");
}

void select_death_scene_disk(game::Game& game, char* stream_name) {
  FloppyState& f = game.floppy;
  if (!f.floppy_mode) return;
  set_extension(stream_name, "RLC");
  const std::uint8_t disk = death_scene_disk(death_scene_number(stream_name), game.session.level_index);
  if (disk == 0) return;
  f.wanted_disk = disk;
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
  close_stream_file(game);
  // A stream stored whole, or the last part of a split one, has no next
  // part: the file is damaged and the stream ends there, rather than going
  // on in whatever record follows in the table.
  const auto& current = STREAM_PART_TABLE[f.current_part_record];
  const std::uint8_t next_record = static_cast<std::uint8_t>((f.current_part_record + 1) % STREAM_PART_TABLE.size());
  const auto& next = STREAM_PART_TABLE[next_record];
  if (current.split == 0 || next.split == 0 || next.key != current.key) return 0;
  advance_disk(game);
  ++f.part_number;
  char* name = current_stream_name(game);
  name[6] = static_cast<char>('0' + f.part_number);
  f.current_part_record = next_record;
  auto opened = pc.dos_open(name, OPEN_READ_WRITE);
  trace_event(game, "part name=%s disk=%u%s", name, f.wanted_disk, opened.carry ? " missing=1" : "");
  // The original did not test this open; a part file that is not there ends
  // the stream instead of reading from no file.
  if (opened.carry) return 0;
  game.window.stream_file = opened.value;
  auto window = game.memory.window_storage();
  const std::uint32_t at = window_position + count_read;
  const std::uint32_t want = count_asked - count_read;
  if (count_read > count_asked || at > window.size() || want > window.size() - at) return 0;
  auto r = pc.dos_read(opened.value, window.subspan(at, want));
  return r.carry ? 0 : r.value;
}

void seek_in_part(game::Game& game, std::uint32_t offset) {
  FloppyState& f = game.floppy;
  auto& pc = game.pc;
  if (!game.window.stream_file) return;
  const auto& current = STREAM_PART_TABLE[f.current_part_record];
  if (!f.floppy_mode || current.split == 0) {
    pc.dos_seek(*game.window.stream_file, offset);
    return;
  }
  // The original counted every seek from the current part's start, which is
  // right only inside that part. Here the part that holds the target is
  // found, and opened (on its disk) when it is not the one being read.
  const StreamParts parts = stream_parts(game.session.level_index);
  std::uint8_t target_part = 0;
  for (std::uint8_t k = 1; k < parts.count; ++k) {
    if (STREAM_PART_TABLE[parts.records[k]].start_offset <= offset) target_part = k;
  }
  const std::uint8_t record = parts.records[target_part];
  if (record != f.current_part_record) {
    close_stream_file(game);
    f.part_number = target_part;
    f.current_part_record = record;
    char* name = current_stream_name(game);
    name[6] = static_cast<char>('0' + target_part);
    f.wanted_disk = static_cast<std::uint8_t>(STREAM_PART_TABLE[record].disk);
    ensure_disk(game);
    auto opened = pc.dos_open(name, OPEN_READ_WRITE);
    trace_event(game, "part name=%s disk=%u%s", name, f.wanted_disk, opened.carry ? " missing=1" : "");
    if (opened.carry) return;
    game.window.stream_file = opened.value;
  }
  pc.dos_seek(*game.window.stream_file, offset - STREAM_PART_TABLE[record].start_offset);
}

}  // namespace flipbook::assets
