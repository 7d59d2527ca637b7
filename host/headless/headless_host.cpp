#include "headless/headless_host.h"

#include "headless/data_drive.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "common/data_set_check.h"
#include "common/floppy_set.h"
#include "common/input_applier.h"
#include "common/screen_image.h"
#include "common/speaker_synth.h"
#include "common/wav_writer.h"
#include "game/game.h"
#include "game/program.h"
#include "platform/host_folder_drive.h"

namespace flipbook::headless {

namespace {

std::uint64_t to_clock(double seconds) { return static_cast<std::uint64_t>(seconds * platform::PIT_HZ + 0.5); }

class FileTrace final : public game::TraceSink {
 public:
  explicit FileTrace(std::FILE* file) : file_(file) {}
  void write(double seconds, const char* line) override { std::fprintf(file_, "%.6f %s\n", seconds, line); }

 private:
  std::FILE* file_;
};

class Host final : public platform::HostHooks {
 public:
  Host(platform::Pc& pc, const HeadlessOptions& options, HeadlessResult& result, common::FloppySet* floppy)
      : pc_(pc), options_(options), result_(result), input_(pc, floppy) {
    if (options.seconds) stop_clock_ = to_clock(*options.seconds);
    for (double t : options.png_at) png_clocks_.push_back(to_clock(t));
    std::sort(png_clocks_.begin(), png_clocks_.end());
    if (!options.screen_log.empty()) {
      screen_log_ = std::fopen(options.screen_log.c_str(), "w");
      if (screen_log_ == nullptr) result_.errors.push_back(options.screen_log.string() + ": cannot be written");
    }
    if (!options.frames_dir.empty()) {
      std::error_code ec;
      std::filesystem::create_directories(options.frames_dir, ec);
    }
    if (!options.png_at.empty()) {
      std::error_code ec;
      std::filesystem::create_directories(options.png_dir, ec);
    }
    if (!options.wav.empty()) {
      try {
        wav_ = std::make_unique<common::WavWriter>(options.wav);
        synth_ = std::make_unique<common::SpeakerSynth>();
      } catch (const common::WavError& e) {
        result_.errors.push_back(e.what());
      }
    }
    schedule();
  }
  ~Host() override {
    if (screen_log_ != nullptr) std::fclose(screen_log_);
  }

  void on_speaker(const platform::SpeakerEvent& e) override {
    if (synth_ == nullptr) return;
    render_sound(e.clock);
    synth_->push(e);
  }

  // The speaker's samples up to `clock`, into the WAV file.
  void render_sound(std::uint64_t clock) {
    if (synth_ == nullptr) return;
    for (;;) {
      std::size_t n = synth_->render(clock, samples_);
      if (n == 0) break;
      try {
        wav_->write(std::span(samples_).first(n));
      } catch (const common::WavError& e) {
        result_.errors.push_back(e.what());
        synth_.reset();
        return;
      }
      if (n < samples_.size()) break;
    }
  }

  void finish(std::uint64_t clock) {
    render_sound(clock);
    if (wav_ != nullptr) {
      try {
        wav_->close();
      } catch (const common::WavError& e) {
        result_.errors.push_back(e.what());
      }
    }
  }

  void on_retrace(platform::Pc& pc) override {
    render_sound(pc.clocks());
    if (screen_log_ == nullptr && options_.frames_dir.empty()) return;
    if (pc.screen_generation() == seen_generation_) return;
    seen_generation_ = pc.screen_generation();
    pc.capture_screen(capture_);
    if (!screen_watcher_.changed(capture_)) return;
    if (screen_log_ != nullptr) {
      const std::string line = common::screen_log_line(pc.seconds(), capture_, screen_watcher_.hash());
      std::fprintf(screen_log_, "%s\n", line.c_str());
    }
    if (!options_.frames_dir.empty()) {
      char name[64];
      std::snprintf(name, sizeof name, "%012.6f.png", pc.seconds());
      note_error(common::write_screen_png(options_.frames_dir / name, capture_));
    }
  }

  void on_alarm(platform::Pc& pc) override {
    std::uint64_t now = pc.clocks();
    if (stop_clock_ && now >= *stop_clock_) {
      pc.power_off();
      return;
    }
    while (next_input_ < options_.input.size() && options_.input[next_input_].clock <= now) {
      input_.apply(options_.input[next_input_++]);
    }
    input_.deliver_key_bytes(now);
    while (next_png_ < png_clocks_.size() && png_clocks_[next_png_] <= now) {
      pc.capture_screen(capture_);
      char name[64];
      std::snprintf(name, sizeof name, "at-%.3f.png", static_cast<double>(png_clocks_[next_png_]) / platform::PIT_HZ);
      note_error(common::write_screen_png(options_.png_dir / name, capture_));
      ++next_png_;
    }
    schedule();
  }

