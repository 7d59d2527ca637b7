// Gamepads and joysticks, plugged in and out while the player runs. The
// first device still connected is the game port's stick: a gamepad (SDL's
// game controller mapping) by its left stick, d-pad and the buttons the
// settings give the stick's buttons (A and B by default), any other
// joystick by its first two axes, first hat and first two buttons.
#pragma once

#include <SDL.h>

#include <array>
#include <span>
#include <string>
#include <vector>

#include "common/key_bindings.h"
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
  // The stick's two buttons (released when there is none): a gamepad's
  // buttons that `pad` makes button1 and button2, a joystick's first two.
  std::array<bool, 2> buttons(std::span<const common::PadMapping> pad) const;
  // Whether a gamepad button of the active device is held (never, for a
  // joystick without a gamepad mapping).
  bool pressed(common::PadButton button) const;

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
