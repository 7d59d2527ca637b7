#include "sdl/controllers.h"

#include <algorithm>
#include <cstdio>

namespace flipbook::sdl {

Controllers::~Controllers() {
  for (const Device& d : devices_) {
    if (d.controller != nullptr) {
      SDL_GameControllerClose(d.controller);
    } else if (d.joystick != nullptr) {
      SDL_JoystickClose(d.joystick);
    }
  }
}

void Controllers::open_connected() {
  const int count = SDL_NumJoysticks();
  for (int i = 0; i < count; ++i) add(i);
}

void Controllers::handle(const SDL_Event& event) {
  if (event.type == SDL_JOYDEVICEADDED) {
    add(event.jdevice.which);
  } else if (event.type == SDL_JOYDEVICEREMOVED) {
    remove(event.jdevice.which);
  }
}

void Controllers::add(int device_index) {
  const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device_index);
  if (id < 0) return;
  // SDL also announces the devices that were there at start-up.
  if (std::any_of(devices_.begin(), devices_.end(), [id](const Device& d) { return d.id == id; })) return;
  Device d;
  d.id = id;
  if (SDL_IsGameController(device_index) == SDL_TRUE) {
    d.controller = SDL_GameControllerOpen(device_index);
    if (d.controller != nullptr) d.joystick = SDL_GameControllerGetJoystick(d.controller);
  }
  if (d.joystick == nullptr) d.joystick = SDL_JoystickOpen(device_index);
  if (d.joystick == nullptr) return;
  const char* name = d.controller != nullptr ? SDL_GameControllerName(d.controller) : SDL_JoystickName(d.joystick);
  std::fprintf(stderr, "flipbook: %s '%s' connected%s\n", d.controller != nullptr ? "gamepad" : "joystick",
               name != nullptr ? name : "?", devices_.empty() ? ": it is the stick" : "");
  devices_.push_back(d);
}

void Controllers::remove(SDL_JoystickID id) {
  auto it = std::find_if(devices_.begin(), devices_.end(), [id](const Device& d) { return d.id == id; });
  if (it == devices_.end()) return;
  const bool was_active = it == devices_.begin();
  if (it->controller != nullptr) {
    SDL_GameControllerClose(it->controller);
  } else {
    SDL_JoystickClose(it->joystick);
  }
  devices_.erase(it);
  std::fprintf(stderr, "flipbook: a controller was disconnected%s\n",
               was_active ? (devices_.empty() ? ": the stick is centred" : ": the next one is the stick") : "");
}

PadState Controllers::pad() const {
  PadState pad;
  if (devices_.empty()) return pad;
  const Device& d = devices_.front();
  if (d.controller != nullptr) {
    pad.axis_x = SDL_GameControllerGetAxis(d.controller, SDL_CONTROLLER_AXIS_LEFTX);
    pad.axis_y = SDL_GameControllerGetAxis(d.controller, SDL_CONTROLLER_AXIS_LEFTY);
    pad.dpad_up = SDL_GameControllerGetButton(d.controller, SDL_CONTROLLER_BUTTON_DPAD_UP) != 0;
    pad.dpad_down = SDL_GameControllerGetButton(d.controller, SDL_CONTROLLER_BUTTON_DPAD_DOWN) != 0;
    pad.dpad_left = SDL_GameControllerGetButton(d.controller, SDL_CONTROLLER_BUTTON_DPAD_LEFT) != 0;
    pad.dpad_right = SDL_GameControllerGetButton(d.controller, SDL_CONTROLLER_BUTTON_DPAD_RIGHT) != 0;
    return pad;
  }
  if (SDL_JoystickNumAxes(d.joystick) >= 2) {
    pad.axis_x = SDL_JoystickGetAxis(d.joystick, 0);
    pad.axis_y = SDL_JoystickGetAxis(d.joystick, 1);
  }
  if (SDL_JoystickNumHats(d.joystick) >= 1) {
    const Uint8 hat = SDL_JoystickGetHat(d.joystick, 0);
    pad.dpad_up = (hat & SDL_HAT_UP) != 0;
    pad.dpad_down = (hat & SDL_HAT_DOWN) != 0;
    pad.dpad_left = (hat & SDL_HAT_LEFT) != 0;
    pad.dpad_right = (hat & SDL_HAT_RIGHT) != 0;
  }
  return pad;
}

std::array<bool, 2> Controllers::buttons() const {
  std::array<bool, 2> pressed{};
  if (devices_.empty()) return pressed;
  const Device& d = devices_.front();
  if (d.controller != nullptr) {
    pressed[0] = SDL_GameControllerGetButton(d.controller, SDL_CONTROLLER_BUTTON_A) != 0;
    pressed[1] = SDL_GameControllerGetButton(d.controller, SDL_CONTROLLER_BUTTON_B) != 0;
    return pressed;
  }
  const int n = SDL_JoystickNumButtons(d.joystick);
  for (int b = 0; b < 2 && b < n; ++b) pressed[static_cast<std::size_t>(b)] = SDL_JoystickGetButton(d.joystick, b) != 0;
  return pressed;
}

}  // namespace flipbook::sdl
