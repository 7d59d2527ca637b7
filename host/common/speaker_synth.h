// The PC speaker as sound: a synthesiser that turns the virtual PC's speaker
// events into 16-bit mono samples.
//
// Pull model: the host pushes the events in clock order as the machine makes
// them, and asks for the samples up to a clock (render) or for a number of
// samples (render_samples, for an audio callback). The WAV writer and the
// player's audio callback are two readers of the same synthesiser.
//
// The sound is what timer channel 2 sends to the cone in square-wave mode:
// while the counter runs its output is high for ceil(divisor / 2) clocks and
// low for floor(divisor / 2), starting high on each restart; the cone rests
// at 0 while speaker_sounds() is false. Each change of level is a windowed-
// sinc band-limited step from an oversampled table, so the square wave has
// no aliasing hiss and a change of the gate no click.
//
// Timing is exact: sample n stands for the time n / rate seconds, and every
// conversion from clocks to samples is integer arithmetic, so the samples
// up to a clock are the same however the rendering is split, after seconds
// or after days. The output lags the clock by OUTPUT_DELAY_SAMPLES (a third
// of a millisecond at 48 kHz), the time a band-limited step needs to begin
// before its centre.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/speaker.h"

namespace flipbook::common {

inline constexpr std::uint32_t DEFAULT_SAMPLE_RATE_HZ = 48'000;
inline constexpr float DEFAULT_VOLUME = 0.5f;

// The band-limited step rises over STEP_WIDTH_SAMPLES output samples,
// centred on the edge.
inline constexpr int STEP_WIDTH_SAMPLES = 32;
inline constexpr int OUTPUT_DELAY_SAMPLES = STEP_WIDTH_SAMPLES / 2;
// The step's cut-off frequency, as a fraction of the sample rate.
inline constexpr double STEP_CUTOFF = 0.45;
// The step table holds STEP_PHASES phases per sample; an edge between two
// phases mixes them, so edge times are kept to 1/EDGE_POSITIONS_PER_SAMPLE
// of a sample (a fortieth of a clock at 48 kHz).
inline constexpr int STEP_PHASES = 256;
inline constexpr int STEP_MIX_BITS = 8;
inline constexpr std::uint64_t EDGE_POSITIONS_PER_SAMPLE = std::uint64_t{STEP_PHASES} << STEP_MIX_BITS;

// The number of samples whose time lies before `clock`:
// ceil(clock * sample_rate / PIT_HZ).
std::uint64_t samples_before_clock(std::uint64_t clock, std::uint32_t sample_rate_hz);

// The band-limited unit step, x in samples from its centre: 0 for
// x <= -STEP_WIDTH_SAMPLES / 2, 1 from +STEP_WIDTH_SAMPLES / 2 on, 0.5 at 0.
// It is the running integral of a Kaiser-windowed sinc, computed to about
// 1e-12.
double band_limited_step(double x_samples);
// The most the filter can amplify a signal: the integral of the absolute
// value of its impulse response. A signal bounded by A gives samples
// bounded by A times this.
double band_limited_peak_gain();

// push and the render calls belong to one thread: the player's audio
// callback drains a SpeakerEventQueue into push, then renders. Nothing is
// allocated after construction. The first synthesiser built also computes
// the step table, shared by all, which takes a few milliseconds.
class SpeakerSynth {
 public:
  // `pending_capacity` bounds the events pushed but not yet reached by the
  // rendering; it is set aside here and nothing is allocated later.
  explicit SpeakerSynth(std::uint32_t sample_rate_hz = DEFAULT_SAMPLE_RATE_HZ, std::size_t pending_capacity = 4096);

  // 0 is silent, 1 the loudest level that can never clip (the square wave's
  // amplitude is then max_amplitude()); values outside are clamped. Safe to
  // call from any thread; takes effect, band-limited, at the next render.
  void set_volume(float volume);
  float volume() const;
  // The square wave's amplitude at volume 1, in sample units.
  std::int32_t max_amplitude() const { return max_amplitude_; }
  // The square wave's amplitude at the current volume.
  std::int32_t amplitude() const;

