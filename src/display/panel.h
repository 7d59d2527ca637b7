// The score and lives panel, and the digit drawing that the ending and the
// disk prompt share with it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace flipbook::game {
struct Game;
}

namespace flipbook::display {

// Byte offsets into a display page (40 bytes a row): row 52 and row 137,
// byte column 21. A number's middle falls one byte right of its anchor.
inline constexpr std::uint16_t SCORE_ANCHOR = 2101;
inline constexpr std::uint16_t LIVES_ANCHOR = 5501;
inline constexpr std::size_t DIGIT_GLYPH_SIZE = 192;  // 32 rows of 6 bytes
inline constexpr int DIGIT_ROWS = 32;
inline constexpr int DIGIT_ROW_BYTES = 6;

void show_status_panel(game::Game& game);
void draw_number(game::Game& game, std::uint16_t value, std::uint16_t anchor);
void draw_score(game::Game& game);
void draw_lives(game::Game& game);
void draw_digit(game::Game& game, int digit, std::uint16_t offset);

}  // namespace flipbook::display
