/*
 * Turns the text of key and gamepad settings into chords and mappings, writes them back as text,
 * and picks the action a key press starts. A list is cut into words, each word is split at "+" or
 * "=", and host key names go through canonical_host_key, so that later comparisons are plain
 * string comparisons. A word that cannot be read throws BindingError. The built-in defaults pass
 * through the same parsers as a player's own settings. The tables of actions and pad buttons are
 * indexed by enum value, so their order must match the enums in the header.
 */
#include "common/key_bindings.h"

#include <algorithm>
#include <bit>
#include <cctype>

namespace flipbook::common {

namespace {

// Emulators for old PCs keep their own keys on chords of Ctrl and Alt with
// the function keys, which DOS games rarely read, and on the keys a PC
// keyboard sends nothing for; so does this table.
constexpr std::array<HostActionInfo, HOST_ACTION_COUNT> HOST_ACTIONS{{
    {HostAction::fullscreen, "key-fullscreen", "alt+enter f11", "fullscreen on and off"},
    {HostAction::pause, "key-pause", "pause",
     "pause: the virtual PC's clock and its sound stop and the window says PAUSED; the same key goes on"},
    {HostAction::mute, "key-mute", "ctrl+m", "sound off and on"},
    {HostAction::volume_up, "key-volume-up", "ctrl+equals ctrl+kpplus", "the volume 10 % up"},
    {HostAction::volume_down, "key-volume-down", "ctrl+minus ctrl+kpminus", "the volume 10 % down"},
    {HostAction::next_disk, "key-next-disk", "ctrl+f4",
     "from floppies: the next disk of the set into drive A: (after the last, disk 1)"},
    {HostAction::disk_chooser, "key-disk-chooser", "shift+f4", "from floppies: the disk chooser for drive A:"},
    {HostAction::screenshot, "key-screenshot", "f12", "a PNG of the screen into the capture folder"},
    {HostAction::save_recording, "key-save-recording", "ctrl+f12",
     "the input log of the game so far, from power-on, into the capture folder (it replays to this moment)"},
    {HostAction::quick_save, "key-quick-save", "shift+f5",
     "save the game to the chosen slot (\"Saved to slot 1\"), a file in the save folder"},
    {HostAction::quick_load, "key-quick-load", "shift+f9",
     "load the chosen slot: the game goes on from the moment it was saved (\"Loaded slot 1 (4:32)\")"},
    {HostAction::next_slot, "key-next-slot", "shift+f6", "choose the next save slot, 1 to 9 (after 9, slot 1)"},
    {HostAction::rewind, "key-rewind", "shift+backspace",
     "held: the game steps back a second at a time, showing each step; let go, it goes on from there and "
     "what was played after that moment is forgotten"},
}};

// In the order of PadButton: pad_button_name indexes by the enum value, and parse_pad_map turns a
// position found here back into one.
constexpr std::array<std::string_view, PAD_BUTTON_COUNT> PAD_BUTTON_NAMES{
    "a", "b", "x", "y", "back", "guide", "start", "leftstick", "rightstick", "leftshoulder", "rightshoulder",
};

// Host keys that send no PC key in the player.
constexpr std::array<std::string_view, 2> HOST_ONLY_KEYS{"pause", "printscreen"};

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char above 7Fh can have.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Splits at spaces and commas, dropping empty words.
std::vector<std::string> words_of(std::string_view list) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : list) {
    if (c == ' ' || c == ',' || c == '\t') {
      // In "f11, f12" the comma ends a word and the space after it finds none, so runs of
      // separators add nothing.
      if (!word.empty()) words.push_back(std::move(word));
      // A moved-from string has no specified content, so it is emptied before the next word is
      // collected.
      word.clear();
    } else {
      word += c;
    }
  }
  // The last word has no separator after it to push it.
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// "name=value", both sides non-empty.
std::pair<std::string, std::string> split_pair(const std::string& word) {
  // Only the first "=" separates: "a=b=c" gives "a" and "b=c". The key "=" itself is written
  // "equals", so it does not clash.
  const std::size_t equals = word.find('=');
  if (equals == std::string::npos || equals == 0 || equals + 1 == word.size()) {
    throw BindingError("'" + word + "' is not NAME=TARGET");
  }
  return {word.substr(0, equals), word.substr(equals + 1)};
}

// A PC key as the game receives it, or none ("none").
std::optional<ScanCode> pc_key_target(const std::string& text, const std::string& word) {
  // An empty result means the player chose "none"; a word that names no PC key throws instead, so
  // callers need not tell the two apart.
  if (lower(text) == "none") return std::nullopt;
  const auto key = parse_key(text);
  if (!key) throw BindingError("'" + text + "' in '" + word + "' is not a PC key (see the key names of input logs)");
  return key;
}

// Takes a canonical name and gives text for reading, not for parsing. Other keypad keys drop "kp"
// and recurse: "kp7" becomes "Keypad" plus "7", "kpenter" becomes "KeypadEnter". "kpplus" needs
// its own case, as the recursion would show "KeypadPlus".
std::string display_key(std::string_view key) {
  if (key == "equals") return "=";
  if (key == "minus") return "-";
  if (key == "kpplus") return "Keypad+";
  if (key == "kpminus") return "Keypad-";
  if (key == "printscreen") return "PrintScreen";
  if (key == "pageup") return "PageUp";
  if (key == "pagedown") return "PageDown";
  if (key.size() > 2 && key.rfind("kp", 0) == 0) return "Keypad" + display_key(key.substr(2));
  std::string shown(key);
  if (!shown.empty() && shown.rfind("0x", 0) != 0) {
    shown[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(shown[0])));
  }
  return shown;
}

}  // namespace

