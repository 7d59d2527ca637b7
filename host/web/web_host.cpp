// The browser host: the machine every host builds (common::Machine over a
// common::DataSource), run inside a web page.
//
// The page (flipbook_page.js) makes a session, hands it the data (nothing:
// the built-in demo game; a zip archive's bytes; or the files of a folder or
// floppy images), an input log and options, and runs it. The run goes as the
// headless host's in the fast mode (no pacing, no sound; the screen log and
// the trace are handed to the page at the end) and as the player's in real
// time: at every retrace the host waits for the retrace's wall time (common
// to both: sdl::Pacer), shows the picture when it changed, takes the keys,
// the gamepad and the disk changes that came in meanwhile and applies them
// one clock later through an alarm, exactly as the headless host applies a
// log, so that a recording made here replays in every host to the same
// screen log. Between retraces the machine stops at a step alarm every
// STEP_CLOCKS and waits there for the step's wall time too, handing the
// sound it made to the page and taking the keys that came in: the machine
// never runs more than a step ahead of the wall clock, so a key reaches the
// game within a step of its coming instead of at the next retrace; a key
// that comes while the machine waits wakes it at once.
//
// The sound: once the page's audio thread runs the synthesiser itself (the
// page sets the option sound_events when its AudioWorklet has it), the host
// hands the page the speaker's events at every step and retrace, with the
// clock the machine has run to, and the worklet renders each block when the
// browser asks for it (common::LiveSpeaker). Until then, and where there is
// no AudioWorklet, the host renders the samples here and the page queues
// them.
//
// The page calls the functions at the end of this file; each takes the
// session the page made, so the host keeps no state outside it.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/builtin_demo.h"
#include "common/data_digest.h"
#include "common/floppy_set.h"
#include "common/host_input.h"
#include "common/input_log.h"
#include "common/input_schedule.h"
#include "common/machine.h"
#include "common/recording.h"
#include "common/screen_image.h"
#include "common/speaker_synth.h"
#include "game/game.h"
#include "platform/speaker.h"
#include "sdl/pacer.h"
#include "sdl/stick_map.h"
#include "web/web_key_map.h"
#include "web/web_page.h"

namespace flipbook::web {

namespace {

// Where a recording is written: the module's own file system in memory, from
// which the page takes it for a download.
constexpr const char* RECORDING_PATH = "/recording.log";
// The fast mode gives the page a turn this often.
constexpr double YIELD_EVERY_MS = 100.0;
// A retrace or a step runs this much before its wall time at the earliest
// (the page's timers wake it a millisecond or so late).
constexpr sdl::WallNs LEAD_NS = 1'000'000;
// Between retraces the machine stops every 2 ms of virtual time.
constexpr std::uint64_t STEP_CLOCKS = platform::PIT_HZ / 500;
// ... but never this close to the end of a retrace or the start of the next:
// a stop there adds a turn to the program's retrace wait, and a turn that
// crossed the retrace's edge would end the wait at another clock than a run
// without the stop (a replay of the recording).
constexpr std::uint64_t STEP_CLEARANCE_CLOCKS = 600;
// The page is told the virtual time this often.
constexpr double SHOW_TIME_EVERY_MS = 250.0;
// Behind the wall clock, a picture is shown at most this often.
constexpr double BEHIND_PRESENT_EVERY_MS = 12.0;
// A speaker change this soon after the clock at which a key was applied is
// the tone the key made (as the player takes it): 2 ms.
constexpr std::uint64_t KEY_TONE_WINDOW_CLOCKS = platform::PIT_HZ / 500;

sdl::WallNs wall_ns() { return static_cast<sdl::WallNs>(wall_ms() * 1e6); }

struct PageEvent {
  enum class Kind : std::uint8_t { key, disk, release_keys };
  Kind kind = Kind::key;
  common::ScanCode key{};
  bool down = false;
  double key_ms = 0.0;  // the page's time of a key event
  int disk = 0;         // 0: eject
};

}  // namespace

// Everything of one game in the page: what it plays, how, and what the page
// has sent while it runs.
struct Session {
  enum class Data : std::uint8_t { builtin_demo, zip, files };
  Data data = Data::builtin_demo;
  std::string data_name;  // "game.zip", the folder's name, "3 floppy images"
  std::vector<std::uint8_t> zip;
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;  // path, bytes

