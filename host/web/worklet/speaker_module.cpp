// The speaker's synthesiser for the page's audio thread: a WebAssembly
// module of its own (speaker.wasm), which audio_worklet.js instantiates in
// the AudioWorkletGlobalScope from bytes the page hands it. It holds one
// common::LiveSpeaker; the worklet pushes the events the page posts and
// renders each block the browser asks for.
//
// Clocks and sample counts cross as doubles: exact to 2^53, centuries of
// virtual time.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "common/live_speaker.h"

namespace {

constexpr std::uint32_t SAMPLE_RATE_HZ = 48'000;
constexpr std::size_t MOST_BLOCK_SAMPLES = 4096;

std::unique_ptr<flipbook::common::LiveSpeaker> speaker;
std::array<float, MOST_BLOCK_SAMPLES> block{};
flipbook::common::LiveSpeaker::Block last_block;

}  // namespace

extern "C" {

// A fresh speaker, silent, at `volume` (0 to 1).
EMSCRIPTEN_KEEPALIVE void speaker_start(float volume) {
  speaker = std::make_unique<flipbook::common::LiveSpeaker>(SAMPLE_RATE_HZ, volume);
}

// An event: its clock, its divisor and its bits (1 gate, 2 speaker,
// 4 counting, 8 restart). Gives the sample from which it is heard.
EMSCRIPTEN_KEEPALIVE double speaker_push(double clock, int divisor, int bits) {
  if (!speaker) return 0.0;
  flipbook::platform::SpeakerEvent e;
  e.clock = static_cast<std::uint64_t>(clock);
  e.divisor = static_cast<std::uint16_t>(divisor);
  e.gate = (bits & 1) != 0;
  e.speaker = (bits & 2) != 0;
  e.counting = (bits & 4) != 0;
  e.restart = (bits & 8) != 0;
  return static_cast<double>(speaker->push(e));
}

EMSCRIPTEN_KEEPALIVE void speaker_progress(double clock) {
  if (speaker) speaker->progress(static_cast<std::uint64_t>(clock));
}

// Renders `count` samples (at most 4096) and gives where they are.
EMSCRIPTEN_KEEPALIVE float* speaker_render(int count) {
  const auto n = static_cast<std::size_t>(std::clamp<int>(count, 0, static_cast<int>(MOST_BLOCK_SAMPLES)));
  if (!speaker) {
    std::fill(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n), 0.0f);
    last_block = {};
  } else {
    last_block = speaker->render(std::span(block).first(n));
  }
  return block.data();
}

// Of the last block: the synthesiser's sample at its start, and how many of
// its samples are the synthesiser's (the rest hold the last level).
EMSCRIPTEN_KEEPALIVE double speaker_block_first() { return static_cast<double>(last_block.first); }
EMSCRIPTEN_KEEPALIVE int speaker_block_rendered() { return static_cast<int>(last_block.rendered); }

// 0: events that came late, 1: blocks held at the limit ahead, 2: skips.
EMSCRIPTEN_KEEPALIVE double speaker_stat(int which) {
  if (!speaker) return 0.0;
  const auto& s = speaker->stats();
  return static_cast<double>(which == 0 ? s.late_events : which == 1 ? s.held_blocks : s.skips);
}

}  // extern "C"
