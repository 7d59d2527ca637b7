// The PC keyboard in a browser: every KeyboardEvent.code of a key that a PC
// keyboard has, mapped to the scan code (set 1) that key sends, through the
// key names that input logs use. The same keys as the player's table
// (host/sdl/key_map.h): the arrows, Home, End, Page Up, Page Down, Insert
// and Delete send the keypad's codes of an 84-key keyboard; the keys only an
// enhanced keyboard has send theirs after E0h.
//
// F11 (fullscreen) and F12 are the browser's and the page's, Pause has no
// key an input log can write: none of them reach the game, as in the player.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "common/key_names.h"

namespace flipbook::web {

struct DomKey {
  std::string_view code;  // KeyboardEvent.code
  std::string_view key;   // a key as input logs write it: a name, or a code like "0xe037"
};

inline constexpr std::array PC_KEYS{
    DomKey{"Escape", "esc"},
    DomKey{"Digit1", "1"},
    DomKey{"Digit2", "2"},
    DomKey{"Digit3", "3"},
    DomKey{"Digit4", "4"},
    DomKey{"Digit5", "5"},
    DomKey{"Digit6", "6"},
    DomKey{"Digit7", "7"},
    DomKey{"Digit8", "8"},
    DomKey{"Digit9", "9"},
    DomKey{"Digit0", "0"},
    DomKey{"Minus", "minus"},
    DomKey{"Equal", "equals"},
    DomKey{"Backspace", "backspace"},
    DomKey{"Tab", "tab"},
    DomKey{"KeyQ", "q"},
    DomKey{"KeyW", "w"},
    DomKey{"KeyE", "e"},
    DomKey{"KeyR", "r"},
    DomKey{"KeyT", "t"},
    DomKey{"KeyY", "y"},
    DomKey{"KeyU", "u"},
    DomKey{"KeyI", "i"},
    DomKey{"KeyO", "o"},
    DomKey{"KeyP", "p"},
    DomKey{"BracketLeft", "lbracket"},
    DomKey{"BracketRight", "rbracket"},
    DomKey{"Enter", "enter"},
    DomKey{"ControlLeft", "ctrl"},
    DomKey{"KeyA", "a"},
    DomKey{"KeyS", "s"},
    DomKey{"KeyD", "d"},
    DomKey{"KeyF", "f"},
    DomKey{"KeyG", "g"},
    DomKey{"KeyH", "h"},
    DomKey{"KeyJ", "j"},
    DomKey{"KeyK", "k"},
    DomKey{"KeyL", "l"},
    DomKey{"Semicolon", "semicolon"},
    DomKey{"Quote", "quote"},
    DomKey{"Backquote", "backquote"},
    DomKey{"ShiftLeft", "lshift"},
    // Also the key left of Enter on ISO keyboards, which sits where the
    // backslash key is on a PC keyboard and sends its code.
    DomKey{"Backslash", "backslash"},
    DomKey{"KeyZ", "z"},
    DomKey{"KeyX", "x"},
    DomKey{"KeyC", "c"},
    DomKey{"KeyV", "v"},
    DomKey{"KeyB", "b"},
    DomKey{"KeyN", "n"},
    DomKey{"KeyM", "m"},
    DomKey{"Comma", "comma"},
    DomKey{"Period", "period"},
    DomKey{"Slash", "slash"},
    DomKey{"ShiftRight", "rshift"},
    DomKey{"NumpadMultiply", "kpstar"},
    DomKey{"AltLeft", "alt"},
    DomKey{"Space", "space"},
    DomKey{"CapsLock", "capslock"},
    DomKey{"F1", "f1"},
    DomKey{"F2", "f2"},
    DomKey{"F3", "f3"},
    DomKey{"F4", "f4"},
    DomKey{"F5", "f5"},
    DomKey{"F6", "f6"},
    DomKey{"F7", "f7"},
    DomKey{"F8", "f8"},
    DomKey{"F9", "f9"},
    DomKey{"F10", "f10"},
    DomKey{"NumLock", "numlock"},
    DomKey{"ScrollLock", "scrolllock"},
    DomKey{"Numpad7", "kp7"},
    DomKey{"Numpad8", "kp8"},
    DomKey{"Numpad9", "kp9"},
    DomKey{"NumpadSubtract", "kpminus"},
    DomKey{"Numpad4", "kp4"},
    DomKey{"Numpad5", "kp5"},
    DomKey{"Numpad6", "kp6"},
    DomKey{"NumpadAdd", "kpplus"},
    DomKey{"Numpad1", "kp1"},
    DomKey{"Numpad2", "kp2"},
    DomKey{"Numpad3", "kp3"},
    DomKey{"Numpad0", "kp0"},
    DomKey{"NumpadDecimal", "kpperiod"},
    DomKey{"Home", "home"},
    DomKey{"ArrowUp", "up"},
    DomKey{"PageUp", "pageup"},
    DomKey{"ArrowLeft", "left"},
    DomKey{"ArrowRight", "right"},
    DomKey{"End", "end"},
    DomKey{"ArrowDown", "down"},
    DomKey{"PageDown", "pagedown"},
    DomKey{"Insert", "insert"},
    DomKey{"Delete", "delete"},
    DomKey{"IntlBackslash", "nonusbackslash"},
    // Enhanced-keyboard keys.
    DomKey{"NumpadEnter", "kpenter"},
    DomKey{"ControlRight", "rctrl"},
    DomKey{"NumpadDivide", "kpslash"},
    DomKey{"AltRight", "ralt"},
    DomKey{"MetaLeft", "lwin"},
    DomKey{"MetaRight", "rwin"},
    DomKey{"ContextMenu", "menu"},
    // Print Screen sends E0h 37h, as in the player.
    DomKey{"PrintScreen", "0xe037"},
    // Keys of Japanese and Brazilian PC keyboards.
    DomKey{"IntlRo", "0x73"},
    DomKey{"KanaMode", "0x70"},
    DomKey{"IntlYen", "0x7d"},
    DomKey{"Convert", "0x79"},
    DomKey{"NonConvert", "0x7b"},
    DomKey{"NumpadComma", "0x7e"},
};

// The PC key for a KeyboardEvent.code; nothing for a key the PC keyboard has
// not.
inline std::optional<common::ScanCode> pc_key_for(std::string_view code) {
  for (const DomKey& entry : PC_KEYS) {
    if (entry.code == code) return common::parse_key(entry.key);
  }
  return std::nullopt;
}

}  // namespace flipbook::web
