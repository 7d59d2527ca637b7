// The level engine: Pip runs through a side-scrolling scene and meets its
// hazards, and the runner writes the stream and the script of the level
// together.
//
// Each decision point is laid out the same way, so that a person can react:
//
//       CLEAR_INPUT                   the hazard is about to come into view
//       SHOW_NEXT_FRAME x k           it comes up to Pip: k frames to press
//       CHECK_MOVE up -> ok_3
//       SHOW_NEXT_FRAME x 2           the mishap begins
//       LOSE_LIFE
//   ok_3:
//       SKIP_FRAMES 2                 past the frames of the mishap
//       ADD_SCORE 120
//       SHOW_NEXT_FRAME x n           Pip jumps, ducks, strikes or runs
//
// The stream holds the frames of both ways one after the other; the frames of
// the mishap are written from the same state as those that follow them on the
// other way (DemoStream::snapshot), as the game decodes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "authoring/demo/hero.h"
#include "authoring/demo/image.h"
#include "authoring/demo/obstacles.h"
#include "authoring/demo/script_writer.h"
#include "platform/ega_colour.h"

namespace flipbook::authoring::demo {

enum class Move : std::uint8_t { up, down, left, right, fire };

// The level's look and feel: everything the engine needs besides the scenery.
struct LevelLook {
  std::string name;                 // on the title card, e.g. "GREEN MEADOW"
  int number = 1;                   // 1 to 9
  platform::Palette palette{};      // the hero's entries are set by the engine
  int ground_y = 172;               // where Pip's feet are
  double speed = 6;                 // how fast the ground scrolls, pixels a frame
  int points = 100;                 // for each move made
  bool hints = false;               // show the move to make (the first levels)
  std::uint8_t draw_as_is = S1_M1;  // the composition bits for "draw as it is" frames
  FrameCommand frame_command = FrameCommand::show;
  // The frame methods the level's frames are made with (the smallest wins).
  std::vector<anim::FrameMethod> methods{anim::FrameMethod::METHOD_CELLS_VERTICAL,
                                         anim::FrameMethod::METHOD_COLUMN_PIXELS};
  std::uint8_t capture = S1_M0;   // how a junction makes the still frame its background
  std::uint8_t new_area = S0_M1;  // the composition of the picture behind a door
  Shades ground_edge{};
  Shades door_frame{};
  Shades door_light{};
  Shades gem{};
  Shades flag{};
  RollerStyle roller = RollerStyle::log;
  Shades roller_shades{};
  int roller_radius = 11;
  double roller_speed = 2;  // towards Pip, on top of the scrolling
  FlyerStyle flyer = FlyerStyle::bird;
  Shades flyer_shades{};
  double flyer_speed = 4;
  FoeStyle foe = FoeStyle::slime;
  Shades foe_shades{};
  double foe_speed = 1;
  // Frames between one hazard coming into view and the check, at least.
  int min_window = 14;
};

// A level's scenery. `area` counts the doors Pip has gone through.
class LevelArt {
 public:
  virtual ~LevelArt() = default;
  virtual const LevelLook& look() const = 0;
  // Everything behind Pip: sky, far and near layers, the ground. `camera`
  // is how far the ground has scrolled, in pixels.
  virtual void scenery(Image& image, double camera, int tick, int area) const = 0;
  // Things in front of Pip (rain, mist); nothing by default.
  virtual void foreground(Image& image, double camera, int tick, int area) const;
  // The palette of an area (the level's by default).
  virtual platform::Palette area_palette(int area, int tick) const;
};

struct LevelResult {
  std::vector<std::uint8_t> stream{};
  std::vector<DemoChunk> chunks{};
  std::string script_text{};
  std::vector<std::string> errors{};
};

class Runner {
 public:
  Runner(const LevelArt& art, std::string stream_name);
  ~Runner();

  SceneWriter& scene() { return *scene_; }

  // The level's title card, unmirrored (MIRROR_OFF ... MIRROR_ON), shown for
  // `hold` frames; then the scene, revealed with the band transition.
  void title_card(int hold, bool hidden_reveal);
  void start_scene(bool hidden_reveal);
  // Pip runs on for `frames` frames.
  void run(int frames);
  // A decision point. up: a roller (or a pit with `pit`), down: a flyer,
  // fire: a foe, left and right: a junction with two doors.
  void decision(Move move, bool pit = false);
  // A gem floats past: any key catches it (ANY_INPUT); both ways go on alike.
  void bonus_gem();
  // The flag at the end, the cheer, the jingle and clear, the hero
  // animation, END.
  void finish(int bonus_points);

  // Stretches the level scripts use for their own twists.
  // COMPACT_WINDOW at this point of the script.
  void compact_window();
  // A palette flash for `frames` frames (lightning).
  void flash(const platform::Palette& bright, int frames);
  // A white flash frame that does not depend on the buffers; returns its chunk index.
  std::size_t white_flash(const std::string& label_name);
  // A vision of the level's first scene frames: SKIP_FRAMES 0 rewinds the
  // stream, the first `frames` frames of the scene are shown again, and a
  // jump back to the flash returns (GOTO_UNLESS_COUNT, LOOP).
  void vision(int frames);
  // A stretch the script plays twice, written between these two calls: it
  // begins in a new area (a picture that needs no buffer), and at its end
  // the first time round `interlude_frames` frames fade to white and a LOOP
  // jumps back, seeking the stream to the stretch's first frame; the second
  // time round GOTO_UNLESS_COUNT goes on, past the fade (SKIP_FRAMES). The
  // stretch's frame runs stay single records, as its records run twice.
  void begin_looped_stretch();
  void end_looped_stretch(int interlude_frames);
  // TOGGLE_MIRROR through a mirror portal; the scene goes on the other way round.
  void mirror_portal();
  void select_death_scene_2();
  // The hazards of the decisions that follow.
  void set_foe(FoeStyle style, const Shades& shades);
  void set_flyer(FlyerStyle style, const Shades& shades);
  // A door without a choice: Pip goes into the next area of the scene.
  void next_area();

  LevelResult result() const;
  double camera() const;
  int area() const;

 private:
  struct World;

  void emit(const FrameOptions& options = {});
  void step();
  Picture render() const;
  void decision_obstacle(Move move, bool pit);
  void decision_junction(Move move);
  void enter_area(bool from_door);
  std::string mask_name(Move move) const;

  const LevelArt& art_;
  LevelLook look_;
  std::unique_ptr<SceneWriter> scene_;
  std::unique_ptr<World> world_;
  std::size_t scene_first_chunk_ = 0;  // the scene's first chunk, behind the title card
  std::vector<std::size_t> path_;      // the chunks the way of a perfect game decodes, in order
  std::size_t loop_path_start_ = 0;    // where the looped stretch begins in path_
  std::string loop_label_;
};

}  // namespace flipbook::authoring::demo
