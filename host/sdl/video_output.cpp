#include "sdl/video_output.h"

#include <SDL_syswm.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#if defined(SDL_VIDEO_DRIVER_X11) && defined(__unix__)
#include <X11/Xatom.h>
#include <dlfcn.h>
#endif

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

// The renderer draws on the CPU: SDL's software renderer, or OpenGL from a
// software rasteriser (Mesa's llvmpipe, softpipe and swrast, Windows' GDI
// Generic), as on a machine without a GPU or under Xvfb. SDL's OpenGL
// renderers leave their context current, so GL names its renderer.
bool renderer_is_software(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
  if ((info.flags & SDL_RENDERER_SOFTWARE) != 0) return true;
  const std::string_view name = info.name == nullptr ? "" : info.name;
  if (name.rfind("opengl", 0) != 0 || SDL_GL_GetCurrentContext() == nullptr) return false;
  using GetString = const unsigned char*(SDLCALL*)(unsigned int);
  auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (get_string == nullptr) return false;
  constexpr unsigned int GL_RENDERER_NAME = 0x1F01;
  const unsigned char* gl_renderer = get_string(GL_RENDERER_NAME);
  if (gl_renderer == nullptr) return false;
  const std::string_view gl = reinterpret_cast<const char*>(gl_renderer);
  for (const std::string_view software : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer", "GDI Generic"}) {
    if (gl.find(software) != std::string_view::npos) return true;
  }
  return false;
}

// Whether a window manager will answer a fullscreen request. On X11 one
// that follows the EWMH says so on the root window
// (_NET_SUPPORTING_WM_CHECK); without one (a bare X server, as Xvfb alone)
// the request goes nowhere while SDL takes the window for the size of the
// screen. Xlib is the one SDL has loaded; other window systems always
// answer.
bool window_manager_answers(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11) && defined(__unix__)
  SDL_SysWMinfo wm{};
  SDL_VERSION(&wm.version);
  if (SDL_GetWindowWMInfo(window, &wm) != SDL_TRUE || wm.subsystem != SDL_SYSWM_X11) return true;
  void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (x11 == nullptr) return true;
  using InternAtom = Atom (*)(Display*, const char*, Bool);
  using DefaultRoot = Window (*)(Display*);
  using GetProperty = int (*)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*,
                              unsigned long*, unsigned char**);
  using Free = int (*)(void*);
  auto intern_atom = reinterpret_cast<InternAtom>(dlsym(x11, "XInternAtom"));
  auto default_root = reinterpret_cast<DefaultRoot>(dlsym(x11, "XDefaultRootWindow"));
  auto get_property = reinterpret_cast<GetProperty>(dlsym(x11, "XGetWindowProperty"));
  auto free_data = reinterpret_cast<Free>(dlsym(x11, "XFree"));
  bool answers = true;
  if (intern_atom != nullptr && default_root != nullptr && get_property != nullptr && free_data != nullptr) {
    Display* display = wm.info.x11.display;
    const Atom check = intern_atom(display, "_NET_SUPPORTING_WM_CHECK", True);
    answers = false;
    if (check != None) {
      Atom type = None;
      int format = 0;
      unsigned long items = 0;
      unsigned long left = 0;
      unsigned char* data = nullptr;
      if (get_property(display, default_root(display), check, 0, 1, False, XA_WINDOW, &type, &format, &items, &left,
                       &data) == Success) {
        answers = type == XA_WINDOW && items == 1;
        if (data != nullptr) free_data(data);
      }
    }
  }
  dlclose(x11);
  return answers;
#else
  (void)window;
  return true;
#endif
}

// A window surface the scaler draws into directly: 32-bit pixels, each
// channel a byte.
bool byte_channels(const SDL_PixelFormat* f) {
  if (f->BytesPerPixel != 4) return false;
  for (const Uint32 mask : {f->Rmask, f->Gmask, f->Bmask}) {
    if (mask != 0xFFu && mask != 0xFF00u && mask != 0xFF0000u && mask != 0xFF000000u) return false;
  }
  return true;
}

