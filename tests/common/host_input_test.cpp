// What a person at a host gives the game, as input events.
#include "common/host_input.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace flipbook::common {
namespace {

InputEvent button_event(int button, bool down) {
  InputEvent e;
  e.action = down ? InputAction::button_down : InputAction::button_up;
  e.button = static_cast<std::uint8_t>(button);
  return e;
}

TEST(HostInput, TheButtonsHeldAreThoseOfTheLastEventOfEach) {
  InputEvent key;
  key.action = InputAction::key_down;
  const std::vector<InputEvent> events = {button_event(1, true), key, button_event(2, true), button_event(1, false),
                                          button_event(3, true)};  // no button 3 on the port
  EXPECT_EQ(buttons_held_after(events), (std::array<bool, JOYSTICK_BUTTONS>{false, true}));
  EXPECT_EQ(buttons_held_after({}), (std::array<bool, JOYSTICK_BUTTONS>{false, false}));
}

// After a replay to a moment, the sampler starts from the buttons the game
// holds: a button let go meanwhile comes up, one still held makes no event.
TEST(HostInput, ASamplerStartedFromHeldButtonsTellsOnlyOfWhatDiffers) {
  struct Case {
    std::array<bool, JOYSTICK_BUTTONS> game;
    std::array<bool, JOYSTICK_BUTTONS> controller;
    std::vector<InputAction> actions;  // after the first sample's stick event
    std::vector<int> buttons;
  };
  const Case cases[] = {
      {{true, false}, {false, false}, {InputAction::button_up}, {1}},
      {{true, true}, {true, false}, {InputAction::button_up}, {2}},
      {{true, false}, {true, false}, {}, {}},
      {{false, false}, {false, true}, {InputAction::button_down}, {2}},
  };
  for (const Case& c : cases) {
    ControllerSampler sampler;
    sampler.assume_buttons(c.game);
    std::vector<InputEvent> out;
    sampler.sample(StickPosition{}, c.controller, out);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0].action, InputAction::stick);
    ASSERT_EQ(out.size() - 1, c.actions.size());
    for (std::size_t i = 0; i < c.actions.size(); ++i) {
      EXPECT_EQ(out[i + 1].action, c.actions[i]);
      EXPECT_EQ(out[i + 1].button, c.buttons[i]);
    }
    // The next sample of the same controller tells of nothing.
    out.clear();
    sampler.sample(StickPosition{}, c.controller, out);
    EXPECT_TRUE(out.empty());
  }
}

}  // namespace
}  // namespace flipbook::common
