#include "sdl/video_output.h"

#include <algorithm>
#include <array>
#include <vector>

#include "common/screen_image.h"
#include "sdl/drive_label.h"

namespace flipbook::sdl {

namespace {

// The largest whole multiple of 320 x 240, up to DEFAULT_MAX_SCALE, whose
// window fits nine tenths of the screen's usable area.
int default_scale() {
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 2;
  const int fit = std::min(usable.w * 9 / 10 / ASPECT_WIDTH, usable.h * 9 / 10 / ASPECT_HEIGHT);
  return std::clamp(fit, 1, DEFAULT_MAX_SCALE);
}

}  // namespace

VideoOutput::~VideoOutput() {
  message_.release();
  if (label_ != nullptr) SDL_DestroyTexture(label_);
  if (prescaled_ != nullptr) SDL_DestroyTexture(prescaled_);
  if (source_ != nullptr) SDL_DestroyTexture(source_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
}

std::string VideoOutput::open(const VideoOptions& options) {
  mode_ = options.mode;
  const int scale = options.scale > 0 ? options.scale : default_scale();
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  fullscreen_ = options.fullscreen;
  window_ = SDL_CreateWindow(WINDOW_TITLE, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, ASPECT_WIDTH * scale,
                             ASPECT_HEIGHT * scale, flags);
  if (window_ == nullptr) return std::string("cannot open a window: ") + SDL_GetError();
  SDL_SetWindowMinimumSize(window_, ASPECT_WIDTH / 2, ASPECT_HEIGHT / 2);
  // No vertical sync: presenting must never block, as the pacing sleeps to
  // the virtual retrace's own time.
  renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (renderer_ == nullptr) return std::string("cannot draw into the window: ") + SDL_GetError();
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer_, &info) == 0) {
    if (info.max_texture_width > 0 && info.max_texture_height > 0) {
      max_texture_ = std::min(info.max_texture_width, info.max_texture_height);
    }
  }
  targets_supported_ = SDL_RenderTargetSupported(renderer_) == SDL_TRUE;
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderPresent(renderer_);
  return {};
}

bool VideoOutput::ensure_source(int width, int height) {
  if (source_ != nullptr && source_w_ == width && source_h_ == height) return true;
  if (source_ != nullptr) SDL_DestroyTexture(source_);
  source_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
  if (source_ == nullptr) return false;
  SDL_SetTextureScaleMode(source_, SDL_ScaleModeNearest);
  source_w_ = width;
  source_h_ = height;
  return true;
}

bool VideoOutput::ensure_prescaled(int width, int height) {
  if (prescaled_ != nullptr && prescaled_w_ == width && prescaled_h_ == height) return true;
  if (prescaled_ != nullptr) SDL_DestroyTexture(prescaled_);
  prescaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width, height);
  if (prescaled_ == nullptr) return false;
  SDL_SetTextureScaleMode(prescaled_, SDL_ScaleModeLinear);
  prescaled_w_ = width;
  prescaled_h_ = height;
  return true;
}

void VideoOutput::show(const platform::ScreenCapture& capture) {
  if (renderer_ == nullptr) return;
  const common::IndexedPicture picture = common::render_screen(capture);
  const int width = static_cast<int>(picture.width);
  const int height = static_cast<int>(picture.height);
  if (!ensure_source(width, height)) return;
  std::array<Uint32, 256> colours{};
  for (std::size_t i = 0; i < picture.palette.size() && i < colours.size(); ++i) {
    const platform::Rgb c = picture.palette[i];
    colours[i] = 0xFF000000u | (Uint32{c.r} << 16) | (Uint32{c.g} << 8) | Uint32{c.b};
  }
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(source_, nullptr, &pixels, &pitch) != 0) return;
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(pixels) + static_cast<std::ptrdiff_t>(y) * pitch);
    const std::uint8_t* indices = picture.indices.data() + static_cast<std::size_t>(y) * picture.width;
    for (int x = 0; x < width; ++x) row[x] = colours[indices[x]];
  }
  SDL_UnlockTexture(source_);
  have_picture_ = true;
  present();
}

void VideoOutput::redraw() {
  if (renderer_ == nullptr) return;
  present();
}

void VideoOutput::present() {
  int out_w = 0;
  int out_h = 0;
  if (SDL_GetRendererOutputSize(renderer_, &out_w, &out_h) != 0) return;
  SDL_SetRenderTarget(renderer_, nullptr);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (have_picture_) {
    const PixelRect rect = picture_rect(out_w, out_h, mode_);
    const SDL_Rect dst{rect.x, rect.y, rect.w, rect.h};
    const bool sharp = needs_sharp_passes(mode_, source_w_, rect);
    bool drawn = false;
    if (sharp && targets_supported_) {
      const int factor = prescale_factor(source_w_, source_h_, rect, max_texture_);
      if (ensure_prescaled(source_w_ * factor, source_h_ * factor) && SDL_SetRenderTarget(renderer_, prescaled_) == 0) {
        SDL_RenderCopy(renderer_, source_, nullptr, nullptr);
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_RenderCopy(renderer_, prescaled_, nullptr, &dst);
        drawn = true;
      }
    }
    if (!drawn && sharp) {
      // No render targets: one bilinear pass, soft but even.
      SDL_SetTextureScaleMode(source_, SDL_ScaleModeLinear);
      SDL_RenderCopy(renderer_, source_, nullptr, &dst);
      SDL_SetTextureScaleMode(source_, SDL_ScaleModeNearest);
    } else if (!drawn) {
      SDL_RenderCopy(renderer_, source_, nullptr, &dst);
    }
  }
  if (label_ != nullptr) {
    const PixelRect rect = drive_label_rect(out_w, out_h, label_w_, label_h_);
    const SDL_Rect dst{rect.x, rect.y, rect.w, rect.h};
    SDL_RenderCopy(renderer_, label_, nullptr, &dst);
  }
  message_.draw(renderer_, out_w, out_h);
  SDL_RenderPresent(renderer_);
}

bool VideoOutput::set_drive_label(const std::string& text, std::uint32_t ink_argb) {
  if (renderer_ == nullptr || (text == label_text_ && ink_argb == label_ink_)) return false;
  label_text_ = text;
  label_ink_ = ink_argb;
  if (label_ != nullptr) {
    SDL_DestroyTexture(label_);
    label_ = nullptr;
  }
  if (text.empty()) return true;
  const LabelBitmap bitmap = label_bitmap(text);
  std::vector<Uint32> pixels(bitmap.lit.size());
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = bitmap.lit[i] != 0 ? ink_argb : LABEL_BACKGROUND_ARGB;
  label_ =
      SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, bitmap.width, bitmap.height);
  if (label_ == nullptr) return true;
  SDL_SetTextureScaleMode(label_, SDL_ScaleModeNearest);
  SDL_SetTextureBlendMode(label_, SDL_BLENDMODE_BLEND);
  SDL_UpdateTexture(label_, nullptr, pixels.data(), bitmap.width * static_cast<int>(sizeof(Uint32)));
  label_w_ = bitmap.width;
  label_h_ = bitmap.height;
  return true;
}

bool VideoOutput::set_message(const std::string& text, std::uint32_t ink_argb) {
  return renderer_ != nullptr && message_.set(text, ink_argb);
}

void VideoOutput::toggle_fullscreen() {
  if (window_ == nullptr) return;
  fullscreen_ = !fullscreen_;
  SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  present();
}

void VideoOutput::hide() {
  if (window_ != nullptr) SDL_HideWindow(window_);
}

}  // namespace flipbook::sdl
