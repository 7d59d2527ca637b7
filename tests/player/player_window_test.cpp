// The player's real window on a virtual X display: it shows what the
// virtual PC shows, keys typed into it reach the game, closing it ends the
// game in order, and what it records (or replays) gives the headless host's
// screens exactly. From floppies, the disk keys change the disk in drive A:
// and the window shows which one is in. The player's own keys never reach
// the game and say what they did on the message line; the pause stops the
// virtual clock; a gamepad (SDL's virtual one, through the test's input
// file) moves the stick, plugged in and out; dropped data is played.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/data_digest.h"
#include "common/picture_scale.h"
#include "common/png_image.h"
#include "common/save_file.h"
#include "common/version.h"
#include "platform/host_folder_drive.h"
#include "sdl/drive_label.h"
#include "sdl/message_line.h"
#include "sdl/picture_layout.h"
#include "sdl/picture_scaler.h"
#include "sdl/test_input.h"
#include "support/mini_data.h"
#include "support/test_paths.h"
#include "text_files.h"
#include "x_display.h"

namespace flipbook::player_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool inside(const sdl::PixelRect& r, std::size_t x, std::size_t y) {
  return static_cast<int>(x) >= r.x && static_cast<int>(x) < r.x + r.w && static_cast<int>(y) >= r.y &&
         static_cast<int>(y) < r.y + r.h;
}

// The number of the picture's pixels that the window does not show (up to
// `enough`). Each pixel of `expected` (the virtual PC's screen as the
// headless host writes it) is looked up at its centre in the window's 4:3
// picture rectangle for `mode`; those that fall into `covered` (the
// window's own drawing over the picture) are passed over. (The sharp passes
// blend only near the edges of a pixel, so its centre shows its own colour
// where a pixel is at least two window pixels on a side.)
std::size_t pixels_not_shown(const common::PngImage& window, const common::PngImage& expected,
                             std::size_t enough = ~std::size_t{0}, const sdl::PixelRect& covered = {},
                             sdl::ScaleMode mode = sdl::ScaleMode::exact_or_sharp) {
  const sdl::PixelRect rect = sdl::picture_rect(static_cast<int>(window.width), static_cast<int>(window.height), mode);
  std::size_t wrong = 0;
  for (std::size_t y = 0; y < expected.height; ++y) {
    for (std::size_t x = 0; x < expected.width; ++x) {
      const auto wx =
          static_cast<std::size_t>(rect.x) +
          static_cast<std::size_t>((static_cast<double>(x) + 0.5) * rect.w / static_cast<double>(expected.width));
      const auto wy =
          static_cast<std::size_t>(rect.y) +
          static_cast<std::size_t>((static_cast<double>(y) + 0.5) * rect.h / static_cast<double>(expected.height));
      if (inside(covered, wx, wy)) continue;
      if (window.rgb_at(wx, wy) != expected.rgb_at(x, y) && ++wrong >= enough) return wrong;
    }
  }
  return wrong;
}

