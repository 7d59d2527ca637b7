// Level 4, "r20": the Desert Dunes. From the noon heat to sunset across
// three stretches of sand: each door leads on to a later hour, and the
// palette changes with it. Tumbleweeds, vultures and scorpions; the frames
// are shown with SHOW_NEXT_FRAME_ALT.
#include <cmath>

#include "authoring/demo/levels.h"
#include "authoring/demo/runner.h"
#include "authoring/demo/scenery.h"

namespace flipbook::authoring::demo {

namespace {

// Each value is an index into the lists in desert_palette, so the order here must match the order
// of the ega() entries there: SAND = 6 picks the seventh entry. Index 0 is black. The bare 13 and
// 15 used below have no name here, and those entries stay 0.
enum : std::uint8_t {
  SUN = 1,
  SKY_HIGH = 2,
  SKY_LOW = 3,
  FAR_DUNE = 4,
  DUNE = 5,
  SAND = 6,
  SAND_DARK = 7,
  CACTUS = 8,
  CACTUS_DARK = 9,
  STONE = 10,
};

// The same scene at noon, in the afternoon and at sunset.
platform::Palette desert_palette(int area) {
  switch (area) {
    case 0:
      return {ega(0, 0, 0),
              ega(3, 3, 3),
              ega(1, 2, 3),
              ega(1, 3, 3),
              ega(3, 2, 1),
              ega(3, 3, 1),
              ega(3, 3, 2),
              ega(2, 2, 1),
              ega(0, 2, 0),
              ega(0, 1, 0),
              ega(2, 2, 2),
              0,
              0,
              0,
              0,
              0,
              0};
    case 1:
      return {ega(0, 0, 0),
              ega(3, 3, 1),
              ega(1, 1, 3),
              ega(3, 2, 2),
              ega(2, 1, 1),
              ega(3, 2, 1),
              ega(3, 3, 1),
              ega(2, 1, 0),
              ega(0, 2, 0),
              ega(0, 1, 0),
              ega(2, 1, 1),
              0,
              0,
              0,
              0,
              0,
              0};
    // Area 2 lands here, as would an index outside 0 and 1, so a fourth stretch would keep the
    // sunset colours until it gets a case of its own.
    default:
      return {ega(0, 0, 0),
              ega(3, 2, 0),
              ega(1, 0, 2),
              ega(3, 1, 1),
              ega(1, 0, 1),
              ega(2, 1, 1),
              ega(3, 2, 1),
              ega(1, 0, 0),
              ega(0, 1, 0),
              ega(0, 0, 0),
              ega(1, 1, 1),
              0,
              0,
              0,
              0,
              0,
              0};
  }
}

// The look is filled in once by the constructor and then only read. What differs between stretches
// comes from the area argument, so one const object serves the whole level.
class DesertArt final : public LevelArt {
 public:
  DesertArt() {
    look_.name = "DESERT DUNES";
    look_.number = 4;
    // Holds the noon colours only; the later hours are reached through area_palette, which calls
    // the same function with the current area.
    look_.palette = desert_palette(0);
    look_.speed = 7;
    look_.points = 160;
    look_.min_window = 16;
    look_.draw_as_is = S2_M2;
    look_.capture = S1_M0;
    look_.new_area = S0_M3;
    look_.frame_command = FrameCommand::show_alt;
    look_.methods = {anim::FrameMethod::METHOD_CELLS_VERTICAL, anim::FrameMethod::METHOD_CELLS_HORIZONTAL,
                     anim::FrameMethod::METHOD_COLUMN_PIXELS};
    look_.ground_edge = {SAND_DARK, SAND, DUNE, 15};
    look_.door_frame = {SAND_DARK, STONE, SAND, 15};
    look_.door_light = {SKY_LOW, SUN, 15, 15};
    look_.gem = {CACTUS_DARK, CACTUS, 15, SUN};
    look_.flag = {SAND_DARK, 13, SUN, 15};
    look_.roller = RollerStyle::tumbleweed;
    look_.roller_shades = {SAND_DARK, FAR_DUNE, DUNE, 15};
    look_.roller_radius = 12;
    look_.roller_speed = 3;
    look_.flyer = FlyerStyle::bird;
    look_.flyer_shades = {SAND_DARK, STONE, 15, 15};
    look_.flyer_speed = 5;
    look_.foe = FoeStyle::scorpion;
    look_.foe_shades = {SAND_DARK, FAR_DUNE, DUNE, 15};
    look_.foe_speed = 2;
  }
  const LevelLook& look() const override { return look_; }
  // The second argument is unnamed because the colours depend on the area alone and stay the same
  // for as long as a stretch lasts.
  platform::Palette area_palette(int area, int) const override { return desert_palette(area); }

