#include "sdl/test_input.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace flipbook::sdl {

namespace {

// The device index of an attached device, now (indices move as devices come
// and go).
int device_index_of(SDL_Joystick* joystick) {
  const SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (SDL_JoystickGetDeviceInstanceID(i) == id) return i;
  }
  return -1;
}

void push_drop(Uint32 type, const std::string* file, std::uint32_t window_id) {
  SDL_Event event{};
  event.type = type;
  event.drop.timestamp = SDL_GetTicks();
  event.drop.file = file != nullptr ? SDL_strdup(file->c_str()) : nullptr;
  event.drop.windowID = window_id;
  SDL_PushEvent(&event);
}

}  // namespace

std::unique_ptr<TestInput> TestInput::from_environment() {
  const char* path = std::getenv(TEST_INPUT_VARIABLE);
  if (path == nullptr || *path == '\0') return nullptr;
  return std::make_unique<TestInput>(path);
}

TestInput::~TestInput() {
  for (SDL_Joystick* joystick : attached_) {
    const int index = device_index_of(joystick);
    SDL_JoystickClose(joystick);
    if (index >= 0) SDL_JoystickDetachVirtual(index);
  }
}

void TestInput::poll(std::uint32_t window_id) {
  std::ifstream in(path_, std::ios::binary);
  if (!in) return;
  in.seekg(static_cast<std::streamoff>(read_));
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  read_ += text.size();
  partial_ += text;
  // The lines of one call move different controls (the two axes of a
  // corner go together); a control moved again, a device plugged in or
  // out and a drop wait for the next call, a retrace later. So every state
  // a test sets is seen by the player's sampling, even when a loaded
  // machine lets the test write a press and its release before the player
  // reads either.
  std::set<std::string> moved;
  for (std::size_t end = partial_.find('\n'); end != std::string::npos; end = partial_.find('\n')) {
    const std::string line = partial_.substr(0, end);
    std::istringstream words(line);
    std::string verb;
    int which = 0;
    words >> verb >> which;
    const bool move = verb == "axis" || verb == "button" || verb == "hat";
    const std::string control = verb + " " + std::to_string(which);
    if (!line.empty() && !moved.empty() && (!move || moved.count(control) != 0)) return;
    partial_.erase(0, end + 1);
    if (line.empty()) continue;
    run(line, window_id);
    // Said, so that a test knows when a line has been carried out.
    ++lines_done_;
    std::fprintf(stderr, "flipbook: test input %zu: %s\n", lines_done_, line.c_str());
    if (!move) return;
    moved.insert(control);
  }
}

void TestInput::run(const std::string& line, std::uint32_t window_id) {
  std::istringstream words(line);
  std::string verb;
  words >> verb;
  if (verb == "attach") {
    std::string kind;
    words >> kind;
    const int index = kind == "gamepad"
                          ? SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                      SDL_CONTROLLER_BUTTON_MAX, 0)
                          : SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 2, 2, 1);
    SDL_Joystick* joystick = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
    if (joystick == nullptr) {
      std::fprintf(stderr, "flipbook: test input: no virtual %s: %s\n", kind.c_str(), SDL_GetError());
      return;
    }
    attached_.push_back(joystick);
    return;
  }
  if (attached_.empty() && verb != "drop") {
    std::fprintf(stderr, "flipbook: test input: '%s' with no device attached\n", line.c_str());
    return;
  }
  if (verb == "detach") {
    SDL_Joystick* joystick = attached_.back();
    attached_.pop_back();
    const int index = device_index_of(joystick);
    SDL_JoystickClose(joystick);
    if (index >= 0) SDL_JoystickDetachVirtual(index);
  } else if (verb == "axis" || verb == "button" || verb == "hat") {
    int which = 0;
    int value = 0;
    if (!(words >> which >> value)) {
      std::fprintf(stderr, "flipbook: test input: '%s' wants a number and a value\n", line.c_str());
      return;
    }
    if (verb == "axis") SDL_JoystickSetVirtualAxis(attached_.back(), which, static_cast<Sint16>(value));
    if (verb == "button") SDL_JoystickSetVirtualButton(attached_.back(), which, static_cast<Uint8>(value));
    if (verb == "hat") SDL_JoystickSetVirtualHat(attached_.back(), which, static_cast<Uint8>(value));
  } else if (verb == "drop") {
    push_drop(SDL_DROPBEGIN, nullptr, window_id);
    for (std::string path; words >> path;) push_drop(SDL_DROPFILE, &path, window_id);
    push_drop(SDL_DROPCOMPLETE, nullptr, window_id);
  } else {
    std::fprintf(stderr, "flipbook: test input: unknown line '%s'\n", line.c_str());
  }
}

}  // namespace flipbook::sdl
