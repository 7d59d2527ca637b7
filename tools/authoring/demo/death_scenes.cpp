// The death scenes: a short close-up of Pip's mishap in the colours of the
// level, with a word in a speech bubble. They play unmirrored (MIRROR_OFF,
// and MIRROR_ON at the end, so that the level is replayed the way it was
// played), after the death jingle and the band transition to black.
#include <cmath>
#include <functional>

#include "authoring/demo/font.h"
#include "authoring/demo/hero.h"
#include "authoring/demo/levels.h"
#include "authoring/demo/obstacles.h"
#include "authoring/demo/scenery.h"
#include "authoring/demo/script_writer.h"

namespace flipbook::authoring::demo {

namespace {

// Full precision matters little here: each angle ends up rounded to a pixel by ix.
constexpr double PI = 3.14159265358979323846;
// Ticks run from 0 to 27, and the thresholds inside each gag are tuned to that length, so a change
// here shifts where every gag stands on its last frame.
constexpr int FRAMES = 28;
constexpr int HOLD = 12;
// The row Pip's feet stand on. Pictures are 200 rows high, which leaves 30 rows below it, hence
// the many fills of height 30 that start here.
constexpr int FLOOR_Y = 170;

// Each value selects one branch of death_frame; several levels share a gag and differ only in
// word, palette, backdrop and shades.
enum class Gag : std::uint8_t { knockout, squash, fall, sink, freeze, burn, swallow };

// All that tells one death scene from another: death_look fills it, and build turns it into script
// and stream.
struct DeathLook {
  std::string file;
  Gag gag = Gag::knockout;
  std::string word;
  // Backdrop and shades are drawn as indexes into this palette, so the three must be changed
  // together.
  platform::Palette palette{};
  // The close-up's backdrop; `tick` from 0.
  std::function<void(Image&, int)> backdrop;
  Shades thing{};  // the boulder, the ice, the mud, the monster
};

// Rounds to the nearest pixel with halves away from zero, so swings to the left and right come out
// the same size: 2.5 gives 3 and -2.5 gives -3.
int ix(double v) { return static_cast<int>(std::lround(v)); }

// The outline is just a larger ellipse in colour 0 with the white one on top. The tail is drawn
// after both, so it breaks through the outline and joins the white. The width follows the word,
// and x, y is the centre.
void bubble(Image& image, const std::string& word, int x, int y) {
  const int w = text_width(word, 2) + 12;
  ellipse(image, x, y, w / 2.0 + 2, 13, 0);
  ellipse(image, x, y, w / 2.0, 11, HERO_WHITE);
  polygon(image, {{x - 10, y + 8}, {x - 20, y + 22}, {x - 2, y + 10}}, HERO_WHITE);
  draw_text_centred(image, word, x, y - 6, TextStyle{2, HERO_RED, CLEAR, CLEAR});
}

// Three stars a third of a turn apart on an ellipse 22 wide and 7 high to each side of the centre,
// which reads as a ring seen from the side. At half a radian a tick, one round takes between 12
// and 13 ticks.
void circling_stars(Image& image, int cx, int cy, int tick) {
  for (int k = 0; k < 3; ++k) {
    const double a = tick * 0.5 + k * 2 * PI / 3;
    const int sx = ix(cx + 22 * std::cos(a));
    const int sy = ix(cy + 7 * std::sin(a));
    hline(image, sx - 3, sx + 3, sy, HERO_GOLD);
    vline(image, sx, sy - 3, sy + 3, HERO_GOLD);
    image.set(sx, sy, HERO_WHITE);
  }
}

// Pip drawn into a sprite of his own, so it can be squashed or cut.
Image hero_sprite(const HeroLook& look, int& feet_x, int& feet_y) {
  // The feet sit at 60, 130, leaving ten rows below them. Callers get that point back and place
  // the sprite by it, so the sprite can change size or sink without losing its footing.
  Image sprite(120, 140);
  feet_x = 60;
  feet_y = 130;
  paint_hero(sprite, look, feet_x, feet_y);
  return sprite;
}

// Paints one frame from nothing: backdrop, then the gag, then the speech bubble on top. All motion
// is worked out from t, so no frame needs the one before it.
Picture death_frame(const DeathLook& look, int t) {
  Image image(320, 200, 0);
  look.backdrop(image, t);
  HeroLook pip;
  pip.scale = 2;
  const int x = 160;
  switch (look.gag) {
    case Gag::knockout: {
      // Pip comes in from the right with a small hop: x 200 and y 170 at tick 0, x 180 and y 160
      // at tick 4, x 165 at tick 7, so that the fall at tick 8 picks up at x 160.
      if (t < 8) {
        pip.action = HeroAction::stumble;
        pip.phase = t;
        paint_hero(image, pip, x + 40 - t * 5, FLOOR_Y - ix(10 * std::sin(t * PI / 8)));
      } else if (t < 12) {
        pip.action = HeroAction::fall;
        pip.phase = t;
        paint_hero(image, pip, x, FLOOR_Y);
      } else {
        pip.action = HeroAction::dizzy;
        pip.phase = t;
        paint_hero(image, pip, x, FLOOR_Y);
        circling_stars(image, x + 4, FLOOR_Y - 50, t);
      }
      break;
    }
    case Gag::squash: {
      // Something heavy drops on Pip and leaves him flat and dizzy.
      const int drop_y = std::min(FLOOR_Y - 24, -40 + t * 18);
      // The weight is painted at drop_y + 24, which is 146 at tick 9 when Pip goes flat. The cap
      // on drop_y stops it at exactly FLOOR_Y from tick 11 on.
      if (t < 9) {
        pip.action = HeroAction::stand;
        pip.phase = t;
        paint_hero(image, pip, x, FLOOR_Y);
      } else {
        int fx = 0;
        int fy = 0;
        pip.action = HeroAction::dizzy;
        pip.phase = t;
        const Image sprite = hero_sprite(pip, fx, fy);
        // Squashed to a third of his height, then springing back a little.
        const double keep = t < 14 ? 0.35 : std::min(1.0, 0.35 + (t - 14) * 0.05);
        for (int sy = 0; sy < sprite.height(); ++sy) {
          for (int sx = 0; sx < sprite.width(); ++sx) {
            const std::uint8_t c = sprite.at(sx, sy);
            // Untouched sprite pixels must be skipped, or the squashed copy would wipe a rectangle
            // out of the backdrop.
            if (c == CLEAR) continue;
            // Rows are scaled by their height above the feet, so the feet stay put: at 0.35 a row
            // 100 above them lands 35 above the floor. Where several rows fall on one, the lowest
            // wins; keep never exceeds 1, so no gaps open up.
            const int ty = FLOOR_Y - ix((fy - sy) * keep);
            image.set(x - fx + sx, ty, c);
          }
        }
        // The stars come down and go up with his head, 21 rows above the floor at 0.35. Since keep
        // grows by 0.05 a tick, he is back at full height on the last tick, 27.
        if (t >= 14) circling_stars(image, x, FLOOR_Y - ix(60 * keep), t);
      }
      // Once Pip springs back, the weight rolls off to the right, 9 pixels a tick, reaching x 277
      // on the last frame.
      const int bx = t < 14 ? x : x + (t - 14) * 9;
      paint_roller(image, RollerStyle::boulder, look.thing, bx, t < 14 ? drop_y + 24 : FLOOR_Y, 22, t < 14 ? 0 : t);
      break;
    }
    case Gag::fall: {
      // Down a shaft: Pip tumbles past, smaller and smaller, then a puff.
      if (t < 18) {
        pip.action = HeroAction::fall;
        pip.phase = t;
        // The drop in size at tick 8 stands for distance; only scales 2 and 1 are used.
        pip.scale = t < 8 ? 2 : 1;
        // He falls 9 rows a tick, from 20 to 173 at tick 17, swaying up to 10 pixels to each side.
        paint_hero(image, pip, x + ix(10 * std::sin(t * 0.7)), 20 + t * 9);
      } else {
        // The burst gets its own clock, starting from 0 at tick 18.
        paint_burst(image, x, 182, t - 18, look.thing.light, HERO_WHITE);
      }
      break;
    }
    case Gag::sink: {
      // Sinking into sand, mud or water: the surface rises over Pip.
      int fx = 0;
      int fy = 0;
      pip.action = t < 10 ? HeroAction::stumble : HeroAction::fall;
      pip.phase = t;
      const Image sprite = hero_sprite(pip, fx, fy);
      // The sprite moves down 4 rows a tick, 88 at tick 22, and rests at 90.
      const int sink = std::min(90, t * 4);
      blit(image, sprite, x - fx, FLOOR_Y - fy + sink);
      // Painted after the sprite, from row 162 to the bottom, so that whatever has sunk below the
      // surface is hidden. The surface itself stays still; swapping this with the blit would leave
      // Pip in front of it.
      fill_rect(image, 0, FLOOR_Y - 8, 320, 200 - FLOOR_Y + 8, look.thing.mid);
      for (int k = 0; k < 6; ++k) {
        // The ripples drift right and wrap at 340, shifted by 10, so that each one enters from
        // beyond the left edge and leaves past the right one instead of popping up in view.
        const int wx = (k * 61 + t * 3) % 340 - 10;
        hline(image, wx, wx + 18, FLOOR_Y - 8 + (k % 3) * 6, look.thing.light);
      }
      // Three bubbles rise 4 rows a tick from row 158 and start again after 30 rows, each at a
      // different point of that climb.
      if (t > 20) {
        for (int k = 0; k < 3; ++k)
          ring(image, x - 10 + k * 12, FLOOR_Y - 12 - ((t * 4 + k * 9) % 30), 3, 1, look.thing.accent);
      }
      break;
    }
    case Gag::freeze: {
      pip.action = HeroAction::stumble;
      // The pose stops changing at tick 6, so Pip stands stiff while the ice goes on growing.
      pip.phase = std::min(t, 6);
      paint_hero(image, pip, x, FLOOR_Y);
      // Ice climbs 6 rows a tick from the floor and is full at 80 rows from tick 14.
      const int grow = std::min(80, t * 6);
      for (int yy = FLOOR_Y - grow; yy <= FLOOR_Y; ++yy) {
        for (int xx = x - 34; xx <= x + 34; ++xx) {
          // Only some pixels take the ice colour, so Pip still shows between them.
          if (bayer4(xx, yy) < 6) image.set(xx, yy, look.thing.light);
        }
      }
      // At tick 0 the block has no height yet, so it gets no edge or glint.
      if (grow > 0) {
        frame_rect(image, x - 35, FLOOR_Y - grow, 71, grow + 1, look.thing.accent);
        line(image, x - 28, FLOOR_Y - grow + 6, x - 12, FLOOR_Y - grow + 30, HERO_WHITE);
      }
      break;
    }
    case Gag::burn: {
      pip.action = t < 8 ? HeroAction::stumble : HeroAction::stand;
      pip.phase = t;
      // He turns black at tick 4, while the burst of ticks 0 to 5 is still drawn over him.
      pip.scorched = t >= 4;
      paint_hero(image, pip, x, FLOOR_Y);
      if (t < 6) paint_burst(image, x, FLOOR_Y - 50, t, HERO_RED, HERO_GOLD);
      for (int k = 0; k < 4; ++k) {
        // Four puffs, a quarter of the 28-step cycle apart, so one is always near the start while
        // others thin out above. Over a cycle a puff climbs from row 90 to about row 9 and its
        // radius grows from 3 to 7.
        const int age = (t * 2 + k * 7) % 28;
        if (t >= 6)
          disc(image, x - 8 + k * 6 + ix(4 * std::sin(age * 0.4)), FLOOR_Y - 80 - age * 3, 3 + age / 6,
               look.thing.light);
      }
      break;
    }
    case Gag::swallow: {
      // A huge mouth rises from the swamp and shuts over Pip.
      pip.action = t < 10 ? HeroAction::stand : HeroAction::stumble;
      pip.phase = t;
      // The mouth's gap closes by 10 a tick from tick 10 and reaches 0 at tick 16, exactly when
      // Pip is no longer drawn. The two numbers have to move together.
      if (t < 16) paint_hero(image, pip, x, FLOOR_Y);
      const int open = t < 10 ? 60 : std::max(0, 60 - (t - 10) * 10);
      // Only the upper jaw moves, from row 60 down to row 120, taking teeth and eyes with it.
      const int top = FLOOR_Y - 50 - open;
      ellipse(image, x, top, 70, 26, look.thing.mid);
      ellipse(image, x, FLOOR_Y + 16, 74, 26, look.thing.mid);
      for (int k = 0; k < 7; ++k) {
        polygon(image, {{x - 54 + k * 18, top + 18}, {x - 46 + k * 18, top + 30}, {x - 38 + k * 18, top + 18}},
                HERO_WHITE);
      }
      disc(image, x - 34, top - 18, 8, HERO_GOLD);
      disc(image, x + 34, top - 18, 8, HERO_GOLD);
      fill_rect(image, x - 35, top - 22, 3, 8, 0);
      fill_rect(image, x + 33, top - 22, 3, 8, 0);
      break;
    }
  }
  // The bubble has the same place in all gags and is painted last, so nothing covers the word.
  if (t >= 12) bubble(image, look.word, 232, 48);
  // The look is shared by all frames and const, so the hero's colours go into a copy.
  platform::Palette palette = look.palette;
  set_hero_colours(palette);
  return to_picture(image, palette);
}

// Writes script and stream side by side; the order of the calls is the order in which the game
// meets them.
BuiltScene build(const DeathLook& look) {
  SceneWriter scene(look.file, StreamStart::nothing_known, true);
  ScriptWriter& script = scene.script();
  DemoStream& stream = scene.stream();
  script.command("MIRROR_OFF  # the close-up reads the right way round");
  script.command("CLEAR_SCREEN  # the death jingle, and the screen goes black");
  // The script has just cleared the screen, so the stream writer is told the same before the first
  // frame is added.
  stream.background_cleared();
  for (int t = 0; t < FRAMES; ++t) {
    FrameOptions options;
    // Tick 0 has no earlier frame of this scene to build on, so it alone is marked independent.
    options.independent = t == 0;
    scene.frame(death_frame(look, t), options);
  }
  // Keeps the last picture up, word included, before the mirroring is put back.
  scene.hold(HOLD);
  script.command("MIRROR_ON  # back to the way the level is played");
  script.command("END");
  stream.end_record();
  // Errors are collected after end_record, so they cover the whole stream.
  return BuiltScene{look.file, script.text(), stream.bytes(), stream.chunks(), stream.errors()};
}

// Backdrops.
void meadow_backdrop(Image& image, int) {
  vertical_gradient(image, 0, 140, {3, 3, 2});
  fill_rect(image, 0, 140, 320, 60, 5);
  hills(image, 0, 150, 30, 50, 19, 9, 4, 4, CLEAR);
  fill_rect(image, 0, FLOOR_Y, 320, 30, 7);
  hline(image, 0, 319, FLOOR_Y, 6);
}

void cave_backdrop(Image& image, int) {
  fill(image, 2);
  hills(image, 13, 200, 60, 30, 11, 3, 2, 8, CLEAR);
  for (int k = 0; k < 9; ++k) polygon(image, {{k * 40, 0}, {k * 40 + 20, 0}, {k * 40 + 10, 20 + (k * 13) % 30}}, 3);
  fill_rect(image, 0, FLOOR_Y, 320, 30, 4);
  disc(image, 60, 120, 6, 5);
  disc(image, 270, 100, 5, 6);
}

void shaft_backdrop(Image& image, int t) {
  fill(image, 2);
  // The bricks move up 9 rows a tick, the same speed as Pip's fall. The remainder is zero or
  // negative, -3 at tick 3, so the first course starts at or above the top edge and leaves no bare
  // strip.
  for (int y = -(t * 9) % 24; y < 200; y += 24) {
    for (int x = 0; x < 320; x += 32) {
      const int off = ((y / 24) % 2) * 16;
      frame_rect(image, x + off, y, 32, 24, 3);
    }
  }
  // The dark shaft covers the middle of the brickwork, so the wall shows only at both sides of the
  // 4-pixel edges.
  fill_rect(image, 100, 0, 120, 200, 0);
  fill_rect(image, 96, 0, 4, 200, 4);
  fill_rect(image, 220, 0, 4, 200, 4);
}

// No floor is painted here or in water_backdrop: both are paired with Gag::sink, which fills
// everything from row 162 down.
void desert_backdrop(Image& image, int) {
  vertical_gradient(image, 0, 120, {3, 2, 2});
  disc(image, 250, 40, 18, 1);
  hills(image, 7, 150, 40, 60, 21, 4, 5, 4, CLEAR);
}

void ice_backdrop(Image& image, int) {
  vertical_gradient(image, 0, 199, {2, 3, 4});
  for (int k = 0; k < 10; ++k) polygon(image, {{k * 34, 0}, {k * 34 + 18, 0}, {k * 34 + 9, 30 + (k * 7) % 25}}, 5);
  fill_rect(image, 0, FLOOR_Y, 320, 30, 5);
}

void water_backdrop(Image& image, int) {
  vertical_gradient(image, 0, 150, {2, 3, 4});
  for (int k = 0; k < 6; ++k)
    polygon(image, {{k * 60 - 10, FLOOR_Y - 9}, {k * 60 + 30, FLOOR_Y - 9}, {k * 60 + 20, FLOOR_Y - 3}}, 5);
}

void clock_backdrop(Image& image, int t) {
  fill(image, 2);
  for (int k = 0; k < 3; ++k) {
    const int cx = 50 + k * 110;
    const int cy = 60 + (k % 2) * 40;
    disc(image, cx, cy, 34, 3);
    disc(image, cx, cy, 12, 2);
    for (int s = 0; s < 8; ++s) {
      // Neighbouring wheels turn opposite ways, like gears, by 0.08 radian a tick, with eight
      // teeth 45 degrees apart.
      const double a = (k % 2 ? 1 : -1) * t * 0.08 + s * PI / 4;
      disc(image, cx + 34 * std::cos(a), cy + 34 * std::sin(a), 5, 3);
    }
  }
  fill_rect(image, 0, FLOOR_Y, 320, 30, 4);
}

void swamp_backdrop(Image& image, int t) {
  vertical_gradient(image, 0, 130, {2, 3});
  fill_rect(image, 0, 130, 320, 70, 4);
  for (int k = 0; k < 30; ++k) {
    // The multipliers scatter 30 raindrops without random numbers, so each build draws the same
    // rain. Drops fall 11 rows a tick and start over at row 130.
    const int x = (k * 53 + t * 2) % 320;
    const int y = (k * 37 + t * 11) % 130;
    line(image, x, y, x - 2, y + 6, 5);
  }
}

void lava_backdrop(Image& image, int t) {
  vertical_gradient(image, 0, 150, {2, 3});
  fill_rect(image, 0, FLOOR_Y + 6, 320, 30, 4);
  // The glints jump 4 pixels back and forth on odd and even ticks, which makes the lava flicker.
  for (int x = 0; x < 320; x += 20) hline(image, x + (t % 2) * 4, x + 10 + (t % 2) * 4, FLOOR_Y + 10, 5);
  fill_rect(image, 0, FLOOR_Y, 320, 6, 6);
}

void tower_backdrop(Image& image, int) {
  vertical_gradient(image, 0, 199, {2, 3, 4});
  disc(image, 70, 50, 22, 5);
  for (int x = 0; x < 320; x += 40) fill_rect(image, x, FLOOR_Y - 16, 24, 16, 6);
  fill_rect(image, 0, FLOOR_Y, 320, 30, 6);
}

void sky_fall_backdrop(Image& image, int t) {
  vertical_gradient(image, 0, 199, {2, 3, 4});
  for (int k = 0; k < 5; ++k) {
    // Clouds go up 7 rows a tick, so Pip seems to fall. Adding 220 keeps the later remainder from
    // going negative: the lowest case, k 0 at tick 27, gives -189 + 220 = 31.
    const int y = (k * 47 - t * 7) % 240 + 220;
    ellipse(image, (k * 83) % 320, y % 220 - 10, 30, 8, 5);
  }
  fill_rect(image, 0, 190, 320, 10, 6);
}

DeathLook death_look(int index, int variant) {
  DeathLook look;
  look.file = scene_stem(LEVEL_NUMBERS[index] + variant);
  // Each level owns two numbers, an even one for its first scene and an odd one for its second:
  // index 4 gives 8 and 9. A pair without a case lands in default, so callers must rule out bad
  // pairs first.
  switch (index * 2 + variant - 1) {
    case 0:  // r05, meadow
      look.gag = Gag::knockout;
      look.word = "OUCH!";
      look.palette = {0,
                      ega(3, 3, 1),
                      ega(1, 3, 3),
                      ega(1, 2, 3),
                      ega(0, 1, 0),
                      ega(1, 3, 1),
                      ega(2, 1, 0),
                      ega(2, 2, 1),
                      0,
                      ega(0, 2, 0),
                      0,
                      0,
                      0,
                      0,
                      0,
                      0,
                      0};
      // No shades are set, since the knockout gag does not use any.
      look.backdrop = meadow_backdrop;
      break;
    case 2:  // r13, cave
      look.gag = Gag::squash;
      look.word = "BONK!";
      look.palette = {0,
                      0,
                      ega(0, 0, 1),
                      ega(1, 1, 2),
                      ega(1, 1, 1),
                      ega(1, 3, 3),
                      ega(3, 1, 3),
                      ega(2, 2, 2),
                      ega(1, 1, 1),
                      ega(3, 3, 3),
                      0,
                      0,
                      0,
                      0,
                      0,
                      0,
                      0};
      look.backdrop = cave_backdrop;
      look.thing = {4, 7, 9, 15};
      break;
    case 4:  // r17, castle
      look.gag = Gag::fall;
      look.word = "AAAAH!";
      look.palette = {0, 0, ega(0, 0, 1), ega(1, 1, 2), ega(2, 2, 2), ega(2, 2, 3), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
      look.backdrop = shaft_backdrop;
      look.thing = {3, 4, 5, 15};
      break;
    case 6:  // r21, desert
      look.gag = Gag::sink;
      look.word = "GLUB!";
      look.palette = {0,
                      ega(3, 3, 1),
                      ega(3, 3, 2),
                      ega(1, 2, 3),
                      ega(2, 1, 0),
                      ega(3, 2, 1),
                      ega(2, 2, 1),
                      ega(3, 3, 2),
                      0,
                      0,
                      0,
                      0,
                      0,
                      0,
                      0,
                      0,
                      0};
      look.backdrop = desert_backdrop;
      look.thing = {4, 6, 7, 15};
      break;
    case 8:  // r25, ice
      look.gag = Gag::freeze;
      look.word = "BRRR!";
      look.palette = {
          0, 0, ega(0, 1, 2), ega(1, 2, 3), ega(2, 3, 3), ega(1, 3, 3), ega(3, 3, 3), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
      look.backdrop = ice_backdrop;
      look.thing = {3, 4, 5, 15};
      break;
    case 9:  // r26, ice, the frozen lake
      look.gag = Gag::sink;
      look.word = "SPLASH!";
      look.palette = {
          0, 0, ega(0, 1, 2), ega(1, 2, 3), ega(0, 1, 3), ega(2, 3, 3), ega(1, 3, 3), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
      look.backdrop = water_backdrop;
      look.thing = {4, 4, 5, 6};
      break;
    case 10:  // r29, clock tower
      look.gag = Gag::squash;
      look.word = "CLANG!";
      look.palette = {
          0, 0, ega(1, 0, 0), ega(2, 1, 0), ega(1, 1, 0), ega(2, 2, 1), ega(3, 2, 1), ega(3, 3, 2), 0, 0, 0, 0, 0, 0, 0,
          0, 0};
      look.backdrop = clock_backdrop;
      look.thing = {4, 5, 7, 15};
      break;
    case 12:  // r33, swamp
      look.gag = Gag::swallow;
      look.word = "BURP!";
      look.palette = {
          0, 0, ega(0, 1, 1), ega(1, 1, 2), ega(0, 1, 0), ega(1, 2, 2), ega(1, 2, 0), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
      look.backdrop = swamp_backdrop;
      look.thing = {4, 6, 5, 15};
      break;
    case 14:  // r41, forge
      look.gag = Gag::burn;
      look.word = "COUGH!";
      look.palette = {
          0, 0, ega(1, 0, 0), ega(2, 0, 0), ega(3, 1, 0), ega(3, 3, 1), ega(1, 1, 1), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
      look.backdrop = lava_backdrop;
      // Gag::burn takes only the light shade, for the smoke.
      look.thing = {6, 6, 6, 15};
      break;
    case 16:  // r45, dragon's tower
      look.gag = Gag::burn;
      look.word = "TOASTY!";
      look.palette = {
          0, 0, ega(0, 0, 1), ega(1, 0, 2), ega(2, 1, 2), ega(3, 3, 2), ega(1, 1, 2), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
      look.backdrop = tower_backdrop;
      look.thing = {6, 6, 4, 15};
      break;
    // Reached by index 8 with variant 2, which gives 17.
    default:  // r46, dragon's tower: blown off the top
      look.gag = Gag::fall;
      look.word = "WHOOPS!";
      look.palette = {
          0, 0, ega(0, 0, 1), ega(1, 1, 3), ega(2, 2, 3), ega(3, 3, 3), ega(1, 1, 2), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
      look.backdrop = sky_fall_backdrop;
      look.thing = {4, 5, 5, 15};
      break;
  }
  return look;
}

}  // namespace

// These are positions in the level list, not level numbers. A further entry also needs its own odd
// case in death_look.
bool has_second_death_scene(int index) { return index == 4 || index == 8; }

BuiltScene build_death_scene(int index, int variant) {
  // Guards the lookup in LEVEL_NUMBERS and keeps unknown pairs out of the default case. The caller
  // gets a scene that holds nothing but an error.
  if (index < 0 || index >= LEVEL_COUNT || variant < 1 || variant > 2 ||
      (variant == 2 && !has_second_death_scene(index))) {
    BuiltScene none;
    none.errors.push_back("no death scene " + std::to_string(variant) + " for level " + std::to_string(index));
    return none;
  }
  return build(death_look(index, variant));
}

}  // namespace flipbook::authoring::demo