std::span<const HostActionInfo> host_actions() { return HOST_ACTIONS; }

// Relies on each row standing at the index of its action's value, so a new action must take the
// same place in the enum and in the table.
const HostActionInfo& host_action_info(HostAction action) { return HOST_ACTIONS[static_cast<std::size_t>(action)]; }

bool is_host_key_name(std::string_view name) { return canonical_host_key(name).has_value(); }

std::optional<std::string> canonical_host_key(std::string_view name) {
  const std::string key = lower(name);
  // Both names are in the key table and would be returned as they are below; without this, a
  // binding to "lctrl" would not match the key known as "ctrl".
  if (key == "lctrl") return std::string("ctrl");
  if (key == "lalt") return std::string("alt");
  if (std::find(HOST_ONLY_KEYS.begin(), HOST_ONLY_KEYS.end(), key) != HOST_ONLY_KEYS.end()) return key;
  // Other aliases keep their own name: "home" and "kp7" share a scan code but stay two host keys,
  // which can be bound apart.
  if (scan_code_for_key_name(key)) return key;
  // A scan code stands for a host key only where no name does (the keys of
  // Japanese and Brazilian keyboards).
  if (const auto code = parse_key(key); code && !key_name_for_scan_code(*code)) return format_key(*code);
  // Also reached by the scan code of a key that has a name: "0x3e" is refused, since that key is
  // written "f4".
  return std::nullopt;
}

// Takes modifiers off the front one at a time until only the key is left. "Ctrl+Shift+F4" is
// lowered, then sets bit 1 and leaves "shift+f4", then sets bit 4 and leaves "f4": modifiers 5,
// key "f4".
KeyChord parse_chord(std::string_view text) {
  KeyChord chord;
  std::string rest = lower(text);
  // A chord ends in its key; "+" alone, or at the end, is no key.
  for (std::size_t plus = rest.find('+'); plus != std::string::npos && plus + 1 < rest.size(); plus = rest.find('+')) {
    const std::string modifier = rest.substr(0, plus);
    std::uint8_t bit = 0;
    if (modifier == "ctrl") {
      bit = MODIFIER_CTRL;
    } else if (modifier == "alt") {
      bit = MODIFIER_ALT;
    } else if (modifier == "shift") {
      bit = MODIFIER_SHIFT;
    } else {
      throw BindingError("'" + std::string(text) + "': '" + modifier + "' is not ctrl, alt or shift");
    }
    if ((chord.modifiers & bit) != 0) throw BindingError("'" + std::string(text) + "' names " + modifier + " twice");
    chord.modifiers = static_cast<std::uint8_t>(chord.modifiers | bit);
    rest = rest.substr(plus + 1);
  }
  // The rest may still hold a "+", as in "ctrl+", which names no key and is refused here. "ctrl"
  // alone is accepted as a key without modifiers.
  const auto key = canonical_host_key(rest);
  if (!key) throw BindingError("'" + std::string(text) + "' is not a key (see the key names of input logs)");
  chord.key = *key;
  return chord;
}