SDL_Rect to_sdl(const PixelRect& r) { return SDL_Rect{r.x, r.y, r.w, r.h}; }

PixelRect clip(const PixelRect& r, int w, int h) {
  const int x0 = std::clamp(r.x, 0, w);
  const int y0 = std::clamp(r.y, 0, h);
  const int x1 = std::clamp(r.x + r.w, 0, w);
  const int y1 = std::clamp(r.y + r.h, 0, h);
  return PixelRect{x0, y0, x1 - x0, y1 - y0};
}

bool is_empty(const PixelRect& r) { return r.w <= 0 || r.h <= 0; }

}  // namespace

VideoOutput::~VideoOutput() {
  label_.clear();
  message_.clear();
  if (prescaled_ != nullptr) SDL_DestroyTexture(prescaled_);
  if (source_ != nullptr) SDL_DestroyTexture(source_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (canvas_ != nullptr && canvas_ != surface_) SDL_FreeSurface(canvas_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
}

std::string VideoOutput::open(const VideoOptions& options) {
  mode_ = options.mode;
  const int scale = options.scale > 0 ? options.scale : default_scale();
  // Hidden until it has its way of drawing and its size, fullscreen or not.
  const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
  window_ = SDL_CreateWindow(WINDOW_TITLE, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, ASPECT_WIDTH * scale,
                             ASPECT_HEIGHT * scale, flags);
  if (window_ == nullptr) return std::string("cannot open a window: ") + SDL_GetError();
  SDL_SetWindowMinimumSize(window_, ASPECT_WIDTH / 2, ASPECT_HEIGHT / 2);
  if (!use_renderer()) {
    // The window system's own buffer: never drawn through a renderer.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
  if (options.fullscreen) toggle_fullscreen();
  SDL_ShowWindow(window_);
  present(false);
  return {};
}

// Makes the renderer, or says that the window surface is the better way.
bool VideoOutput::use_renderer() {
  const char* chosen = SDL_getenv("SDL_RENDER_DRIVER");
  const bool forced = chosen != nullptr && *chosen != '\0';
  if (forced && std::string_view(chosen) == "software") return false;
  if (!make_renderer()) return false;
  if (!forced && renderer_is_software(renderer_)) {
    SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    return false;
  }
  return true;
}

bool VideoOutput::make_renderer() {
  // No vertical sync: presenting must never block, as the pacing sleeps to
  // the virtual retrace's own time.
  renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (renderer_ == nullptr) return false;
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer_, &info) == 0) {
    if (info.max_texture_width > 0 && info.max_texture_height > 0) {
      max_texture_ = std::min(info.max_texture_width, info.max_texture_height);
    }
    renderer_name_ = info.name == nullptr ? "" : info.name;
  }
  targets_supported_ = SDL_RenderTargetSupported(renderer_) == SDL_TRUE;
  uploaded_ = false;
  return true;
}

std::string VideoOutput::path_name() const {
  return renderer_ != nullptr ? "renderer " + renderer_name_ : std::string("window surface");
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
  if (window_ == nullptr) return;
  common::IndexedPicture picture = common::render_screen(capture);
  picture_w_ = static_cast<int>(picture.width);
  picture_h_ = static_cast<int>(picture.height);
  indices_ = std::move(picture.indices);
  argb_.fill(0xFF000000u);
  for (std::size_t i = 0; i < picture.palette.size() && i < argb_.size(); ++i) {
    const platform::Rgb c = picture.palette[i];
    argb_[i] = 0xFF000000u | (Uint32{c.r} << 16) | (Uint32{c.g} << 8) | Uint32{c.b};
  }
  have_picture_ = true;
  uploaded_ = false;
  present(true);
}

// The picture into the renderer's texture, one texel a pixel.
bool VideoOutput::upload_picture() {
  if (!ensure_source(picture_w_, picture_h_)) return false;
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(source_, nullptr, &pixels, &pitch) != 0) return false;
  for (int y = 0; y < picture_h_; ++y) {
    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(pixels) + static_cast<std::ptrdiff_t>(y) * pitch);
    const std::uint8_t* indices = indices_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(picture_w_);
    for (int x = 0; x < picture_w_; ++x) row[x] = argb_[indices[x] & 0x0F];
  }
  SDL_UnlockTexture(source_);
  uploaded_ = true;
  return true;
}

