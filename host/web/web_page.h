// What the browser host asks of the page around it: every call the C++ host
// makes into JavaScript goes through here, to the object the page hands the
// module as Module.page (host/web/flipbook_page.js says what each does).
//
// Two calls give the page control back while the game runs: the program's
// wait loops stay as they are, and the host's retrace hook calls one of
// these; ASYNCIFY unwinds the WebAssembly stack, the page's event loop runs
// (keys, frames, audio), and the program goes on where it was.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace flipbook::web {

// The page's clock, in milliseconds (performance.now()).
double wall_ms();

// Waits until the page's clock reaches `until_ms`, or a little after (the
// page's timers are late by a millisecond or more); while the tab is hidden,
// until it shows again: the game waits with it.
void wait_for_wall_ms(double until_ms);
// Gives the page's event loop one turn (the fast mode's runs, so that the
// page stays responsive).
void yield_to_page();

// The picture on screen, `width` x `height` pixels of RGBA; its screen hash
// (as the screen log writes it) and the virtual time it was shown at, which
// the page keeps for whoever watches it (tests).
void present_picture(std::span<const std::uint8_t> rgba, int width, int height, const std::string& hash,
                     double seconds);
// The speaker's samples from sample `first` on (counted from power-on),
// -1 to 1, at SAMPLE_RATE_HZ.
void play_samples(std::uint64_t first, std::span<const float> samples);
// The speaker's events since the last call, each as three numbers (clock,
// divisor, bits: 1 gate, 2 speaker, 4 counting, 8 restart), and the clock the
// machine has run to: the page's audio thread renders them itself (once the
// page has asked for them with the option sound_events). `begin` starts the
// audio thread's synthesiser afresh: the first event is the speaker's state.
void speaker_events(std::span<const double> events, std::uint64_t progress, bool begin);
// A key taken at the page's time `key_ms` made a tone whose first sample is
// `sample` (with sound_events: whose event is at `sample`, a clock): the page
// measures when it is heard.
void follow_key_tone(double key_ms, std::uint64_t sample);

// The virtual time now, told a few times a second while the game plays.
void show_time(double seconds);
// Drive A: holds disk `inserted` (0 for none) of `count`; a prompt asks for
// disk `prompted` (0 for none).
void show_drive(int inserted, int prompted, int count);
// What the page shows while the game runs: "playing" and what it plays.
void show_playing(const std::string& what, bool floppy, bool joystick);

// The run has ended: at the stop time or with the program's return to DOS.
struct RunEnd {
  bool returned_to_dos = false;
  int exit_code = 0;
  double seconds = 0.0;       // virtual time at the end
  double wall_seconds = 0.0;  // from power-on to the end
  const std::string* screen_log = nullptr;
  const std::string* trace = nullptr;
  const std::string* problems = nullptr;  // a recording that is not whole, one line each
};
void finish(const RunEnd& end);
// The run cannot start or go on: the message, one line or more.
void fail(const std::string& message);

// The first gamepad, as the Gamepad API reads it now.
struct GamepadReading {
  bool connected = false;
  double axis_x = 0.0;  // -1 left to 1 right
  double axis_y = 0.0;  // -1 up to 1 down
  bool dpad_up = false;
  bool dpad_down = false;
  bool dpad_left = false;
  bool dpad_right = false;
  bool button_1 = false;
  bool button_2 = false;
};
GamepadReading read_gamepad();

inline constexpr std::uint32_t SAMPLE_RATE_HZ = 48'000;

}  // namespace flipbook::web
