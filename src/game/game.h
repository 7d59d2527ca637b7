// Game: the one context object. It aggregates the state of every subsystem
// and the memory plan, is created once at start-up over a virtual PC, and is
// the only place game state lives: two Games never share anything.
#pragma once

#include "anim/decoder.h"
#include "assets/floppy.h"
#include "assets/memory.h"
#include "assets/stream_window.h"
#include "display/display.h"
#include "game/session.h"
#include "game/trace.h"
#include "input/input_state.h"
#include "platform/pc.h"
#include "script/scene.h"
#include "sound/tones.h"

namespace flipbook::game {

struct Game {
  explicit Game(platform::Pc& pc_) : pc(pc_), floppy(*this), keyboard(*this), tones(*this), scene_session(*this) {
    scene.session = &scene_session;
  }
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  platform::Pc& pc;
  assets::Memory memory;
  display::Display display;
  anim::Decoder decoder;
  assets::StreamWindow window;
  assets::FloppyState floppy;
  script::SceneRunner scene;
  script::MoveState moves;
  input::Keyboard keyboard;
  input::Joystick joystick;
  sound::Tones tones;
  SessionState session;
  SceneSession scene_session;
  LevelSequence sequence;
  TraceSink* trace = nullptr;
};

}  // namespace flipbook::game
