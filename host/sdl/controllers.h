// Gamepads and joysticks, plugged in and out while the player runs. The
// first device still connected is the game port's stick: a gamepad (SDL's
// game controller mapping) by its left stick, d-pad and A and B buttons, any
// other joystick by its first two axes, first hat and first two buttons.
#pragma once

#include <SDL.h>

#include <array>
#include <string>
#include <vector>

#include "sdl/stick_map.h"

namespace flipbook::sdl {

class Controllers {
 public:
  Controllers() = default;
  ~Controllers();
  Controllers(const Controllers&) = delete;
  Controllers& operator=(const Controllers&) = delete;

  // Opens every device connected now.
  void open_connected();
  // Device added and removed events; other events are passed over.
  void handle(const SDL_Event& event);

  bool any() const { return !devices_.empty(); }
  // The active device's stick and d-pad (the centre when there is none).
  PadState pad() const;
  // Its two buttons (released when there is none).
  std::array<bool, 2> buttons() const;

 private:
  struct Device {
    SDL_JoystickID id = -1;
    SDL_GameController* controller = nullptr;  // a gamepad with a mapping
    SDL_Joystick* joystick = nullptr;          // the device itself (owned by `controller` when there is one)
  };

  void add(int device_index);
  void remove(SDL_JoystickID id);

  std::vector<Device> devices_;
};

}  // namespace flipbook::sdl