  std::vector<common::InputEvent> input;
  std::optional<common::InputLogHeader> input_header;
  std::string input_name;
  bool replay = false;  // the input log plays; the page's keys are not taken

  bool fast = false;
  std::optional<std::uint64_t> stop_clock;
  platform::RefreshRate refresh = platform::RefreshRate::ega_60hz;
  bool joystick = false;
  bool record = false;
  bool auto_swap = true;
  bool force = false;  // play a log recorded on other data
  bool screen_log = false;
  bool trace = false;
  float volume = common::DEFAULT_VOLUME;
  bool sound_events = false;  // the page's audio thread renders the speaker's events

  bool ran = false;  // a session runs once
  bool stop_requested = false;
  std::deque<PageEvent> events;  // come in between retraces, taken at the next
  std::string reply;             // the text a call gives back to the page
};

namespace {

class StringTrace final : public game::TraceSink {
 public:
  explicit StringTrace(std::string& text) : text_(text) {}
  void write(double seconds, const char* line) override {
    char time[32];
    std::snprintf(time, sizeof time, "%.6f ", seconds);
    text_ += time;
    text_ += line;
    text_ += '\n';
  }

 private:
  std::string& text_;
};

class WebHost final : public platform::HostHooks {
 public:
  WebHost(platform::Pc& pc, Session& session, common::FloppySet* floppy, common::Recorder* recorder, bool joystick)
      : session_(session),
        floppy_(floppy),
        joystick_(joystick),
        input_(pc, floppy),
        frame_clocks_(pc.frame_period_clocks()),
        // EGA's retrace (16 lines of 262) is the longer one; VGA's is 2 of 449.
        retrace_clocks_(frame_clocks_ * 16 / 262 + 1) {
    if (recorder != nullptr) recorder->follow(input_);
    input_.add(session.input);
    if (!session.fast) synth_ = std::make_unique<common::SpeakerSynth>(SAMPLE_RATE_HZ);
    if (synth_) synth_->set_volume(session.volume);
    sound_ = !session.fast;
    last_yield_ms_ = wall_ms();
    input_.set_alarm({session_.stop_clock});
  }

  void on_speaker(const platform::SpeakerEvent& e) override {
    if (!sound_) return;
    speaker_state_ = e;
    if (events_on_) {
      add_event(e);
    } else {
      render_sound(e.clock);
      synth_->push(e);
    }
    if (tone_probe_ && e.clock >= tone_probe_->clock) {
      if (e.clock <= tone_probe_->clock + KEY_TONE_WINDOW_CLOCKS) {
        follow_key_tone(tone_probe_->key_ms, events_on_ ? e.clock
                                                        : common::samples_before_clock(e.clock, SAMPLE_RATE_HZ) +
                                                              common::OUTPUT_DELAY_SAMPLES);
      }
      tone_probe_.reset();
    }
  }

  void on_retrace(platform::Pc& pc) override {
    hand_over_sound(pc.clocks());
    watch_screen(pc);
    if (session_.stop_requested) {
      pc.power_off();
      return;
    }
    if (session_.fast) {
      if (wall_ms() - last_yield_ms_ >= YIELD_EVERY_MS) {
        yield_to_page();
        last_yield_ms_ = wall_ms();
      }
      return;
    }
    pace(pc);
    if (session_.stop_requested) {
      pc.power_off();
      return;
    }
    // What came in is applied one clock after the retrace, at an alarm, as
    // the headless host applies a log.
    input_clock_ = pc.clocks() + 1;
    take_page_events();
    if (!session_.replay) sample_gamepad();
    if (tone_probe_ && pc.clocks() > tone_probe_->clock + KEY_TONE_WINDOW_CLOCKS) tone_probe_.reset();
    update_drive();
    if (wall_ms() - last_time_shown_ms_ >= SHOW_TIME_EVERY_MS) {
      last_time_shown_ms_ = wall_ms();
      show_time(pc.seconds());
    }
    retrace_clock_ = pc.clocks();
    step_clock_ = next_step(retrace_clock_);
    input_.set_alarm({session_.stop_clock, step_clock_});
  }

  void on_alarm(platform::Pc& pc) override {
    const std::uint64_t now = pc.clocks();
    if (session_.stop_clock && now >= *session_.stop_clock) {
      pc.power_off();
      return;
    }
    if (step_clock_ && now >= *step_clock_) {
      step(pc);
      if (session_.stop_requested) {
        pc.power_off();
        return;
      }
    }
    input_.apply_due(now);
    input_.set_alarm({session_.stop_clock, step_clock_});
  }

