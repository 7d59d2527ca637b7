// What a screen capture looks like as a picture, and its hash for screen logs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "platform/pc.h"

namespace flipbook::common {

// The 64-bit FNV-1a hash of the picture: in graphics mode the 64,000 colour
// indices row by row from the top, left to right, one byte per pixel; in text
// mode the 4,000 bytes of the text page (character, attribute), row by row.
std::uint64_t screen_hash(const platform::ScreenCapture& capture);
// The same of a text page alone (its cells: character, then attribute).
using TextPage = decltype(platform::ScreenCapture::text);
std::uint64_t text_page_hash(const TextPage& cells);

// The 64-bit FNV-1a of `n` bytes byte after byte, as the format defines it
// (offset basis 0xcbf29ce484222325, prime 0x100000001b3): what every faster
// way here must give.
std::uint64_t textbook_fnv1a(const std::uint8_t* bytes, std::size_t n);

// screen_hash of graphics pictures, many at a time: hashes[i] of
// pictures[i] (hashes.size() == pictures.size()), the same values as
// screen_hash gives one by one. PICTURE_HASH_LANES pictures run side by
// side in the bytes of one vector (see the .cpp); a call with fewer does
// as much work as one with that many.
using Pixels = decltype(platform::ScreenCapture::pixels);
inline constexpr std::size_t PICTURE_HASH_LANES = 16;
// The pictures as display memory holds them: the hash of the pixels they
// make (platform::expand_plane_bytes), made where they are hashed.
void plane_picture_hashes(std::span<const platform::PlaneCapture* const> pictures, std::span<std::uint64_t> hashes);
// The same for pictures of pixels (through their planes; a picture with a
// byte of 16 or more, which has none, is hashed alone).
void picture_hashes(std::span<const Pixels* const> pictures, std::span<std::uint64_t> hashes);

// The capture as an indexed picture: 320 x 200 in graphics mode, 640 x 400 in
// text mode (8 x 16 characters), with the 16 EGA colours of its palette.
struct IndexedPicture {
  std::size_t width = 0;
  std::size_t height = 0;
  std::vector<std::uint8_t> indices;
  std::vector<platform::Rgb> palette;
};
IndexedPicture render_screen(const platform::ScreenCapture& capture);

// Writes the capture as an 8-bit indexed PNG. Returns an error message, or
// an empty string on success. (With the PNG writer, in png_image.cpp: the
// browser build, which has no libpng, takes its pictures from the canvas.)
std::string write_screen_png(const std::filesystem::path& path, const platform::ScreenCapture& capture);
// The same into a new file of a folder of outputs (OutputFile::Mode::new_in_folder:
// a link of that name is replaced, never followed).
std::string write_screen_png_in_folder(const std::filesystem::path& path, const platform::ScreenCapture& capture);

// What the screen shows, as the screen log sees it: a change of the picture
// (its screen_hash), the CRTC start, the palette or the mode. Both hosts log a
// capture only when `changed` says so, so that both write the same log.
class ScreenWatcher {
 public:
  // Without `hashing` (the player when it writes no screen log) a change is
  // told from the bytes alone and nothing is hashed; hash() is then 0.
  explicit ScreenWatcher(bool hashing = true) : hashing_(hashing) {}
  bool changed(const platform::ScreenCapture& capture);
  // screen_hash of the capture last given to `changed`.
  std::uint64_t hash() const { return hash_; }

 private:
  bool hashing_ = true;
  bool seen_any_ = false;
  std::uint64_t hash_ = 0;
  std::uint16_t start_ = 0;
  platform::Palette palette_{};
  platform::VideoMode mode_ = platform::VideoMode::text_80x25;
  // The picture bytes hash_ was computed from (pixels in graphics mode, the
  // text page in text mode): the same bytes again need no new hash.
  bool have_picture_ = false;
  platform::VideoMode picture_mode_ = platform::VideoMode::text_80x25;
  std::vector<std::uint8_t> pixels_;
  std::vector<std::uint16_t> text_;
};

// One screen-log line: "<seconds> <start hex> <34 palette hex digits> <hash>",
// where `hash` is screen_hash(capture) (ScreenWatcher::hash after `changed`).
std::string screen_log_line(double seconds, const platform::ScreenCapture& capture, std::uint64_t hash);
std::string screen_log_line(double seconds, std::uint16_t start_address, const platform::Palette& palette,
                            std::uint64_t hash);

}  // namespace flipbook::common
