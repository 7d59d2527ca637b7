#include "common/speaker_synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace flipbook::common {
namespace {

using platform::PIT_HZ;
using platform::SpeakerEvent;

constexpr double FULL_SCALE = 32767.0;
// How close the synthesiser keeps to the reference, RMS: a few units of the
// last bit, where edges a single clock off are already well apart.
constexpr double CLOSE_RMS = 0.0001 * FULL_SCALE;

// What the virtual PC records for the usual port writes.
SpeakerEvent tone_on(std::uint64_t clock, std::uint16_t divisor) {
  return SpeakerEvent{clock, divisor, true, true, true, true};
}
SpeakerEvent speaker_off(std::uint64_t clock, std::uint16_t divisor) {
  return SpeakerEvent{clock, divisor, false, false, true, false};
}
SpeakerEvent speaker_bit(std::uint64_t clock, std::uint16_t divisor, bool speaker) {
  return SpeakerEvent{clock, divisor, true, speaker, true, false};
}

std::vector<std::int16_t> render_all(SpeakerSynth& synth, std::span<const SpeakerEvent> events, std::size_t count) {
  for (const SpeakerEvent& e : events) synth.push(e);
  std::vector<std::int16_t> out(count);
  synth.render_samples(out);
  return out;
}

double rms_difference(std::span<const std::int16_t> a, std::span<const double> b) {
  double sum = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
  return std::sqrt(sum / static_cast<double>(a.size()));
}

double rms_difference(std::span<const double> a, std::span<const double> b) {
  double sum = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
  return std::sqrt(sum / static_cast<double>(a.size()));
}

// The magnitude of one frequency under a Hann window.
double magnitude_at(std::span<const double> x, double frequency_hz, double rate_hz) {
  double re = 0.0, im = 0.0;
  const double n_minus_1 = static_cast<double>(x.size() - 1);
  for (std::size_t n = 0; n < x.size(); ++n) {
    const double w = 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(n) / n_minus_1);
    const double phase = 2 * M_PI * frequency_hz * static_cast<double>(n) / rate_hz;
    re += w * x[n] * std::cos(phase);
    im -= w * x[n] * std::sin(phase);
  }
  return std::hypot(re, im);
}

// The strongest magnitude halfway between the harmonics of f0 below
// 20 kHz, relative to the fundamental, in dB: aliasing hiss lands there.
double worst_between_harmonics_db(std::span<const double> x, double f0_hz, double rate_hz) {
  const double fundamental = magnitude_at(x, f0_hz, rate_hz);
  double worst = -1000.0;
  for (double f = 1.5 * f0_hz; f < 20'000.0; f += f0_hz) {
    worst = std::max(worst, 20.0 * std::log10(magnitude_at(x, f, rate_hz) / fundamental));
  }
  return worst;
}

TEST(BandLimitedStep, RisesFromZeroToOneAroundItsCentre) {
  constexpr double HALF = STEP_WIDTH_SAMPLES / 2.0;
  EXPECT_EQ(band_limited_step(-HALF - 3.0), 0.0);
  EXPECT_EQ(band_limited_step(-HALF), 0.0);
  EXPECT_EQ(band_limited_step(HALF), 1.0);
  EXPECT_EQ(band_limited_step(HALF + 3.0), 1.0);
  EXPECT_NEAR(band_limited_step(0.0), 0.5, 1e-12);
  // An even impulse response gives an odd step about its centre.
  for (double x : {0.013, 0.5, 1.0, 2.7, 7.25, 15.9}) {
    EXPECT_NEAR(band_limited_step(x) + band_limited_step(-x), 1.0, 1e-12) << x;
  }
  // It ends smoothly: the first and last samples of the step barely move.
  EXPECT_LT(band_limited_step(-HALF + 1.0), 1e-4);
  EXPECT_GT(band_limited_step(HALF - 1.0), 1.0 - 1e-4);
  EXPECT_GT(band_limited_peak_gain(), 1.0);
  EXPECT_LT(band_limited_peak_gain(), 3.0);
}

struct ReferenceCase {
  std::string name;
  std::vector<SpeakerEvent> events;
  std::uint32_t sample_rate_hz = DEFAULT_SAMPLE_RATE_HZ;
  std::size_t samples = 24'000;
};

