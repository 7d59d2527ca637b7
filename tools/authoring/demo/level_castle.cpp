// Level 3, "r16": the Moonlit Castle. Along the battlements at night under
// a full moon: the wall's crenels and bricks rush past, torches flicker,
// bats circle the towers and a storm flashes now and then (palette chunks).
// Guards and barrels, arrows from the towers, gaps in the wall. Its stream
// is the second longest: on the floppy set it is cut into three part files.
#include <cmath>

#include "authoring/demo/levels.h"
#include "authoring/demo/runner.h"
#include "authoring/demo/scenery.h"

namespace flipbook::authoring::demo {

namespace {

// These numbers are positions in castle_palette, so the two lists must keep the same order. Index
// 0 and 11 to 15 are left to the hero's colours.
enum : std::uint8_t {
  MOON = 1,
  NIGHT = 2,
  DUSK = 3,
  FAR = 4,
  STONE = 5,
  STONE_LIGHT = 6,
  STONE_DARK = 7,
  FLAME = 8,
  FLAME_CORE = 9,
  WINDOW = 10,
};

// Entries 11 to 15 stay 0 here; set_hero_colours is the function that fills them. The gun levels
// are packed by ega: FLAME, ega(3, 1, 0), becomes 0x34.
platform::Palette castle_palette() {
  return {ega(0, 0, 0),
          ega(3, 3, 2),
          ega(0, 0, 1),
          ega(1, 0, 2),
          ega(0, 0, 2),
          ega(1, 1, 2),
          ega(2, 2, 2),
          ega(1, 1, 1),
          ega(3, 1, 0),
          ega(3, 3, 1),
          ega(3, 2, 0),
          0,
          0,
          0,
          0,
          0,
          0};
}

// Lightning: the night sky and the stones flash pale.
platform::Palette lightning_palette() {
  // Starting from the normal palette keeps the moon, flames and windows unchanged; only the
  // entries set below flash, without redrawing a pixel.
  platform::Palette p = castle_palette();
  p[NIGHT] = ega(2, 2, 3);
  p[DUSK] = ega(3, 3, 3);
  p[FAR] = ega(1, 1, 3);
  p[STONE] = ega(2, 2, 3);
  p[STONE_DARK] = ega(2, 2, 2);
  return p;
}

// The constructor settles the level's look, and scenery only reads it. The backdrop follows from
// camera, tick and area alone, with no state carried from frame to frame.
class CastleArt final : public LevelArt {
 public:
  CastleArt() {
    look_.name = "MOONLIT CASTLE";
    look_.number = 3;
    look_.palette = castle_palette();
    look_.speed = 7;
    look_.points = 140;
    look_.min_window = 17;
    look_.draw_as_is = S2_M1;
    look_.capture = S3_M0;
    look_.new_area = S0_M1;
    // The shade lists hold palette indices, not EGA values, so whatever is drawn with the stone
    // entries flashes with the lightning. 13 and 15 are the hero's red and white.
    look_.ground_edge = {STONE_DARK, STONE, STONE_LIGHT, 15};
    look_.door_frame = {STONE_DARK, STONE, STONE_LIGHT, 15};
    look_.door_light = {FLAME, WINDOW, FLAME_CORE, 15};
    look_.gem = {DUSK, FAR, 15, MOON};
    look_.flag = {STONE_DARK, 13, MOON, 15};
    look_.roller = RollerStyle::barrel;
    look_.roller_shades = {STONE_DARK, FLAME, WINDOW, 15};
    look_.roller_speed = 2;
    look_.flyer = FlyerStyle::arrow;
    look_.flyer_shades = {STONE_DARK, STONE_LIGHT, 15, 15};
    look_.flyer_speed = 6;
    look_.foe = FoeStyle::knight;
    look_.foe_shades = {STONE_DARK, STONE, STONE_LIGHT, 13};
    look_.foe_speed = 1;
  }
  const LevelLook& look() const override { return look_; }

