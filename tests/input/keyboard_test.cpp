// The keyboard handler over the virtual PC's keyboard controller: scan-code
// sequences against KeyDownTable, key_count and the InputMask with their
// feedback tones, the typed-key set, the 99 cap, the flush, the port protocol
// and the hook.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "input/input_test_support.h"
#include "input/keyboard.h"
#include "script/scene.h"
#include "sound/tones.h"

namespace flipbook::input {
namespace {

using testing_support::CORRECT_TONE_DIVISOR;
using testing_support::RecordingHost;
using testing_support::type_bytes;
using testing_support::WRONG_TONE_DIVISOR;

// Short names keep the case table readable. Each is the first timer divisor of a tone sequence,
// which is how a test tells from the recorded port traffic whether the wrong or the correct tone
// was started.
constexpr std::uint16_t W = WRONG_TONE_DIVISOR;
constexpr std::uint16_t C = CORRECT_TONE_DIVISOR;

// Gives each test a game with the keyboard and timer handlers hooked into its own virtual PC, so
// typed bytes arrive by interrupt and not by a direct call. The member order matters: the PC must
// exist before the game is constructed from it, and it outlives the game on destruction.
class KeyboardTest : public testing::Test {
 protected:
  KeyboardTest() {
    pc.set_hooks(&host);
    // Attract mode would silence the feedback tones, so it is off unless a case turns it on.
    game->session.attract_mode = false;
    hook_keyboard(*game);
    sound::hook_timer(*game);
  }

