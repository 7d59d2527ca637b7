// When the player asks SDL for its events. A pump (SDL_PumpEvents) reads
// the window system, looks for gamepads plugged in and out and reads the
// connected ones: on X11 a handful of system calls, at every retrace. Most
// retraces nothing has come, so on X11 the pump first asks Xlib, in one
// read, whether the X server has sent anything (a key, a window event), and
// pumps only then, at every retrace while a gamepad or joystick is
// connected (its stick is read once a retrace), and every
// PUMP_EVERY_RETRACES retraces whatever happens, for the rest a pump does
// (devices plugged in, a quit signal). A key therefore reaches the player
// at the same retrace as before. Elsewhere than on X11 every retrace pumps.
//
// Free of SDL's headers, so that tests read pump_due.
#pragma once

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
  // At a retrace: pumps when due (see above). The events are then in SDL's
  // queue, with any pushed there by other means.
  void at_retrace(bool every_retrace);

 private:
  bool window_has_news();

  void* x11_ = nullptr;            // libX11, as SDL loaded it
  void* display_ = nullptr;        // the window's X display
  void* events_queued_ = nullptr;  // XEventsQueued
  unsigned since_pump_ = 0;
};

}  // namespace flipbook::sdl
