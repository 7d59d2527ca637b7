#include "support/mini_data.h"

#include <fstream>
#include <stdexcept>
#include <vector>

#include "anim/frame_buffer.h"
#include "authoring/gcl_text.h"
#include "authoring/picture.h"
#include "authoring/stream_encoder.h"

namespace flipbook::test {

namespace {

using authoring::Picture;

void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error(path.string() + ": cannot be written");
}

// A palette whose index i shows EGA colour (i + shift) % 64, index 0 black.
platform::Palette palette_for(int shift) {
  platform::Palette p{};
  for (int i = 1; i < 16; ++i) p[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((i * 4 + shift) % 64);
  return p;
}

// A flat picture in `colour` with a bar in colour 15 at the left, a third of
// the way down: mirrored, the bar moves to the right.
Picture marked_picture(int colour, const platform::Palette& palette, int bar_height = 20) {
  Picture p;
  p.palette = palette;
  for (std::size_t y = 0; y < authoring::PICTURE_HEIGHT; ++y)
    for (std::size_t x = 0; x < authoring::PICTURE_WIDTH; ++x) p.set(x, y, static_cast<std::uint8_t>(colour));
  for (std::size_t y = 60; y < 60 + static_cast<std::size_t>(bar_height); ++y)
    for (std::size_t x = 10; x < 70; ++x) p.set(x, y, 15);
  return p;
}

std::vector<std::uint8_t> assemble(const std::string& text, const std::string& what) {
  auto assembly = authoring::assemble_script(text);
  if (!assembly.ok()) {
    throw std::runtime_error(what + ":" + std::to_string(assembly.errors[0].line) + ": " + assembly.errors[0].message);
  }
  return assembly.bytes;
}

// A stream of a palette chunk and the given pictures, each shown as a frame.
// One presenting chunk per picture, so that each SHOW_NEXT_FRAME shows one.
std::vector<std::uint8_t> frames_stream(const std::vector<Picture>& pictures, bool last = false) {
  authoring::StreamEncoderOptions options;
  options.method = anim::FrameMethod::METHOD_CELLS_VERTICAL;
  options.pack = false;
  authoring::StreamEncoder encoder(options);
  for (const auto& p : pictures) {
    auto status = encoder.add_picture(p);
    if (!status.ok) throw std::runtime_error(status.error);
  }
  if (last) encoder.mark_last_chunk();
  return encoder.bytes();
}

// A fixed picture stream: its palette chunk, then one chunk that builds the
// picture in background_buffer.
std::vector<std::uint8_t> background_stream(const Picture& picture) {
  authoring::StreamEncoderOptions options;
  options.pack = false;
  authoring::StreamEncoder encoder(options);
  auto status = encoder.add_background(picture);
  if (!status.ok) throw std::runtime_error(status.error);
  return encoder.bytes();
}

// A palette chunk, then one presented chunk: the disk prompt's form, whose
// picture ends up in shown_buffer.
std::vector<std::uint8_t> presented_stream(const Picture& picture) {
  authoring::StreamEncoderOptions options;
  options.method = anim::FrameMethod::METHOD_COLUMN_PIXELS;
  authoring::StreamEncoder encoder(options);
  auto status = encoder.add_picture(picture);
  if (!status.ok) throw std::runtime_error(status.error);
  return encoder.bytes();
}

}  // namespace

int frame_colour(int level, int frame) { return 1 + (level * 3 + frame) % 14; }

std::string default_level_script(const std::string& move) {
  return "  SHOW_NEXT_FRAME\n"  // the palette chunk
         "  SHOW_NEXT_FRAME\n"
         "  SHOW_NEXT_FRAME\n"
         "  CLEAR_INPUT\n"
         "  SHOW_NEXT_FRAME\n"
         "  SHOW_NEXT_FRAME\n"
         "  CHECK_MOVE " +
         move +
         " -> made\n"
         "  SHOW_NEXT_FRAME\n"  // the mishap
         "  LOSE_LIFE\n"
         "made:\n"
         "  ADD_SCORE 100\n"
         "  SKIP_FRAMES 1\n"
         "  SHOW_NEXT_FRAME\n"
         "  SHOW_NEXT_FRAME\n"
         "  END\n";
}

void write_mini_data_set(const std::filesystem::path& dir, const MiniDataOptions& options) {
  std::filesystem::create_directories(dir);
  auto skip = [&options](const std::string& name) {
    for (const auto& m : options.missing)
      if (m == name) return true;
    return false;
  };
  auto put = [&](const std::string& name, const std::vector<std::uint8_t>& bytes) {
    if (!skip(name)) write_bytes(dir / name, bytes);
  };

  put("edb.1", background_stream(marked_picture(2, palette_for(1), 40)));
  put("edb.2", presented_stream(marked_picture(4, palette_for(2), 60)));
  put("edb.6", background_stream(marked_picture(6, palette_for(3), 80)));
  // Digits: glyph d is a block whose height grows with d.
  std::vector<std::uint8_t> font(1920, 0);
  for (int d = 0; d < 10; ++d)
    for (int row = 0; row < 3 + d * 3; ++row)
      for (int b = 1; b < 5; ++b) font[static_cast<std::size_t>(d * 192 + row * 6 + b)] = 0xFF;
  put("edb.3", font);
  // The hero animation: three pictures, the last chunk marked CHUNK_LAST.
  std::vector<Picture> hero;
  for (int k = 0; k < 3; ++k) hero.push_back(marked_picture(8 + k, palette_for(4), 10 + 10 * k));
  put("vasklr", frames_stream(hero, true));
  // The banner: a checker of 8-pixel cells.
  std::vector<std::uint8_t> banner(1920, 0);
  for (std::size_t row = 0; row < 34; ++row)
    for (std::size_t b = 0; b < 30; ++b) banner[row * 30 + b] = ((row / 8 + b) % 2) != 0 ? 0xFF : 0x00;
  put("demosave", banner);
  // The title: plane 0 set in the rows the title palette shows.
  std::vector<std::uint8_t> title(anim::FRAME_BUFFER_SIZE, 0);
  for (std::size_t r = 30; r < 230; ++r)
    for (std::size_t c = 2; c < 42; ++c) title[anim::fb_offset(0, r, c)] = r < 130 ? 0xFF : 0x0F;
  put("r00.img", title);

  for (int level = 0; level < MINI_LEVELS; ++level) {
    const std::string number = (LEVEL_NUMBERS[static_cast<std::size_t>(level)] < 10 ? "0" : "") +
                               std::to_string(LEVEL_NUMBERS[static_cast<std::size_t>(level)]);
    const auto palette = palette_for(10 + level);
    std::vector<Picture> pictures;
    const int frames = options.level_frames[static_cast<std::size_t>(level)] != 0
                           ? options.level_frames[static_cast<std::size_t>(level)]
                           : options.frames;
    for (int k = 0; k < frames; ++k) pictures.push_back(marked_picture(frame_colour(level, k), palette));
    put("r" + number + ".rlc", frames_stream(pictures));
    const std::string& text = options.level_scripts[static_cast<std::size_t>(level)];
    put("r" + number + ".gcl", assemble(text.empty() ? default_level_script() : text, "r" + number + ".gcl"));

    // Death scenes: rNN+1 (and rNN+2): a few frames in colour 13/14; the
    // death script runs from its second record.
    for (int variant = 1; variant <= 2; ++variant) {
      if (variant == 2 && !options.second_death_scene[static_cast<std::size_t>(level)]) continue;
      int death = LEVEL_NUMBERS[static_cast<std::size_t>(level)] + variant;
      std::string name = "r" + std::string(death < 10 ? "0" : "") + std::to_string(death);
      std::vector<Picture> death_pictures;
      for (int k = 0; k < 3; ++k)
        death_pictures.push_back(marked_picture(12 + variant, palette_for(20 + variant), 5 + k));
      put(name + ".rlc", frames_stream(death_pictures));
      put(name + ".gcl", assemble("  NOP\n  SHOW_NEXT_FRAME\n  SHOW_NEXT_FRAME\n  SHOW_NEXT_FRAME\n"
                                  "  SHOW_NEXT_FRAME\n  END\n",
                                  name + ".gcl"));
    }
  }
}

}  // namespace flipbook::test
