// The player's keys and gamepad buttons as its configuration names them: the
// host's own keys (hotkeys) for each thing the player does beside the game,
// keys of the host keyboard that send another PC key than their own ("w" as
// Up), and what the gamepad's buttons do.
//
// Keys are named as input logs name them (common/key_names.h: "enter",
// "f4", "kp7", ...), plus the host keys that send nothing to the PC here
// ("pause", "printscreen"). A chord is a key with the modifiers held with
// it: "ctrl+f4", "alt+enter". Free of SDL, so that the command line, the
// configuration file and their tests use it without a window; the player
// maps SDL's keys onto these names (sdl/key_map.h).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/key_names.h"

namespace flipbook::common {

// A value of a key setting that cannot be read; the message says which
// word and why, without the setting's name (the caller adds it).
struct BindingError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What the player's own keys do. New actions (quick save, rewind, ...) are
// added here and in host_actions(), and the player gives them a case.
enum class HostAction : std::uint8_t {
  fullscreen,
  pause,
  mute,
  volume_up,
  volume_down,
  next_disk,
  disk_chooser,
  screenshot,
  save_recording,
  quick_save,
  quick_load,
  next_slot,
  rewind,
};
inline constexpr std::size_t HOST_ACTION_COUNT = 13;

struct HostActionInfo {
  HostAction action = HostAction::fullscreen;
  std::string_view setting;       // the option and configuration key: "key-fullscreen"
  std::string_view default_keys;  // as the setting writes them: "alt+enter f11"
  std::string_view what;          // for --help, the manual page and print-config
};

// Every action, in the order --help lists them.
std::span<const HostActionInfo> host_actions();
const HostActionInfo& host_action_info(HostAction action);

// The modifiers of a chord, as bits: either Ctrl, either Alt, either Shift.
inline constexpr std::uint8_t MODIFIER_CTRL = 1;
inline constexpr std::uint8_t MODIFIER_ALT = 2;
inline constexpr std::uint8_t MODIFIER_SHIFT = 4;

struct KeyChord {
  std::uint8_t modifiers = 0;
  std::string key;  // a host key name (is_host_key_name), lower case
  friend bool operator==(const KeyChord&, const KeyChord&) = default;
};

// Whether a host key has this name: a key name of input logs (without regard
// to case), a scan code of one without a name ("0x73"), "pause" or
// "printscreen".
bool is_host_key_name(std::string_view name);
// The name the player knows a host key by: lower case, "lctrl" and "lalt"
// as "ctrl" and "alt" (the same keys). Nothing for a name of no key.
std::optional<std::string> canonical_host_key(std::string_view name);

// "ctrl+f4", "Alt+Enter", "f12": modifiers ("ctrl", "alt", "shift"), each
// at most once, then one key. Throws BindingError.
KeyChord parse_chord(std::string_view text);
// As a setting writes it: "ctrl+f4".
std::string format_chord(const KeyChord& chord);
// As --help and on-screen messages show it: "Ctrl+F4", "Alt+Enter".
std::string display_chord(const KeyChord& chord);

// Chords separated by spaces or commas: "alt+enter f11". "none" (alone) is
// no key at all. Throws BindingError.
std::vector<KeyChord> parse_chords(std::string_view list);
std::string format_chords(std::span<const KeyChord> chords);   // "alt+enter f11", or "none"
std::string display_chords(std::span<const KeyChord> chords);  // "Alt+Enter, F11", or "none"

// A host key that sends another PC key than its own, or none ("none").
struct KeyMapping {
  std::string host_key;            // canonical_host_key
  std::optional<ScanCode> pc_key;  // nothing: the key sends nothing to the game
  friend bool operator==(const KeyMapping&, const KeyMapping&) = default;
};
// "w=up a=left s=down d=right" (spaces or commas between them); each PC key
// as input logs write it (a name or a scan code), or "none". Throws
// BindingError, also for a host key given twice.
std::vector<KeyMapping> parse_key_map(std::string_view list);
std::string format_key_map(std::span<const KeyMapping> map);  // "" for none

// A gamepad's buttons, by SDL's names for a game controller's buttons (the
// d-pad is the stick's and is not among them).
enum class PadButton : std::uint8_t {
  a,
  b,
  x,
  y,
  back,
  guide,
  start,
  left_stick,
  right_stick,
  left_shoulder,
  right_shoulder,
};
inline constexpr std::size_t PAD_BUTTON_COUNT = 11;
std::string_view pad_button_name(PadButton button);

// What a gamepad button does: one of the game port's two buttons, a PC key,
// or nothing.
struct PadTarget {
  enum class Kind : std::uint8_t { none, stick_button, pc_key };
  Kind kind = Kind::none;
  int stick_button = 0;  // stick_button: 1 or 2
  ScanCode key{};        // pc_key
  friend bool operator==(const PadTarget&, const PadTarget&) = default;
};
struct PadMapping {
  PadButton button = PadButton::a;
  PadTarget target{};
  friend bool operator==(const PadMapping&, const PadMapping&) = default;
};
// "a=button1 b=button2 start=space": each button at most once; a target is
// "button1", "button2", a PC key or "none". Buttons not named do nothing.
// Throws BindingError.
std::vector<PadMapping> parse_pad_map(std::string_view list);
std::string format_pad_map(std::span<const PadMapping> map);
inline constexpr std::string_view DEFAULT_PAD_MAP = "a=button1 b=button2";

// All of the player's bindings.
struct KeyBindings {
  std::array<std::vector<KeyChord>, HOST_ACTION_COUNT> host{};
  std::vector<KeyMapping> keys;  // empty: every key sends its own PC key
  std::vector<PadMapping> pad;

  // The defaults: host_actions()'s keys, no key sent as another,
  // DEFAULT_PAD_MAP.
  static KeyBindings defaults();
  std::vector<KeyChord>& keys_for(HostAction action) { return host[static_cast<std::size_t>(action)]; }
  const std::vector<KeyChord>& keys_for(HostAction action) const { return host[static_cast<std::size_t>(action)]; }

  // The action a host key pressed with `held` modifiers starts: of the
  // chords of that key whose modifiers are all held, the one with the most
  // (so Ctrl+F4 is not F4, and Shift+F11 is still F11). Nothing when no
  // chord of the key fits.
  std::optional<HostAction> action_for(std::string_view host_key, std::uint8_t held) const;

  // The first chord bound to two actions, as a message ("ctrl+f4 is both
  // key-next-disk and key-mute"); nothing when there is none.
  std::optional<std::string> conflict() const;

  friend bool operator==(const KeyBindings&, const KeyBindings&) = default;
};

}  // namespace flipbook::common
