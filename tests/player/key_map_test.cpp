// The player's keyboard: every key of a PC keyboard reachable from an SDL
// scancode, each with the set-1 code that key sends; each host key's name in
// the settings, and the player's own keys as the bindings make them.
#include "sdl/key_map.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <set>

namespace flipbook::sdl {
namespace {

using common::ScanCode;

// A code the keyboard sends as a single byte, with no prefix. The false in the second member is
// part of the expected value, not a default to be ignored.
constexpr ScanCode plain(std::uint8_t code) { return ScanCode{code, false}; }
// The same byte after the prefix is another key: Return is plain(0x1c) and keypad Enter is
// e0(0x1c), so a row with the wrong helper names the wrong key even though the byte is right.
constexpr ScanCode e0(std::uint8_t code) { return ScanCode{code, true}; }

// One host key and the code expected for it. Two rows may expect the same code, as Home and keypad
// 7 both do with 47h, so the code can't serve as a key into the table.
struct Case {
  SDL_Scancode scancode;
  ScanCode expected;
};

// The keys of a 105-key PC keyboard and the make codes they send.
constexpr Case PC_KEYBOARD[] = {
    {SDL_SCANCODE_ESCAPE, plain(0x01)},
    {SDL_SCANCODE_1, plain(0x02)},
    {SDL_SCANCODE_2, plain(0x03)},
    {SDL_SCANCODE_3, plain(0x04)},
    {SDL_SCANCODE_4, plain(0x05)},
    {SDL_SCANCODE_5, plain(0x06)},
    {SDL_SCANCODE_6, plain(0x07)},
    {SDL_SCANCODE_7, plain(0x08)},
    {SDL_SCANCODE_8, plain(0x09)},
    {SDL_SCANCODE_9, plain(0x0a)},
    {SDL_SCANCODE_0, plain(0x0b)},
    {SDL_SCANCODE_MINUS, plain(0x0c)},
    {SDL_SCANCODE_EQUALS, plain(0x0d)},
    {SDL_SCANCODE_BACKSPACE, plain(0x0e)},
    {SDL_SCANCODE_TAB, plain(0x0f)},
    {SDL_SCANCODE_Q, plain(0x10)},
    {SDL_SCANCODE_W, plain(0x11)},
    {SDL_SCANCODE_E, plain(0x12)},
    {SDL_SCANCODE_R, plain(0x13)},
    {SDL_SCANCODE_T, plain(0x14)},
    {SDL_SCANCODE_Y, plain(0x15)},
    {SDL_SCANCODE_U, plain(0x16)},
    {SDL_SCANCODE_I, plain(0x17)},
    {SDL_SCANCODE_O, plain(0x18)},
    {SDL_SCANCODE_P, plain(0x19)},
    {SDL_SCANCODE_LEFTBRACKET, plain(0x1a)},
    {SDL_SCANCODE_RIGHTBRACKET, plain(0x1b)},
    {SDL_SCANCODE_RETURN, plain(0x1c)},
    {SDL_SCANCODE_LCTRL, plain(0x1d)},
    {SDL_SCANCODE_A, plain(0x1e)},
    {SDL_SCANCODE_S, plain(0x1f)},
    {SDL_SCANCODE_D, plain(0x20)},
    {SDL_SCANCODE_F, plain(0x21)},
    {SDL_SCANCODE_G, plain(0x22)},
    {SDL_SCANCODE_H, plain(0x23)},
    {SDL_SCANCODE_J, plain(0x24)},
    {SDL_SCANCODE_K, plain(0x25)},
    {SDL_SCANCODE_L, plain(0x26)},
    {SDL_SCANCODE_SEMICOLON, plain(0x27)},
    {SDL_SCANCODE_APOSTROPHE, plain(0x28)},
    {SDL_SCANCODE_GRAVE, plain(0x29)},
    {SDL_SCANCODE_LSHIFT, plain(0x2a)},
    {SDL_SCANCODE_BACKSLASH, plain(0x2b)},
    {SDL_SCANCODE_NONUSHASH, plain(0x2b)},
    {SDL_SCANCODE_Z, plain(0x2c)},
    {SDL_SCANCODE_X, plain(0x2d)},
    {SDL_SCANCODE_C, plain(0x2e)},
    {SDL_SCANCODE_V, plain(0x2f)},
    {SDL_SCANCODE_B, plain(0x30)},
    {SDL_SCANCODE_N, plain(0x31)},
    {SDL_SCANCODE_M, plain(0x32)},
    {SDL_SCANCODE_COMMA, plain(0x33)},
    {SDL_SCANCODE_PERIOD, plain(0x34)},
    {SDL_SCANCODE_SLASH, plain(0x35)},
    {SDL_SCANCODE_RSHIFT, plain(0x36)},
    {SDL_SCANCODE_KP_MULTIPLY, plain(0x37)},
    {SDL_SCANCODE_LALT, plain(0x38)},
    {SDL_SCANCODE_SPACE, plain(0x39)},
    {SDL_SCANCODE_CAPSLOCK, plain(0x3a)},
    {SDL_SCANCODE_F1, plain(0x3b)},
    {SDL_SCANCODE_F2, plain(0x3c)},
    {SDL_SCANCODE_F3, plain(0x3d)},
    {SDL_SCANCODE_F4, plain(0x3e)},
    {SDL_SCANCODE_F5, plain(0x3f)},
    {SDL_SCANCODE_F6, plain(0x40)},
    {SDL_SCANCODE_F7, plain(0x41)},
    {SDL_SCANCODE_F8, plain(0x42)},
    {SDL_SCANCODE_F9, plain(0x43)},
    {SDL_SCANCODE_F10, plain(0x44)},
    {SDL_SCANCODE_F11, plain(0x57)},
    {SDL_SCANCODE_F12, plain(0x58)},
    {SDL_SCANCODE_NUMLOCKCLEAR, plain(0x45)},
    {SDL_SCANCODE_SCROLLLOCK, plain(0x46)},
    {SDL_SCANCODE_KP_7, plain(0x47)},
    {SDL_SCANCODE_KP_8, plain(0x48)},
    {SDL_SCANCODE_KP_9, plain(0x49)},
    {SDL_SCANCODE_KP_MINUS, plain(0x4a)},
    {SDL_SCANCODE_KP_4, plain(0x4b)},
    {SDL_SCANCODE_KP_5, plain(0x4c)},
    {SDL_SCANCODE_KP_6, plain(0x4d)},
    {SDL_SCANCODE_KP_PLUS, plain(0x4e)},
    {SDL_SCANCODE_KP_1, plain(0x4f)},
    {SDL_SCANCODE_KP_2, plain(0x50)},
    {SDL_SCANCODE_KP_3, plain(0x51)},
    {SDL_SCANCODE_KP_0, plain(0x52)},
    {SDL_SCANCODE_KP_PERIOD, plain(0x53)},
    {SDL_SCANCODE_NONUSBACKSLASH, plain(0x56)},
    // The grey keys between the main block and the keypad send the codes of
    // the keypad keys they stand for on an 84-key keyboard.
    {SDL_SCANCODE_HOME, plain(0x47)},
    {SDL_SCANCODE_UP, plain(0x48)},
    {SDL_SCANCODE_PAGEUP, plain(0x49)},
    {SDL_SCANCODE_LEFT, plain(0x4b)},
    {SDL_SCANCODE_RIGHT, plain(0x4d)},
    {SDL_SCANCODE_END, plain(0x4f)},
    {SDL_SCANCODE_DOWN, plain(0x50)},
    {SDL_SCANCODE_PAGEDOWN, plain(0x51)},
    {SDL_SCANCODE_INSERT, plain(0x52)},
    {SDL_SCANCODE_DELETE, plain(0x53)},
    // Keys only an enhanced keyboard has, after E0h.
    {SDL_SCANCODE_KP_ENTER, e0(0x1c)},
    {SDL_SCANCODE_RCTRL, e0(0x1d)},
    {SDL_SCANCODE_KP_DIVIDE, e0(0x35)},
    {SDL_SCANCODE_PRINTSCREEN, e0(0x37)},
    {SDL_SCANCODE_RALT, e0(0x38)},
    {SDL_SCANCODE_LGUI, e0(0x5b)},
    {SDL_SCANCODE_RGUI, e0(0x5c)},
    {SDL_SCANCODE_APPLICATION, e0(0x5d)},
};

// Checks the lookup against codes written out by hand here, so a wrong code in the player's own
// table can't confirm itself.
TEST(KeyMap, EveryPcKeySendsItsMakeCode) {
  for (const Case& c : PC_KEYBOARD) {
    // The trace adds SDL's number for the scancode to any failure in this pass, since the checks
    // below don't print which key they were on.
    SCOPED_TRACE(static_cast<int>(c.scancode));
    const auto key = pc_key_for(c.scancode);
    // This has to come before the dereference below, as an empty optional has no value to read. A
    // missing key ends the test here and the later rows go unchecked, while a wrong code is
    // reported and the loop goes on.
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(*key, c.expected);
  }
}

// Goes the other way from the test above: it gathers all the codes the host keys can produce, then
// looks up each named PC key among them. A name added to the common list without a host key to
// send it fails here.
TEST(KeyMap, EveryKeyNameIsReachable) {
  std::set<ScanCode> reachable;
  for (const SdlKey& entry : PC_KEYS) {
    const auto key = pc_key_for(entry.scancode);
    ASSERT_TRUE(key.has_value()) << entry.key;
    reachable.insert(*key);
  }
  for (const common::KeyName& name : common::key_names()) {
    // A set holds a code once however many host keys send it, so the count is 1 for reachable and
    // 0 for not.
    EXPECT_EQ(reachable.count(name.key), 1u) << name.name << " has no host key";
  }
}

// Every key has a name the settings take, and no two keys the same, but the
// two backslash keys of ISO and ANSI keyboards, which are one key of the PC's.
TEST(KeyMap, EveryHostKeyHasANameOfTheSettings) {
  // The set keeps views, not copies, so the text behind each name must outlive the pass of the
  // loop that inserted it.
  std::set<std::string_view> names;
  for (const SdlKey& entry : PC_KEYS) {
    const auto name = host_key_name(entry.scancode);
    ASSERT_TRUE(name.has_value());
    EXPECT_TRUE(common::is_host_key_name(*name)) << *name;
    // The name must already be in its canonical form, so that passing it through the settings' own
    // spelling rule leaves it unchanged.
    EXPECT_EQ(common::canonical_host_key(*name), std::string(*name));
    // Only the uniqueness check is skipped for this key. It must still have a valid, canonical
    // name.
    if (entry.scancode != SDL_SCANCODE_NONUSHASH) {
      EXPECT_TRUE(names.insert(*name).second) << *name;
    }
  }
  // The loop can't cover Pause: every entry of PC_KEYS must have a PC key, and Pause has none. Its
  // name is therefore checked on its own.
  EXPECT_EQ(host_key_name(SDL_SCANCODE_PAUSE), "pause");
  EXPECT_EQ(host_key_name(SDL_SCANCODE_PRINTSCREEN), "printscreen");
}

// Only the host side has to be unique. Inserting a scancode a second time returns false and the
// message names the entry.
TEST(KeyMap, EachScancodeHasOneEntry) {
  std::set<int> seen;
  for (const SdlKey& entry : PC_KEYS) {
    EXPECT_TRUE(seen.insert(static_cast<int>(entry.scancode)).second) << entry.key;
  }
}

// Pause is among these although the settings can name it: the name lets a binding use the key, but
// there is no code to send to the game.
TEST(KeyMap, KeysWithoutAPcKeyNeverReachTheGame) {
  for (SDL_Scancode s :
       {SDL_SCANCODE_PAUSE, SDL_SCANCODE_MUTE, SDL_SCANCODE_AUDIONEXT, SDL_SCANCODE_F13, SDL_SCANCODE_UNKNOWN}) {
    EXPECT_FALSE(pc_key_for(s).has_value()) << static_cast<int>(s);
  }
}

// The bindings decide: a key of an action is the player's with its
// modifiers, and the game's without them; map-key sends another PC key.
TEST(KeyMap, ThePlayersKeysAreTheBindingsAndMapKeySendsOtherKeys) {
  common::KeyBindings bindings = common::KeyBindings::defaults();
  // W is to send the PC's Up key and Q is to send nothing.
  bindings.keys = common::parse_key_map("w=up q=none");
  const PlayerKeys keys(bindings);
  EXPECT_EQ(keys.action(SDL_SCANCODE_F11, 0), common::HostAction::fullscreen);
  // Either Alt key completes the chord, and Num Lock being on, as in the next check, must not
  // spoil it. Return without Alt is no action.
  EXPECT_EQ(keys.action(SDL_SCANCODE_RETURN, chord_modifiers(KMOD_LALT)), common::HostAction::fullscreen);
  EXPECT_EQ(keys.action(SDL_SCANCODE_RETURN, chord_modifiers(KMOD_RALT | KMOD_NUM)), common::HostAction::fullscreen);
  EXPECT_FALSE(keys.action(SDL_SCANCODE_RETURN, chord_modifiers(KMOD_NONE)));
  // One key can carry several actions, told apart by the modifiers: Ctrl+F4 and Shift+F4 differ,
  // and F4 alone is none.
  EXPECT_EQ(keys.action(SDL_SCANCODE_F4, chord_modifiers(KMOD_RCTRL)), common::HostAction::next_disk);
  EXPECT_EQ(keys.action(SDL_SCANCODE_F4, chord_modifiers(KMOD_LSHIFT)), common::HostAction::disk_chooser);
  EXPECT_FALSE(keys.action(SDL_SCANCODE_F4, 0));
  EXPECT_EQ(keys.action(SDL_SCANCODE_PAUSE, 0), common::HostAction::pause);
  EXPECT_EQ(keys.action(SDL_SCANCODE_EQUALS, chord_modifiers(KMOD_CTRL)), common::HostAction::volume_up);
  EXPECT_EQ(keys.action(SDL_SCANCODE_KP_MINUS, chord_modifiers(KMOD_CTRL)), common::HostAction::volume_down);
  // Mapping W to Up doesn't take Up away from its own key, so two host keys now send the same
  // code.
  EXPECT_EQ(keys.pc_key(SDL_SCANCODE_W), common::scan_code_for_key_name("up"));
  EXPECT_EQ(keys.pc_key(SDL_SCANCODE_UP), common::scan_code_for_key_name("up"));
  EXPECT_FALSE(keys.pc_key(SDL_SCANCODE_Q));
  // pc_key is given no modifiers, so it answers for F4 even though Ctrl+F4 is an action. Whether a
  // press is an action has to be asked separately, through action.
  EXPECT_EQ(keys.pc_key(SDL_SCANCODE_F4), common::scan_code_for_key_name("f4"));
  EXPECT_FALSE(keys.pc_key(SDL_SCANCODE_PAUSE));

  // With fullscreen on Alt+Enter alone, F11 is the game's.
  bindings.keys_for(common::HostAction::fullscreen) = common::parse_chords("alt+enter");
  // A new object is built from the changed bindings, so the test doesn't rely on the first one
  // noticing the change.
  const PlayerKeys rebound(bindings);
  EXPECT_FALSE(rebound.action(SDL_SCANCODE_F11, 0));
  EXPECT_EQ(rebound.pc_key(SDL_SCANCODE_F11), common::scan_code_for_key_name("f11"));
}

TEST(KeyMap, TheChoosersKeys) {
  const struct {
    SDL_Scancode scancode;
    ChooserInput input;
    // Has a meaning only when input is ChooserInput::digit. The other rows expect 0 as well, so a
    // 0 here doesn't by itself mean that the 0 key was pressed.
    int digit;
  } cases[] = {
      {SDL_SCANCODE_UP, ChooserInput::next, 0},         {SDL_SCANCODE_RIGHT, ChooserInput::next, 0},
      {SDL_SCANCODE_KP_PLUS, ChooserInput::next, 0},    {SDL_SCANCODE_LEFT, ChooserInput::previous, 0},
      {SDL_SCANCODE_MINUS, ChooserInput::previous, 0},  {SDL_SCANCODE_RETURN, ChooserInput::accept, 0},
      {SDL_SCANCODE_KP_ENTER, ChooserInput::accept, 0}, {SDL_SCANCODE_ESCAPE, ChooserInput::cancel, 0},
      {SDL_SCANCODE_0, ChooserInput::digit, 0},         {SDL_SCANCODE_1, ChooserInput::digit, 1},
      {SDL_SCANCODE_9, ChooserInput::digit, 9},         {SDL_SCANCODE_KP_0, ChooserInput::digit, 0},
      {SDL_SCANCODE_KP_3, ChooserInput::digit, 3},      {SDL_SCANCODE_KP_9, ChooserInput::digit, 9},
  };
  // The digit rows take in the ends of the range because SDL numbers 1 to 9 as 30 to 38 and puts 0
  // after them at 39. Counting from the 1 key would give 39 - 30 + 1 = 10 for 0, where 0 is
  // expected; the keypad has the same order.
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.scancode));
    const auto key = chooser_key_for(c.scancode);
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->input, c.input);
    EXPECT_EQ(key->digit, c.digit);
  }
  // A key the chooser has no use for gives no value at all, which is different from cancel.
  EXPECT_FALSE(chooser_key_for(SDL_SCANCODE_A).has_value());
  EXPECT_FALSE(chooser_key_for(SDL_SCANCODE_F1).has_value());
}

}  // namespace
}  // namespace flipbook::sdl