  const std::string& screen_log() const { return screen_log_; }

 private:
  struct ToneProbe {
    double key_ms = 0.0;
    std::uint64_t clock = 0;
  };

  // The sound up to `clock` to the page: the events made so far, or the
  // samples rendered here.
  void hand_over_sound(std::uint64_t clock) {
    if (!sound_) return;
    bool begin = false;
    if (!events_on_ && session_.sound_events) {
      // From here on the page's audio thread renders: it starts from the
      // speaker's state now, a fresh period.
      events_on_ = true;
      begin = true;
      synth_.reset();
      platform::SpeakerEvent state = speaker_state_;
      state.clock = clock;
      state.restart = true;
      add_event(state);
    }
    if (!events_on_) return render_sound(clock);
    speaker_events(events_, clock, begin);
    events_.clear();
  }

  void add_event(const platform::SpeakerEvent& e) {
    const int bits = (e.gate ? 1 : 0) | (e.speaker ? 2 : 0) | (e.counting ? 4 : 0) | (e.restart ? 8 : 0);
    events_.insert(events_.end(),
                   {static_cast<double>(e.clock), static_cast<double>(e.divisor), static_cast<double>(bits)});
  }

  void render_sound(std::uint64_t clock) {
    if (!synth_) return;
    for (;;) {
      const std::uint64_t first = synth_->rendered_samples();
      const std::size_t n = synth_->render(clock, samples_);
      if (n == 0) return;
      for (std::size_t i = 0; i < n; ++i) floats_[i] = static_cast<float>(samples_[i]) / 32768.0f;
      play_samples(first, std::span(floats_).first(n));
      if (n < samples_.size()) return;
    }
  }

  void watch_screen(platform::Pc& pc) {
    if (pc.screen_generation() == seen_generation_) return;
    seen_generation_ = pc.screen_generation();
    pc.capture_screen(capture_);
    if (!watcher_.changed(capture_)) return;
    capture_clock_ = pc.clocks();
    picture_changed_ = true;
    if (session_.screen_log) screen_log_ += common::screen_log_line(pc.seconds(), capture_, watcher_.hash()) + "\n";
  }

  // The step after `clock` in the frame that began at the last retrace, or
  // none when it would come too near the next retrace.
  std::optional<std::uint64_t> next_step(std::uint64_t clock) const {
    const std::uint64_t first = retrace_clock_ + retrace_clocks_ + STEP_CLEARANCE_CLOCKS;
    const std::uint64_t next = std::max(clock + STEP_CLOCKS, first);
    if (next + STEP_CLEARANCE_CLOCKS >= retrace_clock_ + frame_clocks_) return std::nullopt;
    return next;
  }

  // A stop between retraces: the sound made so far goes to the page, the
  // machine waits for the step's wall time, and the keys and disk changes
  // that came in are applied one clock later.
  void step(platform::Pc& pc) {
    const std::uint64_t now = pc.clocks();
    hand_over_sound(now);
    if (pacer_.anchored()) wait_until(sdl::wall_ns_at_clock(pacer_.anchor(), now));
    if (session_.stop_requested) return;
    input_clock_ = now + 1;
    take_page_events();
    step_clock_ = next_step(now);
  }

  // Waits (the page's event loop runs) until `wall` less the lead, or until
  // a key or a disk change comes: it is taken at once (the page wakes the
  // machine for it), at the clock it would have been taken at the end of
  // the wait.
  void wait_until(sdl::WallNs wall) {
    for (sdl::WallNs now = wall_ns(); now + LEAD_NS < wall && !session_.stop_requested && session_.events.empty();
         now = wall_ns()) {
      wait_for_wall_ms(static_cast<double>(wall - LEAD_NS) / 1e6);
    }
  }

  // Held to the wall clock: a retrace ahead of its wall time waits for it,
  // then shows its picture.
  void pace(platform::Pc& pc) {
    const sdl::WallNs now = wall_ns();
    const sdl::PaceStep step = pacer_.at_retrace(pc.clocks(), now);
    const bool ahead = step.sleep_until_ns > now + LEAD_NS;
    wait_until(step.sleep_until_ns);
    if (!picture_changed_) return;
    // Behind the wall clock no frame is waited for: pictures are shown as
    // often as a screen can show them, not at every retrace.
    const double now_ms = wall_ms();
    if (!ahead && now_ms - last_present_ms_ < BEHIND_PRESENT_EVERY_MS) return;
    last_present_ms_ = now_ms;
    picture_changed_ = false;
    present();
  }

