#include "sdl/player.h"

#include "common/floppy_set.h"
#include "common/input_schedule.h"
#include "common/machine.h"
#include "common/output_file.h"
#include "common/recording.h"

#include <SDL.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "common/screen_image.h"
#include "game/game.h"
#include "sdl/audio_output.h"
#include "sdl/controllers.h"
#include "sdl/drive_label.h"
#include "sdl/key_map.h"
#include "sdl/pacer.h"
#include "sdl/video_output.h"

namespace flipbook::sdl {

namespace {

WallNs wall_now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// When the process started, as near as the player can tell: the static
// initialisation of this file, after the loader has brought in the
// libraries and before main() runs.
const WallNs PROCESS_START_NS = wall_now_ns();

// A speaker event this soon after the clock at which a key was applied is
// taken for the tone the key caused (the game answers a key in its keyboard
// interrupt, some microseconds of virtual time after the key): 2 ms.
constexpr std::uint64_t KEY_TONE_WINDOW_CLOCKS = platform::PIT_HZ / 500;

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

struct PlayStats {
  WallNs started_ns = 0;
  WallNs ended_ns = 0;
  WallNs first_picture_ns = 0;         // the first picture presented in the window
  double first_picture_seconds = 0.0;  // ... and its virtual time
  std::uint64_t frames_shown = 0;
  std::uint64_t late_frames = 0;
  std::uint64_t debts_dropped = 0;
};

class PlayerHost final : public platform::HostHooks {
 public:
  PlayerHost(platform::Pc& pc, const PlayerOptions& options, VideoOutput& video, AudioOutput* audio,
             Controllers& controllers, common::Recorder* recorder, common::OutputFile* screen_log, bool joystick,
             common::FloppySet* floppy)
      : options_(options),
        video_(video),
        audio_(audio),
        controllers_(controllers),
        screen_log_(screen_log),
        joystick_(joystick),
        floppy_(floppy),
        input_(pc, floppy) {
    // What is recorded is what is applied, at the clock it is applied at.
    if (recorder != nullptr) recorder->follow(input_);
    if (options.replay) {
      input_.add(options.replay_events);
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
          screen_log_->write_line(common::screen_log_line(pc.seconds(), capture_, watcher_.hash()));
          screen_log_->flush();
        }
      }
    }
    // Once the window is closed the machine runs at full speed, unseen.
    if (shutting_down_) {
      answer_prompt_for_shutdown(pc);
      return;
    }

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
    if (tone_probe_ && pc.clocks() > tone_probe_->clock + KEY_TONE_WINDOW_CLOCKS) tone_probe_.reset();
    update_drive_label();
    if (picture_changed_) {
      picture_changed_ = false;
      redraw_ = false;
      video_.show(capture_);
      if (stats_.frames_shown == 0) {
        stats_.first_picture_ns = wall_now_ns();
        stats_.first_picture_seconds = pc.seconds();
      }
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
    input_.apply_due(now);
    schedule();
  }

  void on_speaker(const platform::SpeakerEvent& event) override {
    if (audio_ == nullptr) return;
    audio_->push(event);
    if (tone_probe_ && event.clock >= tone_probe_->clock) {
      if (event.clock <= tone_probe_->clock + KEY_TONE_WINDOW_CLOCKS) {
        audio_->follow_tone(event.clock, tone_probe_->key_wall_ns);
      }
      tone_probe_.reset();
    }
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
      case HostKey::choose_disk:
        if (!chooser_.is_open()) {
          if (down) open_chooser();
          return;
        }
        break;  // in the open chooser, Pause steps on to the next disk
      case HostKey::none:
        break;
    }
    if (chooser_.is_open() && down) {
      choose(key.keysym.scancode);
      return;
    }
    if (options_.replay || shutting_down_) return;
    const auto pc_key = pc_key_for(key.keysym.scancode);
    if (!pc_key) return;
    if (down && !tone_probe_ && audio_ != nullptr) tone_probe_ = ToneProbe{wall_now_ns(), input_clock_};
    set_key(*pc_key, down);
  }

  // Pause opens the disk chooser, when playing from floppies (in a replay
  // the log changes the disks). While it is open the keys pressed are the
  // chooser's: they never reach the game, while the releases of keys held
  // before still do (set_key passes over a release of a key not held).
  void open_chooser() {
    if (floppy_ == nullptr || options_.replay || shutting_down_) return;
    chooser_.open(drive_after_pending(), floppy_->disk_count());
    update_drive_label();
  }

