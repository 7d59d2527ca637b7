/*
 * Animates a level frame by frame and writes its script alongside, so that commands and chunks
 * stay in step. World holds the state of the scene: step moves it on by one frame, render paints
 * it, and emit encodes the picture and notes its chunks in path_, the list of chunks that a
 * perfect play shows. The set pieces, such as decisions, the gem, the vision and the looped
 * stretch, are built from these three plus script commands. Where the script branches, one branch
 * is drawn first, then stream and World are put back so that the other starts from the same
 * picture. A title card or start_scene has to come first, and finish writes the END.
 */
#include "authoring/demo/runner.h"

#include <algorithm>
#include <cmath>

#include "authoring/demo/font.h"

namespace flipbook::authoring::demo {

namespace {

using anim::FrameMethod;

constexpr int HERO_X = 84;    // where Pip runs, feet centre
constexpr int SPAWN_X = 342;  // just out of view on the right
constexpr int JUMP_FRAMES = 14;
constexpr double JUMP_HEIGHT = 40;
constexpr int DUCK_FRAMES = 12;
constexpr int FLYER_HEIGHT = 31;  // above the ground: at Pip's head
constexpr int GEM_HEIGHT = 52;
constexpr int GEM_FRAMES = 10;
constexpr int DOOR_LEFT_X = 46;
constexpr int DOOR_RIGHT_X = 274;
constexpr int JUNCTION_HERO_X = 160;

// Rounds to the nearest pixel, halves away from zero: 2.5 gives 3 and -2.5 gives -3.
int ix(double v) { return static_cast<int>(std::lround(v)); }

// One struct serves all kinds, and the kind decides which fields count. Actors that are done with
// are marked gone instead of being erased, because the set pieces hold on to them by index until
// enter_area clears the list.
struct Actor {
  enum class Kind : std::uint8_t { roller, pit, flyer, foe, gem, goal, door_left, door_right, portal };
  Kind kind = Kind::roller;
  double x = 0;       // in ground coordinates: on screen at x - camera
  double vx = 0;      // its own motion, pixels a frame
  double height = 0;  // flyers and gems: above the ground
  int width = 0;      // pits
  int hurt = 0;       // foes: frames since struck; gems: frames since caught or lost
  int open = 0;       // doors
  bool trapped = false;
  bool gone = false;
};

}  // namespace

// Everything that render depends on besides the look and the art. It is a plain value, so a branch
// can copy it, change it at will and put it back by assignment.
struct Runner::World {
  double camera = 0;
  double speed = 0;
  int tick = 0;
  int area = 0;
  HeroLook hero{};
  double hero_x = HERO_X;
  double hero_lift = 0;
  bool hero_visible = true;
  bool hero_running = true;  // the run cycle follows the tick
  std::vector<Actor> actors{};
  bool fireball = false;
  double fireball_x = 0;
  double fireball_y = 0;
  std::vector<std::pair<Point, int>> bursts{};
  bool show_hint = false;
  Hint hint = Hint::up;
  int hint_x = 0;
  int hint_y = 0;
  bool trapdoor = false;
  bool white = false;  // everything white (a flash)
  int fade = 0;        // 0 to 16: how far the picture has faded to white
  // The background buffer holds the scene as it is now, but for what moves
  // over it: no scrolling since it was built.
  bool background_fits = false;
  // The frame before the previous one is a better start than the previous
  // (pictures that alternate).
  bool alternating = false;
  // Replaces the area's palette for as long as it is set.
  std::optional<platform::Palette> palette_override{};
};

void LevelArt::foreground(Image&, double, int, int) const {}

platform::Palette LevelArt::area_palette(int, int) const { return look().palette; }

Runner::Runner(const LevelArt& art, std::string stream_name)
    : art_(art),
      look_(art.look()),
      scene_(std::make_unique<SceneWriter>(std::move(stream_name), StreamStart::background_cleared, false)),
      world_(std::make_unique<World>()) {
  world_->speed = look_.speed;
}

// Defined here because World is complete only in this file, and destroying world_ needs the
// complete type.
Runner::~Runner() = default;

double Runner::camera() const { return world_->camera; }
int Runner::area() const { return world_->area; }

std::string Runner::mask_name(Move move) const {
  switch (move) {
    case Move::up:
      return "up";
    case Move::down:
      return "down";
    case Move::left:
      return "left";
    case Move::right:
      return "right";
    case Move::fire:
      return "fire";
  }
  return "up";
}

// Paints the World back to front and changes nothing in it. Pits, doors and the goal lie behind
// the hazards, the hero stands before foes and rollers, and flyers, gems and fire pass in front of
// him. The fade and the white flash come last, so they cover the hint as well.
Picture Runner::render() const {
  const World& w = *world_;
  const int ground = look_.ground_y;
  Image image(320, 200, 0);
  art_.scenery(image, w.camera, w.tick, w.area);
  // Turns a ground position into a screen column. The hero, the fireball and the bursts are kept
  // in screen coordinates and do not go through this.
  auto sx = [&](double x) { return ix(x - w.camera); };
  for (const Actor& a : w.actors) {
    if (a.gone) continue;
    switch (a.kind) {
      case Actor::Kind::pit:
        paint_pit(image, sx(a.x), sx(a.x) + a.width, ground, look_.ground_edge);
        break;
      case Actor::Kind::door_left:
      case Actor::Kind::door_right:
        paint_door(image, sx(a.x), ground, a.open, look_.door_frame, look_.door_light, a.trapped, w.tick);
        break;
      case Actor::Kind::goal:
        paint_goal(image, sx(a.x), ground, w.tick, look_.flag);
        break;
      default:
        break;
    }
  }
  // The trapdoor opens around the hero's feet, 28 pixels wide, wherever he stands at the time.
  if (w.trapdoor) paint_pit(image, ix(w.hero_x) - 14, ix(w.hero_x) + 14, ground, look_.ground_edge);
  for (const Actor& a : w.actors) {
    if (a.gone) continue;
    switch (a.kind) {
      case Actor::Kind::roller:
        paint_roller(image, look_.roller, look_.roller_shades, sx(a.x), ground, look_.roller_radius, w.tick);
        break;
      case Actor::Kind::foe:
        paint_foe(image, look_.foe, look_.foe_shades, sx(a.x), ground, w.tick, a.hurt);
        break;
      case Actor::Kind::portal: {
        const int px = sx(a.x);
        // Four rings with radii 24, 20, 16 and 12. Their two colours change places on each tick.
        for (int k = 0; k < 4; ++k) {
          const std::uint8_t c = (k + w.tick) % 2 == 0 ? HERO_WHITE : look_.door_light.mid;
          ring(image, px, ground - 30, 24 - k * 4, 2, c);
        }
        break;
      }
      default:
        break;
    }
  }
  // A positive lift raises him; a negative one sinks him below the ground line, as in the falls.
  if (w.hero_visible) paint_hero(image, w.hero, ix(w.hero_x), ground - ix(w.hero_lift));
  for (const Actor& a : w.actors) {
    if (a.gone) continue;
    if (a.kind == Actor::Kind::flyer) {
      paint_flyer(image, look_.flyer, look_.flyer_shades, sx(a.x), ground - ix(a.height), w.tick);
    } else if (a.kind == Actor::Kind::gem && a.hurt == 0) {
      paint_gem(image, sx(a.x), ground - ix(a.height), w.tick, look_.gem);
    }
  }
  if (w.fireball) paint_fireball(image, ix(w.fireball_x), ix(w.fireball_y), w.tick);
  for (const auto& [at, age] : w.bursts) paint_burst(image, at.x, at.y, age, HERO_GOLD, HERO_WHITE);
  art_.foreground(image, w.camera, w.tick, w.area);
  if (w.show_hint) paint_hint(image, w.hint, w.hint_x, w.hint_y, w.tick);
  if (w.fade > 0) {
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        if (dither_pick(x, y, w.fade)) image.put(x, y, HERO_WHITE);
      }
    }
  }
  if (w.white) fill(image, HERO_WHITE);
  platform::Palette palette = w.palette_override ? *w.palette_override : art_.area_palette(w.area, w.tick);
  // Set after the palette is chosen, so that the hero keeps his colours under an override too.
  set_hero_colours(palette);
  return to_picture(image, palette);
}

