// A rewind (SKIP_FRAMES 0) whose stream file cannot be opened again ends its
// scene at once, as the end of its script does, whatever key comes during
// the reopen; and nothing of it is left behind for the scene after it.
//
// The stream file goes away on the drive just for the rewind's reopen, and a
// key is pressed while DOS looks for it, so that it waits (or Esc is held)
// when the rewind ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/program.h"
#include "platform/host_folder_drive.h"
#include "support/mini_data.h"
#include "support/test_paths.h"

namespace flipbook::game {
namespace {

// Forwards to `inner`, except that one open of the file `name` (the
// `refused_open`th, counting from 1) fails as if the file were not there;
// `on_refused` runs inside that DOS call.
class VanishingFileDrive final : public platform::Drive {
 public:
  VanishingFileDrive(platform::Drive& inner, std::string_view name, int refused_open, std::function<void()> on_refused)
      : inner_(inner), name_(*platform::parse_dos_name(name)), refused_open_(refused_open), on_refused_(on_refused) {}

  OpenResult open(const platform::DosName& name) override {
    if (name == name_ && ++opens_ == refused_open_) {
      on_refused_();
      return {platform::DosError::file_not_found, 0, 0};
    }
    return inner_.open(name);
  }
  ReadResult read(std::uint32_t file, std::uint32_t offset, std::span<std::uint8_t> out) override {
    return inner_.read(file, offset, out);
  }
  LabelResult volume_label() override { return inner_.volume_label(); }

 private:
  platform::Drive& inner_;
  platform::DosName name_;
  int refused_open_;
  std::function<void()> on_refused_;
  int opens_ = 0;
};

struct Line {
  double seconds = 0.0;
  std::string text;
  bool is(const std::string& event) const {
    return text.compare(0, event.size() + 1, event + " ") == 0 || text == event;
  }
};

class TraceLines final : public TraceSink {
 public:
  void write(double seconds, const char* line) override { lines.push_back({seconds, line}); }
  std::vector<Line> lines;
};

// Types each key (make and break) at its moment, and switches the PC off at
// `end_seconds`.
class Keys final : public platform::HostHooks {
 public:
  struct Typed {
    double seconds;
    std::uint8_t scan_code;
  };
  Keys(platform::Pc& pc, std::vector<Typed> keys, double end_seconds)
      : pc_(pc), keys_(std::move(keys)), end_seconds_(end_seconds) {
    arm();
  }
  void on_alarm(platform::Pc& pc) override {
    if (next_ == keys_.size()) {
      pc.power_off();
      return;
    }
    pc.push_key_byte(keys_[next_].scan_code);
    pc.push_key_byte(static_cast<std::uint8_t>(keys_[next_].scan_code | 0x80));
    ++next_;
    arm();
  }

