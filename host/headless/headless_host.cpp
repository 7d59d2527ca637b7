#include "headless/headless_host.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

#include "common/builtin_demo.h"
#include "common/floppy_set.h"
#include "common/input_schedule.h"
#include "common/machine.h"
#include "common/output_file.h"
#include "common/recording.h"
#include "common/screen_image.h"
#include "common/speaker_synth.h"
#include "common/wav_writer.h"
#include "game/game.h"
#include "headless/screen_log_writer.h"

namespace flipbook::headless {

namespace {

std::uint64_t to_clock(double seconds) { return static_cast<std::uint64_t>(seconds * platform::PIT_HZ + 0.5); }

// What a run plays: the input log, or when it resumes, the save's input
// and the log's from the save's moment on.
std::vector<common::InputEvent> played_input(const HeadlessOptions& options) {
  return options.resume ? common::resume_input(*options.resume, options.input) : options.input;
}

// The trace file, from `from_clock` on (a resumed run's moment), up to its
// limit: the line that would take it past the limit is not written; a last
// line says where it stopped, and standard error says so at the end
// (HeadlessResult::warnings). A script that loops on a traced event would
// otherwise fill the disk.
class FileTrace final : public game::TraceSink {
 public:
  FileTrace(const std::filesystem::path& path, std::uint64_t limit_bytes, const platform::Pc& pc,
            std::uint64_t from_clock)
      : file_(path), limit_bytes_(limit_bytes), pc_(pc), from_clock_(from_clock) {}
  void write(double seconds, const char* line) override {
    if (stopped_ || pc_.clocks() < from_clock_) return;
    char head[32];
    const int head_bytes = std::snprintf(head, sizeof head, "%.6f ", seconds);
    const std::string_view text(line);
    if (file_.bytes_written() + static_cast<std::uint64_t>(head_bytes) + text.size() + 1 > limit_bytes_) {
      stopped_ = true;
      char last[96];
      std::snprintf(last, sizeof last, "%.6f trace-limit bytes=%llu", seconds,
                    static_cast<unsigned long long>(limit_bytes_));
      file_.write_line(last);
      return;
    }
    file_.write(std::string_view(head, static_cast<std::size_t>(head_bytes)));
    file_.write_line(text);
  }
  bool stopped() const { return stopped_; }
  common::OutputFile& file() { return file_; }

