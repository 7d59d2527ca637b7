// When the player asks SDL for its events. A pump (SDL_PumpEvents) reads
// the window system, looks for gamepads plugged in and out and reads the
// connected ones: on X11 a handful of system calls, at every retrace. Most
// retraces nothing has come, so on X11 the pump first asks Xlib whether
// the X server has sent anything (a key, a window event), and pumps only
// then, at every retrace while a gamepad or joystick is connected (its
// stick is read once a retrace), and every PUMP_EVERY_RETRACES retraces
// whatever happens, for the rest a pump does (devices plugged in, a quit
// signal). A key therefore reaches the player at the same retrace as
// before. Elsewhere than on X11 every retrace pumps.
//
// Asking Xlib is itself a read of the connection (a system call) at every
// retrace. Where the kernel can wait for a time and a socket at once
// (epoll_pwait2, Linux), the pacing's sleep until a retrace (sleep_until)
// watches the X connection too: when it has slept to its time with nothing
// sent by the server, and nothing has been asked of the server since the
// connection was last read (no request made: its reply would be read
// with whatever came before it, which the socket then no longer shows),
// and no pump since, the events Xlib already holds are all there is, and the
// retrace reads no socket (connection_check_due). While scenes play, a
// retrace that presents a picture makes requests, so the retrace after it
// reads the connection; the still retraces between do not.
//
// Free of SDL's headers, so that tests read pump_due and
// connection_check_due.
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

// Whether a retrace must read the X connection to know whether the server
// has sent anything: unless the sleep before it watched the connection to
// its end and saw nothing come (`slept_quietly`) and no request went to the
// server since the connection was last read (`requests_since_read`).
constexpr bool connection_check_due(bool slept_quietly, bool requests_since_read) {
  return !slept_quietly || requests_since_read;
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
  // Sleeps until `wall_ns` (a steady clock's nanoseconds), watching the X
  // connection where it can (see above); at once when the time has passed.
  void sleep_until(std::int64_t wall_ns);
  // At a retrace: pumps when due (see above). The events are then in SDL's
  // queue, with any pushed there by other means.
  void at_retrace(bool every_retrace);

 private:
  bool window_has_news();

  void* x11_ = nullptr;                // libX11, as SDL loaded it
  void* display_ = nullptr;            // the window's X display
  void* events_queued_ = nullptr;      // XEventsQueued
  void* next_request_ = nullptr;       // XNextRequest
  int epoll_ = -1;                     // watches the X connection for input; -1: none
  bool slept_quietly_ = false;         // the last sleep watched the connection to its end and nothing came
  unsigned long request_at_read_ = 0;  // XNextRequest when the connection was last read
  bool read_due_ = true;               // a pump since: the next retrace reads the connection
  unsigned since_pump_ = 0;
};

}  // namespace flipbook::sdl