// Moves the scene on by one frame. The set pieces change speeds and poses first, call this, and
// then draw, so a counter set to 0 beforehand shows as 1 in the first picture.
void Runner::step() {
  World& w = *world_;
  ++w.tick;
  w.camera += w.speed;
  // After scrolling, the stored background no longer lines up with the scene. Only a new full
  // picture, in start_scene or enter_area, sets this again.
  if (w.speed != 0) w.background_fits = false;
  for (Actor& a : w.actors) {
    // Hazards have a negative vx, so on screen they close in by the scroll speed plus their own.
    a.x += a.vx;
    if (a.kind == Actor::Kind::foe && a.hurt > 0) ++a.hurt;
    if (a.kind == Actor::Kind::gem && a.hurt > 0) ++a.hurt;
    if (a.x - w.camera < -80 && a.kind != Actor::Kind::door_left) a.gone = true;
    // A foe struck at hurt 1 is gone after twelve steps.
    if (a.kind == Actor::Kind::foe && a.hurt > 12) a.gone = true;
  }
  for (auto& burst : w.bursts) ++burst.second;
  // Bursts are dropped once past age 8. One added at age 0 shows in eight pictures, and one added
  // at age 4 in four.
  w.bursts.erase(std::remove_if(w.bursts.begin(), w.bursts.end(), [](const auto& b) { return b.second > 8; }),
                 w.bursts.end());
  // While hero_running is set, the action and phase are overwritten here, so a different pose
  // needs the flag cleared first.
  if (w.hero_running) {
    // Each pose of the stride is held for two frames: the limbs move at
    // half the frame rate, which halves what the hero costs.
    w.hero.action = HeroAction::run;
    w.hero.phase = w.tick / 2 * 2;
  } else {
    ++w.hero.phase;
  }
}

// Encodes the present scene as the next frame of the perfect way. Options that the caller filled
// in are kept and empty ones get the level's defaults. Frames that a perfect play does not show go
// to scene_->frame directly and so stay out of path_.
void Runner::emit(const FrameOptions& extra) {
  const World& w = *world_;
  FrameOptions options = extra;
  if (options.compositions.empty() && !options.independent) {
    // Only the compositions that can pay off are tried (the column encoders
    // take their time): the previous frame always, the background while it
    // still matches the scene, the frame before when pictures alternate.
    options.compositions = {S1_M2};
    if (w.background_fits && scene_->stream().background_known()) options.compositions.push_back(S0_M2);
    if (w.alternating) options.compositions.push_back(look_.draw_as_is);
  }
  if (options.methods.empty()) options.methods = look_.methods;
  const std::size_t before = scene_->stream().chunk_count();
  scene_->frame(render(), options, look_.frame_command);
  // A frame may add more than one chunk, so whatever was added is noted.
  for (std::size_t i = before; i < scene_->stream().chunk_count(); ++i) path_.push_back(i);
}