  // Paints from back to front, so the order of the blocks is their depth. Sky and mountains ignore
  // the camera, the towers follow 0.12 of it and the wall all of it, which gives the sense of
  // distance.
  void scenery(Image& image, double camera, int tick, int area) const override {
    const int ground = look_.ground_y;
    // NIGHT is listed twice to keep rows 0 to 65 solid; the blend towards DUSK happens in the rows
    // below.
    vertical_gradient(image, 0, 130, {NIGHT, NIGHT, DUSK});
    // Star places depend on the index alone, so the stars hold still. They come before the moon so
    // that it covers those behind it.
    for (int i = 0; i < 60; ++i) image.set(hash_range(i, 21, 320), hash_range(i, 22, 90), i % 5 == 0 ? 15 : MOON);
    disc(image, 252, 34, 16, MOON);
    disc(image, 246, 30, 4, STONE_LIGHT);
    disc(image, 257, 40, 3, STONE_LIGHT);
    // Mountains far off stand still; the towers of the keep pass slowly.
    hills(image, 100.0 * area, 132, 50, 31, 11, FAR, NIGHT, 6, CLEAR);
    // The towers move in steps of two pixels: cameras 100 and 110 both give 12, and 117 gives 14.
    // The area term brings other towers into view after a change of area.
    const double towers = std::floor(camera * 0.12 / 2) * 2 + area * 700;
    along(towers, 150, 60, 30, 320, [&](int x, std::int64_t i) {
      // The height comes from the tower's index and not from x, so a tower keeps its shape as it
      // crosses the screen.
      const int h = 50 + hash_range(i, 4, 40);
      const int top = 150 - h;
      fill_rect(image, x - 14, top, 28, h, STONE_DARK);
      for (int k = 0; k < 4; ++k) fill_rect(image, x - 14 + k * 8, top - 5, 5, 5, STONE_DARK);
      // polygon leaves out its lowest row, so the roof ends just above the battlements.
      polygon(image, {{x - 16, top - 5}, {x + 16, top - 5}, {x, top - 30}}, DUSK);
      // Each window is dark for 6 ticks in 30, and neighbours take turns: tower 0 during ticks 0
      // to 5, tower 4 during ticks 6 to 11.
      const bool lit = ((tick / 6 + i) % 5) != 0;
      fill_rect(image, x - 3, top + 12, 6, 9, lit ? WINDOW : 0);
    });
    // Bats round the towers.
    for (int b = 0; b < 5; ++b) {
      const double a = tick * 0.09 + b * 1.3;
      const int bx = static_cast<int>(60 + b * 50 + 24 * std::cos(a));
      const int by = static_cast<int>(60 + (b % 3) * 12 + 10 * std::sin(a * 1.7));
      // Wings are up for two ticks and down for two; adding b keeps the bats from flapping in
      // unison.
      const int up = (tick + b) % 4 < 2 ? -3 : 1;
      line(image, bx - 5, by + up, bx, by, 0);
      line(image, bx, by, bx + 5, by + up, 0);
    }
    // The wall: crenels above the walkway behind Pip, bricks below it.
    const std::int64_t shift = static_cast<std::int64_t>(std::floor(camera));
    fill_rect(image, 0, ground - 34, 320, 34, STONE);
    for (int x = 0; x < 320; ++x) {
      const std::int64_t wx = shift + x;
      // The second modulo keeps the result within 0 to 63 for negative columns too: -1 gives 63.
      // Columns 0 to 39 are a stone block and 40 to 63 a gap, painted DUSK over whatever lies
      // behind.
      const int m = static_cast<int>(((wx % 64) + 64) % 64);
      if (m >= 40) vline(image, x, ground - 34, ground - 22, DUSK);
      if (m == 0 || m == 39) vline(image, x, ground - 34, ground - 22, STONE_DARK);
    }
    hline(image, 0, 319, ground - 22, STONE_DARK);
    fill_rect(image, 0, ground, 320, 200 - ground, STONE_DARK);
    for (int row = 0; row < 2; ++row) {
      const int y = ground + 2 + row * 7;
      hline(image, 0, 319, y + 6, 0);
      for (int x = 0; x < 320; ++x) {
        // The second row is shifted by 11 of the 24 columns so that joints do not line up: at
        // shift 0 they fall on x = 0 and 24 in the first row, 13 and 37 in the second.
        const std::int64_t wx = shift + x + row * 11;
        if (((wx % 24) + 24) % 24 == 0) vline(image, x, y, y + 5, 0);
      }
    }
    hline(image, 0, 319, ground, STONE_LIGHT);
    // Torches on the wall, flickering every other frame.
    along(camera, 120, 0, 10, 320, [&](int x, std::int64_t) {
      fill_rect(image, x - 1, ground - 16, 3, 8, STONE_DARK);
      const int flick = tick % 2;
      // On odd ticks the centre rises by one pixel and the radius grows by one, so the flame leaps
      // upwards while its foot stays on the torch.
      disc(image, x, ground - 19 - flick, 3.5 + flick, FLAME);
      disc(image, x, ground - 18, 1.8, FLAME_CORE);
    });
  }

 private:
  LevelLook look_;
};

}  // namespace

// The calls set out the level in playing order, so moving one moves that event. The art is
// declared before the runner and so outlives it, and the result is read only after finish.
BuiltScene build_castle() {
  const CastleArt art;
  Runner runner(art, "r16");
  runner.title_card(30, false);
  runner.run(12);
  runner.decision(Move::up);
  runner.run(4);
  runner.flash(lightning_palette(), 2);
  runner.run(4);
  runner.decision(Move::down);
  runner.run(6);
  runner.decision(Move::fire);
  runner.run(6);
  runner.decision(Move::right);
  runner.compact_window();
  runner.run(6);
  runner.flash(lightning_palette(), 1);
  runner.run(3);
  runner.flash(lightning_palette(), 2);
  runner.run(4);
  runner.decision(Move::up, true);
  runner.run(6);
  runner.decision(Move::down);
  runner.run(6);
  runner.bonus_gem();
  runner.run(6);
  runner.decision(Move::fire);
  runner.run(6);
  runner.decision(Move::left);
  runner.run(8);
  runner.flash(lightning_palette(), 2);
  runner.run(4);
  runner.finish(800);
  const LevelResult result = runner.result();
  return BuiltScene{"r16", result.script_text, result.stream, result.chunks, result.errors};
}

}  // namespace flipbook::authoring::demo
