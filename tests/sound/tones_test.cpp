// The timer tick and the tone sequencer, heard through the virtual PC's
// speaker events: what sounds in each tick period after a start, restarts,
// attract mode, the chain to the system's handler and the unhook.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/game.h"
#include "platform/pc.h"
#include "sound/tones.h"

namespace flipbook::sound {
namespace {

constexpr std::uint64_t TICK_CLOCKS = 65'536;

class SpeakerRecorder final : public platform::HostHooks {
 public:
  void on_speaker(const platform::SpeakerEvent& e) override { events.push_back(e); }
  void on_port_write(std::uint16_t port, std::uint8_t value) override { port_writes.push_back({port, value}); }
  std::vector<platform::SpeakerEvent> events;
  std::vector<std::pair<std::uint16_t, std::uint8_t>> port_writes;
};

class TonesTest : public testing::Test {
 protected:
  TonesTest() {
    pc.set_hooks(&speaker);
    game->session.attract_mode = false;
    hook_timer(*game);
  }

  // Runs until the next timer tick has been handled; the clock is then just
  // past the tick.
  void wait_for_tick() {
    std::uint16_t before = game->tones.tick_counter;
    std::uint64_t limit = pc.clocks() + 2 * TICK_CLOCKS;
    while (game->tones.tick_counter == before && pc.clocks() < limit) pc.idle();
    EXPECT_NE(game->tones.tick_counter, before) << "no tick came";
  }

  void run_until(std::uint64_t clock) {
    while (pc.clocks() < clock) pc.idle();
  }

  // The tick period (counted from power-on) the clock is in.
  std::uint64_t period_now() const { return pc.clocks() / TICK_CLOCKS; }

  // Runs to the middle of period `first + k` for k up to `count` and gives
  // the divisor heard there, 0 where the speaker is silent.
  std::vector<std::uint16_t> heard(std::uint64_t first, int count) {
    std::vector<std::uint16_t> out;
    for (int k = 0; k < count; ++k) {
      std::uint64_t middle = (first + static_cast<std::uint64_t>(k)) * TICK_CLOCKS + TICK_CLOCKS / 2;
      run_until(middle);
      out.push_back(heard_at(middle));
    }
    return out;
  }

  std::uint16_t heard_at(std::uint64_t clock) const {
    std::uint16_t divisor = 0;
    for (const platform::SpeakerEvent& e : speaker.events) {
      if (e.clock > clock) break;
      divisor = platform::speaker_sounds(e) ? e.divisor : std::uint16_t{0};
    }
    return divisor;
  }

