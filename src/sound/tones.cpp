// The timer tick handler and the tone sequencer.
#include "sound/tones.h"

#include "game/game.h"
#include "platform/ports.h"

namespace flipbook::sound {

namespace {

namespace ports = platform::ports;

void speaker_on(platform::Pc& pc) {
  std::uint8_t gate = pc.in8(ports::SYSTEM_CONTROL_B);
  pc.out8(ports::SYSTEM_CONTROL_B, static_cast<std::uint8_t>(gate | SPEAKER_GATE_BITS));
}

void speaker_off(platform::Pc& pc) {
  std::uint8_t gate = pc.in8(ports::SYSTEM_CONTROL_B);
  pc.out8(ports::SYSTEM_CONTROL_B, static_cast<std::uint8_t>(gate & ~SPEAKER_GATE_BITS));
}

void write_divisor(platform::Pc& pc, std::uint16_t divisor) {
  pc.out8(ports::PIT_CHANNEL_2, static_cast<std::uint8_t>(divisor & 0xFF));
  pc.out8(ports::PIT_CHANNEL_2, static_cast<std::uint8_t>(divisor >> 8));
}

bool is_silence(std::uint16_t divisor) { return (divisor & 0x8000) != 0; }

}  // namespace

void TimerInterrupt::run(platform::Pc&, platform::InterruptRegisters& regs) { timer_interrupt(game_, regs); }

void hook_timer(game::Game& game) {
  platform::Pc& pc = game.pc;
  Tones& t = game.tones;
  // Hooked twice, the handler would chain to itself.
  if (pc.get_vector(TIMER_VECTOR) != &t.handler) {
    t.previous = pc.get_vector(TIMER_VECTOR);
    pc.set_vector(TIMER_VECTOR, &t.handler);
  }
  pc.out8(ports::PIT_CONTROL, PIT_CHANNEL_2_SQUARE_WAVE);
}

void unhook_timer(game::Game& game) {
  platform::Pc& pc = game.pc;
  Tones& t = game.tones;
  if (t.previous != nullptr) {
    pc.set_vector(TIMER_VECTOR, t.previous);
    t.previous = nullptr;
  }
  // Once the tick is gone nothing would ever step a sequence that is still
  // playing, and its tone would sound on at the DOS prompt: the sequencer
  // stops here and the speaker is switched off.
  t.tone_cursor = nullptr;
  t.tone_end = nullptr;
  t.tone_countdown = 1;
  t.tone_silenced = false;
  speaker_off(pc);
}

void timer_interrupt(game::Game& game, platform::InterruptRegisters& regs) {
  Tones& t = game.tones;
  t.tick_counter = static_cast<std::uint16_t>(t.tick_counter + 1);
  step_tone_sequence(game);
  // The previous handler always runs after this one and sends the end of
  // interrupt; this handler sends none of its own.
  if (t.previous != nullptr) {
    t.previous->run(game.pc, regs);
  } else {
    // Nothing to chain to: end the interrupt here, or no tick would come again.
    game.pc.out8(ports::PIC_COMMAND, ports::PIC_END_OF_INTERRUPT);
  }
}

void step_tone_sequence(game::Game& game) {
  platform::Pc& pc = game.pc;
  Tones& t = game.tones;
  if (t.tone_cursor == nullptr) return;
  t.tone_countdown = static_cast<std::uint16_t>(t.tone_countdown - 1);
  if (t.tone_countdown != 0) return;
  // The end of the array counts as the terminating zero.
  t.tone_countdown = t.tone_cursor == t.tone_end ? std::uint16_t{0} : t.tone_cursor->duration;
  if (t.tone_countdown == 0) {
    speaker_off(pc);
    t.tone_cursor = nullptr;
    t.tone_end = nullptr;
    return;
  }
  std::uint16_t divisor = t.tone_cursor->divisor;
  ++t.tone_cursor;
  if (is_silence(divisor)) {
    speaker_off(pc);
    t.tone_silenced = true;
    return;
  }
  if (t.tone_silenced) speaker_on(pc);
  t.tone_silenced = false;
  // The start's control word still holds; only the divisor changes.
  write_divisor(pc, divisor);
}

void play_tone_sequence(game::Game& game, ToneSequence sequence) {
  if (game.session.attract_mode) return;
  if (sequence.empty() || sequence.front().duration == 0) return;
  platform::Pc& pc = game.pc;
  Tones& t = game.tones;
  // The start is one indivisible step: a tick, or a key press that starts a
  // tone of its own, coming between these port writes could leave channel 2
  // with half of one divisor and half of another, and a start that began
  // first could overwrite the one that came last. With interrupts held off,
  // the sequence started last plays whole from its first pair.
  bool interrupts_were_enabled = pc.interrupts_enabled();
  pc.cli();
  speaker_on(pc);
  pc.out8(ports::PIT_CONTROL, PIT_CHANNEL_2_SQUARE_WAVE);
  write_divisor(pc, sequence.front().divisor);
  t.tone_countdown = 1;
  t.tone_end = sequence.data() + sequence.size();
  t.tone_cursor = sequence.data();
  if (interrupts_were_enabled) pc.sti();
}

namespace {

// Starts a sequence and notes it in the trace when it sounds.
void play_named(game::Game& game, ToneSequence sequence, const char* name) {
  if (game.session.attract_mode) return;
  play_tone_sequence(game, sequence);
  trace_event(game, "tone name=%s", name);
}

}  // namespace

void play_correct_tone(game::Game& game) { play_named(game, CORRECT_TONE, "CORRECT_TONE"); }

void play_wrong_tone(game::Game& game) { play_named(game, WRONG_TONE, "WRONG_TONE"); }

void play_scene_jingle(game::Game& game) {
  if (game.session.death_scene_active) {
    play_named(game, DEATH_JINGLE, "DEATH_JINGLE");
  } else {
    play_named(game, SCENE_JINGLE, "SCENE_JINGLE");
  }
}

}  // namespace flipbook::sound
