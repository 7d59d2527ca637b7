// The hazards and foes of the demo game, drawn in each level's colours:
// things that roll along the ground (jump over them), things that fly at
// head height (duck under them), foes that walk up (strike them with fire),
// and the pieces of the scenes around them: pits, doors, gems, the goal, the
// fireball, sparks and the hint icons of the first levels.
#pragma once

#include <cstdint>

#include "authoring/demo/image.h"

namespace flipbook::authoring::demo {

// Three shades of one thing, dark to light, and an accent.
struct Shades {
  std::uint8_t dark = 0;
  std::uint8_t mid = 8;
  std::uint8_t light = 7;
  std::uint8_t accent = 15;
};

enum class RollerStyle : std::uint8_t { log, boulder, snowball, barrel, tumbleweed, gear };
enum class FlyerStyle : std::uint8_t { bat, bird, arrow, saw, fireball, ghost };
enum class FoeStyle : std::uint8_t { slime, snowman, robot, scorpion, frog, knight, imp, dragon };

// A thing of radius `radius` rolling along the ground, its bottom on `ground_y`.
void paint_roller(Image& image, RollerStyle style, const Shades& shades, int centre_x, int ground_y, int radius,
                  int tick);
// A flyer centred at (x, y), flying towards the left.
void paint_flyer(Image& image, FlyerStyle style, const Shades& shades, int x, int y, int tick);
// A foe standing on the ground at `x`, facing left (towards the hero).
// `hurt` from 1 on: it is being blown apart, `hurt` frames in.
void paint_foe(Image& image, FoeStyle style, const Shades& shades, int x, int ground_y, int tick, int hurt);

// A gap in the ground from x0 to x1, the ground's top at `ground_y`.
void paint_pit(Image& image, int x0, int x1, int ground_y, const Shades& edge);
// A door in a wall: `open` from 0 (shut) to 8 (wide open, light pouring out).
void paint_door(Image& image, int centre_x, int ground_y, int open, const Shades& frame, const Shades& light,
                bool trapped, int tick);
// A floating gem to catch with any key.
void paint_gem(Image& image, int x, int y, int tick, const Shades& shades);
// The goal at the end of a level: a flag on a pole.
void paint_goal(Image& image, int x, int ground_y, int tick, const Shades& flag);
void paint_fireball(Image& image, int x, int y, int tick);
// A burst of sparks `age` frames after it started at (x, y).
void paint_burst(Image& image, int x, int y, int age, std::uint8_t colour_a, std::uint8_t colour_b);

enum class Hint : std::uint8_t { up, down, left, right, fire, any };
// A hint icon: an arrow or a flame in a rounded box, centred at (x, y).
void paint_hint(Image& image, Hint hint, int x, int y, int tick);

}  // namespace flipbook::authoring::demo
