#include "sdl/event_pump.h"

#include <SDL.h>
#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11) && defined(__unix__)
#include <dlfcn.h>
#endif

namespace flipbook::sdl {

namespace {
// XEventsQueued's mode that flushes the requests made so far, then reads
// what the server has sent (QueuedAfterFlush in Xlib.h).
constexpr int QUEUED_AFTER_FLUSH = 2;
using EventsQueued = int (*)(void*, int);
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
  if (queued == nullptr || wm.info.x11.display == nullptr) {
    dlclose(x11);
    return;
  }
  x11_ = x11;
  display_ = wm.info.x11.display;
  events_queued_ = queued;
#else
  (void)window;
#endif
}

bool EventPump::window_has_news() {
  if (events_queued_ == nullptr) return true;
  return reinterpret_cast<EventsQueued>(events_queued_)(display_, QUEUED_AFTER_FLUSH) > 0;
}

void EventPump::at_retrace(bool every_retrace) {
  if (pump_due(window_has_news(), every_retrace, since_pump_)) {
    SDL_PumpEvents();
    since_pump_ = 0;
  } else {
    ++since_pump_;
  }
}

}  // namespace flipbook::sdl
