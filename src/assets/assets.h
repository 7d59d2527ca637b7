// The fixed files and the loaders of the memory plan: every file the game
// reads whole, each into its own area with its own read limit.
//
// Failures are quiet, as the game has always been: a file that cannot be
// opened leaves its area as it was. The host checks the data set before the
// game starts (host/common/data_set_check.h), so a complete data set never
// meets these paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/ega_colour.h"

namespace flipbook::game {
struct Game;
}

namespace flipbook::assets {

// Every data file is opened read/write (access mode 02h), though only read.
inline constexpr std::uint8_t FILE_ACCESS_READ_WRITE = 0x02;

// The palette of the title picture: the 16 registers, then the overscan colour.
inline constexpr platform::Palette TITLE_PALETTE = {0x00, 0x01, 0x11, 0x07, 0x07, 0x13, 0x00, 0x01, 0x11,
                                                    0x00, 0x00, 0x14, 0x00, 0x16, 0x00, 0x00, 0x00};

inline constexpr std::string_view PANEL_FILE = "edb.1";
inline constexpr std::string_view PROMPT_FILE = "edb.2";
inline constexpr std::string_view FONT_FILE = "edb.3";
inline constexpr std::string_view ENDING_FILE = "edb.6";
inline constexpr std::string_view HERO_FILE = "vasklr";
inline constexpr std::string_view BANNER_FILE = "demosave";
inline constexpr std::string_view TITLE_FILE = "r00.img";

// The text of a file-name table entry (7 characters and a zero byte).
std::string_view entry_name(std::span<const char> entry);

// Opens `name` (access mode 02h), reads at most `limit` bytes (and never more
// than `area` holds) into the start of `area`, and closes the file whether or
// not the read succeeded. Gives the count read (0 when the read failed), or
// nothing when the file could not be opened; the area is then unchanged.
std::optional<std::uint32_t> read_asset_file(game::Game& game, std::string_view name, std::span<std::uint8_t> area,
                                             std::size_t limit);

// Start-up: "edb.1", "edb.3", "edb.2" and "vasklr", in this order, from
// whatever disk is in the drive.
void load_fixed_assets(game::Game& game);
// "demosave" into the banner area, which lies inside the script buffer.
void load_attract_banner(game::Game& game);
// The current level's script into the script buffer, at most 6,144 bytes,
// without clearing the buffer first. When the file was read, the scene's
// script_length is the count read.
void load_level_script(game::Game& game);
// A death scene of the current level (variant 1 or 2): its stream into the
// death-scene block and its script into the script buffer, each up to
// 65,535 bytes. The file names come from the level's names with the second
// digit raised by the variant (no carry: "r28" with variant 2 gives "r2:",
// which no file can be named); the names are restored afterwards.
void load_death_scene(game::Game& game, std::uint8_t variant);
// "r00.img" into draw_buffer, shown on back_page from 10 rows lower than a
// decoded frame, with TITLE_PALETTE. The page roles are not exchanged.
void show_title_screen(game::Game& game);
// "edb.6" into the ending area, from disk 1 on floppies.
void load_ending_stream(game::Game& game);

}  // namespace flipbook::assets
