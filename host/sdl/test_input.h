// A test's hand in the player: gamepads plugged in, moved and pulled out,
// and files dropped onto the window, where no real controller or file
// manager can reach (tests run on a virtual X display).
//
// It is on only when the environment variable FLIPBOOK_TEST_INPUT names a
// file; the player then reads the lines a test appends to it, at every
// retrace (a control's next move at the next one), and does what they say
// through SDL's own paths: a virtual joystick of SDL
// (SDL_JoystickAttachVirtual), which the player sees as any other device,
// with its added and removed events, and SDL's drop events.
// That is safe to leave in the program: without the variable nothing of it
// runs, and with it a user can do nothing a gamepad and a file manager
// could not; it reads the one file named, and a line it does not know is
// said on standard error and passed over. Each line carried out is said
// on standard error with its number ("flipbook: test input 3: detach"), so
// that a test waits for it rather than for a guess of the time it takes.
//
//   attach gamepad | attach joystick   a device plugged in: a game controller
//                                      (SDL's mapping: buttons a=0 b=1 x=2 y=3 ...
//                                      dpup=11 dpdown=12 dpleft=13 dpright=14,
//                                      axes leftx=0 lefty=1), or a joystick with
//                                      2 axes, 2 buttons and a hat
//   detach                             the device plugged in last is pulled out
//   axis N VALUE | button N 0|1 | hat N MASK   the device plugged in last moves
//   drop PATH...                       the paths are dropped onto the window
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// SDL's joystick, as SDL_joystick.h declares it; this header is read by
// tests that do not see SDL's headers.
struct _SDL_Joystick;

namespace flipbook::sdl {

inline constexpr const char* TEST_INPUT_VARIABLE = "FLIPBOOK_TEST_INPUT";

class TestInput {
 public:
  // Null unless FLIPBOOK_TEST_INPUT is set.
  static std::unique_ptr<TestInput> from_environment();
  explicit TestInput(std::filesystem::path path) : path_(std::move(path)) {}
  ~TestInput();
  TestInput(const TestInput&) = delete;
  TestInput& operator=(const TestInput&) = delete;

  // Carries out the lines added to the file, as many as move different
  // controls (the player calls it once a retrace, and samples the
  // controllers after it). The window's id is the one drop events name.
  void poll(std::uint32_t window_id);

 private:
  void run(const std::string& line, std::uint32_t window_id);

  std::filesystem::path path_;
  std::uintmax_t read_ = 0;  // bytes of the file done
  std::string partial_;      // a line not ended yet
  std::size_t lines_done_ = 0;
  std::vector<_SDL_Joystick*> attached_;
};

}  // namespace flipbook::sdl
