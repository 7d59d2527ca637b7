/*
 * Paints the obstacles, foes and props of the demo's levels straight into an Image. Nothing is
 * kept between calls: a picture follows from the arguments alone, so a caller animates by passing
 * a rising tick, hurt, open or age. Shapes go down back to front, often with a slightly larger one
 * in colour 0 first as an outline, so the order of the calls matters. Colours come from the
 * caller's Shades, with fixed HERO_ colours for details such as eyes and fire. paint_foe hands
 * over to paint_burst once a foe is hurt enough.
 */
#include "authoring/demo/obstacles.h"

#include <cmath>
#include <vector>

#include "authoring/demo/hero.h"

namespace flipbook::authoring::demo {

namespace {

constexpr double PI = 3.14159265358979323846;

// Rounds to the nearest pixel, halves away from zero. A plain cast would cut towards zero and make
// turning shapes jitter unevenly.
int ix(double v) { return static_cast<int>(std::lround(v)); }

// A spoke is a whole diameter, so the lines share out half a turn: count 1 gives one line across
// the wheel, count 2 a cross with four arms.
void spokes(Image& image, double cx, double cy, double r, double angle, int count, std::uint8_t colour) {
  for (int k = 0; k < count; ++k) {
    const double a = angle + k * PI / count;
    line(image, ix(cx - r * std::cos(a)), ix(cy - r * std::sin(a)), ix(cx + r * std::cos(a)), ix(cy + r * std::sin(a)),
         colour);
  }
}

// x is the middle between the eyes. The pupils sit at the left edge of the whites, so the face
// looks left, and the angry brows slope down towards the middle.
void eyes(Image& image, int x, int y, int gap, bool angry) {
  fill_rect(image, x - gap - 2, y - 2, 3, 4, HERO_WHITE);
  fill_rect(image, x + gap - 1, y - 2, 3, 4, HERO_WHITE);
  fill_rect(image, x - gap - 2, y - 1, 2, 2, 0);
  fill_rect(image, x + gap - 1, y - 1, 2, 2, 0);
  if (angry) {
    line(image, x - gap - 3, y - 4, x - gap + 1, y - 2, 0);
    line(image, x + gap + 2, y - 4, x + gap - 2, y - 2, 0);
  }
}

}  // namespace

// The centre lies one radius above ground_y, so the roller rests on the ground. y grows downwards,
// so the falling angle turns it anticlockwise, as if rolling left. At 0.45 radians a tick a full
// turn takes about 14 ticks, and a roller of radius 20 rolls without slipping when it moves 9
// pixels left a tick.
void paint_roller(Image& image, RollerStyle style, const Shades& s, int centre_x, int ground_y, int radius, int tick) {
  const double cx = centre_x;
  const double cy = ground_y - radius;
  const double r = radius;
  const double angle = -tick * 0.45;
  switch (style) {
    case RollerStyle::log:
      disc(image, cx, cy, r + 1, 0);
      disc(image, cx, cy, r, s.dark);
      disc(image, cx, cy, r - 2, s.mid);
      ring(image, cx, cy, r * 0.65, 1.2, s.dark);
      ring(image, cx, cy, r * 0.35, 1.2, s.dark);
      disc(image, cx, cy, 1.5, s.light);
      // The rings look the same at every angle, so this one line is what shows the log turning.
      spokes(image, cx, cy, r - 3, angle, 1, s.light);
      break;
    case RollerStyle::boulder: {
      std::vector<Point> rock;
      for (int k = 0; k < 9; ++k) {
        const double a = angle + k * 2 * PI / 9;
        // (k * 5) % 3 runs 0, 2, 1 and repeats, so the corners lie at 0.86, 1.0 and 0.93 of the
        // radius in turn. The outline is uneven but the same on every tick, and only its angle
        // changes.
        const double rr = r * (0.86 + 0.14 * ((k * 5) % 3) / 2.0);
        rock.push_back({ix(cx + rr * std::cos(a)), ix(cy + rr * std::sin(a))});
      }
      disc(image, cx, cy, r * 0.9 + 1, 0);
      polygon(image, rock, s.mid);
      // The highlight ignores the angle: the light stays at the upper left while the rock turns
      // beneath it.
      disc(image, cx - r * 0.3, cy - r * 0.35, r * 0.3, s.light);
      spokes(image, cx, cy, r * 0.7, angle, 1, s.dark);
      break;
    }
    case RollerStyle::snowball:
      disc(image, cx, cy, r + 1, s.dark);
      disc(image, cx, cy, r, s.light);
      // Set off to the lower right, this disc leaves a lighter crescent at the upper left. The
      // three dots that follow carry the turning.
      disc(image, cx + r * 0.2, cy + r * 0.25, r * 0.75, s.accent);
      for (int k = 0; k < 3; ++k) {
        const double a = angle + k * 2 * PI / 3;
        disc(image, cx + r * 0.55 * std::cos(a), cy + r * 0.55 * std::sin(a), 1.5, s.mid);
      }
      break;
    case RollerStyle::barrel:
      disc(image, cx, cy, r + 1, 0);
      disc(image, cx, cy, r, s.mid);
      ring(image, cx, cy, r, 2.0, s.dark);
      ring(image, cx, cy, r * 0.55, 1.5, s.light);
      spokes(image, cx, cy, r - 2, angle, 2, s.dark);
      break;
    case RollerStyle::tumbleweed:
      for (int k = 0; k < 14; ++k) {
        const double a = angle + k * 0.9;
        // The inner end of a strand turns 1.3 times as fast as the outer one, so the tangle
        // changes its shape as it rolls instead of turning like a rigid wheel.
        const double b = angle * 1.3 + k * 2.1;
        line(image, ix(cx + r * std::cos(a)), ix(cy + r * std::sin(a)), ix(cx + r * 0.8 * std::cos(b)),
             ix(cy + r * 0.8 * std::sin(b)), k % 3 == 0 ? s.light : (k % 3 == 1 ? s.mid : s.dark));
      }
      break;
    case RollerStyle::gear:
      // The teeth are thick lines from the centre. The disc painted after them hides all but their
      // ends, from r - 2 outwards, so it must come second.
      for (int k = 0; k < 10; ++k) {
        const double a = angle + k * 2 * PI / 10;
        thick_line(image, cx, cy, cx + (r + 1) * std::cos(a), cy + (r + 1) * std::sin(a), 2.0, s.dark);
      }
      disc(image, cx, cy, r - 2, s.mid);
      ring(image, cx, cy, r - 2, 1.2, s.dark);
      disc(image, cx, cy, r * 0.35, s.light);
      disc(image, cx, cy, r * 0.15, 0);
      break;
  }
}

// x and y are the middle of the body, not a point on the ground. The bird's beak, the arrow's head
// and the fireball's tail are laid out for flight to the left. A wing beat takes about 4.5 ticks.
void paint_flyer(Image& image, FlyerStyle style, const Shades& s, int x, int y, int tick) {
  const double flap = std::sin(tick * 1.4);
  switch (style) {
    case FlyerStyle::bat: {
      const int tip = ix(8 * flap);
      // The outer corner moves by the full tip, up to 8 pixels either way, and the inner one by
      // half of it, so the wing bends instead of swinging like a board.
      polygon(image, {{x - 3, y - 1}, {x - 14, y - 6 + tip}, {x - 10, y + 1}, {x - 6, y - 1 + tip / 2}}, s.dark);
      polygon(image, {{x + 3, y - 1}, {x + 14, y - 6 + tip}, {x + 10, y + 1}, {x + 6, y - 1 + tip / 2}}, s.dark);
      ellipse(image, x, y, 4.5, 5, s.mid);
      fill_rect(image, x - 3, y - 2, 2, 2, HERO_RED);
      fill_rect(image, x + 1, y - 2, 2, 2, HERO_RED);
      polygon(image, {{x - 4, y - 4}, {x - 3, y - 8}, {x - 1, y - 4}}, s.mid);
      polygon(image, {{x + 4, y - 4}, {x + 3, y - 8}, {x + 1, y - 4}}, s.mid);
      break;
    }
    case FlyerStyle::bird: {
      const int tip = ix(7 * flap);
      ellipse(image, x, y, 8, 4, s.mid);
      disc(image, x - 7, y - 2, 3.5, s.mid);
      polygon(image, {{x - 10, y - 3}, {x - 15, y - 1}, {x - 10, y}}, HERO_GOLD);
      fill_rect(image, x - 9, y - 4, 2, 2, 0);
      // The wing's top lies between y - 17 and y - 3, always above its base at y - 2, so the
      // triangle never turns over.
      polygon(image, {{x - 2, y - 2}, {x + 6, y - 2}, {x + 3, y - 10 - tip}}, s.light);
      polygon(image, {{x + 7, y - 1}, {x + 13, y - 4}, {x + 12, y + 1}}, s.dark);
      break;
    }
    case FlyerStyle::arrow:
      thick_line(image, x - 10, y, x + 12, y, 0.8, s.mid);
      polygon(image, {{x - 15, y}, {x - 9, y - 4}, {x - 9, y + 4}}, s.light);
      polygon(image, {{x + 10, y}, {x + 16, y - 4}, {x + 14, y}}, HERO_RED);
      polygon(image, {{x + 10, y}, {x + 16, y + 4}, {x + 14, y}}, HERO_RED);
      break;
    case FlyerStyle::saw: {
      const double a = -tick * 0.8;
      for (int k = 0; k < 12; ++k) {
        const double t = a + k * 2 * PI / 12;
        // A tooth's base spans 0.5 of the 0.52 radians between teeth. Its point sits at 0.15,
        // nearer the edge that leads as the blade turns anticlockwise. The disc of radius 8 then
        // covers the bases at radius 7.
        polygon(image,
                {{ix(x + 7 * std::cos(t)), ix(y + 7 * std::sin(t))},
                 {ix(x + 12 * std::cos(t + 0.15)), ix(y + 12 * std::sin(t + 0.15))},
                 {ix(x + 7 * std::cos(t + 0.5)), ix(y + 7 * std::sin(t + 0.5))}},
                s.light);
      }
      disc(image, x, y, 8, s.mid);
      disc(image, x, y, 2.5, s.dark);
      spokes(image, x, y, 7, a, 1, s.light);
      break;
    }
    case FlyerStyle::fireball:
      // The puffs trail to the right and shrink from radius 3 to 1, shifting sideways by a pixel
      // from tick to tick. They are painted first so that the ball lies over them.
      for (int k = 1; k <= 3; ++k) {
        const int tx = x + 6 * k + ((tick + k) % 2);
        disc(image, tx, y + ((tick * 3 + k) % 3) - 1, 4.0 - k, k == 1 ? HERO_RED : HERO_GOLD);
      }
      disc(image, x, y, 7, HERO_RED);
      disc(image, x - 1, y, 5, HERO_GOLD);
      disc(image, x - 2, y, 2.5, HERO_WHITE);
      break;
    case FlyerStyle::ghost: {
      ellipse(image, x, y - 2, 9, 10, s.light);
      for (int k = 0; k < 4; ++k) {
        const int bx = x - 9 + k * 5;
        // Neighbouring discs of the hem differ by 2 pixels in height and swap on the next tick,
        // which makes the hem flutter.
        const int by = y + 7 + ((tick + k) % 2) * 2;
        disc(image, bx + 2, by, 2.6, s.light);
      }
      fill_rect(image, x - 6, y - 5, 3, 4, 0);
      fill_rect(image, x - 1, y - 5, 3, 4, 0);
      // The mouth's half height steps through 1.5, 2.0 and 2.5 and starts again every three ticks.
      ellipse(image, x - 3, y + 2, 2, 1.5 + (tick % 3) * 0.5, 0);
      break;
    }
  }
}

// x is the foe's anchor and ground_y the line it stands on; the faces look left. hurt works as a
// stage: 0 paints the foe as usual, 1 and 2 paint it flashing, and from 3 on a burst of age hurt -
// 2 takes its place, so 3 gives age 1 and 4 gives age 2.
void paint_foe(Image& image, FoeStyle style, const Shades& s, int x, int ground_y, int tick, int hurt) {
  if (hurt >= 3) {
    paint_burst(image, x, ground_y - 14, hurt - 2, HERO_GOLD, HERO_WHITE);
    return;
  }
  if (style == FoeStyle::dragon && hurt >= 3) {
    // The dragon goes up in a great burst.
    paint_burst(image, x, ground_y - 40, hurt - 2, HERO_GOLD, HERO_WHITE);
    paint_burst(image, x + 20, ground_y - 20, hurt - 1, HERO_RED, HERO_GOLD);
    return;
  }
  const bool flash = hurt > 0;
  // A flash turns the three main shades white at once. Parts in colour 0, in a HERO_ colour or in
  // a shade taken straight from s keep their own, so the figure can still be made out.
  const std::uint8_t body = flash ? HERO_WHITE : s.mid;
  const std::uint8_t dark = flash ? HERO_WHITE : s.dark;
  const std::uint8_t light = flash ? HERO_WHITE : s.light;
  // The absolute value keeps this between 0 and 1, so a hop only ever lifts a foe and never pushes
  // it into the ground. One bounce takes about 6 ticks.
  const double bounce = std::fabs(std::sin(tick * 0.5));
  switch (style) {
    case FoeStyle::slime: {
      // The slime gets narrower as it gets taller: 14 high with half width 15 at rest, 18 high
      // with half width 12 at the top of a bounce. Its centre is h / 2 above the ground, so the
      // base stays put.
      const double h = 14 + 4 * bounce;
      const double w = 15 - 3 * bounce;
      ellipse(image, x, ground_y - h / 2 - 1, w + 1, h / 2 + 1, 0);
      ellipse(image, x, ground_y - h / 2, w, h / 2, body);
      ellipse(image, x - w * 0.3, ground_y - h * 0.7, w * 0.3, h * 0.15, light);
      eyes(image, x - 4, ix(ground_y - h * 0.55), 4, true);
      fill_rect(image, x - 8, ix(ground_y - h * 0.25), 6, 1, dark);
      break;
    }
    case FoeStyle::snowman: {
      disc(image, x, ground_y - 9, 10, s.dark);
      // accent is not among the shades swapped for a flash, so the snow tests for it itself.
      disc(image, x, ground_y - 9, 9, flash ? HERO_WHITE : s.accent);
      disc(image, x, ground_y - 24, 7, s.dark);
      disc(image, x, ground_y - 24, 6, flash ? HERO_WHITE : s.accent);
      fill_rect(image, x - 5, ground_y - 34, 10, 4, 0);
      fill_rect(image, x - 7, ground_y - 30, 14, 2, 0);
      fill_rect(image, x - 4, ground_y - 26, 2, 2, 0);
      fill_rect(image, x + 1, ground_y - 26, 2, 2, 0);
      polygon(image, {{x - 1, ground_y - 23}, {x - 8, ground_y - 22}, {x - 1, ground_y - 21}}, HERO_RED);
      // The arms take this with opposite signs, so one rises while the other sinks.
      const int wave = ix(3 * std::sin(tick * 0.6));
      line(image, x - 8, ground_y - 14, x - 16, ground_y - 20 + wave, s.dark);
      line(image, x + 8, ground_y - 14, x + 16, ground_y - 20 - wave, s.dark);
      break;
    }
    case FoeStyle::robot: {
      // Changes every two ticks. The legs are 6 and 5 pixels long, then 5 and 6, so one foot at a
      // time is a pixel off the ground.
      const int step = (tick / 2) % 2;
      fill_rect(image, x - 7, ground_y - 6, 4, 6 - step, dark);
      fill_rect(image, x + 3, ground_y - 6, 4, 5 + step, dark);
      fill_rect(image, x - 10, ground_y - 22, 20, 16, 0);
      fill_rect(image, x - 9, ground_y - 21, 18, 14, body);
      fill_rect(image, x - 6, ground_y - 18, 12, 3, light);
      fill_rect(image, x - 7, ground_y - 32, 14, 10, 0);
      fill_rect(image, x - 6, ground_y - 31, 12, 8, body);
      fill_rect(image, x - 5, ground_y - 29, 8, 3, HERO_RED);
      // The bright spot steps through offsets 0, 2 and 4 inside the 8-pixel visor, like a scanning
      // eye.
      fill_rect(image, x - 5 + (tick % 3) * 2, ground_y - 29, 2, 3, HERO_GOLD);
      vline(image, x, ground_y - 37, ground_y - 32, dark);
      disc(image, x, ground_y - 38, 1.8, tick % 4 < 2 ? HERO_RED : light);
      break;
    }
    case FoeStyle::scorpion: {
      ellipse(image, x, ground_y - 5, 12, 5, 0);
      ellipse(image, x, ground_y - 5, 11, 4, body);
      for (int k = 0; k < 3; ++k) {
        const int lx = x - 6 + k * 6;
        // A foot lies 3 pixels or 1 pixel left of its leg's top. Neighbouring legs differ and swap
        // every tick, which reads as walking.
        line(image, lx, ground_y - 3, lx - 3 + ((tick + k) % 2) * 2, ground_y, dark);
      }
      // Only the two outer joints and the sting take the sway, so the tail stays fixed to the
      // body. The sting must use the same value or it would come loose from the last joint.
      const double sway = std::sin(tick * 0.5) * 2;
      std::vector<std::pair<double, double>> tail = {{x + 9, ground_y - 7},
                                                     {x + 15, ground_y - 14},
                                                     {x + 13, ground_y - 22 + sway},
                                                     {x + 6, ground_y - 25 + sway}};
      // Four joints make three segments, with thickness 2.4, 2.1 and 1.8 towards the sting.
      for (std::size_t k = 0; k + 1 < tail.size(); ++k) {
        thick_line(image, tail[k].first, tail[k].second, tail[k + 1].first, tail[k + 1].second, 2.4 - k * 0.3, body);
      }
      polygon(image,
              {{ix(x + 6), ix(ground_y - 27 + sway)},
               {ix(x + 1), ix(ground_y - 23 + sway)},
               {ix(x + 6), ix(ground_y - 23 + sway)}},
              HERO_RED);
      ellipse(image, x - 14, ground_y - 7, 4, 3, light);
      ellipse(image, x - 14, ground_y - 4, 4, 2, light);
      fill_rect(image, x - 9, ground_y - 8, 2, 2, HERO_RED);
      break;
    }
    case FoeStyle::frog: {
      const double hop = 6 * bounce;
      // Body and face hang on by and rise up to 6 pixels together. The legs run from by to
      // ground_y, so they stretch during a hop while the feet stay down.
      const double by = ground_y - 8 - hop;
      ellipse(image, x, by, 12, 8, 0);
      ellipse(image, x, by, 11, 7, body);
      ellipse(image, x, by + 3, 8, 3, light);
      disc(image, x - 6, by - 7, 4, body);
      disc(image, x + 4, by - 7, 4, body);
      fill_rect(image, x - 8, ix(by) - 9, 3, 3, HERO_GOLD);
      fill_rect(image, x + 2, ix(by) - 9, 3, 3, HERO_GOLD);
      fill_rect(image, x - 7, ix(by) - 8, 1, 2, 0);
      fill_rect(image, x + 3, ix(by) - 8, 1, 2, 0);
      hline(image, x - 10, x + 2, ix(by) + 1, dark);
      line(image, x + 8, ix(by) + 5, x + 14, ground_y, dark);
      line(image, x - 8, ix(by) + 5, x - 14, ground_y, dark);
      break;
    }
    case FoeStyle::knight: {
      const int step = (tick / 2) % 2;
      fill_rect(image, x - 6, ground_y - 8, 4, 8 - step, dark);
      fill_rect(image, x + 2, ground_y - 8, 4, 7 + step, dark);
      ellipse(image, x, ground_y - 17, 10, 11, 0);
      ellipse(image, x, ground_y - 17, 9, 10, body);
      disc(image, x, ground_y - 31, 7, 0);
      disc(image, x, ground_y - 31, 6, light);
      fill_rect(image, x - 6, ground_y - 32, 8, 2, 0);
      polygon(image, {{x + 1, ground_y - 37}, {x + 8, ground_y - 44}, {x + 4, ground_y - 36}}, HERO_RED);
      thick_line(image, x - 12, ground_y - 4, x - 12, ground_y - 40, 0.8, dark);
      polygon(image, {{x - 12, ground_y - 47}, {x - 15, ground_y - 40}, {x - 9, ground_y - 40}}, light);
      // Painted after the spear so that the shield covers part of the shaft.
      fill_rect(image, x - 14, ground_y - 22, 6, 10, s.accent);
      break;
    }
    case FoeStyle::dragon: {
      // A great green dragon, head low and jaws open towards Pip.
      const double sway = 3 * std::sin(tick * 0.3);
      ellipse(image, x + 30, ground_y - 26, 34, 22, 0);
      ellipse(image, x + 30, ground_y - 26, 32, 20, body);
      ellipse(image, x + 30, ground_y - 18, 24, 10, light);
      for (int k = 0; k < 5; ++k) {
        polygon(image,
                {{x + 12 + k * 10, ground_y - 44}, {x + 17 + k * 10, ground_y - 56}, {x + 22 + k * 10, ground_y - 44}},
                dark);
      }
      thick_line(image, x + 8, ground_y - 34, x - 6, ground_y - 46 + sway, 8, body);
      ellipse(image, x - 14, ground_y - 48 + sway, 14, 10, 0);
      ellipse(image, x - 14, ground_y - 48 + sway, 13, 9, body);
      polygon(image,
              {{ix(x - 8), ix(ground_y - 56 + sway)},
               {ix(x - 2), ix(ground_y - 68 + sway)},
               {ix(x - 2), ix(ground_y - 54 + sway)}},
              dark);
      fill_rect(image, x - 18, ix(ground_y - 53 + sway), 4, 3, HERO_GOLD);
      fill_rect(image, x - 17, ix(ground_y - 53 + sway), 2, 3, 0);
      hline(image, x - 27, x - 10, ix(ground_y - 43 + sway), 0);
      // Fire comes for four ticks out of eight and stops during a flash. The puffs shrink from
      // radius 4 to 2 as they go left, the last centred at x - 44.
      if (!flash && tick % 8 < 4) {
        for (int k = 0; k < 3; ++k)
          disc(image, x - 32 - k * 6, ground_y - 43 + sway + ((tick + k) % 3) - 1, 4 - k,
               k == 0 ? HERO_GOLD : HERO_RED);
      }
      fill_rect(image, x + 14, ground_y - 8, 8, 8, dark);
      fill_rect(image, x + 40, ground_y - 8, 8, 8, dark);
      break;
    }
    case FoeStyle::imp: {
      const double hop = 3 * bounce;
      const double by = ground_y - 12 - hop;
      ellipse(image, x, by, 8, 10, 0);
      ellipse(image, x, by, 7, 9, body);
      polygon(image, {{x - 6, ix(by) - 7}, {x - 8, ix(by) - 15}, {x - 3, ix(by) - 9}}, dark);
      polygon(image, {{x + 6, ix(by) - 7}, {x + 8, ix(by) - 15}, {x + 3, ix(by) - 9}}, dark);
      eyes(image, x - 2, ix(by) - 3, 3, true);
      hline(image, x - 5, x + 1, ix(by) + 3, 0);
      line(image, x + 6, ix(by) + 6, x + 13, ix(by) + 1, dark);
      polygon(image, {{x + 13, ix(by) - 2}, {x + 16, ix(by) + 2}, {x + 12, ix(by) + 3}}, dark);
      // The shaft's foot stays on the ground while its top follows by, as do the prongs, so the
      // fork stays whole during a hop.
      thick_line(image, x - 10, ground_y, x - 10, by - 14, 0.7, light);
      line(image, x - 13, ix(by) - 14, x - 13, ix(by) - 18, light);
      line(image, x - 7, ix(by) - 14, x - 7, ix(by) - 18, light);
      hline(image, x - 13, x - 7, ix(by) - 14, light);
      break;
    }
  }
}

// x1 is the first column past the pit. The hole runs down to the bottom of the image, with a wall
// 3 pixels wide on either side, so a pit needs more than 6 pixels to show any gap.
void paint_pit(Image& image, int x0, int x1, int ground_y, const Shades& edge) {
  fill_rect(image, x0, ground_y, x1 - x0, image.height() - ground_y, 0);
  fill_rect(image, x0, ground_y, 3, image.height() - ground_y, edge.dark);
  fill_rect(image, x1 - 3, ground_y, 3, image.height() - ground_y, edge.dark);
  hline(image, x0, x0 + 2, ground_y, edge.light);
  hline(image, x1 - 3, x1 - 1, ground_y, edge.light);
  // The flecks come every 7 rows, those on the right wall 3 rows lower, so the two walls do not
  // mirror each other.
  for (int y = ground_y + 6; y < image.height(); y += 7) {
    image.set(x0 + 1, y, edge.mid);
    image.set(x1 - 2, y + 3, edge.mid);
  }
}

// open runs from 0, shut, to 8, fully open. The frame goes straight into the image, but the inside
// is put together in a picture of its own and copied through the arch, so light, leaf and skull
// need no clipping to the curve themselves.
void paint_door(Image& image, int centre_x, int ground_y, int open, const Shades& frame, const Shades& light,
                bool trapped, int tick) {
  constexpr int W = 36;
  constexpr int H = 56;
  const int x0 = centre_x - W / 2;
  const int y0 = ground_y - H;
  // The arch and its stones.
  fill_rect(image, x0 - 6, y0 - 4, W + 12, H + 4, frame.dark);
  disc(image, centre_x, y0 + 6, W / 2 + 6, frame.dark);
  for (int k = 0; k < 7; ++k) {
    // Seven stones 30 degrees apart from PI to 2 PI, which is the upper half circle as y grows
    // downwards. Their radius of 21 is midway between the opening's 18 and the frame's 24.
    const double a = PI + k * PI / 6;
    disc(image, centre_x + (W / 2 + 3) * std::cos(a), y0 + 6 + (W / 2 + 3) * std::sin(a), 2.5, frame.light);
  }
  fill_rect(image, x0 - 4, y0 + 6, 3, H - 6, frame.light);
  fill_rect(image, x0 + W + 1, y0 + 6, 3, H - 6, frame.light);
  // The opening: dark when shut, light behind an opening leaf.
  constexpr int OH = H - 6 + W / 2;  // from the top of the arch to the ground
  Image opening(W, OH);
  fill(opening, 0);
  if (open > 0) {
    dither_rect(opening, 0, 0, W, OH, light.mid, light.light, 4 + open);
    for (int k = 0; k < 4; ++k) {
      // The rays start at columns 4, 13, 22 and 31 and move 2 pixels right on odd ticks. The leaf
      // is painted later and covers those it still hides.
      const int rx = 4 + k * 9 + (tick % 2) * 2;
      vline(opening, rx, 0, OH, light.accent);
    }
  }
  // The leaf keeps its left edge and loses width: 36 pixels at open 0, 18 at 4, none at 8. Its
  // boards, knob and skull are placed by the width that is left, so they move together with it.
  const int leaf = W - (W * open) / 8;
  if (leaf > 0) {
    fill_rect(opening, 0, 0, leaf, OH, frame.mid);
    for (int k = 1; k < 4; ++k) vline(opening, leaf * k / 4, 0, OH, frame.dark);
    disc(opening, leaf - 5, OH / 2 + 10, 2, HERO_GOLD);
    if (trapped) {
      // A skull on the shut door.
      const int sy = OH / 2;
      disc(opening, leaf / 2.0, sy, 6, HERO_WHITE);
      fill_rect(opening, leaf / 2 - 4, sy + 3, 8, 4, HERO_WHITE);
      fill_rect(opening, leaf / 2 - 4, sy - 2, 3, 3, 0);
      fill_rect(opening, leaf / 2 + 1, sy - 2, 3, 3, 0);
      vline(opening, leaf / 2, sy + 4, sy + 6, 0);
    }
  }
  for (int y = 0; y < opening.height(); ++y) {
    for (int x = 0; x < W; ++x) {
      // The half pixel measures from the column's centre, so columns 0 and 35 are both 17.5 from
      // the middle and the arch is symmetric. In row 1 columns 12 to 23 pass; from row 18 down the
      // full width does.
      const double dx = x + 0.5 - W / 2.0;
      const double dy = y - W / 2.0;
      if (y < W / 2 && dx * dx + dy * dy > (W / 2.0) * (W / 2.0)) continue;
      // The first row goes to y0 - 12, which is ground_y - 68. With 68 rows the inside ends just
      // above the ground line.
      image.set(x0 + x, y0 + 6 - W / 2 + y, opening.at(x, y));
    }
  }
}

void paint_gem(Image& image, int x, int y, int tick, const Shades& s) {
  const int bob = ix(2 * std::sin(tick * 0.4));
  // Moving y itself makes the facets and the twinkle float together, up to 2 pixels either way.
  y += bob;
  polygon(image, {{x, y - 10}, {x + 8, y - 2}, {x, y + 9}, {x - 8, y - 2}}, 0);
  polygon(image, {{x, y - 9}, {x + 7, y - 2}, {x, y + 7}, {x - 7, y - 2}}, s.mid);
  polygon(image, {{x, y - 9}, {x + 7, y - 2}, {x, y - 2}}, s.light);
  polygon(image, {{x - 7, y - 2}, {x, y - 2}, {x, y + 7}}, s.dark);
  const int twinkle = tick % 6;
  // The star shows for three ticks with arms of 2, 4 and 6 pixels, then is gone for three.
  if (twinkle < 3) {
    const int r = 2 + twinkle * 2;
    hline(image, x - 8 - r, x - 8 + r, y - 8, HERO_WHITE);
    vline(image, x - 8, y - 8 - r, y - 8 + r, HERO_WHITE);
  }
}

void paint_goal(Image& image, int x, int ground_y, int tick, const Shades& flag) {
  fill_rect(image, x - 2, ground_y - 70, 4, 70, 0);
  fill_rect(image, x - 1, ground_y - 70, 2, 70, HERO_WHITE);
  disc(image, x, ground_y - 72, 3.5, HERO_GOLD);
  std::vector<Point> cloth;
  // The top edge runs away from the pole and the bottom edge back, so the outline closes without
  // crossing itself. Both use the same wave for the same k, which keeps the cloth 20 pixels high,
  // and the lag of 0.8 per step sends the ripple outwards.
  for (int k = 0; k <= 8; ++k) cloth.push_back({x + 2 + k * 4, ground_y - 66 + ix(2 * std::sin(tick * 0.7 - k * 0.8))});
  for (int k = 8; k >= 0; --k) cloth.push_back({x + 2 + k * 4, ground_y - 46 + ix(2 * std::sin(tick * 0.7 - k * 0.8))});
  polygon(image, cloth, flag.mid);
  // Uses the wave of k = 4, the column at x + 18, so the emblem rides with the cloth around it.
  disc(image, x + 18, ground_y - 56 + ix(2 * std::sin(tick * 0.7 - 4 * 0.8)), 5, flag.light);
  fill_rect(image, x - 8, ground_y - 4, 16, 4, flag.dark);
}

// Laid out for flight to the right: the tail trails left with radii 4 down to 1, and the bright
// core is shifted forwards.
void paint_fireball(Image& image, int x, int y, int tick) {
  for (int k = 1; k <= 4; ++k) {
    disc(image, x - 5 * k, y + ((tick + k) % 3) - 1, 5.0 - k, k < 3 ? HERO_RED : HERO_GOLD);
  }
  disc(image, x, y, 6, HERO_RED);
  disc(image, x + 1, y, 4.2, HERO_GOLD);
  disc(image, x + 2, y, 2, HERO_WHITE);
}

// Twelve sparks spread on a ring flattened to 0.8 of its height. At age 1 the ring's radius is 8
// and a spark's 3.05; at age 6 they are 33 and the floor of 1.0. Sparks never vanish by
// themselves, so the caller ends the burst by no longer painting it.
void paint_burst(Image& image, int x, int y, int age, std::uint8_t colour_a, std::uint8_t colour_b) {
  const double r = 3 + age * 5;
  for (int k = 0; k < 12; ++k) {
    const double a = k * PI / 6 + age * 0.2;
    const double px = x + r * std::cos(a);
    const double py = y + r * std::sin(a) * 0.8;
    disc(image, px, py, std::max(1.0, 3.5 - age * 0.45), k % 2 == 0 ? colour_a : colour_b);
  }
  // The white core shrinks through 8, 6 and 4. Past age 2 it is left out, before its radius could
  // reach zero.
  if (age < 3) disc(image, x, y, 8 - age * 2, HERO_WHITE);
}

void paint_hint(Image& image, Hint hint, int x, int y, int tick) {
  (void)tick;
  const std::uint8_t edge = HERO_GOLD;
  // The sign covers 22 by 22 pixels from x - 11 and y - 11, and the smaller dark square leaves a
  // border of 2.
  fill_rect(image, x - 11, y - 11, 22, 22, edge);
  fill_rect(image, x - 9, y - 9, 18, 18, 0);
  const std::uint8_t c = HERO_WHITE;
  switch (hint) {
    case Hint::up:
      polygon(image, {{x, y - 7}, {x + 7, y}, {x + 3, y}, {x + 3, y + 7}, {x - 3, y + 7}, {x - 3, y}, {x - 7, y}}, c);
      break;
    case Hint::down:
      polygon(image, {{x, y + 7}, {x + 7, y}, {x + 3, y}, {x + 3, y - 7}, {x - 3, y - 7}, {x - 3, y}, {x - 7, y}}, c);
      break;
    case Hint::left:
      polygon(image, {{x - 7, y}, {x, y - 7}, {x, y - 3}, {x + 7, y - 3}, {x + 7, y + 3}, {x, y + 3}, {x, y + 7}}, c);
      break;
    case Hint::right:
      polygon(image, {{x + 7, y}, {x, y - 7}, {x, y - 3}, {x - 7, y - 3}, {x - 7, y + 3}, {x, y + 3}, {x, y + 7}}, c);
      break;
    case Hint::fire:
      polygon(image, {{x, y - 8}, {x + 6, y + 1}, {x + 4, y + 7}, {x - 4, y + 7}, {x - 6, y + 1}}, HERO_RED);
      polygon(image, {{x, y - 3}, {x + 3, y + 3}, {x + 2, y + 6}, {x - 2, y + 6}, {x - 3, y + 3}}, HERO_GOLD);
      break;
    case Hint::any:
      for (int k = 0; k < 5; ++k) {
        // Starts at -PI / 2, straight up, with the five arms 72 degrees apart.
        const double a = -PI / 2 + k * 2 * PI / 5;
        thick_line(image, x, y, x + 7 * std::cos(a), y + 7 * std::sin(a), 1.2, HERO_GOLD);
      }
      break;
  }
}

}  // namespace flipbook::authoring::demo
