// Game events for testers and authors: one line per event,
// "<virtual seconds> <event> key=value ...". Off unless a host installs a sink.
#pragma once

#include <cstdarg>
#include <cstdio>

namespace flipbook::game {

class TraceSink {
 public:
  virtual ~TraceSink() = default;
  // `line` is "<event> key=value ..." without the time and without a newline.
  virtual void write(double seconds, const char* line) = 0;
};

}  // namespace flipbook::game
