// The rewind steps' pictures: a kept picture shows what the screen showed
// at its moment, in graphics mode from any start and in text mode, and the
// store holds one picture a second for the last seconds only.
#include "sdl/rewind_pictures.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <vector>

#include "common/screen_image.h"
#include "support/random_page.h"

namespace flipbook::sdl {
namespace {

using platform::Pc;
using platform::ScreenCapture;

void run_to(Pc& pc, double seconds) {
  if (pc.seconds() < seconds) pc.charge_ns(static_cast<std::uint64_t>((seconds - pc.seconds()) * 1e9) + 1);
}

TEST(RewindPictures, AKeptPictureShowsWhatTheScreenShowedThen) {
  struct Case {
    const char* name;
    bool graphics;
    std::uint16_t start;
  };
  const Case cases[] = {
      {"graphics", true, 0x0000}, {"graphics, a page that wraps at 64 KB", true, 0xF000}, {"text", false, 0}};
  std::mt19937 rng(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto pc = std::make_unique<Pc>();
    if (c.graphics) {
      pc->bios_set_mode(0x0D);
      platform::Palette palette = platform::DEFAULT_MODE_0D_PALETTE;
      palette[5] = 0x3F;
      pc->bios_set_palette(palette);
      test::show_random_page(*pc, rng, c.start);
    } else {
      pc->dos_display_string("C:\\>flipbook\r\nA line of text, and the cursor after it$");
    }
    run_to(*pc, 2.5);
    RewindPictures pictures;
    pictures.keep(*pc);
    auto then = std::make_unique<ScreenCapture>();
    pc->capture_screen(*then);
    const std::uint64_t kept_at = pc->clocks();

    // The screen changes afterwards; the kept picture does not.
    if (c.graphics) {
      test::show_random_page(*pc, rng, static_cast<std::uint16_t>(c.start + 40));
    } else {
      pc->dos_display_string("\r\nmore$");
    }
    const RewindPictures::Picture* picture = pictures.find(2);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->clock, kept_at);
    // Shown over another picture, it leaves nothing of that one.
    auto shown = std::make_unique<ScreenCapture>();
    pc->capture_screen(*shown);
    RewindPictures::show(*picture, *shown);
    EXPECT_EQ(shown->mode, then->mode);
    EXPECT_EQ(shown->start_address, then->start_address);
    EXPECT_EQ(shown->palette, then->palette);
    EXPECT_EQ(common::screen_hash(*shown), common::screen_hash(*then));
    EXPECT_EQ(common::screen_log_line(2.5, *shown, common::screen_hash(*shown)),
              common::screen_log_line(2.5, *then, common::screen_hash(*then)));
    // The same picture in the window, the text cursor too.
    EXPECT_EQ(common::render_screen(*shown).indices, common::render_screen(*then).indices);
  }
}

TEST(RewindPictures, OneAPictureForEachOfTheLastSeconds) {
  auto pc = std::make_unique<Pc>();
  RewindPictures pictures(3);
  // Each keep at the second it is in; a second kept again takes the later
  // picture. With more than three seconds the oldest go.
  const struct {
    double at;
    std::vector<std::uint64_t> seconds;  // held after it
  } steps[] = {
      {0.2, {0}}, {1.0, {0, 1}}, {1.5, {0, 1}}, {2.1, {0, 1, 2}}, {3.0, {1, 2, 3}}, {5.4, {2, 3, 5}},
  };
  std::map<std::uint64_t, std::uint64_t> clock_of;
  for (const auto& step : steps) {
    run_to(*pc, step.at);
    pictures.keep(*pc);
    clock_of[pc->clocks() / platform::PIT_HZ] = pc->clocks();
    std::vector<std::uint64_t> held;
    for (std::uint64_t s = 0; s < 8; ++s) {
      if (const RewindPictures::Picture* p = pictures.find(s)) {
        held.push_back(s);
        EXPECT_EQ(p->clock, clock_of[s]) << "second " << s << " after " << step.at;
      }
    }
    EXPECT_EQ(held, step.seconds) << "after " << step.at;
    EXPECT_EQ(pictures.size(), step.seconds.size());
  }
  // The pictures from a second on go (a rewind went back before it).
  pictures.forget_from(3);
  EXPECT_NE(pictures.find(2), nullptr);
  EXPECT_EQ(pictures.find(3), nullptr);
  EXPECT_EQ(pictures.find(5), nullptr);
  EXPECT_EQ(pictures.size(), 1u);
  pictures.clear();
  EXPECT_EQ(pictures.size(), 0u);
  EXPECT_EQ(RewindPictures().seconds_kept(), RewindPictures::SECONDS_KEPT);
}

}  // namespace
}  // namespace flipbook::sdl