  void present() {
    const common::IndexedPicture picture = common::render_screen(capture_);
    rgba_.resize(picture.width * picture.height * 4);
    for (std::size_t i = 0; i < picture.indices.size(); ++i) {
      const platform::Rgb& c = picture.palette[picture.indices[i]];
      rgba_[4 * i] = c.r;
      rgba_[4 * i + 1] = c.g;
      rgba_[4 * i + 2] = c.b;
      rgba_[4 * i + 3] = 255;
    }
    present_picture(rgba_, static_cast<int>(picture.width), static_cast<int>(picture.height),
                    common::format_digest(watcher_.hash()), static_cast<double>(capture_clock_) / platform::PIT_HZ);
  }

  void take_page_events() {
    while (!session_.events.empty()) {
      const PageEvent e = session_.events.front();
      session_.events.pop_front();
      switch (e.kind) {
        case PageEvent::Kind::key:
          if (!session_.replay) set_key(e.key, e.down, e.key_ms);
          break;
        case PageEvent::Kind::release_keys:
          if (!session_.replay) release_keys();
          break;
        case PageEvent::Kind::disk:
          if (floppy_ != nullptr && !session_.replay) add_input(common::disk_change_event(e.disk));
          break;
      }
    }
  }

  void set_key(common::ScanCode key, bool down, double key_ms) {
    const auto e = held_.set(key, down);
    if (!e) return;
    if (down && !tone_probe_ && sound_) tone_probe_ = ToneProbe{key_ms, input_clock_};
    add_input(*e);
  }

  void release_keys() {
    for (const common::ScanCode key : held_.held()) set_key(key, false, 0.0);
  }

  // Once a retrace, and only on a change, as the player samples its
  // controller: the stick at most once a retrace.
  void sample_gamepad() {
    if (!joystick_) return;
    const GamepadReading pad = read_gamepad();
    sdl::PadState state;
    auto axis = [](double v) {
      return static_cast<std::int16_t>(std::clamp(v, -1.0, 1.0) * (v < 0 ? 32768.0 : 32767.0));
    };
    state.axis_x = axis(pad.axis_x);
    state.axis_y = axis(pad.axis_y);
    state.dpad_up = pad.dpad_up;
    state.dpad_down = pad.dpad_down;
    state.dpad_left = pad.dpad_left;
    state.dpad_right = pad.dpad_right;
    std::vector<common::InputEvent> events;
    controller_.sample(sdl::stick_position(state), {pad.button_1, pad.button_2}, events);
    for (const common::InputEvent& e : events) add_input(e);
  }

  void add_input(common::InputEvent e) {
    e.clock = input_clock_;
    input_.add(e);
  }

  void update_drive() {
    if (floppy_ == nullptr) return;
    const std::array<int, 3> now = {floppy_->inserted(), floppy_->prompted_disk(), floppy_->disk_count()};
    if (now == drive_shown_) return;
    drive_shown_ = now;
    show_drive(now[0], now[1], now[2]);
  }

  Session& session_;
  common::FloppySet* floppy_ = nullptr;
  bool joystick_ = false;
  common::InputSchedule input_;
  std::uint64_t input_clock_ = 0;
  common::HeldKeys held_;
  common::ControllerSampler controller_;
  std::optional<ToneProbe> tone_probe_;
  const std::uint64_t frame_clocks_;    // a frame period, rounded down
  const std::uint64_t retrace_clocks_;  // a retrace's length at most, rounded up
  std::uint64_t retrace_clock_ = 0;     // the last retrace's start
  std::optional<std::uint64_t> step_clock_;
  std::array<int, 3> drive_shown_{-1, -1, -1};

  sdl::Pacer pacer_;
  double last_yield_ms_ = 0.0;
  double last_present_ms_ = 0.0;
  double last_time_shown_ms_ = 0.0;

