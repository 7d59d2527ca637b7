// Level 7, "r32": the Misty Swamp. Rain pours over black water and dead
// trees, crows dive and frogs the size of Pip hop out of the reeds. At the
// old well a will-o'-the-wisp shows Pip the swamp's edge again: by then the
// stream window has moved on, so the rewind (SKIP_FRAMES 0) loads the
// stream's start from the file again.
#include <cmath>

#include "authoring/demo/levels.h"
#include "authoring/demo/runner.h"
#include "authoring/demo/scenery.h"

namespace flipbook::authoring::demo {

namespace {

enum : std::uint8_t {
  WISP = 1,
  SKY = 2,
  CLOUD = 3,
  FAR_TREES = 4,
  MUD = 5,
  REED = 6,
  TREE = 7,
  WATER = 8,
  RAIN = 9,
  MOSS = 10,
};

class SwampArt final : public LevelArt {
 public:
  SwampArt() {
    look_.name = "MISTY SWAMP";
    look_.number = 7;
    look_.palette = {ega(0, 0, 0),
                     ega(1, 3, 2),
                     ega(0, 1, 1),
                     ega(1, 1, 2),
                     ega(0, 1, 0),
                     ega(1, 1, 0),
                     ega(1, 2, 0),
                     ega(1, 0, 0),
                     ega(0, 0, 1),
                     ega(1, 2, 3),
                     ega(0, 2, 1),
                     0,
                     0,
                     0,
                     0,
                     0,
                     0};
    look_.speed = 7;
    look_.points = 220;
    look_.min_window = 15;
    look_.draw_as_is = S3_M2;
    look_.capture = S3_M0;
    look_.new_area = S0_M1;
    look_.methods = {anim::FrameMethod::METHOD_CELLS_VERTICAL, anim::FrameMethod::METHOD_COLUMN_PIXELS,
                     anim::FrameMethod::METHOD_COLUMN_PLANES};
    look_.ground_edge = {TREE, MUD, MOSS, 15};
    look_.door_frame = {TREE, MUD, MOSS, 15};
    look_.door_light = {MOSS, WISP, 15, 15};
    look_.gem = {FAR_TREES, WISP, 15, 15};
    look_.flag = {TREE, 13, WISP, 15};
    look_.roller = RollerStyle::log;
    look_.roller_shades = {TREE, MUD, MOSS, 15};
    look_.roller_speed = 3;
    look_.flyer = FlyerStyle::bird;
    look_.flyer_shades = {0, CLOUD, RAIN, 15};
    look_.flyer_speed = 6;
    look_.foe = FoeStyle::frog;
    look_.foe_shades = {FAR_TREES, MOSS, REED, 15};
    look_.foe_speed = 1;
  }
  const LevelLook& look() const override { return look_; }

  void scenery(Image& image, double camera, int, int area) const override {
    const int ground = look_.ground_y;
    vertical_gradient(image, 0, 150, {SKY, CLOUD, SKY});
    hills(image, area * 250.0, 128, 34, 23, 7, FAR_TREES, SKY, 5, CLEAR);
    // Dead trees stand in the still water under the mist; reeds pass by.
    along(area * 800.0, 110, 60, 30, 320, [&](int x, std::int64_t i) {
      const int h = 60 + hash_range(i, 3, 30);
      thick_line(image, x, ground - 20, x + 3, ground - 20 - h, 3, TREE);
      thick_line(image, x + 2, ground - 20 - h * 2 / 3, x + 20, ground - 24 - h, 1.5, TREE);
      thick_line(image, x + 1, ground - 20 - h / 2, x - 16, ground - 30 - h / 2 - hash_range(i, 4, 12), 1.5, TREE);
    });
    fill_rect(image, 0, ground - 20, 320, 14, WATER);
    if (area == 0 && camera < 500) {
      // The swamp's edge: an old signpost with a skull, where the level
      // begins, which the will-o'-the-wisp's vision shows again.
      const int post = static_cast<int>(std::lround(150 - camera));
      fill_rect(image, post - 2, ground - 46, 5, 46, TREE);
      fill_rect(image, post - 16, ground - 52, 32, 16, MUD);
      frame_rect(image, post - 16, ground - 52, 32, 16, TREE);
      disc(image, post, ground - 45, 5, 15);
      fill_rect(image, post - 3, ground - 46, 2, 2, 0);
      fill_rect(image, post + 1, ground - 46, 2, 2, 0);
    }
    for (int x = 0; x < 320; x += 3) image.set(x, ground - 16 + (x / 3) % 2 * 5, CLOUD);
    fill_rect(image, 0, ground - 6, 320, 200 - ground + 6, MUD);
    hline(image, 0, 319, ground - 6, MOSS);
    along(camera, 131, 40, 6, 320, [&](int x, std::int64_t i) {
      const int h = 6 + hash_range(i, 5, 8);
      line(image, x, ground - 6, x - 2, ground - 6 - h, REED);
      line(image, x + 3, ground - 6, x + 4, ground - 5 - h, REED);
    });
  }

  void foreground(Image& image, double, int tick, int area) const override {
    // The rain, in front of everything.
    weather(7, tick, 320, 200, 9, -2, 17 + area, [&](int x, int y, int) {
      image.set(x, y, RAIN);
      image.set(x, y + 1, RAIN);
      image.set(x - 1, y + 3, RAIN);
    });
  }

 private:
  LevelLook look_;
};

}  // namespace

BuiltScene build_swamp() {
  const SwampArt art;
  Runner runner(art, "r32");
  runner.title_card(26, false);
  runner.run(14);
  runner.decision(Move::up);
  runner.run(4);
  runner.decision(Move::down);
  runner.run(4);
  runner.decision(Move::fire);
  runner.run(4);
  runner.decision(Move::right);
  runner.run(4);
  runner.decision(Move::up, true);
  runner.run(4);
  runner.vision(16);
  runner.run(4);
  runner.decision(Move::down);
  runner.run(4);
  runner.decision(Move::fire);
  runner.run(4);
  runner.finish(1200);
  const LevelResult result = runner.result();
  return BuiltScene{"r32", result.script_text, result.stream, result.chunks, result.errors};
}

}  // namespace flipbook::authoring::demo
