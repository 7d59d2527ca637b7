#include "common/live_speaker.h"

#include <algorithm>

namespace flipbook::common {

namespace {

// After a skip, the jump in level fades out over this many samples.
constexpr std::size_t SKIP_FADE_SAMPLES = 64;
constexpr std::size_t SCRATCH_SAMPLES = 4096;

using u128 = unsigned __int128;

}  // namespace

LiveSpeaker::LiveSpeaker(std::uint32_t sample_rate_hz, float volume)
    : synth_(sample_rate_hz), scratch_(SCRATCH_SAMPLES) {
  synth_.set_volume(volume);
}

std::uint64_t LiveSpeaker::render_clock() const {
  // The least clock whose time is at or after the next sample's.
  const u128 scaled = static_cast<u128>(synth_.rendered_samples()) * platform::PIT_HZ;
  return static_cast<std::uint64_t>((scaled + synth_.sample_rate_hz() - 1) / synth_.sample_rate_hz());
}

bool LiveSpeaker::settled() const {
  return !sounding_ && synth_.rendered_samples() >= last_event_at_ + STEP_WIDTH_SAMPLES;
}

std::uint64_t LiveSpeaker::push(const platform::SpeakerEvent& event) {
  const auto now = static_cast<std::int64_t>(render_clock());
  const auto clock = static_cast<std::int64_t>(event.clock);
  if (!started_ || settled()) {
    // A fresh start: the first sample still to render.
    shift_ = now - clock;
    started_ = true;
  } else if (clock + shift_ < now) {
    // Its time is rendered already: it and what follows it move up to now.
    shift_ = now - clock;
    ++stats_.late_events;
  }
  platform::SpeakerEvent shifted = event;
  shifted.clock = static_cast<std::uint64_t>(std::max<std::int64_t>(clock + shift_, 0));
  synth_.push(shifted);
  sounding_ = platform::speaker_sounds(event);
  last_event_at_ = samples_before_clock(shifted.clock, synth_.sample_rate_hz());
  return last_event_at_ + OUTPUT_DELAY_SAMPLES;
}

void LiveSpeaker::progress(std::uint64_t clock) {
  progress_ = std::max(progress_, clock);
  if (!started_ || settled()) {
    // In silence the limits are measured from here on.
    shift_ = static_cast<std::int64_t>(render_clock()) - static_cast<std::int64_t>(progress_);
    started_ = true;
  }
}

void LiveSpeaker::render_into(std::span<float> out) {
  while (!out.empty()) {
    const std::size_t n = std::min(out.size(), scratch_.size());
    synth_.render_samples(std::span(scratch_).first(n));
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<float>(scratch_[i]) / 32768.0f;
    out = out.subspan(n);
  }
}

LiveSpeaker::Block LiveSpeaker::render(std::span<float> out) {
  Block block;
  if (!started_) {
    std::fill(out.begin(), out.end(), 0.0f);
    block.first = synth_.rendered_samples();
    return block;
  }
  const std::uint32_t rate = synth_.sample_rate_hz();
  const std::int64_t made = static_cast<std::int64_t>(progress_) + shift_;  // on the synthesiser's count
  const std::int64_t behind = made - static_cast<std::int64_t>(render_clock());
  const float before_skip = last_;
  bool skipped = false;
  if (behind > static_cast<std::int64_t>(platform::PIT_HZ / 1000 * BEHIND_LIMIT_MS)) {
    std::uint64_t drop = samples_before_clock(static_cast<std::uint64_t>(made), rate) - synth_.rendered_samples();
    while (drop > 0) {
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(drop, scratch_.size()));
      synth_.render_samples(std::span(scratch_).first(n));
      drop -= n;
    }
    ++stats_.skips;
    skipped = true;
  }
  const std::int64_t limit = made + static_cast<std::int64_t>(platform::PIT_HZ / 1000 * AHEAD_LIMIT_MS);
  const std::uint64_t limit_sample = limit > 0 ? samples_before_clock(static_cast<std::uint64_t>(limit), rate) : 0;
  const std::uint64_t room = limit_sample > synth_.rendered_samples() ? limit_sample - synth_.rendered_samples() : 0;
  block.first = synth_.rendered_samples();
  block.rendered = static_cast<std::size_t>(std::min<std::uint64_t>(room, out.size()));
  render_into(out.first(block.rendered));
  if (skipped && block.rendered > 0) {
    // The skipped stretch leaves a jump from the last sample heard: faded
    // out instead of clicking.
    const float jump = before_skip - out[0];
    const std::size_t fade = std::min(SKIP_FADE_SAMPLES, block.rendered);
    for (std::size_t i = 0; i < fade; ++i) {
      out[i] += jump * (1.0f - static_cast<float>(i) / static_cast<float>(fade));
    }
  }
  if (block.rendered > 0) last_ = out[block.rendered - 1];
  if (block.rendered < out.size()) {
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(block.rendered), out.end(), last_);
    ++stats_.held_blocks;
  }
  return block;
}

}  // namespace flipbook::common