// Shows the level's number and name, then turns to the first scene. The window is compacted after
// the card, so the space of its chunks can take chunks further on.
void Runner::title_card(int hold, bool hidden_reveal) {
  ScriptWriter& script = scene_->script();
  DemoStream& stream = scene_->stream();
  script.command("MIRROR_OFF  # the title card reads the right way round in a mirrored play");
  Image card(320, 200, 0);
  platform::Palette palette = look_.palette;
  set_hero_colours(palette);
  // A dark band across the level's own scenery, the number and the name.
  art_.scenery(card, 0, 0, 0);
  fill_rect(card, 0, 56, 320, 90, 0);
  fill_rect(card, 0, 54, 320, 2, HERO_GOLD);
  fill_rect(card, 0, 146, 320, 2, HERO_GOLD);
  const std::string number = "LEVEL " + std::to_string(look_.number);
  draw_text_centred(card, number, 160, 66, TextStyle{2, HERO_GOLD, CLEAR, HERO_RED});
  draw_text_centred(card, look_.name, 160, 92, TextStyle{3, HERO_WHITE, CLEAR, HERO_BLUE});
  if (look_.hints) {
    draw_text_centred(card, "ARROW KEYS: JUMP, DUCK, DOORS", 160, 124, TextStyle{1, HERO_WHITE, CLEAR, CLEAR});
    draw_text_centred(card, "ENTER: FIRE", 160, 134, TextStyle{1, HERO_WHITE, CLEAR, CLEAR});
  }
  HeroLook pip;
  pip.action = HeroAction::cheer;
  pip.phase = 3;
  paint_hero(card, pip, 34, 140);
  pip.facing_left = true;
  paint_hero(card, pip, 286, 140);
  const Picture picture = to_picture(card, palette);
  const std::size_t before = stream.chunk_count();
  scene_->reveal(picture, hidden_reveal);
  scene_->present(S0_M2);
  // A hold of zero or less still gives one.
  scene_->hold(static_cast<std::size_t>(std::max(1, hold)));
  for (std::size_t i = before; i < stream.chunk_count(); ++i) path_.push_back(i);
  compact_window();
  script.command("MIRROR_ON");
  // In a mirrored play the frame buffers now hold pictures the other way round.
  stream.forget_buffers();
  start_scene(hidden_reveal);
}

// Draws the first scene as a full picture. The index noted first is where vision later rewinds to,
// so it has to be taken before the reveal adds chunks.
void Runner::start_scene(bool hidden_reveal) {
  DemoStream& stream = scene_->stream();
  scene_first_chunk_ = stream.chunk_count();
  World& w = *world_;
  w.hero_running = true;
  w.hero.action = HeroAction::run;
  const std::size_t before = stream.chunk_count();
  scene_->reveal(render(), hidden_reveal);
  scene_->present(S0_M2);
  for (std::size_t i = before; i < stream.chunk_count(); ++i) path_.push_back(i);
  // The background now holds this very scene, and stays usable until the first step that scrolls.
  w.background_fits = true;
}

void Runner::run(int frames) {
  for (int i = 0; i < frames; ++i) {
    step();
    emit();
  }
}

// Gives up the chunks already played, unless the rest of the stream is loaded. A later jump back
// to before this point then has to reload.
void Runner::compact_window() { scene_->command("COMPACT_WINDOW"); }

void Runner::select_death_scene_2() { scene_->command("SELECT_DEATH_SCENE_2"); }

// Changes the look, which render reads for each foe, so a foe still on screen changes as well. The
// place to call it is between two foes.
void Runner::set_foe(FoeStyle style, const Shades& shades) {
  look_.foe = style;
  look_.foe_shades = shades;
}

void Runner::set_flyer(FlyerStyle style, const Shades& shades) {
  look_.flyer = style;
  look_.flyer_shades = shades;
}

// The pit flag has an effect only together with Move::up; the two door moves ignore it.
void Runner::decision(Move move, bool pit) {
  if (move == Move::left || move == Move::right) {
    decision_junction(move);
  } else {
    decision_obstacle(move, pit);
  }
}