 private:
  common::OutputFile file_;
  std::uint64_t limit_bytes_;
  const platform::Pc& pc_;
  std::uint64_t from_clock_;
  bool stopped_ = false;
};

class Host final : public platform::HostHooks {
 public:
  Host(platform::Pc& pc, const HeadlessOptions& options, HeadlessResult& result, common::FloppySet* floppy,
       common::Recorder* recorder)
      : options_(options),
        result_(result),
        release_demo_pages_(common::is_builtin_demo(options.data_source())),
        input_(pc, floppy) {
    if (recorder != nullptr) recorder->follow(input_);
    if (options.resume) {
      // The outputs begin at the save's moment, with the synthesiser's
      // samples before it made but not written.
      from_clock_ = options.resume->at_clock;
      skip_samples_ = common::samples_before_clock(from_clock_, common::DEFAULT_SAMPLE_RATE_HZ);
    }
    input_.add(played_input(options));
    if (options.seconds) stop_clock_ = to_clock(*options.seconds);
    for (double t : options.png_at) png_clocks_.push_back(to_clock(t));
    std::sort(png_clocks_.begin(), png_clocks_.end());
    if (!options.screen_log.empty()) {
      // With --frames each changed picture is hashed here anyway; else the
      // screen log is written on a thread of its own. A resumed run writes
      // only the lines from its moment on, which this thread decides.
      if (options.frames_dir.empty() && !options.resume) {
        screen_log_writer_ = std::make_unique<ScreenLogWriter>(options.screen_log);
      } else {
        screen_log_ = std::make_unique<common::OutputFile>(options.screen_log);
      }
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
  ~Host() override { close_screen_log(); }

  void close_screen_log() {
    std::string error;
    if (screen_log_writer_ != nullptr) error = screen_log_writer_->finish();
    if (screen_log_ != nullptr && !screen_log_->close()) error = screen_log_->error();
    screen_log_writer_.reset();
    screen_log_.reset();
    if (!error.empty()) result_.errors.push_back(error);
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
      const std::size_t skipped = static_cast<std::size_t>(std::min<std::uint64_t>(skip_samples_, n));
      skip_samples_ -= skipped;
      try {
        if (skipped < n) wav_->write(std::span(samples_).first(n).subspan(skipped));
      } catch (const common::WavError& e) {
        // Said once: the file is given up (its close would only fail again).
        result_.errors.push_back(e.what());
        synth_.reset();
        wav_.reset();
        return;
      }
      if (n < samples_.size()) break;
    }
  }

  void finish(std::uint64_t clock) {
    close_screen_log();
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
    // What the game has read of the built-in demo goes back to the page
    // cache every 1,024 retraces (17 virtual seconds at 60 Hz).
    if (release_demo_pages_ && (pc.retrace_count() & 1023) == 0) common::release_builtin_demo_pages();
    if (screen_log_writer_ == nullptr && screen_log_ == nullptr && options_.frames_dir.empty()) return;
    if (pc.screen_generation() == seen_generation_) return;
    seen_generation_ = pc.screen_generation();
    if (screen_log_writer_ != nullptr) {
      screen_log_writer_->capture(pc, pc.seconds());
      return;
    }
    pc.capture_screen(capture_);
    if (!screen_watcher_.changed(capture_)) return;
    if (pc.clocks() < from_clock_) return;
    if (screen_log_ != nullptr) {
      screen_log_->write_line(common::screen_log_line(pc.seconds(), capture_, screen_watcher_.hash()));
    }
    if (!options_.frames_dir.empty()) {
      char name[64];
      std::snprintf(name, sizeof name, "%012.6f.png", pc.seconds());
      note_error(common::write_screen_png_in_folder(options_.frames_dir / name, capture_));
    }
  }

  void on_alarm(platform::Pc& pc) override {
    std::uint64_t now = pc.clocks();
    if (stop_clock_ && now >= *stop_clock_) {
      pc.power_off();
      return;
    }
    input_.apply_due(now);
    while (next_png_ < png_clocks_.size() && png_clocks_[next_png_] <= now) {
      pc.capture_screen(capture_);
      char name[64];
      std::snprintf(name, sizeof name, "at-%.3f.png", static_cast<double>(png_clocks_[next_png_]) / platform::PIT_HZ);
      note_error(common::write_screen_png_in_folder(options_.png_dir / name, capture_));
      ++next_png_;
    }
    schedule();
  }

 private:
  void schedule() {
    const std::optional<std::uint64_t> next_png =
        next_png_ < png_clocks_.size() ? std::optional(png_clocks_[next_png_]) : std::nullopt;
    input_.set_alarm({stop_clock_, next_png});
  }

  void note_error(const std::string& error) {
    if (!error.empty() && result_.errors.size() < 10) result_.errors.push_back(error);
  }

  const HeadlessOptions& options_;
  HeadlessResult& result_;
  bool release_demo_pages_ = false;
  std::optional<std::uint64_t> stop_clock_;
  std::uint64_t from_clock_ = 0;  // outputs begin here
  std::uint64_t skip_samples_ = 0;
  std::vector<std::uint64_t> png_clocks_;
  std::size_t next_png_ = 0;
  common::InputSchedule input_;
  std::unique_ptr<ScreenLogWriter> screen_log_writer_;
  std::unique_ptr<common::OutputFile> screen_log_;
  std::unique_ptr<common::WavWriter> wav_;
  std::unique_ptr<common::SpeakerSynth> synth_;
  std::array<std::int16_t, 4096> samples_{};
  std::uint64_t seen_generation_ = 0;
  platform::ScreenCapture capture_{};
  common::ScreenWatcher screen_watcher_;
};

// Why a resume cannot start: a save of other data, a log that moves a stick
// the saved machine did not have, or a picture asked for before the moment
// (its alarm would change the run that leads there).
std::optional<std::string> resume_refusal(const common::DataSet& data, const HeadlessOptions& options) {
  const common::SaveFile& save = *options.resume;
  if (auto refusal = common::check_save_data(data, save, options.resume_name)) return refusal;
  if (!save.joystick && common::log_moves_joystick(played_input(options))) {
    return options.input_name + " moves the stick, and the game saved in " + options.resume_name +
           " had none on the game port";
  }
  for (double t : options.png_at) {
    if (to_clock(t) < save.at_clock) {
      return "--png-at " + common::format_seconds(to_clock(t)) + " lies before the moment of " + options.resume_name +
             " (" + common::format_seconds(save.at_clock) + ")";
    }
  }
  return std::nullopt;
}

// The save of --save-at: the input played before the moment, which every
// event before it was applied by the time the run passed it.
void write_save(const common::DataSet& data, const common::MachineConfig& config, const platform::Pc& pc,
                const HeadlessOptions& options, HeadlessResult& result) {
  const std::uint64_t at = *options.save_at_clock;
  if (pc.clocks() < at) {
    result.errors.push_back(options.save_file.string() + ": not saved: the run ended at " +
                            common::format_seconds(pc.clocks()) + " virtual seconds, before " +
                            common::format_seconds(at));
    return;
  }
  try {
    common::write_save_file(options.save_file,
                            common::make_save(data, config, "flipbook --headless", played_input(options), at));
  } catch (const std::runtime_error& e) {
    result.errors.push_back(e.what());
  }
}

}  // namespace

HeadlessResult run_headless(const HeadlessOptions& options) {
  HeadlessResult result;
  // What is damaged but plays (and, with allow_missing, what is missing) is
  // said before play. The built-in demo game is not checked again here: its
  // files are part of this program, checked when it was built (the build
  // lays them out on floppies with flipbook-tool disks build, which runs the
  // same check, and Machine.RunsFilesInMemoryToAGivenMomentAndStops loads
  // them checked), and checking them would read all of their 4 MB before the
  // first frame.
  const common::DataSource source = options.data_source();
  const bool demo = common::is_builtin_demo(source);
  // A run on other data keeps the demo's pages out of its memory: they are
  // made a mapping apart, where nothing of this run reads.
  if (!demo) common::release_builtin_demo_pages();
  std::vector<std::string> warnings;
  auto data = common::DataSet::load(source, options.check_data_set && !demo, result.errors,
                                    {.allow_missing = options.allow_missing, .warnings = &warnings});
  for (const std::string& w : warnings) std::fprintf(stderr, "flipbook: %s\n", w.c_str());
  if (!data) return result;
  if (!options.force) {
    if (const auto refusal = common::check_recording(*data, options.input_header, options.input_name)) {
      result.errors.push_back(*refusal);
      return result;
    }
    // A recording's digest has read all of the demo: its pages go back
    // (see Host::on_retrace).
    if (demo && options.input_header) common::release_builtin_demo_pages();
  }
  common::MachineConfig config;
  config.refresh = options.refresh;
  // A log that moves the stick was made with one on the game port, as the
  // player's replays assume too: it gets one without --joystick.
  config.joystick_connected = options.joystick_connected || common::log_moves_joystick(options.input);
  if (options.resume) {
    if (const auto refusal = resume_refusal(*data, options)) {
      result.errors.push_back(*refusal);
      return result;
    }
    config = common::save_machine_config(*options.resume);
    if (data->floppy() != nullptr) data->floppy()->auto_swap = options.resume->auto_swap;
  }
  // A recording that cannot be made is refused before the run, as the
  // player refuses it: the run would be made for nothing.
  std::unique_ptr<common::Recorder> recorder;
  if (!options.record.empty()) {
    try {
      recorder =
          std::make_unique<common::Recorder>(options.record, *data, "flipbook --headless", config.joystick_connected);
    } catch (const std::runtime_error& e) {
      result.errors.push_back(e.what());
      return result;
    }
  }
  // The folders that take many files are checked once, before the run:
  // a run that cannot write them is not made.
  if (!options.frames_dir.empty()) {
    if (auto problem = common::prepare_output_folder(options.frames_dir, true)) {
      result.errors.push_back(*problem);
      return result;
    }
  }
  if (!options.png_at.empty()) {
    if (auto problem = common::prepare_output_folder(options.png_dir, true)) {
      result.errors.push_back(*problem);
      return result;
    }
  }
  result.started = true;
  common::Machine machine(*data, config);

  std::unique_ptr<FileTrace> trace;
  if (!options.trace.empty()) {
    trace = std::make_unique<FileTrace>(options.trace, options.trace_limit_bytes, machine.pc(),
                                        options.resume ? options.resume->at_clock : 0);
    machine.game().trace = trace.get();
  }
  {
    Host host(machine.pc(), options, result, data->floppy(), recorder.get());
    const common::RunOutcome outcome = machine.run(host);
    result.returned_to_dos = outcome.returned_to_dos;
    result.exit_code = outcome.exit_code;
    host.finish(machine.pc().clocks());
  }
  if (trace) {
    machine.game().trace = nullptr;
    if (!trace->file().close()) result.errors.push_back(trace->file().error());
    if (trace->stopped()) {
      result.warnings.push_back(options.trace.string() + ": stopped at the --trace-limit of " +
                                std::to_string(options.trace_limit_bytes) + " bytes");
    }
  }
  if (recorder) {
    for (std::string& problem : recorder->finish()) result.errors.push_back(std::move(problem));
  }
  if (options.save_at_clock) write_save(*data, config, machine.pc(), options, result);
  result.seconds = machine.pc().seconds();
  result.retraces = machine.pc().retrace_count();
  return result;
}

common::DataSource HeadlessOptions::data_source() const {
  if (source) return *source;
  if (!floppy_images.empty()) return common::DataSource::from_floppy_disks(floppy_images, auto_swap);
  return builtin_demo ? common::builtin_demo_source() : common::DataSource::from_folder(data_dir);
}

}  // namespace flipbook::headless
