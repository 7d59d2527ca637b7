#include "sdl/audio_output.h"

#include <algorithm>
#include <chrono>

namespace flipbook::sdl {

namespace {

// Room for the events of many seconds of busy speaker use between callbacks.
constexpr std::size_t QUEUE_CAPACITY = 8192;
// After a skip, the jump in level fades out over this many samples.
constexpr std::size_t SKIP_FADE_SAMPLES = 64;
constexpr std::size_t SCRATCH_SAMPLES = 4096;
// The tones followed in one run, at most: each needs a key press.
constexpr std::size_t MOST_TONES_FOLLOWED = 4096;

WallNs wall_now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::int16_t to_sample(double v) { return static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0)); }

}  // namespace

AudioOutput::AudioOutput(float volume) : synth_(AUDIO_RATE_HZ), queue_(QUEUE_CAPACITY), scratch_(SCRATCH_SAMPLES) {
  synth_.set_volume(volume);
  latencies_.ms.reserve(MOST_TONES_FOLLOWED);
}

AudioOutput::~AudioOutput() { close(); }

std::string AudioOutput::open() {
  if (device_ != 0) return {};
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(AUDIO_RATE_HZ);
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = AUDIO_BLOCK_SAMPLES;
  want.callback = &AudioOutput::callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts to whatever the device plays.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) return std::string("cannot open the audio device: ") + SDL_GetError();
  // Room for a block and one sample more, however large a block the device
  // asks for; set aside before the callback runs.
  scratch_.resize(std::max<std::size_t>(SCRATCH_SAMPLES, static_cast<std::size_t>(have.samples) + 1));
  latencies_.device_samples = have.samples;
  latencies_.device_rate_hz = static_cast<std::uint32_t>(have.freq);
  SDL_PauseAudioDevice(device_, 0);
  return {};
}

void AudioOutput::close() {
  if (device_ == 0) return;
  // A tone cut off in the middle would click: the callback fades it out
  // first, within a few blocks. A paused device plays silence already, and
  // its callback does not run.
  if (!paused_) {
    fading_out_.store(true, std::memory_order_release);
    for (int waited_ms = 0; waited_ms < 100 && !faded_out_.load(std::memory_order_acquire); ++waited_ms) SDL_Delay(1);
  }
  SDL_CloseAudioDevice(device_);  // waits for a running callback
  device_ = 0;
}

void AudioOutput::pause(bool paused) {
  if (device_ == 0) return;
  SDL_PauseAudioDevice(device_, paused ? 1 : 0);
  paused_ = paused;
}

void AudioOutput::push(const platform::SpeakerEvent& event) {
  if (device_ == 0) return;
  if (!queue_.push(event)) dropped_events_.fetch_add(1, std::memory_order_relaxed);
}

void AudioOutput::set_anchor(const ClockAnchor& anchor) {
  const std::uint32_t s = anchor_sequence_.load(std::memory_order_relaxed);
  anchor_sequence_.store(s + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  anchor_wall_ns_.store(anchor.wall_ns, std::memory_order_relaxed);
  anchor_clock_.store(anchor.clock, std::memory_order_relaxed);
  anchor_sequence_.store(s + 2, std::memory_order_release);
  anchored_.store(true, std::memory_order_release);
}

bool AudioOutput::read_anchor(ClockAnchor& anchor) const {
  if (!anchored_.load(std::memory_order_acquire)) return false;
  // The writer holds the sequence odd for two stores; a few tries see it done.
  for (int attempt = 0; attempt < 64; ++attempt) {
    const std::uint32_t before = anchor_sequence_.load(std::memory_order_acquire);
    if ((before & 1U) != 0) continue;
    ClockAnchor a{anchor_wall_ns_.load(std::memory_order_relaxed), anchor_clock_.load(std::memory_order_relaxed)};
    std::atomic_thread_fence(std::memory_order_acquire);
    if (anchor_sequence_.load(std::memory_order_relaxed) == before) {
      anchor = a;
      return true;
    }
  }
  return false;
}

void AudioOutput::follow_tone(std::uint64_t clock, WallNs key_wall_ns) {
  if (device_ == 0 || following_.load(std::memory_order_acquire)) return;
  follow_clock_.store(clock, std::memory_order_relaxed);
  follow_key_wall_ns_.store(key_wall_ns, std::memory_order_relaxed);
  following_.store(true, std::memory_order_release);
}

AudioStats AudioOutput::stats() const {
  AudioStats s;
  s.blocks = blocks_.load();
  s.late_events = late_events_.load();
  s.most_late_samples = most_late_samples_.load();
  s.resyncs_behind = sync_.resyncs_behind();
  s.resyncs_ahead = sync_.resyncs_ahead();
  s.dropped_events = dropped_events_.load();
  return s;
}

void SDLCALL AudioOutput::callback(void* self, Uint8* stream, int length) {
  auto* audio = static_cast<AudioOutput*>(self);
  audio->fill(std::span<std::int16_t>(reinterpret_cast<std::int16_t*>(stream),
                                      static_cast<std::size_t>(length) / sizeof(std::int16_t)));
}

void AudioOutput::render_and_drop(std::uint64_t samples) {
  while (samples > 0) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(samples, scratch_.size()));
    synth_.render_samples(std::span(scratch_).first(n));
    samples -= n;
  }
}

