// Which data set the player plays.
#pragma once

#include <filesystem>
#include <optional>

#include "common/data_drive.h"

namespace flipbook::sdl {

// Picks the data set to play: the built-in demo game when `demo` is set, the
// folder or zip archive that --data names, or else the current directory,
// and when that holds no complete data set the built-in demo game. Says on
// standard error which data set it plays; when the folder that --data names
// cannot be played, says what is wrong instead and gives nothing (a zip
// archive is checked when it is loaded; what is damaged but plays is said
// then too). `auto_swap` is for a zip archive of floppy images; with
// `allow_missing` a folder that only lacks files is played.
std::optional<common::DataSource> choose_data_set(const std::optional<std::filesystem::path>& data_option,
                                                  bool demo = false, bool auto_swap = true, bool allow_missing = false);

}  // namespace flipbook::sdl
