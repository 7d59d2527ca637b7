/*
 * Rasterises the message once, at one texel per font pixel, and lets the renderer enlarge that
 * texture at each draw until the ink or the fitted text changes.
 */
#include "sdl/message_overlay.h"

#include <vector>

namespace flipbook::sdl {

bool MessageOverlay::set(const std::string& text, std::uint32_t ink_argb) {
  if (text == text_ && ink_argb == ink_) return false;
  text_ = text;
  ink_ = ink_argb;
  // draw compares only the text, so a new ink shows only because the old texture goes here.
  release();
  return true;
}

void MessageOverlay::release() {
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  texture_ = nullptr;
  drawn_ = {};
}

void MessageOverlay::draw(SDL_Renderer* renderer, int out_w, int out_h) {
  if (text_.empty() || renderer == nullptr) return;
  const MessageLayout layout = fit_message(text_, out_w, out_h);
  // A resize that changes just the scale keeps the texture; one that cuts the text differently
  // rebuilds it.
  if (texture_ == nullptr || layout.text != drawn_.text) {
    release();
    const LabelBitmap bitmap = label_bitmap(layout.text);
    std::vector<Uint32> pixels(bitmap.lit.size());
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = bitmap.lit[i] != 0 ? ink_ : LABEL_BACKGROUND_ARGB;
    texture_ =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, bitmap.width, bitmap.height);
    // With texture_ still null, the next draw tries again.
    if (texture_ == nullptr) return;
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
    SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_BLEND);
    SDL_UpdateTexture(texture_, nullptr, pixels.data(), bitmap.width * static_cast<int>(sizeof(Uint32)));
    width_ = bitmap.width;
    height_ = bitmap.height;
  }
  drawn_ = layout;
  // At scale 2, a label 10 high in a window 400 high starts at y = 400 - 20 - 2 = 378.
  const PixelRect r = message_rect(out_h, width_, height_, layout.scale);
  const SDL_Rect dst{r.x, r.y, r.w, r.h};
  SDL_RenderCopy(renderer, texture_, nullptr, &dst);
}

}  // namespace flipbook::sdl
