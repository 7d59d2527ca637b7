#include "sdl/player.h"

#include "common/capture_folder.h"
#include "common/data_argument.h"
#include "common/data_digest.h"
#include "common/floppy_set.h"
#include "common/host_input.h"
#include "common/input_schedule.h"
#include "common/machine.h"
#include "common/output_file.h"
#include "common/picture_scale.h"
#include "common/png_image.h"
#include "common/recording.h"
#include "common/save_file.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "common/screen_image.h"
#include "game/game.h"
#include "sdl/audio_output.h"
#include "sdl/controllers.h"
#include "sdl/drive_label.h"
#include "sdl/event_pump.h"
#include "sdl/key_map.h"
#include "sdl/message_line.h"
#include "sdl/pacer.h"
#include "sdl/rewind_pictures.h"
#include "sdl/test_input.h"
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

// The volume keys' step.
constexpr int VOLUME_STEP_PERCENT = 10;
// How long the pause waits for an event before it looks again at the
// messages and the test's input.
constexpr int PAUSE_WAIT_MS = 50;

// The save slots: 1 to SAVE_SLOTS.
constexpr int SAVE_SLOTS = 9;
// A rewind step shows its picture for at least this long, so that the steps
// can be followed while the key is held.
constexpr WallNs REWIND_STEP_SHOW_NS = NS_PER_SECOND / 4;
// How often a rewind step waiting to be shown looks at the events.
constexpr int REWIND_WAIT_MS = 10;

