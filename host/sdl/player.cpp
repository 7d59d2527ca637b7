#include "sdl/player.h"

#include "common/data_set_check.h"
#include "common/floppy_set.h"
#include "headless/data_drive.h"

#include <SDL.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "common/screen_image.h"
#include "game/game.h"
#include "game/program.h"
#include "platform/host_folder_drive.h"
#include "sdl/audio_output.h"
#include "sdl/controllers.h"
#include "sdl/key_map.h"
#include "sdl/pacer.h"
#include "sdl/video_output.h"

namespace flipbook::sdl {

namespace {

WallNs wall_now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void sleep_until_ns(WallNs wall_ns) {
  std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(wall_ns)));
}

double cpu_seconds() {
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return 0.0;
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::size_t key_index(common::ScanCode key) { return key.code + (key.extended ? 128u : 0u); }

// What the screen shows, as the screen log sees it: a change of the picture,
// the CRTC start, the palette or the mode. The same test as the headless
// host's, so that both write the same log.
class ScreenWatcher {
 public:
  bool changed(const platform::ScreenCapture& capture) {
    const std::uint64_t hash = common::screen_hash(capture);
    if (seen_any_ && hash == hash_ && capture.start_address == start_ && capture.palette == palette_ &&
        capture.mode == mode_) {
      return false;
    }
    seen_any_ = true;
    hash_ = hash;
    start_ = capture.start_address;
    palette_ = capture.palette;
    mode_ = capture.mode;
    return true;
  }

 private:
  bool seen_any_ = false;
  std::uint64_t hash_ = 0;
  std::uint16_t start_ = 0;
  platform::Palette palette_{};
  platform::VideoMode mode_ = platform::VideoMode::text_80x25;
};

struct PlayStats {
  WallNs started_ns = 0;
  WallNs ended_ns = 0;
  std::uint64_t frames_shown = 0;
  std::uint64_t late_frames = 0;
  std::uint64_t debts_dropped = 0;
};

class PlayerHost final : public platform::HostHooks {
 public:
  PlayerHost(platform::Pc& pc, const PlayerOptions& options, VideoOutput& video, AudioOutput* audio,
             Controllers& controllers, common::InputLogWriter* recorder, std::FILE* screen_log, bool joystick)
      : pc_(pc),
        options_(options),
        video_(video),
        audio_(audio),
        controllers_(controllers),
        recorder_(recorder),
        screen_log_(screen_log),
        joystick_(joystick) {
    if (options.replay) {
      pending_.assign(options.replay_events.begin(), options.replay_events.end());
      schedule();
    }
  }

  void on_retrace(platform::Pc& pc) override {
    if (pc.screen_generation() != seen_generation_) {
      seen_generation_ = pc.screen_generation();
      pc.capture_screen(capture_);
      if (watcher_.changed(capture_)) {
        picture_changed_ = true;
        if (screen_log_ != nullptr) {
          std::fprintf(screen_log_, "%s\n", common::screen_log_line(pc.seconds(), capture_).c_str());
          std::fflush(screen_log_);
        }
      }
    }
    // Once the window is closed the machine runs at full speed, unseen.
    if (shutting_down_) return;

    pace(pc);
    // What comes in now is applied one clock after the retrace: at an alarm,
    // as the headless host applies a log, never in the middle of this safe
    // point's events.
    input_clock_ = pc.clocks() + 1;
    handle_events();
    if (!shutting_down_ && !options_.replay) sample_controller();
    if (new_input_) {
      new_input_ = false;
      schedule();
    }
    if (shutting_down_) return;
    if (picture_changed_) {
      picture_changed_ = false;
      redraw_ = false;
      video_.show(capture_);
      ++stats_.frames_shown;
    } else if (redraw_) {
      redraw_ = false;
      video_.redraw();
    }
  }

  void on_alarm(platform::Pc& pc) override {
    const std::uint64_t now = pc.clocks();
    if (shutting_down_ && now >= power_off_clock_) {
      powered_off_by_limit_ = true;
      pc.power_off();
      return;
    }
    while (!pending_.empty() && pending_.front().clock <= now) {
      apply(pending_.front());
      pending_.pop_front();
    }
    keyboard_.repeats_before(now + 1, bytes_);
    for (const auto& b : bytes_) pc.push_key_byte(b.value);
    bytes_.clear();
    schedule();
  }

  void on_speaker(const platform::SpeakerEvent& event) override {
    if (audio_ != nullptr) audio_->push(event);
  }

  bool shutting_down() const { return shutting_down_; }
  bool powered_off_by_limit() const { return powered_off_by_limit_; }
  const PlayStats& stats() const { return stats_; }
  void finish() {
    if (stats_.ended_ns == 0) stats_.ended_ns = wall_now_ns();
  }

 private:
  void pace(platform::Pc& pc) {
    // Every speaker event up to this retrace has been pushed.
    if (audio_ != nullptr) audio_->set_progress(pc.clocks());
    const WallNs now = wall_now_ns();
    if (stats_.started_ns == 0) stats_.started_ns = now;
    const PaceStep step = pacer_.at_retrace(pc.clocks(), now);
    if (step.late) ++stats_.late_frames;
    if (step.debt_dropped) ++stats_.debts_dropped;
    if (step.anchor_moved && audio_ != nullptr) audio_->set_anchor(pacer_.anchor());
    if (step.sleep_until_ns > now) sleep_until_ns(step.sleep_until_ns);
  }

  void handle_events() {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
      switch (event.type) {
        case SDL_QUIT:
          begin_shutdown();
          break;
        case SDL_WINDOWEVENT:
          switch (event.window.event) {
            case SDL_WINDOWEVENT_CLOSE:
              begin_shutdown();
              break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
              // Keys released while another window has the keyboard never
              // come back up here: let them go now.
              if (!options_.replay) release_held_keys();
              break;
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_SIZE_CHANGED:
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_SHOWN:
              redraw_ = true;
              break;
            default:
              break;
          }
          break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
          handle_key(event.key);
          break;
        case SDL_JOYDEVICEADDED:
        case SDL_JOYDEVICEREMOVED:
          controllers_.handle(event);
          break;
        default:
          break;
      }
    }
  }

  void handle_key(const SDL_KeyboardEvent& key) {
    const bool down = key.type == SDL_KEYDOWN;
    // The PC keyboard makes its own repeats (KeyboardEncoder); SDL's are dropped.
    if (down && key.repeat != 0) return;
    switch (host_key_for(key.keysym.scancode)) {
      case HostKey::fullscreen:
        if (down) video_.toggle_fullscreen();
        return;
      case HostKey::screenshot:
        if (down) screenshot();
        return;
      case HostKey::none:
        break;
    }
    if (options_.replay || shutting_down_) return;
    const auto pc_key = pc_key_for(key.keysym.scancode);
    if (!pc_key) return;
    set_key(*pc_key, down);
  }

  void set_key(common::ScanCode key, bool down) {
    bool& held = held_[key_index(key)];
    if (held == down) return;
    held = down;
    common::InputEvent e;
    e.action = down ? common::InputAction::key_down : common::InputAction::key_up;
    e.key = key;
    add_input(e);
  }

  void release_held_keys() {
    for (std::size_t i = 0; i < held_.size(); ++i) {
      if (held_[i]) set_key(common::ScanCode{static_cast<std::uint8_t>(i & 0x7F), i >= 128}, false);
    }
  }

  // Once a retrace, and only on a change: the stick at most once a retrace.
  void sample_controller() {
    if (!joystick_) return;
    const common::StickPosition stick = stick_position(controllers_.pad());
    if (!stick_sent_ || stick != stick_) {
      stick_sent_ = true;
      stick_ = stick;
      common::InputEvent e;
      e.action = common::InputAction::stick;
      e.stick = stick;
      add_input(e);
    }
    const std::array<bool, 2> buttons = controllers_.buttons();
    for (std::size_t b = 0; b < buttons.size(); ++b) {
      if (buttons[b] == buttons_[b]) continue;
      buttons_[b] = buttons[b];
      common::InputEvent e;
      e.action = buttons[b] ? common::InputAction::button_down : common::InputAction::button_up;
      e.button = static_cast<std::uint8_t>(b + 1);
      add_input(e);
    }
  }

  void add_input(common::InputEvent e) {
    e.clock = input_clock_;
    if (recorder_ != nullptr && recording_) {
      try {
        recorder_->write(e);
      } catch (const common::InputLogError& error) {
        std::fprintf(stderr, "flipbook: %s; recording stopped\n", error.what());
        recording_ = false;
      }
    }
    pending_.push_back(e);
    new_input_ = true;
  }

  void apply(const common::InputEvent& e) {
    switch (e.action) {
      case common::InputAction::key_down:
        keyboard_.key_down(e.key, e.clock, bytes_);
        break;
      case common::InputAction::key_up:
        keyboard_.key_up(e.key, e.clock, bytes_);
        break;
      case common::InputAction::stick:
        pc_.set_stick(e.stick.x, e.stick.y);
        break;
      case common::InputAction::button_down:
        pc_.set_button(e.button - 1, true);
        break;
      case common::InputAction::button_up:
        pc_.set_button(e.button - 1, false);
        break;
      case common::InputAction::insert_disk:
      case common::InputAction::eject_disk:
        // A data set in a folder has no floppy drive to act on.
        break;
    }
  }

  void schedule() {
    std::optional<std::uint64_t> next;
    auto consider = [&next](std::uint64_t clock) { next = next ? std::min(*next, clock) : clock; };
    if (!pending_.empty()) consider(pending_.front().clock);
    if (auto repeat = keyboard_.next_repeat_clock()) consider(*repeat);
    if (shutting_down_) consider(power_off_clock_);
    if (next) {
      pc_.set_alarm(*next);
    } else {
      pc_.clear_alarm();
    }
  }

  // The window was closed: the game is asked to end as a player would end
  // it, by holding Esc (which leaves the attract mode, then leads to the
  // ending and the return to DOS), at full speed and unseen. If it has not
  // returned to DOS within SHUTDOWN_LIMIT_CLOCKS, the PC is switched off.
  void begin_shutdown() {
    if (shutting_down_) return;
    finish();
    video_.hide();
    if (audio_ != nullptr) audio_->close();
    if (options_.replay) {
      // The rest of the log is not played; the keys held are those of the
      // events applied so far.
      pending_.clear();
      held_ = {};
      for (std::size_t i = 0; i < held_.size(); ++i) {
        held_[i] = keyboard_.is_down(common::ScanCode{static_cast<std::uint8_t>(i & 0x7F), i >= 128});
      }
    }
    const common::ScanCode esc = *common::scan_code_for_key_name("esc");
    for (std::size_t i = 0; i < held_.size(); ++i) {
      if (held_[i] && i != key_index(esc)) set_key(common::ScanCode{static_cast<std::uint8_t>(i & 0x7F), i >= 128}, false);
    }
    set_key(esc, true);
    shutting_down_ = true;
    power_off_clock_ = input_clock_ + SHUTDOWN_LIMIT_CLOCKS;
    new_input_ = true;
  }

  void screenshot() {
    std::error_code ec;
    for (int n = 1; n < 10'000; ++n) {
      char name[32];
      std::snprintf(name, sizeof name, "flipbook-%04d.png", n);
      if (std::filesystem::exists(name, ec)) continue;
      const std::string error = common::write_screen_png(name, capture_);
      if (error.empty()) {
        std::fprintf(stderr, "flipbook: screenshot %s\n", name);
      } else {
        std::fprintf(stderr, "flipbook: %s\n", error.c_str());
      }
      return;
    }
    std::fprintf(stderr, "flipbook: no screenshot: flipbook-0001.png to flipbook-9999.png all exist\n");
  }

  platform::Pc& pc_;
  const PlayerOptions& options_;
  VideoOutput& video_;
  AudioOutput* audio_;
  Controllers& controllers_;
  common::InputLogWriter* recorder_;
  bool recording_ = true;
  std::FILE* screen_log_;
  bool joystick_;

  Pacer pacer_;
  PlayStats stats_;

  std::uint64_t seen_generation_ = 0;
  platform::ScreenCapture capture_{};
  ScreenWatcher watcher_;
  bool picture_changed_ = false;
  bool redraw_ = false;

  std::uint64_t input_clock_ = 1;
  std::deque<common::InputEvent> pending_;
  bool new_input_ = false;
  common::KeyboardEncoder keyboard_;
  std::vector<common::KeyboardByte> bytes_;
  std::array<bool, 256> held_{};
  bool stick_sent_ = false;
  common::StickPosition stick_{};
  std::array<bool, 2> buttons_{};

  bool shutting_down_ = false;
  bool powered_off_by_limit_ = false;
  std::uint64_t power_off_clock_ = 0;
};