// The window of `window_w` x `window_h` as it should show `expected` (the
// headless host's picture of the screen) in `mode`: black around the
// picture's rectangle and, inside it, the picture scaled as
// picture_layout.h lays it out, by the CPU scaler's methods; one 0xRRGGBB a
// pixel.
std::vector<std::uint32_t> laid_out_window(const common::PngImage& expected, int window_w, int window_h,
                                           sdl::ScaleMode mode) {
  // The picture's colours (at most 16) as indices.
  std::vector<std::uint8_t> indices(expected.width * expected.height);
  sdl::PictureScaler::Colours colours{};
  std::size_t used = 0;
  for (std::size_t y = 0; y < expected.height; ++y) {
    for (std::size_t x = 0; x < expected.width; ++x) {
      const platform::Rgb c = expected.rgb_at(x, y);
      const std::uint32_t rgb = (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
      std::size_t i = 0;
      while (i < used && colours[i] != rgb) ++i;
      if (i == used) {
        if (used == colours.size()) return {};
        colours[used++] = rgb;
      }
      indices[y * expected.width + x] = static_cast<std::uint8_t>(i);
    }
  }
  const auto w = static_cast<int>(expected.width);
  const auto h = static_cast<int>(expected.height);
  const sdl::PixelRect rect = sdl::picture_rect(window_w, window_h, mode);
  sdl::PictureScaler scaler;
  scaler.configure(w, h, rect.w, rect.h, sdl::needs_sharp_passes(mode, w, h, rect),
                   sdl::prescale_factors(w, h, rect, 1 << 15));
  std::vector<std::uint32_t> window(static_cast<std::size_t>(window_w) * static_cast<std::size_t>(window_h), 0);
  scaler.draw(indices, colours, window.data() + static_cast<std::ptrdiff_t>(rect.y) * window_w + rect.x, window_w);
  return window;
}

// How far a screenshot is from `laid_out` (laid_out_window's), outside
// `covered`: the pixels whose colour differs, and the most a channel differs.
struct Difference {
  std::size_t pixels = 0;
  int most = 0;
};
Difference difference(const common::PngImage& shot, const std::vector<std::uint32_t>& laid_out,
                      const sdl::PixelRect& covered) {
  Difference d;
  if (laid_out.size() != shot.width * shot.height) return Difference{laid_out.size() + 1, 255};
  for (std::size_t y = 0; y < shot.height; ++y) {
    for (std::size_t x = 0; x < shot.width; ++x) {
      if (inside(covered, x, y)) continue;
      const platform::Rgb c = shot.rgb_at(x, y);
      const std::uint32_t want = laid_out[y * shot.width + x];
      const int most = std::max({std::abs(int{c.r} - static_cast<int>((want >> 16) & 0xFF)),
                                 std::abs(int{c.g} - static_cast<int>((want >> 8) & 0xFF)),
                                 std::abs(int{c.b} - static_cast<int>(want & 0xFF))});
      if (most > 0) ++d.pixels;
      d.most = std::max(d.most, most);
    }
  }
  return d;
}

// Where the window draws the drive indicator with `text`.
sdl::PixelRect drive_label_place(const common::PngImage& window, const std::string& text) {
  const sdl::LabelBitmap b = sdl::label_bitmap(text);
  return sdl::drive_label_rect(static_cast<int>(window.width), static_cast<int>(window.height), b.width, b.height);
}

// Whether the window shows the drive indicator with `text` in `argb`: every
// pixel of its text in that colour, and no other pixel of its box.
bool shows_drive_label(const common::PngImage& window, const std::string& text, std::uint32_t argb) {
  const sdl::LabelBitmap b = sdl::label_bitmap(text);
  const sdl::PixelRect r = drive_label_place(window, text);
  if (r.x < 0 || static_cast<std::size_t>(r.x + r.w) > window.width) return false;
  const int s = r.w / b.width;
  const platform::Rgb ink{static_cast<std::uint8_t>(argb >> 16), static_cast<std::uint8_t>(argb >> 8),
                          static_cast<std::uint8_t>(argb)};
  for (int y = 0; y < b.height; ++y) {
    for (int x = 0; x < b.width; ++x) {
      const auto wx = static_cast<std::size_t>(r.x + x * s + s / 2);
      const auto wy = static_cast<std::size_t>(r.y + y * s + s / 2);
      if ((window.rgb_at(wx, wy) == ink) != b.at(x, y)) return false;
    }
  }
  return true;
}

// Whether the window shows the message line with `text`: every pixel of
// its text in white, and no other pixel of its box.
bool shows_message(const common::PngImage& window, const std::string& text) {
  const sdl::MessageLayout layout =
      sdl::fit_message(text, static_cast<int>(window.width), static_cast<int>(window.height));
  const sdl::LabelBitmap b = sdl::label_bitmap(layout.text);
  const sdl::PixelRect r = sdl::message_rect(static_cast<int>(window.height), b.width, b.height, layout.scale);
  if (r.y < 0 || static_cast<std::size_t>(r.x + r.w) > window.width) return false;
  const int s = layout.scale;
  for (int y = 0; y < b.height; ++y) {
    for (int x = 0; x < b.width; ++x) {
      const auto wx = static_cast<std::size_t>(r.x + x * s + s / 2);
      const auto wy = static_cast<std::size_t>(r.y + y * s + s / 2);
      if ((window.rgb_at(wx, wy) == platform::Rgb{255, 255, 255}) != b.at(x, y)) return false;
    }
  }
  return true;
}

// Where the window draws the message line with `text`.
sdl::PixelRect message_place(const common::PngImage& window, const std::string& text) {
  const sdl::MessageLayout layout =
      sdl::fit_message(text, static_cast<int>(window.width), static_cast<int>(window.height));
  const sdl::LabelBitmap b = sdl::label_bitmap(layout.text);
  return sdl::message_rect(static_cast<int>(window.height), b.width, b.height, layout.scale);
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The rewind steps the player said it showed (on standard error), in order.
struct RewindStep {
  std::string seconds;  // the moment, as the player writes it
  bool kept = false;    // a kept picture, else a replay
  std::string hash;     // of the picture shown
};
std::vector<RewindStep> rewind_steps(const std::string& said) {
  static const std::regex step(
      "rewind step to ([0-9.]+) virtual seconds: (a kept picture|replayed)[^\\n]*\\(screen hash ([0-9a-f]{16})\\)");
  std::vector<RewindStep> steps;
  for (std::sregex_iterator m(said.begin(), said.end(), step), end; m != end; ++m) {
    steps.push_back({(*m)[1].str(), (*m)[2].str() == "a kept picture", (*m)[3].str()});
  }
  return steps;
}

common::PngImage load_png(const fs::path& path) {
  auto r = common::read_png(path);
  EXPECT_TRUE(r.ok) << r.error;
  return r.image;
}

class PlayerWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string error = x_.start(screen());
    if (!error.empty()) GTEST_SKIP() << "Xvfb cannot start, so the window is not tested: " << error;
    dir_ = test::scratch_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    data_ = dir_ / "data";
    // The first level shows its 60 pictures one after the other, 3.3 s of
    // pictures that change at every tick.
    test::MiniDataOptions options;
    options.frames = 60;
    std::string level = "  SHOW_NEXT_FRAME\n";
    for (int i = 1; i < options.frames; ++i) level += "  SHOW_NEXT_FRAME\n";
    options.level_scripts[0] = level + "  END\n";
    test::write_mini_data_set(data_, options);
    source_ = {"--data", data_.string()};
  }

  // The test display's screen, as Xvfb takes it.
  virtual std::string screen() const { return "1280x1024x24"; }

  // The demo game's thirteen floppy images, made for the test, become what
  // both hosts play, with the disks changed by hand only.
  void play_from_floppies() {
    const fs::path disks = dir_ / "disks";
    RunResult r =
        run_program({test::tool_program().string(), "disks", "build", test::demo_dir().string(), disks.string()});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    source_ = {"--floppy", disks.string(), "--no-auto-swap"};
  }

  // The player against the test display, with no sound card. In a
  // sanitizer build its leak check is off: the X11 and sound libraries that
  // SDL loads at run time and unloads at exit leave allocations behind that
  // can no longer be told from the player's own (memory errors are still
  // caught; the player's own parts are leak-checked by the other tests).
  // Its configuration and captures are the test's own: XDG_CONFIG_HOME and
  // XDG_DATA_HOME in the test's folder (config/ and share/).
  std::vector<std::string> player_env() const {
    const char* asan = std::getenv("ASAN_OPTIONS");
    return {x_.display_variable(), "SDL_AUDIODRIVER=dummy", "XDG_CONFIG_HOME=" + (dir_ / "config").string(),
            "XDG_DATA_HOME=" + (dir_ / "share").string(),
            std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") + "detect_leaks=0"};
  }
  // player_env, with the test's input file (sdl/test_input.h) that the test
  // writes to with `test_input`.
  std::vector<std::string> player_env_with_test_input() const {
    std::vector<std::string> env = player_env();
    env.push_back(std::string(sdl::TEST_INPUT_VARIABLE) + "=" + test_input_file().string());
    return env;
  }
  fs::path test_input_file() const { return dir_ / "test-input"; }
  // Adds lines to the test's input, and once the player runs, waits until
  // it has carried them out (it says so for each line): each test_input is
  // then taken at a retrace of its own, after the one before, however slow
  // a loaded machine makes the player.
  void test_input(const std::string& lines) {
    std::ofstream(test_input_file(), std::ios::app) << lines;
    test_lines_ += static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '\n'));
    if (!player_.running()) return;
    if (!wait_for_said("flipbook: test input " + std::to_string(test_lines_) + ": ", 60s)) {
      ADD_FAILURE() << "the player did not carry out test input line " << test_lines_ << ":\n"
                    << read_text(dir_ / "player.log");
    }
  }
  fs::path capture(const std::string& name) const { return dir_ / "share" / "flipbook" / "captures" / name; }
  void write_config(const std::string& text) const {
    fs::create_directories(dir_ / "config" / "flipbook");
    write_text(dir_ / "config" / "flipbook" / "flipbook.conf", text);
  }

  // The headless host on the test's data set (or floppies); its exit code.
  int headless(std::vector<std::string> args) {
    args.insert(args.begin(), source_.begin(), source_.end());
    args.insert(args.begin(), {test::flipbook_program().string(), "--headless"});
    RunResult r = run_program(args);
    EXPECT_NE(r.exit_code, -1) << r.output;
    return r.exit_code;
  }

  // The picture of the virtual PC's screen at `seconds`, after `log`.
  common::PngImage expected_picture(const std::string& name, const std::string& log, double seconds) {
    const fs::path out = dir_ / ("expected-" + name);
    fs::create_directories(out);
    std::vector<std::string> args{
        "--seconds", std::to_string(seconds + 0.5), "--png-at", std::to_string(seconds), "--png-dir", out.string()};
    if (!log.empty()) {
      write_text(out / "input.log", log);
      args.insert(args.end(), {"--input", (out / "input.log").string()});
    }
    EXPECT_EQ(headless(args), 0);
    for (const auto& entry : fs::directory_iterator(out)) {
      if (entry.path().extension() == ".png") return load_png(entry.path());
    }
    ADD_FAILURE() << "the headless host wrote no picture for " << name;
    return {};
  }

  // The screenshot `name` once the player says it is written (the file
  // is there, empty, a moment before its bytes).
  fs::path wait_for_screenshot(const std::string& name) {
    const std::string said = "flipbook: screenshot " + name + "\n";
    for (int i = 0; i < 100 && read_text(dir_ / "player.log").find(said) == std::string::npos; ++i) {
      std::this_thread::sleep_for(100ms);
    }
    EXPECT_NE(read_text(dir_ / "player.log").find(said), std::string::npos) << read_text(dir_ / "player.log");
    return dir_ / name;
  }

  std::string wait_for_window() {
    for (int i = 0; i < 200; ++i) {
      if (auto w = x_.find_window("Flipbook")) return *w;
      if (!player_.running()) break;
      std::this_thread::sleep_for(100ms);
    }
    ADD_FAILURE() << "no window came up; the player said:\n" << read_text(dir_ / "player.log");
    return {};
  }

  common::PngImage screenshot(const std::string& window) {
    auto shot = x_.screenshot(window, dir_ / ("screen-" + std::to_string(shots_++) + ".png"));
    EXPECT_TRUE(shot.ok) << shot.error;
    return shot.image;
  }

  // Takes screenshots until one shows `expected`, for up to `timeout`; with
  // `label`, the picture around the drive indicator with that text.
  bool wait_for_picture(const std::string& window, const common::PngImage& expected, std::chrono::seconds timeout,
                        std::size_t* best = nullptr, const std::string& label = "") {
    const auto until = std::chrono::steady_clock::now() + timeout;
    std::size_t fewest = expected.width * expected.height;
    while (std::chrono::steady_clock::now() < until) {
      const common::PngImage shot = screenshot(window);
      if (shot.width > 0) {
        const sdl::PixelRect covered = label.empty() ? sdl::PixelRect{} : drive_label_place(shot, label);
        const std::size_t wrong = pixels_not_shown(shot, expected, ~std::size_t{0}, covered, mode_);
        fewest = std::min(fewest, wrong);
        if (wrong == 0) return true;
      }
      std::this_thread::sleep_for(100ms);
    }
    if (best != nullptr) *best = fewest;
    return false;
  }

  // Takes screenshots until one shows (or, with `shown` false, no longer
  // shows) the message line with `text`, for up to `timeout`.
  bool wait_for_message(const std::string& window, const std::string& text, std::chrono::seconds timeout,
                        bool shown = true) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
      const common::PngImage shot = screenshot(window);
      if (shot.width > 0 && shows_message(shot, text) == shown) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  // Waits until the player's log says `text`.
  bool wait_for_said(const std::string& text, std::chrono::seconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
      if (read_text(dir_ / "player.log").find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  // Takes screenshots until one shows the drive indicator with `text` in
  // one of `colours` (ARGB), for up to `timeout`.
  bool wait_for_drive_label(const std::string& window, const std::string& text, std::vector<std::uint32_t> colours,
                            std::chrono::seconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
      const common::PngImage shot = screenshot(window);
      for (std::uint32_t argb : colours) {
        if (shot.width > 0 && shows_drive_label(shot, text, argb)) return true;
      }
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  // The player on the test's data with `args`, its picture reaching the
  // window by `way` (SDL_RENDER_DRIVER), after the one before has gone;
  // its window's id.
  std::string start_player_by(const std::string& way, const std::vector<std::string>& args) {
    player_.kill_now();
    for (int i = 0; i < 50 && x_.find_window("Flipbook"); ++i) std::this_thread::sleep_for(100ms);
    std::vector<std::string> argv{test::flipbook_program().string()};
    argv.insert(argv.end(), source_.begin(), source_.end());
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = player_env();
    env.push_back("SDL_RENDER_DRIVER=" + way);
    if (!player_.start(argv, env, dir_, dir_ / "player.log")) return {};
    return wait_for_window();
  }

  void replay_matches_headless(const std::string& log_text, const std::vector<std::string>& player_args,
                               const std::vector<std::string>& headless_args);

  // The attract mode's title picture, as the headless host shows it after
  // the joystick question is answered.
  const common::PngImage& title() {
    if (title_.width == 0) title_ = expected_picture("title", "0.5 tap n\n", 2.0);
    return title_;
  }
  // The player on the test's data at scale 1 with `args`, past the joystick
  // question ("n") to the title: its window's id, or empty (and a failure)
  // when it did not get there.
  std::string start_at_title(const std::vector<std::string>& args = {}) {
    const common::PngImage& title = this->title();
    std::vector<std::string> argv{test::flipbook_program().string(), "--data", data_.string(), "--scale", "1"};
    argv.insert(argv.end(), args.begin(), args.end());
    if (!player_.start(argv, player_env(), dir_, dir_ / "player.log")) {
      ADD_FAILURE() << "the player did not start";
      return {};
    }
    const std::string window = wait_for_window();
    if (window.empty()) return {};
    if (!wait_for_said("flipbook: playing", 10s)) {
      ADD_FAILURE() << "the player did not start playing:\n" << read_text(dir_ / "player.log");
      return {};
    }
    std::this_thread::sleep_for(500ms);
    std::size_t best = 0;
    if (!x_.type_keys(window, {"n"}) || !wait_for_picture(window, title, 10s, &best)) {
      ADD_FAILURE() << "the title did not come (" << best << " pixels not shown)";
      return {};
    }
    return window;
  }

  // The virtual seconds of the last picture in the player's screen log.
  static double virtual_seconds_logged(const fs::path& screens) {
    const auto lines = lines_of(read_text(screens));
    return lines.empty() ? 0.0 : std::stod(lines.back());
  }
  // Waits until the player's screen log has passed `seconds`.
  bool wait_for_virtual_seconds(const fs::path& screens, double seconds, std::chrono::seconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
      if (virtual_seconds_logged(screens) >= seconds) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  // Closes the window; the player ends in order with exit code 0. What it
  // said.
  std::string close_and_wait(const std::string& window) {
    EXPECT_EQ(x_.close_window(window), "");
    const auto exit_code = player_.wait(30s);
    const std::string said = read_text(dir_ / "player.log");
    EXPECT_TRUE(exit_code.has_value()) << "the player did not end after its window was closed:\n" << said;
    EXPECT_EQ(exit_code.value_or(-1), 0) << said;
    return said;
  }

  // The player's recording, replayed headless, gives its screens exactly
  // (more than `at_least` of them).
  void expect_headless_replay_matches(const fs::path& recording, const fs::path& player_screens, std::size_t at_least) {
    const fs::path replay_screens = dir_ / "replay-screens.log";
    ASSERT_EQ(headless({"--input", recording.string(), "--screen-log", replay_screens.string()}), 0);
    const auto player_lines = lines_of(read_text(player_screens));
    ASSERT_GT(player_lines.size(), at_least);
    EXPECT_EQ(player_lines, lines_of(read_text(replay_screens)));
  }

  // The player on the test's data at scale 1 with SDL's virtual gamepad
  // plugged in before the start and the configuration `config`, recording
  // and keeping a screen log: its window's id once it says the gamepad is
  // the stick, or empty (and a failure).
  std::string start_with_gamepad(const std::string& config, const fs::path& recording, const fs::path& screens) {
    write_config(config);
    test_input("attach gamepad\n");
    if (!player_.start({test::flipbook_program().string(), "--data", data_.string(), "--scale", "1", "--record",
                        recording.string(), "--screen-log", screens.string()},
                       player_env_with_test_input(), dir_, dir_ / "player.log")) {
      ADD_FAILURE() << "the player did not start";
      return {};
    }
    const std::string window = wait_for_window();
    if (window.empty()) return {};
    if (!wait_for_said("gamepad 'Virtual Controller' connected: it is the stick", 10s)) {
      ADD_FAILURE() << "the gamepad was not taken for the stick:\n" << read_text(dir_ / "player.log");
      return {};
    }
    std::this_thread::sleep_for(500ms);
    return window;
  }

  // The stick's inputs in an input log, in order, without their times: the
  // buttons, and the moves too with `with_moves`.
  static std::vector<std::string> stick_inputs(const std::string& log, bool with_moves) {
    std::vector<std::string> inputs;
    for (const std::string& line : lines_of(log)) {
      const std::size_t space = line.find(' ');
      if (line.empty() || line[0] == '#' || space == std::string::npos) continue;
      const std::string what = line.substr(space + 1);
      if (what.rfind("button ", 0) == 0 || (with_moves && what.rfind("stick ", 0) == 0)) inputs.push_back(what);
    }
    return inputs;
  }

  XServer x_;
  sdl::ScaleMode mode_ = sdl::ScaleMode::exact_or_sharp;  // the player's, as wait_for_picture looks
  ChildProcess player_;
  std::size_t test_lines_ = 0;  // the lines written to the test input so far
  fs::path dir_;
  fs::path data_;
  std::vector<std::string> source_;  // what both hosts play: --data DIR, or --floppy DIR --no-auto-swap
  int shots_ = 0;
  common::PngImage title_;  // title()'s
};

TEST_F(PlayerWindow, ShowsThePcTakesItsKeysAndClosesInOrder) {
  const common::PngImage question = expected_picture("question", "", 1.0);
  const common::PngImage title = expected_picture("title", "0.5 tap n\n", 2.0);
  ASSERT_EQ(question.width, 640u);  // the text screen, 8 x 16 characters
  ASSERT_EQ(title.width, 320u);

  // The old integer mode: the text screen's rows whole (2 x) in the 640 x
  // 480 window, so that every pixel of the question can be looked up.
  const fs::path recording = dir_ / "recorded.log";
  const fs::path player_screens = dir_ / "player-screens.log";
  mode_ = sdl::ScaleMode::integer;
  ASSERT_TRUE(player_.start({test::flipbook_program().string(), "--data", data_.string(), "--scale", "2", "--integer",
                             "--record", recording.string(), "--screen-log", player_screens.string(), "--stats"},
                            player_env(), dir_, dir_ / "player.log"));
  const std::string window = wait_for_window();
  ASSERT_FALSE(window.empty());

  // The joystick question, in text mode.
  std::size_t best = 0;
  ASSERT_TRUE(wait_for_picture(window, question, 10s, &best)) << best << " pixels of the question are not shown";
  // F12 is the host's: a PNG of the screen into the capture folder (never
  // the current directory), not a key for the game.
  ASSERT_TRUE(x_.type_keys(window, {"F12"}));
  const fs::path shot = capture("flipbook-0001.png");
  ASSERT_TRUE(wait_for_said("flipbook: screenshot saved: " + shot.string(), 20s)) << read_text(dir_ / "player.log");
  const common::PngImage saved = load_png(shot);
  EXPECT_EQ(saved.pixels, question.pixels);
  EXPECT_FALSE(fs::exists(dir_ / "flipbook-0001.png"));
  EXPECT_TRUE(wait_for_message(window, "Screenshot saved: " + shot.string(), 20s));

  // "n" answers the question: the title picture of the attract mode.
  ASSERT_TRUE(x_.type_keys(window, {"n"}));
  ASSERT_TRUE(wait_for_picture(window, title, 10s, &best)) << best << " pixels of the title are not shown";
  auto virtual_seconds_shown = [&player_screens]() { return virtual_seconds_logged(player_screens); };
  // The attract mode's times run from its title: the game's first level
  // comes 8.7 virtual seconds after it, whenever the key below is typed.
  // On a loaded machine the test reaches the title later in virtual time,
  // so what follows is timed from it (a little late, never early).
  const double title_at = virtual_seconds_shown();

  // A typed key leaves the attract mode; the window's pictures from then
  // on are kept, to be compared with the replay's below. After the title's
  // 200 retraces come the status panel and the first level's pictures.
  // The pictures are taken until the player's own screen log has passed
  // three virtual seconds of the level (however slowly a loaded machine
  // keeps up), or for a minute at most.
  ASSERT_TRUE(x_.type_keys(window, {"space"}));
  std::vector<fs::path> after_space;
  const auto until = std::chrono::steady_clock::now() + 60s;
  // Up, pressed in the level (from a fifth of a second into it), is
  // answered with a tone, which --stats follows from the key to the audio
  // device.
  bool up_typed = false;
  while (std::chrono::steady_clock::now() < until && virtual_seconds_shown() < title_at + 11.8) {
    after_space.push_back(dir_ / ("after-space-" + std::to_string(after_space.size()) + ".png"));
    EXPECT_TRUE(x_.screenshot(window, after_space.back()).ok);
    if (!up_typed && virtual_seconds_shown() >= title_at + 8.9) up_typed = x_.type_keys(window, {"Up"});
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(up_typed);

  // Closing the window holds Esc for the game, which ends and returns to DOS.
  ASSERT_EQ(x_.close_window(window), "");
  const auto exit_code = player_.wait(30s);
  const std::string said = read_text(dir_ / "player.log");
  ASSERT_TRUE(exit_code.has_value()) << "the player did not end after its window was closed:\n" << said;
  EXPECT_EQ(*exit_code, 0) << said;
  EXPECT_NE(said.find("flipbook: stats: "), std::string::npos) << said;
  EXPECT_NE(said.find("frames shown"), std::string::npos) << said;
  EXPECT_NE(said.find("start-up: window open "), std::string::npos) << said;
  EXPECT_NE(said.find(", first picture presented "), std::string::npos) << said;
  std::smatch tones;
  ASSERT_TRUE(std::regex_search(said, tones, std::regex("key to tone: ([0-9]+) tones, ([0-9.]+) ms least"))) << said;
  EXPECT_GE(std::stoi(tones[1].str()), 1) << said;
  EXPECT_LT(std::stod(tones[2].str()), 1000.0) << said;
  EXPECT_EQ(said.find("switched off"), std::string::npos) << said;

  // The recording, replayed headless, gives the player's screens exactly,
  // through the ending to the return to DOS.
  const std::string recorded = read_text(recording);
  // It starts with the header that names this flipbook and the data.
  platform::HostFolderDrive data_drive(data_);
  EXPECT_EQ(recorded.rfind("# flipbook " + std::string(common::flipbook_version()) +
                               " data=" + common::format_digest(common::data_set_digest(data_drive)) + "\n",
                           0),
            0u)
      << recorded;
  EXPECT_NE(recorded.find(" down n"), std::string::npos) << recorded;
  EXPECT_NE(recorded.find(" down space"), std::string::npos) << recorded;
  EXPECT_NE(recorded.find(" down esc"), std::string::npos) << recorded;
  EXPECT_EQ(recorded.find(" f12\n"), std::string::npos) << recorded;
  const fs::path replay_screens = dir_ / "replay-screens.log";
  const fs::path frames = dir_ / "replay-frames";
  const fs::path trace = dir_ / "replay-trace.log";
  ASSERT_EQ(headless({"--input", recording.string(), "--screen-log", replay_screens.string(), "--frames",
                      frames.string(), "--trace", trace.string()}),
            0);
  const auto player_lines = lines_of(read_text(player_screens));
  const auto replay_lines = lines_of(read_text(replay_screens));
  ASSERT_GT(player_lines.size(), 5u);
  EXPECT_EQ(player_lines, replay_lines);

  // The key started a game: its status panel, its first level, and at last
  // the ending.
  const auto trace_lines = lines_of(read_text(trace));
  auto first_after = [&trace_lines](const std::string& what, double after) -> double {
    for (const auto& line : trace_lines) {
      if (line.find(what) != std::string::npos && std::stod(line) > after) return std::stod(line);
    }
    return -1.0;
  };
  const double panel_at = first_after("panel score=0 lives=3", 0.0);
  ASSERT_GT(panel_at, 0.0) << read_text(trace);
  const double level_at = first_after("level index=0", panel_at);
  ASSERT_GT(level_at, panel_at) << read_text(trace);
  EXPECT_GT(first_after("ending score=", level_at), level_at);
  // The game answered Up with a tone.
  EXPECT_GT(first_after("tone name=", level_at), level_at) << read_text(trace);

  // Every picture the window showed is one the machine showed, and the
  // game's level was among them.
  std::map<double, common::PngImage> frame_at;
  for (const auto& entry : fs::directory_iterator(frames)) {
    frame_at[std::stod(entry.path().stem().string())] = load_png(entry.path());
  }
  std::size_t level_pictures_seen = 0;
  for (const fs::path& shot : after_space) {
    auto s = common::read_png(shot);
    ASSERT_TRUE(s.ok) << s.error;
    auto match = std::find_if(frame_at.begin(), frame_at.end(), [&s](const auto& frame) {
      return pixels_not_shown(s.image, frame.second, 1, {}, sdl::ScaleMode::integer) == 0;
    });
    EXPECT_NE(match, frame_at.end()) << shot << " shows a picture the machine never showed";
    if (match != frame_at.end() && match->first > level_at && match->first < level_at + 4.0) ++level_pictures_seen;
  }
  EXPECT_GE(level_pictures_seen, 5u) << "the game's first level was not seen in the window";
}

// Plays `log` in the window with --replay until the program returns to DOS
// by itself (the log ends holding Esc) and compares the screens with the
// headless host's replay of the same log.
void PlayerWindow::replay_matches_headless(const std::string& log_text, const std::vector<std::string>& player_args,
                                           const std::vector<std::string>& headless_args) {
  const fs::path log = dir_ / "input.log";
  write_text(log, log_text);
  const fs::path player_screens = dir_ / "player-screens.log";
  std::vector<std::string> args{test::flipbook_program().string()};
  args.insert(args.end(), source_.begin(), source_.end());
  args.insert(args.end(), {"--replay", log.string(), "--screen-log", player_screens.string(), "--stats"});
  args.insert(args.end(), player_args.begin(), player_args.end());
  ASSERT_TRUE(player_.start(args, player_env(), dir_, dir_ / "player.log"));
  ASSERT_FALSE(wait_for_window().empty());
  const auto exit_code = player_.wait(60s);
  const std::string said = read_text(dir_ / "player.log");
  ASSERT_TRUE(exit_code.has_value()) << said;
  EXPECT_EQ(*exit_code, 0) << said;

  const fs::path replay_screens = dir_ / "replay-screens.log";
  std::vector<std::string> replay{"--input", log.string(), "--screen-log", replay_screens.string()};
  replay.insert(replay.end(), headless_args.begin(), headless_args.end());
  ASSERT_EQ(headless(replay), 0);
  const auto player_lines = lines_of(read_text(player_screens));
  ASSERT_GT(player_lines.size(), 5u);
  EXPECT_EQ(player_lines, lines_of(read_text(replay_screens)));
}

// The player's screen log is checked as the headless host's is: one that
// cannot be written whole is one line naming it, and exit code 2.
TEST_F(PlayerWindow, AScreenLogThatCannotBeWrittenIsAnError) {
  const fs::path log = dir_ / "input.log";
  write_text(log, "0.5 tap n\n2 tap space\n5 down esc\n");
  std::vector<std::string> args{test::flipbook_program().string()};
  args.insert(args.end(), source_.begin(), source_.end());
  args.insert(args.end(), {"--replay", log.string(), "--screen-log", "/dev/full", "--scale", "1"});
  ASSERT_TRUE(player_.start(args, player_env(), dir_, dir_ / "player.log"));
  const auto exit_code = player_.wait(60s);
  const std::string said = read_text(dir_ / "player.log");
  ASSERT_TRUE(exit_code.has_value()) << said;
  EXPECT_EQ(*exit_code, 2) << said;
  std::size_t lines = 0;
  for (std::size_t at = said.find("/dev/full: cannot be written: No space"); at != std::string::npos;
       at = said.find("/dev/full: cannot be written", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 1u) << said;
}

TEST_F(PlayerWindow, ReplaysAKeyboardLogToTheHeadlessScreens) {
  replay_matches_headless("0.5 tap n\n2 tap space\n5 down esc\n", {"--scale", "1", "--sharp"}, {});
}

// A log with stick lines plays with a stick on the game port, as the
// headless host does with --joystick: the calibration takes its readings.
TEST_F(PlayerWindow, ReplaysAJoystickCalibrationToTheHeadlessScreens) {
  replay_matches_headless(
      "0.3 tap y\n"
      "0.5 stick -1 -1\n0.6 button 1 down\n0.7 button 1 up\n"
      "0.9 stick 1 1\n1.0 button 1 down\n1.1 button 1 up\n"
      "1.3 stick 0 0\n1.4 button 1 down\n1.5 button 1 up\n"
      "4 down esc\n",
      {"--scale", "2"}, {"--joystick"});
}

// From floppies with the automatic changer off, the game asks for disk 2
// right after the start-up question. Ctrl+F4 puts in the next disk and
// Shift+F4 opens the disk chooser, the window's indicator says which is in
// (in yellow while the prompt asks for another), a key answers the prompt
// and the game goes on. Closing the window puts in the disk the ending's
// prompt asks for. The changes are recorded as the log's insert lines, and
// the recording replays headless to the player's screens.
TEST_F(PlayerWindow, DiskKeysChangeTheFloppyAndTheWindowShowsTheDrive) {
  play_from_floppies();
  const common::PngImage prompt = expected_picture("prompt", "0.5 tap n\n", 1.5);
  const common::PngImage title = expected_picture("title", "0.5 tap n\n1 insert 2\n1.5 tap space\n", 3.0);
  ASSERT_EQ(prompt.width, 320u);
  ASSERT_EQ(title.width, 320u);
  ASSERT_NE(prompt.pixels, title.pixels);

  const fs::path recording = dir_ / "recorded.log";
  const fs::path player_screens = dir_ / "player-screens.log";
  std::vector<std::string> args{test::flipbook_program().string()};
  args.insert(args.end(), source_.begin(), source_.end());
  args.insert(args.end(),
              {"--scale", "2", "--record", recording.string(), "--screen-log", player_screens.string(), "--stats"});
  ASSERT_TRUE(player_.start(args, player_env(), dir_, dir_ / "player.log"));
  const std::string window = wait_for_window();
  ASSERT_FALSE(window.empty());
  const std::uint32_t grey = sdl::LABEL_TEXT_ARGB;
  const std::uint32_t yellow = sdl::LABEL_ALERT_ARGB;

  // Disk 1 is in the drive from the start; no prompt asks for another yet.
  ASSERT_TRUE(wait_for_drive_label(window, "A: 1", {grey}, 10s)) << read_text(dir_ / "player.log");
  ASSERT_TRUE(x_.type_keys(window, {"n"}));
  std::size_t best = 0;
  ASSERT_TRUE(wait_for_picture(window, prompt, 10s, &best, "A: 1")) << best << " pixels of the prompt are not shown";
  EXPECT_TRUE(wait_for_drive_label(window, "A: 1", {yellow}, 5s));
  // The indicator and the message line are the window's own: a screenshot
  // holds the PC's screen.
  ASSERT_TRUE(x_.type_keys(window, {"F12"}));
  const fs::path shot = capture("flipbook-0001.png");
  ASSERT_TRUE(wait_for_said("flipbook: screenshot saved: " + shot.string(), 20s)) << read_text(dir_ / "player.log");
  EXPECT_EQ(load_png(shot).pixels, prompt.pixels);

  // Ctrl+F4 puts in the next disk, 2: the prompt asked for it, so the
  // indicator turns grey. Then Shift+F4 opens the chooser on disk 3; Space
  // there steps on to disk 4 instead of answering the prompt, and Enter puts
  // disk 4 in: the prompt stays. Then Shift+F4, "2" and Enter put in disk 2.
  ASSERT_TRUE(x_.type_keys(window, {"ctrl+F4"}));
  ASSERT_TRUE(wait_for_drive_label(window, "A: 2", {grey}, 5s));
  EXPECT_TRUE(wait_for_message(window, "Disk 2 in drive A:", 20s));
  const std::uint32_t white = sdl::LABEL_CHOOSING_ARGB;
  ASSERT_TRUE(x_.type_keys(window, {"shift+F4"}));
  ASSERT_TRUE(wait_for_drive_label(window, "A: 2 \x1A 3 Enter", {white}, 5s));
  ASSERT_TRUE(x_.type_keys(window, {"space"}));
  ASSERT_TRUE(wait_for_drive_label(window, "A: 2 \x1A 4 Enter", {white}, 5s));
  ASSERT_TRUE(x_.type_keys(window, {"Return"}));
  ASSERT_TRUE(wait_for_drive_label(window, "A: 4", {yellow}, 5s));
  EXPECT_TRUE(wait_for_picture(window, prompt, 5s, &best, "A: 4")) << best;
  ASSERT_TRUE(x_.type_keys(window, {"shift+F4", "2"}));
  ASSERT_TRUE(wait_for_drive_label(window, "A: 4 \x1A 2 Enter", {white}, 5s));
  ASSERT_TRUE(x_.type_keys(window, {"KP_Enter"}));
  ASSERT_TRUE(wait_for_drive_label(window, "A: 2", {grey}, 5s));
  EXPECT_TRUE(wait_for_picture(window, prompt, 5s, &best, "A: 2")) << best;
  ASSERT_TRUE(x_.type_keys(window, {"space"}));
  ASSERT_TRUE(wait_for_picture(window, title, 10s, &best, "A: 2")) << best << " pixels of the title are not shown";

  // Closing the window ends the game in order, with the disks its prompts
  // ask for put in.
  ASSERT_EQ(x_.close_window(window), "");
  const auto exit_code = player_.wait(30s);
  const std::string said = read_text(dir_ / "player.log");
  ASSERT_TRUE(exit_code.has_value()) << "the player did not end after its window was closed:\n" << said;
  EXPECT_EQ(*exit_code, 0) << said;
  EXPECT_EQ(said.find("switched off"), std::string::npos) << said;

  const std::string recorded = read_text(recording);
  EXPECT_NE(recorded.find("# the disks were changed by hand: replay with --no-auto-swap"), std::string::npos)
      << recorded;
  // Before the key that answered the prompt: 2, 4, then 2, and none of the
  // chooser's keys. After it, the disk the ending asked for as the game was
  // ended.
  std::vector<std::string> disk_changes;
  bool answered = false;
  bool disk_put_in_at_the_end = false;
  for (const std::string& line : lines_of(recorded)) {
    const std::size_t at = line.find(" insert ");
    if (line.find(" down space") != std::string::npos) answered = true;
    if (at == std::string::npos && line.find(" eject") == std::string::npos) continue;
    if (answered) {
      disk_put_in_at_the_end = true;
    } else {
      disk_changes.push_back(line.substr(line.find(' ') + 1));
    }
  }
  EXPECT_EQ(disk_changes, (std::vector<std::string>{"insert 2", "insert 4", "insert 2"})) << recorded;
  EXPECT_EQ(recorded.find("enter"), std::string::npos) << recorded;
  EXPECT_TRUE(disk_put_in_at_the_end) << recorded;
  EXPECT_EQ(recorded.find(" f4"), std::string::npos) << recorded;

  const fs::path replay_screens = dir_ / "replay-screens.log";
  const fs::path trace = dir_ / "replay-trace.log";
  ASSERT_EQ(
      headless({"--input", recording.string(), "--screen-log", replay_screens.string(), "--trace", trace.string()}), 0);
  const auto player_lines = lines_of(read_text(player_screens));
  ASSERT_GT(player_lines.size(), 5u);
  EXPECT_EQ(player_lines, lines_of(read_text(replay_screens)));
  // The disk went in by hand, and the prompt took it.
  const std::string traced = read_text(trace);
  const std::size_t inserted = traced.find("insert disk=2 auto=0");
  ASSERT_NE(inserted, std::string::npos) << traced;
  EXPECT_NE(traced.find("disk number=2", inserted), std::string::npos) << traced;
}

// A floppy log's insert and eject lines are applied in the window's replay
// as the headless host applies them: without them the game would wait at
// its first prompt for ever.
TEST_F(PlayerWindow, ReplaysAFloppyLogWithDiskChangesToTheHeadlessScreens) {
  play_from_floppies();
  replay_matches_headless("0.5 tap n\n0.8 eject\n1 insert 2\n1.5 tap space\n5 down esc\n11 insert 1\n",
                          {"--scale", "1"}, {});
}

// The two ways into the window: the renderer (OpenGL here, on Mesa's
// software rasteriser) and the window surface the player takes where the
// renderer is a software one. SDL_RENDER_DRIVER chooses.
const std::vector<std::string> WAYS_INTO_THE_WINDOW = {"software", "opengl"};

// The start-up question (the text screen) and the first disk prompt (a
// still picture of the graphics mode, with the drive indicator over it)
// at 4 x (1280 x 960: the text 2 x 2.4, the graphics 4 x 4.8, both through
// the sharp passes), by both ways: the same pixels, the indicator too.
TEST_F(PlayerWindow, BothWaysIntoTheWindowShowTheSamePicture) {
  play_from_floppies();
  const common::PngImage question = expected_picture("question", "", 1.0);
  const common::PngImage prompt = expected_picture("prompt", "0.5 tap n\n", 1.5);
  std::map<std::string, std::pair<common::PngImage, common::PngImage>> shots;
  for (const std::string& way : WAYS_INTO_THE_WINDOW) {
    SCOPED_TRACE(way);
    const std::string window = start_player_by(way, {"--scale", "4"});
    ASSERT_FALSE(window.empty());
    std::size_t best = 0;
    const std::string label = "A: 1";
    ASSERT_TRUE(wait_for_picture(window, question, 10s, &best, label)) << best << " pixels of the question not shown";
    const common::PngImage question_shot = screenshot(window);
    ASSERT_TRUE(x_.type_keys(window, {"n"}));
    ASSERT_TRUE(wait_for_picture(window, prompt, 10s, &best, label)) << best << " pixels of the prompt not shown";
    ASSERT_TRUE(wait_for_drive_label(window, label, {sdl::LABEL_ALERT_ARGB}, 5s));
    shots[way] = {question_shot, screenshot(window)};
  }
  const auto& [surface_question, surface_prompt] = shots.at("software");
  const auto& [renderer_question, renderer_prompt] = shots.at("opengl");
  ASSERT_EQ(surface_question.width, 1280u);
  EXPECT_EQ(surface_question.pixels, renderer_question.pixels);
  EXPECT_EQ(surface_prompt.pixels, renderer_prompt.pixels);
}

// A screen that holds 1600 x 1200: --scale 5 makes the window that size,
// the exact size of the 320 x 200 picture, where each of its pixels is 5 x 6
// window pixels, all of one colour. The text screen, whose own exact size
// is 3200 x 2400, fills the same rectangle through the sharp passes.
class LargePlayerWindow : public PlayerWindow {
 protected:
  std::string screen() const override { return "1920x1200x24"; }
};

TEST_F(LargePlayerWindow, AnExactSizeMakesEveryPixelFiveBySix) {
  const common::PngImage question = expected_picture("question", "", 1.0);
  const common::PngImage title = expected_picture("title", "0.5 tap n\n", 2.0);
  ASSERT_TRUE(player_.start({test::flipbook_program().string(), "--data", data_.string(), "--scale", "5"}, player_env(),
                            dir_, dir_ / "player.log"));
  const std::string window = wait_for_window();
  ASSERT_FALSE(window.empty());
  std::size_t best = 0;
  ASSERT_TRUE(wait_for_picture(window, question, 10s, &best)) << best << " pixels of the question are not shown";
  ASSERT_TRUE(x_.type_keys(window, {"n"}));
  ASSERT_TRUE(wait_for_picture(window, title, 10s, &best)) << best << " pixels of the title are not shown";
  const common::PngImage shot = screenshot(window);
  ASSERT_EQ(shot.width, 1600u);
  ASSERT_EQ(shot.height, 1200u);
  std::size_t wrong = 0;
  for (std::size_t y = 0; y < shot.height; ++y) {
    for (std::size_t x = 0; x < shot.width; ++x) wrong += shot.rgb_at(x, y) != title.rgb_at(x / 5, y / 6);
  }
  EXPECT_EQ(wrong, 0u) << "window pixels not of their picture pixel's colour";
}

// The window resized (as a user drags its edge) to sizes of every kind: a
// whole multiple, an exact width but not height, wider and taller than
// 4:3, odd sizes, smaller than 1 x. At each, every window pixel but the
// drive indicator's is the picture scaled as it is laid out (black around
// it), by the window surface exactly, and by SDL's OpenGL renderer within
// a level of rounding a channel; and in the integer mode.
TEST_F(PlayerWindow, EveryWindowSizeShowsThePictureScaledAsLaidOut) {
  play_from_floppies();
  const common::PngImage prompt = expected_picture("prompt", "0.5 tap n\n", 1.5);
  const std::string label = "A: 1";
  struct Way {
    std::string driver;
    std::vector<std::string> args;
    sdl::ScaleMode mode;
    int tolerance;  // the most a channel may differ
  };
  const Way ways[] = {
      {"software", {}, sdl::ScaleMode::exact_or_sharp, 0},
      {"opengl", {}, sdl::ScaleMode::exact_or_sharp, 1},
      {"software", {"--integer"}, sdl::ScaleMode::integer, 0},
  };
  const std::pair<int, int> sizes[] = {{960, 720}, {1000, 750}, {1100, 640}, {701, 900}, {517, 389}, {300, 200}};
  for (const Way& way : ways) {
    SCOPED_TRACE(way.driver + (way.args.empty() ? "" : " " + way.args[0]));
    std::vector<std::string> args{"--scale", "2"};
    args.insert(args.end(), way.args.begin(), way.args.end());
    const std::string window = start_player_by(way.driver, args);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(x_.type_keys(window, {"n"}));
    mode_ = way.mode;
    std::size_t best = 0;
    ASSERT_TRUE(wait_for_picture(window, prompt, 10s, &best, label)) << best;
    // In the screen's corner, so that the screenshots see the whole window.
    ASSERT_EQ(run_program({"xdotool", "windowmove", window, "0", "0"}, {x_.display_variable()}).exit_code, 0);
    for (const auto& [w, h] : sizes) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
      ASSERT_EQ(
          run_program({"xdotool", "windowsize", window, std::to_string(w), std::to_string(h)}, {x_.display_variable()})
              .exit_code,
          0);
      const std::vector<std::uint32_t> laid_out = laid_out_window(prompt, w, h, way.mode);
      ASSERT_FALSE(laid_out.empty());
      Difference d{~std::size_t{0}, 255};
      common::PngImage shot;
      for (int i = 0; i < 50 && (d.pixels != 0 && d.most > way.tolerance); ++i) {
        if (i > 0) std::this_thread::sleep_for(100ms);
        shot = screenshot(window);
        if (shot.width != static_cast<std::size_t>(w) || shot.height != static_cast<std::size_t>(h)) continue;
        d = difference(shot, laid_out, drive_label_place(shot, label));
      }
      EXPECT_EQ(shot.width, static_cast<std::size_t>(w));
      EXPECT_LE(d.most, way.tolerance) << d.pixels << " window pixels differ from the laid-out picture";
      EXPECT_TRUE(shows_drive_label(shot, label, sdl::LABEL_ALERT_ARGB));
    }
  }
}

// No window manager runs on the test display: F11 must still fill the
// screen with the whole picture laid out for it (not a picture laid out
// for the screen cropped to the old window), and F11 again must give the
// window back, by both ways into the window.
TEST_F(PlayerWindow, FullscreenWithoutAWindowManagerFillsTheScreenAndComesBack) {
  play_from_floppies();
  const common::PngImage prompt = expected_picture("prompt", "0.5 tap n\n", 1.5);
  const std::string label = "A: 1";
  for (const std::string& way : WAYS_INTO_THE_WINDOW) {
    SCOPED_TRACE(way);
    const std::string window = start_player_by(way, {"--scale", "2"});
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(x_.type_keys(window, {"n"}));
    std::size_t best = 0;
    ASSERT_TRUE(wait_for_picture(window, prompt, 10s, &best, label)) << best;

    // Shows the prompt, laid out for a window of `w` x `h`, and the indicator.
    auto shows_at = [&](std::size_t w, std::size_t h) {
      for (int i = 0; i < 50; ++i) {
        const common::PngImage shot = screenshot(window);
        if (shot.width == w && shot.height == h &&
            pixels_not_shown(shot, prompt, 1, drive_label_place(shot, label)) == 0 &&
            shows_drive_label(shot, label, sdl::LABEL_ALERT_ARGB)) {
          return true;
        }
        std::this_thread::sleep_for(100ms);
      }
      return false;
    };
    // The message line says what F11 did for two seconds: the picture is
    // compared once it has gone.
    ASSERT_TRUE(x_.type_keys(window, {"F11"}));
    ASSERT_TRUE(wait_for_message(window, "Fullscreen", 5s));
    ASSERT_TRUE(wait_for_message(window, "Fullscreen", 5s, false));
    EXPECT_TRUE(shows_at(1280, 1024)) << "fullscreen does not show the whole picture";
    // The window covers the screen: the screen shows the same.
    const auto root = x_.screenshot("root", dir_ / "root.png");
    ASSERT_TRUE(root.ok) << root.error;
    EXPECT_EQ(pixels_not_shown(root.image, prompt, 1, drive_label_place(root.image, label)), 0u);
    ASSERT_TRUE(x_.type_keys(window, {"F11"}));
    ASSERT_TRUE(wait_for_message(window, "In a window", 5s));
    ASSERT_TRUE(wait_for_message(window, "In a window", 5s, false));
    EXPECT_TRUE(shows_at(640, 480)) << "the window did not come back";
  }
}

// The player's own keys never reach the game, with their modifiers or
// without, and each says what it did on the message line; the pause stops
// the virtual clock (the screen log stops growing) and the game's keys are
// not taken while it lasts, and the recording made across it replays
// headless to the player's screens. The configuration rebinds keys: "w"
// sends Up, F9 is the screenshot key and makes the 4:3 picture.
TEST_F(PlayerWindow, ThePlayersKeysNeverReachTheGameAndSayWhatTheyDid) {
  const common::PngImage question = expected_picture("question", "", 1.0);
  const common::PngImage title = expected_picture("title", "0.5 tap n\n", 2.0);
  write_config("map-key = w=up\nkey-screenshot = f9\nscreenshot-4x3 = true\nvolume = 50\n");
  const fs::path recording = dir_ / "recorded.log";
  const fs::path player_screens = dir_ / "player-screens.log";
  // The integer mode: at 2 x each pixel of the text screen is a whole
  // number of window pixels, so the question is compared pixel for pixel.
  ASSERT_TRUE(player_.start({test::flipbook_program().string(), "--data", data_.string(), "--scale", "2", "--integer",
                             "--record", recording.string(), "--screen-log", player_screens.string()},
                            player_env(), dir_, dir_ / "player.log"));
  const std::string window = wait_for_window();
  ASSERT_FALSE(window.empty());
  std::size_t best = 0;
  ASSERT_TRUE(wait_for_picture(window, question, 10s, &best)) << best;

  // Paused at the question, "n" is not the game's: the question stays.
  ASSERT_TRUE(x_.type_keys(window, {"Pause"}));
  ASSERT_TRUE(wait_for_message(window, "PAUSED", 20s));
  ASSERT_TRUE(x_.type_keys(window, {"n"}));
  std::this_thread::sleep_for(500ms);
  const common::PngImage paused = screenshot(window);
  EXPECT_EQ(pixels_not_shown(paused, question, ~std::size_t{0}, message_place(paused, "PAUSED")), 0u);
  EXPECT_TRUE(shows_message(paused, "PAUSED"));
  ASSERT_TRUE(x_.type_keys(window, {"Pause"}));
  ASSERT_TRUE(wait_for_message(window, "PAUSED", 20s, false));

  // "n" answers the question now; F9 saves the title as the window shows
  // it, at 4:3, the sharp way.
  ASSERT_TRUE(x_.type_keys(window, {"n"}));
  ASSERT_TRUE(wait_for_picture(window, title, 10s, &best)) << best;
  ASSERT_TRUE(x_.type_keys(window, {"F9"}));
  const fs::path shot = capture("flipbook-0001.png");
  ASSERT_TRUE(wait_for_said("flipbook: screenshot saved: " + shot.string(), 20s)) << read_text(dir_ / "player.log");
  const common::PngImage wide = load_png(shot);
  const common::RgbPicture sharp =
      common::scale_sharp(common::IndexedPicture{title.width, title.height, title.indices, title.palette},
                          common::SCREENSHOT_4X3_WIDTH, common::SCREENSHOT_4X3_HEIGHT);
  EXPECT_EQ(wide.width, sharp.width);
  EXPECT_EQ(wide.height, sharp.height);
  EXPECT_EQ(wide.pixels, sharp.rgb);
  // "w" is Up, which the title passes over (it is not a typed key).
  ASSERT_TRUE(x_.type_keys(window, {"w", "ctrl+equal"}));
  EXPECT_TRUE(wait_for_message(window, "Volume 60 %", 20s));
  ASSERT_TRUE(x_.type_keys(window, {"ctrl+minus", "ctrl+KP_Subtract"}));
  EXPECT_TRUE(wait_for_message(window, "Volume 40 %", 20s));
  ASSERT_TRUE(x_.type_keys(window, {"ctrl+m"}));
  EXPECT_TRUE(wait_for_message(window, "Sound off", 20s));
  ASSERT_TRUE(x_.type_keys(window, {"ctrl+F4"}));
  EXPECT_TRUE(wait_for_message(window, "No floppy drive: this game plays from drive C:", 20s));
  // A message goes after two seconds.
  EXPECT_TRUE(wait_for_message(window, "No floppy drive: this game plays from drive C:", 20s, false));

  // Paused in the attract mode's level, whose pictures change at every
  // tick, the screen log does not grow: no virtual time passes.
  auto lines_logged = [&player_screens]() { return lines_of(read_text(player_screens)).size(); };
  const std::size_t before_level = lines_logged();
  for (int i = 0; i < 100 && lines_logged() < before_level + 10; ++i) std::this_thread::sleep_for(100ms);
  ASSERT_GE(lines_logged(), before_level + 10) << "the attract level's pictures did not come";
  ASSERT_TRUE(x_.type_keys(window, {"Pause"}));
  ASSERT_TRUE(wait_for_message(window, "PAUSED", 20s));
  const std::size_t at_pause = lines_logged();
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(lines_logged(), at_pause);
  ASSERT_TRUE(x_.type_keys(window, {"Pause"}));
  for (int i = 0; i < 50 && lines_logged() == at_pause; ++i) std::this_thread::sleep_for(100ms);
  EXPECT_GT(lines_logged(), at_pause);
  // Alt+Enter, fullscreen and back, last: on a display with no window
  // manager the window does not follow (its picture is not looked at).
  ASSERT_TRUE(x_.type_keys(window, {"alt+Return", "alt+Return"}));
  close_and_wait(window);

  // Of the keys typed, the game saw "n" once, "w" as Up, and the modifiers:
  // none of the player's own keys.
  const std::string recorded = read_text(recording);
  EXPECT_EQ(count_of(recorded, " down n\n"), 1u) << recorded;
  EXPECT_EQ(count_of(recorded, " down up\n"), 1u) << recorded;
  EXPECT_NE(recorded.find(" down ctrl\n"), std::string::npos) << recorded;
  EXPECT_NE(recorded.find(" down alt\n"), std::string::npos) << recorded;
  for (const char* key : {" w\n", " f9\n", " m\n", " equals\n", " minus\n", " kpminus\n", " f4\n", " enter\n"}) {
    EXPECT_EQ(recorded.find(key), std::string::npos) << key << " reached the game:\n" << recorded;
  }
  expect_headless_replay_matches(recording, player_screens, 5);
}

// The save-recording key writes the input of the game so far into the
// capture folder, headed as a recording; replayed headless up to the
// moment it names, it gives the screens the player showed up to there.
TEST_F(PlayerWindow, TheSaveRecordingKeyWritesTheGameSoFar) {
  const fs::path player_screens = dir_ / "player-screens.log";
  const std::string window = start_at_title({"--screen-log", player_screens.string()});
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(x_.type_keys(window, {"ctrl+F12"}));
  const fs::path saved = capture("flipbook-0001.log");
  ASSERT_TRUE(wait_for_said("flipbook: recording saved: " + saved.string(), 20s)) << read_text(dir_ / "player.log");
  ASSERT_EQ(x_.close_window(window), "");
  ASSERT_TRUE(player_.wait(30s).has_value());

  const std::string log = read_text(saved);
  EXPECT_EQ(log.rfind("# flipbook " + std::string(common::flipbook_version()) + " data=", 0), 0u) << log;
  EXPECT_NE(log.find(" down n\n"), std::string::npos) << log;
  EXPECT_EQ(log.find(" f12\n"), std::string::npos) << log;
  std::smatch at;
  ASSERT_TRUE(std::regex_search(log, at, std::regex("--seconds ([0-9.]+)"))) << log;
  const fs::path replay_screens = dir_ / "replay-screens.log";
  EXPECT_EQ(headless({"--input", saved.string(), "--seconds", at[1].str(), "--screen-log", replay_screens.string()}),
            0);
  const auto replayed = lines_of(read_text(replay_screens));
  const auto shown = lines_of(read_text(player_screens));
  ASSERT_GE(replayed.size(), 2u);
  ASSERT_GE(shown.size(), replayed.size());
  EXPECT_EQ(replayed, std::vector<std::string>(shown.begin(), shown.begin() + static_cast<long>(replayed.size())));
}

// The quick save keeps the moment in slot 1; the quick load goes back to it
// with the picture of that moment and forgets what was played after it; a
// held rewind key steps back, showing each step's kept picture, and goes on
// from the last in one replay, or steps down to power-on. The
// recording holds the game that went on, and replays headless to the
// player's screen log, which was written again at each restart.
TEST_F(PlayerWindow, QuickSaveLoadAndRewindGoBackAndTheRecordingKeepsWhatWentOn) {
  const fs::path recording = dir_ / "recorded.log";
  const fs::path player_screens = dir_ / "player-screens.log";
  const std::string window = start_at_title({"--record", recording.string(), "--screen-log", player_screens.string()});
  const common::PngImage& title = this->title();
  ASSERT_FALSE(window.empty());

  // Saved on the title; the save is a file of the slot, of this data.
  ASSERT_TRUE(x_.type_keys(window, {"shift+F5"}));
  ASSERT_TRUE(wait_for_said("flipbook: saved to slot 1: ", 5s)) << read_text(dir_ / "player.log");
  EXPECT_TRUE(wait_for_message(window, "Saved to slot 1", 3s));
  std::vector<fs::path> saves;
  for (const auto& entry : fs::recursive_directory_iterator(dir_ / "share" / "flipbook" / "saves")) {
    if (entry.is_regular_file()) saves.push_back(entry.path());
  }
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ(saves[0].filename(), "slot-1.save");
  const common::SaveFile save = common::read_save_file(saves[0]);
  EXPECT_EQ(saves[0].parent_path().filename(), common::format_digest(save.data_digest));
  EXPECT_NE(format_input_log(save.events).find(" down n\n"), std::string::npos);

  // A game started, then the slot loaded: the title again, and the message.
  ASSERT_TRUE(x_.type_keys(window, {"space"}));
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < until && pixels_not_shown(screenshot(window), title, 1000) < 1000) {
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(x_.type_keys(window, {"shift+F9"}));
  const std::string loaded = "Loaded slot 1 (" + common::format_play_time(save.at_clock) + ")";
  ASSERT_TRUE(wait_for_said("flipbook: loading slot 1", 5s)) << read_text(dir_ / "player.log");
  bool shown = false;
  for (int i = 0; i < 20 && !shown; ++i) {
    const common::PngImage shot = screenshot(window);
    shown = shows_message(shot, loaded) && pixels_not_shown(shot, title, 1, message_place(shot, loaded)) == 0;
  }
  EXPECT_TRUE(shown) << "the window did not show the title with '" << loaded << "'";

  // Another game, played past 12 virtual seconds, then the rewind key held:
  // a step every quarter of a second, each a kept picture of a whole second
  // before the one shown, with its moment on the message line and no new
  // machine. Let go, the one replay: to the last step's moment, where the
  // machine shows the step's picture.
  ASSERT_TRUE(x_.type_keys(window, {"space"}));
  ASSERT_TRUE(wait_for_virtual_seconds(player_screens, 12.0, 60s)) << read_text(player_screens);
  const std::size_t before_hold = read_text(dir_ / "player.log").size();
  auto said_since = [this](std::size_t from) { return read_text(dir_ / "player.log").substr(from); };
  ASSERT_TRUE(x_.hold_keys(window, {"shift+BackSpace"}, true));
  std::vector<std::string> step_messages;
  for (int second = 0; second < 20; ++second)
    step_messages.push_back("Rewind " + common::format_play_time(second * platform::PIT_HZ));
  bool stepped = false;
  for (int i = 0; i < 30 && !stepped; ++i) {
    const common::PngImage shot = screenshot(window);
    for (const std::string& step : step_messages) stepped = stepped || shows_message(shot, step);
  }
  EXPECT_TRUE(stepped) << "no rewind step was shown";
  const std::string screens_at_a_step = read_text(player_screens);
  for (int i = 0; i < 200 && rewind_steps(said_since(before_hold)).size() < 3; ++i) {
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(read_text(player_screens), screens_at_a_step) << "virtual time passed while the rewind key was held";
  ASSERT_TRUE(x_.hold_keys(window, {"shift+BackSpace"}, false));
  for (int i = 0; i < 100 && said_since(before_hold).find("replayed to") == std::string::npos; ++i) {
    std::this_thread::sleep_for(100ms);
  }
  const std::string held = said_since(before_hold);
  const std::vector<RewindStep> steps = rewind_steps(held);
  ASSERT_GE(steps.size(), 3u) << held;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_TRUE(steps[i].kept) << held;
    if (i > 0) {
      EXPECT_EQ(std::floor(std::stod(steps[i].seconds)), std::floor(std::stod(steps[i - 1].seconds)) - 1) << held;
    }
  }
  EXPECT_EQ(count_of(held, "replayed"), 1u) << held;
  std::smatch rewound;
  ASSERT_TRUE(std::regex_search(held, rewound, std::regex("rewound to ([0-9.]+) virtual seconds"))) << held;
  EXPECT_EQ(rewound[1].str(), steps.back().seconds);
  std::smatch replayed;
  ASSERT_TRUE(std::regex_search(
      held, replayed,
      std::regex("Going on from [0-9:]+: replayed to ([0-9.]+) virtual seconds in [0-9]+ ms \\(screen "
                 "hash ([0-9a-f]{16})\\)")))
      << held;
  EXPECT_EQ(replayed[1].str(), steps.back().seconds);
  EXPECT_EQ(replayed[2].str(), steps.back().hash) << "the replay shows another picture than the step's";
  const std::uint64_t rewound_clock = common::clock_from_seconds_text(rewound[1].str()).value_or(0);
  EXPECT_GT(rewound_clock, 0u);
  EXPECT_TRUE(wait_for_message(window, "Going on from " + common::format_play_time(rewound_clock), 3s));

  // Held again, down to power-on: kept pictures to the first second, then
  // power-on, which is a new machine.
  const std::size_t before_power_on = read_text(dir_ / "player.log").size();
  ASSERT_TRUE(x_.hold_keys(window, {"shift+BackSpace"}, true));
  EXPECT_TRUE(wait_for_message(window, "Rewound to power-on", 15s));
  ASSERT_TRUE(x_.hold_keys(window, {"shift+BackSpace"}, false));
  const std::vector<RewindStep> down = rewind_steps(said_since(before_power_on));
  ASSERT_GE(down.size(), 2u) << said_since(before_power_on);
  for (std::size_t i = 0; i + 1 < down.size(); ++i) EXPECT_TRUE(down[i].kept) << said_since(before_power_on);
  EXPECT_FALSE(down.back().kept);
  EXPECT_EQ(down.back().seconds, "0.0000000");
  // At power-on the joystick question asks again (the window is too small
  // to show the text screen pixel for pixel: the n below answers it).
  EXPECT_TRUE(wait_for_message(window, "Going on from 0:00", 3s));
  ASSERT_TRUE(x_.type_keys(window, {"n"}));
  std::size_t best = 0;
  ASSERT_TRUE(wait_for_picture(window, title, 10s, &best)) << best;
  close_and_wait(window);

  // Every game started was rewound or loaded away; the n from power-on is
  // the second one, the first was forgotten with the rest.
  const std::string log = read_text(recording);
  EXPECT_EQ(count_of(log, " down n\n"), 1u) << log;
  EXPECT_EQ(count_of(log, " down space\n"), 0u) << log;
  expect_headless_replay_matches(recording, player_screens, 2);
}

// The window closed while the rewind key holds a kept picture: the game
// ends from the step shown, as it would have once let go, so that the
// recording holds no more of what was rewound away than before.
TEST_F(PlayerWindow, ClosingTheWindowWhileRewindingEndsTheGameFromTheStepShown) {
  const fs::path recording = dir_ / "recorded.log";
  const fs::path player_screens = dir_ / "player-screens.log";
  const std::string window = start_at_title({"--record", recording.string(), "--screen-log", player_screens.string()});
  // A game, played past 10 virtual seconds.
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(x_.type_keys(window, {"space"}));
  ASSERT_TRUE(wait_for_virtual_seconds(player_screens, 10.0, 60s)) << read_text(player_screens);
  ASSERT_TRUE(x_.hold_keys(window, {"shift+BackSpace"}, true));
  ASSERT_TRUE(wait_for_said("a kept picture", 20s)) << read_text(dir_ / "player.log");
  const std::string said = close_and_wait(window);
  const std::vector<RewindStep> steps = rewind_steps(said);
  ASSERT_FALSE(steps.empty());
  ASSERT_TRUE(steps.back().kept) << said;
  const std::uint64_t moment = common::clock_from_seconds_text(steps.back().seconds).value_or(0);

  // After the moment only what ends the game: the keys held come up, Esc
  // goes down.
  const std::vector<common::InputEvent> events = common::read_input_log(recording);
  ASSERT_FALSE(events.empty());
  for (const common::InputEvent& e : events) {
    if (e.clock < moment) continue;
    const std::string line = common::format_input_event(e);
    EXPECT_TRUE(e.action == common::InputAction::key_up || line.find(" down esc") != std::string::npos) << line;
  }
  EXPECT_NE(format_input_log(events).find(" down esc\n"), std::string::npos);
  expect_headless_replay_matches(recording, player_screens, 2);
}

// flipbook --resume starts at a save's moment, with its picture.
TEST_F(PlayerWindow, ResumeStartsAtTheSavedMoment) {
  const common::PngImage title = expected_picture("title", "0.5 tap n\n", 2.0);
  write_text(dir_ / "title.log", "0.5 tap n\n");
  const fs::path save = dir_ / "title.save";
  ASSERT_EQ(headless({"--input", (dir_ / "title.log").string(), "--seconds", "2.5", "--save-at", "2", save.string()}),
            0);
  ASSERT_TRUE(player_.start(
      {test::flipbook_program().string(), "--data", data_.string(), "--scale", "1", "--resume", save.string()},
      player_env(), dir_, dir_ / "player.log"));
  const std::string window = wait_for_window();
  ASSERT_FALSE(window.empty());
  const std::string resumed = "Resumed at 0:02";
  bool shown = false;
  for (int i = 0; i < 30 && !shown; ++i) {
    const common::PngImage shot = screenshot(window);
    shown = shows_message(shot, resumed) && pixels_not_shown(shot, title, 1, message_place(shot, resumed)) == 0;
  }
  EXPECT_TRUE(shown) << "the window did not show the title with '" << resumed << "'";
  close_and_wait(window);
}

// A gamepad is the stick: its left stick, its d-pad and both buttons, through
// SDL's virtual gamepad that the test plugs in before the start. Pulled out
// in the middle of the game, the stick is centred; a joystick plugged in
// then is the stick, by its hat and buttons. The recording has every move,
// and replays headless to the player's screens.
TEST_F(PlayerWindow, AGamepadMovesTheStickAndCanBePluggedInAndOut) {
  // The configuration makes Start a key: "x", which the question passes over.
  const fs::path recording = dir_ / "recorded.log";
  const fs::path player_screens = dir_ / "player-screens.log";
  const std::string window = start_with_gamepad("map-pad = a=button1 b=button2 start=x\n", recording, player_screens);
  ASSERT_FALSE(window.empty());
  test_input("button 6 1\n");
  test_input("button 6 0\n");
  // "y": a joystick; then the calibration: the upper left corner, the lower
  // right one, the centre, each taken with button 1 (A).
  ASSERT_TRUE(x_.type_keys(window, {"y"}));
  std::this_thread::sleep_for(300ms);
  test_input("axis 0 -32768\naxis 1 -32768\n");
  test_input("button 0 1\n");
  test_input("button 0 0\n");
  test_input("axis 0 32767\naxis 1 32767\n");
  test_input("button 0 1\n");
  test_input("button 0 0\n");
  test_input("axis 0 0\naxis 1 0\n");
  test_input("button 0 1\n");
  test_input("button 0 0\n");
  // B is button 2; the d-pad pushes the stick to the right.
  test_input("button 1 1\n");
  test_input("button 1 0\n");
  test_input("button 14 1\n");
  test_input("button 14 0\n");
  // Pulled out while it is pushed to the left: the stick is centred.
  test_input("axis 0 -32768\n");
  test_input("detach\n");
  ASSERT_TRUE(wait_for_said("a controller was disconnected: the stick is centred", 20s));
  test_input("attach joystick\n");
  ASSERT_TRUE(wait_for_said("joystick 'Virtual Flight Stick' connected: it is the stick", 20s))
      << read_text(dir_ / "player.log");
  test_input("hat 0 1\n");  // up
  test_input("hat 0 0\n");
  test_input("button 1 1\n");
  test_input("button 1 0\n");
  close_and_wait(window);

  // The moves, in order, as the recording has them.
  const std::string recorded = read_text(recording);
  const std::vector<std::string> moves = stick_inputs(recorded, true);
  const std::vector<std::string> expected{
      "stick 0 0",  "stick -1 -1",   "button 1 down", "button 1 up",   "stick 1 1",     "button 1 down", "button 1 up",
      "stick 0 0",  "button 1 down", "button 1 up",   "button 2 down", "button 2 up",   "stick 1 0",     "stick 0 0",
      "stick -1 0", "stick 0 0",     "stick 0 -1",    "stick 0 0",     "button 2 down", "button 2 up",
  };
  EXPECT_EQ(moves, expected) << recorded;
  EXPECT_NE(recorded.find("# a joystick was connected"), std::string::npos) << recorded;
  EXPECT_NE(recorded.find(" down x\n"), std::string::npos) << recorded;
  EXPECT_NE(recorded.find(" up x\n"), std::string::npos) << recorded;
  EXPECT_LT(recorded.find(" up x\n"), recorded.find(" down y\n")) << recorded;
  expect_headless_replay_matches(recording, player_screens, 3);
}

// A stick button held when the game was saved and let go before the load:
// the loaded game holds it and the controller does not, so it comes up at
// the first sample after the load, and the recording says so (it stayed
// down until the next press of the button).
TEST_F(PlayerWindow, AButtonLetGoSinceTheSaveComesUpAfterTheLoad) {
  const fs::path recording = dir_ / "recorded.log";
  const fs::path player_screens = dir_ / "player-screens.log";
  const std::string window = start_with_gamepad("map-pad = a=button1 b=button2\n", recording, player_screens);
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(x_.type_keys(window, {"n"}));
  test_input("button 0 1\n");
  ASSERT_TRUE(x_.type_keys(window, {"shift+F5"}));
  ASSERT_TRUE(wait_for_said("flipbook: saved to slot 1: ", 5s)) << read_text(dir_ / "player.log");
  test_input("button 0 0\n");
  ASSERT_TRUE(x_.type_keys(window, {"shift+F9"}));
  ASSERT_TRUE(wait_for_said("Loaded slot 1", 10s)) << read_text(dir_ / "player.log");
  std::this_thread::sleep_for(500ms);
  close_and_wait(window);

  // The button's presses and releases, in order, as the recording has them:
  // what the save held, then the release the load made.
  const std::string recorded = read_text(recording);
  EXPECT_EQ(stick_inputs(recorded, false), (std::vector<std::string>{"button 1 down", "button 1 up"})) << recorded;
  expect_headless_replay_matches(recording, player_screens, 1);
}

// Data dropped onto the window: a folder that is not a complete data set is
// refused with a message, and the game goes on; a complete one ends the
// game in order and is played in the same window.
TEST_F(PlayerWindow, DroppedDataIsPlayedAndAnIncompleteSetIsRefused) {
  const common::PngImage title = expected_picture("title", "0.5 tap n\n", 2.0);
  const fs::path incomplete = dir_ / "incomplete";
  test::MiniDataOptions options;
  options.missing = {"r12.rlc", "", "", ""};
  test::write_mini_data_set(incomplete, options);
  ASSERT_TRUE(player_.start({test::flipbook_program().string(), "--demo", "--scale", "2"}, player_env_with_test_input(),
                            dir_, dir_ / "player.log"));
  const std::string window = wait_for_window();
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(wait_for_said("playing the built-in demo game", 10s));
  std::this_thread::sleep_for(500ms);

  test_input("drop " + incomplete.string() + "\n");
  ASSERT_TRUE(wait_for_said(incomplete.string() + " is not a complete data set", 20s))
      << read_text(dir_ / "player.log");
  EXPECT_TRUE(wait_for_said("r12.rlc: missing", 20s));
  EXPECT_TRUE(wait_for_message(
      window, "Not played: " + incomplete.string() + " is not a complete data set (r12.rlc: missing)", 20s));

  test_input("drop " + data_.string() + "\n");
  ASSERT_TRUE(wait_for_said("(dropped onto the window)", 10s)) << read_text(dir_ / "player.log");
  EXPECT_TRUE(wait_for_message(window, "Playing " + data_.filename().string(), 20s));
  // The demo game ends in order, and the dropped one starts at its question.
  std::this_thread::sleep_for(2s);
  ASSERT_TRUE(x_.type_keys(window, {"n"}));
  std::size_t best = 0;
  EXPECT_TRUE(wait_for_picture(window, title, 15s, &best))
      << best << " pixels of the dropped game's title are not shown";
  const std::string said = close_and_wait(window);
  EXPECT_EQ(said.find("switched off"), std::string::npos) << said;
}

// Without a sound device the player says so in one line: none of the sound
// libraries' own lines reach the user. ALSA is made to miss its device.
TEST_F(PlayerWindow, AMissingSoundDeviceIsOneLine) {
  std::vector<std::string> env = player_env();
  env.erase(std::remove(env.begin(), env.end(), "SDL_AUDIODRIVER=dummy"), env.end());
  env.insert(env.end(), {"SDL_AUDIODRIVER=alsa", "AUDIODEV=flipbook-no-such-device"});
  ASSERT_TRUE(player_.start({test::flipbook_program().string(), "--data", data_.string(), "--scale", "1"}, env, dir_,
                            dir_ / "player.log"));
  const std::string window = wait_for_window();
  ASSERT_FALSE(window.empty());
  ASSERT_EQ(x_.close_window(window), "");
  ASSERT_TRUE(player_.wait(30s).has_value());
  const std::string said = read_text(dir_ / "player.log");
  EXPECT_EQ(count_of(said, "flipbook: no sound: "), 1u) << said;
  for (const std::string& line : lines_of(said)) EXPECT_EQ(line.rfind("flipbook: ", 0), 0u) << said;
}

TEST(PlayerStart, RefusesAnIncompleteDataSetBeforeOpeningAWindow) {
  const fs::path dir = test::scratch_dir("player_incomplete");
  test::MiniDataOptions options;
  options.missing = {"r12.rlc", "edb.3", "", ""};
  test::write_mini_data_set(dir, options);
  RunResult r =
      run_program({test::flipbook_program().string(), "--data", dir.string()}, {"DISPLAY=", "SDL_VIDEODRIVER=none"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.output.find("is not a complete data set"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("r12.rlc: missing"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("edb.3: missing"), std::string::npos) << r.output;
}

// A save of other data, or a damaged one, is refused before a window opens.
TEST(PlayerStart, RefusesASaveOfOtherDataOrADamagedOne) {
  const fs::path dir = test::scratch_dir("player_foreign_save");
  test::write_mini_data_set(dir / "data");
  const fs::path save = dir / "demo.save";
  RunResult made = run_program(
      {test::flipbook_program().string(), "--headless", "--demo", "--seconds", "2", "--save-at", "1", save.string()});
  ASSERT_EQ(made.exit_code, 0) << made.output;
  const std::vector<std::string> env{"DISPLAY=", "SDL_VIDEODRIVER=none", "XDG_CONFIG_HOME=" + dir.string()};
  RunResult r = run_program(
      {test::flipbook_program().string(), "--data", (dir / "data").string(), "--resume", save.string()}, env);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.output.find("demo.save was saved on data "), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(", and this data is "), std::string::npos) << r.output;

  std::string text = read_text(save);
  write_text(save, text.substr(0, text.size() / 2));
  r = run_program({test::flipbook_program().string(), "--demo", "--resume", save.string()}, env);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.output.find("demo.save: damaged save file (it is cut short"), std::string::npos) << r.output;
}

// With no display, SDL would pick a driver that shows nothing and the
// player would wait at the start-up question for ever, unseen.
TEST(PlayerStart, RefusesAtOnceWithoutADisplay) {
  const fs::path dir = test::scratch_dir("player_no_display");
  ChildProcess player;
  ASSERT_TRUE(player.start(
      {test::flipbook_program().string(), "--demo"},
      {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=", "SDL_AUDIODRIVER=dummy", "XDG_CONFIG_HOME=" + dir.string()},
      dir, dir / "player.log"));
  const auto exit_code = player.wait(20s);
  const std::string said = read_text(dir / "player.log");
  ASSERT_TRUE(exit_code.has_value()) << "the player did not stop:\n" << said;
  EXPECT_EQ(*exit_code, 2);
  EXPECT_NE(said.find("flipbook: cannot open a window (no display); use --headless to run without one\n"),
            std::string::npos)
      << said;
  for (const std::string& line : lines_of(said)) EXPECT_EQ(line.rfind("flipbook: ", 0), 0u) << said;
}

TEST(PlayerStart, RefusesOptionsOfTheOtherMode) {
  const struct {
    std::vector<std::string> args;
    std::string said;
  } cases[] = {
      {{"--headless", "--stats"}, "--stats is an option of the player"},
      {{"--headless", "--replay", "x.log"}, "headless runs play a log with --input"},
      {{"--seconds", "3"}, "--seconds is an option of --headless"},
      {{"--volume", "101"}, "--volume wants a whole number from 0 to 100"},
      {{"--scale", "two"}, "--scale wants a whole number"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{test::flipbook_program().string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = run_program(args, {"DISPLAY=", "XDG_CONFIG_HOME=/nonexistent"});
    EXPECT_EQ(r.exit_code, 2) << c.said;
    EXPECT_NE(r.output.find(c.said), std::string::npos) << r.output;
  }
}

}  // namespace
}  // namespace flipbook::player_test
