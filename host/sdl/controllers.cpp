/*
 * Keeps a list of open SDL devices in the order they were added and answers every stick query from
 * the front entry. Start-up enumeration and SDL's hot-plug events change the list, opening a
 * device as it joins and closing it as it leaves. The queries keep no state of their own: they
 * poll what SDL holds for the front device, so SDL's events must be pumped for the values to move.
 */
#include "sdl/controllers.h"

#include <algorithm>
#include <cstdio>

namespace flipbook::sdl {

Controllers::~Controllers() {
  for (const Device& d : devices_) {
    // Closing a game controller also closes its joystick, so just one of the two handles is
    // closed.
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
    // Here `which` is an instance ID, which stays with the device while it is connected; in the
    // added event it is a device index, good only for opening.
    remove(event.jdevice.which);
  }
}

void Controllers::add(int device_index) {
  const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device_index);
  // SDL gives -1 when the index no longer names a device, for instance after a quick unplug.
  if (id < 0) return;
  // SDL also announces the devices that were there at start-up.
  if (std::any_of(devices_.begin(), devices_.end(), [id](const Device& d) { return d.id == id; })) return;
  Device d;
  d.id = id;
  if (SDL_IsGameController(device_index) == SDL_TRUE) {
    d.controller = SDL_GameControllerOpen(device_index);
    if (d.controller != nullptr) d.joystick = SDL_GameControllerGetJoystick(d.controller);
  }
  // Reached with no joystick by a device without a mapping and by a gamepad that failed to open;
  // both are then tried as plain joysticks.
  if (d.joystick == nullptr) d.joystick = SDL_JoystickOpen(device_index);
  if (d.joystick == nullptr) return;
  const char* name = d.controller != nullptr ? SDL_GameControllerName(d.controller) : SDL_JoystickName(d.joystick);
  // Printed before the push, while an empty list still means that this device becomes the front
  // one.
  std::fprintf(stderr, "flipbook: %s '%s' connected%s\n", d.controller != nullptr ? "gamepad" : "joystick",
               name != nullptr ? name : "?", devices_.empty() ? ": it is the stick" : "");
  devices_.push_back(d);
}

void Controllers::remove(SDL_JoystickID id) {
  auto it = std::find_if(devices_.begin(), devices_.end(), [id](const Device& d) { return d.id == id; });
  if (it == devices_.end()) return;
  // Worked out before the erase, which invalidates the iterator.
  const bool was_active = it == devices_.begin();
  if (it->controller != nullptr) {
    SDL_GameControllerClose(it->controller);
  } else {
    SDL_JoystickClose(it->joystick);
  }
  // Later entries move up in order, so the longest connected of the rest becomes the stick.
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
    // The hat is a bit mask: up and right together give 1 | 2 = 3, which sets both directions.
    const Uint8 hat = SDL_JoystickGetHat(d.joystick, 0);
    pad.dpad_up = (hat & SDL_HAT_UP) != 0;
    pad.dpad_down = (hat & SDL_HAT_DOWN) != 0;
    pad.dpad_left = (hat & SDL_HAT_LEFT) != 0;
    pad.dpad_right = (hat & SDL_HAT_RIGHT) != 0;
  }
  return pad;
}

std::array<bool, 2> Controllers::buttons(std::span<const common::PadMapping> pad) const {
  std::array<bool, 2> held{};
  if (devices_.empty()) return held;
  const Device& d = devices_.front();
  if (d.controller != nullptr) {
    for (const common::PadMapping& m : pad) {
      if (m.target.kind == common::PadTarget::Kind::stick_button && pressed(m.button)) {
        // Stick buttons count from 1, so button 2 lands in held[1]; a number other than 1 or 2
        // would fall outside the array. Several gamepad buttons may share one stick button, and
        // any of them holds it.
        held[static_cast<std::size_t>(m.target.stick_button - 1)] = true;
      }
    }
    return held;
  }
  const int n = SDL_JoystickNumButtons(d.joystick);
  // A one-button joystick leaves the second released, and a negative count, SDL's error value,
  // skips the loop.
  for (int b = 0; b < 2 && b < n; ++b) held[static_cast<std::size_t>(b)] = SDL_JoystickGetButton(d.joystick, b) != 0;
  return held;
}

bool Controllers::pressed(common::PadButton button) const {
  if (devices_.empty() || devices_.front().controller == nullptr) return false;
  // SDL numbers a game controller's buttons A, B, X, Y, Back, Guide, Start,
  // left stick, right stick, left shoulder, right shoulder, as PadButton does.
  static_assert(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER - SDL_CONTROLLER_BUTTON_A ==
                static_cast<int>(common::PadButton::right_shoulder));
  // The cast needs the whole order to match, while the assertion pins just its last entry.
  const auto sdl_button = static_cast<SDL_GameControllerButton>(SDL_CONTROLLER_BUTTON_A + static_cast<int>(button));
  return SDL_GameControllerGetButton(devices_.front().controller, sdl_button) != 0;
}

}  // namespace flipbook::sdl
