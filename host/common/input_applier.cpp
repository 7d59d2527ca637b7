/*
 * Passes each input event to the device it concerns. Stick, buttons and disks change at once,
 * while key bytes gather in bytes_ until deliver_key_bytes sends them.
 */
#include "common/input_applier.h"

#include "common/floppy_set.h"
#include "platform/pc.h"

namespace flipbook::common {

void InputApplier::apply(const InputEvent& event) {
  switch (event.action) {
    case InputAction::key_down:
      keyboard_.key_down(event.key, event.clock, bytes_);
      break;
    case InputAction::key_up:
      keyboard_.key_up(event.key, event.clock, bytes_);
      break;
    case InputAction::stick:
      pc_.set_stick(event.stick.x, event.stick.y);
      break;
    case InputAction::button_down:
      // Events count buttons from 1 and the PC from 0: button 2 is set as 1.
      pc_.set_button(event.button - 1, true);
      break;
    case InputAction::button_up:
      pc_.set_button(event.button - 1, false);
      break;
    case InputAction::insert_disk:
      if (floppy_ != nullptr) floppy_->insert(event.disk);
      break;
    case InputAction::eject_disk:
      if (floppy_ != nullptr) floppy_->eject();
      break;
  }
}

void InputApplier::deliver_key_bytes(std::uint64_t now) {
  // repeats_before leaves out its own limit, so now + 1 takes in a repeat due exactly at `now`.
  keyboard_.repeats_before(now + 1, bytes_);
  for (const KeyboardByte& b : bytes_) pc_.push_key_byte(b.value);
  bytes_.clear();
}

}  // namespace flipbook::common
