// The virtual PC: exactly the devices and services the game uses, at the
// level the game uses them. The Pc owns them, routes in8/out8 to them by
// port, keeps the one clock and runs the events; each device keeps its own
// state and decodes its own ports, in a file of its own:
//
//   ports 20h, 21h             8259 interrupt controller       interrupt_controller.h
//   ports 40h-43h, 61h         8253 timer, speaker gate        timer.h
//   port 60h                   keyboard controller             keyboard_controller.h
//   port 201h                  game port                       game_port.h
//   ports 3C4h-3CFh, 3D4h-3DAh EGA, display memory, INT 10h    ega.h
//   INT 21h character I/O      DOS console                     dos_console.h
//   INT 21h files, INT 24h     DOS files and drives            dos_files.h
//   INT 08h, INT 09h           the BIOS's own handlers         bios.h
//
// ports.h names every port and register index. No device keeps a clock: the
// Pc charges the time of every access and passes the current time to the
// devices that need it; the DOS services charge their own work through
// Cpu (cpu.h).
//
// One 64-bit clock counts timer input clocks (1,193,182 a second) with a
// 16-bit fraction. It moves only by the work the program does (the cost
// model) and by idle(), which jumps to the next event. Events (the timer
// interrupt, vertical retrace, keyboard bytes, the host's alarm) are handled
// at safe points: every port access, every bulk operation and every idle().
// Interrupt handlers then run synchronously, nested as the interrupt
// controller allows, so every run is deterministic.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/bios.h"
#include "platform/clock.h"
#include "platform/cost_model.h"
#include "platform/cpu.h"
#include "platform/dos_console.h"
#include "platform/dos_files.h"
#include "platform/drive.h"
#include "platform/ega.h"
#include "platform/ega_colour.h"
#include "platform/game_port.h"
#include "platform/interrupt_controller.h"
#include "platform/interrupt_handler.h"
#include "platform/keyboard_controller.h"
#include "platform/speaker.h"
#include "platform/timer.h"

namespace flipbook::platform {

// What the virtual PC tells its host. All calls come from inside the
// program's run, at safe points, on the thread that runs the program.
class HostHooks {
 public:
  virtual ~HostHooks() = default;
  // At the start of every vertical retrace, after the CRTC start address has
  // been latched: the picture of the frame that begins now.
  virtual void on_retrace(Pc&) {}
  // When the clock reaches the time given to Pc::set_alarm.
  virtual void on_alarm(Pc&) {}
  // Every change of the speaker (channel 2 or the port 61h gate bits).
  virtual void on_speaker(const SpeakerEvent&) {}
  // Every OUT, and every palette load through the BIOS, in program order
  // (for tests and traces that check the order of register writes).
  virtual void on_port_write(std::uint16_t /*port*/, std::uint8_t /*value*/) {}
  virtual void on_bios_palette(const Palette&) {}
};

// Thrown out of the program's run when the host switches the PC off
// (Pc::power_off); the host catches it where it started the program. It is
// thrown at most once per run.
struct PowerOff {};

struct PcConfig {
  CostModel costs = REFERENCE_PC;
  RefreshRate refresh = RefreshRate::ega_60hz;
};

class Pc {
 public:
  explicit Pc(PcConfig config = {});
  Pc(const Pc&) = delete;
  Pc& operator=(const Pc&) = delete;

  // ---- Host side -------------------------------------------------------
  void set_hooks(HostHooks* hooks) { hooks_ = hooks; }
  // Calls on_alarm when the clock reaches `clock` (one alarm at a time; a
  // later call replaces it; an alarm in the past fires at the next safe point).
  void set_alarm(std::uint64_t clock);
  void clear_alarm() { alarm_set_ = false; }
  // From now on every safe point throws PowerOff.
  void power_off() { powered_off_ = true; }
  bool powered_off() const { return powered_off_; }

  // Keyboard: the bytes a keyboard sends, in scan code set 1. They reach port
  // 60h one at a time, at most one a millisecond, each when the one before
  // has been read.
  bool push_key_byte(std::uint8_t byte) { return keyboard_.push(byte); }
  std::size_t key_bytes_waiting() const { return keyboard_.bytes_waiting(); }
  // Game port: stick position -1 (left/up) to 1 (right/down); buttons 0 and 1.
  void set_joystick_connected(bool connected) { game_port_.set_connected(connected); }
  void set_stick(double x, double y) { game_port_.set_stick(x, y); }
  void set_button(int button, bool pressed) { game_port_.set_button(button, pressed); }

