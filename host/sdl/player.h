// The player: the virtual PC in a window, in real time. The picture at every
// virtual retrace, the speaker through the audio device, the keyboard and a
// gamepad or joystick as the PC's, and virtual time held to the wall clock
// by sleeping.
//
// Input is taken at each retrace and applied one clock later, at an alarm,
// exactly as the headless host applies an input log; what --record writes
// is what was applied, so the headless host replays a recording to the same
// screens.
#pragma once

#include <cstdint>

#include "platform/pc.h"
#include "sdl/player_options.h"

namespace flipbook::sdl {

// How long the program gets to return to DOS after the window was closed
// (Esc held for it) before the PC is switched off: 30 virtual seconds.
inline constexpr std::uint64_t SHUTDOWN_LIMIT_CLOCKS = 30ULL * platform::PIT_HZ;

// Plays until the program returns to DOS or the window is closed; gives
// the process's exit code: the program's own, 0 when the PC had to be
// switched off after a close, 2 when the player could not start.
int run_player(const PlayerOptions& options);

}  // namespace flipbook::sdl