  // Adds an event. Events come in clock order; one earlier than the last
  // pushed counts at that one's clock. An event whose time the rendering has
  // already passed (an audio callback that ran ahead of the machine) takes
  // effect at the first sample still to be rendered. If `pending_capacity`
  // events are already waiting, the oldest takes effect at once, at that
  // same point, to make room.
  void push(const platform::SpeakerEvent& event);

  // The samples between what has been rendered and `clock`.
  std::uint64_t samples_until(std::uint64_t clock) const;
  // Renders the samples up to `clock` into `out`, or as many as fit; returns
  // how many it wrote. Push every event before `clock` first.
  std::size_t render(std::uint64_t clock, std::span<std::int16_t> out);
  // Renders exactly out.size() samples, with the events pushed so far.
  void render_samples(std::span<std::int16_t> out);

  // Samples rendered since power-on.
  std::uint64_t rendered_samples() const { return position_; }
  std::uint32_t sample_rate_hz() const { return sample_rate_hz_; }

 private:
  // Timer channel 2 in square-wave mode.
  struct Counter {
    bool running = false;  // gate high and a divisor written
    bool speaker = false;  // port 61h bit 1: the output reaches the cone
    std::uint32_t divisor = 65'536;
    bool output_high = true;
    std::uint64_t half_end_clock = 0;  // when the current half period ends
  };

  static constexpr std::size_t RING_SIZE = 64;  // a power of two above STEP_WIDTH_SAMPLES + 1
  static constexpr std::uint64_t NO_CHANGE = ~std::uint64_t{0};

  std::uint64_t edge_position(std::uint64_t clock) const;  // in 1/EDGE_POSITIONS_PER_SAMPLE samples, rounded
  std::uint64_t first_clock_at_position(std::uint64_t position) const;
  bool toggles_are_heard() const { return counter_.running && counter_.speaker; }
  std::int32_t level_sign() const;
  void advance_counter(std::uint64_t clock);
  void apply_event(platform::SpeakerEvent event, std::uint64_t sample);
  void apply_next_change(std::uint64_t sample);
  void update_next_change();
  // Adds the step from the level the output follows to the counter's level
  // now, centred at `edge_at` (an edge position) but never on a sample
  // before `sample`, the next one to render.
  void emit_level(std::uint64_t edge_at, std::uint64_t sample);
  void apply_volume(std::uint64_t sample);
  std::int16_t output_sample() const;

  std::uint32_t sample_rate_hz_ = DEFAULT_SAMPLE_RATE_HZ;
  const std::int32_t* step_table_ = nullptr;  // STEP_PHASES + 1 rows of STEP_WIDTH_SAMPLES + 1 taps
  std::int32_t max_amplitude_ = 0;
  std::atomic<float> volume_{DEFAULT_VOLUME};
  std::int32_t amplitude_ = 0;      // the amplitude the output currently follows
  std::int32_t current_level_ = 0;  // the level the steps so far add up to

  std::vector<platform::SpeakerEvent> pending_;  // ring of pending_.size() slots
  std::size_t pending_first_ = 0;
  std::size_t pending_count_ = 0;
  std::uint64_t last_pushed_clock_ = 0;
  std::uint64_t last_change_clock_ = 0;  // of the last event or half applied

  Counter counter_{};
  std::uint64_t next_change_at_ = NO_CHANGE;  // edge position of the next event or heard half end

  std::array<std::int64_t, RING_SIZE> ring_{};  // step differences still to add, by sample
  std::uint64_t ring_busy_until_ = 0;           // no differences beyond this sample
  std::int64_t accumulator_ = 0;                // the running sum: the output, scaled
  std::uint64_t position_ = 0;                  // the next sample to render
};

// The slow, simple reference the synthesiser is tested against: it steps the
// counter clock by clock from the first event on, then sums the exact
// band-limited step of every edge for each sample, in double precision.
// `events` must be sorted by clock. Returns the samples first_sample to
// first_sample + sample_count - 1, unrounded, for a square wave of
// `amplitude`; they are delayed by OUTPUT_DELAY_SAMPLES like the
// synthesiser's.
std::vector<double> render_speaker_reference(std::span<const platform::SpeakerEvent> events,
                                             std::uint32_t sample_rate_hz, double amplitude, std::uint64_t first_sample,
                                             std::size_t sample_count);

}  // namespace flipbook::common