  // Drives: 0 = A:, 1 = B:, 2 = C:. The PC does not own them.
  void set_drive(int drive, Drive* d) { files_.set_drive(drive, d); }
  Drive* drive(int index) const { return files_.drive(index); }
  void set_current_drive(int drive) { files_.set_current_drive(drive); }

  void capture_screen(ScreenCapture& out) const;
  // In graphics mode, what capture_screen gives as display memory holds it
  // (Ega::capture_planes); false in text mode, where `out` holds only the
  // mode, start and palette.
  bool capture_planes(PlaneCapture& out) const {
    ega_.capture_planes(out);
    return out.mode == VideoMode::graphics_320x200;
  }
  // Counts that change whenever what capture_screen would give may have
  // changed: the mode, the palette, the latched start, the text page, or
  // display memory among the 8,000 bytes the display shows from the latched
  // start (in graphics mode). Writes to a page the display does not show
  // leave it alone.
  std::uint64_t screen_generation() const { return ega_.screen_generation(); }

  // ---- Time ------------------------------------------------------------
  std::uint64_t clocks() const { return time_fx_ >> 16; }
  double seconds() const { return static_cast<double>(time_fx_) / (65536.0 * PIT_HZ); }
  // Charges work to the clock and runs whatever falls due meanwhile.
  void charge_ns(std::uint64_t ns);
  void charge_port_access() { advance_fx(costs_fx_.port); }
  void charge_memory_bytes(std::size_t n) { advance_fx(costs_fx_.memory_byte * n); }
  void charge_decode_bytes(std::size_t n) { advance_fx(costs_fx_.decode_byte * n); }
  void charge_video_bytes(std::size_t n) { advance_fx(costs_fx_.video_byte * n); }
  void charge_instructions(std::size_t n) { advance_fx(costs_fx_.instruction * n); }
  // A delay loop of n turns (n = 0 means 65,536, as LOOP does with CX = 0).
  void delay_loop(std::uint32_t turns);
  // One turn of a busy-wait whose condition changes only through an event:
  // jumps to the next event and runs it.
  void idle();
  const CostModel& costs() const { return config_.costs; }
  std::uint64_t frame_period_clocks() const { return ega_.frame_period_fx() >> 16; }

  // ---- CPU flags and interrupts ------------------------------------------
  void cli() { interrupts_enabled_ = false; }
  void sti();
  bool interrupts_enabled() const { return interrupts_enabled_; }

  // ---- Ports -------------------------------------------------------------
  std::uint8_t in8(std::uint16_t port);
  void out8(std::uint16_t port, std::uint8_t value);

  // ---- Display memory (segment A000h) --------------------------------------
  // CPU writes reach every plane selected in the Sequencer Map Mask; reads
  // return the plane chosen by the Graphics Controller Read Map Select.
  void vram_write(std::uint16_t offset, std::uint8_t value);
  std::uint8_t vram_read(std::uint16_t offset);
  void vram_write_block(std::uint16_t offset, std::span<const std::uint8_t> bytes);
  // `rows` rows of `row_bytes` bytes, row k from source[k x source_stride] to
  // offset + k x destination_stride: the same as one vram_write_block call a
  // row, in order (each row copied, then charged, so that whatever runs
  // between two rows sees what the row-by-row copy leaves), with less work
  // around each row. Rows that would reach past the end of `source` are not
  // written.
  void vram_write_rows(std::uint16_t offset, std::uint16_t destination_stride, std::span<const std::uint8_t> source,
                       std::size_t source_stride, std::size_t row_bytes, std::size_t rows);
  void vram_read_block(std::uint16_t offset, std::span<std::uint8_t> out);
  // Direct look at a plane, for hosts and tests (no cost, no side effect).
  std::span<const std::uint8_t, VIDEO_PLANE_SIZE> plane(int p) const { return ega_.plane(p); }

  // ---- BIOS ----------------------------------------------------------------
  // INT 10h AH=00h.
  void bios_set_mode(std::uint8_t mode);
  // INT 10h AX=1002h: all 16 palette registers and the overscan register.
  void bios_set_palette(const Palette& palette);
  // Words of the BIOS data area (segment 40h): 63h holds the CRTC base.
  std::uint16_t bios_data_word(std::uint16_t offset) const;
  VideoMode video_mode() const { return ega_.mode(); }
  const Palette& palette_registers() const { return ega_.palette_registers(); }
  std::uint16_t latched_start_address() const { return ega_.latched_start_address(); }

