/*
 * Finds the player module from the path of the running executable, loads it into this process and
 * calls its entry point, whose return value becomes the result. The first candidate that exists
 * decides: if it cannot be used, the search ends there and the reason is reported.
 */
#include "player_loader.h"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace flipbook {

int run_player_module(const sdl::PlayerOptions& options) {
  std::error_code ec;
  // The kernel's link gives the program's real path, whatever the working directory or argv[0].
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    std::fprintf(stderr, "flipbook: the player cannot start: where is this program? (%s)\n", ec.message().c_str());
    return 2;
  }
  const std::filesystem::path dir = program.parent_path();
  // For /usr/bin/flipbook: /usr/lib/flipbook/flipbook-player.so, then /usr/bin/flipbook-player.so.
  const std::vector<std::filesystem::path> places = {dir.parent_path() / "lib" / "flipbook" / PLAYER_MODULE,
                                                     dir / PLAYER_MODULE};
  std::string why;
  for (const auto& place : places) {
    if (!std::filesystem::exists(place, ec)) continue;
    // The module is never unloaded: the process ends with the player.
    void* module = ::dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      // Copied at once, as a later dl call may overwrite the text.
      why = ::dlerror();
      break;
    }
    auto* run = reinterpret_cast<RunPlayerFunction>(::dlsym(module, PLAYER_ENTRY));
    if (run == nullptr) {
      why = place.string() + " has no " + PLAYER_ENTRY;
      break;
    }
    return run(&options, sizeof options);
  }
  // Still empty only when neither place exists.
  if (why.empty()) why = "no " + places.front().string() + " (nor " + places.back().string() + ")";
  std::fprintf(stderr, "flipbook: the player cannot start: %s (flipbook --headless runs without it)\n", why.c_str());
  return 2;
}

}  // namespace flipbook