// Modifiers come out in a fixed order however they were typed: "shift+ctrl+f4" is written
// "ctrl+shift+f4", which parse_chord reads back as an equal chord.
std::string format_chord(const KeyChord& chord) {
  std::string text;
  if ((chord.modifiers & MODIFIER_CTRL) != 0) text += "ctrl+";
  if ((chord.modifiers & MODIFIER_ALT) != 0) text += "alt+";
  if ((chord.modifiers & MODIFIER_SHIFT) != 0) text += "shift+";
  return text + chord.key;
}

std::string display_chord(const KeyChord& chord) {
  std::string text;
  if ((chord.modifiers & MODIFIER_CTRL) != 0) text += "Ctrl+";
  if ((chord.modifiers & MODIFIER_ALT) != 0) text += "Alt+";
  if ((chord.modifiers & MODIFIER_SHIFT) != 0) text += "Shift+";
  return text + display_key(chord.key);
}

std::vector<KeyChord> parse_chords(std::string_view list) {
  const std::vector<std::string> words = words_of(list);
  // An empty setting is an error, so unbinding an action has to be spelled out as "none".
  if (words.empty()) throw BindingError("no key given (\"none\" for no key)");
  // Beside other words "none" goes to parse_chord, which refuses it as no key.
  if (words.size() == 1 && lower(words[0]) == "none") return {};
  std::vector<KeyChord> chords;
  for (const std::string& word : words) {
    KeyChord chord = parse_chord(word);
    // A repeated chord is dropped quietly, as it changes nothing; the maps below throw on a
    // repeated key because its two targets could differ.
    if (std::find(chords.begin(), chords.end(), chord) == chords.end()) chords.push_back(std::move(chord));
  }
  return chords;
}

std::string format_chords(std::span<const KeyChord> chords) {
  // parse_chords reads "none" back as the empty list; an empty string it would refuse.
  if (chords.empty()) return "none";
  std::string text;
  for (const KeyChord& chord : chords) text += (text.empty() ? "" : " ") + format_chord(chord);
  return text;
}

std::string display_chords(std::span<const KeyChord> chords) {
  if (chords.empty()) return "none";
  std::string text;
  for (const KeyChord& chord : chords) text += (text.empty() ? "" : ", ") + display_chord(chord);
  return text;
}

// Unlike parse_chords, an empty list is fine here and gives an empty map.
std::vector<KeyMapping> parse_key_map(std::string_view list) {
  std::vector<KeyMapping> map;
  for (const std::string& word : words_of(list)) {
    const auto [from, to] = split_pair(word);
    const auto host_key = canonical_host_key(from);
    if (!host_key) throw BindingError("'" + from + "' in '" + word + "' is not a key");
    // Compares canonical names, so "lctrl=a ctrl=b" counts as the same key given twice.
    if (std::any_of(map.begin(), map.end(), [&](const KeyMapping& m) { return m.host_key == *host_key; })) {
      throw BindingError("'" + from + "' is given twice");
    }
    map.push_back(KeyMapping{*host_key, pc_key_target(to, word)});
  }
  return map;
}

// An empty map is written as an empty string, since parse_key_map would refuse "none" for lack of
// "=".
std::string format_key_map(std::span<const KeyMapping> map) {
  std::string text;
  for (const KeyMapping& m : map) {
    text += (text.empty() ? "" : " ") + m.host_key + "=" + (m.pc_key ? format_key(*m.pc_key) : std::string("none"));
  }
  return text;
}

std::string_view pad_button_name(PadButton button) { return PAD_BUTTON_NAMES[static_cast<std::size_t>(button)]; }

