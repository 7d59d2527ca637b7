// The status panel between levels: the panel picture from "edb.1" with the
// score and the lives drawn over it in large digits, straight on the visible
// page.
#include "display/panel.h"

#include <array>

#include "anim/decoder.h"
#include "display/display.h"
#include "game/game.h"
#include "platform/ports.h"

namespace flipbook::display {

void show_status_panel(game::Game& game) {
  game.scene.panel_shown = true;
  // The panel is never mirrored.
  const std::uint8_t kept_mirror = game.decoder.mirror_flag;
  game.decoder.mirror_flag = 0;
  anim::set_frame_cursor(game, game.memory.panel_area, 0);
  anim::decode_next_frame(game);
  anim::decode_next_frame(game);
  load_pending_palette(game);
  present_frame(game, *game.decoder.buffers.background, game.display.front_page);
  draw_score(game);
  draw_lives(game);
  game.decoder.mirror_flag = kept_mirror;
  trace_event(game, "panel score=%u lives=%u", game.session.score, game.session.lives);
  // The FrameCursor stays in the panel stream; the callers set it again
  // before the next scene.
}

void draw_score(game::Game& game) {
  draw_number(game, static_cast<std::uint16_t>(game.session.score & 0xFFFF), SCORE_ANCHOR);
}

void draw_lives(game::Game& game) { draw_number(game, game.session.lives, LIVES_ANCHOR); }

void draw_number(game::Game& game, std::uint16_t value, std::uint16_t anchor) {
  std::array<int, 5> digits{};
  int n = 0;
  do {
    digits[static_cast<std::size_t>(n++)] = value % 10;
    value = static_cast<std::uint16_t>(value / 10);
  } while (value != 0);
  // 6n bytes wide, centred one byte right of the anchor.
  auto offset = static_cast<std::uint16_t>(game.display.front_page + anchor - (3 * n - 1));
  for (int i = n - 1; i >= 0; --i) {
    draw_digit(game, digits[static_cast<std::size_t>(i)], offset);
    offset = static_cast<std::uint16_t>(offset + DIGIT_ROW_BYTES);
  }
}

void draw_digit(game::Game& game, int digit, std::uint16_t offset) {
  auto& pc = game.pc;
  const auto glyph =
      std::span(game.memory.font_area).subspan(static_cast<std::size_t>(digit) * DIGIT_GLYPH_SIZE, DIGIT_GLYPH_SIZE);
  for (int plane = 0; plane < 4; ++plane) {
    pc.out8(platform::ports::SEQUENCER_INDEX, platform::ports::SEQUENCER_MAP_MASK);
    pc.out8(platform::ports::SEQUENCER_DATA, static_cast<std::uint8_t>(1u << plane));
    pc.out8(platform::ports::GRAPHICS_INDEX, platform::ports::GRAPHICS_READ_MAP_SELECT);
    pc.out8(platform::ports::GRAPHICS_DATA, static_cast<std::uint8_t>(plane));
    for (int row = 0; row < DIGIT_ROWS; ++row) {
      for (int column = 0; column < DIGIT_ROW_BYTES; ++column) {
        auto at = static_cast<std::uint16_t>(offset + row * 40 + column);
        std::uint8_t g = glyph[static_cast<std::size_t>(row * DIGIT_ROW_BYTES + column)];
        std::uint8_t b = pc.vram_read(at);
        // The digit's pixels get colour 1: bit 0 set, bits 1 to 3 cleared.
        b = plane == 0 ? static_cast<std::uint8_t>(b | g) : static_cast<std::uint8_t>(b & ~g);
        pc.vram_write(at, b);
      }
    }
  }
}

}  // namespace flipbook::display