// Sends a hazard towards the hero and times it so that the check comes just as he has to act. The
// stream then holds the mishap's chunks first and those of the success after them, and the
// script's ok branch skips the former. The level has to be scrolling or the hazard moving, since
// the time is found by dividing by their closing speed.
void Runner::decision_obstacle(Move move, bool pit) {
  World& w = *world_;
  ScriptWriter& script = scene_->script();
  DemoStream& stream = scene_->stream();
  const int ground = look_.ground_y;
  Actor hazard;
  double closing = w.speed;
  double check_x = 0;  // where the hazard is on screen when the check comes
  if (move == Move::up && pit) {
    hazard.kind = Actor::Kind::pit;
    hazard.width = 40;
    // A pit's x is its left edge, so this puts it just outside the 320-pixel picture.
    hazard.x = w.camera + 322;
    check_x = HERO_X + 8;
  } else if (move == Move::up) {
    hazard.kind = Actor::Kind::roller;
    hazard.x = w.camera + SPAWN_X;
    hazard.vx = -look_.roller_speed;
    closing += look_.roller_speed;
    check_x = HERO_X + 20 + look_.roller_radius;
  } else if (move == Move::down) {
    hazard.kind = Actor::Kind::flyer;
    hazard.x = w.camera + SPAWN_X;
    hazard.vx = -look_.flyer_speed;
    hazard.height = FLYER_HEIGHT;
    closing += look_.flyer_speed;
    check_x = HERO_X + 36;
  } else {
    hazard.kind = Actor::Kind::foe;
    hazard.x = w.camera + SPAWN_X;
    hazard.vx = -look_.foe_speed;
    closing += look_.foe_speed;
    check_x = HERO_X + 66;
  }
  const double start_x = hazard.x - w.camera;
  // The number of frames until the hazard reaches check_x, rounded up. From 342 to 114 at 12
  // pixels a frame is 228 / 12 = 19.
  int window = static_cast<int>(std::ceil((start_x - check_x) / closing));
  // With 19 frames found and 24 wanted, the hazard moves out by 5 * 12 = 60 pixels to 402. After
  // 24 frames it has come 288 pixels and is at 114 again, so the check still finds it in the right
  // place.
  if (window < look_.min_window) {
    // Not enough time from the edge of the screen: the hazard starts further out.
    hazard.x += (look_.min_window - window) * closing;
    window = look_.min_window;
  }
  w.actors.push_back(hazard);
  // An index, because the vector's contents are replaced when the saved World is put back.
  const std::size_t index = w.actors.size() - 1;
  script.command("CLEAR_INPUT");
  w.show_hint = look_.hints;
  w.hint = move == Move::up ? Hint::up : move == Move::down ? Hint::down : Hint::fire;
  w.hint_x = HERO_X;
  w.hint_y = ground - 62;
  for (int i = 0; i < window; ++i) {
    step();
    emit();
  }
  w.show_hint = false;
  const std::string ok = script.new_label("ok");
  script.command("CHECK_MOVE " + mask_name(move) + " -> " + ok);

  // The mishap: a frame or two, then the life is lost.
  const auto snapshot = stream.snapshot();
  // World and stream have to be saved together. If only one went back, the success would be
  // encoded against a picture the player does not have on screen.
  const World saved = w;
  script.begin_side_path();
  int mishap_chunks = 0;
  const int mishap_frames = (move == Move::up && pit) ? 3 : 2;
  for (int i = 0; i < mishap_frames; ++i) {
    w.hero_running = false;
    Actor& a = w.actors[index];
    // Over a pit the scene goes on at half speed while the hero sinks by 10, 20 and 30 pixels.
    // With the other hazards the scrolling stops, and a foe or flyer gets a fixed speed of its own
    // so that it still reaches him.
    if (move == Move::up && pit) {
      w.hero.action = HeroAction::fall;
      w.hero_lift = -10.0 * (i + 1);
      w.speed = look_.speed * 0.5;
    } else {
      w.hero.action = HeroAction::stumble;
      w.speed = 0;
      if (move == Move::fire) a.vx = -18;
      if (move == Move::down) a.vx = -10;
    }
    w.hero.phase = i;
    const std::size_t before = stream.chunk_count();
    step();
    scene_->frame(render(), {}, look_.frame_command);
    // Counted in chunks, not frames, because SKIP_FRAMES passes over one chunk at a time and a
    // frame may take several.
    mishap_chunks += static_cast<int>(stream.chunk_count() - before);
  }
  script.command("LOSE_LIFE");
  script.end_side_path();
  // Puts back what the stream knows of the buffers. The mishap's chunks stay in the stream, which
  // is why the ok branch has to skip them.
  stream.restore(snapshot);
  w = saved;

  script.label(ok);
  script.command("SKIP_FRAMES " + std::to_string(mishap_chunks) + "  # past the mishap");
  // Fire is worth double: 100 points become 200.
  const int points = move == Move::fire ? look_.points * 2 : look_.points;
  script.command("ADD_SCORE " + std::to_string(points));
  if (move == Move::up) {
    w.hero_running = false;
    w.hero.action = HeroAction::jump;
    w.hero.phase = 0;
    for (int i = 1; i <= JUMP_FRAMES; ++i) {
      const double t = static_cast<double>(i) / JUMP_FRAMES;
      // A parabola over 14 frames: 0 at either end and the full 40 pixels at frame 7, where t is
      // one half.
      w.hero_lift = 4 * JUMP_HEIGHT * t * (1 - t);
      // The landing frame already shows the run, so the next set piece starts from a running hero
      // on the ground.
      if (i == JUMP_FRAMES) {
        w.hero_lift = 0;
        w.hero_running = true;
      }
      step();
      emit();
    }
  } else if (move == Move::down) {
    w.hero_running = false;
    w.hero.action = HeroAction::duck;
    w.hero.phase = 0;
    for (int i = 1; i <= DUCK_FRAMES; ++i) {
      // Eleven frames ducked, and the twelfth running again.
      if (i == DUCK_FRAMES) w.hero_running = true;
      step();
      emit();
    }
  } else {
    // Fire: the throw, the fireball, the foe blown apart.
    w.hero_running = false;
    w.hero.action = HeroAction::throw_fire;
    w.hero.phase = 0;
    w.fireball = false;
    // The fireball starts at 98 on the second frame and flies 22 pixels a frame. With a foe at 150
    // at the check, closing by 10 a frame, it is at 120 on the third frame, short of 130 - 8, and
    // at 142 on the fourth, past 120 - 8, so the foe is struck there. From then on the foe moves
    // only with the scrolling.
    for (int i = 1; i <= 12; ++i) {
      Actor& a = w.actors[index];
      if (i == 2) {
        w.fireball = true;
        w.fireball_x = w.hero_x + 14;
        w.fireball_y = ground - 24;
      } else if (w.fireball) {
        w.fireball_x += 22;
        if (w.fireball_x >= a.x - w.camera - 8) {
          w.fireball = false;
          a.hurt = 1;
          a.vx = 0;
        }
      }
      if (i == 4) w.hero_running = true;
      step();
      emit();
    }
    // Puts the fireball out if it has not met the foe within the twelve frames.
    w.fireball = false;
  }
}