  // A key in the open chooser. The choice taken is one change of the disk,
  // counted from what the drive holds once the changes already taken are
  // applied, recorded as the input log's "insert N" or "eject" and applied
  // one clock after the retrace as every input is.
  void choose(SDL_Scancode scancode) {
    const auto key = chooser_key_for(scancode);
    if (!key) return;
    if (const auto to = chooser_.press(key->input, key->digit); to && *to != drive_after_pending()) {
      add_input(disk_event(*to));
    }
    update_drive_label();
  }

  static common::InputEvent disk_event(int disk) {
    common::InputEvent e;
    e.action = disk == 0 ? common::InputAction::eject_disk : common::InputAction::insert_disk;
    e.disk = static_cast<std::uint8_t>(disk);
    return e;
  }

  // What the drive holds after the disk changes waiting to be applied.
  int drive_after_pending() const {
    for (auto e = input_.pending().rbegin(); e != input_.pending().rend(); ++e) {
      if (e->action == common::InputAction::insert_disk) return e->disk;
      if (e->action == common::InputAction::eject_disk) return 0;
    }
    return floppy_->inserted();
  }

  // The window was closed while a disk prompt waits for a disk that is not
  // in the drive, with the automatic changer off: the game could not go on
  // to its ending, so the disk asked for is put in, as the changer would,
  // and recorded, so that a replay of the recording ends the same way.
  void answer_prompt_for_shutdown(platform::Pc& pc) {
    if (floppy_ == nullptr || floppy_->auto_swap) return;
    const int wanted = floppy_->prompted_disk();
    if (wanted == 0 || wanted == drive_after_pending()) return;
    input_clock_ = pc.clocks() + 1;
    add_input(disk_event(wanted));
    new_input_ = false;
    schedule();
  }

  // The indicator of drive A: when playing from floppies, in yellow while a
  // prompt asks for a disk other than the one in the drive, in white with
  // the disk picked while the chooser is open.
  void update_drive_label() {
    if (floppy_ == nullptr) return;
    const int inserted = floppy_->inserted();
    const int prompted = floppy_->prompted_disk();
    const std::string text = chooser_.is_open() ? chooser_.label_text(inserted) : drive_label_text(inserted);
    const std::uint32_t ink = chooser_.is_open()                      ? LABEL_CHOOSING_ARGB
                              : prompted != 0 && prompted != inserted ? LABEL_ALERT_ARGB
                                                                      : LABEL_TEXT_ARGB;
    if (video_.set_drive_label(text, ink)) redraw_ = true;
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
    input_.add(e);
    new_input_ = true;
  }

  void schedule() { input_.set_alarm({shutting_down_ ? std::optional(power_off_clock_) : std::nullopt}); }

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
      input_.clear_pending();
      held_ = {};
      for (std::size_t i = 0; i < held_.size(); ++i) {
        held_[i] = input_.is_down(common::ScanCode{static_cast<std::uint8_t>(i & 0x7F), i >= 128});
      }
    }
    const common::ScanCode esc = *common::scan_code_for_key_name("esc");
    for (std::size_t i = 0; i < held_.size(); ++i) {
      if (held_[i] && i != key_index(esc))
        set_key(common::ScanCode{static_cast<std::uint8_t>(i & 0x7F), i >= 128}, false);
    }
    set_key(esc, true);
    chooser_.close();
    shutting_down_ = true;
    power_off_clock_ = input_clock_ + SHUTDOWN_LIMIT_CLOCKS;
    new_input_ = true;
  }

  void screenshot() {
    std::error_code ec;
    for (int n = 1; n < 10'000; ++n) {
      char name[32];
      std::snprintf(name, sizeof name, "flipbook-%04d.png", n);
      // Any name there is passed over, a link too (even one to nothing):
      // a screenshot is a new file, never written through a link.
      if (std::filesystem::exists(std::filesystem::symlink_status(name, ec))) continue;
      const std::string error = common::write_screen_png_in_folder(name, capture_);
      if (error.empty()) {
        std::fprintf(stderr, "flipbook: screenshot %s\n", name);
      } else {
        std::fprintf(stderr, "flipbook: %s\n", error.c_str());
      }
      return;
    }
    std::fprintf(stderr, "flipbook: no screenshot: flipbook-0001.png to flipbook-9999.png all exist\n");
  }

  const PlayerOptions& options_;
  VideoOutput& video_;
  AudioOutput* audio_;
  Controllers& controllers_;
  common::OutputFile* screen_log_;
  bool joystick_;
  common::FloppySet* floppy_;
  DiskChooser chooser_;

  Pacer pacer_;
  PlayStats stats_;

  std::uint64_t seen_generation_ = 0;
  platform::ScreenCapture capture_{};
  common::ScreenWatcher watcher_;
  bool picture_changed_ = false;
  bool redraw_ = false;

  std::uint64_t input_clock_ = 1;
  bool new_input_ = false;
  common::InputSchedule input_;
  std::array<bool, 256> held_{};
  bool stick_sent_ = false;
  common::StickPosition stick_{};
  std::array<bool, 2> buttons_{};
  // The last key pressed, until the speaker answers it or the time for an
  // answer has passed.
  struct ToneProbe {
    WallNs key_wall_ns = 0;
    std::uint64_t clock = 0;  // when the key is applied
  };
  std::optional<ToneProbe> tone_probe_;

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