 private:
  void schedule() {
    std::optional<std::uint64_t> next = stop_clock_;
    auto consider = [&next](std::uint64_t clock) { next = next ? std::min(*next, clock) : clock; };
    if (next_input_ < options_.input.size()) consider(options_.input[next_input_].clock);
    if (auto repeat = input_.next_repeat_clock()) consider(*repeat);
    if (next_png_ < png_clocks_.size()) consider(png_clocks_[next_png_]);
    if (next) {
      pc_.set_alarm(*next);
    } else {
      pc_.clear_alarm();
    }
  }

  void note_error(const std::string& error) {
    if (!error.empty() && result_.errors.size() < 10) result_.errors.push_back(error);
  }

  platform::Pc& pc_;
  const HeadlessOptions& options_;
  HeadlessResult& result_;
  std::optional<std::uint64_t> stop_clock_;
  std::vector<std::uint64_t> png_clocks_;
  std::size_t next_png_ = 0;
  std::size_t next_input_ = 0;
  common::InputApplier input_;
  std::FILE* screen_log_ = nullptr;
  std::unique_ptr<common::WavWriter> wav_;
  std::unique_ptr<common::SpeakerSynth> synth_;
  std::array<std::int16_t, 4096> samples_{};
  std::uint64_t seen_generation_ = 0;
  platform::ScreenCapture capture_{};
  common::ScreenWatcher screen_watcher_;
};

// Says what is wrong with a data set before play: the errors that refuse it
// go into the result, warnings of what plays anyway to standard error.
bool vet(const std::vector<common::DataSetProblem>& problems, const std::string& where, const HeadlessOptions& options,
         HeadlessResult& result) {
  auto verdict = common::judge_data_set(where, problems, options.allow_missing);
  for (const auto& w : verdict.warnings) std::fprintf(stderr, "flipbook: %s\n", w.c_str());
  result.errors.insert(result.errors.end(), verdict.errors.begin(), verdict.errors.end());
  return verdict.play;
}

}  // namespace

HeadlessResult run_headless(const HeadlessOptions& options) {
  HeadlessResult result;
  std::unique_ptr<common::FloppySet> floppy;
  if (!options.floppy_images.empty()) {
    try {
      floppy = common::FloppySet::load(options.floppy_images);
    } catch (const common::FloppySetError& e) {
      result.errors.push_back(e.what());
      return result;
    }
    floppy->auto_swap = options.auto_swap;
    if (options.check_data_set &&
        !vet(common::examine_floppy_set(floppy->changer()), "the floppy set", options, result)) {
      return result;
    }
  }
  // Drive C: is the data set, unless the game plays from floppies.
  const DataSource source{floppy ? std::filesystem::path() : options.data_dir, options.builtin_demo && !floppy};
  auto drive = open_data_drive(source);
  // A data set that lacks what its scripts can reach would end in a black
  // screen or a silent loop: say what is missing before the game starts.
  if (options.check_data_set && !floppy && !vet(common::examine_data_set(*drive), source.describe(), options, result)) {
    return result;
  }
  result.started = true;
  platform::PcConfig config;
  config.refresh = options.refresh;
  auto pc = std::make_unique<platform::Pc>(config);
  // A log that moves the stick was made with one on the game port, as the
  // player's replays assume too: it gets one without --joystick.
  pc->set_joystick_connected(options.joystick_connected || common::log_moves_joystick(options.input));
  auto game = std::make_unique<game::Game>(*pc);
  if (floppy) {
    floppy->attach(*pc, *game);
  } else {
    pc->set_drive(2, drive.get());
    pc->set_current_drive(2);
  }

  std::FILE* trace_file = nullptr;
  std::unique_ptr<FileTrace> trace;
  if (!options.trace.empty()) {
    trace_file = std::fopen(options.trace.c_str(), "w");
    if (trace_file == nullptr) {
      result.errors.push_back(options.trace.string() + ": cannot be written");
    } else {
      trace = std::make_unique<FileTrace>(trace_file);
      game->trace = trace.get();
    }
  }
  {
    Host host(*pc, options, result, floppy.get());
    pc->set_hooks(&host);
    try {
      result.exit_code = game::run_program(*game);
      result.returned_to_dos = true;
    } catch (const platform::PowerOff&) {
      result.returned_to_dos = false;
    }
    pc->set_hooks(nullptr);
    host.finish(pc->clocks());
  }
  if (trace_file != nullptr) std::fclose(trace_file);
  result.seconds = pc->seconds();
  result.retraces = pc->retrace_count();
  return result;
}

}  // namespace flipbook::headless
