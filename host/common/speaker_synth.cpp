#include "common/speaker_synth.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace flipbook::common {
namespace {

using u128 = unsigned __int128;
using platform::PIT_HZ;
using platform::SpeakerEvent;

constexpr int HALF_WIDTH = STEP_WIDTH_SAMPLES / 2;
constexpr int STEP_TAPS = STEP_WIDTH_SAMPLES + 1;  // an edge between two samples touches one more
constexpr int STEP_BITS = 20;                      // each table row adds up to 1 << STEP_BITS
constexpr std::int64_t STEP_UNIT = std::int64_t{1} << STEP_BITS;
constexpr double KAISER_BETA = 8.0;
constexpr int FINE_STEPS_PER_SAMPLE = 4096;  // the reference grid of the step
constexpr int FINE_POINTS = STEP_WIDTH_SAMPLES * FINE_STEPS_PER_SAMPLE + 1;

// The zeroth-order modified Bessel function of the first kind, by its series.
double bessel_i0(double x) {
  double sum = 1.0;
  double term = 1.0;
  const double quarter_x2 = x * x / 4.0;
  for (int k = 1; k < 200 && term > sum * 1e-17; ++k) {
    term *= quarter_x2 / (static_cast<double>(k) * k);
    sum += term;
  }
  return sum;
}

// The impulse response before normalisation: a sinc cut off at STEP_CUTOFF
// of the sample rate under a Kaiser window STEP_WIDTH_SAMPLES wide.
double raw_impulse(double x) {
  const double u = x / HALF_WIDTH;
  if (u <= -1.0 || u >= 1.0) return 0.0;
  const double window = bessel_i0(KAISER_BETA * std::sqrt(1.0 - u * u)) / bessel_i0(KAISER_BETA);
  const double arg = 2.0 * STEP_CUTOFF * x;
  const double sinc = arg == 0.0 ? 1.0 : std::sin(M_PI * arg) / (M_PI * arg);
  return 2.0 * STEP_CUTOFF * sinc * window;
}

// The running integral of the impulse response on a grid of `per_sample`
// points a sample, from x = -HALF_WIDTH: four-point Gauss-Legendre on each
// interval, whose error on an interval of a 256th of a sample is far below
// double rounding for this smooth a function. Also gives the integral of
// the absolute value (for the peak gain); both unnormalised.
struct Integral {
  std::vector<double> running;
  double total = 0.0;
  double total_abs = 0.0;
};

Integral integrate_impulse(int per_sample) {
  constexpr double NODE_A = 0.3399810435848563, NODE_B = 0.8611363115940526;
  constexpr double WEIGHT_A = 0.6521451548625461, WEIGHT_B = 0.3478548451374538;
  const int points = STEP_WIDTH_SAMPLES * per_sample + 1;
  const double dx = 1.0 / per_sample;
  Integral out;
  out.running.assign(static_cast<std::size_t>(points), 0.0);
  for (int m = 0; m + 1 < points; ++m) {
    const double mid = -HALF_WIDTH + (m + 0.5) * dx;
    const double half = dx / 2.0;
    const double values[4] = {raw_impulse(mid - NODE_B * half), raw_impulse(mid - NODE_A * half),
                              raw_impulse(mid + NODE_A * half), raw_impulse(mid + NODE_B * half)};
    const double weights[4] = {WEIGHT_B, WEIGHT_A, WEIGHT_A, WEIGHT_B};
    double part = 0.0;
    double part_abs = 0.0;
    for (int k = 0; k < 4; ++k) {
      part += weights[k] * values[k] * half;
      part_abs += weights[k] * std::abs(values[k]) * half;
    }
    out.total += part;
    out.total_abs += part_abs;
    out.running[static_cast<std::size_t>(m) + 1] = out.total;
  }
  return out;
}

// The integer table the synthesiser adds from, and the peak gain. Built
// once, on the first synthesiser's construction, on the grid of the table's
// own phases (some 33,000 evaluations of the impulse response, about 4 ms).
struct StepTables {
  double peak_gain = 0.0;
  // STEP_PHASES + 1 rows of STEP_TAPS; the last row is the first one a
  // sample later, so that any edge mixes two neighbouring rows.
  std::vector<std::int32_t> blep;