  platform::Pc pc;
  RecordingHost host;
  std::unique_ptr<game::Game> game = std::make_unique<game::Game>(pc);
};

// One row of the table: the state to set up, the bytes to type and what must hold afterwards. A
// row names just the fields that differ from the defaults, in declaration order, as designated
// initializers require. An omitted result is still checked against its default, except key_down,
// where an empty list checks nothing.
struct KeyCase {
  const char* name = "";
  std::vector<std::uint8_t> bytes{};
  // With this default no move is awaited, so a press that changes the mask sounds wrong.
  std::uint8_t expected_move = script::NO_EXPECTED_MOVE;
  // Bits already in the mask without their key being held, as if left from an earlier press. With
  // 02h here and 01h expected, Up gives 03h, which is no match and sounds wrong.
  std::uint8_t mask_before = 0;
  // FFh means held and 00h means up. Codes that are not listed go unchecked.
  std::vector<std::pair<std::uint8_t, std::uint8_t>> key_down{};  // (scan code, entry) afterwards
  std::uint16_t key_count = 0;
  std::uint8_t mask = 0;
  // One entry for each sequence started, in order, not one for each byte. The whole list is
  // compared, so an empty one demands silence.
  std::vector<std::uint16_t> tones{};  // first divisors of the sequences started
  // True when the bytes end on an F0h whose following byte has not arrived yet.
  bool release_pending = false;
  bool death_scene = false;
  bool disk_check = false;
  bool attract = false;
};

class KeySequences : public KeyboardTest, public testing::WithParamInterface<KeyCase> {};

// The state is written straight into the game before typing, since the handler reads the expected
// move and the mode flags as each byte comes in. The results are read once, after the last byte.
TEST_P(KeySequences, FollowTheKeysCountTypedKeysAndFoldTheBindingsIntoTheMask) {
  const KeyCase& c = GetParam();
  game->moves.expected_move = c.expected_move;
  game->moves.input_mask = c.mask_before;
  game->session.death_scene_active = c.death_scene;
  game->floppy.disk_check_active = c.disk_check;
  game->session.attract_mode = c.attract;
  // Drops whatever the hooking in the fixture recorded, so that the tones compared below come from
  // the typed bytes alone.
  host.clear();
  type_bytes(pc, c.bytes);
  for (auto [code, entry] : c.key_down) {
    // The cast to int makes the code print as a number; a uint8_t would print as a character.
    EXPECT_EQ(game->keyboard.key_down[code], entry) << "KeyDownTable entry " << std::hex << int(code);
  }
  EXPECT_EQ(game->keyboard.key_count, c.key_count);
  EXPECT_EQ(game->moves.input_mask, c.mask);
  EXPECT_EQ(host.started_tones(), c.tones);
  EXPECT_EQ(game->keyboard.release_pending, c.release_pending);
}

// Outside the special modes a press sounds when it changes the mask, and the whole mask is
// compared with the expected move. For 09h, Up gives 01h and sounds wrong, then Right gives 09h
// and sounds correct. Releases clear no bits, so four arrows pressed in turn build 01h, 03h, 07h
// and 0Fh, with four wrong tones. After F0h the next byte is a release whatever its top bit: in
// 70h F0h F0h 4Bh the second F0h releases 70h, and 4Bh is a press again. The row names become test
// names, so they must be unique and hold just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Keyboard, KeySequences,
                         testing::Values(KeyCase{.name = "up_with_no_move_ahead_sounds_wrong",
                                                 .bytes = {0x48},
                                                 .key_down = {{0x48, 0xFF}},
                                                 .mask = 0x01,
                                                 .tones = {W}},
                                         KeyCase{.name = "up_when_up_is_expected_sounds_correct",
                                                 .bytes = {0x48},
                                                 .expected_move = 0x01,
                                                 .mask = 0x01,
                                                 .tones = {C}},
                                         KeyCase{.name = "typematic_repeats_change_nothing",
                                                 .bytes = {0x48, 0x48, 0x48, 0x48},
                                                 .expected_move = 0x01,
                                                 .key_down = {{0x48, 0xFF}},
                                                 .mask = 0x01,
                                                 .tones = {C}},
                                         KeyCase{.name = "release_leaves_the_mask_and_sounds_nothing",
                                                 .bytes = {0x48, 0xC8},
                                                 .key_down = {{0x48, 0x00}},
                                                 .mask = 0x01,
                                                 .tones = {W}},
                                         KeyCase{.name = "f0_prefix_releases_up",
                                                 .bytes = {0x48, 0xF0, 0x48},
                                                 .key_down = {{0x48, 0x00}},
                                                 .mask = 0x01,
                                                 .tones = {W}},
                                         KeyCase{.name = "f0_alone_waits_for_its_release",
                                                 .bytes = {0x1E, 0xF0},
                                                 .key_down = {{0x1E, 0xFF}, {0x70, 0x00}},
                                                 .key_count = 1,
                                                 .release_pending = true},
                                         KeyCase{.name = "f0_f0_releases_70h_and_the_next_byte_is_a_press_again",
                                                 .bytes = {0x70, 0xF0, 0xF0, 0x4B},
                                                 .key_down = {{0x70, 0x00}, {0x4B, 0xFF}},
                                                 .mask = 0x02,
                                                 .tones = {W}},
                                         KeyCase{.name = "e0_grey_up_acts_as_the_keypad_up",
                                                 .bytes = {0xE0, 0x48},
                                                 .expected_move = 0x01,
                                                 .key_down = {{0x48, 0xFF}, {0x60, 0x00}},
                                                 .mask = 0x01,
                                                 .tones = {C}},
                                         KeyCase{.name = "e0_grey_up_release",
                                                 .bytes = {0xE0, 0x48, 0xE0, 0xC8},
                                                 .key_down = {{0x48, 0x00}, {0x60, 0x00}},
                                                 .mask = 0x01,
                                                 .tones = {W}},
                                         KeyCase{.name = "up_and_right_together_match_09",
                                                 .bytes = {0x48, 0x4D},
                                                 .expected_move = 0x09,
                                                 .mask = 0x09,
                                                 .tones = {W, C}},
                                         KeyCase{.name = "left_over_left_bit_makes_up_wrong",
                                                 .bytes = {0x48},
                                                 .expected_move = 0x01,
                                                 .mask_before = 0x02,
                                                 .mask = 0x03,
                                                 .tones = {W}},
                                         KeyCase{.name = "space_while_left_is_held_changes_nothing_more",
                                                 .bytes = {0x4B, 0x39},
                                                 .key_down = {{0x4B, 0xFF}, {0x39, 0xFF}},
                                                 .key_count = 1,
                                                 .mask = 0x02,
                                                 .tones = {W}},
                                         KeyCase{.name = "release_without_press_stores_zero",
                                                 .bytes = {0xC8, 0x9C},
                                                 .key_down = {{0x48, 0x00}, {0x1C, 0x00}}},
                                         KeyCase{.name = "typed_keys_count_and_enter_is_fire",
                                                 .bytes = {0x1C, 0x9C, 0x39, 0xB9, 0x01, 0x81, 0x1E, 0x9E, 0x3B, 0xBB},
                                                 .expected_move = 0x10,
                                                 .key_down = {{0x01, 0x00}, {0x1C, 0x00}},
                                                 .key_count = 5,
                                                 .mask = 0x10,
                                                 .tones = {C}},
                                         KeyCase{.name = "arrows_alone_count_nothing",
                                                 .bytes = {0x48, 0xC8, 0x4B, 0xCB, 0x50, 0xD0, 0x4D, 0xCD},
                                                 .key_count = 0,
                                                 .mask = 0x0F,
                                                 .tones = {W, W, W, W}},
                                         KeyCase{.name = "death_scene_every_press_is_wrong_and_the_mask_stays",
                                                 .bytes = {0x48, 0x39, 0x2A, 0xC8, 0xB9},
                                                 .expected_move = 0x01,
                                                 .key_down = {{0x2A, 0xFF}},
                                                 .key_count = 1,
                                                 .mask = 0x00,
                                                 .tones = {W, W, W},
                                                 .death_scene = true},
                                         KeyCase{.name = "disk_check_changes_neither_mask_nor_speaker_but_counts",
                                                 .bytes = {0x48, 0x39},
                                                 .expected_move = 0x01,
                                                 .key_down = {{0x48, 0xFF}},
                                                 .key_count = 1,
                                                 .mask = 0x00,
                                                 .tones = {},
                                                 .disk_check = true},
                                         KeyCase{.name = "attract_mode_mask_follows_but_nothing_sounds",
                                                 .bytes = {0x48, 0x4D},
                                                 .key_count = 0,
                                                 .mask = 0x09,
                                                 .tones = {},
                                                 .attract = true}),
                         [](const testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

// The handler folds in the bits of the keys held at each press, not just the bit of the key that
// arrived. A move check that clears the mask therefore does not lose a key the player keeps down.
TEST_F(KeyboardTest, APressWhileABoundKeyIsHeldOrsItsBitInAgainAfterACheck) {
  type_bytes(pc, {0x4B});
  ASSERT_EQ(game->moves.input_mask, 0x02);
  // A move check clears the mask; Shift, which is neither bound nor typed,
  // sets the held key's bit again, and so does a repeat of the key itself.
  game->moves.input_mask = 0;
  // Forgets the tone of the first Left, leaving the two that follow the cleared masks.
  host.clear();
  type_bytes(pc, {0x2A});
  EXPECT_EQ(game->moves.input_mask, 0x02);
  EXPECT_EQ(game->keyboard.key_count, 0);
  game->moves.input_mask = 0;
  type_bytes(pc, {0x4B});
  EXPECT_EQ(game->moves.input_mask, 0x02);
  // Each press took the mask from 0 to 02h again, and that change is what sounds, even when the
  // key pressed is Shift or a repeat.
  EXPECT_EQ(host.started_tones(), (std::vector<std::uint16_t>{W, W}));
}

TEST_F(KeyboardTest, ExactlyTheCharacterKeysCount) {
  // The keys that produce a character, by their scan codes.
  std::vector<std::pair<int, int>> typed_ranges = {{0x01, 0x1C}, {0x1E, 0x29}, {0x2B, 0x35}, {0x39, 0x39},
                                                   {0x3B, 0x44}, {0x47, 0x47}, {0x49, 0x4A}, {0x4C, 0x4C},
                                                   {0x4E, 0x4F}, {0x51, 0x53}};
  // Bit 7 marks a release, so the press codes end at 7Fh.
  for (int code = 0; code < 0x80; ++code) {
    bool typed = false;
    // Both ends of a range belong to it: 1Ch and 1Eh count, while 1Dh falls in the gap between two
    // ranges and must not.
    for (auto [first, last] : typed_ranges) typed = typed || (code >= first && code <= last);
    // Starts each code from a count of zero; otherwise the counts would add up from one code to
    // the next.
    flush_keyboard(*game);
    auto press = static_cast<std::uint8_t>(code);
    auto release = static_cast<std::uint8_t>(code | 0x80);
    // 70h's release byte would be the release prefix itself.
    if (release == 0xF0) {
      // Sent as 70h F0h 70h, the prefix turns the second 70h into the release. A bare F0h would
      // stay pending and swallow the next code's press.
      type_bytes(pc, {press, 0xF0, press});
    } else {
      type_bytes(pc, {press, release});
    }
    // A typed key gives 1 and not 2, because its release adds nothing.
    EXPECT_EQ(game->keyboard.key_count, typed ? 1 : 0) << "scan code " << std::hex << code;
    EXPECT_EQ(game->keyboard.key_down[static_cast<std::size_t>(code)], 0) << "scan code " << std::hex << code;
  }
}

TEST_F(KeyboardTest, TheCountStopsAt99UntilAFlushWhileKeysAndMaskStillFollow) {
  std::vector<std::uint8_t> bytes;
  // One press more than the cap, each with its release, so the hundredth must leave the count at
  // 99.
  for (int i = 0; i < 100; ++i) {
    bytes.push_back(0x1E);
    bytes.push_back(0x9E);
  }
  type_bytes(pc, bytes);
  EXPECT_EQ(game->keyboard.key_count, 99);
  // Space would count but for the cap, Up sets a mask bit, and the final F0h leaves a release
  // pending for the checks after the flush.
  type_bytes(pc, {0x39, 0x48, 0xF0});
  EXPECT_EQ(game->keyboard.key_count, 99);
  EXPECT_EQ(game->keyboard.key_down[0x39], 0xFF);
  EXPECT_EQ(game->moves.input_mask, 0x01);

  flush_keyboard(*game);
  EXPECT_EQ(game->keyboard.key_count, 0);
  // The flush must return with interrupts on, or no further key would reach the handler.
  EXPECT_TRUE(pc.interrupts_enabled());
  // The flush leaves the held keys, the pending release and the mask alone.
  EXPECT_EQ(game->keyboard.key_down[0x48], 0xFF);
  EXPECT_TRUE(game->keyboard.release_pending);
  EXPECT_EQ(game->moves.input_mask, 0x01);
  // The release still pending takes the next byte.
  type_bytes(pc, {0x39});
  // 39h has its top bit clear, yet it clears the entry that the earlier Space set to FFh and
  // counts nothing, because the pending prefix makes it a release.
  EXPECT_EQ(game->keyboard.key_down[0x39], 0x00);
  EXPECT_EQ(game->keyboard.key_count, 0);
  // The prefix is used up after one byte, so this is an ordinary press and counts.
  type_bytes(pc, {0x1E});
  EXPECT_EQ(game->keyboard.key_count, 1);
}

TEST_F(KeyboardTest, EachByteIsAcknowledgedOnPort61hAndEndsTheInterrupt) {
  // A tone sounds, so port 61h has its speaker bits set: the acknowledge
  // must keep them.
  sound::play_wrong_tone(*game);
  ASSERT_EQ(pc.in8(0x61) & 0x03, 0x03);
  // Discards the port writes that started the tone, so the handler's own come first in the record.
  host.clear();
  // Space is bound to no move, so it starts no new tone whose port 61h writes would mix with the
  // acknowledge.
  type_bytes(pc, {0x39});
  std::vector<std::pair<std::uint16_t, std::uint8_t>> handler_writes;
  for (const auto& w : host.port_writes) {
    // Keeps the acknowledge port and the interrupt controller's command port, in the order
    // written.
    if (w.first == 0x61 || w.first == 0x20) handler_writes.push_back(w);
  }
  // An ASSERT, since the lines below index the first three entries.
  ASSERT_GE(handler_writes.size(), 3u);
  // The handler's writes come first, before any tick.
  EXPECT_EQ(handler_writes[0], (std::pair<std::uint16_t, std::uint8_t>{0x61, 0x83}));
  // The acknowledge is a pulse on bit 7: 03h with the bit set is 83h, then 03h again. Writing
  // plain 80h and 00h would cut the tone off.
  EXPECT_EQ(handler_writes[1], (std::pair<std::uint16_t, std::uint8_t>{0x61, 0x03}));
  // 20h written to port 20h is the end-of-interrupt command; until it is sent, the controller
  // holds back further keyboard interrupts.
  EXPECT_EQ(handler_writes[2], (std::pair<std::uint16_t, std::uint8_t>{0x20, 0x20}));
  // The handler ends its own interrupt: a second byte gets through.
  type_bytes(pc, {0x1E});
  EXPECT_EQ(game->keyboard.key_count, 2);
}

TEST_F(KeyboardTest, WhileHookedTheSystemSeesNoKeyAndAfterTheUnhookItDoes) {
  // The fixture's hook saved this handler when it took over vector 09h.
  platform::InterruptHandler* system = game->keyboard.previous;
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(pc.get_vector(0x09), &game->keyboard.handler);
  type_bytes(pc, {0x1E, 0x9E});
  // The game's handler does not pass the byte on, so the BIOS buffer stays empty.
  EXPECT_FALSE(pc.bios_key_waiting());
  // A second hook keeps the system's handler as the one to restore.
  hook_keyboard(*game);
  // Had the second hook saved the current vector, the game's handler would be its own predecessor
  // and the unhook could not give the keyboard back.
  EXPECT_EQ(game->keyboard.previous, system);

  unhook_keyboard(*game);
  EXPECT_EQ(pc.get_vector(0x09), system);
  EXPECT_TRUE(pc.interrupts_enabled());
  type_bytes(pc, {0x1E, 0x9E});
  EXPECT_TRUE(pc.bios_key_waiting());
  // Still 1 from the press made while hooked; the second press went to the system's handler alone.
  EXPECT_EQ(game->keyboard.key_count, 1);
}

}  // namespace
}  // namespace flipbook::input