void AudioOutput::fill(std::span<std::int16_t> out) {
  blocks_.fetch_add(1, std::memory_order_relaxed);
  if (fading_out_.load(std::memory_order_acquire)) {
    for (std::size_t i = 0; i < out.size(); ++i) {
      out[i] = to_sample(last_output_ * (1.0 - static_cast<double>(i + 1) / static_cast<double>(out.size())));
    }
    last_output_ = 0;
    faded_out_.store(true, std::memory_order_release);
    return;
  }
  platform::SpeakerEvent event;
  while (queue_.pop(event)) {
    const std::uint64_t due = common::samples_before_clock(event.clock, AUDIO_RATE_HZ);
    if (due < synth_.rendered_samples()) {
      late_events_.fetch_add(1, std::memory_order_relaxed);
      const std::uint64_t late = synth_.rendered_samples() - due;
      if (late > most_late_samples_.load(std::memory_order_relaxed)) {
        most_late_samples_.store(late, std::memory_order_relaxed);
      }
    }
    synth_.push(event);
  }

  AudioPlan plan;
  ClockAnchor anchor;
  if (!read_anchor(anchor)) {
    plan.hold = out.size();  // the machine has not started: silence
  } else {
    const std::uint64_t now_clock = clock_at_wall_ns(anchor, wall_now_ns());
    const std::uint64_t target_clock = now_clock > AUDIO_LATENCY_CLOCKS ? now_clock - AUDIO_LATENCY_CLOCKS : 0;
    const std::uint64_t limit_clock = progress_clock_.load(std::memory_order_acquire) + AUDIO_PROGRESS_SLACK_CLOCKS;
    plan = sync_.plan(synth_.rendered_samples(), common::samples_before_clock(target_clock, AUDIO_RATE_HZ),
                      common::samples_before_clock(limit_clock, AUDIO_RATE_HZ), out.size());
  }

  const std::int16_t before_skip = last_output_;
  if (plan.skip > 0) render_and_drop(plan.skip);

  const std::size_t hold = std::min(plan.hold, out.size());
  std::fill(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(hold), last_output_);
  std::span<std::int16_t> rest = out.subspan(hold);
  if (!rest.empty()) {
    const std::size_t n = std::min({plan.render, scratch_.size()});
    if (n == rest.size()) {
      synth_.render_samples(rest);
    } else if (n == 0) {
      std::fill(rest.begin(), rest.end(), last_output_);
    } else {
      // One sample more or fewer than the block: stretched to fit, end to
      // end, so the block joins its neighbours without a step.
      std::span<std::int16_t> source = std::span(scratch_).first(n);
      synth_.render_samples(source);
      if (rest.size() == 1 || n == 1) {
        std::fill(rest.begin(), rest.end(), source[0]);
      } else {
        const double step = static_cast<double>(n - 1) / static_cast<double>(rest.size() - 1);
        for (std::size_t i = 0; i < rest.size(); ++i) {
          const double at = static_cast<double>(i) * step;
          const auto k = std::min(static_cast<std::size_t>(at), n - 2);
          const double f = at - static_cast<double>(k);
          rest[i] = to_sample(source[k] + (source[k + 1] - source[k]) * f);
        }
      }
    }
    if (plan.skip > 0) {
      // The skipped stretch leaves a jump from the last sample heard: fade it
      // out instead of clicking.
      const double jump = static_cast<double>(before_skip) - static_cast<double>(rest[0]);
      const std::size_t fade = std::min(SKIP_FADE_SAMPLES, rest.size());
      for (std::size_t i = 0; i < fade; ++i) {
        const double weight = 1.0 - static_cast<double>(i) / static_cast<double>(fade);
        rest[i] = to_sample(rest[i] + jump * weight);
      }
    }
  }
  if (!out.empty()) last_output_ = out.back();

  // The block is handed to SDL when this returns.
  if (following_.load(std::memory_order_acquire)) {
    const std::uint64_t first =
        common::samples_before_clock(follow_clock_.load(std::memory_order_relaxed), AUDIO_RATE_HZ);
    if (synth_.rendered_samples() > first) {
      const WallNs waited = wall_now_ns() - follow_key_wall_ns_.load(std::memory_order_relaxed);
      if (latencies_.ms.size() < latencies_.ms.capacity()) latencies_.ms.push_back(static_cast<double>(waited) / 1e6);
      following_.store(false, std::memory_order_release);
    }
  }
}

}  // namespace flipbook::sdl