  StepTables() : blep(static_cast<std::size_t>(STEP_PHASES + 1) * STEP_TAPS) {
    const Integral integral = integrate_impulse(STEP_PHASES);
    const int last = STEP_WIDTH_SAMPLES * STEP_PHASES;
    peak_gain = integral.total_abs / integral.total;

    // Row p is the step of an edge f = p / STEP_PHASES of a sample after
    // sample i, as differences added to samples i + 1 to i + STEP_TAPS (the
    // output lags by HALF_WIDTH samples):
    // tap j = H(j + 1 - HALF_WIDTH - f) - H(j - HALF_WIDTH - f).
    for (int p = 0; p <= STEP_PHASES; ++p) {
      std::int32_t* row = blep.data() + static_cast<std::size_t>(p) * STEP_TAPS;
      std::int64_t sum = 0;
      int largest = 0;
      for (int j = 0; j < STEP_TAPS; ++j) {
        auto at = [&](int whole) {
          const int m = whole * STEP_PHASES - p;
          return m <= 0 ? 0.0 : m >= last ? 1.0 : integral.running[static_cast<std::size_t>(m)] / integral.total;
        };
        const double difference = at(j + 1) - at(j);
        row[j] = static_cast<std::int32_t>(std::llround(difference * static_cast<double>(STEP_UNIT)));
        sum += row[j];
        if (row[j] > row[largest]) largest = j;
      }
      // Each row adds up to exactly one unit.
      row[largest] += static_cast<std::int32_t>(STEP_UNIT - sum);
    }
  }
};

const StepTables& step_tables() {
  static const StepTables tables;
  return tables;
}

// The reference step for band_limited_step: on a grid 16 times finer than
// the table's, with the impulse response as its slope there. Built on first
// use (tests compare the synthesiser with it; the hosts never need it).
struct ReferenceStep {
  std::vector<double> step;   // at x = -HALF_WIDTH + m / FINE_STEPS_PER_SAMPLE
  std::vector<double> slope;  // the normalised impulse response at the same points

  ReferenceStep() : slope(FINE_POINTS) {
    Integral integral = integrate_impulse(FINE_STEPS_PER_SAMPLE);
    step = std::move(integral.running);
    for (int m = 0; m < FINE_POINTS; ++m) {
      step[static_cast<std::size_t>(m)] /= integral.total;
      slope[static_cast<std::size_t>(m)] =
          raw_impulse(-HALF_WIDTH + static_cast<double>(m) / FINE_STEPS_PER_SAMPLE) / integral.total;
    }
    step.back() = 1.0;
  }
};

const ReferenceStep& reference_step() {
  static const ReferenceStep reference;
  return reference;
}

std::uint32_t counted_divisor(std::uint16_t divisor) {
  // 0 stands for 65,536. The counter cannot divide by 1 in square-wave
  // mode; it counts as 2, a tone far above hearing that renders as silence.
  if (divisor == 0) return 65'536;
  if (divisor == 1) return 2;
  return divisor;
}

std::uint32_t half_length(std::uint32_t divisor, bool high) { return high ? (divisor + 1) / 2 : divisor / 2; }

}  // namespace

std::uint64_t samples_before_clock(std::uint64_t clock, std::uint32_t sample_rate_hz) {
  // The audio callback asks several times a block: in 64 bits while the
  // product fits (years of virtual time), which divides several times
  // faster than the 128-bit division after it.
  if (clock <= (~std::uint64_t{0} - PIT_HZ) / sample_rate_hz) {
    return (clock * sample_rate_hz + PIT_HZ - 1) / PIT_HZ;
  }
  const u128 scaled = static_cast<u128>(clock) * sample_rate_hz;
  return static_cast<std::uint64_t>((scaled + PIT_HZ - 1) / PIT_HZ);
}

double band_limited_step(double x_samples) {
  if (!(x_samples > -HALF_WIDTH)) return 0.0;
  if (x_samples >= HALF_WIDTH) return 1.0;
  const ReferenceStep& tables = reference_step();
  const double u = (x_samples + HALF_WIDTH) * FINE_STEPS_PER_SAMPLE;
  const auto m = std::min(static_cast<std::size_t>(u), static_cast<std::size_t>(FINE_POINTS - 2));
  const double t = u - static_cast<double>(m);
  // Cubic Hermite between grid points, with the impulse response as slope.
  const double p0 = tables.step[m], p1 = tables.step[m + 1];
  const double d0 = tables.slope[m] / FINE_STEPS_PER_SAMPLE, d1 = tables.slope[m + 1] / FINE_STEPS_PER_SAMPLE;
  const double t2 = t * t, t3 = t2 * t;
  return (2 * t3 - 3 * t2 + 1) * p0 + (t3 - 2 * t2 + t) * d0 + (-2 * t3 + 3 * t2) * p1 + (t3 - t2) * d1;
}

