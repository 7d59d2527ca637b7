// The player's key settings: chords, keys sent as others, gamepad buttons,
// and which action a key pressed with modifiers starts.
#include <gtest/gtest.h>

#include "common/key_bindings.h"

namespace flipbook::common {
namespace {

TEST(KeyBindings, ChordsReadAndWriteBack) {
  const struct {
    std::string text;
    std::string written;
    std::string shown;
  } cases[] = {
      {"f12", "f12", "F12"},
      {"Ctrl+F4", "ctrl+f4", "Ctrl+F4"},
      {"shift+alt+enter", "alt+shift+enter", "Alt+Shift+Enter"},
      {"lctrl", "ctrl", "Ctrl"},  // the left Ctrl key is "ctrl"
      {"ctrl+equals", "ctrl+equals", "Ctrl+="},
      {"pause", "pause", "Pause"},
      {"kp7", "kp7", "Keypad7"},
      {"home", "home", "Home"},  // another key than kp7, though both send 47h
      {"0x73", "0x73", "0x73"},
  };
  for (const auto& c : cases) {
    const KeyChord chord = parse_chord(c.text);
    EXPECT_EQ(format_chord(chord), c.written) << c.text;
    EXPECT_EQ(display_chord(chord), c.shown) << c.text;
    EXPECT_EQ(parse_chord(format_chord(chord)), chord) << c.text;
  }
  EXPECT_EQ(format_chords(parse_chords("alt+enter, f11 f11")), "alt+enter f11");
  EXPECT_TRUE(parse_chords("none").empty());
  for (const char* bad : {"", "ctrl+", "+", "ctrl+ctrl+m", "meta+m", "shift", "0x48", "f13"}) {
    EXPECT_THROW(parse_chords(bad), BindingError) << bad;
  }
}

// Of the chords of a key whose modifiers are all held, the one with the
// most modifiers wins; a key with no chord that fits is the game's.
TEST(KeyBindings, AKeyWithModifiersStartsTheChordThatFitsBest) {
  KeyBindings b = KeyBindings::defaults();
  EXPECT_EQ(b.action_for("f4", MODIFIER_CTRL), HostAction::next_disk);
  EXPECT_EQ(b.action_for("f4", MODIFIER_SHIFT), HostAction::disk_chooser);
  EXPECT_FALSE(b.action_for("f4", 0));
  EXPECT_EQ(b.action_for("enter", MODIFIER_ALT), HostAction::fullscreen);
  EXPECT_EQ(b.action_for("enter", MODIFIER_ALT | MODIFIER_CTRL), HostAction::fullscreen);
  EXPECT_FALSE(b.action_for("enter", 0));
  EXPECT_EQ(b.action_for("f11", MODIFIER_SHIFT), HostAction::fullscreen);
  EXPECT_EQ(b.action_for("f12", 0), HostAction::screenshot);
  EXPECT_EQ(b.action_for("f12", MODIFIER_CTRL), HostAction::save_recording);
  EXPECT_EQ(b.action_for("pause", 0), HostAction::pause);
  EXPECT_FALSE(b.action_for("m", 0));
  EXPECT_EQ(b.action_for("m", MODIFIER_CTRL), HostAction::mute);
  EXPECT_FALSE(b.conflict());
  b.keys_for(HostAction::pause) = parse_chords("ctrl+m");
  EXPECT_EQ(b.conflict(), "ctrl+m is both key-pause and key-mute");
}

TEST(KeyBindings, KeysSentAsOthersAndGamepadButtons) {
  const auto keys = parse_key_map("w=up, a=left s=0x50 q=none");
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_EQ(keys[0], (KeyMapping{"w", scan_code_for_key_name("up")}));
  EXPECT_EQ(keys[2], (KeyMapping{"s", ScanCode{0x50, false}}));
  EXPECT_EQ(keys[3], (KeyMapping{"q", std::nullopt}));
  EXPECT_EQ(format_key_map(keys), "w=up a=left s=down q=none");
  EXPECT_TRUE(parse_key_map("").empty());

  const auto pad = parse_pad_map("a=button2 B=button1 start=space back=esc x=none");
  EXPECT_EQ(format_pad_map(pad), "a=button2 b=button1 start=space back=esc x=none");
  EXPECT_EQ(pad[2].target.kind, PadTarget::Kind::pc_key);
  EXPECT_EQ(format_pad_map(KeyBindings::defaults().pad), DEFAULT_PAD_MAP);
  for (const char* bad : {"a", "a=", "=up", "dpup=button1", "a=button3", "a=up a=down"}) {
    EXPECT_THROW(parse_pad_map(bad), BindingError) << bad;
  }
  EXPECT_THROW(parse_key_map("nokey=up"), BindingError);
}

}  // namespace
}  // namespace flipbook::common
