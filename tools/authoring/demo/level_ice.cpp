// Level 5, "r24": the Ice Cavern. Snow falls through a blue cavern hung with
// icicles; snowballs roll, ice spirits swoop and snowmen stand guard. Behind
// the first door lies a frozen lake: from there a lost life plays the
// level's second death scene (SELECT_DEATH_SCENE_2), Pip falling through
// the ice.
#include <cmath>

#include "authoring/demo/levels.h"
#include "authoring/demo/runner.h"
#include "authoring/demo/scenery.h"

namespace flipbook::authoring::demo {

namespace {

// These are positions in the palette list set by the constructor, so both must be reordered
// together. FROST and ICE_LIGHT have the same colour but separate entries, so changing one leaves
// the other as it is.
enum : std::uint8_t {
  FROST = 1,
  DEEP = 2,
  BLUE = 3,
  ICE = 4,
  ICE_LIGHT = 5,
  SNOW = 6,
  ICE_DARK = 7,
  LAKE = 8,
  LAKE_LIGHT = 9,
  GLOW = 10,
};

// One palette serves all the stretches, as area_palette is not overridden here; the frozen lake
// differs only in what scenery draws.
class IceArt final : public LevelArt {
 public:
  IceArt() {
    look_.name = "ICE CAVERN";
    look_.number = 5;
    look_.palette = {ega(0, 0, 0),
                     ega(2, 3, 3),
                     ega(0, 0, 1),
                     ega(0, 1, 2),
                     ega(1, 2, 3),
                     ega(2, 3, 3),
                     ega(3, 3, 3),
                     ega(0, 1, 1),
                     ega(0, 1, 3),
                     ega(1, 3, 3),
                     ega(1, 1, 3),
                     0,
                     0,
                     0,
                     0,
                     0,
                     0};
    look_.speed = 7;
    look_.points = 180;
    look_.min_window = 16;
    look_.draw_as_is = S2_M3;
    look_.capture = S2_M0;
    look_.new_area = S0_M1;
    look_.ground_edge = {ICE_DARK, ICE, ICE_LIGHT, 15};
    look_.door_frame = {ICE_DARK, ICE, ICE_LIGHT, 15};
    look_.door_light = {GLOW, ICE_LIGHT, 15, 15};
    look_.gem = {BLUE, GLOW, 15, FROST};
    look_.flag = {ICE_DARK, 13, SNOW, 15};
    look_.roller = RollerStyle::snowball;
    look_.roller_shades = {ICE, ICE_LIGHT, SNOW, 15};
    look_.roller_radius = 12;
    look_.roller_speed = 3;
    look_.flyer = FlyerStyle::ghost;
    look_.flyer_shades = {ICE, ICE_LIGHT, ICE_LIGHT, 15};
    look_.flyer_speed = 4;
    look_.foe = FoeStyle::snowman;
    look_.foe_shades = {ICE_DARK, ICE, ICE_LIGHT, SNOW};
    look_.foe_speed = 1;
  }
  const LevelLook& look() const override { return look_; }

  void scenery(Image& image, double camera, int tick, int area) const override {
    const int ground = look_.ground_y;
    vertical_gradient(image, 0, ground, {DEEP, BLUE, ICE_DARK});
    for (int k = 0; k < 16; ++k) {
      // Position and length depend on k alone, so the icicles are the same in every frame and
      // area. For k = 1, x is 27 and the length 21; for k = 2, they are 45 and 28.
      const int x = k * 20 + (k * 7) % 9;
      const int len = 14 + (k * 37) % 30;
      polygon(image, {{x - 6, 0}, {x + 6, 0}, {x, len}}, ICE);
      // The shortest icicle is 14 rows long, so the highlight always has a positive length, ending
      // at row 6 or lower.
      vline(image, x - 2, 0, len - 8, ICE_LIGHT);
    }
    // Ice pillars stand in the blue.
    along(area * 500.0, 160, 50, 20, 320, [&](int x, std::int64_t i) {
      // The pillars are placed from the area instead of the camera, so they stay put while the
      // ground scrolls and are rearranged behind a door.
      const int w = 10 + hash_range(i, 6, 10);
      // Reaches down to the ground line; the floor drawn next covers its last four rows, so the
      // pillar seems to stand in the ice or snow.
      fill_rect(image, x - w / 2, 40, w, ground - 40, ICE_DARK);
      vline(image, x - w / 2 + 2, 44, ground - 4, ICE);
      polygon(image, {{x - w / 2, 40}, {x + w / 2, 40}, {x, 28}}, ICE_DARK);
    });
    // Only area 1 is the lake. The stretch before it and any after it take the snow branch.
    if (area == 1) {
      // The frozen lake: a sheet of ice with the cavern mirrored in it.
      fill_rect(image, 0, ground - 4, 320, 200 - ground + 4, LAKE);
      along(camera, 97, 30, 12, 320, [&](int x, std::int64_t i) {
        // The two ends use different hash arguments, 9 and 10, so the cracks slope by differing
        // amounts. Both derive from i, which keeps a crack's shape steady as it scrolls.
        line(image, x, ground + 4 + hash_range(i, 9, 20), x + 9, ground + 6 + hash_range(i, 10, 20), LAKE_LIGHT);
      });
    } else {
      fill_rect(image, 0, ground - 4, 320, 200 - ground + 4, SNOW);
      along(camera, 101, 40, 8, 320,
            [&](int x, std::int64_t i) { ellipse(image, x, ground + 8 + hash_range(i, 11, 14), 6, 1.5, ICE_LIGHT); });
    }
    // Drawn after both branches because it lies on the top row of either floor, which would
    // otherwise paint over it.
    hline(image, 0, 319, ground - 4, ICE_LIGHT);
    // Snow drifts down.
    weather(10, tick, 320, ground - 6, 2, -1, 51 + area, [&](int x, int y, int) { image.set(x, y, SNOW); });
  }

 private:
  LevelLook look_;
};

}  // namespace

BuiltScene build_ice() {
  const IceArt art;
  Runner runner(art, "r24");
  runner.title_card(26, true);
  runner.run(10);
  runner.decision(Move::up);
  runner.run(4);
  runner.decision(Move::down);
  runner.run(4);
  runner.decision(Move::fire);
  runner.run(4);
  runner.decision(Move::left);
  // Has to stay between this door and the next run, so that the frames on the lake already have
  // the second death scene. Further down, the first part of the lake would still play the other
  // one.
  runner.select_death_scene_2();
  runner.run(4);
  runner.decision(Move::up, true);
  runner.run(4);
  runner.decision(Move::down);
  runner.run(4);
  runner.decision(Move::fire);
  runner.run(4);
  // Closes the level before result() is read, so new moves belong above this call.
  runner.finish(1000);
  const LevelResult result = runner.result();
  return BuiltScene{"r24", result.script_text, result.stream, result.chunks, result.errors};
}

}  // namespace flipbook::authoring::demo