double band_limited_peak_gain() { return step_tables().peak_gain; }

// ---------------------------------------------------------------------------

SpeakerSynth::SpeakerSynth(std::uint32_t sample_rate_hz, std::size_t pending_capacity)
    : sample_rate_hz_(sample_rate_hz == 0 ? DEFAULT_SAMPLE_RATE_HZ : sample_rate_hz),
      pending_(std::max<std::size_t>(pending_capacity, 1)) {
  const StepTables& tables = step_tables();
  step_table_ = tables.blep.data();
  // Whatever the events, the output stays within amplitude * peak gain (plus
  // a hair of rounding), so this amplitude can never clip.
  max_amplitude_ = static_cast<std::int32_t>(
      std::floor((std::numeric_limits<std::int16_t>::max() - 1) / (tables.peak_gain * 1.001)));
  amplitude_ = amplitude();
}

void SpeakerSynth::set_volume(float volume) {
  if (!(volume >= 0.0f)) volume = 0.0f;  // NaN too
  volume_.store(std::min(volume, 1.0f), std::memory_order_relaxed);
}

float SpeakerSynth::volume() const { return volume_.load(std::memory_order_relaxed); }

std::int32_t SpeakerSynth::amplitude() const {
  return static_cast<std::int32_t>(std::lround(static_cast<double>(volume()) * max_amplitude_));
}

std::uint64_t SpeakerSynth::edge_position(std::uint64_t clock) const {
  const u128 scaled = static_cast<u128>(clock) * sample_rate_hz_ * EDGE_POSITIONS_PER_SAMPLE;
  return static_cast<std::uint64_t>((scaled * 2 + PIT_HZ) / (static_cast<u128>(PIT_HZ) * 2));
}

std::uint64_t SpeakerSynth::first_clock_at_position(std::uint64_t position) const {
  // The least clock whose rounded position reaches `position`.
  if (position == 0) return 0;
  const u128 numerator = static_cast<u128>(PIT_HZ) * (static_cast<u128>(position) * 2 - 1);
  const u128 denominator = static_cast<u128>(sample_rate_hz_) * EDGE_POSITIONS_PER_SAMPLE * 2;
  return static_cast<std::uint64_t>((numerator + denominator - 1) / denominator);
}

std::int32_t SpeakerSynth::level_sign() const {
  if (!toggles_are_heard()) return 0;
  return counter_.output_high ? 1 : -1;
}

void SpeakerSynth::advance_counter(std::uint64_t clock) {
  Counter& c = counter_;
  if (!c.running || c.half_end_clock > clock) return;
  // Every half at or before `clock` has passed; the divisor has not changed
  // since the current half began, so whole periods can be skipped.
  const std::uint64_t elapsed = clock - c.half_end_clock;
  const std::uint64_t next_length = half_length(c.divisor, !c.output_high);
  const std::uint64_t base = c.half_end_clock + elapsed / c.divisor * c.divisor;
  if (elapsed % c.divisor < next_length) {
    c.output_high = !c.output_high;
    c.half_end_clock = base + next_length;
  } else {
    c.half_end_clock = base + c.divisor;
  }
}

void SpeakerSynth::push(const SpeakerEvent& event) {
  SpeakerEvent e = event;
  e.clock = std::max(e.clock, last_pushed_clock_);
  last_pushed_clock_ = e.clock;
  if (pending_count_ == pending_.size()) {
    // Full: the oldest event takes effect now, at the render point.
    const SpeakerEvent oldest = pending_[pending_first_];
    pending_first_ = (pending_first_ + 1) % pending_.size();
    --pending_count_;
    SpeakerEvent now = oldest;
    now.clock = 0;  // apply_event moves it up to the render point
    apply_event(now, position_);
  }
  pending_[(pending_first_ + pending_count_) % pending_.size()] = e;
  ++pending_count_;
  update_next_change();
}