  std::uint64_t seen_generation_ = 0;
  platform::ScreenCapture capture_{};
  common::ScreenWatcher watcher_;
  bool picture_changed_ = false;
  std::uint64_t capture_clock_ = 0;
  std::string screen_log_;
  std::vector<std::uint8_t> rgba_;

  bool sound_ = false;      // not the fast mode
  bool events_on_ = false;  // the page's audio thread renders the speaker's events
  platform::SpeakerEvent speaker_state_{};
  std::vector<double> events_;  // to hand over: clock, divisor, bits each
  std::unique_ptr<common::SpeakerSynth> synth_;
  std::array<std::int16_t, 2048> samples_{};
  std::array<float, 2048> floats_{};
};

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
  return text;
}

void run(Session& session) {
  std::vector<platform::MemoryFile> given;
  common::DataSource source = common::builtin_demo_source();
  if (session.data == Session::Data::zip) {
    source = common::DataSource::from_zip_bytes(session.zip, session.data_name, session.auto_swap);
  } else if (session.data == Session::Data::files) {
    for (const auto& [path, bytes] : session.files) given.push_back(platform::MemoryFile{path, bytes});
    source = common::DataSource::from_given_files(given, session.data_name, session.auto_swap);
  }
  std::vector<std::string> errors;
  const auto data = common::DataSet::load(source, true, errors);
  if (!data) return fail(joined(errors));
  if (!session.input.empty() && !session.force) {
    if (const auto refusal = common::check_recording(*data, session.input_header, session.input_name)) {
      return fail(*refusal);
    }
  }
  common::MachineConfig config;
  config.refresh = session.refresh;
  config.joystick_connected = session.joystick || common::log_moves_joystick(session.input);
  std::unique_ptr<common::Recorder> recorder;
  if (session.record) {
    try {
      recorder =
          std::make_unique<common::Recorder>(RECORDING_PATH, *data, "the flipbook page", config.joystick_connected);
    } catch (const std::runtime_error& e) {
      return fail(e.what());
    }
  }
  common::Machine machine(*data, config);
  std::string trace_text;
  StringTrace trace(trace_text);
  if (session.trace) machine.game().trace = &trace;
  show_playing(data->source().describe(), data->floppy() != nullptr, config.joystick_connected);

  const double started_ms = wall_ms();
  WebHost host(machine.pc(), session, data->floppy(), recorder.get(), config.joystick_connected);
  const common::RunOutcome outcome = machine.run(host);
  if (session.stop_requested) return;
  std::string problems;
  if (recorder) problems = joined(recorder->finish());
  RunEnd end;
  end.returned_to_dos = outcome.returned_to_dos;
  end.exit_code = outcome.exit_code;
  end.seconds = machine.pc().seconds();
  end.wall_seconds = (wall_ms() - started_ms) / 1000.0;
  end.screen_log = &host.screen_log();
  end.trace = &trace_text;
  end.problems = &problems;
  finish(end);
}

}  // namespace

}  // namespace flipbook::web

// ---------------------------------------------------------------------------
// What the page calls. A call that can fail gives back the reason (empty for
// none), which stays valid until the next call on the session.

using flipbook::web::Session;

