// Keeping the audio stream on the virtual clock.
//
// The audio callback renders the speaker up to the virtual time that
// belongs to "now" (the pacing anchor's mapping of the wall clock), less a
// small latency target. The audio device's own clock runs a little fast or
// slow against the wall clock, so each block the synthesiser's position is
// compared with that target: a small, lasting difference is worked off one
// sample per block (a block of N output samples made from N - 1 or N + 1
// synthesised ones, a pitch change of a fraction of a percent that nobody
// hears); a large one (a stall, the start, a device whose clock is far off)
// is closed at once, by skipping synthesised samples when the audio is more
// than 50 ms behind, or by holding the last sample, which is silent and
// continues without a click, when it is more than 5 ms ahead: ahead, the
// audio would render times whose events the machine has not produced yet,
// and they would sound late. A lag that lasts (the filtered difference more
// than 10 ms behind: the device stalled for a while, as a sound server does
// when its buffer ran dry, and has played on from where it stopped) is
// skipped as well: worked off a sample a block it would take seconds, and
// every tone in them would sound that much late.
// Nothing is rendered past what the machine has produced (less a slack), so
// a stalled machine makes silence rather than a stuck tone.
//
// Header-only and free of SDL, so that tests drive it with made-up numbers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace flipbook::sdl {

// What one block of output is made of: `hold` samples of the last value,
// then `render` synthesised samples, resampled to fill the rest; `skip`
// synthesised samples are rendered and dropped first.
struct AudioPlan {
  std::uint64_t skip = 0;
  std::size_t hold = 0;
  std::size_t render = 0;
  friend bool operator==(const AudioPlan&, const AudioPlan&) = default;
};

class AudioClockSync {
 public:
  explicit AudioClockSync(std::uint32_t sample_rate_hz)
      : deadband_samples_(sample_rate_hz / 1000),
        behind_limit_samples_(sample_rate_hz / 20),
        lasting_behind_limit_samples_(sample_rate_hz / 100),
        ahead_limit_samples_(sample_rate_hz / 200) {}

  // `position`: the synthesiser's next sample; `target`: where it should be
  // now; `limit`: the furthest it may render to; `block`: the output samples
  // wanted. All in samples since power-on.
  AudioPlan plan(std::uint64_t position, std::uint64_t target, std::uint64_t limit, std::size_t block) {
    AudioPlan p;
    if (position >= limit) {
      p.hold = block;
      return p;
    }
    target = std::min(target, limit);
    const auto error = static_cast<std::int64_t>(position) - static_cast<std::int64_t>(target);
    std::size_t wanted = block;
    if (error < -behind_limit_samples_) {
      p.skip = static_cast<std::uint64_t>(-error);
      filtered_error_ = 0.0;
      ++resyncs_behind_;
    } else if (error > ahead_limit_samples_) {
      p.hold = static_cast<std::size_t>(std::min<std::int64_t>(error, static_cast<std::int64_t>(block)));
      wanted = block - p.hold;
      filtered_error_ = 0.0;
      ++resyncs_ahead_;
    } else {
      // Callbacks come irregularly; only a lasting difference is corrected.
      filtered_error_ += (static_cast<double>(error) - filtered_error_) / 16.0;
      if (filtered_error_ < -static_cast<double>(lasting_behind_limit_samples_) && error < 0) {
        p.skip = static_cast<std::uint64_t>(-error);
        filtered_error_ = 0.0;
        ++resyncs_behind_;
      } else if (filtered_error_ > static_cast<double>(deadband_samples_)) {
        wanted = block - 1;
      } else if (filtered_error_ < -static_cast<double>(deadband_samples_)) {
        wanted = block + 1;
      }
    }
    const std::uint64_t room = limit - (position + p.skip);
    if (wanted > room) {
      // The machine has not got that far: what cannot be rendered is held.
      p.render = static_cast<std::size_t>(room);
      p.hold = block - std::min(block, p.render);
      p.render = std::min(p.render, block - p.hold);
    } else {
      p.render = wanted;
    }
    return p;
  }

  std::uint64_t resyncs_behind() const { return resyncs_behind_; }
  std::uint64_t resyncs_ahead() const { return resyncs_ahead_; }

 private:
  std::int64_t deadband_samples_ = 48;
  std::int64_t behind_limit_samples_ = 2400;
  std::int64_t lasting_behind_limit_samples_ = 480;
  std::int64_t ahead_limit_samples_ = 240;
  double filtered_error_ = 0.0;
  std::uint64_t resyncs_behind_ = 0;
  std::uint64_t resyncs_ahead_ = 0;
};

}  // namespace flipbook::sdl
