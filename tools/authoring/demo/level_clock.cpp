// Level 6, "r28": the Clock Tower. Inside the tower's works: great gears
// turn behind the floorboards, a pendulum swings, saw blades fly. In the
// middle lies the Hall of Hours, where time runs in a loop: the first time
// through, the hall fades to white and Pip finds himself at its start again
// (a LOOP back to the hall's first frame, which the stream is sought back
// to); the second time, GOTO_UNLESS_COUNT lets him out.
#include <cmath>

#include "authoring/demo/levels.h"
#include "authoring/demo/runner.h"
#include "authoring/demo/scenery.h"

namespace flipbook::authoring::demo {

namespace {

constexpr double PI = 3.14159265358979323846;

enum : std::uint8_t {
  BRASS = 1,
  WALL = 2,
  WALL_DARK = 3,
  GEAR = 4,
  GEAR_LIGHT = 5,
  WOOD = 6,
  WOOD_DARK = 7,
  FACE = 8,
  HALL = 9,
  STEEL = 10,
};

void gear(Image& image, double cx, double cy, double r, double angle, int teeth, std::uint8_t colour,
          std::uint8_t light) {
  for (int k = 0; k < teeth; ++k) {
    const double a = angle + k * 2 * PI / teeth;
    thick_line(image, cx, cy, cx + (r + 3) * std::cos(a), cy + (r + 3) * std::sin(a), 2.5, colour);
  }
  disc(image, cx, cy, r, colour);
  ring(image, cx, cy, r * 0.7, 2, light);
  for (int k = 0; k < 4; ++k) {
    const double a = angle + k * PI / 2;
    thick_line(image, cx, cy, cx + r * 0.7 * std::cos(a), cy + r * 0.7 * std::sin(a), 1.5, light);
  }
  disc(image, cx, cy, r * 0.18, 0);
}

class ClockArt final : public LevelArt {
 public:
  ClockArt() {
    look_.name = "CLOCK TOWER";
    look_.number = 6;
    look_.palette = {ega(0, 0, 0),
                     ega(3, 3, 1),
                     ega(1, 0, 0),
                     ega(0, 0, 0),
                     ega(2, 1, 0),
                     ega(3, 2, 1),
                     ega(2, 1, 0),
                     ega(1, 0, 0),
                     ega(3, 3, 2),
                     ega(1, 0, 1),
                     ega(2, 2, 2),
                     0,
                     0,
                     0,
                     0,
                     0,
                     0};
    look_.speed = 7;
    look_.points = 200;
    look_.min_window = 15;
    look_.draw_as_is = S3_M1;
    look_.capture = S1_M0;
    look_.new_area = S0_M3;
    look_.ground_edge = {WOOD_DARK, WOOD, GEAR_LIGHT, 15};
    look_.door_frame = {WOOD_DARK, GEAR, GEAR_LIGHT, 15};
    look_.door_light = {BRASS, FACE, 15, 15};
    look_.gem = {GEAR, BRASS, 15, FACE};
    look_.flag = {WOOD_DARK, 13, BRASS, 15};
    look_.roller = RollerStyle::gear;
    look_.roller_shades = {WOOD_DARK, STEEL, GEAR_LIGHT, 15};
    look_.roller_speed = 3;
    look_.flyer = FlyerStyle::saw;
    look_.flyer_shades = {WALL_DARK, STEEL, 15, 15};
    look_.flyer_speed = 6;
    look_.foe = FoeStyle::robot;
    look_.foe_shades = {WALL_DARK, STEEL, BRASS, 15};
    look_.foe_speed = 1;
  }
  const LevelLook& look() const override { return look_; }

  void scenery(Image& image, double camera, int tick, int area) const override {
    const int ground = look_.ground_y;
    const bool hall = area == 1;
    fill(image, hall ? HALL : WALL);
    for (int y = 0; y < ground; y += 12) hline(image, 0, 319, y, WALL_DARK);
    // Gears turn in place behind the works.
    // They click round a tooth at a time, every fourth frame.
    const int click = tick / 4;
    gear(image, 60, 60, 30, click * 2 * PI / 12, 12, GEAR, GEAR_LIGHT);
    gear(image, 112, 36, 18, -click * 2 * PI / 8 + 0.1, 8, GEAR, GEAR_LIGHT);
    gear(image, 250, 80, 38, -click * 2 * PI / 14, 14, GEAR, GEAR_LIGHT);
    if (hall) {
      // The Hall of Hours: a great clock face whose hands race.
      disc(image, 170, 64, 40, FACE);
      ring(image, 170, 64, 40, 3, BRASS);
      for (int k = 0; k < 12; ++k) {
        const double a = k * PI / 6;
        disc(image, 170 + 33 * std::cos(a), 64 + 33 * std::sin(a), 2, WALL_DARK);
      }
      const double minute = (tick / 2) * 0.7;
      thick_line(image, 170, 64, 170 + 28 * std::sin(minute), 64 - 28 * std::cos(minute), 1.2, 0);
      thick_line(image, 170, 64, 170 + 18 * std::sin(minute / 12), 64 - 18 * std::cos(minute / 12), 2, 0);
    }
    // The pendulum.
    const double swing = 0.5 * std::sin(tick * 0.16);
    const double bob_x = 170 + 90 * std::sin(swing);
    const double bob_y = 10 + 90 * std::cos(swing);
    thick_line(image, 170, 10, bob_x, bob_y, 1, STEEL);
    disc(image, bob_x, bob_y, 9, BRASS);
    // Floorboards pass under Pip.
    fill_rect(image, 0, ground, 320, 200 - ground, WOOD);
    hline(image, 0, 319, ground, GEAR_LIGHT);
    for (int row = 0; row < 3; ++row) hline(image, 0, 319, ground + 9 + row * 9, WOOD_DARK);
    along(camera, 53, 0, 2, 320, [&](int x, std::int64_t i) {
      const int row = static_cast<int>(((i % 3) + 3) % 3);
      vline(image, x, ground + 1 + row * 9, ground + 8 + row * 9, WOOD_DARK);
    });
  }

 private:
  LevelLook look_;
};

}  // namespace

BuiltScene build_clock_tower() {
  const ClockArt art;
  Runner runner(art, "r28");
  runner.title_card(26, false);
  runner.run(8);
  runner.decision(Move::up);
  runner.run(6);
  runner.decision(Move::fire);
  runner.run(6);
  // The Hall of Hours, played twice.
  runner.begin_looped_stretch();
  runner.run(6);
  runner.decision(Move::down);
  runner.run(6);
  runner.decision(Move::up);
  runner.run(6);
  runner.end_looped_stretch(10);
  runner.next_area();
  runner.run(6);
  runner.decision(Move::right);
  runner.run(6);
  runner.decision(Move::up, true);
  runner.run(6);
  runner.finish(1100);
  const LevelResult result = runner.result();
  return BuiltScene{"r28", result.script_text, result.stream, result.chunks, result.errors};
}

}  // namespace flipbook::authoring::demo
