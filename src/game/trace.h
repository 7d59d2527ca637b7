// Game events for testers and authors: one line per event,
// "<virtual seconds> <event> key=value ...". Off unless a host installs a sink.
#pragma once

#include <cstdarg>
#include <cstdio>

namespace flipbook::game {

struct Game;

class TraceSink {
 public:
  virtual ~TraceSink() = default;
  // `line` is "<event> key=value ..." without the time and without a newline.
  virtual void write(double seconds, const char* line) = 0;
};

// Writes one trace line when a sink is installed; costs one test otherwise.
#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
void trace_event(Game& game, const char* format, ...);

}  // namespace flipbook::game
