// What a person at a host gives the game: keys held, a controller sampled
// once a retrace, disk changes, as input events. Every host that takes input
// from a person (the player, the browser page) makes its events here, so that
// they make them alike: an event only for a change, the stick at most once a
// retrace. The host stamps each with its clock and adds it to its
// InputSchedule.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "common/input_log.h"

namespace flipbook::common {

// "insert N", or "eject" for disk 0.
inline InputEvent disk_change_event(int disk) {
  InputEvent e;
  e.action = disk == 0 ? InputAction::eject_disk : InputAction::insert_disk;
  e.disk = static_cast<std::uint8_t>(disk);
  return e;
}

// The PC keys a person holds down. A press of a key already down, or a
// release of one that is up, makes no event: the host's own key repeats
// never reach the PC, which makes its own.
class HeldKeys {
 public:
  static constexpr std::size_t KEYS = 256;

  std::optional<InputEvent> set(ScanCode key, bool down) {
    bool& held = held_[index(key)];
    if (held == down) return std::nullopt;
    held = down;
    InputEvent e;
    e.action = down ? InputAction::key_down : InputAction::key_up;
    e.key = key;
    return e;
  }
  bool is_down(ScanCode key) const { return held_[index(key)]; }
  // Every key held, in scan-code order (extended keys after the others).
  std::vector<ScanCode> held() const {
    std::vector<ScanCode> keys;
    for (std::size_t i = 0; i < KEYS; ++i) {
      if (held_[i]) keys.push_back(ScanCode{static_cast<std::uint8_t>(i & 0x7F), i >= 128});
    }
    return keys;
  }
  void clear() { held_ = {}; }

 private:
  static std::size_t index(ScanCode key) { return (key.code & 0x7Fu) + (key.extended ? 128u : 0u); }

  std::array<bool, KEYS> held_{};
};

// The stick's buttons held once `events` (in the order applied) have been.
inline std::array<bool, JOYSTICK_BUTTONS> buttons_held_after(std::span<const InputEvent> events) {
  std::array<bool, JOYSTICK_BUTTONS> held{};
  for (const InputEvent& e : events) {
    const bool press = e.action == InputAction::button_down;
    if ((press || e.action == InputAction::button_up) && e.button >= 1 && e.button <= JOYSTICK_BUTTONS) {
      held[static_cast<std::size_t>(e.button - 1)] = press;
    }
  }
  return held;
}

// A gamepad or joystick as the game port's stick, sampled once a retrace: an
// event when the stick moved (and the first time it is sampled) and one for
// each button that changed.
class ControllerSampler {
 public:
  // The buttons the game port holds already (a game replayed to a moment):
  // the next sample tells of each that the controller does not hold, and of
  // none that it still holds.
  void assume_buttons(const std::array<bool, JOYSTICK_BUTTONS>& held) { buttons_ = held; }

  void sample(StickPosition stick, const std::array<bool, JOYSTICK_BUTTONS>& buttons, std::vector<InputEvent>& out) {
    if (!stick_sent_ || stick != stick_) {
      stick_sent_ = true;
      stick_ = stick;
      InputEvent e;
      e.action = InputAction::stick;
      e.stick = stick;
      out.push_back(e);
    }
    for (std::size_t b = 0; b < buttons.size(); ++b) {
      if (buttons[b] == buttons_[b]) continue;
      buttons_[b] = buttons[b];
      InputEvent e;
      e.action = buttons[b] ? InputAction::button_down : InputAction::button_up;
      e.button = static_cast<std::uint8_t>(b + 1);
      out.push_back(e);
    }
  }

 private:
  bool stick_sent_ = false;
  StickPosition stick_{};
  std::array<bool, JOYSTICK_BUTTONS> buttons_{};
};

}  // namespace flipbook::common