 private:
  void arm() {
    const double at = next_ < keys_.size() ? keys_[next_].seconds : end_seconds_;
    pc_.set_alarm(static_cast<std::uint64_t>(at * platform::PIT_HZ));
  }
  platform::Pc& pc_;
  std::vector<Typed> keys_;
  double end_seconds_;
  std::size_t next_ = 0;
};

constexpr std::uint8_t ESC = 0x01;
constexpr std::uint8_t N_KEY = 0x31;
constexpr std::uint8_t SPACE = 0x39;

// Eight frames (the palette and seven pictures of about 31.7 KB: the last
// one has to wait for a refill, after which the stream's start is no longer
// in the window), then a rewind, then more frames.
const std::string REWINDING_SCRIPT =
    "  SHOW_NEXT_FRAME\n  SHOW_NEXT_FRAME\n  SHOW_NEXT_FRAME\n  SHOW_NEXT_FRAME\n"
    "  SHOW_NEXT_FRAME\n  SHOW_NEXT_FRAME\n  SHOW_NEXT_FRAME\n  SHOW_NEXT_FRAME\n"
    "  SKIP_FRAMES 0\n"
    "  SHOW_NEXT_FRAME\n  SHOW_NEXT_FRAME\n  END\n";
const std::string SHORT_SCRIPT = "  SHOW_NEXT_FRAME\n  SHOW_NEXT_FRAME\n  END\n";

struct Played {
  std::vector<Line> trace;
  double refused_at = -1.0;  // when the reopen failed
};

// Plays the small data set whose level `level` rewinds, with its stream file
// refused at its second open (the rewind's); `pressed` goes down at that
// moment (Esc stays held; any other key is typed).
Played play(int level, std::vector<Keys::Typed> typed, std::uint8_t pressed, double seconds) {
  const auto dir = test::scratch_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
  test::MiniDataOptions options;
  for (auto& script : options.level_scripts) script = SHORT_SCRIPT;
  options.level_scripts[static_cast<std::size_t>(level)] = REWINDING_SCRIPT;
  test::write_mini_data_set(dir, options);

  platform::Pc pc;
  platform::HostFolderDrive folder(dir);
  Played played;
  char stream[16];
  std::snprintf(stream, sizeof stream, "r%02d.rlc", test::LEVEL_NUMBERS[static_cast<std::size_t>(level)]);
  VanishingFileDrive drive(folder, stream, 2, [&] {
    played.refused_at = pc.seconds();
    pc.push_key_byte(pressed);
    if (pressed != ESC) pc.push_key_byte(static_cast<std::uint8_t>(pressed | 0x80));
    // The drive takes a little while to answer: the keyboard interrupt
    // takes the key meanwhile.
    pc.charge_ns(3'000'000);
  });
  pc.set_drive(2, &drive);
  pc.set_current_drive(2);
  auto game = std::make_unique<Game>(pc);
  TraceLines trace;
  game->trace = &trace;
  typed.insert(typed.begin(), {0.2, N_KEY});  // the joystick question
  Keys keys(pc, typed, seconds);
  pc.set_hooks(&keys);
  try {
    run_program(*game);
  } catch (const platform::PowerOff&) {
  }
  pc.set_hooks(nullptr);
  played.trace = std::move(trace.lines);
  return played;
}

std::vector<Line> after(const Played& played) {
  std::vector<Line> lines;
  for (const auto& l : played.trace)
    if (l.seconds >= played.refused_at) lines.push_back(l);
  return lines;
}

std::string first_of(const std::vector<Line>& lines, std::initializer_list<const char*> events) {
  for (const auto& l : lines)
    for (const char* e : events)
      if (l.is(e)) return e;
  return "";
}

TEST(LostStream, InAttractModeAKeyTypedDuringTheReopenStartsANewAttractCycleThatPlaysWhole) {
  const Played played = play(0, {}, SPACE, 30.0);
  ASSERT_GE(played.refused_at, 0.0) << "the rewind never reopened the stream";
  const auto rest = after(played);
  // The scene ended as at the end of its script: the attract cycle starts
  // again with its title, and no game starts.
  EXPECT_EQ(first_of(rest, {"attract", "panel", "level"}), "attract");
  // The attract level after it plays up to its rewind again, instead of
  // ending at its first turn.
  std::size_t level = 0;
  while (level < rest.size() && !rest[level].is("level")) ++level;
  ASSERT_LT(level, rest.size());
  const std::vector<Line> next_scene(rest.begin() + static_cast<std::ptrdiff_t>(level) + 1, rest.end());
  EXPECT_EQ(first_of(next_scene, {"skip", "level"}), "skip");
}

TEST(LostStream, InAGameEscPressedDuringTheReopenTakesTheEndOfLevelPath) {
  // Space leaves the attract mode; level 1, the game's second, rewinds.
  const Played played = play(1, {{5.0, SPACE}}, ESC, 60.0);
  ASSERT_GE(played.refused_at, 0.0) << "the rewind never reopened the stream";
  const auto rest = after(played);
  // The level ended as at the end of its script: the panel comes before the
  // next level, and Esc, still held, ends that level at its first turn.
  EXPECT_EQ(first_of(rest, {"panel", "ending"}), "panel");
  EXPECT_EQ(first_of(rest, {"level", "ending"}), "level");
  EXPECT_EQ(first_of(rest, {"ending"}), "ending");
}

}  // namespace
}  // namespace flipbook::game
