// flipbook's player lives in a module of its own (flipbook-player.so, which
// links SDL), loaded only when a window is to open: a headless run maps no
// window or sound library.
#pragma once

#include <cstddef>

#include "sdl/player.h"

namespace flipbook {

// The module's entry point, and its name.
using RunPlayerFunction = int (*)(const sdl::PlayerOptions* options, std::size_t options_bytes);
inline constexpr const char* PLAYER_ENTRY = "flipbook_run_player";
inline constexpr const char* PLAYER_MODULE = "flipbook-player.so";

// Loads the player module and runs sdl::run_player in it: the process's exit
// code. The module is looked for relative to this program only: in
// ../lib/flipbook/ (where make install and the package put it), then beside
// it (in the build tree). When it cannot be loaded, says why on standard
// error and gives 2.
int run_player_module(const sdl::PlayerOptions& options);

}  // namespace flipbook