void SpeakerSynth::apply_event(SpeakerEvent e, std::uint64_t sample) {
  std::uint64_t clock = std::max(e.clock, last_change_clock_);
  // An event the rendering has passed happens at the first clock still to
  // come, so its step lands on samples not yet rendered.
  if (sample >= 1) {
    const std::uint64_t earliest = (sample - 1) * EDGE_POSITIONS_PER_SAMPLE;
    if (edge_position(clock) < earliest) clock = first_clock_at_position(earliest);
  }
  // Halves that end before the event and were not heard (the speaker was
  // off, or a late event skipped them) are counted off here.
  advance_counter(clock);
  last_change_clock_ = clock;

  Counter& c = counter_;
  const bool was_running = c.running;
  const std::uint32_t divisor = counted_divisor(e.divisor);
  c.running = e.gate && e.counting;
  c.speaker = e.speaker;
  c.divisor = divisor;  // a counter that runs on takes it at its next half
  if (!c.running) {
    c.output_high = true;
  } else if (e.restart || !was_running) {
    // A fresh period: a new divisor was written or the gate rose (a counter
    // that starts running always starts one).
    c.output_high = true;
    c.half_end_clock = clock + half_length(divisor, true);
  }
  emit_level(edge_position(clock), sample);
}

void SpeakerSynth::apply_next_change(std::uint64_t sample) {
  const std::uint64_t toggle_clock = toggles_are_heard() ? counter_.half_end_clock : NO_CHANGE;
  const std::uint64_t event_clock = pending_count_ > 0 ? pending_[pending_first_].clock : NO_CHANGE;
  // A half that ends at an event's clock ends before the event acts.
  if (toggle_clock != NO_CHANGE && toggle_clock <= event_clock) {
    Counter& c = counter_;
    c.output_high = !c.output_high;
    c.half_end_clock += half_length(c.divisor, c.output_high);
    last_change_clock_ = toggle_clock;
    emit_level(edge_position(toggle_clock), sample);
  } else {
    const SpeakerEvent e = pending_[pending_first_];
    pending_first_ = (pending_first_ + 1) % pending_.size();
    --pending_count_;
    apply_event(e, sample);
  }
  update_next_change();
}

void SpeakerSynth::update_next_change() {
  std::uint64_t clock = toggles_are_heard() ? counter_.half_end_clock : NO_CHANGE;
  if (pending_count_ > 0) clock = std::min(clock, pending_[pending_first_].clock);
  next_change_at_ = clock == NO_CHANGE ? NO_CHANGE : edge_position(clock);
}

void SpeakerSynth::emit_level(std::uint64_t edge_at, std::uint64_t sample) {
  const std::int32_t level = level_sign() * amplitude_;
  const std::int64_t delta = static_cast<std::int64_t>(level) - current_level_;
  if (delta == 0) return;
  current_level_ = level;
  // Steps go only to samples not yet rendered.
  if (sample >= 1) edge_at = std::max(edge_at, (sample - 1) * EDGE_POSITIONS_PER_SAMPLE);
  const std::uint64_t whole = edge_at / EDGE_POSITIONS_PER_SAMPLE;
  const std::uint64_t within = edge_at % EDGE_POSITIONS_PER_SAMPLE;
  const std::int32_t* row = step_table_ + (within >> STEP_MIX_BITS) * STEP_TAPS;
  const std::int32_t* next_row = row + STEP_TAPS;
  const auto mix = static_cast<std::int32_t>(within & ((1u << STEP_MIX_BITS) - 1));
  constexpr std::int32_t MIX_HALF = 1 << (STEP_MIX_BITS - 1);
  std::int64_t added = 0;
  for (int j = 0; j < STEP_TAPS; ++j) {
    const std::int32_t tap = row[j] + (((next_row[j] - row[j]) * mix + MIX_HALF) >> STEP_MIX_BITS);
    const std::int64_t part = delta * tap;
    ring_[(whole + 1 + static_cast<std::uint64_t>(j)) & (RING_SIZE - 1)] += part;
    added += part;
  }
  // The mixed taps may miss one unit by their rounding; the last tap, where
  // the step has long settled, takes the rest, so that the running sum
  // returns exactly to each level: no drift, however long it plays.
  ring_[(whole + STEP_TAPS) & (RING_SIZE - 1)] += delta * STEP_UNIT - added;
  ring_busy_until_ = std::max(ring_busy_until_, whole + STEP_TAPS);
}

void SpeakerSynth::apply_volume(std::uint64_t sample) {
  const std::int32_t wanted = amplitude();
  if (wanted == amplitude_) return;
  amplitude_ = wanted;
  emit_level(sample >= 1 ? (sample - 1) * EDGE_POSITIONS_PER_SAMPLE : 0, sample);
}