void VideoOutput::redraw() {
  if (window_ == nullptr) return;
  present(false);
}

void VideoOutput::present(bool new_picture) {
  if (renderer_ != nullptr) {
    present_renderer();
  } else {
    present_surface(new_picture);
  }
}

void VideoOutput::Overlay::set(const LabelBitmap& bitmap, std::uint32_t ink_argb) {
  clear();
  argb.resize(bitmap.lit.size());
  for (std::size_t i = 0; i < argb.size(); ++i) argb[i] = bitmap.lit[i] != 0 ? ink_argb : LABEL_BACKGROUND_ARGB;
  width = bitmap.width;
  height = bitmap.height;
}

void VideoOutput::Overlay::clear() {
  if (texture != nullptr) SDL_DestroyTexture(texture);
  texture = nullptr;
  argb.clear();
  width = 0;
  height = 0;
}

PixelRect VideoOutput::drive_label_place(int out_w, int out_h) const {
  if (label_.argb.empty()) return {};
  return drive_label_rect(out_w, out_h, label_.width, label_.height);
}

// The message is laid out for the window's size (a smaller scale, or its
// end only, where it would not fit): its pixels are made again when that
// layout changes.
PixelRect VideoOutput::message_place(int out_w, int out_h) {
  if (message_text_.empty()) return {};
  const MessageLayout layout = fit_message(message_text_, out_w, out_h);
  if (message_.argb.empty() || !(layout == message_layout_)) {
    message_.set(label_bitmap(layout.text), message_ink_);
    message_layout_ = layout;
  }
  return message_rect(out_h, message_.width, message_.height, layout.scale);
}

void VideoOutput::present_renderer() {
  int out_w = 0;
  int out_h = 0;
  if (SDL_GetRendererOutputSize(renderer_, &out_w, &out_h) != 0) return;
  SDL_SetRenderTarget(renderer_, nullptr);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (have_picture_ && (uploaded_ || upload_picture())) {
    const PixelRect rect = picture_rect(out_w, out_h, mode_);
    const SDL_Rect dst = to_sdl(rect);
    const bool sharp = needs_sharp_passes(mode_, picture_w_, picture_h_, rect);
    bool drawn = false;
    if (sharp && targets_supported_) {
      const Prescale factor = prescale_factors(picture_w_, picture_h_, rect, max_texture_);
      if (ensure_prescaled(picture_w_ * factor.x, picture_h_ * factor.y) &&
          SDL_SetRenderTarget(renderer_, prescaled_) == 0) {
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
  draw_overlay_renderer(label_, drive_label_place(out_w, out_h));
  draw_overlay_renderer(message_, message_place(out_w, out_h));
  SDL_RenderPresent(renderer_);
}

void VideoOutput::draw_overlay_renderer(Overlay& overlay, const PixelRect& place) {
  if (overlay.argb.empty() || is_empty(place)) return;
  if (overlay.texture == nullptr) {
    overlay.texture =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, overlay.width, overlay.height);
    if (overlay.texture == nullptr) return;
    SDL_SetTextureScaleMode(overlay.texture, SDL_ScaleModeNearest);
    SDL_SetTextureBlendMode(overlay.texture, SDL_BLENDMODE_BLEND);
    SDL_UpdateTexture(overlay.texture, nullptr, overlay.argb.data(), overlay.width * static_cast<int>(sizeof(Uint32)));
  }
  const SDL_Rect dst = to_sdl(place);
  SDL_RenderCopy(renderer_, overlay.texture, nullptr, &dst);
}

// An overlay over the canvas: each of its pixels `place.w / width` window
// pixels square, blended by its alpha as the renderer's blend mode does
// (each channel source x alpha + window x (1 - alpha)).
void VideoOutput::blend_overlay(SDL_Surface* surface, const Overlay& overlay, const PixelRect& place) const {
  if (overlay.argb.empty() || overlay.width <= 0 || is_empty(place)) return;
  const int s = std::max(1, place.w / overlay.width);
  const SDL_PixelFormat* f = surface->format;
  for (int y = 0; y < overlay.height * s; ++y) {
    const int wy = place.y + y;
    if (wy < 0 || wy >= surface->h) continue;
    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) +
                                          static_cast<std::ptrdiff_t>(wy) * surface->pitch);
    for (int x = 0; x < overlay.width * s; ++x) {
      const int wx = place.x + x;
      if (wx < 0 || wx >= surface->w) continue;
      const Uint32 argb = overlay.argb[static_cast<std::size_t>(y / s) * static_cast<std::size_t>(overlay.width) +
                                       static_cast<std::size_t>(x / s)];
      const Uint32 a = argb >> 24;
      const Uint32 src =
          SDL_MapRGB(f, static_cast<Uint8>(argb >> 16), static_cast<Uint8>(argb >> 8), static_cast<Uint8>(argb));
      Uint32 out = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        const Uint32 sb = (src >> shift) & 0xFFu;
        const Uint32 db = (row[wx] >> shift) & 0xFFu;
        out |= ((sb * a + db * (255 - a) + 127) / 255) << shift;
      }
      row[wx] = out;
    }
  }
}

