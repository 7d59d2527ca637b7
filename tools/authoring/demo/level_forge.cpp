// Level 8, "r40": the Lava Forge. Deep in the mountain, over a river of
// lava whose glow pulses (the palette changes every few frames), sparks
// rise past chains and anvils. Imps guard the forge, fireballs fly. Twice a
// mirror portal turns the world round (TOGGLE_MIRROR): between the two, Pip
// runs the other way across a forge of blue fire.
#include <cmath>

#include "authoring/demo/levels.h"
#include "authoring/demo/runner.h"
#include "authoring/demo/scenery.h"

namespace flipbook::authoring::demo {

namespace {

enum : std::uint8_t {
  SPARK = 1,
  GLOOM = 2,
  ROCK = 3,
  ROCK_LIGHT = 4,
  LAVA = 5,
  LAVA_LIGHT = 6,
  IRON = 7,
  IRON_LIGHT = 8,
  GLOW = 9,
  CHAIN = 10,
};

// The lava pulses between two shades; the mirror world burns blue.
platform::Palette forge_palette(int area, int tick) {
  const bool mirror_world = area == 1 || area == 2;
  const bool bright = (tick / 6) % 2 == 0;
  platform::Palette p = {ega(0, 0, 0),
                         ega(3, 3, 1),
                         ega(1, 0, 0),
                         ega(1, 1, 1),
                         ega(2, 1, 1),
                         ega(3, 1, 0),
                         ega(3, 3, 0),
                         ega(1, 1, 1),
                         ega(2, 2, 2),
                         ega(2, 0, 0),
                         ega(2, 1, 0),
                         0,
                         0,
                         0,
                         0,
                         0,
                         0};
  if (mirror_world) {
    p[GLOOM] = ega(0, 0, 1);
    p[LAVA] = ega(0, 1, 3);
    p[LAVA_LIGHT] = ega(1, 3, 3);
    p[GLOW] = ega(0, 0, 2);
    p[SPARK] = ega(2, 3, 3);
  }
  if (bright) {
    p[LAVA] = mirror_world ? ega(1, 2, 3) : ega(3, 2, 0);
    p[GLOW] = mirror_world ? ega(0, 1, 2) : ega(3, 0, 0);
  }
  return p;
}

class ForgeArt final : public LevelArt {
 public:
  ForgeArt() {
    look_.name = "LAVA FORGE";
    look_.number = 8;
    look_.palette = forge_palette(0, 0);
    look_.speed = 8;
    look_.points = 240;
    look_.min_window = 14;
    look_.draw_as_is = S3_M3;
    look_.capture = S2_M0;
    look_.new_area = S0_M3;
    look_.methods = {anim::FrameMethod::METHOD_CELLS_VERTICAL, anim::FrameMethod::METHOD_COLUMN_PIXELS,
                     anim::FrameMethod::METHOD_CELLS_MASKED};
    look_.ground_edge = {IRON, ROCK, LAVA, 15};
    look_.door_frame = {IRON, ROCK_LIGHT, IRON_LIGHT, 15};
    look_.door_light = {GLOW, LAVA, LAVA_LIGHT, 15};
    look_.gem = {IRON, SPARK, 15, LAVA_LIGHT};
    look_.flag = {IRON, 13, LAVA_LIGHT, 15};
    look_.roller = RollerStyle::boulder;
    look_.roller_shades = {IRON, ROCK_LIGHT, LAVA, 15};
    look_.roller_speed = 3;
    look_.flyer = FlyerStyle::fireball;
    look_.flyer_shades = {GLOW, LAVA, LAVA_LIGHT, 15};
    look_.flyer_speed = 6;
    look_.foe = FoeStyle::imp;
    look_.foe_shades = {GLOW, LAVA, IRON_LIGHT, 15};
    look_.foe_speed = 2;
  }
  const LevelLook& look() const override { return look_; }
  platform::Palette area_palette(int area, int tick) const override { return forge_palette(area, tick); }

  void scenery(Image& image, double camera, int tick, int area) const override {
    const int ground = look_.ground_y;
    vertical_gradient(image, 0, ground, {GLOOM, GLOOM, GLOW});
    // The rock overhead.
    for (int x = 0; x < 320; ++x) {
      vline(image, x, 0, 8 + static_cast<int>(std::lround(hill_height(x + area * 300.0, 24, 17, 7))), 0);
    }
    // Chains hang from the dark and swing a little; the forge's chimneys step past.
    along(std::floor(camera * 0.1 / 2) * 2 + area * 900, 140, 50, 24, 320, [&](int x, std::int64_t i) {
      const int w = 18 + hash_range(i, 3, 10);
      fill_rect(image, x - w / 2, 70, w, ground - 70, ROCK);
      fill_rect(image, x - w / 2 - 3, 66, w + 6, 6, ROCK_LIGHT);
      fill_rect(image, x - 3, 100, 6, 10, GLOW);
    });
    for (int k = 0; k < 4; ++k) {
      const int cx = 40 + k * 80 + static_cast<int>(std::lround(3 * std::sin(tick * 0.2 + k)));
      for (int y = 0; y < 60 + k * 9; y += 5) ellipse(image, cx + (y / 5) % 2, y, 2, 3, CHAIN);
    }
    // The lava river below the iron walkway.
    fill_rect(image, 0, ground, 320, 200 - ground, LAVA);
    along(camera * 0.5, 29, 16, 10, 320,
          [&](int x, std::int64_t i) { ellipse(image, x, ground + 8 + hash_range(i, 7, 16), 7, 2, LAVA_LIGHT); });
    fill_rect(image, 0, ground - 5, 320, 6, IRON);
    hline(image, 0, 319, ground - 5, IRON_LIGHT);
    along(camera, 32, 0, 2, 320, [&](int x, std::int64_t) { vline(image, x, ground - 4, ground, 0); });
    // Sparks rise from the lava.
    weather(12, tick, 320, ground, -4, 1, 91 + area,
            [&](int x, int y, int k) { image.set(x, y, k % 3 == 0 ? LAVA_LIGHT : SPARK); });
  }

 private:
  LevelLook look_;
};

}  // namespace

BuiltScene build_forge() {
  const ForgeArt art;
  Runner runner(art, "r40");
  runner.title_card(26, false);
  runner.run(10);
  runner.decision(Move::up);
  runner.run(4);
  runner.decision(Move::fire);
  runner.run(4);
  runner.decision(Move::down);
  runner.run(4);
  runner.mirror_portal();
  runner.run(4);
  runner.decision(Move::left);
  runner.run(4);
  runner.decision(Move::up, true);
  runner.run(4);
  runner.mirror_portal();
  runner.run(4);
  runner.decision(Move::fire);
  runner.run(4);
  runner.decision(Move::down);
  runner.run(4);
  runner.finish(1300);
  const LevelResult result = runner.result();
  return BuiltScene{"r40", result.script_text, result.stream, result.chunks, result.errors};
}

}  // namespace flipbook::authoring::demo
