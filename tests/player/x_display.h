// A virtual X display for tests of the real window: an Xvfb server, the
// programs that drive it (xdotool, ImageMagick's import) and a child process
// run against it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/png_image.h"

namespace flipbook::player_test {

// Runs a program to its end with extra environment variables; its exit code
// (-1 when it could not run or was killed) and what it wrote to stdout and
// stderr.
struct RunResult {
  int exit_code = -1;
  std::string output;
};
RunResult run_program(const std::vector<std::string>& args, const std::vector<std::string>& env = {});

// A child process that runs on while the test works; killed at the end if
// it has not ended.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts `args` in `cwd` with extra environment variables, its stdout and
  // stderr going to `log`.
  bool start(const std::vector<std::string>& args, const std::vector<std::string>& env,
             const std::filesystem::path& cwd, const std::filesystem::path& log);
  bool running();
  // Waits for the end; its exit code, or nothing on time-out (or a signal).
  std::optional<int> wait(std::chrono::milliseconds timeout);
  void kill_now();
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
  int status_ = 0;
};

class XServer {
 public:
  XServer() = default;
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // Starts Xvfb on a free display with one screen of `screen` (Xvfb's
  // WxHxD); an error message when it cannot. No window manager runs there.
  std::string start(const std::string& screen = "1280x1024x24");
  // "DISPLAY=:N", for the environment of the programs run against it.
  std::string display_variable() const { return "DISPLAY=:" + std::to_string(display_); }

  // The id of the first visible window with this exact name, if there is one.
  std::optional<std::string> find_window(const std::string& name) const;
  // A screenshot of a window (its contents, without decoration).
  common::PngReadResult screenshot(const std::string& window, const std::filesystem::path& file) const;
  // Gives a window the keyboard focus and types keys into it (xdotool names).
  bool type_keys(const std::string& window, const std::vector<std::string>& keys) const;
  // Presses keys and holds them (xdotool keydown), or lets them go (keyup).
  bool hold_keys(const std::string& window, const std::vector<std::string>& keys, bool down) const;
  // Asks a window to close, as a window manager's close button does (the
  // WM_DELETE_WINDOW message).
  std::string close_window(const std::string& window) const;

 private:
  ChildProcess server_;
  std::filesystem::path log_;  // Xvfb's messages; kept only when it would not start
  int display_ = -1;
};

}  // namespace flipbook::player_test
