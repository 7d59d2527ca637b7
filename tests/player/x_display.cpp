/*
 * Starts programs for tests and drives a private X display with them. Short tools go through
 * run_program, which blocks until they end and collects their output, while the X server runs on
 * as a ChildProcess that is polled, waited for and killed. XServer::start has to succeed first:
 * the display number it stores is what the later tool calls get through DISPLAY and what
 * close_window connects to. The window id that find_window returns is the string the screenshot,
 * key and close calls take.
 */
#include "x_display.h"

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace flipbook::player_test {

namespace {

// The environment of this process with `extra` (NAME=VALUE) put over it.
std::vector<std::string> environment_with(const std::vector<std::string>& extra) {
  // An inherited entry is dropped when `extra` has the same name: DISPLAY=:0 here and DISPLAY=:5
  // in `extra` leave only DISPLAY=:5.
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const std::string& x : extra) replaced = replaced || x.substr(0, x.find('=')) == name;
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// The pointers lead into `strings`, which must stay alive and unchanged until the exec or spawn
// has used them. The null pointer at the end marks the end of the array for those calls.
std::vector<char*> c_strings(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

int exit_code_of(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace

RunResult run_program(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  RunResult result;
  int out[2];
  if (pipe(out) != 0) return result;
  posix_spawn_file_actions_t actions;
  // The child carries these out in order before the program starts. Stdout and stderr share one
  // pipe, so `output` holds both in the order they were written.
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
  std::vector<std::string> argv_strings = args;
  std::vector<std::string> env_strings = environment_with(env);
  auto argv = c_strings(argv_strings);
  auto envp = c_strings(env_strings);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The pipe reports its end only when no write end is open, so the read loop below would never
  // finish if this copy stayed open.
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return result;
  }
  char buffer[4096];
  // Read to the end before waiting: a child that fills the pipe blocks until someone reads, and
  // waiting for it first would hang both.
  ssize_t n = 0;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.exit_code = exit_code_of(status);
  return result;
}

ChildProcess::~ChildProcess() { kill_now(); }

bool ChildProcess::start(const std::vector<std::string>& args, const std::vector<std::string>& env,
                         const std::filesystem::path& cwd, const std::filesystem::path& log) {
  const int log_fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (log_fd < 0) return false;
  // Built before the fork, so that the child has only system calls left to make.
  std::vector<std::string> argv_strings = args;
  std::vector<std::string> env_strings = environment_with(env);
  auto argv = c_strings(argv_strings);
  auto envp = c_strings(env_strings);
  const pid_t pid = fork();
  if (pid < 0) {
    close(log_fd);
    return false;
  }
  // The child leaves with _exit, which skips the exit handlers and buffered output copied from the
  // test program. A failed chdir or exec does not make start return false; it shows later as exit
  // code 127 from wait.
  if (pid == 0) {
    dup2(log_fd, STDOUT_FILENO);
    dup2(log_fd, STDERR_FILENO);
    if (chdir(cwd.c_str()) != 0) _exit(127);
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(log_fd);
  pid_ = pid;
  ended_ = false;
  return true;
}

// Asking also collects the child once it has ended. `ended_` then prevents another waitpid or a
// signal on a process id the system may have given away, and `status_` keeps the result for wait.
bool ChildProcess::running() {
  if (pid_ < 0 || ended_) return false;
  if (waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
  return !ended_;
}

// Polls every 20 ms and checks the child before the clock, so one that has already ended gives its
// code even with a zero timeout. A time-out leaves the child running.
std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (running()) {
    if (std::chrono::steady_clock::now() > until) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (pid_ < 0 || !WIFEXITED(status_)) return std::nullopt;
  return WEXITSTATUS(status_);
}

void ChildProcess::kill_now() {
  // SIGKILL cannot be caught or ignored, so the blocking waitpid that collects the child ends
  // soon.
  if (running()) {
    ::kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
    ended_ = true;
  }
}

XServer::~XServer() {
  if (server_.running()) {
    ::kill(server_.pid(), SIGTERM);
    // SIGTERM lets the server shut down by itself; SIGKILL follows only if it is still running
    // after five seconds.
    if (!server_.wait(std::chrono::seconds(5))) server_.kill_now();
  }
  if (display_ >= 0) {
    std::error_code ec;
    std::filesystem::remove(log_, ec);
  }
}

std::string XServer::start(const std::string& screen) {
  // Xvfb picks a free display itself and writes its number to a pipe.
  int fds[2];
  if (pipe(fds) != 0) return "no pipe for Xvfb";
  // The process id keeps the logs of test programs running at the same time apart.
  log_ = std::filesystem::temp_directory_path() / ("flipbook-xvfb-" + std::to_string(getpid()) + ".log");
  const std::filesystem::path& log = log_;
  if (!server_.start(
          {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp", "-noreset"}, {},
          std::filesystem::temp_directory_path(), log)) {
    close(fds[0]);
    close(fds[1]);
    return "Xvfb cannot be started";
  }
  // With only the server holding the write end, its death ends the pipe and the read below returns
  // 0 instead of waiting on.
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < until) {
    // Takes one character at a time up to the newline, so "99\n" gives "99". A quiet 200 ms is
    // used to check that the server still lives.
    if (poll(&p, 1, 200) > 0) {
      char c = 0;
      if (read(fds[0], &c, 1) != 1) break;
      if (c == '\n') break;
      number += c;
    } else if (!server_.running()) {
      break;
    }
  }
  close(fds[0]);
  if (number.empty()) {
    server_.kill_now();
    return "Xvfb did not start (see " + log.string() + ")";
  }
  // Set only on success; the destructor takes a number of 0 or more as leave to delete the log.
  display_ = std::atoi(number.c_str());
  return {};
}

std::optional<std::string> XServer::find_window(const std::string& name) const {
  // xdotool searches by regular expression, so ^ and $ make it match the whole name.
  RunResult r = run_program({"xdotool", "search", "--onlyvisible", "--name", "^" + name + "$"}, {display_variable()});
  if (r.exit_code != 0 || r.output.empty()) return std::nullopt;
  return r.output.substr(0, r.output.find('\n'));
}

common::PngReadResult XServer::screenshot(const std::string& window, const std::filesystem::path& file) const {
  RunResult r = run_program({"import", "-window", window, "png24:" + file.string()}, {display_variable()});
  if (r.exit_code != 0) {
    common::PngReadResult failed;
    failed.error = "import could not take a screenshot of window " + window;
    return failed;
  }
  return common::read_png(file);
}

bool XServer::type_keys(const std::string& window, const std::vector<std::string>& keys) const {
  // The keys go to whichever window has the focus, so --sync waits until the focus has really
  // moved.
  if (run_program({"xdotool", "windowfocus", "--sync", window}, {display_variable()}).exit_code != 0) return false;
  std::vector<std::string> args{"xdotool", "key", "--delay", "60"};
  args.insert(args.end(), keys.begin(), keys.end());
  return run_program(args, {display_variable()}).exit_code == 0;
}

bool XServer::hold_keys(const std::string& window, const std::vector<std::string>& keys, bool down) const {
  if (run_program({"xdotool", "windowfocus", "--sync", window}, {display_variable()}).exit_code != 0) return false;
  std::vector<std::string> args{"xdotool", down ? "keydown" : "keyup"};
  args.insert(args.end(), keys.begin(), keys.end());
  return run_program(args, {display_variable()}).exit_code == 0;
}

std::string XServer::close_window(const std::string& window) const {
  // No window manager runs on the test display, so the test sends the
  // message one would. libX11 is loaded at run time: the test program does
  // not link it.
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (x11 == nullptr) return "libX11.so.6 cannot be loaded";
  // dlsym gives untyped pointers, so each cast must match the prototype in Xlib.h. All are checked
  // for null before the first call.
  auto open_display = reinterpret_cast<Display* (*)(const char*)>(dlsym(x11, "XOpenDisplay"));
  auto intern_atom = reinterpret_cast<Atom (*)(Display*, const char*, Bool)>(dlsym(x11, "XInternAtom"));
  auto send_event = reinterpret_cast<Status (*)(Display*, Window, Bool, long, XEvent*)>(dlsym(x11, "XSendEvent"));
  auto flush = reinterpret_cast<int (*)(Display*)>(dlsym(x11, "XFlush"));
  auto close_display = reinterpret_cast<int (*)(Display*)>(dlsym(x11, "XCloseDisplay"));
  std::string error;
  if (open_display == nullptr || intern_atom == nullptr || send_event == nullptr || flush == nullptr ||
      close_display == nullptr) {
    error = "libX11 lacks a function the test needs";
  } else if (Display* display = open_display((":" + std::to_string(display_)).c_str()); display == nullptr) {
    error = "the test display cannot be opened";
  } else {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<Window>(std::stoul(window));
    event.xclient.message_type = intern_atom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(intern_atom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window. It may sit in
    // Xlib's buffer until the flush.
    if (send_event(display, event.xclient.window, False, NoEventMask, &event) == 0) error = "XSendEvent failed";
    flush(display);
    close_display(display);
  }
  dlclose(x11);
  return error;
}

}  // namespace flipbook::player_test