double ms_between(WallNs from, WallNs to) { return static_cast<double>(to - from) / 1e6; }

// The key-to-tone figures: how many, the least, the median and the most.
void print_tone_latencies(const ToneLatencies& t) {
  const double block_ms = t.device_rate_hz == 0 ? 0.0 : 1000.0 * t.device_samples / t.device_rate_hz;
  std::fprintf(stderr, "flipbook: stats: key to tone: the audio device holds %u samples (%.1f ms) before they play\n",
               static_cast<unsigned>(t.device_samples), block_ms);
  if (t.ms.empty()) {
    std::fprintf(stderr, "flipbook: stats: key to tone: no key was answered by a tone\n");
    return;
  }
  std::vector<double> sorted = t.ms;
  std::sort(sorted.begin(), sorted.end());
  const std::size_t n = sorted.size();
  const double median = n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2.0;
  std::fprintf(stderr,
               "flipbook: stats: key to tone: %zu tones, %.1f ms least, %.1f ms median, %.1f ms most: from the key "
               "event taken from SDL to the audio block holding the tone's first sample handed to the device "
               "(not counted: the key's wait in the window system until the next retrace polls it, up to one "
               "retrace; the device's buffer; what the sound system and card add)\n",
               n, sorted.front(), median, sorted.back());
}