std::vector<ReferenceCase> reference_cases() {
  const std::uint64_t ms = PIT_HZ / 1000;
  return {
      {"tone_on_and_off_between_samples", {tone_on(12'345, 1193), speaker_off(12'345 + 150 * ms + 7, 1193)}},
      {"the_correct_tone_figure",
       {tone_on(1'000, 2272), tone_on(1'000 + 55 * ms, 1792), tone_on(1'000 + 110 * ms, 1521),
        tone_on(1'000 + 165 * ms, 1140), tone_on(1'000 + 275 * ms, 1521), tone_on(1'000 + 330 * ms, 1140),
        speaker_off(1'000 + 440 * ms, 1140)}},
      {"jingle_with_silences",
       {tone_on(500, 2031), speaker_off(500 + 55 * ms, 2031),
        SpeakerEvent{500 + 110 * ms, 2031, true, true, true, true}, speaker_off(500 + 165 * ms, 2031),
        tone_on(500 + 220 * ms, 2280), speaker_off(500 + 330 * ms, 2280)}},
      // The counter runs on, unheard, while the speaker bit is off; the tone
      // comes back in the phase it would have had.
      {"speaker_bit_off_keeps_the_phase",
       {tone_on(100, 3000), speaker_bit(100 + 40 * ms + 13, 3000, false), speaker_bit(100 + 90 * ms + 2, 3000, true),
        speaker_off(100 + 200 * ms, 3000)}},
      // A divisor written without a restart takes effect at the next half.
      {"divisor_change_at_the_next_half",
       {tone_on(0, 2000), SpeakerEvent{30 * ms + 5, 997, true, true, true, false}, speaker_off(150 * ms, 997)}},
      {"odd_divisors_and_an_ultrasonic_one",
       {tone_on(77, 1001), tone_on(60 * ms, 31), tone_on(120 * ms, 3), speaker_off(180 * ms, 3)}},
      {"divisor_0_is_65536", {tone_on(5, 0), speaker_off(400 * ms, 0)}, DEFAULT_SAMPLE_RATE_HZ, 24'000},
      {"divisor_1_counts_as_2", {tone_on(5, 1), speaker_off(100 * ms, 1)}},
      // The speaker comes back on at every kind of point of the unheard
      // counting: inside either half, and right on the ends of halves.
      {"speaker_bit_back_on_at_every_phase",
       {tone_on(0, 1001), speaker_bit(5 * 1001 + 100, 1001, false), speaker_bit(9 * 1001 + 501, 1001, true),
        speaker_bit(12 * 1001, 1001, false), speaker_bit(15 * 1001, 1001, true),
        speaker_bit(17 * 1001 + 250, 1001, false), speaker_bit(20 * 1001 + 750, 1001, true),
        speaker_bit(23 * 1001 + 10, 1001, false), speaker_bit(26 * 1001 + 500, 1001, true),
        speaker_bit(29 * 1001 + 3, 1001, false), speaker_bit(31 * 1001 + 502, 1001, true),
        speaker_bit(33 * 1001 + 1000, 1001, false), speaker_bit(36 * 1001 + 1000, 1001, true),
        speaker_off(40 * 1001, 1001)},
       DEFAULT_SAMPLE_RATE_HZ,
       2'400},
      // A counter that starts running starts a fresh period even when the
      // event does not say so.
      {"counter_starts_without_a_restart_mark",
       {tone_on(0, 1500), SpeakerEvent{20 * ms, 1500, true, true, false, false},
        SpeakerEvent{30 * ms + 77, 1500, true, true, true, false}, speaker_off(60 * ms, 1500)},
       DEFAULT_SAMPLE_RATE_HZ,
       4'800},
      // A control word without a divisor stops the counter: silence.
      {"control_word_without_divisor",
       {tone_on(0, 1500), SpeakerEvent{50 * ms, 1500, true, true, false, false}, tone_on(100 * ms + 3, 1500),
        speaker_off(200 * ms, 1500)}},
      {"gate_falls_and_rises",
       {tone_on(0, 1700), SpeakerEvent{45 * ms, 1700, false, true, true, false},
        SpeakerEvent{47 * ms + 1, 1700, true, true, true, true}, speaker_off(140 * ms, 1700)}},
      {"another_sample_rate", {tone_on(999, 1193), speaker_off(120 * ms, 1193)}, 44'100, 8'000},
      {"short_gaps",
       {tone_on(0, 2400), speaker_bit(20 * ms, 2400, false), speaker_bit(20 * ms + 3, 2400, true),
        speaker_bit(40 * ms, 2400, false), speaker_bit(40 * ms + 40, 2400, true), speaker_off(80 * ms, 2400)}},
  };
}

void PrintTo(const ReferenceCase& c, std::ostream* out) { *out << c.name; }

class MatchesReference : public testing::TestWithParam<ReferenceCase> {};

TEST_P(MatchesReference, WithinATinyFractionOfFullScale) {
  const ReferenceCase& c = GetParam();
  SpeakerSynth synth{c.sample_rate_hz};
  const std::vector<std::int16_t> fast = render_all(synth, c.events, c.samples);
  const std::vector<double> slow =
      render_speaker_reference(c.events, c.sample_rate_hz, synth.amplitude(), 0, c.samples);
  const double error = rms_difference(fast, slow);
  EXPECT_LT(error, 0.01 * FULL_SCALE);
  // Much closer than that in fact: a step that came a single clock late
  // would be far off (see OneClockShiftIsVisible).
  EXPECT_LT(error, CLOSE_RMS);
  double worst = 0.0;
  for (std::size_t i = 0; i < fast.size(); ++i) worst = std::max(worst, std::abs(fast[i] - slow[i]));
  EXPECT_LT(worst, 0.001 * synth.amplitude());
}

INSTANTIATE_TEST_SUITE_P(Cases, MatchesReference, testing::ValuesIn(reference_cases()),
                         [](const testing::TestParamInfo<ReferenceCase>& info) { return info.param.name; });

TEST(MatchesReferenceControl, OneClockShiftIsVisible) {
  // The bound used above tells apart sound whose edges are one clock off.
  const std::vector<SpeakerEvent> events{tone_on(12'345, 1193), speaker_off(12'345 + PIT_HZ / 5, 1193)};
  const std::vector<SpeakerEvent> shifted{tone_on(12'346, 1193), speaker_off(12'346 + PIT_HZ / 5, 1193)};
  SpeakerSynth synth;
  const auto a = render_speaker_reference(events, DEFAULT_SAMPLE_RATE_HZ, synth.amplitude(), 0, 12'000);
  const auto b = render_speaker_reference(shifted, DEFAULT_SAMPLE_RATE_HZ, synth.amplitude(), 0, 12'000);
  EXPECT_GT(rms_difference(a, b), 10 * CLOSE_RMS);
}

TEST(SpeakerSynth, RenderingInPiecesGivesTheSameSamples) {
  const std::vector<SpeakerEvent> events = reference_cases()[1].events;
  SpeakerSynth whole;
  const std::vector<std::int16_t> expected = render_all(whole, events, 30'000);

  SpeakerSynth pieces;
  std::mt19937 random{7};
  std::vector<std::int16_t> got;
  std::size_t next_event = 0;
  std::uint64_t clock = 0;
  while (got.size() < expected.size()) {
    clock += random() % 20'000;
    // Events are pushed as the machine reaches them, then the samples up
    // to the machine's clock are taken.
    while (next_event < events.size() && events[next_event].clock < clock) pieces.push(events[next_event++]);
    std::vector<std::int16_t> buffer(random() % 700 + 1);
    const std::size_t n = pieces.render(clock, buffer);
    got.insert(got.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
  }
  got.resize(expected.size());
  EXPECT_EQ(got, expected);
}

TEST(SpeakerSynth, ToneHasNoAliasingHissBetweenItsHarmonics) {
  const double rate = DEFAULT_SAMPLE_RATE_HZ;
  constexpr std::uint16_t DIVISOR = 1193;  // 1000.15 Hz
  const double f0 = static_cast<double>(PIT_HZ) / DIVISOR;
  SpeakerSynth synth;
  synth.push(tone_on(0, DIVISOR));
  std::vector<std::int16_t> out(96'000);
  synth.render_samples(out);
  const std::vector<double> steady(out.begin() + 48'000, out.end());
  const double synth_db = worst_between_harmonics_db(steady, f0, rate);

  // The same tone sampled naively, each sample taking the square wave's
  // level at its instant, has the hiss this test looks for.
  std::vector<double> naive(48'000);
  for (std::size_t n = 0; n < naive.size(); ++n) {
    const auto clock = static_cast<std::uint64_t>(static_cast<double>(48'000 + n) * PIT_HZ / rate);
    naive[n] = clock % DIVISOR < (DIVISOR + 1) / 2 ? synth.amplitude() : -synth.amplitude();
  }
  const double naive_db = worst_between_harmonics_db(naive, f0, rate);

  EXPECT_LT(synth_db, -115.0);
  EXPECT_GT(naive_db, -115.0);
}

TEST(SpeakerSynth, ToneStartsFromSilenceWithoutAClick) {
  SpeakerSynth synth;
  const std::uint64_t start_clock = 100'003;  // between two samples
  const auto out = render_all(synth, std::vector{tone_on(start_clock, 2280), speaker_off(PIT_HZ, 2280)}, 9'600);
  const double amplitude = synth.amplitude();
  const double start = static_cast<double>(start_clock) * DEFAULT_SAMPLE_RATE_HZ / PIT_HZ + OUTPUT_DELAY_SAMPLES;

  // Silence stays exactly silent until the step begins.
  for (std::size_t n = 0; n + STEP_WIDTH_SAMPLES / 2 < start; ++n) ASSERT_EQ(out[n], 0) << n;
  // The step from silence is no steeper than a band-limited step of the
  // amplitude, and it does not overshoot more than the steady tone does.
  double steepest_step = 0.0;
  for (double x = -16.0; x < 16.0; x += 0.01) {
    steepest_step = std::max(steepest_step, band_limited_step(x + 1.0) - band_limited_step(x));
  }
  const auto start_index = static_cast<std::size_t>(start);
  int steady_peak = 0;
  for (std::size_t n = start_index + 200; n < 9'000; ++n) steady_peak = std::max(steady_peak, std::abs(int{out[n]}));
  for (std::size_t n = start_index - 20; n < start_index + 40; ++n) {
    EXPECT_LE(std::abs(out[n] - out[n - 1]), steepest_step * amplitude + 2.0) << n;
    EXPECT_LE(std::abs(int{out[n]}), steady_peak) << n;
  }
}

TEST(SpeakerSynth, ShortGapDipsOnlyInProportionToItsLength) {
  // The speaker bit off for 6 clocks in the middle of a high half: the
  // cone barely moves (a sampled square would drop to 0 for a whole sample).
  constexpr std::uint16_t DIVISOR = 6000;
  const std::uint64_t gap_clock = 30 * DIVISOR + 1'500;
  SpeakerSynth synth;
  const auto out = render_all(synth,
                              std::vector{tone_on(0, DIVISOR), speaker_bit(gap_clock, DIVISOR, false),
                                          speaker_bit(gap_clock + 6, DIVISOR, true)},
                              9'600);
  const double clocks_per_sample = static_cast<double>(PIT_HZ) / DEFAULT_SAMPLE_RATE_HZ;
  const auto centre =
      static_cast<std::size_t>(static_cast<double>(gap_clock) / clocks_per_sample) + OUTPUT_DELAY_SAMPLES;
  // Far from the square wave's own edges, the tone sits near +amplitude.
  int lowest = synth.amplitude();
  for (std::size_t n = centre - 8; n < centre + 8; ++n) lowest = std::min(lowest, int{out[n]});
  const double dip = synth.amplitude() - lowest;
  EXPECT_GT(dip, 0.0);
  EXPECT_LT(dip, synth.amplitude() * (6.0 / clocks_per_sample) * 1.2);
}

// Where the product of clock and rate stops fitting in 64 bits the count is
// still ceil(clock x rate / PIT_HZ).
TEST(SpeakerSynth, SamplesBeforeClockIsExactEitherSideOfSixtyFourBits) {
  for (const std::uint32_t rate : {48'000u, 44'100u, 22'050u}) {
    const std::uint64_t edge = (~std::uint64_t{0} - PIT_HZ) / rate;
    for (const std::uint64_t clock : {std::uint64_t{0}, std::uint64_t{1}, edge - 1, edge, edge + 1, 2 * edge + 5}) {
      const auto exact =
          static_cast<std::uint64_t>((static_cast<unsigned __int128>(clock) * rate + PIT_HZ - 1) / PIT_HZ);
      EXPECT_EQ(samples_before_clock(clock, rate), exact) << clock << " at " << rate << " Hz";
    }
  }
}

TEST(SpeakerSynth, SampleCountFollowsTheClockExactlyForHours) {
  constexpr std::uint64_t HOURS_3 = 3ull * 3600 * PIT_HZ;
  for (std::uint32_t rate : {48'000u, 44'100u, 22'050u}) {
    SpeakerSynth synth{rate};
    std::mt19937_64 random{rate};
    std::vector<std::int16_t> buffer(1 << 16);
    std::uint64_t clock = 0;
    std::uint64_t total = 0;
    std::uint64_t next_whole_second = PIT_HZ;
    while (clock < HOURS_3) {
      // Irregular steps, landing on whole seconds now and then.
      clock = std::min({clock + random() % (40 * PIT_HZ), next_whole_second, HOURS_3});
      if (clock == next_whole_second) next_whole_second += PIT_HZ * (1 + random() % 500);
      std::size_t n = 0;
      while ((n = synth.render(clock, buffer)) > 0) total += n;
      ASSERT_EQ(synth.samples_until(clock), 0u);
      ASSERT_EQ(total, samples_before_clock(clock, rate));
      // Sample n is at n / rate seconds: those before the clock are counted.
      ASSERT_EQ(total, static_cast<std::uint64_t>(std::ceil(static_cast<long double>(clock) * rate / PIT_HZ)));
      if (clock % PIT_HZ == 0) {
        ASSERT_EQ(total, clock / PIT_HZ * rate) << "at " << clock / PIT_HZ << " s, " << rate << " Hz";
      }
    }
    EXPECT_EQ(total, 3ull * 3600 * rate);
  }
}

TEST(SpeakerSynth, ToneAfterHoursLandsOnTheSameSamples) {
  // A tone three hours in matches the reference computed for that point in
  // time: rounding never builds up.
  const std::uint64_t start = 3ull * 3600 * PIT_HZ + 777;
  const std::vector<SpeakerEvent> events{tone_on(start, 1521), speaker_off(start + PIT_HZ / 10, 1521)};
  SpeakerSynth synth;
  for (const SpeakerEvent& e : events) synth.push(e);
  std::vector<std::int16_t> buffer(1 << 16);
  const std::uint64_t first = samples_before_clock(start, DEFAULT_SAMPLE_RATE_HZ) - 100;
  while (synth.rendered_samples() < first) {
    synth.render_samples(
        std::span{buffer}.first(std::min<std::uint64_t>(buffer.size(), first - synth.rendered_samples())));
  }
  std::vector<std::int16_t> out(6'000);
  synth.render_samples(out);
  const auto slow = render_speaker_reference(events, DEFAULT_SAMPLE_RATE_HZ, synth.amplitude(), first, out.size());
  EXPECT_LT(rms_difference(out, slow), CLOSE_RMS);
}

TEST(SpeakerSynth, FullVolumeNeverClips) {
  for (std::uint32_t divisor = 2; divisor < 65'536; divisor = divisor * 5 / 4 + 1) {
    SpeakerSynth synth;
    synth.set_volume(1.0f);
    const auto d = static_cast<std::uint16_t>(divisor);
    const auto out = render_all(synth, std::vector{tone_on(0, d), speaker_off(PIT_HZ / 4, d)}, 14'400);
    const int peak = std::abs(int{
        *std::max_element(out.begin(), out.end(), [](auto a, auto b) { return std::abs(int{a}) < std::abs(int{b}); })});
    EXPECT_LT(peak, 32'767) << divisor;
  }
  // The bound holds for any signal, not only for these tones.
  SpeakerSynth synth;
  EXPECT_LE(synth.max_amplitude() * band_limited_peak_gain(), 32'766.0);
  EXPECT_GT(synth.max_amplitude(), 10'000);
}

TEST(SpeakerSynth, VolumeScalesTheToneAndSilenceIsSilent) {
  const std::vector<SpeakerEvent> events{tone_on(0, 2000), speaker_off(PIT_HZ, 2000)};
  SpeakerSynth loud;
  loud.set_volume(0.8f);
  SpeakerSynth quiet;
  quiet.set_volume(0.2f);
  SpeakerSynth mute;
  mute.set_volume(0.0f);
  const auto a = render_all(loud, events, 4'800);
  const auto b = render_all(quiet, events, 4'800);
  const auto c = render_all(mute, events, 4'800);
  for (std::size_t n = 0; n < a.size(); ++n) {
    ASSERT_NEAR(b[n], a[n] / 4.0, 1.0) << n;
    ASSERT_EQ(c[n], 0) << n;
  }
  SpeakerSynth clamped;
  clamped.set_volume(7.0f);
  EXPECT_EQ(clamped.volume(), 1.0f);
  clamped.set_volume(-1.0f);
  EXPECT_EQ(clamped.volume(), 0.0f);
}

TEST(SpeakerSynth, VolumeChangeDuringAToneIsBandLimited) {
  SpeakerSynth synth;
  synth.set_volume(1.0f);
  synth.push(tone_on(0, 12'000));  // 99 Hz: long flat halves
  std::vector<std::int16_t> first(100);
  synth.render_samples(first);
  synth.set_volume(0.5f);
  std::vector<std::int16_t> second(60);
  synth.render_samples(second);
  const int high = synth.max_amplitude();
  const int low = synth.amplitude();
  EXPECT_EQ(first.back(), high);
  EXPECT_EQ(second.back(), low);
  // The level glides down like a band-limited step instead of jumping.
  double steepest_step = 0.0;
  for (double x = -16.0; x < 16.0; x += 0.01) {
    steepest_step = std::max(steepest_step, band_limited_step(x + 1.0) - band_limited_step(x));
  }
  int largest_move = 0;
  for (std::size_t n = 1; n < second.size(); ++n)
    largest_move = std::max(largest_move, std::abs(second[n] - second[n - 1]));
  EXPECT_LE(largest_move, steepest_step * (high - low) + 2.0);
}

TEST(SpeakerSynth, LateEventTakesEffectAtTheNextSample) {
  // An audio callback ran ahead: the event's time is already rendered.
  SpeakerSynth synth;
  std::vector<std::int16_t> ahead(4'800);
  synth.render_samples(ahead);
  synth.push(tone_on(PIT_HZ / 100, 2000));  // 10 ms, now in the past
  std::vector<std::int16_t> out(200);
  synth.render_samples(out);
  EXPECT_EQ(out[0], 0);
  // The step rises from the first sample still to come.
  EXPECT_NEAR(out[STEP_WIDTH_SAMPLES + 1], synth.amplitude(), 2);
}

TEST(SpeakerSynth, FullPendingStoreAppliesTheOldestEventAtOnce) {
  SpeakerSynth synth{DEFAULT_SAMPLE_RATE_HZ, 2};
  // Three events with room for two: the first (a tone) takes effect now.
  synth.push(tone_on(PIT_HZ, 2000));
  synth.push(speaker_off(2 * PIT_HZ, 2000));
  synth.push(tone_on(3 * PIT_HZ, 3000));
  std::vector<std::int16_t> out(48'000);
  synth.render_samples(out);
  EXPECT_EQ(out[STEP_WIDTH_SAMPLES + 1], synth.amplitude());
  // The other two keep their times.
  out.assign(3 * 48'000, 0);
  synth.render_samples(out);
  EXPECT_EQ(out[48'000 + 100], 0);
  EXPECT_NE(out[2 * 48'000 + 100], 0);
}

TEST(SpeakerSynth, EventsOutOfOrderCountAtTheLatestClock) {
  const std::vector<SpeakerEvent> sorted{tone_on(5'000, 2000), speaker_off(10'000, 2000), tone_on(10'000, 1500)};
  const std::vector<SpeakerEvent> unsorted{tone_on(5'000, 2000), speaker_off(10'000, 2000), tone_on(9'000, 1500)};
  SpeakerSynth a;
  SpeakerSynth b;
  EXPECT_EQ(render_all(a, sorted, 2'000), render_all(b, unsorted, 2'000));
}

}  // namespace
}  // namespace flipbook::common
