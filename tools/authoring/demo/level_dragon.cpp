// Level 9, "r44": the Dragon's Tower. The last climb, along the top of the
// tower under racing clouds and a blood-red moon, embers blowing past. On
// the roof the dragon waits: from there a lost life plays the level's second
// death scene (SELECT_DEATH_SCENE_2, blown off the tower). Its fireballs to
// duck, its boulders to jump, and one last strike of fire. The longest
// stream of the game: on the floppy set its three part files fill three
// disks.
#include <cmath>

#include "authoring/demo/levels.h"
#include "authoring/demo/runner.h"
#include "authoring/demo/scenery.h"

namespace flipbook::authoring::demo {

namespace {

enum : std::uint8_t {
  EMBER = 1,
  NIGHT = 2,
  DUSK = 3,
  MOON = 4,
  CLOUD = 5,
  CLOUD_DARK = 6,
  STONE = 7,
  STONE_LIGHT = 8,
  DRAGON = 9,
  DRAGON_LIGHT = 10,
};

class DragonArt final : public LevelArt {
 public:
  DragonArt() {
    look_.name = "DRAGON'S TOWER";
    look_.number = 9;
    look_.palette = {ega(0, 0, 0),
                     ega(3, 2, 0),
                     ega(0, 0, 1),
                     ega(1, 0, 1),
                     ega(3, 1, 1),
                     ega(1, 1, 2),
                     ega(0, 0, 1),
                     ega(1, 1, 1),
                     ega(2, 2, 2),
                     ega(0, 2, 0),
                     ega(1, 3, 1),
                     0,
                     0,
                     0,
                     0,
                     0,
                     0};
    look_.speed = 8;
    look_.points = 260;
    look_.min_window = 14;
    look_.draw_as_is = S1_M1;
    look_.capture = S3_M0;
    look_.new_area = S0_M1;
    look_.ground_edge = {0, STONE, STONE_LIGHT, 15};
    look_.door_frame = {0, STONE, STONE_LIGHT, 15};
    look_.door_light = {DUSK, MOON, EMBER, 15};
    look_.gem = {DUSK, MOON, 15, EMBER};
    look_.flag = {STONE, 13, EMBER, 15};
    look_.roller = RollerStyle::boulder;
    look_.roller_shades = {0, STONE, STONE_LIGHT, 15};
    look_.roller_speed = 4;
    look_.flyer = FlyerStyle::bat;
    look_.flyer_shades = {0, CLOUD_DARK, 15, 15};
    look_.flyer_speed = 6;
    look_.foe = FoeStyle::knight;
    look_.foe_shades = {0, STONE, STONE_LIGHT, 13};
    look_.foe_speed = 2;
  }
  const LevelLook& look() const override { return look_; }

  void scenery(Image& image, double camera, int tick, int area) const override {
    const int ground = look_.ground_y;
    vertical_gradient(image, 0, ground, {NIGHT, NIGHT, DUSK});
    disc(image, 238, 40 + area * 6, 22, MOON);
    disc(image, 232, 36 + area * 6, 4, DUSK);
    disc(image, 246, 47 + area * 6, 3, DUSK);
    // Two layers of cloud race past, the far one slower.
    const double far = std::floor(camera * 0.3 + tick * 0.5) + area * 300;
    along(far, 110, 50, 50, 320, [&](int x, std::int64_t i) {
      const int y = 24 + hash_range(i, 2, 50);
      ellipse(image, x, y, 34, 6, CLOUD_DARK);
      ellipse(image, x + 12, y - 4, 18, 5, CLOUD_DARK);
    });
    const double near = std::floor(camera * 0.6 + tick * 1.0) + area * 500;
    along(near, 150, 60, 60, 320, [&](int x, std::int64_t i) {
      const int y = 70 + hash_range(i, 3, 40);
      ellipse(image, x, y, 44, 9, CLOUD);
      ellipse(image, x - 18, y - 5, 20, 7, CLOUD);
      ellipse(image, x + 20, y - 6, 22, 7, CLOUD);
      hline(image, x - 40, x + 40, y + 9, CLOUD_DARK);
    });
    // The tower's top: a parapet with crenels, and its stones.
    const std::int64_t shift = static_cast<std::int64_t>(std::floor(camera));
    fill_rect(image, 0, ground - 26, 320, 26, STONE);
    for (int x = 0; x < 320; ++x) {
      const int m = static_cast<int>(((shift + x) % 48 + 48) % 48);
      if (m >= 30) vline(image, x, ground - 26, ground - 16, DUSK);
      if (m == 0 || m == 29) vline(image, x, ground - 26, ground - 16, 0);
    }
    hline(image, 0, 319, ground - 16, 0);
    fill_rect(image, 0, ground, 320, 200 - ground, STONE);
    hline(image, 0, 319, ground, STONE_LIGHT);
    for (int row = 0; row < 3; ++row) {
      const int y = ground + 9 + row * 9;
      hline(image, 0, 319, y, 0);
      for (int x = 0; x < 320; ++x) {
        if (((shift + x + row * 13) % 30 + 30) % 30 == 0) vline(image, x, y - 8, y, 0);
      }
    }
    if (area >= 2) {
      // The dragon's lair: bones and its hoard.
      along(camera, 90, 30, 10, 320, [&](int x, std::int64_t i) {
        ellipse(image, x, ground + 4, 8, 3, EMBER);
        disc(image, x + 5, ground + 2, 2 + hash_range(i, 5, 2), EMBER);
      });
    }
    // Embers blow past on the wind.
    weather(30, tick, 320, ground - 10, 1, -6, 71 + area, [&](int x, int y, int k) {
      image.set(x, y, k % 4 == 0 ? DRAGON_LIGHT : EMBER);
      image.set(x + 1, y, EMBER);
    });
  }

 private:
  LevelLook look_;
};

}  // namespace

BuiltScene build_dragon_tower() {
  const DragonArt art;
  Runner runner(art, "r44");
  runner.title_card(30, false);
  runner.run(10);
  runner.decision(Move::up);
  runner.run(6);
  runner.decision(Move::down);
  runner.run(6);
  runner.decision(Move::fire);
  runner.run(6);
  runner.bonus_gem();
  runner.run(6);
  runner.decision(Move::right);
  runner.compact_window();
  runner.run(6);
  runner.decision(Move::up, true);
  runner.run(6);
  // The roof, where the dragon waits.
  runner.select_death_scene_2();
  runner.next_area();
  runner.set_flyer(FlyerStyle::fireball, {DRAGON, EMBER, 15, 15});
  runner.run(6);
  runner.decision(Move::down);
  runner.run(6);
  runner.decision(Move::up);
  runner.run(6);
  runner.set_foe(FoeStyle::dragon, {0, DRAGON, DRAGON_LIGHT, 15});
  runner.decision(Move::fire);
  runner.run(10);
  runner.finish(2000);
  const LevelResult result = runner.result();
  return BuiltScene{"r44", result.script_text, result.stream, result.chunks, result.errors};
}

}  // namespace flipbook::authoring::demo