void VideoOutput::present_surface(bool new_picture) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) {
    // A window system that gives no surface (SDL2 on Wayland): the renderer
    // after all, software rasteriser or not.
    if (make_renderer()) {
      present_renderer();
    } else if (!surface_failed_) {
      std::fprintf(stderr, "flipbook: cannot draw into the window: %s\n", SDL_GetError());
      surface_failed_ = true;
    }
    return;
  }
  // A new surface (the window was resized), or a redraw (it was exposed, or
  // the label changed): everything is drawn again, as SDL may have made the
  // surface anew at the same place and size.
  const bool everything = !new_picture || surface != surface_ || surface->w != surface_w_ || surface->h != surface_h_;
  if (everything) {
    if (canvas_ != nullptr && canvas_ != surface_) SDL_FreeSurface(canvas_);
    canvas_ = byte_channels(surface->format)
                  ? surface
                  : SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_ARGB8888);
    surface_ = surface;
    surface_w_ = surface->w;
    surface_h_ = surface->h;
    if (canvas_ == nullptr) return;
    SDL_FillRect(canvas_, nullptr, SDL_MapRGB(canvas_->format, 0, 0, 0));
    scaler_.invalidate();
    label_.drawn = {};
    message_.drawn = {};
  }
  if (canvas_ == nullptr) return;
  const int out_w = canvas_->w;
  const int out_h = canvas_->h;
  const Uint32 black = SDL_MapRGB(canvas_->format, 0, 0, 0);

  // What lies under the label and the message, where they were and where
  // they go, is drawn again before they are blended over it.
  const PixelRect label_now = clip(drive_label_place(out_w, out_h), out_w, out_h);
  const PixelRect message_now = clip(message_place(out_w, out_h), out_w, out_h);
  std::vector<SDL_Rect> sent;
  if (SDL_MUSTLOCK(canvas_)) SDL_LockSurface(canvas_);
  const PixelRect rect = picture_rect(out_w, out_h, mode_);
  RowSpan under{};
  for (const PixelRect& r : {label_.drawn, label_now, message_.drawn, message_now}) {
    if (is_empty(r)) continue;
    SDL_Rect fill = to_sdl(r);
    SDL_FillRect(canvas_, &fill, black);
    sent.push_back(fill);
    const int first = std::max(r.y - rect.y, 0);
    const int end = std::min(r.y + r.h - rect.y, rect.h);
    if (end > first)
      under = under.empty() ? RowSpan{first, end} : RowSpan{std::min(under.first, first), std::max(under.end, end)};
  }
  if (have_picture_) {
    const bool sharp = needs_sharp_passes(mode_, picture_w_, picture_h_, rect);
    const Prescale factor = prescale_factors(picture_w_, picture_h_, rect, 1 << 15);
    if (!scaler_.configured_for(picture_w_, picture_h_, rect.w, rect.h, sharp, factor)) {
      scaler_.configure(picture_w_, picture_h_, rect.w, rect.h, sharp, factor);
    }
    PictureScaler::Colours colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
      colours[i] = SDL_MapRGB(canvas_->format, static_cast<Uint8>(argb_[i] >> 16), static_cast<Uint8>(argb_[i] >> 8),
                              static_cast<Uint8>(argb_[i]));
    }
    const std::ptrdiff_t pitch = canvas_->pitch / 4;
    auto* origin = static_cast<std::uint32_t*>(canvas_->pixels) + static_cast<std::ptrdiff_t>(rect.y) * pitch + rect.x;
    const DrawnArea drawn = scaler_.draw(indices_, colours, origin, pitch, under);
    if (!drawn.empty()) {
      sent.push_back(SDL_Rect{rect.x + drawn.x_first, rect.y + drawn.rows.first, drawn.x_end - drawn.x_first,
                              drawn.rows.end - drawn.rows.first});
    }
  }
  blend_overlay(canvas_, label_, label_now);
  label_.drawn = label_now;
  blend_overlay(canvas_, message_, message_now);
  message_.drawn = message_now;
  if (SDL_MUSTLOCK(canvas_)) SDL_UnlockSurface(canvas_);

  // A new picture sends only what changed.
  if (everything) sent.assign(1, SDL_Rect{0, 0, out_w, out_h});
  if (canvas_ != surface) {
    for (SDL_Rect r : sent) {
      SDL_Rect to = r;
      SDL_BlitSurface(canvas_, &r, surface, &to);
    }
  }
  if (!sent.empty()) SDL_UpdateWindowSurfaceRects(window_, sent.data(), static_cast<int>(sent.size()));
}

