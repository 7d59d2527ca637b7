// The message line in the window (message_line.h): its text, and the
// texture that draws it, made again when the text or the room for it
// changes.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

#include "sdl/message_line.h"

namespace flipbook::sdl {

class MessageOverlay {
 public:
  MessageOverlay() = default;
  ~MessageOverlay() { release(); }
  MessageOverlay(const MessageOverlay&) = delete;
  MessageOverlay& operator=(const MessageOverlay&) = delete;

  // An empty text takes the message away. Says whether it changed.
  bool set(const std::string& text, std::uint32_t ink_argb);
  // Draws it into a window of `out_w` x `out_h` pixels.
  void draw(SDL_Renderer* renderer, int out_w, int out_h);
  // Drops the texture (before its renderer goes).
  void release();

 private:
  std::string text_;
  std::uint32_t ink_ = MESSAGE_TEXT_ARGB;
  SDL_Texture* texture_ = nullptr;
  MessageLayout drawn_;  // what the texture holds
  int width_ = 0;
  int height_ = 0;
};

}  // namespace flipbook::sdl
