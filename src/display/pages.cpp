// Display pages, the palette protocol and retrace waits, as thin layers over
// the BIOS and the EGA registers.
#include "display/display.h"
#include "game/game.h"
#include "platform/ports.h"

namespace flipbook::display {

namespace ports = platform::ports;

// The mode set puts page 0 on the screen, so the page roles return to match it. A palette still
// pending is dropped; the palette bytes themselves stay.
void set_video_mode(game::Game& game) {
  game.pc.bios_set_mode(0x0D);
  Display& d = game.display;
  d.front_page = PAGE_0;
  d.back_page = PAGE_1;
  d.palette_pending = false;
}

// The CRTC takes the 16-bit start address as two bytes, each after its register index: PAGE_1 goes
// out as 1Fh, then 40h.
void set_display_start(game::Game& game, std::uint16_t page) {
  auto& pc = game.pc;
  pc.out8(ports::CRTC_INDEX, ports::CRTC_START_ADDRESS_HIGH);
  pc.out8(ports::CRTC_DATA, static_cast<std::uint8_t>(page >> 8));
  pc.out8(ports::CRTC_INDEX, ports::CRTC_START_ADDRESS_LOW);
  pc.out8(ports::CRTC_DATA, static_cast<std::uint8_t>(page & 0xFF));
}

void set_palette(game::Game& game, const Palette& palette) {
  // Interrupts are off for the BIOS call and on afterwards, whatever they
  // were before.
  game.pc.cli();
  game.pc.bios_set_palette(palette);
  game.pc.sti();
}

// Waits for a retrace to begin, then for its end, so back-to-back calls count separate retraces. A
// call made during a retrace waits only for the rest of it.
void wait_retrace(game::Game& game) {
  auto& pc = game.pc;
  std::uint16_t status =
      static_cast<std::uint16_t>(pc.bios_data_word(ports::BIOS_DATA_CRTC_BASE) + ports::INPUT_STATUS_1_FROM_CRTC);
  while ((pc.in8(status) & ports::INPUT_STATUS_VERTICAL_RETRACE) == 0) pc.idle();
  while ((pc.in8(status) & ports::INPUT_STATUS_VERTICAL_RETRACE) != 0) pc.idle();
}

void wait_retraces(game::Game& game, std::uint16_t count) {
  for (std::uint16_t i = 0; i < count; ++i) wait_retrace(game);
}

void save_palette(game::Game& game) { game.display.saved_palette = game.display.current_palette; }

void restore_palette(game::Game& game) {
  game.display.current_palette = game.display.saved_palette;
  set_palette(game, game.display.current_palette);
}

// Overwrites current_palette at once, although the hardware changes only when the palette is
// loaded; a second call before that replaces the first. palette_bytes must hold a full palette.
void set_pending_palette(game::Game& game, const std::uint8_t* palette_bytes) {
  for (std::size_t i = 0; i < game.display.current_palette.size(); ++i) {
    game.display.current_palette[i] = palette_bytes[i];
  }
  game.display.palette_pending = true;
}

void apply_pending_palette(game::Game& game) {
  if (!game.display.palette_pending) return;
  load_pending_palette(game);
}

void load_pending_palette(game::Game& game) {
  set_palette(game, game.display.current_palette);
  game.display.palette_pending = false;
}

void flip_pages(game::Game& game, bool apply_palette) {
  Display& d = game.display;
  // Uses back_page before the swap below exchanges the roles. Without apply_palette, a pending
  // palette stays pending for a later flip.
  set_display_start(game, d.back_page);
  if (apply_palette) apply_pending_palette(game);
  std::swap(d.front_page, d.back_page);
}

}  // namespace flipbook::display
