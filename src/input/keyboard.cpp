// The keyboard interrupt handler and the key bindings.
#include "input/keyboard.h"

#include "game/game.h"
#include "platform/ports.h"
#include "sound/tones.h"

namespace flipbook::input {

namespace ports = platform::ports;

void KeyboardInterrupt::run(platform::Pc&, platform::InterruptRegisters&) { keyboard_interrupt(game_); }

void hook_keyboard(game::Game& game) {
  platform::Pc& pc = game.pc;
  Keyboard& k = game.keyboard;
  pc.cli();
  // Hooked twice, the kept handler would be this one.
  if (pc.get_vector(KEYBOARD_VECTOR) != &k.handler) {
    k.previous = pc.get_vector(KEYBOARD_VECTOR);
    pc.set_vector(KEYBOARD_VECTOR, &k.handler);
  }
  pc.sti();
}

void unhook_keyboard(game::Game& game) {
  platform::Pc& pc = game.pc;
  Keyboard& k = game.keyboard;
  pc.cli();
  if (k.previous != nullptr) {
    pc.set_vector(KEYBOARD_VECTOR, k.previous);
    k.previous = nullptr;
  }
  pc.sti();
}

void flush_keyboard(game::Game& game) {
  game.pc.cli();
  game.keyboard.key_count = 0;
  game.pc.sti();
}

void keyboard_interrupt(game::Game& game) {
  platform::Pc& pc = game.pc;
  Keyboard& k = game.keyboard;

  // The byte, and its acknowledgement, with interrupts still off.
  std::uint8_t byte = pc.in8(ports::KEYBOARD_DATA);
  std::uint8_t control = pc.in8(ports::SYSTEM_CONTROL_B);
  pc.out8(ports::SYSTEM_CONTROL_B, static_cast<std::uint8_t>(control | ports::KEYBOARD_ACKNOWLEDGE));
  pc.out8(ports::SYSTEM_CONTROL_B, static_cast<std::uint8_t>(control & ~ports::KEYBOARD_ACKNOWLEDGE));
  // The timer tick may run from here on; a second keyboard interrupt cannot
  // come before the end of interrupt below.
  pc.sti();

  bool release = false;
  if (k.release_pending) {
    // Whatever its bit 7, the byte after F0h is a release.
    k.release_pending = false;
    release = true;
  } else if (byte == RELEASE_PREFIX) {
    k.release_pending = true;
    pc.out8(ports::PIC_COMMAND, ports::PIC_END_OF_INTERRUPT);
    return;
  } else {
    // E0h and E1h land here as releases of 60h and 61h, which nothing reads;
    // the byte after them is taken as it comes, so the grey arrows of an
    // enhanced keyboard act as the keypad arrows.
    release = (byte & RELEASE_BIT) != 0;
  }

  std::uint8_t code = static_cast<std::uint8_t>(byte & 0x7F);
  if (release) {
    // A release never changes the InputMask and sounds nothing.
    k.key_down[code] = 0;
  } else {
    if (TYPED_KEYS[code] != 0 && k.key_count < KEY_COUNT_LIMIT) ++k.key_count;
    k.key_down[code] = KEY_HELD;
    update_input_mask(game);
  }
  // The previous handler is never called: while this one is installed the
  // system sees no key at all.
  pc.out8(ports::PIC_COMMAND, ports::PIC_END_OF_INTERRUPT);
}

void update_input_mask(game::Game& game) {
  // While the disk prompt checks for or waits on a disk, presses change
  // nothing and sound nothing (a typed key has still been counted).
  if (game.floppy.disk_check_active) return;
  // In a death scene every press is answered with the wrong tone and the
  // InputMask stays as it is.
  if (game.session.death_scene_active) {
    sound::play_wrong_tone(game);
    return;
  }
  const Keyboard& k = game.keyboard;
  std::uint8_t bits = 0;
  for (const KeyBinding& binding : KEY_BINDINGS) {
    if (k.key_down[binding.scan_code] != 0) bits = static_cast<std::uint8_t>(bits | binding.input_bit);
  }
  script::MoveState& moves = game.moves;
  std::uint8_t before = moves.input_mask;
  // One indivisible update: nothing between the read and the write of the
  // mask lets another handler run. The keyboard never clears a bit.
  moves.input_mask = static_cast<std::uint8_t>(moves.input_mask | bits);
  if (moves.input_mask == before) return;
  // The whole mask is compared, so a bit left over from an earlier press
  // makes it differ from the expected move.
  if (moves.input_mask == moves.expected_move) {
    sound::play_correct_tone(game);
  } else {
    sound::play_wrong_tone(game);
  }
}

}  // namespace flipbook::input
