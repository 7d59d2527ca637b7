#include "assets/assets.h"

#include <algorithm>

#include "assets/floppy.h"
#include "assets/memory.h"
#include "display/display.h"
#include "game/game.h"

namespace flipbook::assets {

namespace {

// The digit a death scene raises in a level's file names.
constexpr std::size_t DEATH_DIGIT_INDEX = 2;

// Raises (or, with a negative step, lowers) the second digit of a file-name
// entry in place. Only that character changes: 8-bit arithmetic with no
// carry into the first digit, so '8' + 2 gives ':'.
void step_death_digit(std::span<char> entry, int step) {
  entry[DEATH_DIGIT_INDEX] = static_cast<char>(static_cast<std::uint8_t>(entry[DEATH_DIGIT_INDEX]) + step);
}

}  // namespace

std::string_view entry_name(std::span<const char> entry) {
  auto end = std::find(entry.begin(), entry.end(), '\0');
  return std::string_view(entry.data(), static_cast<std::size_t>(end - entry.begin()));
}

std::optional<std::uint32_t> read_asset_file(game::Game& game, std::string_view name, std::span<std::uint8_t> area,
                                             std::size_t limit) {
  auto& pc = game.pc;
  auto opened = pc.dos_open(name, FILE_ACCESS_READ_WRITE);
  if (opened.carry) {
    trace_event(game, "file name=%.*s missing=1", static_cast<int>(name.size()), name.data());
    return std::nullopt;
  }
  auto read = pc.dos_read(opened.value, area.first(std::min(limit, area.size())));
  pc.dos_close(opened.value);
  const std::uint32_t count = read.carry ? 0U : std::uint32_t{read.value};
  trace_event(game, "file name=%.*s bytes=%u", static_cast<int>(name.size()), name.data(), count);
  return count;
}

void load_fixed_assets(game::Game& game) {
  Memory& m = game.memory;
  read_asset_file(game, PANEL_FILE, m.panel_area, PANEL_READ_LIMIT);
  read_asset_file(game, FONT_FILE, m.font_area, FONT_READ_LIMIT);
  read_asset_file(game, PROMPT_FILE, m.prompt_area, PROMPT_READ_LIMIT);
  read_asset_file(game, HERO_FILE, m.hero_area, HERO_READ_LIMIT);
}

void load_attract_banner(game::Game& game) {
  read_asset_file(game, BANNER_FILE, game.memory.banner_area(), BANNER_READ_LIMIT);
}

void load_level_script(game::Game& game) {
  select_script_disk(game);
  auto& entry = game.memory.level_script_names[game.session.level_index];
  // A script that cannot be opened leaves the script before it in place,
  // with its length.
  if (auto count = read_asset_file(game, entry_name(entry), game.memory.script_buffer(), SCRIPT_BUFFER_SIZE)) {
    game.scene.script_length = *count;
    game.scene.death_script = false;
  }
}

void load_death_scene(game::Game& game, std::uint8_t variant) {
  auto& stream_name = game.memory.level_stream_names[game.session.level_index];
  auto& script_name = game.memory.level_script_names[game.session.level_index];
  const int step = variant;

  step_death_digit(stream_name, step);
  select_death_scene_disk(game, stream_name.data());
  read_asset_file(game, entry_name(stream_name), game.memory.death_block(), DEATH_READ_LIMIT);
  step_death_digit(stream_name, -step);

  step_death_digit(script_name, step);
  auto count = read_asset_file(game, entry_name(script_name), game.memory.death_script_area(), DEATH_READ_LIMIT);
  step_death_digit(script_name, -step);
  // The script in memory is the death scene's from here on. When its file
  // cannot be read the death scene has no script and ends at once: the
  // level's script left in the buffer is never run (nor prepared a second
  // time) as if it were the death scene's.
  game.scene.script_length = count.value_or(0);
  game.scene.death_script = true;
}

void show_title_screen(game::Game& game) {
  display::Display& d = game.display;
  anim::FrameBuffer& draw = *game.decoder.buffers.draw;
  read_asset_file(game, TITLE_FILE, draw, TITLE_READ_LIMIT);
  d.view_offset = display::TITLE_VIEW_OFFSET;
  display::present_frame(game, draw, d.back_page);
  d.view_offset = 0;
  display::set_display_start(game, d.back_page);
  display::set_palette(game, TITLE_PALETTE);
}

void load_ending_stream(game::Game& game) {
  game.floppy.wanted_disk = 1;
  ensure_disk(game);
  read_asset_file(game, ENDING_FILE, game.memory.ending_area, ENDING_READ_LIMIT);
}

}  // namespace flipbook::assets