  platform::Pc pc;
  SpeakerRecorder speaker;
  std::unique_ptr<game::Game> game = std::make_unique<game::Game>(pc);
};

// What sounds in each tick period, period 0 being the one the start falls in.
struct SequenceCase {
  const char* name;
  bool death_scene;
  void (*start)(game::Game&);
  std::vector<std::uint16_t> periods;
};

void start_wrong(game::Game& g) { play_wrong_tone(g); }
void start_correct(game::Game& g) { play_correct_tone(g); }
void start_jingle(game::Game& g) { play_scene_jingle(g); }

class SequenceTiming : public TonesTest, public testing::WithParamInterface<SequenceCase> {};

TEST_P(SequenceTiming, EachPairSoundsForItsDurationAndTheSpeakerGoesOffAtTheEnd) {
  const SequenceCase& c = GetParam();
  game->session.death_scene_active = c.death_scene;
  wait_for_tick();
  std::uint64_t start_period = period_now();
  c.start(*game);
  // The first pair sounds at once.
  ASSERT_FALSE(speaker.events.empty());
  EXPECT_TRUE(platform::speaker_sounds(speaker.events.back()));
  EXPECT_EQ(speaker.events.back().divisor, c.periods.front());

  std::vector<std::uint16_t> expected = c.periods;
  expected.insert(expected.end(), 3, 0);
  EXPECT_EQ(heard(start_period, static_cast<int>(expected.size())), expected);
  EXPECT_EQ(game->tones.tone_cursor, nullptr);
  EXPECT_FALSE(game->tones.tone_silenced);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, SequenceTiming,
    testing::Values(
        // Off at tick 2 after the start.
        SequenceCase{"wrong_tone", false, start_wrong, {3000, 3000}},
        // Off at tick 11.
        SequenceCase{
            "correct_tone", false, start_correct, {2272, 2272, 1792, 1521, 1140, 1140, 1521, 1140, 1140, 1140, 1140}},
        // Off at tick 16.
        SequenceCase{"scene_jingle",
                     false,
                     start_jingle,
                     {2031, 2031, 0, 2031, 0, 2031, 0, 0, 2280, 2280, 2280, 0, 2031, 2031, 2031, 2031}},
        // In a death scene the jingle is the death jingle; off at tick 11.
        SequenceCase{"death_jingle", true, start_jingle, {2280, 2280, 0, 2280, 0, 2280, 0, 2710, 2710, 2710, 2710}}),
    [](const testing::TestParamInfo<SequenceCase>& info) { return info.param.name; });

TEST_F(TonesTest, WrongToneStartedAgainSoundsOnWithoutAGapUntilTheSecondTickAfterTheLastStart) {
  wait_for_tick();
  std::uint64_t first = period_now();
  std::size_t first_start_event = speaker.events.size();
  play_wrong_tone(*game);
  run_until((first + 1) * TICK_CLOCKS + TICK_CLOCKS / 4);
  std::size_t events_before_restart = speaker.events.size();
  play_wrong_tone(*game);
  EXPECT_EQ(heard(first, 5), (std::vector<std::uint16_t>{3000, 3000, 3000, 0, 0}));
  // The gate bits of port 61h stayed on from the first start to the tick
  // that ends the second.
  for (std::size_t i = first_start_event; i + 1 < speaker.events.size(); ++i) {
    const platform::SpeakerEvent& e = speaker.events[i];
    if (e.clock >= (first + 3) * TICK_CLOCKS) break;
    EXPECT_TRUE(e.gate && e.speaker) << "event " << i << " at clock " << e.clock;
  }
  EXPECT_GT(speaker.events.size(), events_before_restart);
}

TEST_F(TonesTest, AStartDuringASilenceSoundsAtOnceAndTheFirstTickClearsTheSilence) {
  wait_for_tick();
  std::uint64_t first = period_now();
  play_scene_jingle(*game);
  // Period 2 is the jingle's first silence.
  run_until((first + 2) * TICK_CLOCKS + TICK_CLOCKS / 4);
  ASSERT_TRUE(game->tones.tone_silenced);
  ASSERT_EQ(heard_at(pc.clocks()), 0);
  play_wrong_tone(*game);
  EXPECT_EQ(heard_at(pc.clocks()), 3000);
  EXPECT_TRUE(game->tones.tone_silenced);  // the start leaves it alone
  wait_for_tick();
  EXPECT_FALSE(game->tones.tone_silenced);
  EXPECT_EQ(heard(first + 3, 3), (std::vector<std::uint16_t>{3000, 0, 0}));
}

TEST_F(TonesTest, ACorrectToneCutShortByAWrongToneLeavesNothingOfTheFigure) {
  wait_for_tick();
  std::uint64_t first = period_now();
  play_correct_tone(*game);
  run_until((first + 3) * TICK_CLOCKS + TICK_CLOCKS / 4);
  ASSERT_EQ(heard_at(pc.clocks()), 1521);
  play_wrong_tone(*game);
  EXPECT_EQ(heard(first + 3, 10), (std::vector<std::uint16_t>{3000, 3000, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(TonesTest, NothingStartsInAttractModeButASequenceBegunBeforePlaysToItsEnd) {
  game->session.attract_mode = true;
  speaker.events.clear();
  play_correct_tone(*game);
  play_wrong_tone(*game);
  play_scene_jingle(*game);
  game->session.death_scene_active = true;
  play_scene_jingle(*game);
  play_tone_sequence(*game, SCENE_JINGLE);
  wait_for_tick();
  wait_for_tick();
  EXPECT_TRUE(speaker.events.empty());
  EXPECT_EQ(game->tones.tone_cursor, nullptr);

  game->session.attract_mode = false;
  game->session.death_scene_active = false;
  wait_for_tick();
  std::uint64_t first = period_now();
  play_correct_tone(*game);
  run_until((first + 2) * TICK_CLOCKS);
  game->session.attract_mode = true;
  EXPECT_EQ(heard(first, 12),
            (std::vector<std::uint16_t>{2272, 2272, 1792, 1521, 1140, 1140, 1521, 1140, 1140, 1140, 1140, 0}));
}

TEST_F(TonesTest, TheTickCountsEveryInterruptWrapsAndChainsToTheSystemHandler) {
  // The system's handler sends the end of interrupt; without the chain the
  // timer line would stay in service and no second tick would come.
  std::uint64_t first = period_now();
  run_until((first + 10) * TICK_CLOCKS + TICK_CLOCKS / 2);
  EXPECT_EQ(game->tones.tick_counter, 10);
  game->tones.tick_counter = 0xFFFF;
  wait_for_tick();
  EXPECT_EQ(game->tones.tick_counter, 0);
}

TEST_F(TonesTest, HookKeepsTheSystemHandlerAndProgramsChannelTwo) {
  platform::Pc fresh;
  SpeakerRecorder recorder;
  fresh.set_hooks(&recorder);
  auto g = std::make_unique<game::Game>(fresh);
  platform::InterruptHandler* system = fresh.get_vector(0x08);
  hook_timer(*g);
  EXPECT_EQ(fresh.get_vector(0x08), &g->tones.handler);
  EXPECT_EQ(g->tones.previous, system);
  EXPECT_EQ(recorder.port_writes, (std::vector<std::pair<std::uint16_t, std::uint8_t>>{{0x43, 0xB6}}));
  // A second hook does not chain the handler to itself.
  hook_timer(*g);
  EXPECT_EQ(g->tones.previous, system);
  unhook_timer(*g);
  EXPECT_EQ(fresh.get_vector(0x08), system);
}

// Stopping the tick also stops the sequence and silences the speaker, so no
// tone is left sounding at the DOS prompt.
TEST_F(TonesTest, UnhookRestoresTheVectorStopsTheSequenceAndSilencesTheSpeaker) {
  platform::InterruptHandler* system = game->tones.previous;
  wait_for_tick();
  play_correct_tone(*game);
  wait_for_tick();
  wait_for_tick();
  ASSERT_TRUE(platform::speaker_sounds(speaker.events.back()));
  unhook_timer(*game);
  EXPECT_EQ(pc.get_vector(0x08), system);
  EXPECT_EQ(game->tones.tone_cursor, nullptr);
  EXPECT_FALSE(platform::speaker_sounds(speaker.events.back()));
  EXPECT_EQ(pc.in8(0x61) & 0x03, 0);
  std::size_t events = speaker.events.size();
  std::uint16_t ticks = game->tones.tick_counter;
  run_until(pc.clocks() + 20 * TICK_CLOCKS);
  EXPECT_EQ(speaker.events.size(), events);
  EXPECT_EQ(game->tones.tick_counter, ticks);
}

}  // namespace
}  // namespace flipbook::sound
