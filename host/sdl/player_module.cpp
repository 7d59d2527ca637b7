// The entry point of the player module (flipbook-player.so), which flipbook
// loads to open a window (host/player_loader.h). The module holds the
// player's code and links SDL; the core and the host code it shares with
// headless runs are flipbook's own, which the program exports to it.
#include <cstddef>
#include <cstdio>
#include <type_traits>

#include "player_loader.h"
#include "sdl/player.h"

extern "C" __attribute__((visibility("default"))) int flipbook_run_player(const flipbook::sdl::PlayerOptions* options,
                                                                          std::size_t options_bytes) {
  // A module built with other headers than the program would misread the
  // options.
  if (options_bytes != sizeof(flipbook::sdl::PlayerOptions)) {
    std::fprintf(stderr, "flipbook: the player module does not belong to this flipbook (built apart from it)\n");
    return 2;
  }
  return flipbook::sdl::run_player(*options);
}

// The loader's signature is the one defined here.
static_assert(std::is_same_v<decltype(&flipbook_run_player), flipbook::RunPlayerFunction>);