std::int16_t SpeakerSynth::output_sample() const {
  const std::int64_t value = (accumulator_ + STEP_UNIT / 2) >> STEP_BITS;
  return static_cast<std::int16_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int16_t>::min(),
                                                            std::numeric_limits<std::int16_t>::max()));
}

std::uint64_t SpeakerSynth::samples_until(std::uint64_t clock) const {
  const std::uint64_t end = samples_before_clock(clock, sample_rate_hz_);
  return end > position_ ? end - position_ : 0;
}

std::size_t SpeakerSynth::render(std::uint64_t clock, std::span<std::int16_t> out) {
  const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), samples_until(clock)));
  render_samples(out.first(count));
  return count;
}

void SpeakerSynth::render_samples(std::span<std::int16_t> out) {
  apply_volume(position_);
  std::size_t k = 0;
  while (k < out.size()) {
    const std::uint64_t n = position_;
    while (next_change_at_ < n * EDGE_POSITIONS_PER_SAMPLE) apply_next_change(n);
    if (n > ring_busy_until_) {
      // Nothing is ringing: the output holds until the next change's first tap.
      const std::uint64_t quiet_end =
          next_change_at_ == NO_CHANGE ? NO_CHANGE : next_change_at_ / EDGE_POSITIONS_PER_SAMPLE + 1;
      const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(out.size() - k, quiet_end - n));
      std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(k), count, output_sample());
      k += count;
      position_ += count;
      continue;
    }
    std::int64_t& slot = ring_[n & (RING_SIZE - 1)];
    accumulator_ += slot;
    slot = 0;
    out[k++] = output_sample();
    ++position_;
  }
}

// ---------------------------------------------------------------------------

std::vector<double> render_speaker_reference(std::span<const SpeakerEvent> events, std::uint32_t sample_rate_hz,
                                             double amplitude, std::uint64_t first_sample, std::size_t sample_count) {
  struct Edge {
    long double time = 0;  // in samples
    double delta = 0;
  };
  std::vector<Edge> edges;
  const std::uint64_t end_sample = first_sample + sample_count;
  if (!events.empty()) {
    // Edges up to the time of the last sample wanted, plus the lag.
    const std::uint64_t end_clock =
        static_cast<std::uint64_t>(static_cast<u128>(end_sample) * PIT_HZ / sample_rate_hz) + 2;
    bool running = false;
    bool speaker = false;
    bool high = true;
    std::uint32_t divisor = 65'536;
    std::uint32_t remaining = 0;  // clocks left in the current half
    double level = 0.0;
    std::size_t next = 0;
    for (std::uint64_t clock = events.front().clock; clock <= end_clock; ++clock) {
      if (running && remaining == 0) {
        high = !high;
        remaining = high ? (divisor + 1) / 2 : divisor / 2;
      }
      for (; next < events.size() && events[next].clock == clock; ++next) {
        const SpeakerEvent& e = events[next];
        const bool was_running = running;
        running = e.gate && e.counting;
        speaker = e.speaker;
        divisor = e.divisor == 0 ? 65'536 : e.divisor == 1 ? 2 : e.divisor;
        if (!running) {
          high = true;
        } else if (e.restart || !was_running) {
          high = true;
          remaining = (divisor + 1) / 2;
        }
      }
      const double now = running && speaker ? (high ? amplitude : -amplitude) : 0.0;
      if (now != level) {
        edges.push_back(Edge{static_cast<long double>(clock) * sample_rate_hz / PIT_HZ, now - level});
        level = now;
      }
      if (running) --remaining;
    }
  }
  std::vector<double> samples(sample_count);
  double settled = 0.0;  // the sum of the edges whose step is complete
  std::size_t first_ringing = 0;
  for (std::size_t k = 0; k < sample_count; ++k) {
    const long double centre = static_cast<long double>(first_sample + k) - OUTPUT_DELAY_SAMPLES;
    while (first_ringing < edges.size() && edges[first_ringing].time <= centre - HALF_WIDTH) {
      settled += edges[first_ringing].delta;
      ++first_ringing;
    }
    double value = settled;
    for (std::size_t j = first_ringing; j < edges.size() && edges[j].time < centre + HALF_WIDTH; ++j) {
      value += edges[j].delta * band_limited_step(static_cast<double>(centre - edges[j].time));
    }
    samples[k] = value;
  }
  return samples;
}

}  // namespace flipbook::common
