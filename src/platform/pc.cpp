// The virtual PC: the clock and its events, interrupt delivery, the routing
// of ports to the devices, and display memory and the BIOS video services
// with their costs.
#include "platform/pc.h"

#include <algorithm>

#include "platform/ports.h"

namespace flipbook::platform {

namespace {

namespace ports = platform::ports;

// The device that decodes each port.
enum class PortDevice : std::uint8_t { none, interrupt_controller, timer, keyboard_controller, game_port, ega };

constexpr PortDevice device_at(std::uint16_t port) {
  switch (port) {
    case ports::PIC_COMMAND:
    case ports::PIC_MASK:
      return PortDevice::interrupt_controller;
    case ports::PIT_CHANNEL_0:
    case ports::PIT_CHANNEL_2:
    case ports::PIT_CONTROL:
    case ports::SYSTEM_CONTROL_B:
      return PortDevice::timer;
    case ports::KEYBOARD_DATA:
      return PortDevice::keyboard_controller;
    case ports::GAME_PORT:
      return PortDevice::game_port;
    case ports::SEQUENCER_INDEX:
    case ports::SEQUENCER_DATA:
    case ports::GRAPHICS_INDEX:
    case ports::GRAPHICS_DATA:
    case ports::CRTC_INDEX:
    case ports::CRTC_DATA:
    case ports::INPUT_STATUS_1:
      return PortDevice::ega;
    default:
      return PortDevice::none;
  }
}

}  // namespace

Pc::Pc(PcConfig config) : config_(config), costs_fx_(config_.costs), ega_(config_.refresh) {
  vectors_[BiosTimerHandler::VECTOR] = &bios_timer_;
  vectors_[BiosKeyboard::VECTOR] = &bios_keyboard_;
  vectors_[DosCriticalErrorHandler::VECTOR] = &dos_critical_error_;

  // Power-on state: the text mode DOS leaves.
  bios_set_mode(static_cast<std::uint8_t>(VideoMode::text_80x25));
  time_fx_ = 0;
}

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

void Pc::check_power() {
  if (powered_off_) throw PowerOff{};
}

void Pc::run_due_events() {
  for (;;) {
    bool any = false;
    if (time_fx_ >= ega_.next_retrace_start_fx()) {
      any = true;
      ega_.start_retrace();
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

// The work of advance_fx when an event falls due before it ends (or the PC
// is off): each event runs at its time, and the handlers' own time comes on
// top of the work.
void Pc::advance_through_events_fx(std::uint64_t cost_fx) {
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

// ---- Interrupts: the CPU's side ------------------------------------------------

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
  switch (device_at(port)) {
    case PortDevice::interrupt_controller:
      return pic_.read(port);
    case PortDevice::timer:
      return timer_.read(port, clocks());
    case PortDevice::keyboard_controller:
      return keyboard_.read_data();
    case PortDevice::game_port:
      return game_port_.read(time_fx_);
    case PortDevice::ega:
      return ega_.read(port, time_fx_);
    case PortDevice::none:
      break;
  }
  return 0xFF;  // nothing drives the bus
}

void Pc::out8(std::uint16_t port, std::uint8_t value) {
  advance_fx(costs_fx_.port);
  if (hooks_ != nullptr) hooks_->on_port_write(port, value);
  switch (device_at(port)) {
    case PortDevice::interrupt_controller:
      if (pic_.write(port, value)) deliver_interrupts();
      break;
    case PortDevice::timer:
      if (const auto speaker = timer_.write(port, value, clocks()); speaker && hooks_ != nullptr) {
        hooks_->on_speaker(*speaker);
      }
      break;
    case PortDevice::keyboard_controller:
      break;  // the program sends the keyboard nothing
    case PortDevice::game_port:
      game_port_.write(time_fx_);
      break;
    case PortDevice::ega:
      ega_.write(port, value);
      break;
    case PortDevice::none:
      break;
  }
}

// ---- Display memory and the BIOS ---------------------------------------------

void Pc::vram_write(std::uint16_t offset, std::uint8_t value) {
  advance_fx(costs_fx_.video_byte);
  ega_.write_byte(offset, value);
}

std::uint8_t Pc::vram_read(std::uint16_t offset) {
  advance_fx(costs_fx_.video_byte);
  return ega_.read_byte(offset);
}

void Pc::vram_write_block(std::uint16_t offset, std::span<const std::uint8_t> bytes) {
  ega_.write_block(offset, bytes);
  advance_fx(costs_fx_.video_byte * bytes.size());
}

void Pc::vram_write_rows(std::uint16_t offset, std::uint16_t destination_stride, std::span<const std::uint8_t> source,
                         std::size_t source_stride, std::size_t row_bytes, std::size_t rows) {
  // Rows that would reach past the end of `source` are not written.
  if (source.size() < row_bytes) return;
  if (source_stride != 0) rows = std::min(rows, (source.size() - row_bytes) / source_stride + 1);
  const std::uint64_t row_cost_fx = costs_fx_.video_byte * row_bytes;
  // Rows [from, to) as vram_write_block writes them, without the charge.
  const std::uint8_t* const data = source.data();
  auto copy_rows = [this, data, offset, destination_stride, source_stride, row_bytes](std::size_t from,
                                                                                      std::size_t to) {
    ega_.write_rows(offset, destination_stride, data, source_stride, row_bytes, from, to);
  };
  // Until the clock reaches `quiet`, the next event, a charge only moves the
  // clock: advance_fx would find nothing due and add the cost. So the rows
  // whose charges all end before it go in one piece, charged together (the
  // same sum); the row whose charge reaches an event goes alone through
  // advance_fx, which runs the event after the row's copy, as a block write
  // would. Nothing but the clock changes unless an event runs, and then
  // `quiet` is found again (the Map Mask included: an interrupt between two
  // rows may change it).
  std::uint64_t quiet = next_event_fx();
  std::size_t row = 0;
  while (row < rows) {
    std::size_t quiet_rows = rows - row;
    if (powered_off_ || time_fx_ + row_cost_fx >= quiet) {
      quiet_rows = 0;
    } else if (row_cost_fx != 0) {
      // The k with time_fx_ + k x row_cost_fx < quiet.
      quiet_rows = std::min<std::uint64_t>(quiet_rows, (quiet - time_fx_ - 1) / row_cost_fx);
    }
    if (quiet_rows > 0) {
      copy_rows(row, row + quiet_rows);
      time_fx_ += row_cost_fx * quiet_rows;
      row += quiet_rows;
      continue;
    }
    copy_rows(row, row + 1);
    advance_fx(row_cost_fx);
    quiet = next_event_fx();
    ++row;
  }
}

void Pc::vram_read_block(std::uint16_t offset, std::span<std::uint8_t> out) {
  ega_.read_block(offset, out);
  advance_fx(costs_fx_.video_byte * out.size());
}

void Pc::bios_set_mode(std::uint8_t mode) {
  ega_.set_mode(mode);
  console_.mode_set();
  advance_fx(costs_fx_.bios_call);
}

void Pc::bios_set_palette(const Palette& palette) {
  ega_.set_palette(palette);
  if (hooks_ != nullptr) hooks_->on_bios_palette(ega_.palette_registers());
  advance_fx(costs_fx_.bios_call);
}

std::uint16_t Pc::bios_data_word(std::uint16_t offset) const {
  switch (offset) {
    case ports::BIOS_DATA_CRTC_BASE:
      return ports::CRTC_INDEX;  // a colour adapter
    case ports::BIOS_DATA_TICKS_LOW:
      return static_cast<std::uint16_t>(bios_timer_.ticks());
    case ports::BIOS_DATA_TICKS_HIGH:
      return static_cast<std::uint16_t>(bios_timer_.ticks() >> 16);
    default:
      return 0;
  }
}

void Pc::capture_screen(ScreenCapture& out) const {
  ega_.capture(out);
  console_.capture(out);
}

void Pc::Services::call_interrupt(std::uint8_t vector, InterruptRegisters& regs) {
  if (InterruptHandler* handler = pc_.vectors_[vector]; handler != nullptr) handler->run(pc_, regs);
}

}  // namespace flipbook::platform
