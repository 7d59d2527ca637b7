// The keyboard handler: which keys are held (KeyDownTable), how many typed
// keys came in since the last flush (key_count), and the player's input
// folded into the InputMask from five fixed key bindings, each change
// answered at once with a feedback tone.
#pragma once

#include <array>
#include <cstdint>

#include "input/input_state.h"

namespace flipbook::game {
struct Game;
}

namespace flipbook::input {

inline constexpr std::uint8_t KEYBOARD_VECTOR = 0x09;
inline constexpr std::uint8_t RELEASE_PREFIX = 0xF0;
inline constexpr std::uint8_t RELEASE_BIT = 0x80;
inline constexpr std::uint16_t KEY_COUNT_LIMIT = 99;
inline constexpr std::uint8_t KEY_HELD = 0xFF;

// InputMask bits.
inline constexpr std::uint8_t INPUT_UP = 0x01;
inline constexpr std::uint8_t INPUT_LEFT = 0x02;
inline constexpr std::uint8_t INPUT_DOWN = 0x04;
inline constexpr std::uint8_t INPUT_RIGHT = 0x08;
inline constexpr std::uint8_t INPUT_FIRE = 0x10;

struct KeyBinding {
  std::uint8_t scan_code = 0;
  std::uint8_t input_bit = 0;
};

// Up arrow, Left arrow, Down arrow, Right arrow (keypad 8, 4, 2, 6) and Enter.
inline constexpr std::array<KeyBinding, 5> KEY_BINDINGS = {{
    {0x48, INPUT_UP},
    {0x4B, INPUT_LEFT},
    {0x50, INPUT_DOWN},
    {0x4D, INPUT_RIGHT},
    {0x1C, INPUT_FIRE},
}};

// The scan codes of keys that produce a character, with or without Shift:
// 1 where a press counts in key_count. Rows of 16 codes, 00h to 7Fh.
inline constexpr std::array<std::uint8_t, 128> TYPED_KEYS = {
    // 00h: (none), Esc, 1 to 0, minus, equals, Backspace, Tab
    0,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    // 10h: Q to P, brackets, Enter, Ctrl (not), A, S
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    0,
    1,
    1,
    // 20h: D to L, semicolon, quote, back quote, left Shift (not), backslash, Z to V
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    0,
    1,
    1,
    1,
    1,
    1,
    // 30h: B to slash, right Shift, keypad star and Alt (not), Space, Caps Lock (not), F1 to F5
    1,
    1,
    1,
    1,
    1,
    1,
    0,
    0,
    0,
    1,
    0,
    1,
    1,
    1,
    1,
    1,
    // 40h: F6 to F10, Num Lock and Scroll Lock (not), keypad 7, Up (not), keypad 9, keypad minus,
    //      Left (not), keypad 5, Right (not), keypad plus, keypad 1
    1,
    1,
    1,
    1,
    1,
    0,
    0,
    1,
    0,
    1,
    1,
    0,
    1,
    0,
    1,
    1,
    // 50h: Down (not), keypad 3, keypad 0, keypad point; nothing from 54h on
    0,
    1,
    1,
    1,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    // 60h
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    // 70h
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
};

// Installs keyboard_interrupt in vector 09h for the rest of the run; from
// then on the system's own keyboard processing sees no key.
void hook_keyboard(game::Game& game);
// Puts the system's handler back.
void unhook_keyboard(game::Game& game);
// key_count back to 0; KeyDownTable, the release prefix and the InputMask
// stay as they are.
void flush_keyboard(game::Game& game);
// The handler's work for one byte from the keyboard.
void keyboard_interrupt(game::Game& game);
// After each key press: ORs the bits of the held bound keys into the
// InputMask and sounds the feedback tone when the mask changed.
void update_input_mask(game::Game& game);

}  // namespace flipbook::input
