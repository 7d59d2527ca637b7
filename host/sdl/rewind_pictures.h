// The pictures a held rewind key steps through. The machine cannot be
// copied (the game's state is its call stack), so what is kept of a moment
// is what the screen showed then: at the first retrace at or after each
// whole virtual second, the planes the display shows (4 bits a pixel) or
// the text page, with the clock of that retrace. A step shows the kept
// picture at once; the game goes on from it in a machine replayed to that
// clock, which shows the same picture (the machine is deterministic).
//
// Header-only and free of SDL, so that tests drive it with a bare Pc.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/pc.h"

namespace flipbook::sdl {

class RewindPictures {
 public:
  // The last two minutes of play: 120 pictures of 32,000 bytes of planes
  // each (a text page adds 4,000), 3.9 MB; 4.3 MB were every one a text
  // page.
  static constexpr std::size_t SECONDS_KEPT = 120;

  struct Picture {
    std::uint64_t clock = 0;        // of the retrace it was taken at
    platform::PlaneCapture planes;  // the mode, start and palette; in graphics mode the planes shown
    // Text mode: the page and the cursor.
    std::vector<std::uint16_t> text;
    int cursor_row = 0;
    int cursor_column = 0;
  };

  explicit RewindPictures(std::size_t seconds = SECONDS_KEPT) : seconds_(seconds) {}

  std::size_t seconds_kept() const { return seconds_; }
  std::size_t size() const { return pictures_.size(); }

  // What `pc` shows now, as the picture of the whole second its clock is
  // in (replacing one kept for that second); the oldest second goes when
  // more than seconds_kept() are held.
  void keep(const platform::Pc& pc) {
    const std::uint64_t second = pc.clocks() / platform::PIT_HZ;
    Picture& picture = pictures_[second];
    picture.clock = pc.clocks();
    if (pc.capture_planes(picture.planes)) {
      picture.text.clear();
    } else {
      if (text_capture_ == nullptr) text_capture_ = std::make_unique<platform::ScreenCapture>();
      pc.capture_screen(*text_capture_);
      picture.text.assign(text_capture_->text.begin(), text_capture_->text.end());
      picture.cursor_row = text_capture_->cursor_row;
      picture.cursor_column = text_capture_->cursor_column;
    }
    while (pictures_.size() > seconds_) pictures_.erase(pictures_.begin());
  }

  // The picture kept for `second`, or null.
  const Picture* find(std::uint64_t second) const {
    const auto at = pictures_.find(second);
    return at == pictures_.end() ? nullptr : &at->second;
  }

  // Drops the pictures of `second` and after.
  void forget_from(std::uint64_t second) { pictures_.erase(pictures_.lower_bound(second), pictures_.end()); }
  void clear() { pictures_.clear(); }

  // The screen as the picture shows it: what Pc::capture_screen gave at
  // its moment (in graphics mode the text page and cursor are left alone;
  // nothing shows them).
  static void show(const Picture& picture, platform::ScreenCapture& out) {
    const platform::PlaneCapture& p = picture.planes;
    out.mode = p.mode;
    out.start_address = p.start_address;
    out.palette = p.palette;
    if (p.mode == platform::VideoMode::graphics_320x200) {
      platform::expand_plane_bytes(p.planes[0].data(), p.planes[1].data(), p.planes[2].data(), p.planes[3].data(),
                                   platform::PlaneCapture::BYTES, out.pixels.data());
      return;
    }
    out.pixels.fill(0);
    std::copy(picture.text.begin(), picture.text.end(), out.text.begin());
    out.cursor_row = picture.cursor_row;
    out.cursor_column = picture.cursor_column;
  }

 private:
  std::size_t seconds_;
  std::map<std::uint64_t, Picture> pictures_;              // by whole second
  std::unique_ptr<platform::ScreenCapture> text_capture_;  // where a text page is taken from
};

}  // namespace flipbook::sdl
