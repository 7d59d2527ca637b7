// The window: the virtual PC's screen, at 4:3, scaled as picture_layout.h
// describes, in a resizable window or fullscreen.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

#include "platform/pc.h"
#include "sdl/message_overlay.h"
#include "sdl/picture_layout.h"

namespace flipbook::sdl {

struct VideoOptions {
  int scale = 0;  // the window is scale x 320 x 240; 0: the largest up to 3 that fits the screen
  bool fullscreen = false;
  ScaleMode mode = ScaleMode::integer;
};

inline constexpr const char* WINDOW_TITLE = "Flipbook";
inline constexpr int DEFAULT_MAX_SCALE = 3;

class VideoOutput {
 public:
  VideoOutput() = default;
  ~VideoOutput();
  VideoOutput(const VideoOutput&) = delete;
  VideoOutput& operator=(const VideoOutput&) = delete;

  // Opens the window; an error message when it cannot.
  std::string open(const VideoOptions& options);
  // Shows a screen capture: its picture and palette.
  void show(const platform::ScreenCapture& capture);
  // Draws the last picture again (the window was exposed or resized).
  void redraw();
  // The floppy drive's indicator (drive_label.h), drawn over the window's
  // top-right corner at every present until it is changed; an empty text
  // takes it away. `ink_argb`: the text colour. Takes effect at the next
  // present.
  // Says whether the label changed (and the window wants a redraw).
  bool set_drive_label(const std::string& text, std::uint32_t ink_argb);
  // The player's message line (message_line.h), drawn over the window's
  // bottom-left corner at every present until it is changed; an empty text
  // takes it away. Says whether it changed (and the window wants a redraw).
  bool set_message(const std::string& text, std::uint32_t ink_argb = MESSAGE_TEXT_ARGB);
  void toggle_fullscreen();
  void hide();
  std::uint32_t window_id() const { return window_ == nullptr ? 0 : SDL_GetWindowID(window_); }

 private:
  bool ensure_source(int width, int height);
  bool ensure_prescaled(int width, int height);
  void present();

  ScaleMode mode_ = ScaleMode::integer;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* source_ = nullptr;     // the picture, one texel a pixel
  SDL_Texture* prescaled_ = nullptr;  // the nearest-texel upscale of the sharp passes
  SDL_Texture* label_ = nullptr;      // the drive indicator, one texel a label pixel
  MessageOverlay message_;
  std::string label_text_;
  std::uint32_t label_ink_ = 0;
  int label_w_ = 0;
  int label_h_ = 0;
  int source_w_ = 0;
  int source_h_ = 0;
  int prescaled_w_ = 0;
  int prescaled_h_ = 0;
  int max_texture_ = 4096;
  bool targets_supported_ = false;
  bool have_picture_ = false;
  bool fullscreen_ = false;
};

}  // namespace flipbook::sdl