bool VideoOutput::set_drive_label(const std::string& text, std::uint32_t ink_argb) {
  if (window_ == nullptr || (text == label_text_ && ink_argb == label_ink_)) return false;
  label_text_ = text;
  label_ink_ = ink_argb;
  if (text.empty()) {
    label_.clear();
  } else {
    label_.set(label_bitmap(text), ink_argb);
  }
  return true;
}

bool VideoOutput::set_message(const std::string& text, std::uint32_t ink_argb) {
  if (window_ == nullptr || (text == message_text_ && ink_argb == message_ink_)) return false;
  message_text_ = text;
  message_ink_ = ink_argb;
  message_.clear();  // laid out again for the window at the next present
  return true;
}

void VideoOutput::toggle_fullscreen() {
  if (window_ == nullptr) return;
  fullscreen_ = !fullscreen_;
  if (manual_fullscreen_ || (fullscreen_ && !window_manager_answers(window_))) {
    set_fullscreen_without_window_manager(fullscreen_);
  } else {
    SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  }
  present(false);
}

// With no window manager the window itself is moved over the whole screen
// (there is no frame to take away), and put back.
void VideoOutput::set_fullscreen_without_window_manager(bool on) {
  if (on) {
    SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
    SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
    SDL_Rect screen{};
    const int display = std::max(SDL_GetWindowDisplayIndex(window_), 0);
    if (SDL_GetDisplayBounds(display, &screen) != 0) return;
    SDL_SetWindowPosition(window_, screen.x, screen.y);
    SDL_SetWindowSize(window_, screen.w, screen.h);
    manual_fullscreen_ = true;
  } else {
    SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
    SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
    manual_fullscreen_ = false;
  }
}

void VideoOutput::hide() {
  if (window_ != nullptr) SDL_HideWindow(window_);
}

}  // namespace flipbook::sdl
