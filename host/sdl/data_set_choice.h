// Which data set the player plays.
#pragma once

#include <filesystem>
#include <optional>

#include "headless/data_drive.h"

namespace flipbook::sdl {

// Picks the data set to play: the built-in demo game when `demo` is set, the
// folder that --data names, or else the current directory, and when that
// holds no complete data set the built-in demo game. Says on standard error
// which data set it plays, and what is damaged in it; when the folder that
// --data names cannot be played, says what is missing instead and gives
// nothing. With `allow_missing` a folder that lacks files is played.
std::optional<headless::DataSource> choose_data_set(const std::optional<std::filesystem::path>& data_option,
                                                    bool demo = false, bool allow_missing = false);

}  // namespace flipbook::sdl
