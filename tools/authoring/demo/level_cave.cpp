// Level 2, "r12": the Crystal Cave. A dark cave lit by glowing crystals,
// bats under the ceiling, boulders rolling down the tunnel. Near its end a
// great crystal shows Pip a vision of the cave's mouth: the stream is
// rewound (SKIP_FRAMES 0) and the first frames of the scene play again.
// The stream is small (it shares its floppy with the first part of the
// castle's), so the cave is mostly darkness that costs nothing to scroll.
#include <cmath>

#include "authoring/demo/levels.h"
#include "authoring/demo/runner.h"
#include "authoring/demo/scenery.h"

namespace flipbook::authoring::demo {

namespace {

enum : std::uint8_t {
  CYAN = 1,
  NAVY = 2,
  ROCK = 3,
  FLOOR = 4,
  CRYSTAL = 5,
  MAGENTA = 6,
  LIGHT_ROCK = 7,
  PURPLE = 8,
  DEEP = 9,
  TEAL = 10,
};

class CaveArt final : public LevelArt {
 public:
  CaveArt() {
    look_.name = "CRYSTAL CAVE";
    look_.number = 2;
    look_.palette = {ega(0, 0, 0),
                     ega(1, 3, 3),
                     ega(0, 0, 1),
                     ega(1, 1, 2),
                     ega(1, 1, 1),
                     ega(1, 3, 3),
                     ega(3, 1, 3),
                     ega(2, 2, 2),
                     ega(1, 0, 2),
                     ega(0, 0, 0),
                     ega(0, 2, 2),
                     0,
                     0,
                     0,
                     0,
                     0,
                     0};
    look_.speed = 8;
    look_.points = 120;
    look_.hints = true;
    look_.min_window = 18;
    look_.draw_as_is = S1_M3;
    look_.capture = S2_M0;
    look_.new_area = S0_M3;
    look_.methods = {anim::FrameMethod::METHOD_CELLS_HORIZONTAL, anim::FrameMethod::METHOD_COLUMN_PLANES};
    look_.ground_edge = {ROCK, LIGHT_ROCK, CRYSTAL, 15};
    look_.door_frame = {ROCK, LIGHT_ROCK, CRYSTAL, 15};
    look_.door_light = {TEAL, CRYSTAL, 15, 15};
    look_.gem = {PURPLE, MAGENTA, 15, CYAN};
    look_.flag = {ROCK, CRYSTAL, 15, 15};
    look_.roller = RollerStyle::boulder;
    look_.roller_shades = {ROCK, LIGHT_ROCK, 15, 15};
    look_.roller_radius = 12;
    look_.roller_speed = 3;
    look_.flyer = FlyerStyle::bat;
    look_.flyer_shades = {PURPLE, ROCK, 15, 15};
    look_.flyer_speed = 4;
    look_.foe = FoeStyle::slime;
    look_.foe_shades = {PURPLE, MAGENTA, 15, 15};
  }
  const LevelLook& look() const override { return look_; }

  void scenery(Image& image, double camera, int, int area) const override {
    const int ground = look_.ground_y;
    fill(image, NAVY);
    // The cave's wall and ceiling stand still in the dark; only the crystals
    // on the floor pass by.
    hills(image, area * 211.0, 150, 40, 37, 13, ROCK, NAVY, 8, CLEAR);
    for (int x = 0; x < 320; x += 2) {
      const int h = 14 + static_cast<int>(8 * std::sin((x + area * 50) / 19.0));
      vline(image, x, 0, h, 0);
      vline(image, x + 1, 0, h, 0);
    }
    along(area * 160.0, 83, 30, 12, 320, [&](int x, std::int64_t i) {
      const int len = 16 + hash_range(i, 3, 26);
      polygon(image, {{x - 7, 0}, {x + 7, 0}, {x, len + 10}}, ROCK);
      polygon(image, {{x - 3, 0}, {x + 1, 0}, {x - 1, len + 4}}, LIGHT_ROCK);
    });
    if (area == 0 && camera < 400) {
      // The cave's mouth, with daylight behind it, where the level begins:
      // what the crystal's vision shows again.
      const int mouth = static_cast<int>(std::lround(40 - camera));
      ellipse(image, mouth, ground - 40, 46, 62, ROCK);
      ellipse(image, mouth, ground - 34, 36, 52, CYAN);
      ellipse(image, mouth - 6, ground - 30, 24, 40, 15);
    }
    fill_rect(image, 0, ground, 320, 200 - ground, FLOOR);
    hline(image, 0, 319, ground, LIGHT_ROCK);
    along(camera, 613, 60, 10, 320, [&](int x, std::int64_t i) {
      const std::uint8_t glow = hash_range(i, 5, 2) == 0 ? CRYSTAL : MAGENTA;
      polygon(image, {{x - 5, ground}, {x - 2, ground - 14}, {x + 1, ground}}, glow);
      polygon(image, {{x, ground}, {x + 4, ground - 9}, {x + 7, ground}}, glow);
      image.set(x - 2, ground - 12, 15);
    });
  }

 private:
  LevelLook look_;
};

}  // namespace

BuiltScene build_cave() {
  const CaveArt art;
  Runner runner(art, "r12");
  runner.title_card(24, true);
  runner.run(16);
  runner.decision(Move::down);
  runner.run(4);
  runner.decision(Move::up);
  runner.run(6);
  runner.decision(Move::left);
  runner.run(6);
  runner.decision(Move::fire);
  runner.run(4);
  runner.vision(14);
  runner.run(2);
  runner.decision(Move::up, true);
  runner.finish(600);
  const LevelResult result = runner.result();
  return BuiltScene{"r12", result.script_text, result.stream, result.chunks, result.errors};
}

}  // namespace flipbook::authoring::demo