// Brings in two doors, stops the scene and has the player choose one. The wrong door carries the
// trap mark, and the way that misses the check falls through a trapdoor in the middle. The right
// choice leads through the door into a new area.
void Runner::decision_junction(Move move) {
  World& w = *world_;
  ScriptWriter& script = scene_->script();
  DemoStream& stream = scene_->stream();
  const int ground = look_.ground_y;
  // The wall with the two doors scrolls in; the scrolling slows to a stop
  // with the doors in place, and Pip runs on to the middle.
  constexpr int DECEL = 12;
  // The distance covered while slowing down. The speeds are i/12 of the full one for i from 12
  // down to 0, which add up to 78/12 = 6.5 frames at full speed: 52 pixels at speed 8.
  const double decel_distance = w.speed * (DECEL + 1) / 2.0;
  // Chosen so that the left door, at 46 on screen when all stands still, is at least 382 now and
  // therefore out of view.
  const double stop_camera = w.camera + (SPAWN_X + 40 - DOOR_LEFT_X) + decel_distance;
  Actor left;
  left.kind = Actor::Kind::door_left;
  left.x = stop_camera + DOOR_LEFT_X;
  left.trapped = move != Move::left;
  Actor right;
  right.kind = Actor::Kind::door_right;
  right.x = stop_camera + DOOR_RIGHT_X;
  right.trapped = move != Move::right;
  w.actors.push_back(left);
  w.actors.push_back(right);
  const std::size_t left_index = w.actors.size() - 2;
  const std::size_t right_index = w.actors.size() - 1;
  while (w.camera + w.speed < stop_camera - decel_distance) run(1);
  const double full = w.speed;
  for (int i = DECEL; i >= 0; --i) {
    w.speed = std::min(full * i / DECEL, stop_camera - w.camera);
    // What the camera loses in speed the hero gains on screen, so he keeps his pace over the
    // ground. At full speed 8 and i = 6, both get 4.
    w.hero_x += full - w.speed;
    step();
    emit();
  }
  w.speed = 0;
  // Takes up whatever fraction is left, so that the doors stand exactly at their two columns.
  w.camera = stop_camera;
  while (w.hero_x < JUNCTION_HERO_X - 1) {
    w.hero_x = std::min<double>(JUNCTION_HERO_X, w.hero_x + full);
    step();
    emit();
  }
  w.hero_running = false;
  w.hero.action = HeroAction::stand;
  w.hero.phase = 0;
  step();
  emit();
  // Pip stands still: the frame is held, and then taken as the background
  // that the doors open over.
  scene_->present(S1_M2);
  path_.push_back(stream.chunk_count() - 1);
  {
    FrameOptions capture;
    capture.compositions = {look_.capture};
    capture.methods = {FrameMethod::METHOD_CELLS_VERTICAL};
    const std::size_t before = stream.chunk_count();
    scene_->frame(render(), capture, look_.frame_command);
    for (std::size_t i = before; i < stream.chunk_count(); ++i) path_.push_back(i);
  }
  script.command("CLEAR_INPUT");
  const int window = std::max(look_.min_window + 4, 20);
  // Names its compositions itself, since background_fits is still false from the scrolling and
  // emit would not offer the background just captured.
  FrameOptions over;
  over.compositions = {S0_M2, S1_M2, look_.draw_as_is};
  over.methods = {FrameMethod::METHOD_CELLS_MASKED, FrameMethod::METHOD_CELLS_VERTICAL,
                  FrameMethod::METHOD_CELLS_HORIZONTAL, FrameMethod::METHOD_COLUMN_PIXELS};
  // A level that lists the masked cells draws its junction with them alone:
  // Pip and the doors as sprites over the still background.
  if (std::find(look_.methods.begin(), look_.methods.end(), FrameMethod::METHOD_CELLS_MASKED) != look_.methods.end()) {
    over.methods = {FrameMethod::METHOD_CELLS_MASKED};
    over.compositions = {S0_M2, look_.draw_as_is};
  }
  w.show_hint = look_.hints;
  w.hint = move == Move::left ? Hint::left : Hint::right;
  w.hint_x = JUNCTION_HERO_X;
  w.hint_y = ground - 62;
  Actor& open_door = w.actors[move == Move::left ? left_index : right_index];
  w.alternating = true;
  for (int i = 0; i < window; ++i) {
    // The door opens one step every two frames, from 1 at the start to 8 at i = 14, and then stays
    // there.
    open_door.open = std::min(8, i / 2 + 1);
    // Pip looks this way and that.
    w.hero.facing_left = ((i / 6) % 2) == 1;
    step();
    emit(over);
  }
  w.alternating = false;
  w.show_hint = false;
  w.hero.facing_left = false;
  const std::string ok = script.new_label("ok");
  script.command("CHECK_MOVE " + mask_name(move) + " -> " + ok);

  // Taken before the trapdoor opens; putting both back closes it again for the way through the
  // door.
  const auto snapshot = stream.snapshot();
  const World saved = w;
  script.begin_side_path();
  int mishap_chunks = 0;
  w.trapdoor = true;
  for (int i = 0; i < 3; ++i) {
    w.hero.action = HeroAction::fall;
    w.hero.phase = i;
    // He sinks by 12, 24 and 36 pixels, out of sight through the gap drawn around his feet.
    w.hero_lift = -12.0 * (i + 1);
    const std::size_t before = stream.chunk_count();
    step();
    scene_->frame(render(), over, look_.frame_command);
    mishap_chunks += static_cast<int>(stream.chunk_count() - before);
  }
  script.command("LOSE_LIFE");
  script.end_side_path();
  stream.restore(snapshot);
  w = saved;

  script.label(ok);
  script.command("SKIP_FRAMES " + std::to_string(mishap_chunks) + "  # past the trapdoor");
  // Half as much again as an obstacle, rounded down: 25 points give 37.
  script.command("ADD_SCORE " + std::to_string(look_.points + look_.points / 2));
  const double door_x = move == Move::left ? DOOR_LEFT_X : DOOR_RIGHT_X;
  w.hero.facing_left = move == Move::left;
  w.hero.action = HeroAction::run;
  // He walks at most 9 pixels a frame. Either door is 114 pixels from the middle, so it takes
  // twelve full strides and a last one of 6.
  while (std::fabs(w.hero_x - door_x) > 1) {
    const double stride = 9;
    w.hero_x += std::clamp(door_x - w.hero_x, -stride, stride);
    step();
    // The step has counted the phase on because hero_running is off; the run cycle is set by hand
    // afterwards to override that.
    w.hero.action = HeroAction::run;
    w.hero.phase = w.tick / 2 * 2;
    emit(over);
  }
  w.hero_visible = false;
  for (int i = 0; i < 3; ++i) {
    // The door closes behind him in steps of 6, 4 and 2.
    open_door.open = 8 - (i + 1) * 2;
    step();
    emit(over);
  }
  w.hero.facing_left = false;
  enter_area(true);
}

