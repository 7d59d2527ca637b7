// The virtual PC's clock, interrupt controller, timer, keyboard controller,
// game port and speaker.
#include "platform/pc.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/ports.h"

namespace flipbook::platform {

namespace {

namespace ports = platform::ports;

}  // namespace

// DOS's own critical-error handler stand-in: fails the call.
class DosCriticalErrorHandler final : public InterruptHandler {
 public:
  void run(Pc&, InterruptRegisters& regs) override { regs.al = 3; }
};

Pc::Pc(PcConfig config) : config_(config), costs_fx_(config_.costs) {
  // EGA 200-line modes run the monitor at 60 Hz with 262 lines a frame, 16 of
  // them in vertical retrace; VGA's 70 Hz mode has 449 lines, 2 in retrace.
  if (config_.refresh == RefreshRate::ega_60hz) {
    frame_period_fx_ = static_cast<std::uint64_t>(static_cast<double>(PIT_HZ) * FX_ONE / 60.0);
    retrace_length_fx_ = frame_period_fx_ * 16 / 262;
  } else {
    frame_period_fx_ = static_cast<std::uint64_t>(static_cast<double>(PIT_HZ) * FX_ONE / 70.086);
    retrace_length_fx_ = frame_period_fx_ * 2 / 449;
  }
  next_retrace_start_fx_ = frame_period_fx_;

  dos_critical_error_ = std::make_unique<DosCriticalErrorHandler>();
  vectors_[BiosTimerHandler::VECTOR] = &bios_timer_;
  vectors_[BiosKeyboard::VECTOR] = &bios_keyboard_;
  vectors_[0x24] = dos_critical_error_.get();

  // Power-on state: the text mode DOS leaves.
  bios_set_mode(0x03);
  time_fx_ = 0;
}

Pc::~Pc() = default;

// ---- Time and events ------------------------------------------------------

void Pc::set_alarm(std::uint64_t clock) {
  alarm_set_ = true;
  alarm_fx_ = clock << 16;
}

void Pc::charge_ns(std::uint64_t ns) { advance_fx(ns_to_fx(ns)); }

void Pc::delay_loop(std::uint32_t turns) {
  std::uint64_t n = turns == 0 ? 65'536 : turns;
  advance_fx(costs_fx_.loop_turn * n);
}

// Retraces start at every whole frame period from the first (the start at
// time 0 does not count) and last retrace_length_fx_. Once the events due have
// run, the last retrace that started is the one retrace_end_fx_ belongs to.
bool Pc::in_retrace() const {
  if (time_fx_ < next_retrace_start_fx_) return time_fx_ < retrace_end_fx_;
  // A start that is due and has not run yet. The events due run before the
  // status port is read, but the answer stays right without them.
  std::uint64_t phase = time_fx_ % frame_period_fx_;
  return time_fx_ >= frame_period_fx_ && phase < retrace_length_fx_;
}

std::uint64_t Pc::next_event_fx() const {
  std::uint64_t next = std::min(timer_.next_channel_0_end_fx(), next_retrace_start_fx_);
  // The end of the retrace under way. (With a start due, next already lies
  // at or before it.)
  if (time_fx_ < retrace_end_fx_) next = std::min(next, retrace_end_fx_);
  if (alarm_set_) next = std::min(next, std::max(alarm_fx_, time_fx_));
  next = std::min(next, std::max(keyboard_.next_arrival_fx(), time_fx_));
  return next;
}

void Pc::check_power() {
  if (powered_off_) throw PowerOff{};
}

void Pc::run_due_events() {
  for (;;) {
    bool any = false;
    if (time_fx_ >= next_retrace_start_fx_) {
      any = true;
      retrace_end_fx_ = next_retrace_start_fx_ + retrace_length_fx_;
      next_retrace_start_fx_ += frame_period_fx_;
      ++retrace_count_;
      // The CRTC takes a new start address at the start of vertical retrace.
      std::uint16_t start = static_cast<std::uint16_t>((crtc_[ports::CRTC_START_ADDRESS_HIGH] << 8) |
                                                       crtc_[ports::CRTC_START_ADDRESS_LOW]);
      if (start != latched_start_) {
        latched_start_ = start;
        touch_screen();
      }
      if (hooks_ != nullptr) hooks_->on_retrace(*this);
    }
    if (time_fx_ >= timer_.next_channel_0_end_fx()) {
      any = true;
      timer_.channel_0_ended();
      pic_.raise(InterruptController::TIMER_LINE);
    }
    if (alarm_set_ && time_fx_ >= alarm_fx_) {
      any = true;
      alarm_set_ = false;
      if (hooks_ != nullptr) hooks_->on_alarm(*this);
    }
    if (time_fx_ >= keyboard_.next_arrival_fx()) {
      any = true;
      keyboard_.arrive(time_fx_);
      pic_.raise(InterruptController::KEYBOARD_LINE);
    }
    if (!any) return;
  }
}

void Pc::advance_fx(std::uint64_t cost_fx) {
  check_power();
  std::uint64_t target = time_fx_ + cost_fx;
  for (;;) {
    std::uint64_t next = next_event_fx();
    if (next > target) break;
    time_fx_ = std::max(time_fx_, next);
    run_due_events();
    std::uint64_t before = time_fx_;
    deliver_interrupts();
    // Time spent in interrupt handlers comes on top of the work being charged.
    target += time_fx_ - before;
    check_power();
  }
  time_fx_ = std::max(time_fx_, target);
}

void Pc::idle() {
  check_power();
  std::uint64_t next = next_event_fx();
  if (next <= time_fx_) {
    run_due_events();
    deliver_interrupts();
    advance_fx(costs_fx_.instruction);
    return;
  }
  advance_fx(next - time_fx_);
}

// ---- Interrupt controller -----------------------------------------------

void Pc::sti() {
  interrupts_enabled_ = true;
  deliver_interrupts();
}

void Pc::deliver_interrupts() {
  while (interrupts_enabled_) {
    const int line = pic_.acknowledge();
    if (line == InterruptController::NO_LINE) return;
    InterruptHandler* handler = vectors_[static_cast<std::size_t>(InterruptController::FIRST_VECTOR + line)];
    interrupts_enabled_ = false;  // the CPU clears IF on entry; IRET restores it
    if (handler != nullptr) {
      InterruptRegisters regs;
      handler->run(*this, regs);
    }
    interrupts_enabled_ = true;
  }
}

// ---- Ports ----------------------------------------------------------------

std::uint8_t Pc::in8(std::uint16_t port) {
  advance_fx(costs_fx_.port);
  switch (port) {
    case ports::PIC_COMMAND:
    case ports::PIC_MASK:
      return pic_.read(port);
    case ports::PIT_CHANNEL_0:
    case ports::PIT_CHANNEL_2:
    case ports::PIT_CONTROL:
    case ports::SYSTEM_CONTROL_B:
      return timer_.read(port, clocks());
    case ports::KEYBOARD_DATA:
      return keyboard_.read_data();
    case ports::GAME_PORT:
      return game_port_.read(time_fx_);
    case ports::SEQUENCER_INDEX:
      return sequencer_index_;
    case ports::SEQUENCER_DATA:
      return sequencer_index_ == 2 ? map_mask_ : 0;
    case ports::GRAPHICS_INDEX:
      return graphics_index_;
    case ports::GRAPHICS_DATA:
      return graphics_index_ == 4 ? read_map_ : 0;
    case ports::CRTC_INDEX:
      return crtc_index_;
    case ports::CRTC_DATA:
      return crtc_[crtc_index_ & 0x1F];
    case ports::INPUT_STATUS_1:
      // Bit 3: vertical retrace; bit 0: display disabled (set in retrace too).
      return in_retrace() ? 0x09 : 0x00;
    default:
      return 0xFF;
  }
}

void Pc::out8(std::uint16_t port, std::uint8_t value) {
  advance_fx(costs_fx_.port);
  if (hooks_ != nullptr) hooks_->on_port_write(port, value);
  switch (port) {
    case ports::PIC_COMMAND:
    case ports::PIC_MASK:
      if (pic_.write(port, value)) deliver_interrupts();
      break;
    case ports::PIT_CHANNEL_0:
    case ports::PIT_CHANNEL_2:
    case ports::PIT_CONTROL:
    case ports::SYSTEM_CONTROL_B:
      if (const auto speaker = timer_.write(port, value, clocks()); speaker && hooks_ != nullptr) {
        hooks_->on_speaker(*speaker);
      }
      break;
    case ports::GAME_PORT:
      game_port_.write(time_fx_);
      break;
    case ports::SEQUENCER_INDEX:
      sequencer_index_ = value;
      break;
    case ports::SEQUENCER_DATA:
      if (sequencer_index_ == 2) map_mask_ = value & 0x0F;
      break;
    case ports::GRAPHICS_INDEX:
      graphics_index_ = value;
      break;
    case ports::GRAPHICS_DATA:
      if (graphics_index_ == 4) read_map_ = value & 0x03;
      break;
    case ports::CRTC_INDEX:
      crtc_index_ = value;
      break;
    case ports::CRTC_DATA:
      crtc_[crtc_index_ & 0x1F] = value;
      break;
    default:
      break;
  }
}

}  // namespace flipbook::platform

namespace flipbook::platform {

void Pc::set_drive(int index, Drive* d) {
  if (index >= 0 && index < static_cast<int>(drives_.size())) drives_[static_cast<std::size_t>(index)] = d;
}

}  // namespace flipbook::platform