  // ---- Interrupt vectors (the vector table; DOS 25h/35h) ----------------------
  InterruptHandler* get_vector(std::uint8_t vector) const { return vectors_[vector]; }
  void set_vector(std::uint8_t vector, InterruptHandler* handler) { vectors_[vector] = handler; }

  // ---- DOS (INT 21h) -----------------------------------------------------
  // File calls (DosFiles) and console calls (DosConsole).
  using DosResult = platform::DosResult;
  DosResult dos_open(std::string_view name, std::uint8_t access_mode) { return files_.open(name, access_mode); }
  DosResult dos_read(std::uint16_t handle, std::span<std::uint8_t> out) { return files_.read(handle, out); }
  DosResult dos_seek(std::uint16_t handle, std::uint32_t offset) { return files_.seek(handle, offset); }
  DosResult dos_close(std::uint16_t handle) { return files_.close(handle); }
  std::uint8_t dos_current_drive() const { return files_.current_drive(); }
  void dos_set_dta(std::span<std::uint8_t> dta) { files_.set_dta(dta); }
  DosResult dos_find_first(std::string_view pattern, std::uint8_t attributes) {
    return files_.find_first(pattern, attributes);
  }
  void dos_display_char(char c) { console_.display_char(c); }                    // 02h
  void dos_display_string(std::string_view s) { console_.display_string(s); }    // 09h: up to, not including, '$'
  std::uint8_t dos_read_char_no_echo() { return console_.read_char_no_echo(); }  // 08h
  // True when a key waits in the BIOS keyboard buffer (INT 16h AH=01h).
  bool bios_key_waiting() const { return bios_keyboard_.key_waiting(); }

  // Console text in text mode (hosts draw it; tests read it).
  std::uint16_t text_cell(int row, int column) const { return console_.text_cell(row, column); }

  // Counts for hosts and tests.
  std::uint64_t retrace_count() const { return ega_.retrace_count(); }

 private:
  // Charges work to the clock. When nothing falls due before it ends, only
  // the clock moves; otherwise advance_through_events_fx runs what falls due.
  void advance_fx(std::uint64_t cost_fx) {
    if (!powered_off_ && time_fx_ + cost_fx < next_event_fx()) {
      time_fx_ += cost_fx;
      return;
    }
    advance_through_events_fx(cost_fx);
  }
  void advance_through_events_fx(std::uint64_t cost_fx);
  void run_due_events();
  // The first of the events to come: the timer's end of count, the start or
  // end of a retrace, the host's alarm, a keyboard byte's arrival.
  std::uint64_t next_event_fx() const {
    std::uint64_t next = std::min(timer_.next_channel_0_end_fx(), ega_.next_retrace_start_fx());
    // The end of the retrace under way. (With a start due, next already lies
    // at or before it.)
    if (time_fx_ < ega_.retrace_end_fx()) next = std::min(next, ega_.retrace_end_fx());
    if (alarm_set_) next = std::min(next, std::max(alarm_fx_, time_fx_));
    return std::min(next, std::max(keyboard_.next_arrival_fx(), time_fx_));
  }
  void deliver_interrupts();
  void check_power();

  PcConfig config_;
  HostHooks* hooks_ = nullptr;
  bool powered_off_ = false;

  // Clock, fixed point: clocks << 16.
  std::uint64_t time_fx_ = 0;
  CostsFx costs_fx_;
  bool alarm_set_ = false;
  std::uint64_t alarm_fx_ = 0;

  // The CPU's interrupt flag and vector table, and the interrupt controller.
  bool interrupts_enabled_ = true;
  std::array<InterruptHandler*, 256> vectors_{};
  InterruptController pic_;

  // The devices on the ports.
  Timer timer_;
  KeyboardController keyboard_;
  GamePort game_port_;
  Ega ega_;

  // The system's own handlers, in place before the program hooks anything.
  BiosTimerHandler bios_timer_;
  BiosKeyboard bios_keyboard_;

  // What the DOS services may ask of the PC, and the services.
  class Services final : public Cpu {
   public:
    explicit Services(Pc& pc) : pc_(pc) {}
    void charge_fx(std::uint64_t cost_fx) override { pc_.advance_fx(cost_fx); }
    void idle() override { pc_.idle(); }
    void call_interrupt(std::uint8_t vector, InterruptRegisters& regs) override;

   private:
    Pc& pc_;
  };
  Services services_{*this};
  DosConsole console_{services_, costs_fx_, ega_, bios_keyboard_};
  DosFiles files_{services_, costs_fx_};
  DosCriticalErrorHandler dos_critical_error_;
};

}  // namespace flipbook::platform
