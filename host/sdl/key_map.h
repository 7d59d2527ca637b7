// The PC keyboard on a host keyboard: every SDL scancode of a key that a PC
// keyboard has, mapped to the scan code (set 1) that key sends, through the
// key names that input logs use; the name each host key has in the player's
// settings (common/key_bindings.h); and the player's keys as its bindings
// make them (PlayerKeys).
//
// The arrows, Home, End, Page Up, Page Down, Insert and Delete send the plain
// codes of the keypad keys they share with an 84-key keyboard; the keys only
// an enhanced keyboard has (keypad Enter and slash, the right Ctrl and Alt,
// the Windows and menu keys, Print Screen) send their codes after E0h.
//
// Header-only, and using nothing of SDL but its scancode numbers, so that
// tests check the table without a window.
#pragma once

#include <SDL2/SDL_keycode.h>
#include <SDL2/SDL_scancode.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/key_bindings.h"
#include "common/key_names.h"
#include "sdl/drive_label.h"

namespace flipbook::sdl {

struct SdlKey {
  constexpr SdlKey(SDL_Scancode scancode_, std::string_view key_, std::string_view name_ = {})
      : scancode(scancode_), key(key_), name(name_) {}
  SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN;
  std::string_view key;   // the PC key it sends, as input logs write it: a name, or a code like "0xe037"
  std::string_view name;  // its name in the player's settings, when that is not `key`
  constexpr std::string_view host_name() const { return name.empty() ? key : name; }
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
    SdlKey{SDL_SCANCODE_PRINTSCREEN, "0xe037", "printscreen"},
    // The 101-key keyboard's F11 and F12: the player's own keys by default,
    // the game's when they are bound to nothing else.
    SdlKey{SDL_SCANCODE_F11, "f11"}, SdlKey{SDL_SCANCODE_F12, "f12"},
    // Keys of Japanese and Brazilian PC keyboards.
    SdlKey{SDL_SCANCODE_INTERNATIONAL1, "0x73"},  // Ro
    SdlKey{SDL_SCANCODE_INTERNATIONAL2, "0x70"},  // Katakana/Hiragana
    SdlKey{SDL_SCANCODE_INTERNATIONAL3, "0x7d"},  // Yen
    SdlKey{SDL_SCANCODE_INTERNATIONAL4, "0x79"},  // Henkan
    SdlKey{SDL_SCANCODE_INTERNATIONAL5, "0x7b"},  // Muhenkan
    SdlKey{SDL_SCANCODE_KP_COMMA, "0x7e"},        // the Brazilian keypad's point
};

// A key pressed while the disk chooser is open: what it does there, and the
// digit it types. Any other key does nothing there (and does not reach the
// game either).
struct ChooserKey {
  ChooserInput input;
  int digit = 0;
};

constexpr std::optional<ChooserKey> chooser_key_for(SDL_Scancode scancode) {
  switch (scancode) {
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

// The PC key an SDL scancode sends by itself; nothing for a key the PC
// keyboard has not (Pause, the media keys, ...).
inline std::optional<common::ScanCode> pc_key_for(SDL_Scancode scancode) {
  for (const SdlKey& entry : PC_KEYS) {
    if (entry.scancode == scancode) return common::parse_key(entry.key);
  }
  return std::nullopt;
}

// The name of an SDL scancode's key in the player's settings; nothing for a
// key the settings cannot name.
inline std::optional<std::string_view> host_key_name(SDL_Scancode scancode) {
  if (scancode == SDL_SCANCODE_PAUSE) return std::string_view("pause");
  for (const SdlKey& entry : PC_KEYS) {
    if (entry.scancode == scancode) return entry.host_name();
  }
  return std::nullopt;
}

// SDL's modifier state as the modifiers of a chord.
constexpr std::uint8_t chord_modifiers(std::uint16_t sdl_mod) {
  std::uint8_t m = 0;
  if ((sdl_mod & KMOD_CTRL) != 0) m |= common::MODIFIER_CTRL;
  if ((sdl_mod & KMOD_ALT) != 0) m |= common::MODIFIER_ALT;
  if ((sdl_mod & KMOD_SHIFT) != 0) m |= common::MODIFIER_SHIFT;
  return m;
}

// The keyboard as the player's bindings make it: for each SDL key, the
// action of the player's it starts with the modifiers held, or else the PC
// key it sends (its own, or the one map-key gives it).
class PlayerKeys {
 public:
  explicit PlayerKeys(const common::KeyBindings& bindings) : bindings_(bindings) {
    for (std::size_t s = 0; s < pc_key_.size(); ++s) {
      const auto scancode = static_cast<SDL_Scancode>(s);
      const auto name = host_key_name(scancode);
      if (!name) continue;
      names_[s] = std::string(*name);
      pc_key_[s] = pc_key_for(scancode);
      for (const common::KeyMapping& m : bindings.keys) {
        if (m.host_key == *name) pc_key_[s] = m.pc_key;
      }
    }
  }

  std::optional<common::HostAction> action(SDL_Scancode scancode, std::uint8_t modifiers) const {
    const auto s = static_cast<std::size_t>(scancode);
    if (s >= names_.size() || names_[s].empty()) return std::nullopt;
    return bindings_.action_for(names_[s], modifiers);
  }
  std::optional<common::ScanCode> pc_key(SDL_Scancode scancode) const {
    const auto s = static_cast<std::size_t>(scancode);
    return s < pc_key_.size() ? pc_key_[s] : std::nullopt;
  }
  const common::KeyBindings& bindings() const { return bindings_; }

 private:
  common::KeyBindings bindings_;
  std::array<std::string, SDL_NUM_SCANCODES> names_{};
  std::array<std::optional<common::ScanCode>, SDL_NUM_SCANCODES> pc_key_{};
};

}  // namespace flipbook::sdl