void Runner::next_area() { enter_area(false); }

// Starts a fresh stretch with a full picture. It clears the actors, so indices into the list are
// void afterwards. The hero is hidden while the background is drawn, and then runs in over it.
void Runner::enter_area(bool from_door) {
  World& w = *world_;
  DemoStream& stream = scene_->stream();
  ++w.area;
  w.actors.clear();
  w.trapdoor = false;
  // More than the width of the picture, so nothing of the old view is left in the new one.
  w.camera += 400;  // a new stretch of the scene
  w.hero_visible = false;
  w.hero_running = true;
  w.hero_x = -12;
  w.speed = 0;
  const std::size_t before = stream.chunk_count();
  FullOptions full;
  full.composition = from_door ? look_.new_area : S0_M0;
  scene_->reveal(render(), false, full);
  scene_->present(S0_M2);
  for (std::size_t i = before; i < stream.chunk_count(); ++i) path_.push_back(i);
  // Holds through the run-in below, since the speed is 0, and lets those frames be drawn over the
  // background. The first scrolling step ends it.
  w.background_fits = true;
  // Pip comes in from the left while the scene stands, then it scrolls again.
  w.hero_visible = true;
  while (w.hero_x < HERO_X) {
    // Half as fast again as the scrolling: at speed 8 he makes 12 pixels a frame and covers the 96
    // from -12 to 84 in eight frames.
    w.hero_x = std::min<double>(HERO_X, w.hero_x + look_.speed * 1.5);
    step();
    emit();
  }
  for (int i = 1; i <= 6; ++i) {
    // The scrolling picks up in sixths, so it does not start with a jerk.
    w.speed = look_.speed * i / 6.0;
    step();
    emit();
  }
  w.speed = look_.speed;
}

// Offers a gem that may be caught or missed without harm, so both ways have to meet again. The
// missed way is written first with its commands. For the caught way only chunks are added at
// first, and its commands follow under the grab label.
void Runner::bonus_gem() {
  World& w = *world_;
  ScriptWriter& script = scene_->script();
  DemoStream& stream = scene_->stream();
  const int ground = look_.ground_y;
  Actor gem;
  gem.kind = Actor::Kind::gem;
  gem.x = w.camera + SPAWN_X;
  gem.height = GEM_HEIGHT;
  w.actors.push_back(gem);
  const std::size_t index = w.actors.size() - 1;
  const double check_x = HERO_X + 34;
  // The gem does not move by itself, so only the scrolling brings it closer: 342 to 118 at speed 8
  // takes 28 frames.
  const int window = std::max(look_.min_window, static_cast<int>(std::ceil((SPAWN_X - check_x) / w.speed)));
  script.command("CLEAR_INPUT");
  w.show_hint = look_.hints;
  w.hint = Hint::any;
  w.hint_x = HERO_X;
  w.hint_y = ground - 80;
  for (int i = 0; i < window; ++i) {
    step();
    emit();
  }
  w.show_hint = false;
  const std::string grab = script.new_label("grab");
  const std::string joined = script.new_label("joined");
  script.command("CHECK_MOVE any -> " + grab + "  # any key catches the gem");

  // Without a key the gem floats on and fades; with one Pip hops and
  // catches it. Both ways take as many frames and end on the same picture;
  // neither is turned into loops, so both leave the loop count alike.
  const auto at_check = stream.snapshot();
  const World saved = w;
  script.begin_replayed();
  std::size_t missed_chunks = 0;
  for (int i = 1; i <= GEM_FRAMES; ++i) {
    // At the sixth of ten frames the gem vanishes, because render draws only gems with hurt at 0.
    // Its burst starts at age 4 and has passed age 8 by the tenth frame, so the last picture is
    // free of it.
    if (i == GEM_FRAMES - 4) {
      w.actors[index].hurt = 1;
      w.bursts.push_back({{ix(w.actors[index].x - w.camera), ground - GEM_HEIGHT}, 4});
    }
    const std::size_t before = stream.chunk_count();
    step();
    scene_->frame(render(), {}, look_.frame_command);
    missed_chunks += stream.chunk_count() - before;
  }
  // Has to be read before the restore, which takes the stream back to the picture at the check.
  const Picture missed_end = stream.shown_picture();
  stream.restore(at_check);
  w = saved;

  const std::size_t first_caught = stream.chunk_count();
  w.hero_running = false;
  w.hero.action = HeroAction::jump;
  w.hero.phase = 0;
  for (int i = 1; i <= GEM_FRAMES; ++i) {
    const double t = static_cast<double>(i) / GEM_FRAMES;
    // A small hop with its peak of 18 pixels at the fifth frame.
    w.hero_lift = 4 * 18 * t * (1 - t);
    // A burst started at age 0 on the second frame reaches 8 on the ninth and is gone on the
    // tenth, which keeps the last picture equal to that of the missed way.
    if (i == 2) {
      w.actors[index].hurt = 1;
      w.bursts.push_back({{ix(w.hero_x + 6), ground - GEM_HEIGHT + 6}, 0});
    }
    if (i == GEM_FRAMES) {
      w.hero_lift = 0;
      w.hero_running = true;
    }
    step();
    // Goes to the stream and not through scene_, so no frame command is written here. Those
    // commands come from script.frames below.
    stream.frame(render(), {});
  }
  const std::size_t caught_chunks = stream.chunk_count() - first_caught;
  // What follows is encoded once for both ways, so they must leave the same picture on show.
  if (!(stream.shown_picture() == missed_end)) stream.report("the two ways past the gem end on different pictures");
  for (std::size_t i = first_caught; i < stream.chunk_count(); ++i) path_.push_back(i);
  // Both ways leave their own frame in draw_buffer.
  stream.forget_draw_buffer();
  // The chunks of the missed way come first in the stream. Without a key they have just been shown
  // and those of the catch are skipped here; with a key the missed ones are skipped and the catch
  // is played. Both ways then stand at the same chunk.
  script.command("SKIP_FRAMES " + std::to_string(caught_chunks) + "  # past the frames of the catch");
  script.command("GOTO -> " + joined);
  script.label(grab);
  script.command("SKIP_FRAMES " + std::to_string(missed_chunks) + "  # past the gem floating away");
  script.command("ADD_SCORE " + std::to_string(look_.points * 5));
  script.frames(caught_chunks, look_.frame_command);
  script.end_replayed();
  script.label(joined);
  w.actors[index].gone = true;
}

