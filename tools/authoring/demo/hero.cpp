/*
 * Draws the hero as a jointed figure computed from an action and a phase, with no stored pictures.
 * pose_for turns the two into joint angles, draw_pose turns the angles into limbs on a sheet of
 * its own, and paint_hero adds the outline and copies the sheet so that the feet land on the
 * requested pixel. The figure is only ever drawn standing and facing right; lying down and facing
 * left are made afterwards by turning or mirroring the finished sheet. Poses are in unscaled units
 * with the feet at the origin and y growing downwards, so heights above the ground are negative.
 */
#include "authoring/demo/hero.h"

#include <cmath>

namespace flipbook::authoring::demo {

namespace {

constexpr double PI = 3.14159265358979323846;

// Index 0 is the limb nearer the viewer, index 1 the one behind the body. The default hip height
// of -14 matches two leg parts of 7 units each, so straight legs just reach the ground.
struct Pose {
  double hip_x = 0;
  double hip_y = -14;
  double lean = 0.08;  // torso tilt forward, radians
  double head_tilt = 0;
  double thigh[2] = {0.05, -0.05};  // front, back; from straight down, forward positive
  double knee[2] = {0, 0};          // how far the shin bends back from the thigh
  double arm[2] = {0.15, -0.15};    // upper arms, front and back
  double elbow[2] = {0.3, 0.3};     // forearm bend, forward positive
  double scarf = 0;                 // wave phase
  double scarf_lift = 0;            // how much the scarf streams upwards
  bool eyes_closed = false;
  bool mouth_open = false;
  bool dizzy_eyes = false;
};

// Starts from the default pose, and an action sets only what differs, so a changed default shows
// up in several actions. Phase is not limited here: the swinging actions repeat through their
// sines.
Pose pose_for(HeroAction action, int phase) {
  Pose p;
  const double t = phase;
  p.scarf = t * 0.9;
  switch (action) {
    case HeroAction::stand:
      p.scarf_lift = -0.5;
      break;
    case HeroAction::run: {
      // One stride takes eight phases. At phase 0 both thighs hang straight and the hip is at
      // -13.8; at phase 2 they are 0.75 forward and back and the hip is at -15, its highest.
      const double a = 2 * PI * t / 8.0;
      const double s = std::sin(a);
      const double c = std::cos(a);
      p.lean = 0.22;
      p.hip_y = -14 + 1.2 * std::fabs(c) - 1.0;
      p.thigh[0] = 0.75 * s;
      p.thigh[1] = -0.75 * s;
      // Each knee bends extra during one half of the stride and keeps at least 0.25. At phase 4, c
      // is -1, so the front knee has 1.25 and the back one 0.25.
      p.knee[0] = 0.25 + 1.0 * std::max(0.0, -c);
      p.knee[1] = 0.25 + 1.0 * std::max(0.0, c);
      // Each arm swings against the leg with the same index.
      p.arm[0] = -0.9 * s;
      p.arm[1] = 0.9 * s;
      p.elbow[0] = p.elbow[1] = 1.3;
      p.scarf_lift = 0.6;
      break;
    }
    case HeroAction::jump: {
      p.lean = 0.15;
      p.hip_y = -15;
      p.thigh[0] = 1.35;
      p.thigh[1] = 0.7;
      p.knee[0] = 1.9;
      p.knee[1] = 1.5;
      p.arm[0] = 1.9;
      p.arm[1] = -1.9;
      p.elbow[0] = 0.5;
      p.elbow[1] = -0.4;
      p.scarf_lift = 1.2;
      break;
    }
    case HeroAction::duck: {
      p.lean = 0.85;
      p.hip_y = -7;
      p.thigh[0] = 1.45;
      p.thigh[1] = 0.9;
      p.knee[0] = 2.3;
      p.knee[1] = 2.4;
      p.arm[0] = -0.9;
      p.arm[1] = -1.2;
      p.elbow[0] = p.elbow[1] = 0.4;
      p.head_tilt = 0.2;
      p.scarf_lift = 1.4;
      break;
    }
    case HeroAction::throw_fire: {
      // The throw is over after two phases: the front arm goes from -0.6 over 0.5 to 1.6, about
      // level and forward. Without the limit of 1 it would keep turning in later phases.
      const double k = std::min(1.0, t / 2.0);
      p.lean = 0.25;
      p.thigh[0] = 0.55;
      p.thigh[1] = -0.55;
      p.knee[0] = 0.3;
      p.knee[1] = 0.5;
      p.arm[0] = -0.6 + k * 2.2;
      p.arm[1] = -0.7;
      p.elbow[0] = 0.1;
      p.elbow[1] = 0.9;
      p.mouth_open = true;
      p.scarf_lift = 0.6;
      break;
    }
    case HeroAction::stumble: {
      // Adding w to one arm and taking it from the other keeps them flailing as mirror images;
      // falling does the same with legs and arms.
      const double w = std::sin(t * 1.7);
      p.lean = -0.45;
      p.hip_y = -13;
      p.thigh[0] = 0.9;
      p.thigh[1] = -0.2;
      p.knee[0] = 0.6;
      p.knee[1] = 0.2;
      p.arm[0] = 2.2 + 0.4 * w;
      p.arm[1] = -2.0 - 0.4 * w;
      p.elbow[0] = 0.6;
      p.elbow[1] = -0.6;
      p.mouth_open = true;
      p.head_tilt = -0.3;
      p.scarf_lift = 1.0;
      break;
    }
    case HeroAction::fall: {
      const double w = std::sin(t * 2.1);
      p.lean = -0.1;
      p.hip_y = -15;
      p.thigh[0] = 0.5 + 0.3 * w;
      p.thigh[1] = -0.3 - 0.3 * w;
      p.knee[0] = 0.9;
      p.knee[1] = 0.7;
      p.arm[0] = 2.3 + 0.3 * w;
      p.arm[1] = -2.3 - 0.3 * w;
      p.elbow[0] = 0.4;
      p.elbow[1] = -0.4;
      p.mouth_open = true;
      p.scarf_lift = 2.0;
      break;
    }
    case HeroAction::cheer: {
      // The absolute value makes a bounce of six phases, from hip height -14 at phase 0 to -19 at
      // phase 3 and back.
      const double bounce = std::fabs(std::sin(t * PI / 6.0));
      p.lean = 0;
      p.hip_y = -14 - 5 * bounce;
      p.thigh[0] = 0.25 + 0.5 * bounce;
      p.thigh[1] = -0.25 + 0.3 * bounce;
      p.knee[0] = 0.8 * bounce;
      p.knee[1] = 1.0 * bounce;
      p.arm[0] = 2.35;
      p.arm[1] = -2.35;
      p.elbow[0] = 0.35;
      p.elbow[1] = -0.35;
      p.mouth_open = true;
      p.scarf_lift = 0.2 + bounce;
      break;
    }
    case HeroAction::dizzy: {
      p.lean = -0.15 + 0.12 * std::sin(t * 0.8);
      p.hip_y = -5;
      p.thigh[0] = 1.55;
      p.thigh[1] = 1.35;
      p.knee[0] = 1.3;
      p.knee[1] = 1.2;
      p.arm[0] = 0.5;
      p.arm[1] = -0.6;
      p.elbow[0] = p.elbow[1] = 0.8;
      // Swings in step with the lean. draw_pose adds the two angles, so the head sways further
      // than the body.
      p.head_tilt = 0.35 * std::sin(t * 0.8);
      p.dizzy_eyes = true;
      p.scarf_lift = -0.6;
      break;
    }
    // Only closes the eyes and lets the scarf hang; the pose still stands, and paint_hero lays it
    // down.
    case HeroAction::flat:
      p.eyes_closed = true;
      p.scarf_lift = -0.8;
      break;
  }
  return p;
}

struct Vec {
  double x = 0;
  double y = 0;
};

// Angle 0 points down, PI / 2 forward and PI up. From a hip at (0, -14), two steps of 7 at angle 0
// end at (0, 0), the ground.
Vec along(Vec from, double length, double angle) {  // angle from straight down, forward positive
  return Vec{from.x + length * std::sin(angle), from.y + length * std::cos(angle)};
}

// Draws the pose facing right into `img`, the feet's centre at (ox, oy).
void draw_pose(Image& img, const Pose& p, double ox, double oy, double s, bool scorched) {
  // Scorching blackens skin, hair and clothes. Scarf, shoes, belt and the white of the eye use
  // their colours directly and keep them.
  const std::uint8_t skin = scorched ? HERO_OUTLINE : HERO_SKIN;
  const std::uint8_t hair = scorched ? HERO_OUTLINE : HERO_GOLD;
  const std::uint8_t cloth = scorched ? HERO_OUTLINE : HERO_BLUE;
  auto at = [&](Vec v) { return Vec{ox + v.x * s, oy + v.y * s}; };
  auto limb = [&](Vec a, Vec b, double r, std::uint8_t colour) {
    const Vec pa = at(a);
    const Vec pb = at(b);
    thick_line(img, pa.x, pa.y, pb.x, pb.y, r * s, colour);
  };

  const Vec hip{p.hip_x, p.hip_y};
  // Unit vector along the torso, (0, -1) when upright. Shoulder and neck both lie on this line, so
  // they follow the lean together.
  const Vec up{std::sin(p.lean), -std::cos(p.lean)};
  const Vec shoulder{hip.x + 8.5 * up.x, hip.y + 8.5 * up.y};
  const Vec neck{hip.x + 10 * up.x, hip.y + 10 * up.y};
  const double head_angle = p.lean + p.head_tilt;
  const Vec head{neck.x + 5.2 * std::sin(head_angle), neck.y - 5.2 * std::cos(head_angle)};

  auto leg = [&](int i) {
    const Vec knee = along(hip, 7, p.thigh[i]);
    // The knee angle is subtracted, so a positive bend takes the shin backwards. The toe stands at
    // a right angle to the shin, which points it forward on a straight leg.
    const Vec foot = along(knee, 7, p.thigh[i] - p.knee[i]);
    limb(hip, knee, 1.8, cloth);
    limb(knee, foot, 1.6, cloth);
    const Vec toe = along(foot, 2.2, p.thigh[i] - p.knee[i] + PI / 2);
    limb(foot, toe, 1.5, HERO_RED);
  };
  auto arm = [&](int i) {
    const Vec elbow = along(shoulder, 5, p.arm[i]);
    // Here the bend is added, so a positive elbow brings the forearm forward, opposite to the
    // knee.
    const Vec hand = along(elbow, 5, p.arm[i] + p.elbow[i]);
    limb(shoulder, elbow, 1.4, cloth);
    limb(elbow, hand, 1.2, skin);
    const Vec ph = at(hand);
    disc(img, ph.x, ph.y, 1.7 * s, skin);
  };

  // What is painted later lies in front: far arm and leg, scarf, torso and belt, near leg, head,
  // near arm. Another order would put the far limbs over the body.
  arm(1);
  leg(1);
  // The scarf streams back from the neck.
  {
    Vec prev = neck;
    for (int k = 1; k <= 4; ++k) {
      const double wave = std::sin(p.scarf - k * 1.3) * 2.2 * k / 4.0;
      // The more the scarf lifts, the further it reaches, within 0.35 to 1 of its length: a lift
      // of 0 gives 0.55, 1.2 is held at 1 and -0.8 at 0.35.
      const double reach = 2.9 * k * std::max(0.35, std::min(1.0, 0.55 + 0.4 * p.scarf_lift));
      // Points are measured from the neck, not from the previous point. The wave grows with k, so
      // the end flaps most, while the k squared term makes the tail sag.
      const Vec next{neck.x - reach, neck.y + 1.0 + wave - p.scarf_lift * k * 0.9 + (k * k) * 0.3};
      limb(prev, next, k == 4 ? 0.9 : 1.4 - 0.1 * k, HERO_RED);
      prev = next;
    }
  }
  limb(hip, shoulder, 3.3, cloth);
  {
    // Lies across the torso, at right angles to the up vector, so it tilts with the lean.
    const Vec belt_a{hip.x - 2.6 * std::cos(p.lean), hip.y - 2.6 * std::sin(p.lean)};
    const Vec belt_b{hip.x + 2.6 * std::cos(p.lean), hip.y + 2.6 * std::sin(p.lean)};
    limb(belt_a, belt_b, 0.9, HERO_GOLD);
  }
  leg(0);
  // Head: hair behind and on top, the face in front.
  {
    const Vec ph = at(head);
    disc(img, ph.x - 0.8 * s, ph.y - 0.8 * s, 5.2 * s, hair);
    // The face is smaller than the hair and set forward and lower, which leaves hair showing
    // behind and above.
    disc(img, ph.x + 1.0 * s, ph.y + 0.9 * s, 4.3 * s, skin);
    // A tuft over the forehead.
    const std::vector<Point> tuft = {
        {static_cast<int>(ph.x - 1 * s), static_cast<int>(ph.y - 5.5 * s)},
        {static_cast<int>(ph.x + 5.5 * s), static_cast<int>(ph.y - 3.5 * s)},
        {static_cast<int>(ph.x + 1 * s), static_cast<int>(ph.y - 1.5 * s)},
    };
    polygon(img, tuft, hair);
    const int ex = static_cast<int>(std::lround(ph.x + 2.2 * s));
    const int ey = static_cast<int>(std::lround(ph.y + 0.2 * s));
    const int es = std::max(1, static_cast<int>(s));
    if (p.eyes_closed) {
      fill_rect(img, ex - es, ey, 3 * es, es, HERO_OUTLINE);
    } else if (p.dizzy_eyes) {
      line(img, ex - es, ey - es, ex + es, ey + es, HERO_OUTLINE);
      line(img, ex - es, ey + es, ex + es, ey - es, HERO_OUTLINE);
    } else {
      fill_rect(img, ex - es, ey - es, 2 * es, 2 * es + es, HERO_WHITE);
      // The pupil fills the front column of the white, so he looks ahead. At scale 1 the white is
      // 2 x 3 pixels and the pupil its lower front 1 x 2.
      fill_rect(img, ex, ey - es + es, es, es + es / 2 + 1, HERO_OUTLINE);
    }
    const int mx = static_cast<int>(std::lround(ph.x + 2.8 * s));
    const int my = static_cast<int>(std::lround(ph.y + 3.0 * s));
    if (p.mouth_open) {
      fill_rect(img, mx - es, my - es / 2, 2 * es, es + es / 2 + 1, HERO_OUTLINE);
    } else {
      // At scale 1, es / 2 is 0, and without the minimum the closed mouth would vanish.
      fill_rect(img, mx - es, my, 2 * es, std::max(1, es / 2), HERO_OUTLINE);
    }
  }
  arm(0);
}

// The image turned a quarter to the left (counter-clockwise).
Image turned_left(const Image& image) {
  // Width and height change places, and (x, y) goes to (y, width - 1 - x). The head thus ends up
  // on the left and the side he faces on top.
  Image out(image.height(), image.width());
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) out.put(y, image.width() - 1 - x, image.at(x, y));
  }
  return out;
}

}  // namespace