// The lines of the text screen that hold anything, for a program that ends
// with a message there.
void print_text_screen(const platform::Pc& pc) {
  for (int row = 0; row < platform::TEXT_ROWS; ++row) {
    std::string line;
    for (int column = 0; column < platform::TEXT_COLUMNS; ++column) {
      const auto c = static_cast<char>(pc.text_cell(row, column) & 0xFF);
      line += (c >= 0x20 && c < 0x7F) ? c : ' ';
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (!line.empty()) std::fprintf(stderr, "flipbook: (screen) %s\n", line.c_str());
  }
}

void print_stats(const PlayStats& play, const AudioOutput* audio, double cpu_s) {
  const double wall_s = static_cast<double>(play.ended_ns - play.started_ns) / 1e9;
  const double fps = wall_s > 0.0 ? static_cast<double>(play.frames_shown) / wall_s : 0.0;
  std::fprintf(stderr,
               "flipbook: stats: %.1f s played, %llu frames shown (%.1f a second), %llu late frames "
               "(%llu times more than %lld ms behind, the debt dropped)\n",
               wall_s, static_cast<unsigned long long>(play.frames_shown), fps,
               static_cast<unsigned long long>(play.late_frames), static_cast<unsigned long long>(play.debts_dropped),
               static_cast<long long>(MAX_DEBT_NS / 1'000'000));
  if (audio != nullptr) {
    const AudioStats a = audio->stats();
    std::fprintf(stderr,
                 "flipbook: stats: audio: %llu underruns (the output fell behind and skipped), %llu speaker events "
                 "came late (by %.1f ms at most), %llu holds, %llu events dropped, %llu blocks\n",
                 static_cast<unsigned long long>(a.resyncs_behind), static_cast<unsigned long long>(a.late_events),
                 1000.0 * static_cast<double>(a.most_late_samples) / AUDIO_RATE_HZ,
                 static_cast<unsigned long long>(a.resyncs_ahead), static_cast<unsigned long long>(a.dropped_events),
                 static_cast<unsigned long long>(a.blocks));
  } else {
    std::fprintf(stderr, "flipbook: stats: audio: off\n");
  }
  std::fprintf(stderr, "flipbook: stats: CPU time %.2f s (%.1f%% of one core)\n", cpu_s,
               wall_s > 0.0 ? 100.0 * cpu_s / wall_s : 0.0);
}

bool log_has_joystick(const std::vector<common::InputEvent>& events) {
  return std::any_of(events.begin(), events.end(), [](const common::InputEvent& e) {
    return e.action == common::InputAction::stick || e.action == common::InputAction::button_down ||
           e.action == common::InputAction::button_up;
  });
}

// SDL from start to end.
struct SdlSession {
  bool ok = false;
  SdlSession() {
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
    ok = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
  }
  ~SdlSession() { SDL_Quit(); }
  SdlSession(const SdlSession&) = delete;
  SdlSession& operator=(const SdlSession&) = delete;
};

}  // namespace

