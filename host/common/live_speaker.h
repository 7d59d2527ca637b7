// The speaker played live where the sound is rendered when the output asks
// for it, from the events the machine sends as it makes them (the browser
// page's audio thread): the same synthesiser (SpeakerSynth), fed events
// that come a little late, in bursts, from another thread's clock.
//
// The output asks for a block when it wants one and the block is rendered at
// once, up to the present and beyond it with the speaker's last known
// state: a tone sounds on, silence stays silent. Nothing has to be queued
// ahead of the output, so a tone the machine starts is heard in the next
// block the output asks for.
//
// Events live on the machine's clock; the synthesiser renders on its own,
// which runs with the output. An event is pushed at its own clock plus a
// shift. After silence (the speaker quiet and its last step rendered out)
// the shift is chosen afresh for the first event, so that it lands on the
// first sample still to be rendered: the tone starts as soon as it can.
// While a sound plays the shift holds, so its events keep their spacing to
// the sample (no note comes early or late against its neighbours, and a
// short beep is never lost between two blocks); an event that comes after
// the rendering has passed its time raises the shift to land it on the first
// sample still to be rendered, and the rest of the sound follows it there.
//
// Two limits keep the output near the machine: nothing is rendered more
// than AHEAD_LIMIT_MS past the last clock the machine reported (progress),
// so a machine that stalls makes a held level rather than a stuck tone; and
// when the rendering falls more than BEHIND_LIMIT_MS behind the machine (it
// ran faster than real time to catch up a stall) the stretch is skipped,
// its jump in level faded out.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/speaker_synth.h"
#include "platform/speaker.h"

namespace flipbook::common {

class LiveSpeaker {
 public:
  static constexpr std::uint32_t AHEAD_LIMIT_MS = 50;  // as far as the player's audio renders past the machine
  static constexpr std::uint32_t BEHIND_LIMIT_MS = 40;

  explicit LiveSpeaker(std::uint32_t sample_rate_hz = DEFAULT_SAMPLE_RATE_HZ, float volume = DEFAULT_VOLUME);

  // An event, in clock order. Returns the output sample (on the
  // synthesiser's count) from which its change is heard.
  std::uint64_t push(const platform::SpeakerEvent& event);
  // The machine has run to `clock`: every event before it has been pushed.
  void progress(std::uint64_t clock);

  // What one block of output was made of: `rendered` samples of the
  // synthesiser's from `first` on, then the last level held for the rest.
  struct Block {
    std::uint64_t first = 0;
    std::size_t rendered = 0;
  };
  // Renders the next block of output, -1 to 1.
  Block render(std::span<float> out);

  // How often an event came after its time had been rendered (and moved the
  // shift), the rendering was held at the limit ahead, or skipped behind.
  struct Stats {
    std::uint64_t late_events = 0;
    std::uint64_t held_blocks = 0;
    std::uint64_t skips = 0;
  };
  const Stats& stats() const { return stats_; }
  std::uint64_t rendered_samples() const { return synth_.rendered_samples(); }

 private:
  std::uint64_t render_clock() const;  // the clock of the first sample still to render, on the synthesiser's count
  bool settled() const;                // silent, and the last step rendered out
  void render_into(std::span<float> out);

  SpeakerSynth synth_;
  std::int64_t shift_ = 0;  // the synthesiser's clock less the machine's
  bool started_ = false;    // an event or a progress has come
  std::uint64_t progress_ = 0;
  bool sounding_ = false;            // the last event's state
  std::uint64_t last_event_at_ = 0;  // its sample, on the synthesiser's count
  float last_ = 0.0f;                // the last sample output
  std::vector<std::int16_t> scratch_;
  Stats stats_;
};

}  // namespace flipbook::common
