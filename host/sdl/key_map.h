// The PC keyboard on a host keyboard: every SDL scancode of a key that a PC
// keyboard has, mapped to the scan code (set 1) that key sends, through the
// key names that input logs use.
//
// The arrows, Home, End, Page Up, Page Down, Insert and Delete send the plain
// codes of the keypad keys they share with an 84-key keyboard; the keys only
// an enhanced keyboard has (keypad Enter and slash, the right Ctrl and Alt,
// the Windows and menu keys, Print Screen) send their codes after E0h.
//
// Header-only, and using nothing of SDL but its scancode numbers, so that
// tests check the table without a window.
#pragma once

#include <SDL2/SDL_scancode.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/key_names.h"
#include "sdl/drive_label.h"

namespace flipbook::sdl {

struct SdlKey {
  SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN;
  std::string_view key;  // a key as input logs write it: a name, or a code like "0xe037"
};

inline constexpr std::array PC_KEYS{
    SdlKey{SDL_SCANCODE_ESCAPE, "esc"}, SdlKey{SDL_SCANCODE_1, "1"}, SdlKey{SDL_SCANCODE_2, "2"},
    SdlKey{SDL_SCANCODE_3, "3"}, SdlKey{SDL_SCANCODE_4, "4"}, SdlKey{SDL_SCANCODE_5, "5"}, SdlKey{SDL_SCANCODE_6, "6"},
    SdlKey{SDL_SCANCODE_7, "7"}, SdlKey{SDL_SCANCODE_8, "8"}, SdlKey{SDL_SCANCODE_9, "9"}, SdlKey{SDL_SCANCODE_0, "0"},
    SdlKey{SDL_SCANCODE_MINUS, "minus"}, SdlKey{SDL_SCANCODE_EQUALS, "equals"},
    SdlKey{SDL_SCANCODE_BACKSPACE, "backspace"}, SdlKey{SDL_SCANCODE_TAB, "tab"}, SdlKey{SDL_SCANCODE_Q, "q"},
    SdlKey{SDL_SCANCODE_W, "w"}, SdlKey{SDL_SCANCODE_E, "e"}, SdlKey{SDL_SCANCODE_R, "r"}, SdlKey{SDL_SCANCODE_T, "t"},
    SdlKey{SDL_SCANCODE_Y, "y"}, SdlKey{SDL_SCANCODE_U, "u"}, SdlKey{SDL_SCANCODE_I, "i"}, SdlKey{SDL_SCANCODE_O, "o"},
    SdlKey{SDL_SCANCODE_P, "p"}, SdlKey{SDL_SCANCODE_LEFTBRACKET, "lbracket"},
    SdlKey{SDL_SCANCODE_RIGHTBRACKET, "rbracket"}, SdlKey{SDL_SCANCODE_RETURN, "enter"},
    SdlKey{SDL_SCANCODE_LCTRL, "ctrl"}, SdlKey{SDL_SCANCODE_A, "a"}, SdlKey{SDL_SCANCODE_S, "s"},
    SdlKey{SDL_SCANCODE_D, "d"}, SdlKey{SDL_SCANCODE_F, "f"}, SdlKey{SDL_SCANCODE_G, "g"}, SdlKey{SDL_SCANCODE_H, "h"},
    SdlKey{SDL_SCANCODE_J, "j"}, SdlKey{SDL_SCANCODE_K, "k"}, SdlKey{SDL_SCANCODE_L, "l"},
    SdlKey{SDL_SCANCODE_SEMICOLON, "semicolon"}, SdlKey{SDL_SCANCODE_APOSTROPHE, "quote"},
    SdlKey{SDL_SCANCODE_GRAVE, "backquote"}, SdlKey{SDL_SCANCODE_LSHIFT, "lshift"},
    SdlKey{SDL_SCANCODE_BACKSLASH, "backslash"},
    // The key left of Enter on ISO keyboards sits where the backslash key
    // is on a PC keyboard and sends its code.
    SdlKey{SDL_SCANCODE_NONUSHASH, "backslash"}, SdlKey{SDL_SCANCODE_Z, "z"}, SdlKey{SDL_SCANCODE_X, "x"},
    SdlKey{SDL_SCANCODE_C, "c"}, SdlKey{SDL_SCANCODE_V, "v"}, SdlKey{SDL_SCANCODE_B, "b"}, SdlKey{SDL_SCANCODE_N, "n"},
    SdlKey{SDL_SCANCODE_M, "m"}, SdlKey{SDL_SCANCODE_COMMA, "comma"}, SdlKey{SDL_SCANCODE_PERIOD, "period"},
    SdlKey{SDL_SCANCODE_SLASH, "slash"}, SdlKey{SDL_SCANCODE_RSHIFT, "rshift"},
    SdlKey{SDL_SCANCODE_KP_MULTIPLY, "kpstar"}, SdlKey{SDL_SCANCODE_LALT, "alt"}, SdlKey{SDL_SCANCODE_SPACE, "space"},
    SdlKey{SDL_SCANCODE_CAPSLOCK, "capslock"}, SdlKey{SDL_SCANCODE_F1, "f1"}, SdlKey{SDL_SCANCODE_F2, "f2"},
    SdlKey{SDL_SCANCODE_F3, "f3"}, SdlKey{SDL_SCANCODE_F4, "f4"}, SdlKey{SDL_SCANCODE_F5, "f5"},
    SdlKey{SDL_SCANCODE_F6, "f6"}, SdlKey{SDL_SCANCODE_F7, "f7"}, SdlKey{SDL_SCANCODE_F8, "f8"},
    SdlKey{SDL_SCANCODE_F9, "f9"}, SdlKey{SDL_SCANCODE_F10, "f10"}, SdlKey{SDL_SCANCODE_NUMLOCKCLEAR, "numlock"},
    SdlKey{SDL_SCANCODE_SCROLLLOCK, "scrolllock"}, SdlKey{SDL_SCANCODE_KP_7, "kp7"}, SdlKey{SDL_SCANCODE_KP_8, "kp8"},
    SdlKey{SDL_SCANCODE_KP_9, "kp9"}, SdlKey{SDL_SCANCODE_KP_MINUS, "kpminus"}, SdlKey{SDL_SCANCODE_KP_4, "kp4"},
    SdlKey{SDL_SCANCODE_KP_5, "kp5"}, SdlKey{SDL_SCANCODE_KP_6, "kp6"}, SdlKey{SDL_SCANCODE_KP_PLUS, "kpplus"},
    SdlKey{SDL_SCANCODE_KP_1, "kp1"}, SdlKey{SDL_SCANCODE_KP_2, "kp2"}, SdlKey{SDL_SCANCODE_KP_3, "kp3"},
    SdlKey{SDL_SCANCODE_KP_0, "kp0"}, SdlKey{SDL_SCANCODE_KP_PERIOD, "kpperiod"}, SdlKey{SDL_SCANCODE_HOME, "home"},
    SdlKey{SDL_SCANCODE_UP, "up"}, SdlKey{SDL_SCANCODE_PAGEUP, "pageup"}, SdlKey{SDL_SCANCODE_LEFT, "left"},
    SdlKey{SDL_SCANCODE_RIGHT, "right"}, SdlKey{SDL_SCANCODE_END, "end"}, SdlKey{SDL_SCANCODE_DOWN, "down"},
    SdlKey{SDL_SCANCODE_PAGEDOWN, "pagedown"}, SdlKey{SDL_SCANCODE_INSERT, "insert"},
    SdlKey{SDL_SCANCODE_DELETE, "delete"}, SdlKey{SDL_SCANCODE_SYSREQ, "sysrq"},
    SdlKey{SDL_SCANCODE_NONUSBACKSLASH, "nonusbackslash"},
    // Enhanced-keyboard keys.
    SdlKey{SDL_SCANCODE_KP_ENTER, "kpenter"}, SdlKey{SDL_SCANCODE_RCTRL, "rctrl"},
    SdlKey{SDL_SCANCODE_KP_DIVIDE, "kpslash"}, SdlKey{SDL_SCANCODE_RALT, "ralt"}, SdlKey{SDL_SCANCODE_LGUI, "lwin"},
    SdlKey{SDL_SCANCODE_RGUI, "rwin"}, SdlKey{SDL_SCANCODE_APPLICATION, "menu"},
    // Print Screen sends E0h 37h (after a shift code of its own, which the
    // PC does without here: nothing tells it from the real Shift keys).
    SdlKey{SDL_SCANCODE_PRINTSCREEN, "0xe037"},
    // Keys of Japanese and Brazilian PC keyboards.
    SdlKey{SDL_SCANCODE_INTERNATIONAL1, "0x73"},  // Ro
    SdlKey{SDL_SCANCODE_INTERNATIONAL2, "0x70"},  // Katakana/Hiragana
    SdlKey{SDL_SCANCODE_INTERNATIONAL3, "0x7d"},  // Yen
    SdlKey{SDL_SCANCODE_INTERNATIONAL4, "0x79"},  // Henkan
    SdlKey{SDL_SCANCODE_INTERNATIONAL5, "0x7b"},  // Muhenkan
    SdlKey{SDL_SCANCODE_KP_COMMA, "0x7e"},        // the Brazilian keypad's point
};

// What a host key does in the player.
enum class HostKey : std::uint8_t {
  none,         // not the host's: it goes to the game when it has a PC key
  fullscreen,   // F11: fullscreen on or off
  screenshot,   // F12: a PNG of the screen into the current directory
  choose_disk,  // Pause: the disk chooser (from floppies)
};

// F11, F12 and Pause are the host's and never reach the game: the game
// reads no key beyond F10, and Pause has no key an input log can write
// (its byte sequence is not a key's). They are the only keys of a PC
// keyboard with no PC key here, whatever modifiers are held.
constexpr HostKey host_key_for(SDL_Scancode scancode) {
  switch (scancode) {
    case SDL_SCANCODE_F11:
      return HostKey::fullscreen;
    case SDL_SCANCODE_F12:
      return HostKey::screenshot;
    case SDL_SCANCODE_PAUSE:
      return HostKey::choose_disk;
    default:
      return HostKey::none;
  }
}

// A key pressed while the disk chooser is open: what it does there, and the
// digit it types. Any other key does nothing there (and does not reach the
// game either).
struct ChooserKey {
  ChooserInput input;
  int digit = 0;
};

constexpr std::optional<ChooserKey> chooser_key_for(SDL_Scancode scancode) {
  switch (scancode) {
    case SDL_SCANCODE_PAUSE:
    case SDL_SCANCODE_RIGHT:
    case SDL_SCANCODE_UP:
    case SDL_SCANCODE_SPACE:
    case SDL_SCANCODE_EQUALS:
    case SDL_SCANCODE_KP_PLUS:
      return ChooserKey{ChooserInput::next};
    case SDL_SCANCODE_LEFT:
    case SDL_SCANCODE_DOWN:
    case SDL_SCANCODE_BACKSPACE:
    case SDL_SCANCODE_MINUS:
    case SDL_SCANCODE_KP_MINUS:
      return ChooserKey{ChooserInput::previous};
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
      return ChooserKey{ChooserInput::accept};
    case SDL_SCANCODE_ESCAPE:
      return ChooserKey{ChooserInput::cancel};
    case SDL_SCANCODE_0:
    case SDL_SCANCODE_KP_0:
      return ChooserKey{ChooserInput::digit, 0};
    default:
      break;
  }
  // SDL numbers 1 to 9 and keypad 1 to 9 in order (0 comes after 9).
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) {
    return ChooserKey{ChooserInput::digit, 1 + static_cast<int>(scancode - SDL_SCANCODE_1)};
  }
  if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9) {
    return ChooserKey{ChooserInput::digit, 1 + static_cast<int>(scancode - SDL_SCANCODE_KP_1)};
  }
  return std::nullopt;
}

// The PC key for an SDL scancode; nothing for a key the PC keyboard has not
// (and for the host's keys).
inline std::optional<common::ScanCode> pc_key_for(SDL_Scancode scancode) {
  for (const SdlKey& entry : PC_KEYS) {
    if (entry.scancode == scancode) return common::parse_key(entry.key);
  }
  return std::nullopt;
}

}  // namespace flipbook::sdl