double cpu_seconds() {
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return 0.0;
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct PlayStats {
  WallNs started_ns = 0;
  WallNs ended_ns = 0;
  WallNs first_picture_ns = 0;         // the first picture presented in the window
  double first_picture_seconds = 0.0;  // ... and its virtual time
  std::uint64_t frames_shown = 0;
  std::uint64_t late_frames = 0;
  std::uint64_t debts_dropped = 0;
};

// What lasts from one game to the next in the window: the window and the
// controllers, the keys, the sound's settings, the message line, the
// captures.
struct Session {
  Session(const PlayerOptions& options_, VideoOutput& video_, Controllers& controllers_, TestInput* test_input_)
      : options(options_),
        video(video_),
        controllers(controllers_),
        test_input(test_input_),
        keys(options_.bindings),
        captures(options_.capture_dir),
        volume_percent(std::clamp(options_.volume_percent, 0, 100)),
        muted(options_.mute),
        fullscreen(options_.fullscreen) {}

  // Says `text` on the message line for MESSAGE_SHOW_NS, or until it is
  // changed when `sticky`.
  void say(const std::string& text, bool sticky = false) {
    message_sticky = sticky;
    message_until_ns = wall_now_ns() + MESSAGE_SHOW_NS;
    if (video.set_message(text)) redraw = true;
    message = text;
  }
  // Takes a message away once its time is over; `force` takes a sticky one.
  void expire_message(bool force = false) {
    if (message.empty() || (message_sticky && !force) || (!force && wall_now_ns() < message_until_ns)) return;
    message.clear();
    message_sticky = false;
    if (video.set_message("")) redraw = true;
  }

  const PlayerOptions& options;
  VideoOutput& video;
  Controllers& controllers;
  TestInput* test_input;
  PlayerKeys keys;
  common::CaptureFolder captures;
  int volume_percent;
  bool muted;
  bool fullscreen;
  bool no_sound_device = false;
  std::string message;
  WallNs message_until_ns = 0;
  bool message_sticky = false;
  bool redraw = false;  // the window wants a present for the message line
  EventPump pump;       // when the retraces ask SDL for the window's events
  int slot = 1;         // the save slot the quick save and load keys use
  // The rewind key while it is held (its release ends the rewind), and when
  // the step under way was asked for.
  std::optional<SDL_Scancode> rewind_key;
  WallNs rewind_step_ns = 0;
  WallNs restart_asked_ns = 0;  // when the restart under way was asked for
  // The pictures of the last seconds of the game, which the rewind steps
  // show; every machine of the game keeps them, also on its way to a
  // restart's moment.
  RewindPictures pictures;
};

// Where a game's next machine starts: the input replayed from power-on,
// unseen and at full speed, up to `at_clock`, where the window shows the
// picture of that moment and the game goes on in real time. A load,
// --resume, and the release of the rewind key on a kept picture are each
// one, as is a rewind step to a second whose picture is no longer kept;
// the machine cannot be copied, so every one is a replay from power-on (a
// whole game takes a fraction of a second: bench/README.md). The steps
// themselves show kept pictures (RewindPictures) without a new machine.
struct Restart {
  std::vector<common::InputEvent> events;  // those before at_clock (in a replay, the whole log)
  std::uint64_t at_clock = 0;
  common::MachineConfig config;
  std::string message;     // said at the moment
  bool rewinding = false;  // a rewind step: the next follows while the rewind key is held
  bool closing = false;    // the window was closed meanwhile: the game ends from the moment
};

std::string slot_name(int slot) { return "slot " + std::to_string(slot); }

// The player's own output, not the game's: what the screenshot key writes.
std::string write_screenshot(const std::filesystem::path& file, const platform::ScreenCapture& capture, bool wide) {
  if (!wide) return common::write_screen_png(file, capture);
  const common::RgbPicture picture =
      common::scale_sharp(common::render_screen(capture), common::SCREENSHOT_4X3_WIDTH, common::SCREENSHOT_4X3_HEIGHT);
  const common::PngWriteResult written = common::write_rgb_png(file, picture.width, picture.height, picture.rgb);
  return written.ok ? std::string() : written.error;
}

class PlayerHost final : public platform::HostHooks {
 public:
  PlayerHost(platform::Pc& pc, Session& session, common::DataSet& data, AudioOutput* audio, common::Recorder* recorder,
             common::OutputFile* screen_log, const common::MachineConfig& config, const Restart* start)
      : pc_(pc),
        session_(session),
        options_(session.options),
        video_(session.video),
        audio_(audio),
        controllers_(session.controllers),
        data_(data),
        recorder_(recorder),
        screen_log_(screen_log),
        config_(config),
        joystick_(config.joystick_connected),
        floppy_(data.floppy()),
        watcher_(screen_log != nullptr),
        input_(pc, data.floppy()) {
    // What is recorded is what is applied, at the clock it is applied at;
    // the events applied are also kept for the save-recording key.
    input_.on_applied = [this](const common::InputEvent& event) {
      applied_.push_back(event);
      if (recorder_ != nullptr) recorder_->write(event);
    };
    if (start != nullptr) {
      input_.add(start->events);
      live_from_ = start->at_clock;
      arrival_message_ = start->message;
      rewinding_ = start->rewinding;
      closing_ = start->closing;
      schedule();
    } else if (options_.replay) {
      input_.add(options_.replay_events);
      schedule();
    }
    apply_volume();
  }

  void on_retrace(platform::Pc& pc) override {
    if (!shutting_down_) keep_picture(pc);
    // On the way to the moment a restart starts at: unpaced and unseen, the
    // window untouched, only the screen log written (it is written again
    // from power-on, as the recording is).
    if (pc.clocks() < live_from_) {
      if (screen_log_ != nullptr) watch_screen(pc);
      return;
    }
    watch_screen(pc);
    if (!arrived_) {
      arrived_ = true;
      if (arrive(pc)) return;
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
    if (session_.test_input != nullptr) session_.test_input->poll(video_.window_id());
    handle_events();
    if (restart_) return;
    if (!shutting_down_ && !options_.replay && !paused_ && !rewinding_) sample_controller();
    if (new_input_) {
      new_input_ = false;
      schedule();
    }
    if (shutting_down_) return;
    if (tone_probe_ && pc.clocks() > tone_probe_->clock + KEY_TONE_WINDOW_CLOCKS) tone_probe_.reset();
    update_drive_label();
    session_.expire_message();
    present(pc);
    if (paused_) wait_while_paused(pc);
    if (rewinding_ && !restart_) hold_rewind(pc);
  }

  // At the first retrace at or after each whole second from the first on,
  // the picture for the rewind steps. On the way to a restart's moment only
  // the seconds the pictures still hold there are kept: the older would be
  // dropped again before the moment.
  void keep_picture(const platform::Pc& pc) {
    if (pc.clocks() < next_picture_clock_) return;
    const std::uint64_t second = pc.clocks() / platform::PIT_HZ;
    next_picture_clock_ = (second + 1) * platform::PIT_HZ;
    if (second + session_.pictures.seconds_kept() > live_from_ / platform::PIT_HZ) session_.pictures.keep(pc);
  }

  // The picture of this retrace into the screen log, when it changed.
  void watch_screen(platform::Pc& pc) {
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
  }

  // The window shows the picture when it changed, or again when asked to.
  void present(platform::Pc& pc) {
    if (picture_changed_) {
      picture_changed_ = false;
      redraw_ = false;
      session_.redraw = false;
      video_.show(capture_);
      if (stats_.frames_shown == 0) {
        stats_.first_picture_ns = wall_now_ns();
        stats_.first_picture_seconds = pc.seconds();
      }
      ++stats_.frames_shown;
    } else if (redraw_ || session_.redraw) {
      redraw_ = false;
      session_.redraw = false;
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
    // Before the moment of a restart nothing is heard; the speaker's state
    // at the moment is its last event's.
    if (event.clock < live_from_) {
      last_speaker_ = event;
      return;
    }
    audio_->push(event);
    if (tone_probe_ && event.clock >= tone_probe_->clock) {
      if (event.clock <= tone_probe_->clock + KEY_TONE_WINDOW_CLOCKS) {
        audio_->follow_tone(event.clock, tone_probe_->key_wall_ns);
      }
      tone_probe_.reset();
    }
  }

  bool powered_off_by_limit() const { return powered_off_by_limit_; }
  const PlayStats& stats() const { return stats_; }
  void finish() {
    if (stats_.ended_ns == 0) stats_.ended_ns = wall_now_ns();
  }
  // The data set dropped onto the window, to be played next; null when the
  // window was closed instead (or the program returned to DOS by itself).
  std::unique_ptr<common::DataSet> take_next_data() { return std::move(next_data_); }
  // The restart asked for (a load, a rewind step) when this machine was
  // switched off for it.
  std::optional<Restart> take_restart() { return std::move(restart_); }

 private:
  // The moment of a restart (or power-on) is reached: the window shows its
  // picture, the clock is held to the wall clock from here, the sound goes
  // on from the speaker's state, and the keys and stick buttons the game
  // still holds down that are not held any more come up. A rewind step
  // shows its picture while the rewind key is held. Says whether another
  // restart was asked for meanwhile.
  bool arrive(platform::Pc& pc) {
    pc.capture_screen(capture_);
    picture_changed_ = true;
    input_clock_ = pc.clocks() + 1;
    if (live_from_ > 0) {
      for (std::uint8_t code = 0; code < 0x80; ++code) {
        for (const bool extended : {false, true}) {
          const common::ScanCode key{code, extended};
          if (!input_.is_down(key)) continue;
          held_.set(key, true);
          set_key(key, false);
        }
      }
      // So with the stick's buttons: one that the game was left holding and
      // the controller does not hold comes up at the first sample.
      controller_.assume_buttons(common::buttons_held_after(applied_));
      if (new_input_) {
        new_input_ = false;
        schedule();
      }
    }
    if (closing_) {
      // The window is gone: the game ends from here, as it would have.
      stats_.started_ns = wall_now_ns();
      begin_shutdown(false);
      new_input_ = false;
      schedule();
      return false;
    }
    if (!arrival_message_.empty()) session_.say(arrival_message_);
    if (live_from_ > 0 || rewinding_) {
      const double ms = static_cast<double>(wall_now_ns() - session_.restart_asked_ns) / 1e6;
      const auto hash = static_cast<unsigned long long>(common::screen_hash(capture_));
      if (rewinding_) {
        std::fprintf(stderr, "flipbook: rewind step to %s virtual seconds: replayed in %.0f ms (screen hash %016llx)\n",
                     common::format_seconds(live_from_).c_str(), ms, hash);
      } else {
        std::fprintf(stderr, "flipbook: %s: replayed to %s virtual seconds in %.0f ms (screen hash %016llx)\n",
                     arrival_message_.c_str(), common::format_seconds(live_from_).c_str(), ms, hash);
      }
    }
    if (rewinding_) {
      step_clock_ = live_from_;
      if (hold_rewind(pc)) return true;
    }
    go_on_in_real_time(pc);
    if (audio_ != nullptr && last_speaker_) {
      platform::SpeakerEvent now = *last_speaker_;
      now.clock = pc.clocks();
      audio_->push(now);
    }
    return false;
  }

  // The clock goes on from where it stands, at the wall time of now, and
  // the sound with it.
  void go_on_in_real_time(const platform::Pc& pc) {
    pacer_.restart(pc.clocks(), wall_now_ns());
    if (audio_ != nullptr) {
      audio_->set_anchor(pacer_.anchor());
      audio_->pause(false);
    }
  }

  // The rewind key held: a step back every REWIND_STEP_SHOW_NS, each one
  // showing its picture, down to power-on. As in the pause, no virtual time
  // passes, nothing is heard and the window goes on taking events. Let go,
  // the game goes on from the step shown: here, when it is this machine's
  // own moment, or else in a machine replayed to the kept picture's clock.
  // Says whether a restart was asked for.
  bool hold_rewind(platform::Pc& pc) {
    if (audio_ != nullptr) audio_->pause(true);
    present(pc);
    while (session_.rewind_key && !restart_ && !shutting_down_) {
      SDL_Event event;
      while (!shutting_down_ && !restart_ && SDL_PollEvent(&event) != 0) dispatch(event);
      if (session_.test_input != nullptr) session_.test_input->poll(video_.window_id());
      if (!session_.rewind_key || restart_ || shutting_down_) break;
      if (wall_now_ns() - session_.rewind_step_ns >= REWIND_STEP_SHOW_NS) {
        if (step_clock_ == 0) {
          session_.say("Rewound to power-on", true);
        } else {
          step_back();
        }
      }
      session_.expire_message();
      present(pc);
      SDL_Delay(REWIND_WAIT_MS);
    }
    rewinding_ = false;
    if (restart_) return true;
    // A data set dropped meanwhile ends this game where it is.
    if (next_data_) return false;
    if (step_kept_) {
      if (!shutting_down_) {
        std::fprintf(stderr, "flipbook: rewound to %s virtual seconds\n", common::format_seconds(step_clock_).c_str());
      }
      Restart restart = restart_at(step_clock_);
      restart.message = "Going on from " + common::format_play_time(step_clock_);
      restart.closing = shutting_down_;
      request_restart(std::move(restart));
      return true;
    }
    if (shutting_down_) return false;
    session_.expire_message(true);
    std::fprintf(stderr, "flipbook: rewound to %s virtual seconds\n", common::format_seconds(step_clock_).c_str());
    session_.say("Going on from " + common::format_play_time(step_clock_));
    return false;
  }

  // One step back from the moment shown, to the whole second before the one
  // it is in: that second's kept picture, or, when none is kept, a replay
  // to the second (which reaches the retrace the picture would have been
  // taken at). The pictures after it go: the steps only go back, and the
  // game goes on from one of them.
  void step_back() {
    const std::uint64_t second = step_clock_ / platform::PIT_HZ;
    const std::uint64_t to = second == 0 ? 0 : second - 1;
    session_.pictures.forget_from(to + 1);
    session_.rewind_step_ns = wall_now_ns();
    const RewindPictures::Picture* kept = to == 0 ? nullptr : session_.pictures.find(to);
    if (kept == nullptr) {
      rewind_to(to * platform::PIT_HZ);
      return;
    }
    RewindPictures::show(*kept, capture_);
    picture_changed_ = true;
    step_clock_ = kept->clock;
    step_kept_ = true;
    session_.say("Rewind " + common::format_play_time(step_clock_));
    present(pc_);
    std::fprintf(
        stderr, "flipbook: rewind step to %s virtual seconds: a kept picture, shown in %.1f ms (screen hash %016llx)\n",
        common::format_seconds(step_clock_).c_str(), static_cast<double>(wall_now_ns() - session_.rewind_step_ns) / 1e6,
        static_cast<unsigned long long>(common::screen_hash(capture_)));
  }

  // Ends this machine for another that starts at `restart`'s moment.
  void request_restart(Restart restart) {
    restart_ = std::move(restart);
    session_.restart_asked_ns = wall_now_ns();
    paused_ = false;
    chooser_.close();
    pc_.power_off();
  }

  // The file of a save slot: <save-dir>/<data digest>/slot-N.save.
  std::filesystem::path slot_path(int slot) const {
    // No folder at all (no home folder to put the default under): never the
    // current directory.
    if (options_.save_dir.empty()) {
      throw common::SaveFileError("no save folder: set save-dir (neither XDG_DATA_HOME nor HOME is set)");
    }
    return options_.save_dir / common::format_digest(data_.digest()) / ("slot-" + std::to_string(slot) + ".save");
  }

  // The quick save: everything applied so far, up to this retrace (or the
  // rewind step shown), into the chosen slot. The input taken at this
  // retrace comes after the moment.
  void quick_save() {
    const int slot = session_.slot;
    try {
      const std::filesystem::path path = slot_path(slot);
      common::write_save_file(path,
                              common::make_save(data_, config_, "the flipbook player", input_shown(), shown_clock()));
      std::fprintf(stderr, "flipbook: saved to %s: %s (%s virtual seconds)\n", slot_name(slot).c_str(),
                   path.string().c_str(), common::format_seconds(shown_clock()).c_str());
      session_.say("Saved to " + slot_name(slot));
    } catch (const std::exception& e) {  // the save cannot be written, or the data read for its digest
      std::fprintf(stderr, "flipbook: not saved: %s\n", e.what());
      session_.say("Not saved: " + std::string(e.what()));
    }
  }

  // The quick load: the chosen slot's game, replayed to its moment. A slot
  // that cannot be read whole leaves the game as it is.
  void quick_load() {
    const int slot = session_.slot;
    if (options_.replay) {
      session_.say("A replay plays its log: no slot is loaded");
      return;
    }
    common::SaveFile save;
    try {
      const std::filesystem::path path = slot_path(slot);
      if (!std::filesystem::exists(path)) {
        session_.say("Slot " + std::to_string(slot) + " is empty");
        return;
      }
      save = common::read_save_file(path);
      if (const auto refusal = common::check_save_data(data_, save, path.string())) {
        throw common::SaveFileError(*refusal);
      }
    } catch (const std::exception& e) {
      std::fprintf(stderr, "flipbook: %s not loaded: %s\n", slot_name(slot).c_str(), e.what());
      session_.say("Slot " + std::to_string(slot) + " not loaded: " + e.what());
      return;
    }
    std::fprintf(stderr, "flipbook: loading %s (%s virtual seconds)\n", slot_name(slot).c_str(),
                 common::format_seconds(save.at_clock).c_str());
    // The save's game had its own disk changer setting; it goes on with it.
    if (floppy_ != nullptr) floppy_->auto_swap = save.auto_swap;
    Restart restart;
    restart.at_clock = save.at_clock;
    restart.config = common::save_machine_config(save);
    restart.events = std::move(save.events);
    restart.message = "Loaded " + slot_name(slot) + " (" + common::format_play_time(restart.at_clock) + ")";
    // The pictures kept are of another game's past.
    session_.pictures.clear();
    request_restart(std::move(restart));
  }

  void next_slot() {
    session_.slot = session_.slot % SAVE_SLOTS + 1;
    bool empty = true;
    try {
      empty = !std::filesystem::exists(slot_path(session_.slot));
    } catch (const std::exception&) {  // the data cannot be read for its digest: the save will say so
    }
    session_.say("Save slot " + std::to_string(session_.slot) + (empty ? " (empty)" : ""));
  }

  // The game as it was at `clock`, with what was played after it
  // forgotten (a replay goes on with its log from there).
  Restart restart_at(std::uint64_t clock) const {
    Restart restart;
    restart.at_clock = clock;
    restart.config = config_;
    restart.events = options_.replay ? options_.replay_events : input_before(clock);
    return restart;
  }

  // A rewind step replayed to `clock`.
  void rewind_to(std::uint64_t clock) {
    Restart restart = restart_at(clock);
    restart.message = "Rewind " + common::format_play_time(clock);
    restart.rewinding = true;
    request_restart(std::move(restart));
  }

  // The input applied before `clock`.
  std::vector<common::InputEvent> input_before(std::uint64_t clock) const {
    std::vector<common::InputEvent> events;
    for (const common::InputEvent& e : applied_) {
      if (e.clock < clock) events.push_back(e);
    }
    return events;
  }

  // The moment the window shows, and the input applied before it, for the
  // keys that save the game so far: while the rewind key holds a kept
  // picture, that picture's; else this retrace, with all that was applied.
  std::uint64_t shown_clock() const { return step_kept_ ? step_clock_ : pc_.clocks(); }
  std::vector<common::InputEvent> input_shown() const { return step_kept_ ? input_before(step_clock_) : applied_; }

  void pace(platform::Pc& pc) {
    // Every speaker event up to this retrace has been pushed.
    if (audio_ != nullptr) audio_->set_progress(pc.clocks());
    const WallNs now = wall_now_ns();
    if (stats_.started_ns == 0) stats_.started_ns = now;
    const PaceStep step = pacer_.at_retrace(pc.clocks(), now);
    if (step.late) ++stats_.late_frames;
    if (step.debt_dropped) ++stats_.debts_dropped;
    if (step.anchor_moved && audio_ != nullptr) audio_->set_anchor(pacer_.anchor());
    // The sleep watches the window system's connection where it can, so
    // that the retrace need not read it (event_pump.h).
    if (step.sleep_until_ns > now) session_.pump.sleep_until(step.sleep_until_ns);
  }

  // Paused: the virtual PC's clock stands still inside this retrace, the
  // sound stops, and the window goes on showing the picture with "PAUSED"
  // and taking events (the player's keys work, the game's are not taken)
  // until the pause key comes again or the window is closed. The game sees
  // nothing of it: no virtual time passes, so a recording made across a
  // pause replays to the same screens.
  void wait_while_paused(platform::Pc& pc) {
    if (audio_ != nullptr) audio_->pause(true);
    video_.redraw();
    while (paused_ && !shutting_down_) {
      SDL_Event event;
      if (SDL_WaitEventTimeout(&event, PAUSE_WAIT_MS) != 0) {
        dispatch(event);
        while (!shutting_down_ && SDL_PollEvent(&event) != 0) dispatch(event);
      }
      if (session_.test_input != nullptr) session_.test_input->poll(video_.window_id());
      if (shutting_down_) return;
      update_drive_label();
      session_.expire_message();
      if (redraw_ || session_.redraw) {
        redraw_ = false;
        session_.redraw = false;
        video_.redraw();
      }
    }
    if (new_input_) {
      new_input_ = false;
      schedule();
    }
    go_on_in_real_time(pc);
  }

  // One pump at most (event_pump.h), then what SDL's queue holds. A test's
  // devices and a connected one are read at every retrace.
  void handle_events() {
    session_.pump.at_retrace(controllers_.any() || session_.test_input != nullptr);
    SDL_Event event;
    while (!shutting_down_ && SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
      dispatch(event);
    }
  }

  void dispatch(const SDL_Event& event) {
    switch (event.type) {
      case SDL_QUIT:
        begin_shutdown(false);
        break;
      case SDL_WINDOWEVENT:
        switch (event.window.event) {
          case SDL_WINDOWEVENT_CLOSE:
            begin_shutdown(false);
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
      case SDL_DROPBEGIN:
        dropped_.clear();
        dropping_ = true;
        break;
      case SDL_DROPFILE:
        if (event.drop.file != nullptr) {
          dropped_.emplace_back(event.drop.file);
          SDL_free(event.drop.file);
        }
        // A drop of one file without its begin and end (as older SDLs send
        // them) is taken at once.
        if (!dropping_) take_drop();
        break;
      case SDL_DROPCOMPLETE:
        dropping_ = false;
        take_drop();
        break;
      default:
        break;
    }
  }

  void handle_key(const SDL_KeyboardEvent& key) {
    const bool down = key.type == SDL_KEYDOWN;
    // The PC keyboard makes its own repeats (KeyboardEncoder); SDL's are dropped.
    if (down && key.repeat != 0) return;
    const SDL_Scancode scancode = key.keysym.scancode;
    const auto s = static_cast<std::size_t>(scancode);
    if (s >= pressed_by_.size()) return;
    // The rewind key's release ends the rewind, in whichever machine it
    // comes (each step is a machine of its own).
    if (!down && session_.rewind_key == scancode) {
      session_.rewind_key.reset();
      player_key_down_[s] = false;
      return;
    }
    // The player's own keys are taken first, with the modifiers held; their
    // releases are the player's too, so the game sees neither (a modifier
    // held for one went to the game when it was pressed, as on a PC, but the
    // key never does).
    if (down) {
      if (const auto action = session_.keys.action(scancode, chord_modifiers(key.keysym.mod))) {
        player_key_down_[s] = true;
        if (*action == common::HostAction::rewind) {
          if (!shutting_down_ && !session_.rewind_key) {
            // The rewind takes the place of a pause; the steps are shown
            // at the end of this retrace (hold_rewind).
            session_.rewind_key = scancode;
            paused_ = false;
            chooser_.close();
            rewinding_ = true;
            step_clock_ = pc_.clocks();
            step_back();
          }
          return;
        }
        do_action(*action);
        return;
      }
    } else if (player_key_down_[s]) {
      player_key_down_[s] = false;
      return;
    }
    if (chooser_.is_open() && down) {
      choose(scancode);
      return;
    }
    if (options_.replay || shutting_down_) return;
    if (down) {
      // A key pressed while paused or rewinding is not the game's (its
      // release, when it was pressed before, still is).
      if (paused_ || rewinding_) return;
      const auto pc_key = session_.keys.pc_key(scancode);
      if (!pc_key) return;
      pressed_by_[s] = pc_key;
      if (!tone_probe_ && audio_ != nullptr) tone_probe_ = ToneProbe{wall_now_ns(), input_clock_};
      set_key(*pc_key, true);
    } else if (const auto pc_key = pressed_by_[s]) {
      pressed_by_[s].reset();
      // Two host keys may send one PC key (w and Up): it goes up with the last.
      if (std::find(pressed_by_.begin(), pressed_by_.end(), pc_key) == pressed_by_.end()) set_key(*pc_key, false);
    }
  }

  // One of the player's own keys (common::HostAction).
  void do_action(common::HostAction action) {
    if (shutting_down_) return;
    switch (action) {
      case common::HostAction::fullscreen:
        video_.toggle_fullscreen();
        session_.fullscreen = !session_.fullscreen;
        session_.say(session_.fullscreen ? "Fullscreen" : "In a window");
        break;
      case common::HostAction::pause:
        paused_ = !paused_;
        if (paused_) {
          session_.say("PAUSED", true);
        } else {
          session_.expire_message(true);
        }
        break;
      case common::HostAction::mute:
        if (audio_ == nullptr) {
          session_.say("No sound device");
          break;
        }
        session_.muted = !session_.muted;
        apply_volume();
        session_.say(session_.muted ? "Sound off"
                                    : "Sound on, volume " + std::to_string(session_.volume_percent) + " %");
        break;
      case common::HostAction::volume_up:
      case common::HostAction::volume_down: {
        const int step = action == common::HostAction::volume_up ? VOLUME_STEP_PERCENT : -VOLUME_STEP_PERCENT;
        session_.volume_percent = std::clamp(session_.volume_percent + step, 0, 100);
        session_.muted = false;
        apply_volume();
        session_.say("Volume " + std::to_string(session_.volume_percent) + " %" +
                     (audio_ == nullptr ? " (no sound device)" : ""));
        break;
      }
      case common::HostAction::next_disk:
        next_disk();
        break;
      case common::HostAction::disk_chooser:
        if (chooser_.is_open()) {
          chooser_.press(ChooserInput::next);  // its own key steps on, as Right does
          update_drive_label();
        } else {
          open_chooser();
        }
        break;
      case common::HostAction::screenshot:
        screenshot();
        break;
      case common::HostAction::save_recording:
        save_recording();
        break;
      case common::HostAction::quick_save:
        quick_save();
        break;
      case common::HostAction::quick_load:
        quick_load();
        break;
      case common::HostAction::next_slot:
        next_slot();
        break;
      case common::HostAction::rewind:  // handle_key's: it starts on the press and ends on the release
        break;
    }
  }

  void apply_volume() {
    if (audio_ != nullptr)
      audio_->set_volume(session_.muted ? 0.0f : static_cast<float>(session_.volume_percent) / 100.0f);
  }

  // Whether the drive can be changed by hand now: from floppies, and not in
  // a replay (the log changes the disks); says why not.
  bool may_change_disks() {
    if (floppy_ == nullptr) {
      session_.say("No floppy drive: this game plays from drive C:");
      return false;
    }
    if (options_.replay) {
      session_.say("The replayed log changes the disks");
      return false;
    }
    // The game at the step shown goes on only once the key is let go.
    if (rewinding_) {
      session_.say("Let go of the rewind key to change disks");
      return false;
    }
    return true;
  }

  // The next disk of the set into drive A: (after the last, disk 1; into an
  // empty drive, disk 1), as one "insert N", applied and recorded as every
  // disk change is.
  void next_disk() {
    if (!may_change_disks()) return;
    chooser_.close();
    const int count = floppy_->disk_count();
    const int to = drive_after_pending() % std::max(count, 1) + 1;
    add_input(common::disk_change_event(to));
    session_.say("Disk " + std::to_string(to) + " in drive A:");
    update_drive_label();
  }

  // The disk chooser, when playing from floppies (in a replay the log
  // changes the disks). While it is open the keys pressed are the
  // chooser's: they never reach the game, while the releases of keys held
  // before still do (they are held in pressed_by_).
  void open_chooser() {
    if (!may_change_disks()) return;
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
      add_input(common::disk_change_event(*to));
      session_.say(*to == 0 ? std::string("Drive A: empty") : "Disk " + std::to_string(*to) + " in drive A:");
    }
    update_drive_label();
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
    add_input(common::disk_change_event(wanted));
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
    if (const auto e = held_.set(key, down)) add_input(*e);
  }

  void release_held_keys() {
    pressed_by_ = {};
    player_key_down_ = {};
    pad_keys_ = {};
    for (const common::ScanCode key : held_.held()) set_key(key, false);
  }

  // Once a retrace, and only on a change: the stick at most once a retrace;
  // the gamepad's buttons that map-pad makes PC keys are pressed and
  // released as keys.
  void sample_controller() {
    const std::vector<common::PadMapping>& pad = session_.keys.bindings().pad;
    for (const common::PadMapping& m : pad) {
      if (m.target.kind != common::PadTarget::Kind::pc_key) continue;
      const bool pressed = controllers_.pressed(m.button);
      bool& was = pad_keys_[static_cast<std::size_t>(m.button)];
      if (pressed == was) continue;
      was = pressed;
      set_key(m.target.key, pressed);
    }
    if (!joystick_) return;
    std::vector<common::InputEvent> events;
    controller_.sample(stick_position(controllers_.pad()), controllers_.buttons(pad), events);
    for (const common::InputEvent& e : events) add_input(e);
  }

  void add_input(common::InputEvent e) {
    e.clock = input_clock_;
    input_.add(e);
    new_input_ = true;
  }

  void schedule() { input_.set_alarm({shutting_down_ ? std::optional(power_off_clock_) : std::nullopt}); }

  // The window was closed (or a data set dropped onto it, with
  // `keep_window`): the game is asked to end as a player would end it, by
  // holding Esc (which leaves the attract mode, then leads to the ending
  // and the return to DOS), at full speed and unseen. If it has not
  // returned to DOS within SHUTDOWN_LIMIT_CLOCKS, the PC is switched off.
  void begin_shutdown(bool keep_window) {
    if (shutting_down_) return;
    finish();
    if (!keep_window) video_.hide();
    if (audio_ != nullptr) audio_->close();
    paused_ = false;
    if (options_.replay) {
      // The rest of the log is not played; the keys held are those of the
      // events applied so far.
      input_.clear_pending();
      held_.clear();
      for (std::uint8_t code = 0; code < 0x80; ++code) {
        for (const bool extended : {false, true}) {
          const common::ScanCode key{code, extended};
          if (input_.is_down(key)) held_.set(key, true);
        }
      }
    }
    const common::ScanCode esc = *common::scan_code_for_key_name("esc");
    for (const common::ScanCode key : held_.held()) {
      if (key != esc) set_key(key, false);
    }
    set_key(esc, true);
    chooser_.close();
    shutting_down_ = true;
    power_off_clock_ = input_clock_ + SHUTDOWN_LIMIT_CLOCKS;
    new_input_ = true;
  }

  // Files dropped onto the window: a data set to play, when it is a
  // complete one; the game running ends in order first. Refused, with the
  // reason on the message line, when it is not, and while a run records,
  // replays or logs the screen, which all belong to the one data set they
  // started with.
  void take_drop() {
    std::vector<std::filesystem::path> paths = std::move(dropped_);
    dropped_.clear();
    if (paths.empty() || shutting_down_) return;
    auto refuse = [this](const std::string& why) {
      std::fprintf(stderr, "flipbook: drop refused: %s\n", why.c_str());
      session_.say("Drop refused: " + why);
    };
    if (options_.replay || !options_.record.empty() || !options_.screen_log.empty()) {
      refuse(std::string(options_.replay ? "a replay" : "a recording or screen log") +
             " plays the data it started with");
      return;
    }
    common::DataSource source;
    try {
      source = common::data_source_for_arguments(paths, options_.drop_auto_swap);
    } catch (const common::DataArgumentError& e) {
      refuse(e.what());
      return;
    }
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    auto data = common::DataSet::load(source, true, errors, {.allow_missing = false, .warnings = &warnings});
    for (const std::string& w : warnings) std::fprintf(stderr, "flipbook: %s\n", w.c_str());
    if (!data) {
      for (const std::string& e : errors) std::fprintf(stderr, "flipbook: %s\n", e.c_str());
      session_.say("Not played: " + drop_refusal(errors));
      return;
    }
    std::fprintf(stderr, "flipbook: playing %s (dropped onto the window)\n", data->source().describe().c_str());
    // The window's line is short: what was dropped, by its name.
    std::string what = paths.front().filename().string();
    if (what.empty()) what = paths.front().parent_path().filename().string();
    if (paths.size() > 1) what += " and " + std::to_string(paths.size() - 1) + " more";
    session_.say("Playing " + what);
    video_.redraw();
    next_data_ = std::move(data);
    begin_shutdown(true);
  }

  void screenshot() {
    const common::CaptureFolder::Name name = session_.captures.next(".png");
    std::string error = name.error;
    if (error.empty()) {
      error = write_screenshot(name.file, capture_, options_.screenshot_4x3);
      if (!error.empty()) {
        std::error_code ec;
        std::filesystem::remove(name.file, ec);
      }
    }
    if (!error.empty()) {
      std::fprintf(stderr, "flipbook: no screenshot: %s\n", error.c_str());
      session_.say("No screenshot: " + error);
      return;
    }
    std::fprintf(stderr, "flipbook: screenshot saved: %s\n", name.file.string().c_str());
    session_.say("Screenshot saved: " + name.file.string());
  }

  // The input log of the game so far, from power-on to now (or the rewind
  // step shown), with the header of a recording: replayed headless with
  // --seconds at this moment, it gives the screens played up to here.
  void save_recording() {
    const common::CaptureFolder::Name name = session_.captures.next(".log");
    std::string error = name.error;
    const std::string seconds = common::format_seconds(shown_clock());
    if (error.empty()) {
      try {
        std::vector<std::string> comments =
            common::recording_comments("the flipbook player", data_, joystick_, options_.refresh);
        comments.push_back("saved at " + seconds +
                           " virtual seconds by the save-recording key: replay it with "
                           "flipbook --headless --input FILE --seconds " +
                           seconds);
        common::InputLogWriter writer(name.file, common::recording_header(data_), comments);
        for (const common::InputEvent& e : input_shown()) writer.write(e);
        writer.close();
      } catch (const std::exception& e) {  // an input log or data digest error, naming the file
        error = e.what();
      }
    }
    if (!error.empty()) {
      std::fprintf(stderr, "flipbook: no recording saved: %s\n", error.c_str());
      session_.say("No recording saved: " + error);
      return;
    }
    std::fprintf(stderr, "flipbook: recording saved: %s (%s virtual seconds)\n", name.file.string().c_str(),
                 seconds.c_str());
    session_.say("Recording saved: " + name.file.string());
  }

  platform::Pc& pc_;
  Session& session_;
  const PlayerOptions& options_;
  VideoOutput& video_;
  AudioOutput* audio_;
  Controllers& controllers_;
  common::DataSet& data_;
  common::Recorder* recorder_;
  common::OutputFile* screen_log_;
  common::MachineConfig config_;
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
  bool paused_ = false;

  std::uint64_t input_clock_ = 1;
  bool new_input_ = false;
  common::InputSchedule input_;
  std::vector<common::InputEvent> applied_;
  common::HeldKeys held_;  // the PC keys down
  // For each host key held, the PC key it pressed; and the host keys held
  // for one of the player's own keys.
  std::array<std::optional<common::ScanCode>, SDL_NUM_SCANCODES> pressed_by_{};
  std::array<bool, SDL_NUM_SCANCODES> player_key_down_{};
  std::array<bool, common::PAD_BUTTON_COUNT> pad_keys_{};  // gamepad buttons held as PC keys
  common::ControllerSampler controller_;
  // The last key pressed, until the speaker answers it or the time for an
  // answer has passed.
  struct ToneProbe {
    WallNs key_wall_ns = 0;
    std::uint64_t clock = 0;  // when the key is applied
  };
  std::optional<ToneProbe> tone_probe_;

  std::vector<std::filesystem::path> dropped_;
  bool dropping_ = false;
  std::unique_ptr<common::DataSet> next_data_;

  // Where this machine's game goes live: 0 from power-on, else the moment
  // of the restart it was made for.
  std::uint64_t live_from_ = 0;
  bool arrived_ = false;
  std::string arrival_message_;
  bool closing_ = false;
  // While the rewind key is held: the moment of the step shown, and whether
  // its picture is a kept one (this machine stands at a later moment).
  bool rewinding_ = false;
  std::uint64_t step_clock_ = 0;
  bool step_kept_ = false;
  std::uint64_t next_picture_clock_ = platform::PIT_HZ;  // when the next kept picture is due
  std::optional<platform::SpeakerEvent> last_speaker_;
  std::optional<Restart> restart_;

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

// Standard error sent to nowhere while it lives: the libraries under SDL
// print their own complaints there when they find no device (ALSA and
// PulseAudio several lines for a missing sound card, Wayland's client one
// for a missing display); the player says it in one line instead.
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
    if (null >= 0) ::close(null);
  }
  ~QuietStderr() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      ::dup2(saved_, STDERR_FILENO);
      ::close(saved_);
    }
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

// SDL from start to end.
struct SdlSession {
  bool ok = false;
  SdlSession() {
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
    const QuietStderr quiet;
    ok = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
  }
  ~SdlSession() { SDL_Quit(); }
  SdlSession(const SdlSession&) = delete;
  SdlSession& operator=(const SdlSession&) = delete;
};

bool environment_has(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// SDL falls back on drivers that show nothing (offscreen, dummy) when there
// is no display: the player would run on, invisible, waiting at the start-up
// question. Unless those were asked for (SDL_VIDEODRIVER), that is no window.
bool shows_no_window(const char* driver) {
  if (environment_has("SDL_VIDEODRIVER") || driver == nullptr) return false;
  return std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
}

constexpr const char* NO_DISPLAY = "flipbook: cannot open a window (no display); use --headless to run without one\n";

// The audio device for one game (each game's clock starts at power-on). Says
// in one line when there is none, the first time, unless the sound was
// turned off to begin with.
std::unique_ptr<AudioOutput> open_audio(Session& session) {
  if (session.no_sound_device) return nullptr;
  std::string error;
  auto audio = std::make_unique<AudioOutput>(static_cast<float>(session.volume_percent) / 100.0f);
  {
    const QuietStderr quiet;
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      error = SDL_GetError();
    } else {
      error = audio->open();
    }
  }
  if (error.empty()) return audio;
  session.no_sound_device = true;
  if (!session.options.mute) std::fprintf(stderr, "flipbook: no sound: %s\n", error.c_str());
  return nullptr;
}

}  // namespace

int run_player(const PlayerOptions& options) {
  // The data first: a set that cannot be played is refused before a window
  // opens.
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
  std::unique_ptr<common::DataSet> data = common::DataSet::load(
      options.source, true, errors, {.allow_missing = options.allow_missing, .warnings = &warnings});
  for (const std::string& w : warnings) std::fprintf(stderr, "flipbook: %s\n", w.c_str());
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
  // A save is resumed only on the data it was made on.
  std::optional<Restart> resume;
  if (options.resume) {
    if (const auto refusal = common::check_save_data(*data, *options.resume, options.resume_name)) {
      std::fprintf(stderr, "flipbook: %s\n", refusal->c_str());
      return 2;
    }
    resume = Restart{options.resume->events, options.resume->at_clock, common::save_machine_config(*options.resume),
                     "Resumed at " + common::format_play_time(options.resume->at_clock), false};
    if (data->floppy() != nullptr) data->floppy()->auto_swap = options.resume->auto_swap;
  }

  SdlSession sdl;
  if (!sdl.ok) {
    if (!environment_has("SDL_VIDEODRIVER") && !environment_has("DISPLAY") && !environment_has("WAYLAND_DISPLAY")) {
      std::fputs(NO_DISPLAY, stderr);
    } else {
      std::fprintf(stderr, "flipbook: cannot start the window system: %s (flipbook --headless plays without one)\n",
                   SDL_GetError());
    }
    return 2;
  }
  if (shows_no_window(SDL_GetCurrentVideoDriver())) {
    std::fputs(NO_DISPLAY, stderr);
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

  const std::unique_ptr<TestInput> test_input = TestInput::from_environment();
  Controllers controllers;
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {
    // A test's devices are there from the start, as a gamepad plugged in
    // before the player starts is.
    if (test_input != nullptr) test_input->poll(video.window_id());
    controllers.open_connected();
  } else {
    std::fprintf(stderr, "flipbook: no gamepads or joysticks: %s\n", SDL_GetError());
  }
  Session session(options, video, controllers, test_input.get());
  session.pump.attach(video.window());
  session.restart_asked_ns = wall_now_ns();

  std::unique_ptr<common::OutputFile> screen_log;
  if (!options.screen_log.empty()) {
    screen_log = std::make_unique<common::OutputFile>(options.screen_log);
    if (!screen_log->ok()) {
      std::fprintf(stderr, "flipbook: %s\n", screen_log->error().c_str());
      return 2;
    }
  }

  // One game after the other: the one named, then each data set dropped onto
  // the window, in the same window.
  int exit_code = 0;
  bool failed = false;
  for (bool first = true; data != nullptr; first = false) {
    // The game port has a stick for the whole game or not at all, as a PC's
    // has: a controller there at start (or --joystick), or, in a replay, the
    // stick of the log.
    const bool joystick =
        options.joystick || (options.replay ? common::log_moves_joystick(options.replay_events) : controllers.any());
    common::MachineConfig config;
    config.refresh = options.refresh;
    config.joystick_connected = joystick;
    session.pictures.clear();
    common::RunOutcome outcome;
    PlayStats play;
    bool powered_off_by_limit = false;
    std::unique_ptr<common::DataSet> next;
    std::unique_ptr<common::Recorder> recorder;
    // One machine after the other while the game restarts (a load, each
    // rewind step): each replays its input to the moment and goes on. The
    // recording and the screen log are written again from power-on by each,
    // so that they hold the game that went on, not what was rewound away.
    std::optional<Restart> restart = first ? std::move(resume) : std::nullopt;
    do {
      if (restart) config = restart->config;
      if (recorder) {
        for (const std::string& problem : recorder->finish()) {
          std::fprintf(stderr, "flipbook: %s\n", problem.c_str());
          failed = true;
        }
        recorder.reset();
      }
      if (first && !options.record.empty()) {
        try {
          recorder = std::make_unique<common::Recorder>(options.record, *data, "the flipbook player",
                                                        config.joystick_connected, config.refresh);
        } catch (const std::runtime_error& error) {  // the log cannot be written, or the data read
          std::fprintf(stderr, "flipbook: %s\n", error.what());
          return 2;
        }
      }
      if (screen_log != nullptr && restart) screen_log->restart();
      std::unique_ptr<AudioOutput> audio = open_audio(session);
      {
        common::Machine machine(*data, config);
        PlayerHost host(machine.pc(), session, *data, audio.get(), recorder.get(), screen_log.get(), config,
                        restart ? &*restart : nullptr);
        outcome = machine.run(host);
        host.finish();
        play = host.stats();
        powered_off_by_limit = host.powered_off_by_limit();
        next = host.take_next_data();
        restart = host.take_restart();
        if (outcome.returned_to_dos && outcome.exit_code != 0) {
          std::fprintf(stderr, "flipbook: the program returned to DOS with exit code %d\n", outcome.exit_code);
          print_text_screen(machine.pc());
        }
      }
      if (audio) audio->close();
      if (!restart && options.stats) {
        print_stats(play, window_open_ns, audio.get(), cpu_seconds());
        std::fprintf(stderr, "flipbook: stats: picture: %s\n", video.path_name().c_str());
      }
    } while (restart);
    // A recording that is not whole is a failure, whatever the game did.
    if (recorder) {
      for (const std::string& problem : recorder->finish()) {
        std::fprintf(stderr, "flipbook: %s\n", problem.c_str());
        failed = true;
      }
    }
    if (powered_off_by_limit) {
      std::fprintf(stderr,
                   "flipbook: the program had not returned to DOS %llu virtual seconds after %s; the PC was "
                   "switched off\n",
                   static_cast<unsigned long long>(SHUTDOWN_LIMIT_CLOCKS / platform::PIT_HZ),
                   next ? "another data set was dropped" : "the window closed");
    }
    exit_code = outcome.returned_to_dos ? outcome.exit_code : 0;
    data = std::move(next);
  }
  // A screen log that is not whole is a failure, whatever the game did.
  if (screen_log != nullptr && !screen_log->close()) {
    std::fprintf(stderr, "flipbook: %s\n", screen_log->error().c_str());
    failed = true;
  }
  return failed ? 2 : exit_code;
}

}  // namespace flipbook::sdl