// Overwrites entry 0 and the five hero colours and leaves the rest alone, so it can run after a
// caller has filled in its own scenery colours.
void set_hero_colours(platform::Palette& palette) {
  palette[0] = ega(0, 0, 0);
  palette[HERO_GOLD] = ega(3, 2, 0);
  palette[HERO_SKIN] = ega(3, 2, 1);
  palette[HERO_RED] = ega(3, 0, 0);
  palette[HERO_BLUE] = ega(0, 0, 2);
  palette[HERO_WHITE] = ega(3, 3, 3);
}

void paint_hero(Image& image, const HeroLook& look, int feet_x, int feet_y) {
  const int s = std::max(1, look.scale);
  const Pose pose = pose_for(look.action, look.phase);
  // The sheet has 22 units on either side of the feet, 48 above and 4 below. A pose with a longer
  // reach needs a larger sheet.
  const int w = 44 * s;
  const int h = 52 * s;
  const int ox = 22 * s;
  const int oy = 48 * s;
  Image body(w, h);
  draw_pose(body, pose, ox, oy, s, look.scorched);
  // One outline pass per unit of scale keeps the line in proportion. Each pass adds a pixel on
  // every side, which is why the origin below moves by s: at scale 2 the feet go from (44, 96) to
  // (46, 98).
  for (int k = 0; k < s; ++k) body = outlined(body, HERO_OUTLINE);
  int origin_x = ox + s;
  int origin_y = oy + s;
  if (look.action == HeroAction::flat) {
    // Lying on his back: the standing figure turned a quarter, face up, with
    // the hip over the feet position and the back on the ground.
    const int standing_width = body.width();
    body = turned_left(body);
    // The hip was 14 units above the feet, and rows become columns. At scale 1, with the feet at
    // (23, 49) on a sheet 46 wide, the hip lands in column 35. The body's middle lands in row 22,
    // and 7 more gives 29 for the back.
    const int hip_x = origin_y - 14 * s;
    const int back_y = standing_width - 1 - origin_x + 7 * s;
    origin_x = hip_x;
    origin_y = back_y;
  }
  if (look.facing_left) {
    // Mirroring moves the origin column to width - 1 - origin_x, and the left edge is set back by
    // that much. At scale 1 and upright this is 46 - 1 - 23 = 22, so the feet stay on feet_x
    // whichever way he faces.
    blit(image, body, feet_x + origin_x - body.width() + 1, feet_y - origin_y, true);
  } else {
    blit(image, body, feet_x - origin_x, feet_y - origin_y);
  }
}

}  // namespace flipbook::authoring::demo
