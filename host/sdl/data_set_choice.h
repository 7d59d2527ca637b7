// Which data set the player plays.
#pragma once

#include <filesystem>
#include <optional>

namespace flipbook::sdl {

// Picks the data set to play: the folder that --data names, or else the
// current directory. Says on standard error which data set it plays; when
// there is none that can be played, says what is missing instead and gives
// nothing.
std::optional<std::filesystem::path> choose_data_set(const std::optional<std::filesystem::path>& data_option);

}  // namespace flipbook::sdl
