#include "common/live_speaker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace flipbook::common {
namespace {

using platform::PIT_HZ;
using platform::SpeakerEvent;

constexpr std::uint32_t RATE = 48'000;
constexpr std::size_t BLOCK = 128;
constexpr std::uint64_t MS = PIT_HZ / 1000;

SpeakerEvent tone_on(std::uint64_t clock, std::uint16_t divisor) {
  return SpeakerEvent{clock, divisor, true, true, true, true};
}
SpeakerEvent speaker_off(std::uint64_t clock, std::uint16_t divisor) {
  return SpeakerEvent{clock, divisor, false, false, true, false};
}

std::vector<float> render_blocks(LiveSpeaker& speaker, std::size_t blocks) {
  std::vector<float> out(blocks * BLOCK);
  for (std::size_t b = 0; b < blocks; ++b) speaker.render(std::span(out).subspan(b * BLOCK, BLOCK));
  return out;
}

// The plain synthesiser's samples for `events` pushed when it has rendered
// `first` samples, from there on.
std::vector<float> synth_samples(std::span<const SpeakerEvent> events, std::uint64_t first, std::size_t count) {
  SpeakerSynth synth(RATE);
  synth.set_volume(DEFAULT_VOLUME);
  std::vector<std::int16_t> skipped(first);
  synth.render_samples(skipped);
  for (const SpeakerEvent& e : events) synth.push(e);
  std::vector<std::int16_t> samples(count);
  synth.render_samples(samples);
  std::vector<float> out(count);
  for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<float>(samples[i]) / 32768.0f;
  return out;
}

double energy(std::span<const float> x) {
  double sum = 0.0;
  for (const float v : x) sum += static_cast<double>(v) * v;
  return sum;
}

TEST(LiveSpeaker, SilentUntilTheMachineSpeaks) {
  LiveSpeaker speaker(RATE);
  std::vector<float> out = render_blocks(speaker, 4);
  EXPECT_EQ(energy(out), 0.0);
  speaker.progress(100 * MS);
  out = render_blocks(speaker, 4);
  EXPECT_EQ(energy(out), 0.0);
}

// After silence a sound starts on the first sample still to render, wherever
// the machine's clock stands against the output's count, and plays exactly
// as the synthesiser plays the same events moved there: every edge in its
// place.
TEST(LiveSpeaker, ASoundAfterSilenceStartsAtOnceWithItsEventsInPlace) {
  struct Case {
    const char* name;
    std::uint64_t progress;  // where the machine stood at its last report
    std::uint64_t first;     // the sound's first clock
  };
  const Case cases[] = {
      {"the machine's clock far ahead of the output's", 500 * MS, 501 * MS},
      {"the machine's clock behind the output's", 1 * MS, 2 * MS},
      {"the sound a few ms after the last report", 500 * MS, 504 * MS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LiveSpeaker speaker(RATE);
    speaker.progress(c.progress);
    render_blocks(speaker, 10);
    const std::uint64_t next = speaker.rendered_samples();
    const std::vector<SpeakerEvent> sound = {tone_on(c.first, 1193), tone_on(c.first + 3 * MS, 800),
                                             speaker_off(c.first + 6 * MS, 800)};
    const std::uint64_t heard = speaker.push(sound[0]);
    // Heard from the first sample at or after its time, which lies before
    // the sample after `next`.
    EXPECT_NEAR(static_cast<double>(heard), static_cast<double>(next + OUTPUT_DELAY_SAMPLES), 1.0);
    for (std::size_t i = 1; i < sound.size(); ++i) speaker.push(sound[i]);
    speaker.progress(c.first + 7 * MS);
    const std::vector<float> out = render_blocks(speaker, 4);
    EXPECT_EQ(speaker.stats().late_events, 0U);

    // The same events, moved so that the first lands on sample `next`.
    const std::uint64_t landing = (next * PIT_HZ + RATE - 1) / RATE;
    std::vector<SpeakerEvent> moved = sound;
    for (SpeakerEvent& e : moved) e.clock = e.clock - c.first + landing;
    const std::vector<float> expected = synth_samples(moved, next, out.size());
    ASSERT_EQ(out.size(), expected.size());
    for (std::size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], expected[i]) << "sample " << i;
    EXPECT_GT(energy(std::span(out).first(BLOCK)), 1.0);  // it sounds in the first block
  }
}

// A beep whose whole time the output has already rendered (the page's
// thread was late) still sounds, whole, and the events after it keep their
// spacing: late events move the sound, they never squeeze it.
TEST(LiveSpeaker, LateEventsMoveTheSoundAndKeepItWhole) {
  LiveSpeaker speaker(RATE);
  speaker.progress(1000 * MS);
  speaker.push(tone_on(1000 * MS, 1193));  // a tone that plays on
  render_blocks(speaker, 12);              // 32 ms rendered ahead of the machine's last word
  const std::uint64_t next = speaker.rendered_samples();
  // 5 ms later by the machine's clock, but 32 ms by the output's: late.
  const std::uint64_t heard_off = speaker.push(speaker_off(1005 * MS, 1193));
  const std::uint64_t heard_on = speaker.push(tone_on(1007 * MS, 600));
  const std::uint64_t heard_end = speaker.push(speaker_off(1008 * MS, 600));
  speaker.progress(1010 * MS);
  EXPECT_EQ(speaker.stats().late_events, 1U);
  EXPECT_NEAR(static_cast<double>(heard_off), static_cast<double>(next + OUTPUT_DELAY_SAMPLES), 1.0);
  EXPECT_NEAR(static_cast<double>(heard_on - heard_off), 2.0 * RATE / 1000, 1.0);
  EXPECT_NEAR(static_cast<double>(heard_end - heard_on), 1.0 * RATE / 1000, 1.0);
  const std::vector<float> out = render_blocks(speaker, 4);
  // The 1 ms beep is there, 2 ms after the first tone stopped.
  const std::size_t beep = heard_on - next;
  EXPECT_GT(energy(std::span(out).subspan(beep, RATE / 1000)), 1.0);
  EXPECT_LT(energy(std::span(out).subspan(beep - RATE / 1000, RATE / 2000)), 1e-3);
  EXPECT_LT(energy(std::span(out).subspan(heard_end - next + BLOCK / 2)), 1e-3);
}

// A machine that stops reporting (its thread stalled) gets AHEAD_LIMIT_MS of
// its tone, then a held level; when it runs again the tone goes on.
TEST(LiveSpeaker, AStalledMachineIsHeldAtTheLimit) {
  LiveSpeaker speaker(RATE);
  speaker.progress(200 * MS);
  speaker.push(tone_on(200 * MS, 1193));
  const std::vector<float> out = render_blocks(speaker, 24);  // 64 ms
  const std::size_t limit = LiveSpeaker::AHEAD_LIMIT_MS * RATE / 1000;
  EXPECT_NEAR(static_cast<double>(speaker.rendered_samples()), static_cast<double>(limit), 2.0);
  EXPECT_GT(speaker.stats().held_blocks, 0U);
  for (std::size_t i = limit + 2; i < out.size(); ++i) ASSERT_EQ(out[i], out[limit + 1]) << "sample " << i;
  speaker.progress(280 * MS);
  const std::uint64_t before = speaker.rendered_samples();
  render_blocks(speaker, 2);
  EXPECT_EQ(speaker.rendered_samples(), before + 2 * BLOCK);
}

// A machine that runs far ahead of the output (it caught up a stall at full
// speed) is followed by a skip, its jump faded out, not by a sound that
// stays that late.
TEST(LiveSpeaker, FarBehindTheMachineTheOutputSkips) {
  LiveSpeaker speaker(RATE);
  speaker.progress(300 * MS);
  speaker.push(tone_on(300 * MS, 1193));
  std::vector<float> out = render_blocks(speaker, 2);
  const float last = out.back();
  speaker.progress(500 * MS);
  out = render_blocks(speaker, 1);
  EXPECT_EQ(speaker.stats().skips, 1U);
  EXPECT_GE(speaker.rendered_samples(), 200 * RATE / 1000);
  EXPECT_NEAR(out[0], last, 0.05f);
}

}  // namespace
}  // namespace flipbook::common
