// The window: the virtual PC's screen, at 4:3, scaled as picture_layout.h
// describes, in a resizable window or fullscreen.
//
// Two ways into the window, with the same picture:
// - an SDL renderer (GPU textures), where the window has a GPU;
// - the window's own surface, scaled on the CPU (picture_scaler.h), where
//   the renderer would be a software rasteriser (no GPU: SDL's software
//   renderer, or a software OpenGL such as Mesa's llvmpipe, as under Xvfb).
//   Only what changed (the changed rows, across the columns that changed)
//   is drawn and sent to the window system.
// SDL_RENDER_DRIVER chooses instead of the player: "software" takes the
// window surface, any other name that SDL renderer.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc.h"
#include "sdl/message_line.h"
#include "sdl/picture_layout.h"
#include "sdl/picture_scaler.h"

namespace flipbook::sdl {

struct VideoOptions {
  int scale = 0;  // the window is scale x 320 x 240; 0: the largest up to 3 that fits the screen
  bool fullscreen = false;
  ScaleMode mode = ScaleMode::exact_or_sharp;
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
  SDL_Window* window() const { return window_; }
  std::uint32_t window_id() const { return window_ == nullptr ? 0 : SDL_GetWindowID(window_); }
  // How the picture reaches the window: "renderer opengl", "window surface".
  std::string path_name() const;

 private:
  // A small picture the window draws over the screen's picture, in window
  // pixels `scale` times its own, never part of the virtual PC's screen.
  struct Overlay {
    std::vector<std::uint32_t> argb;  // width x height, row by row
    int width = 0;
    int height = 0;
    SDL_Texture* texture = nullptr;  // the renderer's copy
    PixelRect drawn{};               // where it was last blended into the window surface
    // Sets the pixels: `lit` pixels of a label bitmap in `ink_argb`, the rest
    // the label background. Drops the texture, which is made again.
    void set(const LabelBitmap& bitmap, std::uint32_t ink_argb);
    void clear();
  };

  bool use_renderer();
  bool make_renderer();
  bool upload_picture();
  bool ensure_source(int width, int height);
  bool ensure_prescaled(int width, int height);
  void present(bool new_picture);
  void present_renderer();
  void present_surface(bool new_picture);
  // The drive indicator and the message line, over what is drawn (each
  // path its own way).
  PixelRect drive_label_place(int out_w, int out_h) const;
  PixelRect message_place(int out_w, int out_h);
  void draw_overlay_renderer(Overlay& overlay, const PixelRect& place);
  void blend_overlay(SDL_Surface* surface, const Overlay& overlay, const PixelRect& place) const;
  void set_fullscreen_without_window_manager(bool on);

  ScaleMode mode_ = ScaleMode::exact_or_sharp;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;  // null: the window surface path
  std::string renderer_name_;
  SDL_Texture* source_ = nullptr;     // the picture, one texel a pixel
  SDL_Texture* prescaled_ = nullptr;  // the nearest-texel upscale of the sharp passes
  Overlay label_;                     // the drive indicator; no pixels: none
  std::string label_text_;
  std::uint32_t label_ink_ = 0;
  Overlay message_;  // the message line, as fit_message lays it out for the window's size
  std::string message_text_;
  std::uint32_t message_ink_ = MESSAGE_TEXT_ARGB;
  MessageLayout message_layout_;  // what message_ holds
  int source_w_ = 0;              // the source texture's size
  int source_h_ = 0;
  int prescaled_w_ = 0;
  int prescaled_h_ = 0;
  int max_texture_ = 4096;
  bool targets_supported_ = false;
  bool have_picture_ = false;
  bool uploaded_ = false;  // the picture is in the source texture
  bool fullscreen_ = false;

  // The last picture: its colour indices and colours, as ARGB.
  std::vector<std::uint8_t> indices_;
  PictureScaler::Colours argb_{};
  int picture_w_ = 0;
  int picture_h_ = 0;

  // The window surface path.
  PictureScaler scaler_;
  SDL_Surface* canvas_ = nullptr;   // where the scaler draws: the window surface, or a copy in its format
  SDL_Surface* surface_ = nullptr;  // the window surface the canvas was made for
  int surface_w_ = 0;
  int surface_h_ = 0;
  bool surface_failed_ = false;

  // Fullscreen by hand, where no window manager answers the request: the
  // window's place before it.
  SDL_Rect windowed_{};
  bool manual_fullscreen_ = false;
};

}  // namespace flipbook::sdl
