// Input events as both hosts hand them to the virtual PC at an alarm: keys
// through the PC keyboard's encoder (with its typematic repeats), the stick
// and its buttons on the game port, disk changes to the floppy set.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "common/input_log.h"

namespace flipbook::platform {
class Pc;
}

namespace flipbook::common {

class FloppySet;

class InputApplier {
 public:
  // `floppy` is null for a data set on a hard disk: disk changes then have
  // no drive to act on and are passed over.
  InputApplier(platform::Pc& pc, FloppySet* floppy) : pc_(pc), floppy_(floppy) {}

  void apply(const InputEvent& event);
  // Puts into the PC's keyboard controller the bytes of the keys applied so
  // far and the repeats due up to and including `now`.
  void deliver_key_bytes(std::uint64_t now);
  // When the held key repeats next, if one does.
  std::optional<std::uint64_t> next_repeat_clock() const { return keyboard_.next_repeat_clock(); }
  bool is_down(ScanCode key) const { return keyboard_.is_down(key); }

 private:
  platform::Pc& pc_;
  FloppySet* floppy_;
  KeyboardEncoder keyboard_;
  std::vector<KeyboardByte> bytes_;  // kept between alarms, so that playing allocates nothing
};

}  // namespace flipbook::common
