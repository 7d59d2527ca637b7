// The timer tick and the speaker tone sequencer.
//
// The handler on the timer interrupt (08h) counts ticks in tick_counter, by
// which the scene loop paces its pictures, and plays one ToneSequence in the
// background: one (duration, divisor) pair per step, on timer channel 2 and
// the speaker gate of port 61h. Nothing sounds while the attract mode plays.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/pc.h"
#include "platform/ports.h"

namespace flipbook::game {
struct Game;
}

namespace flipbook::sound {

// One (duration in ticks, timer divisor) pair of a ToneSequence; a divisor
// with its top bit set is a silence; a duration of 0 ends the sequence.
struct TonePair {
  std::uint16_t duration = 0;
  std::uint16_t divisor = 0;
};

// A constant list of pairs ending with a pair whose duration is 0.
using ToneSequence = std::span<const TonePair>;

inline constexpr std::uint16_t TONE_SILENCE = 0xFFFF;

inline constexpr std::uint8_t TIMER_VECTOR = 0x08;
// Channel 2, low byte then high byte, square wave, binary counting.
inline constexpr std::uint8_t PIT_CHANNEL_2_SQUARE_WAVE = 0xB6;
// Port 61h bit 0 gates channel 2, bit 1 connects its output to the speaker.
inline constexpr std::uint8_t SPEAKER_GATE_BITS =
    platform::ports::SPEAKER_TIMER_GATE | platform::ports::SPEAKER_DATA_ENABLE;

// 587.5 Hz three times, 523.3 Hz, 587.5 Hz: played when a scene clears the screen.
inline constexpr std::array<TonePair, 10> SCENE_JINGLE = {{
    {1, 2031},
    {1, TONE_SILENCE},
    {1, 2031},
    {1, TONE_SILENCE},
    {1, 2031},
    {2, TONE_SILENCE},
    {3, 2280},
    {1, TONE_SILENCE},
    {4, 2031},
    {0, 0},
}};

// 523.3 Hz three times, then 440.3 Hz: the same moment in a death scene.
inline constexpr std::array<TonePair, 8> DEATH_JINGLE = {{
    {1, 2280},
    {1, TONE_SILENCE},
    {1, 2280},
    {1, TONE_SILENCE},
    {1, 2280},
    {1, TONE_SILENCE},
    {4, 2710},
    {0, 0},
}};

// One short 397.7 Hz blip.
inline constexpr std::array<TonePair, 2> WRONG_TONE = {{
    {1, 3000},
    {0, 0},
}};

// A rising figure from 525.2 Hz to 1046.7 Hz.
inline constexpr std::array<TonePair, 7> CORRECT_TONE = {{
    {1, 2272},
    {1, 1792},
    {1, 1521},
    {2, 1140},
    {1, 1521},
    {4, 1140},
    {0, 0},
}};

// The handler installed in vector 08h; it serves one Game and chains to the
// handler it replaced.
class TimerInterrupt final : public platform::InterruptHandler {
 public:
  explicit TimerInterrupt(game::Game& game) : game_(game) {}
  void run(platform::Pc& pc, platform::InterruptRegisters& regs) override;

 private:
  game::Game& game_;
};

struct Tones {
  explicit Tones(game::Game& game) : handler(game) {}
  std::uint16_t tick_counter = 0;                  // every tick adds 1, wrapping
  const TonePair* tone_cursor = nullptr;           // the next pair, or none
  const TonePair* tone_end = nullptr;              // one past the last pair of the running sequence
  std::uint16_t tone_countdown = 1;                // ticks left before the next pair is taken
  bool tone_silenced = false;                      // a silence pair has the speaker off
  platform::InterruptHandler* previous = nullptr;  // the handler hook_timer replaced
  TimerInterrupt handler;
};

// Installs the tick handler in vector 08h, chained to the one it replaces,
// and puts channel 2 in square-wave mode.
void hook_timer(game::Game& game);
// Puts the replaced handler back, stops the sequencer and switches the
// speaker off.
void unhook_timer(game::Game& game);
// The body of the tick handler: counts the tick, steps the sequence, then
// passes control to the previous handler, which ends the interrupt.
void timer_interrupt(game::Game& game, platform::InterruptRegisters& regs);
// One step of the running sequence; called once per tick.
void step_tone_sequence(game::Game& game);

// Starts `sequence` at once, replacing any that plays; nothing in attract mode.
void play_tone_sequence(game::Game& game, ToneSequence sequence);
void play_correct_tone(game::Game& game);
void play_wrong_tone(game::Game& game);
// DEATH_JINGLE while a death scene plays, SCENE_JINGLE otherwise; nothing in
// attract mode.
void play_scene_jingle(game::Game& game);

}  // namespace flipbook::sound