// Brings in the goal, lets the hero run up to it and closes the script. Nothing may be added
// afterwards, since the script has its END.
void Runner::finish(int bonus_points) {
  World& w = *world_;
  ScriptWriter& script = scene_->script();
  DemoStream& stream = scene_->stream();
  const int ground = look_.ground_y;
  Actor goal;
  goal.kind = Actor::Kind::goal;
  goal.x = w.camera + SPAWN_X;
  w.actors.push_back(goal);
  const std::size_t index = w.actors.size() - 1;
  while (w.actors[index].x - w.camera > 250) run(1);
  const double full = w.speed;
  for (int i = 8; i >= 0; --i) {
    w.speed = full * i / 8;
    // As at the doors, he gains on screen what the scrolling loses, so his pace stays even while
    // the scene comes to rest.
    w.hero_x += full - w.speed;
    step();
    emit();
  }
  w.speed = 0;
  const double flag_x = w.actors[index].x - w.camera;
  // He stops 18 pixels to the left of the pole, and the last stride is cut short to land there.
  while (w.hero_x < flag_x - 18) {
    w.hero_x = std::min(flag_x - 18, w.hero_x + full);
    step();
    emit();
  }
  w.hero_running = false;
  w.hero.action = HeroAction::cheer;
  w.hero.phase = 0;
  script.command("ADD_SCORE " + std::to_string(bonus_points) + "  # the level is done");
  for (int i = 0; i < 18; ++i) {
    // A burst every fourth frame, five in all. The products spread them without a random source:
    // at i = 4 the burst is 2 pixels left of him and 68 above the ground, on each run the same.
    if (i % 4 == 0) w.bursts.push_back({{ix(w.hero_x) + ((i * 37) % 60) - 30, ground - 70 + ((i * 23) % 30)}, 0});
    step();
    emit();
  }
  script.command("CLEAR_SCREEN");
  // Keeps the stream's idea of the background in step with the command just written.
  stream.background_cleared();
  script.command("PLAY_HERO_ANIMATION");
  // The animation overwrites the frame buffers, so no earlier picture may be built on from here.
  stream.forget_buffers();
  script.command("END");
}

// Plays ordinary frames under another palette. The area's own palette returns with the first frame
// drawn afterwards.
void Runner::flash(const platform::Palette& bright, int frames) {
  World& w = *world_;
  w.palette_override = bright;
  run(frames);
  w.palette_override.reset();
}

// Shows one white picture and returns the index of its last chunk. The label, if there is one,
// goes in front of the frame command, so a jump lands on a record with a stored stream position.
std::size_t Runner::white_flash(const std::string& label_name) {
  World& w = *world_;
  ScriptWriter& script = scene_->script();
  DemoStream& stream = scene_->stream();
  if (!label_name.empty()) script.label(label_name);
  w.white = true;
  step();
  FrameOptions options;
  // Encoded without relying on the buffers, because vision comes to this frame by two ways that
  // leave different pictures in them.
  options.independent = true;
  options.methods = {FrameMethod::METHOD_COLUMN_PIXELS};
  script.begin_replayed();
  const std::size_t before = stream.chunk_count();
  scene_->frame(render(), options, FrameCommand::show);
  script.end_replayed();
  for (std::size_t i = before; i < stream.chunk_count(); ++i) path_.push_back(i);
  w.white = false;
  return stream.chunk_count() - 1;
}

