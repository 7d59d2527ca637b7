/*
 * Hands the host's pictures, sound, status and results to the JavaScript object Module.page, and
 * brings clock and gamepad readings back. Each public function turns its C++ arguments into what
 * an EM_JS function can take, numbers and addresses in the module's memory; the JavaScript body
 * rebuilds array views, strings and booleans from them and calls the page. Nothing is kept here
 * between calls, but Module.page must be set before any of them except the clock is used.
 */
#include "web/web_page.h"

#include <emscripten.h>

// The JavaScript side of each call: Module.page is the object the page
// made this module with (flipbook_page.js, makePageAdapter).

// clang-format off
EM_JS(double, js_wall_ms, (), { return performance.now(); });

// The await suspends the C++ stack through Asyncify, so callers see an ordinary blocking call
// while the page's event loop runs. Asyncify holds one suspended stack at a time, so an event
// handler must not start another suspending call meanwhile.
EM_ASYNC_JS(void, js_wait_for_wall_ms, (double until_ms), { await Module.page.waitUntil(until_ms); });

EM_ASYNC_JS(void, js_yield_to_page, (), { await Module.page.yieldTurn(); });

// The picture arrives as a view of the module's memory, not a copy, so it holds these pixels only
// until the C++ side reuses the buffer. Its length comes from the sizes alone: 320 x 200 makes
// 256,000 bytes, which `rgba` has to hold.
EM_JS(void, js_present_picture, (const std::uint8_t* rgba, int width, int height, const char* hash, double seconds), {
  Module.page.presentPicture(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height, UTF8ToString(hash),
                             seconds);
});

// HEAPF32 is indexed by floats, not bytes, hence the shift: address 4096 becomes index 1024.
EM_JS(void, js_play_samples, (double first, const float* samples, int count), {
  Module.page.playSamples(first, HEAPF32.subarray(samples >> 2, (samples >> 2) + count));
});

EM_JS(void, js_speaker_events, (const double* events, int count, double progress, int begin), {
  Module.page.speakerEvents(HEAPF64.subarray(events >> 3, (events >> 3) + count), progress, begin != 0);
});

EM_JS(void, js_follow_key_tone, (double key_ms, double sample), { Module.page.followKeyTone(key_ms, sample); });

EM_JS(void, js_show_time, (double seconds), { Module.page.showTime(seconds); });

EM_JS(void, js_show_drive, (int inserted, int prompted, int count), {
  Module.page.showDrive(inserted, prompted, count);
});

EM_JS(void, js_show_playing, (const char* what, int floppy, int joystick), {
  Module.page.showPlaying(UTF8ToString(what), floppy != 0, joystick != 0);
});

EM_JS(void, js_finish, (int returned_to_dos, int exit_code, double seconds, double wall_seconds,
                        const char* screen_log, const char* trace, const char* problems), {
  Module.page.finish({
    returnedToDos: returned_to_dos != 0,
    exitCode: exit_code,
    seconds: seconds,
    wallSeconds: wall_seconds,
    screenLog: UTF8ToString(screen_log),
    trace: UTF8ToString(trace),
    problems: UTF8ToString(problems),
  });
});

EM_JS(void, js_fail, (const char* message), { Module.page.fail(UTF8ToString(message)); });

// Fills nine doubles at `out` in the order read_gamepad unpacks them, so both lists must change
// together. Number() turns a boolean into 1 or 0.
EM_JS(void, js_read_gamepad, (double* out), {
  const pad = Module.page.readGamepad();
  const values = pad ? [1, pad.x, pad.y, pad.up, pad.down, pad.left, pad.right, pad.button1, pad.button2]
                     : [0, 0, 0, 0, 0, 0, 0, 0, 0];
  for (let i = 0; i < values.length; ++i) HEAPF64[(out >> 3) + i] = Number(values[i]);
});
// clang-format on

namespace flipbook::web {

double wall_ms() { return js_wall_ms(); }

void wait_for_wall_ms(double until_ms) { js_wait_for_wall_ms(until_ms); }

void yield_to_page() { js_yield_to_page(); }

void present_picture(std::span<const std::uint8_t> rgba, int width, int height, const std::string& hash,
                     double seconds) {
  js_present_picture(rgba.data(), width, height, hash.c_str(), seconds);
}

void play_samples(std::uint64_t first, std::span<const float> samples) {
  js_play_samples(static_cast<double>(first), samples.data(), static_cast<int>(samples.size()));
}

// The count passed on is of numbers, not events: two events of three numbers cross as 6.
void speaker_events(std::span<const double> events, std::uint64_t progress, bool begin) {
  js_speaker_events(events.data(), static_cast<int>(events.size()), static_cast<double>(progress), begin ? 1 : 0);
}

void follow_key_tone(double key_ms, std::uint64_t sample) { js_follow_key_tone(key_ms, static_cast<double>(sample)); }

void show_time(double seconds) { js_show_time(seconds); }

void show_drive(int inserted, int prompted, int count) { js_show_drive(inserted, prompted, count); }

void show_playing(const std::string& what, bool floppy, bool joystick) {
  js_show_playing(what.c_str(), floppy ? 1 : 0, joystick ? 1 : 0);
}

void finish(const RunEnd& end) {
  // Takes the place of a null report, and lives until the function returns so that its c_str()
  // stays valid while js_finish copies the text.
  const std::string none;
  js_finish(end.returned_to_dos ? 1 : 0, end.exit_code, end.seconds, end.wall_seconds,
            (end.screen_log != nullptr ? *end.screen_log : none).c_str(),
            (end.trace != nullptr ? *end.trace : none).c_str(),
            (end.problems != nullptr ? *end.problems : none).c_str());
}

void fail(const std::string& message) { js_fail(message.c_str()); }

GamepadReading read_gamepad() {
  double values[9] = {};
  js_read_gamepad(values);
  GamepadReading pad;
  pad.connected = values[0] != 0.0;
  pad.axis_x = values[1];
  pad.axis_y = values[2];
  pad.dpad_up = values[3] != 0.0;
  pad.dpad_down = values[4] != 0.0;
  pad.dpad_left = values[5] != 0.0;
  pad.dpad_right = values[6] != 0.0;
  pad.button_1 = values[7] != 0.0;
  pad.button_2 = values[8] != 0.0;
  return pad;
}

}  // namespace flipbook::web
