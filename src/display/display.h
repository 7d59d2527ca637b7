// The screen: display pages and flips, the palette protocol, retrace waits,
// the view copy and the band transition.
#pragma once

#include <cstdint>

#include "anim/frame_buffer.h"
#include "platform/ega_colour.h"

namespace flipbook::game {
struct Game;
}

namespace flipbook::display {

using platform::Palette;

inline constexpr std::uint16_t PAGE_0 = 0x0000;
inline constexpr std::uint16_t PAGE_1 = 0x1F40;
// The title picture is taken 10 rows lower in its FrameBuffer (10 x 44 bytes).
inline constexpr std::uint16_t TITLE_VIEW_OFFSET = 440;
inline constexpr int REVEAL_BANDS = 13;
inline constexpr int REVEAL_STEPS = 32;
inline constexpr int RETRACES_PER_REVEAL_STEP = 3;

struct Display {
  std::uint16_t front_page = PAGE_0;  // the page the display shows
  std::uint16_t back_page = PAGE_1;   // the page frames are presented to
  Palette current_palette{};
  Palette saved_palette{};
  bool palette_pending = false;   // pending_palette refers to current_palette
  std::uint16_t view_offset = 0;  // added to the window's first row in present_frame
};

// Page and palette protocol.
void set_video_mode(game::Game& game);
void set_display_start(game::Game& game, std::uint16_t page);
void set_palette(game::Game& game, const Palette& palette);
void wait_retrace(game::Game& game);
void wait_retraces(game::Game& game, std::uint16_t count);
void save_palette(game::Game& game);
void restore_palette(game::Game& game);
void set_pending_palette(game::Game& game, const std::uint8_t* palette_bytes);
void apply_pending_palette(game::Game& game);
// Loads the pending palette and empties the reference without testing it:
// the fixed pictures always begin with a palette chunk.
void load_pending_palette(game::Game& game);
// The flip of the frame loop: display start, the pending palette, roles exchanged.
void flip_pages(game::Game& game, bool apply_palette);

// View copy and transitions.
void present_frame(game::Game& game, const anim::FrameBuffer& source, std::uint16_t page);
void reveal_page(game::Game& game, std::uint16_t source_page, std::uint16_t destination_page);
void clear_and_reveal(game::Game& game);
void reveal_background(game::Game& game);

}  // namespace flipbook::display