// Shows the first frames of the scene a second time without adding their chunks again. The script
// runs flash, rewind, old frames, then LOOP back to the flash. By then the loop count has changed,
// so the GOTO behind the flash leads onward.
void Runner::vision(int frames) {
  ScriptWriter& script = scene_->script();
  DemoStream& stream = scene_->stream();
  // The frames shown again: consecutive chunks of the way from the scene's
  // start, none of them a mishap's.
  std::size_t count = 0;
  auto at = std::find(path_.begin(), path_.end(), scene_first_chunk_);
  int presented = 0;
  while (at != path_.end() && presented < frames) {
    // Stops where the path leaves out chunks, since one command after another can only play
    // neighbours. A path of 5, 6, 7, 10 from chunk 5 gives a count of 3, even if more frames were
    // asked for.
    if (*at != scene_first_chunk_ + count) break;
    if (stream.chunks()[*at].presents) ++presented;
    ++count;
    ++at;
  }
  const std::string mark = script.new_label("vision");
  const std::string back = script.new_label("back");
  // A flash of light, the stream rewound to the scene's start, its first
  // frames again, and back to the flash (its stored position) to go on.
  const std::size_t flash_chunk = white_flash(mark);
  script.command("GOTO_UNLESS_COUNT {jumps} -> " + back + "  # after the vision: on");
  script.command("SKIP_FRAMES 0  # rewind the stream");
  // Works as a count because the rewind has put the stream at chunk 0, so skipping that many
  // arrives at the chunk with that index.
  script.command("SKIP_FRAMES " + std::to_string(scene_first_chunk_) + "  # to the scene's first frame");
  script.frames(count);
  script.command("LOOP 1 -> " + mark);
  script.label(back);
  // Tells the stream what the player's buffers went through, in the order of play: the old frames
  // and then the flash once more. What comes next is encoded against that.
  stream.replay(scene_first_chunk_, count);
  stream.replay(flash_chunk, 1);
}

// Opens a stretch that is played twice; end_looped_stretch closes it. It begins with a full
// picture from enter_area, since it is reached once from the scene before and once from the fade.
void Runner::begin_looped_stretch() {
  ScriptWriter& script = scene_->script();
  loop_label_ = script.new_label("again");
  script.label(loop_label_);
  // A jump back to this record passes over it to the frame record behind,
  // whose stored position brings the stream back.
  script.command("COMPACT_WINDOW");
  script.begin_replayed();
  loop_path_start_ = path_.size();
  enter_area(false);
}

// The first time round, the script passes the GOTO, fades to white and loops back to the start of
// the stretch. The second time the count differs, so it jumps onward and skips the fade. It needs
// at least one interlude frame, because a SKIP_FRAMES of 0 would rewind the stream.
void Runner::end_looped_stretch(int interlude_frames) {
  World& w = *world_;
  ScriptWriter& script = scene_->script();
  DemoStream& stream = scene_->stream();
  const std::vector<std::size_t> stretch(path_.begin() + static_cast<std::ptrdiff_t>(loop_path_start_), path_.end());
  const std::string onward = script.new_label("onward");
  script.command("GOTO_UNLESS_COUNT {jumps} -> " + onward + "  # the second time round: on");
  // The second round ends on the stretch's last picture, not on the fade, so the World has to go
  // back to that moment.
  const World saved = w;
  // The first time round: the picture fades to white and the stretch begins again.
  const std::size_t first_interlude = stream.chunk_count();
  w.speed = 0;
  w.hero_running = false;
  w.hero.action = HeroAction::stand;
  for (int i = 1; i <= interlude_frames; ++i) {
    // Rises evenly to 16: with eight frames it goes 2, 4, 6 and so on.
    w.fade = std::min(16, i * 16 / interlude_frames);
    step();
    scene_->frame(render(), {}, look_.frame_command);
  }
  const std::size_t interlude_chunks = stream.chunk_count() - first_interlude;
  script.command("LOOP 1 -> " + loop_label_);
  script.end_replayed();
  // Does for the stream what restoring the World does for the scene: after the fade the stretch
  // has been shown again, and the next frame builds on its end.
  stream.replay_chunks(stretch);
  w = saved;
  script.label(onward);
  script.command("SKIP_FRAMES " + std::to_string(interlude_chunks) + "  # past the fade");
}

// Lets a portal scroll up to the hero, fades to white and turns the mirror. The change falls
// behind a white picture, and a new area with a full picture follows, since the old ones can no
// longer be built on.
void Runner::mirror_portal() {
  World& w = *world_;
  ScriptWriter& script = scene_->script();
  DemoStream& stream = scene_->stream();
  Actor portal;
  portal.kind = Actor::Kind::portal;
  portal.x = w.camera + SPAWN_X;
  w.actors.push_back(portal);
  const std::size_t index = w.actors.size() - 1;
  while (w.actors[index].x - w.camera > HERO_X + 20) run(1);
  for (int i = 1; i <= 6; ++i) {
    // Six steps in whole numbers: 2, 5, 8, 10, 13 and 16.
    w.fade = i * 16 / 6;
    step();
    emit();
  }
  w.fade = 0;
  white_flash("");
  script.command("TOGGLE_MIRROR  # through the portal the world turns round");
  // From here the buffers hold pictures the other way round.
  stream.forget_buffers();
  enter_area(false);
}

// Gathers what has been written so far. The script is whole only after finish, and the errors
// include the report of a gem whose two ways end differently.
LevelResult Runner::result() const {
  LevelResult out;
  out.stream = scene_->stream().bytes();
  out.chunks = scene_->stream().chunks();
  out.script_text = scene_->script().text();
  out.errors = scene_->stream().errors();
  return out;
}

}  // namespace flipbook::authoring::demo
