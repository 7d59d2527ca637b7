// Pip, the hero of the demo game: a small adventurer with golden hair, a blue
// tunic, red boots and a long red scarf, drawn from a pose skeleton so that every action
// animates smoothly and scales up for the close-ups.
//
// Palette convention of every picture the hero appears in: index 0 is black
// (his outline, and the colour CLEAR_SCREEN leaves), 11 gold, 12 skin, 13
// red, 14 blue, 15 white. The hero animation is shown with whatever level
// palette is in force, so it uses only these.
#pragma once

#include <cstdint>

#include "authoring/demo/image.h"
#include "platform/ega_colour.h"

namespace flipbook::authoring::demo {

inline constexpr std::uint8_t HERO_OUTLINE = 0;
inline constexpr std::uint8_t HERO_GOLD = 11;
inline constexpr std::uint8_t HERO_SKIN = 12;
inline constexpr std::uint8_t HERO_RED = 13;
inline constexpr std::uint8_t HERO_BLUE = 14;
inline constexpr std::uint8_t HERO_WHITE = 15;

// Fills in the hero's entries (0, 11-15) of a palette.
void set_hero_colours(platform::Palette& palette);

enum class HeroAction : std::uint8_t {
  stand,
  run,   // phase: frames; a stride takes 8
  jump,  // a tucked leap
  duck,  // a low slide
  throw_fire,
  stumble,  // knocked off balance
  fall,     // arms up, dropping
  cheer,    // arms up, bouncing
  dizzy,    // sitting, knocked out
  flat,     // lying on his back
};

struct HeroLook {
  HeroAction action = HeroAction::run;
  int phase = 0;  // frame counter of the action
  bool facing_left = false;
  int scale = 1;
  bool scorched = false;  // face and clothes blackened (fire mishaps)
};

// Draws the hero with his feet's centre at (feet_x, feet_y).
void paint_hero(Image& image, const HeroLook& look, int feet_x, int feet_y);

// Height of the standing hero in pixels at scale 1.
inline constexpr int HERO_HEIGHT = 36;

}  // namespace flipbook::authoring::demo
