// What the screen log writes for a capture: the FNV-1a hash of its picture
// bytes, one line per change of the picture, the start, the palette or the
// mode, and the line's format.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/font8x16.h"
#include "common/input_log.h"
#include "common/png_image.h"
#include "common/screen_image.h"
#include "headless/headless_host.h"
#include "platform/pc.h"
#include "support/random_page.h"
#include "support/test_paths.h"

namespace flipbook::common {
namespace {

using platform::ScreenCapture;
using platform::VideoMode;

// 64-bit FNV-1a, one byte at a time, as the screen log documents it.
std::uint64_t plain_fnv1a(const std::uint8_t* bytes, std::size_t n) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (std::size_t i = 0; i < n; ++i) hash = (hash ^ bytes[i]) * 0x100000001b3ULL;
  return hash;
}

std::unique_ptr<ScreenCapture> graphics_capture(std::mt19937& rng, unsigned values) {
  auto capture = std::make_unique<ScreenCapture>();
  capture->mode = VideoMode::graphics_320x200;
  capture->palette = platform::DEFAULT_MODE_0D_PALETTE;
  for (auto& p : capture->pixels) p = static_cast<std::uint8_t>(rng() % values);
  return capture;
}

TEST(ScreenHash, IsFnv1aOverThePictureBytes) {
  std::mt19937 rng(11);
  struct Case {
    const char* name;
    unsigned values;     // pixel bytes from 0 to values - 1
    std::size_t odd_at;  // and one byte of 16 here (or none past the end)
  };
  // Colour indices as captures hold them; bytes up to 31 and any byte at all;
  // indices with one byte just out of their range at the start, in the middle
  // and at the end.
  const Case cases[] = {
      {"colour indices", 16, 64'000},      {"two colours", 2, 64'000},      {"bytes below 32", 32, 64'000},
      {"any byte", 256, 64'000},           {"one byte of 16 first", 16, 0}, {"one byte of 16 inside", 16, 33'333},
      {"one byte of 16 last", 16, 63'999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto capture = graphics_capture(rng, c.values);
    if (c.odd_at < capture->pixels.size()) capture->pixels[c.odd_at] = 16;
    EXPECT_EQ(screen_hash(*capture), plain_fnv1a(capture->pixels.data(), capture->pixels.size()));
  }
  auto flat = std::make_unique<ScreenCapture>();
  flat->mode = VideoMode::graphics_320x200;
  EXPECT_EQ(screen_hash(*flat), plain_fnv1a(flat->pixels.data(), flat->pixels.size()));

  // Text mode: character, then attribute, cell by cell.
  auto text = std::make_unique<ScreenCapture>();
  std::vector<std::uint8_t> bytes;
  for (auto& cell : text->text) {
    cell = static_cast<std::uint16_t>(rng());
    bytes.push_back(static_cast<std::uint8_t>(cell & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(cell >> 8));
  }
  EXPECT_EQ(screen_hash(*text), plain_fnv1a(bytes.data(), bytes.size()));
}

// Pictures the demo game shows: `count` of the pictures the headless host
// writes with --frames in the first 40 virtual seconds of the perfect game,
// read back.
std::vector<std::unique_ptr<ScreenCapture>> demo_pictures(std::size_t count) {
  const auto dir = std::filesystem::temp_directory_path() / ("flipbook-picture-hashes-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  headless::HeadlessOptions options;
  options.builtin_demo = true;
  options.input = read_input_log(test::source_dir() / "demo" / "perfect_game.log");
  options.seconds = 40.0;
  options.frames_dir = dir;
  const auto result = headless::run_headless(options);
  EXPECT_TRUE(result.errors.empty());
  std::vector<std::filesystem::path> frames;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) frames.push_back(entry.path());
  std::sort(frames.begin(), frames.end());
  std::vector<std::unique_ptr<ScreenCapture>> pictures;
  // Evenly spread, text screens passed over.
  const std::size_t step = std::max<std::size_t>(1, frames.size() / (2 * count));
  for (std::size_t i = 0; i < frames.size() && pictures.size() < count; i += step) {
    const PngReadResult png = read_png(frames[i]);
    if (!png.ok || png.image.indices.size() != 64'000) continue;
    auto capture = std::make_unique<ScreenCapture>();
    capture->mode = VideoMode::graphics_320x200;
    std::copy(png.image.indices.begin(), png.image.indices.end(), capture->pixels.begin());
    pictures.push_back(std::move(capture));
  }
  std::filesystem::remove_all(dir);
  return pictures;
}

// picture_hashes gives what FNV-1a one byte after the other gives, lane by
// lane, for any number of pictures up to the lanes it has: random colour
// indices (also every lane the same, and flat ones), the demo game's own
// pictures, and a picture with a byte out of the colour range (taken the
// plain way).
TEST(PictureHashes, AreFnv1aOfEachPicture) {
  std::mt19937 rng(5);
  std::vector<std::unique_ptr<ScreenCapture>> random;
  for (std::size_t i = 0; i < PICTURE_HASH_LANES; ++i) random.push_back(graphics_capture(rng, i == 3 ? 2 : 16));
  random.push_back(std::make_unique<ScreenCapture>());  // all zero
  auto odd = graphics_capture(rng, 16);
  odd->pixels[40'000] = 200;
  const auto demo = demo_pictures(PICTURE_HASH_LANES);
  ASSERT_EQ(demo.size(), PICTURE_HASH_LANES);

  auto check = [](const std::vector<const ScreenCapture*>& captures) {
    std::vector<const Pixels*> pictures;
    for (const ScreenCapture* c : captures) pictures.push_back(&c->pixels);
    std::vector<std::uint64_t> hashes(pictures.size());
    picture_hashes(pictures, hashes);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
      EXPECT_EQ(hashes[i], plain_fnv1a(pictures[i]->data(), pictures[i]->size())) << "picture " << i;
    }
  };
  struct Case {
    const char* name;
    std::vector<const ScreenCapture*> captures;
  };
  std::vector<Case> cases;
  cases.push_back({"sixteen random pictures", {}});
  for (std::size_t i = 0; i < PICTURE_HASH_LANES; ++i) cases.back().captures.push_back(random[i].get());
  cases.push_back({"sixteen of the demo game's pictures", {}});
  for (const auto& d : demo) cases.back().captures.push_back(d.get());
  cases.push_back({"one picture", {demo[7].get()}});
  cases.push_back({"five, a flat one among them",
                   {random[16].get(), demo[1].get(), random[2].get(), demo[9].get(), random[5].get()}});
  cases.push_back({"the same picture in every lane", std::vector<const ScreenCapture*>(16, demo[12].get())});
  cases.push_back({"a byte out of the colour range in one", {random[0].get(), odd.get(), demo[0].get()}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    check(c.captures);
  }
}

// plane_picture_hashes gives the FNV-1a of the pixels capture_screen makes,
// for pages that start anywhere (also where they wrap at 64 KB) and for any
// number of pictures up to the lanes.
TEST(PictureHashes, FromPlanesAreFnv1aOfThePixelsTheyMake) {
  std::mt19937 rng(11);
  std::vector<std::unique_ptr<platform::PlaneCapture>> planes;
  std::vector<std::uint64_t> expected;
  for (std::uint16_t start : {0x0000, 0x1F40, 0xF000, 0xFFFF, 0x8000}) {
    platform::Pc pc;
    pc.bios_set_mode(0x0D);
    test::show_random_page(pc, rng, start);
    auto capture = std::make_unique<ScreenCapture>();
    pc.capture_screen(*capture);
    expected.push_back(plain_fnv1a(capture->pixels.data(), capture->pixels.size()));
    planes.push_back(std::make_unique<platform::PlaneCapture>());
    ASSERT_TRUE(pc.capture_planes(*planes.back()));
  }
  auto check = [&](const std::vector<std::size_t>& which) {
    std::vector<const platform::PlaneCapture*> pictures;
    for (std::size_t i : which) pictures.push_back(planes[i].get());
    std::vector<std::uint64_t> hashes(pictures.size());
    plane_picture_hashes(pictures, hashes);
    for (std::size_t k = 0; k < which.size(); ++k) EXPECT_EQ(hashes[k], expected[which[k]]) << "picture " << k;
  };
  check({0, 1, 2, 3, 4});
  check({3});
  std::vector<std::size_t> sixteen;
  for (std::size_t i = 0; i < PICTURE_HASH_LANES; ++i) sixteen.push_back(i * 3 % planes.size());
  check(sixteen);
}

// The reference every faster way is checked against: FNV-1a's published
// values for short strings, and the test's own loop on a longer one.
TEST(TextbookFnv1a, GivesTheKnownValues) {
  const auto of = [](const std::string& text) {
    return textbook_fnv1a(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  };
  EXPECT_EQ(of(""), 0xcbf29ce484222325ULL);
  EXPECT_EQ(of("a"), 0xaf63dc4c8601ec8cULL);
  EXPECT_EQ(of("foobar"), 0x85944171f73967e8ULL);
  std::mt19937 rng(3);
  std::vector<std::uint8_t> bytes(1000);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
  EXPECT_EQ(textbook_fnv1a(bytes.data(), bytes.size()), plain_fnv1a(bytes.data(), bytes.size()));
}

// plane_picture_hashes against FNV-1a byte after byte over the pixels the
// planes make, for every number of pictures from one to the lanes and past
// them (several rounds), on random planes and on the pictures whose chains
// stand still or run alike in every lane: all colour 0, all colour 15,
// stripes, one lit pixel (in the middle, the first and the last plane byte).
TEST(PictureHashes, FromPlanesForEveryNumberOfPictures) {
  std::mt19937 rng(17);
  std::vector<std::unique_ptr<platform::PlaneCapture>> planes;
  std::vector<std::uint64_t> expected;
  const auto add = [&](const std::function<std::uint8_t(std::size_t p, std::size_t at)>& byte) {
    auto capture = std::make_unique<platform::PlaneCapture>();
    capture->mode = VideoMode::graphics_320x200;
    for (std::size_t p = 0; p < 4; ++p) {
      for (std::size_t at = 0; at < platform::PlaneCapture::BYTES; ++at) capture->planes[p][at] = byte(p, at);
    }
    auto pixels = std::make_unique<Pixels>();
    const auto& q = capture->planes;
    platform::expand_plane_bytes(q[0].data(), q[1].data(), q[2].data(), q[3].data(), platform::PlaneCapture::BYTES,
                                 pixels->data());
    expected.push_back(plain_fnv1a(pixels->data(), pixels->size()));
    planes.push_back(std::move(capture));
  };
  add([](std::size_t, std::size_t) { return std::uint8_t{0}; });
  add([](std::size_t, std::size_t) { return std::uint8_t{0xFF}; });
  add([](std::size_t p, std::size_t at) { return static_cast<std::uint8_t>((at / 40 + p) % 2 ? 0xAA : 0x0F); });
  add([](std::size_t p, std::size_t at) { return static_cast<std::uint8_t>(p == 2 && at == 4321 ? 0x10 : 0); });
  // One lit pixel in the first and in the last plane byte: the kernel's
  // 64-bit chains run eight plane bytes behind its vector part, so these
  // are where the two start and where the chains finish alone.
  add([](std::size_t p, std::size_t at) { return static_cast<std::uint8_t>(p == 3 && at == 0 ? 0x80 : 0); });
  add([](std::size_t p, std::size_t at) {
    return static_cast<std::uint8_t>(p == 0 && at == platform::PlaneCapture::BYTES - 1 ? 0x01 : 0);
  });
  while (planes.size() < 40) add([&](std::size_t, std::size_t) { return static_cast<std::uint8_t>(rng()); });
  for (std::size_t count = 1; count <= planes.size(); count += (count < PICTURE_HASH_LANES + 1 ? 1 : 11)) {
    SCOPED_TRACE(count);
    std::vector<const platform::PlaneCapture*> pictures;
    // A different choice and order of pictures for each count.
    for (std::size_t k = 0; k < count; ++k) pictures.push_back(planes[(k * 7 + count) % planes.size()].get());
    std::vector<std::uint64_t> hashes(count);
    plane_picture_hashes(pictures, hashes);
    for (std::size_t k = 0; k < count; ++k) {
      EXPECT_EQ(hashes[k], expected[(k * 7 + count) % planes.size()]) << "picture " << k;
    }
  }
}

// Pictures that are the same in their first plane bytes (a batch of
// pictures that follow each other on the screen often is) start their
// lanes after those: for a first difference anywhere, in a word, at the
// edge of one or at its end, in one plane, and for a batch of copies.
TEST(PictureHashes, FromPlanesThatAreTheSameAtTheTop) {
  std::mt19937 rng(23);
  constexpr std::size_t BYTES = platform::PlaneCapture::BYTES;
  platform::PlaneCapture base;
  base.mode = VideoMode::graphics_320x200;
  for (auto& plane : base.planes) {
    for (auto& b : plane) b = static_cast<std::uint8_t>(rng());
  }
  const auto hash_of = [](const platform::PlaneCapture& c) {
    Pixels pixels;
    platform::expand_plane_bytes(c.planes[0].data(), c.planes[1].data(), c.planes[2].data(), c.planes[3].data(), BYTES,
                                 pixels.data());
    return plain_fnv1a(pixels.data(), pixels.size());
  };
  struct Change {
    std::size_t plane;
    std::size_t at;
  };
  const std::vector<Change> changes = {{0, 0},    {3, 7},    {1, 8},         {2, 9},        {0, 1235},
                                       {3, 4000}, {1, 7992}, {2, BYTES - 1}, {0, BYTES - 8}};
  std::vector<std::unique_ptr<platform::PlaneCapture>> pictures;
  pictures.push_back(std::make_unique<platform::PlaneCapture>(base));
  for (const Change& change : changes) {
    pictures.push_back(std::make_unique<platform::PlaneCapture>(base));
    pictures.back()->planes[change.plane][change.at] ^= 0x24;
  }
  std::vector<std::uint64_t> expected;
  for (const auto& picture : pictures) expected.push_back(hash_of(*picture));
  // The base with each change alone: the part they have the same ends there.
  for (std::size_t i = 1; i < pictures.size(); ++i) {
    SCOPED_TRACE(i);
    for (std::size_t copies : {std::size_t{1}, PICTURE_HASH_LANES - 1}) {
      std::vector<const platform::PlaneCapture*> batch(copies, pictures[0].get());
      batch.push_back(pictures[i].get());
      std::vector<std::uint64_t> hashes(batch.size());
      plane_picture_hashes(batch, hashes);
      EXPECT_EQ(hashes.front(), expected[0]);
      EXPECT_EQ(hashes.back(), expected[i]);
    }
  }
  // All of them in one batch, the last changes first; and copies alone.
  std::vector<const platform::PlaneCapture*> batch;
  for (std::size_t i = pictures.size(); i-- > 0;) batch.push_back(pictures[i].get());
  std::vector<std::uint64_t> hashes(batch.size());
  plane_picture_hashes(batch, hashes);
  for (std::size_t k = 0; k < batch.size(); ++k) EXPECT_EQ(hashes[k], expected[batch.size() - 1 - k]) << k;
  for (std::size_t count : {std::size_t{1}, std::size_t{3}, PICTURE_HASH_LANES}) {
    std::vector<const platform::PlaneCapture*> copies(count, pictures[4].get());
    std::vector<std::uint64_t> same(count);
    plane_picture_hashes(copies, same);
    for (std::uint64_t h : same) EXPECT_EQ(h, expected[4]);
  }
}

TEST(ScreenWatcher, SaysWhatChangedAndKeepsTheHashOfTheLastCapture) {
  std::mt19937 rng(5);
  const auto a = graphics_capture(rng, 16);
  const auto b = graphics_capture(rng, 16);
  auto a_elsewhere = std::make_unique<ScreenCapture>(*a);
  a_elsewhere->start_address = 0x1F40;
  auto a_other_palette = std::make_unique<ScreenCapture>(*a);
  a_other_palette->palette[3] = 0x3F;
  auto text = std::make_unique<ScreenCapture>();
  text->text.fill(0x0720);
  auto other_text = std::make_unique<ScreenCapture>(*text);
  other_text->text[100] = 0x0741;

  struct Step {
    const char* name;
    const ScreenCapture* capture;
    bool changed;
  };
  const Step steps[] = {
      {"the first capture", a.get(), true},
      {"the same again", a.get(), false},
      {"another picture", b.get(), true},
      {"the first picture back", a.get(), true},
      {"the same picture from another start", a_elsewhere.get(), true},
      {"the same picture and start again", a_elsewhere.get(), false},
      {"the first start back", a.get(), true},
      {"another palette", a_other_palette.get(), true},
      {"the palette back", a.get(), true},
      {"text mode", text.get(), true},
      {"the same text", text.get(), false},
      {"other text", other_text.get(), true},
      {"graphics again, the same picture", a.get(), true},
      {"and once more", a.get(), false},
  };
  // The same steps without hashing (the player without a screen log).
  for (const bool hashing : {true, false}) {
    ScreenWatcher watcher(hashing);
    for (const Step& s : steps) {
      SCOPED_TRACE(std::string(s.name) + (hashing ? "" : ", without hashing"));
      EXPECT_EQ(watcher.changed(*s.capture), s.changed);
      EXPECT_EQ(watcher.hash(), hashing ? screen_hash(*s.capture) : 0u);
    }
  }
}

// The text screen's picture, pixel by pixel from the 8x16 font: a set bit in
// the attribute's foreground, a clear one in its background (bit 7 is the
// left pixel), and in the cursor's cell the two lines near its bottom set and
// every set pixel in colour 7. Random cells (all 256 characters, every
// attribute) with the cursor at a corner, inside and off the screen.
TEST(RenderScreen, TextIsTheFontsPixelsInTheAttributesColours) {
  std::mt19937 rng(7);
  const std::vector<std::pair<int, int>> cursors = {{0, 0}, {12, 40}, {24, 79}, {25, 0}, {-1, -1}};
  for (const auto& [cursor_row, cursor_column] : cursors) {
    auto capture = std::make_unique<ScreenCapture>();
    capture->mode = VideoMode::text_80x25;
    for (auto& cell : capture->text) cell = static_cast<std::uint16_t>(rng());
    capture->cursor_row = cursor_row;
    capture->cursor_column = cursor_column;
    const IndexedPicture picture = render_screen(*capture);
    ASSERT_EQ(picture.width, 640u);
    ASSERT_EQ(picture.height, 400u);
    ASSERT_EQ(picture.indices.size(), 640u * 400u);
    std::size_t wrong = 0;
    for (std::size_t y = 0; y < 400; ++y) {
      for (std::size_t x = 0; x < 640; ++x) {
        const int row = static_cast<int>(y / 16);
        const int column = static_cast<int>(x / 8);
        const std::uint16_t cell = capture->text[static_cast<std::size_t>(row * 80 + column)];
        const bool cursor = row == cursor_row && column == cursor_column;
        std::uint8_t bits = FONT_8X16[cell & 0xFF][y % 16];
        if (cursor && (y % 16 == 13 || y % 16 == 14)) bits = 0xFF;
        const bool set = (bits >> (7 - x % 8)) & 1;
        const int expected = set ? (cursor ? 7 : (cell >> 8) & 0x0F) : (cell >> 12) & 0x07;
        if (picture.indices[y * 640 + x] != expected) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0u) << "cursor at " << cursor_row << "," << cursor_column;
  }
}

TEST(ScreenLogLine, HoldsTheTimeStartPaletteAndHash) {
  auto capture = std::make_unique<ScreenCapture>();
  capture->mode = VideoMode::graphics_320x200;
  capture->start_address = 0x1F40;
  capture->palette = platform::DEFAULT_MODE_0D_PALETTE;
  EXPECT_EQ(screen_log_line(12.5, *capture, 0x0123456789abcdefULL),
            "12.500000 1f40 000102030405140738393a3b3c3d3e3f00 0123456789abcdef");
}

}  // namespace
}  // namespace flipbook::common
