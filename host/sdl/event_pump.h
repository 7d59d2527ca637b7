// When the player asks SDL for its events. A pump (SDL_PumpEvents) reads
// the window system, looks for gamepads plugged in and out and reads the
// connected ones: on X11 a handful of system calls, at every retrace. Most
// retraces nothing has come, so on X11 a retrace pumps only
// - when the X server has sent something (a key, a window event): the
//   pacing's sleep until the retrace watches the X connection, and where it
//   could not (no sleep, or the player has talked to the server since,
//   which reads what came), one read of Xlib's asks;
// - at every retrace while a gamepad or joystick is connected (its stick is
//   read once a retrace);
// - and every PUMP_EVERY_RETRACES retraces whatever happens, for the rest a
//   pump does (devices plugged in, a quit signal, requests still to send).
// A key therefore reaches the player at the same retrace as before.
// Elsewhere than on X11 every retrace pumps, and the sleep is a plain one.
//
// Free of SDL's headers, so that tests read pump_due.
#pragma once

#include <cstdint>

struct SDL_Window;

namespace flipbook::sdl {

// 10 times a second at 70 retraces a second.
inline constexpr unsigned PUMP_EVERY_RETRACES = 7;

// Whether a retrace pumps, given what is known: `window_has_news` (the
// window system has sent something, or cannot be asked), `every_retrace`
// (a device is connected whose state is read at every retrace) and the
// retraces since the last pump.
constexpr bool pump_due(bool window_has_news, bool every_retrace, unsigned retraces_since_pump) {
  return window_has_news || every_retrace || retraces_since_pump + 1 >= PUMP_EVERY_RETRACES;
}

class EventPump {
 public:
  EventPump() = default;
  ~EventPump();
  EventPump(const EventPump&) = delete;
  EventPump& operator=(const EventPump&) = delete;

  // The window whose window system is asked; none (or one not on X11):
  // every retrace pumps.
  void attach(SDL_Window* window);
  // Sleeps until `wall_ns` (nanoseconds of the steady clock; it is
  // `now_ns`), watching the X connection.
  void sleep_until(std::int64_t wall_ns, std::int64_t now_ns);
  // At a retrace: pumps when due (see above). `window_calls`: the window's
  // count of its talks to the window system (VideoOutput::window_calls).
  // The events are then in SDL's queue, with any pushed there by other
  // means.
  void at_retrace(bool every_retrace, std::uint64_t window_calls);

 private:
  bool window_has_news(std::uint64_t window_calls);

  void* x11_ = nullptr;            // libX11, as SDL loaded it
  void* display_ = nullptr;        // the window's X display
  void* events_queued_ = nullptr;  // XEventsQueued
  int fd_ = -1;                    // the X connection
  bool watched_quiet_ = false;     // the last sleep watched the connection, and nothing came
  std::uint64_t window_calls_ = 0;
  unsigned since_pump_ = 0;
};

}  // namespace flipbook::sdl