std::vector<PadMapping> parse_pad_map(std::string_view list) {
  std::vector<PadMapping> map;
  for (const std::string& word : words_of(list)) {
    const auto [from, to] = split_pair(word);
    const auto name = std::find(PAD_BUTTON_NAMES.begin(), PAD_BUTTON_NAMES.end(), lower(from));
    if (name == PAD_BUTTON_NAMES.end()) {
      throw BindingError("'" + from + "' in '" + word +
                         "' is not a gamepad button (a b x y back guide start leftstick rightstick leftshoulder "
                         "rightshoulder)");
    }
    // The position in the name table is the button's enum value.
    const auto button = static_cast<PadButton>(name - PAD_BUTTON_NAMES.begin());
    if (std::any_of(map.begin(), map.end(), [&](const PadMapping& m) { return m.button == button; })) {
      throw BindingError("'" + from + "' is given twice");
    }
    PadMapping mapping{button, {}};
    const std::string target = lower(to);
    // The stick buttons are tested first because pc_key_target throws on a word that is no PC key.
    // When it returns nothing, for "none", the mapping keeps its default kind and the button does
    // nothing.
    if (target == "button1" || target == "button2") {
      mapping.target.kind = PadTarget::Kind::stick_button;
      mapping.target.stick_button = target == "button1" ? 1 : 2;
    } else if (const auto key = pc_key_target(to, word)) {
      mapping.target.kind = PadTarget::Kind::pc_key;
      mapping.target.key = *key;
    }
    map.push_back(mapping);
  }
  return map;
}

std::string format_pad_map(std::span<const PadMapping> map) {
  std::string text;
  for (const PadMapping& m : map) {
    // Stays for a target of kind none, so a button set to do nothing is written out and read back
    // as such.
    std::string target = "none";
    if (m.target.kind == PadTarget::Kind::stick_button) target = "button" + std::to_string(m.target.stick_button);
    if (m.target.kind == PadTarget::Kind::pc_key) target = format_key(m.target.key);
    text += (text.empty() ? "" : " ") + std::string(pad_button_name(m.button)) + "=" + target;
  }
  return text;
}

KeyBindings KeyBindings::defaults() {
  KeyBindings b;
  // Parsed at run time: a mistake in a default string shows as a BindingError from here, not when
  // compiling.
  for (const HostActionInfo& info : HOST_ACTIONS) b.keys_for(info.action) = parse_chords(info.default_keys);
  b.pad = parse_pad_map(DEFAULT_PAD_MAP);
  return b;
}

// The key is compared exactly, so the caller must pass a canonical name.
std::optional<HostAction> KeyBindings::action_for(std::string_view host_key, std::uint8_t held) const {
  std::optional<HostAction> best;
  // Below zero, so that a chord without modifiers, whose count is 0, can still be chosen.
  int best_modifiers = -1;
  for (std::size_t a = 0; a < host.size(); ++a) {
    for (const KeyChord& chord : host[a]) {
      // The mask leaves the modifiers the chord needs but that are not held. With only Ctrl held,
      // "shift+f4" leaves 4 and is passed over, while "ctrl+f4" leaves 0 and fits.
      if (chord.key != host_key || (chord.modifiers & ~held) != 0) continue;
      const int count = std::popcount(static_cast<unsigned>(chord.modifiers));
      // Strictly more, so a tie goes to the action listed first: by default, F4 with Ctrl and
      // Shift both held fits two chords of one modifier each and starts next_disk, not
      // disk_chooser.
      if (count > best_modifiers) {
        best_modifiers = count;
        best = static_cast<HostAction>(a);
      }
    }
  }
  return best;
}

// Only equal chords clash. "f11" and "shift+f11" on two actions are allowed, because action_for
// prefers the one with more modifiers.
std::optional<std::string> KeyBindings::conflict() const {
  for (std::size_t a = 0; a < host.size(); ++a) {
    for (const KeyChord& chord : host[a]) {
      // Looks only at later actions, so a pair is compared once and an action is not compared with
      // itself.
      for (std::size_t b = a + 1; b < host.size(); ++b) {
        if (std::find(host[b].begin(), host[b].end(), chord) != host[b].end()) {
          return format_chord(chord) + " is both " + std::string(HOST_ACTIONS[a].setting) + " and " +
                 std::string(HOST_ACTIONS[b].setting);
        }
      }
    }
  }
  return std::nullopt;
}

}  // namespace flipbook::common