void print_stats(const PlayStats& play, WallNs window_open_ns, const AudioOutput* audio, double cpu_s) {
  const double wall_s = static_cast<double>(play.ended_ns - play.started_ns) / 1e9;
  const double fps = wall_s > 0.0 ? static_cast<double>(play.frames_shown) / wall_s : 0.0;
  std::fprintf(stderr,
               "flipbook: stats: %.1f s played, %llu frames shown (%.1f a second), %llu late frames "
               "(%llu times more than %lld ms behind, the debt dropped)\n",
               wall_s, static_cast<unsigned long long>(play.frames_shown), fps,
               static_cast<unsigned long long>(play.late_frames), static_cast<unsigned long long>(play.debts_dropped),
               static_cast<long long>(MAX_DEBT_NS / 1'000'000));
  if (play.first_picture_ns != 0) {
    std::fprintf(stderr,
                 "flipbook: stats: start-up: window open %.1f ms, first picture presented %.1f ms after the process "
                 "started (that picture's virtual time: %.1f ms after power-on)\n",
                 ms_between(PROCESS_START_NS, window_open_ns), ms_between(PROCESS_START_NS, play.first_picture_ns),
                 1000.0 * play.first_picture_seconds);
  }
  if (audio != nullptr) {
    const AudioStats a = audio->stats();
    std::fprintf(stderr,
                 "flipbook: stats: audio: %llu underruns (the output fell behind and skipped), %llu speaker events "
                 "came late (by %.1f ms at most), %llu holds, %llu events dropped, %llu blocks\n",
                 static_cast<unsigned long long>(a.resyncs_behind), static_cast<unsigned long long>(a.late_events),
                 1000.0 * static_cast<double>(a.most_late_samples) / AUDIO_RATE_HZ,
                 static_cast<unsigned long long>(a.resyncs_ahead), static_cast<unsigned long long>(a.dropped_events),
                 static_cast<unsigned long long>(a.blocks));
    print_tone_latencies(audio->tone_latencies());
  } else {
    std::fprintf(stderr, "flipbook: stats: audio: off\n");
  }
  std::fprintf(stderr, "flipbook: stats: CPU time %.2f s (%.1f%% of one core)\n", cpu_s,
               wall_s > 0.0 ? 100.0 * cpu_s / wall_s : 0.0);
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
  // The data first: a set that cannot be played is refused before a window
  // opens.
  std::vector<std::string> errors;
  const auto data = common::DataSet::load(options.source, true, errors);
  if (!data) {
    for (const auto& e : errors) std::fprintf(stderr, "flipbook: %s\n", e.c_str());
    return 2;
  }
  if (options.replay && !options.force) {
    if (const auto refusal = common::check_recording(*data, options.replay_header, options.replay_name)) {
      std::fprintf(stderr, "flipbook: %s\n", refusal->c_str());
      return 2;
    }
  }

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
  const WallNs window_open_ns = wall_now_ns();

  Controllers controllers;
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {
    controllers.open_connected();
  } else {
    std::fprintf(stderr, "flipbook: no gamepads or joysticks: %s\n", SDL_GetError());
  }
  // The game port has a stick for the whole run or not at all, as a PC's
  // has: a controller there at start (or --joystick), or, in a replay, the
  // stick of the log.
  const bool joystick =
      options.joystick || (options.replay ? common::log_moves_joystick(options.replay_events) : controllers.any());

  std::unique_ptr<common::Recorder> recorder;
  if (!options.record.empty()) {
    try {
      recorder = std::make_unique<common::Recorder>(options.record, *data, "the flipbook player", joystick);
    } catch (const std::runtime_error& error) {  // the log cannot be written, or the data read
      std::fprintf(stderr, "flipbook: %s\n", error.what());
      return 2;
    }
  }
  std::unique_ptr<common::OutputFile> screen_log;
  if (!options.screen_log.empty()) {
    screen_log = std::make_unique<common::OutputFile>(options.screen_log);
    if (!screen_log->ok()) {
      std::fprintf(stderr, "flipbook: %s\n", screen_log->error().c_str());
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

  common::MachineConfig config;
  config.refresh = options.refresh;
  config.joystick_connected = joystick;
  common::Machine machine(*data, config);

  common::RunOutcome outcome;
  PlayStats play;
  bool powered_off_by_limit = false;
  {
    PlayerHost host(machine.pc(), options, video, audio.get(), controllers, recorder.get(), screen_log.get(), joystick,
                    data->floppy());
    outcome = machine.run(host);
    host.finish();
    play = host.stats();
    powered_off_by_limit = host.powered_off_by_limit();
  }
  if (audio) audio->close();
  // A screen log or recording that is not whole is a failure, whatever the
  // game did.
  bool recording_failed = false;
  if (screen_log != nullptr && !screen_log->close()) {
    std::fprintf(stderr, "flipbook: %s\n", screen_log->error().c_str());
    recording_failed = true;
  }
  if (recorder) {
    for (const std::string& problem : recorder->finish()) {
      std::fprintf(stderr, "flipbook: %s\n", problem.c_str());
      recording_failed = true;
    }
  }

  if (powered_off_by_limit) {
    std::fprintf(stderr,
                 "flipbook: the program had not returned to DOS %llu virtual seconds after the window closed; "
                 "the PC was switched off\n",
                 static_cast<unsigned long long>(SHUTDOWN_LIMIT_CLOCKS / platform::PIT_HZ));
  }
  if (outcome.returned_to_dos && outcome.exit_code != 0) {
    std::fprintf(stderr, "flipbook: the program returned to DOS with exit code %d\n", outcome.exit_code);
    print_text_screen(machine.pc());
  }
  if (options.stats) print_stats(play, window_open_ns, audio.get(), cpu_seconds());
  if (recording_failed) return 2;
  return outcome.returned_to_dos ? outcome.exit_code : 0;
}

}  // namespace flipbook::sdl
