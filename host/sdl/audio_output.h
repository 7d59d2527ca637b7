// The speaker through SDL audio: the machine thread hands speaker events to
// the audio callback through a lock-free queue, and the callback renders the
// band-limited speaker up to the virtual time that belongs to "now", less a
// small latency target (see audio_sync.h for how the two clocks are kept
// together).
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/speaker_event_queue.h"
#include "common/speaker_synth.h"
#include "sdl/audio_sync.h"
#include "sdl/pacer.h"

namespace flipbook::sdl {

inline constexpr std::uint32_t AUDIO_RATE_HZ = 48'000;
// 10.7 ms a block, as the best-liked PC emulator takes by default: with the
// retrace the input waits for and the device's own buffer, a key's tone
// reaches the sound server about 20 ms after the X server's key event
// (bench/README.md). Half of it (5.3 ms) took a few milliseconds less, for
// twice the audio thread's wake-ups: a third of the player's CPU while
// scenes play.
inline constexpr int AUDIO_BLOCK_SAMPLES = 512;
// How far behind "now" the audio renders, so that the events of the
// retrace just begun have reached it: 2 ms.
inline constexpr std::uint64_t AUDIO_LATENCY_CLOCKS = platform::PIT_HZ / 500;
// How far past the machine's last retrace the audio may render before it
// takes the machine for stalled and holds: 50 ms.
inline constexpr std::uint64_t AUDIO_PROGRESS_SLACK_CLOCKS = platform::PIT_HZ / 20;

struct AudioStats {
  std::uint64_t blocks = 0;
  std::uint64_t late_events = 0;        // speaker events that reached the audio after their time was rendered
  std::uint64_t most_late_samples = 0;  // ... and by how much, at most
  std::uint64_t resyncs_behind = 0;     // the output fell behind the clock and skipped (underruns)
  std::uint64_t resyncs_ahead = 0;      // the output ran ahead and held
  std::uint64_t dropped_events = 0;     // speaker events lost because the queue was full
};

// From a key to its tone, as far as the player sees it: from the moment the
// player took the key event from SDL to the moment the audio callback that
// rendered the first sample of the tone the key caused returned its block to
// SDL. What comes after (the device's buffer, the sound system, the sound
// card) and before (the key waiting in the window system's queue until the
// player polls at its next retrace) is not in it.
struct ToneLatencies {
  std::vector<double> ms;            // one a tone, in the order they came
  std::uint32_t device_samples = 0;  // the device's buffer, as SDL opened it
  std::uint32_t device_rate_hz = 0;
};

class AudioOutput {
 public:
  // `volume`: 0 to 1 (1 the loudest that never clips).
  explicit AudioOutput(float volume);
  ~AudioOutput();
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  // Opens the default output device and starts it. An error message when
  // it cannot; the player then plays without sound.
  std::string open();
  void close();
  bool is_open() const { return device_ != 0; }
  // 0 to 1, from any moment on (the synthesiser changes it band-limited).
  void set_volume(float volume) { synth_.set_volume(volume); }
  // Paused, the device plays silence and the callback renders nothing; the
  // machine's clock is stopped then too, and the pacing's new anchor
  // (set_anchor) goes on from where the sound stopped.
  void pause(bool paused);

  // The machine thread's side.
  void push(const platform::SpeakerEvent& event);
  // The wall time of a virtual clock, as the pacing holds them together.
  void set_anchor(const ClockAnchor& anchor);
  // The clock the machine has run to: every speaker event before it has been pushed.
  void set_progress(std::uint64_t clock) { progress_clock_.store(clock, std::memory_order_release); }

  // The speaker event at `clock` starts the tone of a key the player took
  // at `key_wall_ns`: the callback that renders its first sample takes the
  // time. One tone at a time: one asked for while another is followed is
  // not followed.
  void follow_tone(std::uint64_t clock, WallNs key_wall_ns);

  // Read after close().
  AudioStats stats() const;
  const ToneLatencies& tone_latencies() const { return latencies_; }

 private:
  static void SDLCALL callback(void* self, Uint8* stream, int length);
  void fill(std::span<std::int16_t> out);
  bool read_anchor(ClockAnchor& anchor) const;
  void render_and_drop(std::uint64_t samples);

  common::SpeakerSynth synth_;
  common::SpeakerEventQueue queue_;
  AudioClockSync sync_{AUDIO_RATE_HZ};
  SDL_AudioDeviceID device_ = 0;
  bool paused_ = false;  // the machine thread's: pause() was last told to pause
  std::vector<std::int16_t> scratch_;
  std::int16_t last_output_ = 0;

  // The anchor, published by the machine thread as a sequence lock.
  std::atomic<std::uint32_t> anchor_sequence_{0};
  std::atomic<WallNs> anchor_wall_ns_{0};
  std::atomic<std::uint64_t> anchor_clock_{0};
  std::atomic<bool> anchored_{false};
  std::atomic<std::uint64_t> progress_clock_{0};
  // Set by close(): the callback fades the sound out, then plays silence.
  std::atomic<bool> fading_out_{false};
  std::atomic<bool> faded_out_{false};

  std::atomic<std::uint64_t> blocks_{0};
  std::atomic<std::uint64_t> late_events_{0};
  std::atomic<std::uint64_t> most_late_samples_{0};
  std::atomic<std::uint64_t> dropped_events_{0};

  // The tone followed: written by the machine thread while `following_` is
  // false, read and cleared by the callback.
  std::atomic<bool> following_{false};
  std::atomic<std::uint64_t> follow_clock_{0};
  std::atomic<WallNs> follow_key_wall_ns_{0};
  ToneLatencies latencies_;  // the callback's; room set aside at construction
};

}  // namespace flipbook::sdl
