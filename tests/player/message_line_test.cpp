// The player's message line: where it goes, at what scale, and how a text
// too long for the window is cut.
#include "sdl/message_line.h"

#include <gtest/gtest.h>

namespace flipbook::sdl {
namespace {

TEST(MessageLine, ItTakesTheLabelsScaleOrLessToFitTheWindow) {
  const struct {
    std::string text;
    int window_w;
    int window_h;
    MessageLayout expected;
  } cases[] = {
      {"PAUSED", 960, 720, {"PAUSED", 3}},
      {"Volume 60 %", 640, 480, {"Volume 60 %", 2}},
      {"Volume 60 %", 320, 240, {"Volume 60 %", 1}},
      // 50 characters are 403 pixels: at scale 2 they no longer fit 640.
      {std::string(50, 'x'), 640, 480, {std::string(50, 'x'), 1}},
      // At scale 1, 320 pixels hold 39 characters: the end is kept.
      {"Screenshot saved: /home/someone/.local/share/flipbook/captures/flipbook-0001.png",
       320,
       240,
       {".../flipbook/captures/flipbook-0001.png", 1}},
  };
  for (const auto& c : cases) {
    const MessageLayout layout = fit_message(c.text, c.window_w, c.window_h);
    EXPECT_EQ(layout, c.expected) << c.text << " in " << c.window_w;
    EXPECT_LE((message_width(static_cast<int>(layout.text.size())) + 2) * layout.scale, c.window_w) << c.text;
  }
}

TEST(MessageLine, ItSitsInTheBottomLeftCornerOneFontPixelIn) {
  EXPECT_EQ(message_rect(480, 100, 11, 2), (PixelRect{2, 480 - 22 - 2, 200, 22}));
  EXPECT_EQ(message_rect(240, 51, 11, 1), (PixelRect{1, 228, 51, 11}));
}

}  // namespace
}  // namespace flipbook::sdl