int run_player(const PlayerOptions& options) {
  SdlSession sdl;
  if (!sdl.ok) {
    std::fprintf(stderr, "flipbook: cannot start the window system: %s (flipbook --headless plays without one)\n",
                 SDL_GetError());
    return 2;
  }
  VideoOutput video;
  VideoOptions video_options;
  video_options.scale = options.scale;
  video_options.fullscreen = options.fullscreen;
  video_options.mode = options.scale_mode;
  if (std::string error = video.open(video_options); !error.empty()) {
    std::fprintf(stderr, "flipbook: %s (flipbook --headless plays without a window)\n", error.c_str());
    return 2;
  }
  SDL_StopTextInput();

  Controllers controllers;
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {
    controllers.open_connected();
  } else {
    std::fprintf(stderr, "flipbook: no gamepads or joysticks: %s\n", SDL_GetError());
  }
  // The game port has a stick for the whole run or not at all, as a PC's
  // has: a controller there at start (or --joystick), or, in a replay, the
  // stick of the log.
  const bool joystick = options.joystick ||
                        (options.replay ? log_has_joystick(options.replay_events) : controllers.any());

  std::unique_ptr<common::InputLogWriter> recorder;
  if (!options.record.empty()) {
    const std::string source = options.floppy_images.empty()
                                   ? headless::DataSource{options.data_dir, options.builtin_demo}.describe()
                                   : "floppy disks in drive A:, first " + options.floppy_images.front().string();
    std::vector<std::string> comments{"recorded by the flipbook player from " + source};
    if (joystick) comments.push_back("a joystick was connected: replay headless with --joystick");
    try {
      recorder = std::make_unique<common::InputLogWriter>(options.record, comments);
    } catch (const common::InputLogError& error) {
      std::fprintf(stderr, "flipbook: %s\n", error.what());
      return 2;
    }
  }
  std::FILE* screen_log = nullptr;
  if (!options.screen_log.empty()) {
    screen_log = std::fopen(options.screen_log.c_str(), "w");
    if (screen_log == nullptr) {
      std::fprintf(stderr, "flipbook: %s: cannot be written\n", options.screen_log.string().c_str());
      return 2;
    }
  }

  std::unique_ptr<AudioOutput> audio;
  if (!options.mute) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      std::fprintf(stderr, "flipbook: no sound: %s\n", SDL_GetError());
    } else {
      audio = std::make_unique<AudioOutput>(static_cast<float>(std::clamp(options.volume_percent, 0, 100)) / 100.0f);
      if (std::string error = audio->open(); !error.empty()) {
        std::fprintf(stderr, "flipbook: no sound: %s\n", error.c_str());
        audio.reset();
      }
    }
  }

  std::unique_ptr<common::FloppySet> floppy;
  if (!options.floppy_images.empty()) {
    try {
      floppy = common::FloppySet::load(options.floppy_images);
    } catch (const common::FloppySetError& e) {
      std::fprintf(stderr, "flipbook: %s\n", e.what());
      return 2;
    }
    floppy->auto_swap = options.auto_swap;
    auto problems = common::check_floppy_set(floppy->changer());
    if (!problems.empty()) {
      std::fprintf(stderr, "flipbook: the floppy disks are not a complete set:\n");
      for (const auto& p : problems) std::fprintf(stderr, "flipbook:   %s\n", common::format_problem(p).c_str());
      return 2;
    }
  }
  auto drive = headless::open_data_drive({options.data_dir, options.builtin_demo});
  platform::PcConfig config;
  config.refresh = options.refresh;
  auto pc = std::make_unique<platform::Pc>(config);
  pc->set_drive(2, drive.get());
  pc->set_current_drive(2);
  pc->set_joystick_connected(joystick);
  auto game = std::make_unique<game::Game>(*pc);
  // From floppies the game starts from drive A:, with the disks in the changer.
  if (floppy) floppy->attach(*pc, *game);

  int exit_code = 0;
  bool returned_to_dos = false;
  PlayStats play;
  bool powered_off_by_limit = false;
  {
    PlayerHost host(*pc, options, video, audio.get(), controllers, recorder.get(), screen_log, joystick);
    pc->set_hooks(&host);
    try {
      exit_code = game::run_program(*game);
      returned_to_dos = true;
    } catch (const platform::PowerOff&) {
      returned_to_dos = false;
    }
    pc->set_hooks(nullptr);
    host.finish();
    play = host.stats();
    powered_off_by_limit = host.powered_off_by_limit();
  }
  if (audio) audio->close();
  if (screen_log != nullptr) std::fclose(screen_log);
  if (recorder) {
    try {
      recorder->close();
    } catch (const common::InputLogError& error) {
      std::fprintf(stderr, "flipbook: %s\n", error.what());
    }
  }

  if (powered_off_by_limit) {
    std::fprintf(stderr,
                 "flipbook: the program had not returned to DOS %llu virtual seconds after the window closed; "
                 "the PC was switched off\n",
                 static_cast<unsigned long long>(SHUTDOWN_LIMIT_CLOCKS / platform::PIT_HZ));
  }
  if (returned_to_dos && exit_code != 0) {
    std::fprintf(stderr, "flipbook: the program returned to DOS with exit code %d\n", exit_code);
    print_text_screen(*pc);
  }
  if (options.stats) print_stats(play, audio.get(), cpu_seconds());
  return returned_to_dos ? exit_code : 0;
}

}  // namespace flipbook::sdl
