// Level 1, "r04": the Green Meadow. A sunny morning: clouds drift over blue
// hills, trees and flowers line the path. The first level teaches the moves
// (each hazard shows the key to press) and is the one the attract mode plays,
// so its script stays within 4,096 bytes and its stream within the window.
#include <cmath>

#include "authoring/demo/levels.h"
#include "authoring/demo/runner.h"
#include "authoring/demo/scenery.h"

namespace flipbook::authoring::demo {

namespace {

enum : std::uint8_t {
  YELLOW = 1,
  SKY_LIGHT = 2,
  SKY = 3,
  DARK_GREEN = 4,
  GREEN = 5,
  BROWN = 6,
  DIRT = 7,
  FAR_HILL = 8,
  MID_GREEN = 9,
  PINK = 10,
};

class MeadowArt final : public LevelArt {
 public:
  MeadowArt() {
    look_.name = "GREEN MEADOW";
    look_.number = 1;
    look_.palette = {ega(0, 0, 0),
                     ega(3, 3, 1),
                     ega(1, 3, 3),
                     ega(1, 2, 3),
                     ega(0, 1, 0),
                     ega(1, 3, 1),
                     ega(2, 1, 0),
                     ega(2, 2, 1),
                     ega(1, 2, 2),
                     ega(0, 2, 0),
                     ega(3, 1, 3),
                     0,
                     0,
                     0,
                     0,
                     0,
                     0};
    look_.speed = 6;
    look_.points = 100;
    look_.hints = true;
    look_.min_window = 20;
    look_.draw_as_is = S1_M1;
    look_.capture = S1_M0;
    look_.new_area = S0_M1;
    look_.ground_edge = {BROWN, DIRT, GREEN, YELLOW};
    look_.door_frame = {BROWN, DIRT, YELLOW, 15};
    look_.door_light = {SKY, SKY_LIGHT, YELLOW, 15};
    look_.gem = {SKY, SKY_LIGHT, 15, YELLOW};
    look_.flag = {BROWN, 13, YELLOW, 15};
    look_.roller = RollerStyle::log;
    look_.roller_shades = {BROWN, DIRT, YELLOW, 15};
    look_.flyer = FlyerStyle::bird;
    look_.flyer_shades = {BROWN, PINK, 15, YELLOW};
    look_.foe = FoeStyle::slime;
    look_.foe_shades = {DARK_GREEN, PINK, 15, YELLOW};
  }
  const LevelLook& look() const override { return look_; }

  void scenery(Image& image, double camera, int tick, int area) const override {
    const int ground = look_.ground_y;
    // Sky: fixed to the screen, so it costs nothing while the rest scrolls.
    vertical_gradient(image, 0, 150, {SKY, SKY, SKY_LIGHT});
    disc(image, 262, 30, 14, YELLOW);
    ring(image, 262, 30, 18, 1, YELLOW);
    // The clouds and the far hills stand still (they are far away); the
    // near hills step a little every few frames, the path scrolls. Each
    // thing that moves costs bytes in every frame it moves in, and this
    // level's stream must leave room on its floppy for the title picture.
    (void)tick;
    along(area * 90.0, 140, 60, 40, 320, [&](int x, std::int64_t i) {
      const int y = 18 + hash_range(i, 3, 40);
      ellipse(image, x, y, 22, 8, 15);
      ellipse(image, x - 14, y + 3, 12, 6, 15);
      ellipse(image, x + 15, y + 2, 14, 7, 15);
      hline(image, x - 24, x + 26, y + 8, SKY_LIGHT);
    });
    hills(image, area * 300, 132, 46, 70, 23, FAR_HILL, SKY_LIGHT, 3, CLEAR);
    const double near = std::floor(camera * 0.06 / 2) * 2 + area * 500;
    hills(image, near, 158, 24, 60, 23, MID_GREEN, DARK_GREEN, 4, CLEAR);
    along(near, 190, 70, 24, 320, [&](int x, std::int64_t i) {
      const double world = static_cast<double>(i * 190);
      const int base = 158 - static_cast<int>(std::lround(hill_height(world + 48, 24, 60, 23))) + 4;
      const int h = 26 + hash_range(i, 5, 16);
      fill_rect(image, x - 2, base - h, 5, h, BROWN);
      disc(image, x, base - h - 6, 13, DARK_GREEN);
      disc(image, x - 5, base - h - 9, 9, MID_GREEN);
      disc(image, x + 4, base - h - 12, 7, GREEN);
    });
    // The grass and the path.
    fill_rect(image, 0, ground - 14, 320, 200 - ground + 14, GREEN);
    fill_rect(image, 0, ground - 2, 320, 14, DIRT);
    hline(image, 0, 319, ground - 2, BROWN);
    hline(image, 0, 319, ground + 11, BROWN);
    along(camera, 89, 50, 4, 320, [&](int x, std::int64_t i) {
      const int y = ground - 12 + hash_range(i, 8, 8);
      const std::uint8_t petal = hash_range(i, 9, 2) == 0 ? PINK : YELLOW;
      vline(image, x, y, y + 4, DARK_GREEN);
      fill_rect(image, x - 1, y - 1, 3, 2, petal);
    });
  }

 private:
  LevelLook look_;
};

}  // namespace

BuiltScene build_meadow() {
  const MeadowArt art;
  Runner runner(art, "r04");
  runner.title_card(28, false);
  runner.run(14);
  runner.decision(Move::up);
  runner.run(10);
  runner.decision(Move::down);
  runner.run(8);
  runner.bonus_gem();
  runner.run(8);
  runner.decision(Move::fire);
  runner.run(10);
  runner.decision(Move::right);
  runner.run(10);
  runner.decision(Move::up, true);
  runner.run(6);
  runner.finish(500);
  const LevelResult result = runner.result();
  return BuiltScene{"r04", result.script_text, result.stream, result.chunks, result.errors};
}

}  // namespace flipbook::authoring::demo