  void scenery(Image& image, double camera, int, int area) const override {
    const int ground = look_.ground_y;
    vertical_gradient(image, 0, 150, {SKY_HIGH, SKY_HIGH, SKY_LOW});
    // The sun sinks from one stretch to the next.
    const int sun_y = 26 + area * 34;
    disc(image, 70 + area * 40, sun_y, 15 + area * 3, SUN);
    // Pyramids far away, the dunes slowly, the sand and its cacti fast.
    for (int k = 0; k < 3; ++k) {
      // The camera plays no part, so the pyramids stand still within a stretch and jump 60 pixels
      // left at the next one. In area 0 the peaks are at x = 170, 220 and 270, with heights 34, 26
      // and 18.
      const int px = 170 + k * 50 - area * 60;
      const int h = 34 - k * 8;
      polygon(image, {{px - h, 110}, {px, 110 - h}, {px + h, 110}}, FAR_DUNE);
      // Paints the right-hand face over the full triangle drawn just before. For h = 34 its base
      // runs from px + 11 to px + 34.
      polygon(image, {{px, 110 - h}, {px + h, 110}, {px + h / 3, 110}}, STONE);
    }
    // Rounding down to an even number makes the layer move in steps of two: cameras 100 and 149
    // both give an offset of 4, and 150 gives 6. Between steps the dunes add no change to the
    // frame. The area term shows another part of the dunes in each stretch.
    hills(image, std::floor(camera * 0.04 / 2) * 2 + area * 400, 136, 30, 53, 19, FAR_DUNE, SKY_LOW, 3, CLEAR);
    hills(image, std::floor(camera * 0.12 / 2) * 2 + area * 600, 160, 24, 41, 15, DUNE, SAND, 6, SAND);
    // Starts six rows above the ground line and ends at row 200 whatever ground is, covering the
    // feet of the dunes.
    fill_rect(image, 0, ground - 6, 320, 200 - ground + 6, SAND);
    along(camera, 61, 30, 6, 320, [&](int x, std::int64_t i) {
      // Length and depth come from the item number i, not from x, so a ripple keeps its shape
      // while it scrolls.
      hline(image, x, x + 6 + hash_range(i, 2, 6), ground + 6 + hash_range(i, 3, 16), SAND_DARK);
    });
    along(camera, 230, 70, 16, 320, [&](int x, std::int64_t i) {
      // The arms are measured from the top of the trunk and reach 18 rows below it, so the minimum
      // height of 22 keeps them clear of the sand.
      const int h = 22 + hash_range(i, 4, 14);
      const int base = ground - 4;
      fill_rect(image, x - 3, base - h, 7, h, CACTUS);
      vline(image, x - 3, base - h, base, CACTUS_DARK);
      fill_rect(image, x - 10, base - h + 8, 4, 10, CACTUS);
      fill_rect(image, x - 10, base - h + 16, 8, 3, CACTUS);
      fill_rect(image, x + 6, base - h + 4, 4, 9, CACTUS);
      fill_rect(image, x + 3, base - h + 11, 7, 3, CACTUS);
    });
  }

 private:
  LevelLook look_;
};

}  // namespace

BuiltScene build_desert() {
  // Declared before the runner, so it is destroyed after it.
  const DesertArt art;
  Runner runner(art, "r20");
  runner.title_card(26, false);
  runner.run(10);
  runner.decision(Move::up);
  runner.run(4);
  runner.decision(Move::fire);
  runner.run(4);
  runner.decision(Move::down);
  runner.run(4);
  runner.decision(Move::right);
  runner.run(4);
  runner.decision(Move::up, true);
  runner.run(4);
  runner.bonus_gem();
  runner.run(4);
  runner.decision(Move::left);
  runner.run(4);
  runner.decision(Move::fire);
  runner.run(4);
  runner.decision(Move::down);
  runner.run(4);
  runner.finish(900);
  const LevelResult result = runner.result();
  // Errors are handed on, not checked here. The scene name repeats the one given to the runner, so
  // change both together.
  return BuiltScene{"r20", result.script_text, result.stream, result.chunks, result.errors};
}

}  // namespace flipbook::authoring::demo
