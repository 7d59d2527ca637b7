#include "sdl/event_pump.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <chrono>
#include <thread>

#if defined(SDL_VIDEO_DRIVER_X11) && defined(__unix__)
#include <dlfcn.h>
#endif
#if defined(SDL_VIDEO_DRIVER_X11) && defined(__linux__) && defined(__GLIBC__) && \
    (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 35))
#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#define FLIPBOOK_WATCHED_SLEEP 1
#endif

namespace flipbook::sdl {

namespace {
// XEventsQueued's modes: what Xlib holds already, without reading; and
// flushing the requests made so far, then reading what the server has sent
// (QueuedAlready and QueuedAfterFlush in Xlib.h).
constexpr int QUEUED_ALREADY = 0;
constexpr int QUEUED_AFTER_FLUSH = 2;
using EventsQueued = int (*)(void*, int);
using NextRequest = unsigned long (*)(void*);
using ConnectionNumber = int (*)(void*);

void plain_sleep_until(std::int64_t wall_ns) {
  std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(wall_ns)));
}

std::int64_t steady_now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

EventPump::~EventPump() {
#if defined(FLIPBOOK_WATCHED_SLEEP)
  if (epoll_ >= 0) ::close(epoll_);
#endif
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
#if defined(FLIPBOOK_WATCHED_SLEEP)
  // The watched sleep wants the connection's socket and the request count;
  // without them (or without epoll_pwait2 in the kernel: ENOSYS at the
  // first sleep) every retrace reads the connection.
  void* next_request = dlsym(x11, "XNextRequest");
  void* connection_number = dlsym(x11, "XConnectionNumber");
  if (next_request == nullptr || connection_number == nullptr) return;
  const int fd = reinterpret_cast<ConnectionNumber>(connection_number)(display_);
  const int epoll = epoll_create1(EPOLL_CLOEXEC);
  if (epoll < 0) return;
  epoll_event watch{};
  watch.events = EPOLLIN;
  if (fd < 0 || epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &watch) != 0) {
    ::close(epoll);
    return;
  }
  epoll_ = epoll;
  next_request_ = next_request;
#endif
#else
  (void)window;
#endif
}

void EventPump::sleep_until(std::int64_t wall_ns) {
  slept_quietly_ = false;
#if defined(FLIPBOOK_WATCHED_SLEEP)
  if (epoll_ >= 0) {
    const std::int64_t wait = wall_ns - steady_now_ns();
    if (wait <= 0) return;
    const timespec timeout{static_cast<std::time_t>(wait / 1'000'000'000), static_cast<long>(wait % 1'000'000'000)};
    epoll_event ready{};
    const int n = epoll_pwait2(epoll_, &ready, 1, &timeout, nullptr);
    if (n == 0) {
      slept_quietly_ = true;
      return;
    }
    if (n < 0 && errno == ENOSYS) {
      ::close(epoll_);
      epoll_ = -1;
    }
    // Something came (or a signal): the rest of the sleep as usual, and the
    // retrace reads the connection.
  }
#endif
  plain_sleep_until(wall_ns);
}

bool EventPump::window_has_news() {
  if (events_queued_ == nullptr) return true;
  const auto queued = reinterpret_cast<EventsQueued>(events_queued_);
  if (next_request_ != nullptr) {
    const unsigned long request = reinterpret_cast<NextRequest>(next_request_)(display_);
    if (!connection_check_due(slept_quietly_, read_due_ || request != request_at_read_)) {
      return queued(display_, QUEUED_ALREADY) > 0;
    }
  }
  read_due_ = false;
  const bool news = queued(display_, QUEUED_AFTER_FLUSH) > 0;
  if (next_request_ != nullptr) request_at_read_ = reinterpret_cast<NextRequest>(next_request_)(display_);
  return news;
}

void EventPump::at_retrace(bool every_retrace) {
  if (pump_due(window_has_news(), every_retrace, since_pump_)) {
    SDL_PumpEvents();
    // SDL may have asked the server for things as it handled the events:
    // the next retrace reads the connection, whatever the count says.
    read_due_ = true;
    since_pump_ = 0;
  } else {
    ++since_pump_;
  }
  slept_quietly_ = false;
}

}  // namespace flipbook::sdl
