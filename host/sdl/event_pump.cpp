#include "sdl/event_pump.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cerrno>
#include <chrono>
#include <thread>

#if defined(SDL_VIDEO_DRIVER_X11) && defined(__unix__)
#include <dlfcn.h>
#include <poll.h>
#include <time.h>
#endif

namespace flipbook::sdl {

namespace {
// XEventsQueued's modes (Xlib.h): the events already in Xlib's queue, or
// those after sending the requests made so far and reading what the server
// has sent.
constexpr int QUEUED_ALREADY = 0;
constexpr int QUEUED_AFTER_FLUSH = 2;
using EventsQueued = int (*)(void*, int);
using ConnectionNumber = int (*)(void*);

void plain_sleep_until(std::int64_t wall_ns) {
  std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(wall_ns)));
}
}  // namespace

EventPump::~EventPump() {
#if defined(SDL_VIDEO_DRIVER_X11) && defined(__unix__)
  if (x11_ != nullptr) dlclose(x11_);
#endif
}

void EventPump::attach(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11) && defined(__unix__)
  if (window == nullptr || x11_ != nullptr) return;
  SDL_SysWMinfo wm{};
  SDL_VERSION(&wm.version);
  if (SDL_GetWindowWMInfo(window, &wm) != SDL_TRUE || wm.subsystem != SDL_SYSWM_X11) return;
  // Only the Xlib SDL has loaded: the display is its.
  void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (x11 == nullptr) return;
  void* queued = dlsym(x11, "XEventsQueued");
  auto connection = reinterpret_cast<ConnectionNumber>(dlsym(x11, "XConnectionNumber"));
  if (queued == nullptr || connection == nullptr || wm.info.x11.display == nullptr) {
    dlclose(x11);
    return;
  }
  x11_ = x11;
  display_ = wm.info.x11.display;
  events_queued_ = queued;
  fd_ = connection(display_);
#else
  (void)window;
#endif
}

void EventPump::sleep_until(std::int64_t wall_ns, std::int64_t now_ns) {
  watched_quiet_ = false;
#if defined(SDL_VIDEO_DRIVER_X11) && defined(__unix__)
  if (fd_ >= 0 && wall_ns > now_ns) {
    const std::int64_t wait_ns = wall_ns - now_ns;
    const timespec wait{static_cast<time_t>(wait_ns / 1'000'000'000), static_cast<long>(wait_ns % 1'000'000'000)};
    pollfd connection{fd_, POLLIN, 0};
    const int ready = ppoll(&connection, 1, &wait, nullptr);
    if (ready == 0) {
      // The whole wait, and nothing came.
      watched_quiet_ = true;
      return;
    }
    // Something came (or a signal, or an error): the retrace looks, and
    // the rest of the wait is not watched.
  }
#endif
  plain_sleep_until(wall_ns);
}

bool EventPump::window_has_news(std::uint64_t window_calls) {
  if (events_queued_ == nullptr) return true;
  const auto queued = reinterpret_cast<EventsQueued>(events_queued_);
  // A sleep that watched the connection, with no talk to the server since
  // (its replies would have read what came), leaves only Xlib's queue.
  const bool watched = watched_quiet_ && window_calls == window_calls_;
  watched_quiet_ = false;
  window_calls_ = window_calls;
  return queued(display_, watched ? QUEUED_ALREADY : QUEUED_AFTER_FLUSH) > 0;
}

void EventPump::at_retrace(bool every_retrace, std::uint64_t window_calls) {
  if (pump_due(window_has_news(window_calls), every_retrace, since_pump_)) {
    SDL_PumpEvents();
    since_pump_ = 0;
  } else {
    ++since_pump_;
  }
}

}  // namespace flipbook::sdl