extern "C" {

EMSCRIPTEN_KEEPALIVE Session* flipbook_session_new() { return new Session(); }

EMSCRIPTEN_KEEPALIVE void flipbook_session_delete(Session* session) { delete session; }

// The data: a zip archive's bytes, named as the page got it ("game.zip").
EMSCRIPTEN_KEEPALIVE void flipbook_session_set_zip(Session* session, const char* name, const std::uint8_t* bytes,
                                                   int size) {
  session->data = Session::Data::zip;
  session->data_name = name;
  session->zip.assign(bytes, bytes + size);
}

// The data: one file of a folder the user chose, or of the files chosen, its
// path inside the folder's parent ("game/r04.gcl") or its bare name.
// `name` names them all ("game", "3 floppy images").
EMSCRIPTEN_KEEPALIVE void flipbook_session_add_file(Session* session, const char* name, const char* path,
                                                    const std::uint8_t* bytes, int size) {
  session->data = Session::Data::files;
  session->data_name = name;
  session->files.emplace_back(path, std::vector<std::uint8_t>(bytes, bytes + size));
}

// The input log to play, and whether the page's keys are taken besides
// (0: a replay, which takes none).
EMSCRIPTEN_KEEPALIVE const char* flipbook_session_set_input(Session* session, const char* name, const char* text) {
  session->reply.clear();
  try {
    session->input = flipbook::common::parse_input_log(text, name);
    session->input_header = flipbook::common::parse_input_log_header(text, name);
    session->input_name = name;
    session->replay = true;
  } catch (const flipbook::common::InputLogError& e) {
    session->reply = e.what();
  }
  return session->reply.c_str();
}

// An option by name: fast, seconds, vga, joystick, record, auto_swap,
// force, screen_log, trace, sound_events (each "1" or "0" but seconds: a
// time in seconds) and volume (0 to 100). sound_events may be set while the
// game runs: from the next step on the page is handed the speaker's events
// (speaker_events) instead of samples.
EMSCRIPTEN_KEEPALIVE const char* flipbook_session_set_option(Session* session, const char* option, const char* value) {
  session->reply.clear();
  const std::string name = option;
  const std::string text = value;
  const bool on = text == "1";
  if (name == "seconds") {
    if (const auto clock = flipbook::common::clock_from_seconds_text(text)) {
      session->stop_clock = *clock;
    } else {
      session->reply = "seconds wants a time in seconds, not '" + text + "'";
    }
  } else if (name == "volume") {
    int percent = -1;
    if (std::sscanf(text.c_str(), "%d", &percent) != 1 || percent < 0 || percent > 100) {
      session->reply = "volume wants a whole number from 0 to 100, not '" + text + "'";
    } else {
      session->volume = static_cast<float>(percent) / 100.0f;
    }
  } else if (text != "0" && text != "1") {
    session->reply = name + " wants 1 or 0, not '" + text + "'";
  } else if (name == "fast") {
    session->fast = on;
  } else if (name == "vga") {
    session->refresh = on ? flipbook::platform::RefreshRate::vga_70hz : flipbook::platform::RefreshRate::ega_60hz;
  } else if (name == "joystick") {
    session->joystick = on;
  } else if (name == "record") {
    session->record = on;
  } else if (name == "auto_swap") {
    session->auto_swap = on;
  } else if (name == "force") {
    session->force = on;
  } else if (name == "screen_log") {
    session->screen_log = on;
  } else if (name == "trace") {
    session->trace = on;
  } else if (name == "sound_events") {
    session->sound_events = on;
  } else {
    session->reply = "no option '" + name + "'";
  }
  return session->reply.c_str();
}

// Runs the game to its end (the page calls it asynchronously: it gives the
// page control back at every retrace). The page hears of the end through
// Module.page.finish or .fail.
EMSCRIPTEN_KEEPALIVE void flipbook_session_run(Session* session) {
  if (session->ran) return flipbook::web::fail("a session plays once: the page makes a new one to play again");
  session->ran = true;
  try {
    flipbook::web::run(*session);
  } catch (const std::exception& e) {
    flipbook::web::fail(e.what());
  }
}

// Ends a run at its next retrace, unseen (the page plays something else).
EMSCRIPTEN_KEEPALIVE void flipbook_session_stop(Session* session) { session->stop_requested = true; }

// A key of the page's keyboard, by KeyboardEvent.code, at the page's time
// `key_ms`. Gives 1 when it is a PC key (the page then keeps it from the
// browser: no scrolling on the arrows or Space), 0 when it is not.
EMSCRIPTEN_KEEPALIVE int flipbook_session_key(Session* session, const char* code, int down, double key_ms) {
  const auto key = flipbook::web::pc_key_for(code);
  if (!key) return 0;
  flipbook::web::PageEvent e;
  e.kind = flipbook::web::PageEvent::Kind::key;
  e.key = *key;
  e.down = down != 0;
  e.key_ms = key_ms;
  session->events.push_back(e);
  return 1;
}

// The page lost the keyboard: every key held goes up.
EMSCRIPTEN_KEEPALIVE void flipbook_session_release_keys(Session* session) {
  flipbook::web::PageEvent e;
  e.kind = flipbook::web::PageEvent::Kind::release_keys;
  session->events.push_back(e);
}

// The disk chooser: disk N into drive A:, or 0 to take it out.
EMSCRIPTEN_KEEPALIVE void flipbook_session_disk(Session* session, int disk) {
  flipbook::web::PageEvent e;
  e.kind = flipbook::web::PageEvent::Kind::disk;
  e.disk = disk;
  session->events.push_back(e);
}

}  // extern "C"

int main() { return 0; }
