/*
 * Formats an event on the stack, cut at 255 characters, and hands it with the virtual time to the
 * sink.
 */
#include "game/trace.h"

#include <cstdarg>
#include <cstdio>

#include "game/game.h"

namespace flipbook::game {

void trace_event(Game& game, const char* format, ...) {
  if (game.trace == nullptr) return;
  char line[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  game.trace->write(game.pc.seconds(), line);
}

}  // namespace flipbook::game
