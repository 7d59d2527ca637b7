// Whole games from a floppy set in drive A:, through the headless host: the
// prompts for every disk, files read from the disks the tables put them on,
// split streams read across disks, what a prompt leaves on the screen, wrong
// disks, a disk taken out in the middle of a level, no disk at all at
// start-up, and the same data set from a hard disk, which never prompts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>

#include "authoring/disk_builder.h"
#include "common/png_image.h"
#include "floppy/floppy_fixtures.h"
#include "support/scenario.h"
#include "support/test_paths.h"

namespace flipbook::test {
namespace {

// The joystick question answered; Up held, which answers every move; then q
// held, whose typematic repeats type a key at every disk prompt (the last
// key pressed is the one that repeats; Up stays held).
const std::string HELD_KEYS = "0.2 tap n\n0.3 down up\n0.4 down q\n";
constexpr double GAME_SECONDS = 120.0;
// A screen is logged at the retrace after it changed: the picture in effect
// one frame period after an event shows what the event left.
constexpr double ONE_RETRACE = 1.0 / 60.0 + 0.001;

const std::vector<std::string> LEVEL_ORDER = {"0", "1", "2", "1", "2", "3", "4", "3",
                                              "4", "5", "6", "5", "6", "7", "8"};

std::string lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The disk the tables put each file of the small data set on.
const std::map<std::string, int>& home_disks() {
  static const std::map<std::string, int> disks = {
      {"edb.1", 1},    {"edb.2", 1},    {"edb.3", 1},    {"vasklr", 1},   {"edb.6", 1},    {"r05.rlc", 1},
      {"r05.gcl", 1},  {"r44.002", 1},  {"r00.img", 2},  {"demosave", 2}, {"r04.gcl", 2},  {"r04.rlc", 2},
      {"r12.gcl", 2},  {"r12.rlc", 3},  {"r13.rlc", 3},  {"r13.gcl", 3},  {"r16.gcl", 3},  {"r16.000", 3},
      {"r17.rlc", 3},  {"r17.gcl", 3},  {"r16.001", 4},  {"r16.002", 5},  {"r20.gcl", 5},  {"r20.000", 5},
      {"r21.rlc", 5},  {"r21.gcl", 5},  {"r20.001", 6},  {"r24.gcl", 6},  {"r25.rlc", 6},  {"r25.gcl", 6},
      {"r24.rlc", 7},  {"r28.gcl", 7},  {"r28.000", 7},  {"r29.rlc", 7},  {"r29.gcl", 7},  {"r28.001", 8},
      {"r32.gcl", 9},  {"r32.rlc", 9},  {"r33.rlc", 9},  {"r33.gcl", 9},  {"r40.gcl", 9},  {"r40.000", 10},
      {"r41.rlc", 10}, {"r41.gcl", 10}, {"r40.001", 11}, {"r44.gcl", 11}, {"r45.rlc", 11}, {"r45.gcl", 11},
      {"r44.000", 12}, {"r44.001", 13}, {"r26.rlc", 6},  {"r26.gcl", 6},  {"r46.rlc", 11}, {"r46.gcl", 11},
  };
  return disks;
}

// What the screen showed at `seconds`: its screen-log line without the time.
std::string screen_at(const ScenarioRun& run, double seconds) {
  std::string shown;
  for (const auto& line : run.screen_log) {
    const double t = std::stod(line);
    if (t > seconds) break;
    shown = line.substr(line.find(' ') + 1);
  }
  return shown;
}

const TraceLine* first_after(const ScenarioRun& run, const std::string& event, double seconds,
                             const std::string& key = "", const std::string& value = "") {
  for (const auto& line : run.trace) {
    if (line.seconds < seconds || line.event != event) continue;
    if (!key.empty() && line.get(key) != value) continue;
    return &line;
  }
  return nullptr;
}

// The first line of `event` after `line` in trace order (any event when
// `event` is empty).
const TraceLine* next_line(const ScenarioRun& run, const TraceLine* line, const std::string& event = "") {
  bool past = false;
  for (const auto& l : run.trace) {
    if (past && (event.empty() || l.event == event)) return &l;
    past |= &l == line;
  }
  return nullptr;
}

std::vector<std::string> game_level_order(const ScenarioRun& run) {
  // The levels after the attract mode was left (the first panel).
  std::vector<std::string> order;
  const auto* panel = first_after(run, "panel", 0.0);
  for (const auto& l : run.events("level")) {
    if (panel != nullptr && l.seconds > panel->seconds) order.push_back(l.get("index"));
  }
  return order;
}

// What a prompt changed on the screen: the screen before it (the last one
// before its palette came), the prompt as it waited for the key, and the
// screen one retrace after the trace event that follows its redraw.
struct PromptScreens {
  std::string event_after;  // the trace event right after the disk was found
  std::string before;
  std::string during;
  std::string after;
};

std::string palette_of(const std::string& screen) { return screen.substr(5, 34); }

PromptScreens prompt_screens(const ScenarioRun& run, const TraceLine& prompt) {
  PromptScreens s;
  const auto* done = next_line(run, &prompt, "disk");
  const auto* redraw = done != nullptr ? next_line(run, done) : nullptr;
  if (redraw == nullptr) return s;
  s.event_after = redraw->event;
  s.during = screen_at(run, done->seconds);
  for (const auto& line : run.screen_log) {
    const double t = std::stod(line);
    const std::string screen = line.substr(line.find(' ') + 1);
    if (t >= prompt.seconds && palette_of(screen) == palette_of(s.during)) break;
    s.before = screen;
  }
  s.after = screen_at(run, redraw->seconds + ONE_RETRACE);
  return s;
}

// The pictures shown from `from` up to `until`, each once in a row, as palette and
// hash (a picture is the same on either display page), without the prompts:
// from a prompt's first picture (its palette) up to the trace event that
// follows its redraw.
std::vector<std::string> pictures_outside_prompts(const ScenarioRun& run, double from, double until = 1e9) {
  std::vector<std::pair<double, double>> prompts;
  for (const auto& prompt : run.trace) {
    if (prompt.event != "prompt") continue;
    const auto* done = next_line(run, &prompt, "disk");
    const auto* redraw = done != nullptr ? next_line(run, done) : nullptr;
    if (redraw == nullptr) continue;
    const std::string palette = palette_of(screen_at(run, done->seconds));
    double start = redraw->seconds;
    for (const auto& line : run.screen_log) {
      const double t = std::stod(line);
      if (t >= prompt.seconds && palette_of(line.substr(line.find(' ') + 1)) == palette) {
        start = t;
        break;
      }
    }
    prompts.emplace_back(start, redraw->seconds);
  }
  std::vector<std::string> pictures;
  for (const auto& line : run.screen_log) {
    const double t = std::stod(line);
    if (t < from) continue;
    if (t > until) break;
    bool in_prompt = false;
    for (auto [start, end] : prompts) in_prompt |= t >= start && t <= end;
    const std::string picture = line.substr(line.find(' ') + 6);
    if (!in_prompt && (pictures.empty() || pictures.back() != picture)) pictures.push_back(picture);
  }
  return pictures;
}

headless::HeadlessOptions floppy_options(const std::vector<std::filesystem::path>& disks, bool auto_swap = true) {
  headless::HeadlessOptions options;
  options.floppy_images = disks;
  options.auto_swap = auto_swap;
  return options;
}

class FloppyGame : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test_scratch_dir();
    disks_ = write_floppy_set(dir_);
  }
  const ScenarioRun& perfect_game() {
    if (!perfect_) {
      perfect_ = std::make_unique<ScenarioRun>(
          run_scenario("", HELD_KEYS, GAME_SECONDS, dir_ / "perfect", floppy_options(disks_)));
    }
    return *perfect_;
  }
  std::filesystem::path dir_;
  std::vector<std::filesystem::path> disks_;
  std::unique_ptr<ScenarioRun> perfect_;
};

TEST_F(FloppyGame, APerfectGameFromDriveAPlaysEveryLevelAndEndsWithTheScore) {
  const auto& run = perfect_game();
  ASSERT_TRUE(run.result.started) << ::testing::PrintToString(run.result.errors);
  ASSERT_TRUE(run.result.returned_to_dos) << "stopped at " << run.result.seconds;
  EXPECT_EQ(run.result.exit_code, 0);
  EXPECT_EQ(game_level_order(run), LEVEL_ORDER);
  auto ending = run.events("ending");
  ASSERT_EQ(ending.size(), 1u);
  EXPECT_EQ(ending[0].get("score"), "1500");
  EXPECT_TRUE(run.events("death").empty());
  // The automatic changer put in every disk of the set.
  std::set<std::string> inserted;
  for (const auto& e : run.events("insert")) {
    EXPECT_EQ(e.get("auto"), "1");
    inserted.insert(e.get("disk"));
  }
  EXPECT_EQ(inserted.size(), 13u);
}

// Checks that every file the run read was read with its home disk in the
// drive, and verified; gives the number of reads.
int check_reads_from_home_disks(const ScenarioRun& run) {
  int in_drive = 1;  // at power-on
  int verified = 0;
  int reads = 0;
  for (const auto& line : run.trace) {
    if (line.event == "insert") in_drive = std::stoi(line.get("disk"));
    if (line.event == "eject") in_drive = 0;
    if (line.event == "disk") verified = std::stoi(line.get("number"));
    if (line.event != "file" && line.event != "stream" && line.event != "part") continue;
    const std::string name = lower(line.get("name"));
    EXPECT_EQ(line.get("missing"), "") << line.text;
    auto home = home_disks().find(name);
    if (home == home_disks().end()) {
      ADD_FAILURE() << name << " has no home disk";
      continue;
    }
    EXPECT_EQ(in_drive, home->second) << line.seconds << " " << line.text;
    // The start-up reads come before any disk is checked.
    if (verified != 0) {
      EXPECT_EQ(verified, home->second) << line.seconds << " " << line.text;
    }
    ++reads;
  }
  return reads;
}

TEST_F(FloppyGame, EveryFileIsReadWithTheDiskTheTablesPutItOnInTheDrive) {
  const auto& run = perfect_game();
  EXPECT_GT(check_reads_from_home_disks(run), 40);
  // No level stream is ever opened whole from a floppy when it is split.
  for (const auto& s : run.events("stream")) {
    for (const char* split : {"r16.rlc", "r20.rlc", "r28.rlc", "r40.rlc", "r44.rlc"}) {
      EXPECT_NE(lower(s.get("name")), split);
    }
  }
}

TEST_F(FloppyGame, TheLastLevelReadsItsStreamFromDisks12And13And1) {
  const auto& run = perfect_game();
  const auto* level = first_after(run, "file", 0.0, "name", "r44.gcl");
  ASSERT_NE(level, nullptr);
  std::vector<std::string> reads;
  std::vector<std::string> prompts;
  for (const auto& line : run.trace) {
    if (line.seconds < level->seconds) continue;
    if (line.event == "stream" || line.event == "part") reads.push_back(line.event + " " + line.get("name"));
    if (line.event == "prompt") prompts.push_back(line.get("disk"));
    if (line.event == "ending") break;
  }
  // The level's script loops back once from picture 7 (read from the second
  // part) to picture 5 (in the first): the first part is opened again, on
  // disk 12, and the second follows again on disk 13 before the third on 1.
  EXPECT_EQ(reads, (std::vector<std::string>{"stream r44.000", "part r44.001", "stream r44.001", "part r44.000",
                                             "part r44.001", "part r44.002"}));
  EXPECT_EQ(prompts, (std::vector<std::string>{"12", "13", "12", "13", "1"}));
  // The loop showed pictures 5 to 7 again: the same three screens after the
  // jump as before it.
  const auto* jump = first_after(run, "jump", level->seconds);
  const auto* score = first_after(run, "score", level->seconds);
  ASSERT_NE(jump, nullptr);
  ASSERT_NE(score, nullptr);
  // From the first picture after the score (the one before it may still
  // be latched then).
  auto screens = pictures_outside_prompts(run, score->seconds + ONE_RETRACE);
  ASSERT_GE(screens.size(), 7u);
  screens.resize(7);
  EXPECT_EQ(std::vector<std::string>(screens.begin(), screens.begin() + 3),
            std::vector<std::string>(screens.begin() + 3, screens.begin() + 6));
  EXPECT_NE(screens[6], screens[0]);
}

TEST_F(FloppyGame, APromptOverThePanelEndsWithThePanelDrawnAgain) {
  const auto& run = perfect_game();
  int checked = 0;
  for (const auto& prompt : run.trace) {
    if (prompt.event != "prompt") continue;
    const auto s = prompt_screens(run, prompt);
    if (s.event_after != "panel") continue;
    EXPECT_NE(s.during, s.before) << prompt.text << " at " << prompt.seconds;
    EXPECT_EQ(s.after, s.before) << prompt.text << " at " << prompt.seconds;
    ++checked;
  }
  EXPECT_GE(checked, 10);
}

TEST_F(FloppyGame, APromptOverASceneEndsWithTheLastFrameAndItsPalette) {
  const auto& run = perfect_game();
  int checked = 0;
  for (const auto& prompt : run.trace) {
    if (prompt.event != "prompt") continue;
    // A prompt for the next part of a stream, or for the part a jump goes
    // back to, in the middle of a scene.
    const auto s = prompt_screens(run, prompt);
    if (s.event_after != "part") continue;
    EXPECT_NE(palette_of(s.during), palette_of(s.before)) << prompt.seconds;
    EXPECT_EQ(s.after, s.before) << prompt.seconds;
    ++checked;
  }
  EXPECT_GE(checked, 5);
}

TEST_F(FloppyGame, DeathScene05IsReadFromDisk1) {
  // No move is ever made: level r04 costs a life and plays death scene 05.
  auto run = run_scenario("", "0.2 tap n\n0.4 down q\n", 30.0, dir_ / "work", floppy_options(disks_));
  const auto* death = first_after(run, "death", 0.0);
  ASSERT_NE(death, nullptr);
  const auto* prompt = next_line(run, death, "prompt");
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(prompt->get("disk"), "1");
  const auto* stream = next_line(run, prompt, "file");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(lower(stream->get("name")), "r05.rlc");
  EXPECT_EQ(stream->get("missing"), "");
  // Its script is read from the same disk: no prompt between the two.
  const auto* script = next_line(run, stream);
  ASSERT_NE(script, nullptr);
  EXPECT_EQ(script->text, "file name=r05.gcl bytes=60");
  // The replay of r04 asks for disk 2 again.
  const auto* replay = next_line(run, script, "prompt");
  ASSERT_NE(replay, nullptr);
  EXPECT_EQ(replay->get("disk"), "2");
}

TEST_F(FloppyGame, TheFirstDiskCheckAsksEvenWithTheRightDiskInTheDrive) {
  auto run =
      run_scenario("", "0.1 insert 2\n0.2 tap n\n1.0 tap q\n", 3.0, dir_ / "work", floppy_options(disks_, false));
  auto prompts = run.events("prompt");
  ASSERT_FALSE(prompts.empty());
  EXPECT_EQ(prompts[0].get("disk"), "2");
  EXPECT_LT(prompts[0].seconds, 1.0);
  // Nothing goes on until the key.
  EXPECT_EQ(first_after(run, "attract", 0.0)->seconds > 1.0, true);
  const auto* done = first_after(run, "disk", 0.0);
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(done->get("number"), "2");
  EXPECT_GE(done->seconds, 1.0);
  EXPECT_LT(done->seconds, 1.05);
}

TEST_F(FloppyGame, AWrongDiskInTheAttractModeIsRefusedWithoutATone) {
  // Disk 1 is in the drive at power-on; the attract mode asks for disk 2.
  auto run = run_scenario("", "0.2 tap n\n1.0 tap q\n1.5 insert 2\n2.0 tap q\n", 4.0, dir_ / "work",
                          floppy_options(disks_, false));
  const auto* done = first_after(run, "disk", 0.0);
  ASSERT_NE(done, nullptr);
  EXPECT_GE(done->seconds, 2.0);
  EXPECT_TRUE(run.events("tone").empty());
  EXPECT_EQ(run.events("prompt").size(), 1u);  // the prompt stayed
}

TEST_F(FloppyGame, AWrongDiskInAGameBeepsAndThePromptStays) {
  const auto& first = perfect_game();
  // The prompt for disk 3 that comes after the first level of the game.
  const auto* prompt = first_after(first, "prompt", 0.0, "disk", "3");
  ASSERT_NE(prompt, nullptr);
  // Times to the millisecond, as the input log below gives them.
  const double t = std::round(prompt->seconds * 1000.0) / 1000.0;
  char input[256];
  // q is let go before the prompt, so that only the taps below answer it.
  std::snprintf(input, sizeof input, "%.3f up q\n%.3f insert 5\n%.3f tap q\n%.3f insert 3\n%.3f tap q\n", t - 0.3,
                t + 0.5, t + 0.6, t + 1.0, t + 1.2);
  auto run = run_scenario("", HELD_KEYS + input, t + 3.0, dir_ / "work", floppy_options(disks_));
  const auto* again = first_after(run, "prompt", t - 0.1, "disk", "3");
  ASSERT_NE(again, nullptr);
  EXPECT_NEAR(again->seconds, prompt->seconds, 0.01);
  const auto* tone = first_after(run, "tone", t + 0.6 - 1e-6);
  ASSERT_NE(tone, nullptr);
  EXPECT_EQ(tone->get("name"), "WRONG_TONE");
  EXPECT_LT(tone->seconds, t + 0.7);
  const auto* done = first_after(run, "disk", again->seconds);
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(done->get("number"), "3");
  EXPECT_GE(done->seconds, t + 1.2 - 1e-6);
  // One prompt, which stayed through the wrong disk.
  std::size_t prompts_for_3 = 0;
  for (const auto& p : run.events("prompt")) prompts_for_3 += p.seconds > t - 0.1 && p.get("disk") == "3";
  EXPECT_EQ(prompts_for_3, 1u);
}

TEST_F(FloppyGame, ADiskTakenOutInALevelIsAskedForAndTheLevelGoesOnUnchanged) {
  const auto& first = perfect_game();
  const auto* level = first_after(first, "level", 0.0, "index", "8");
  ASSERT_NE(level, nullptr);
  // Out while the level plays the pictures of its first window, with the
  // first part open; its next refill reads from that part.
  const double out = std::round((level->seconds + 0.2) * 1000.0) / 1000.0;
  char input[64];
  std::snprintf(input, sizeof input, "%.3f eject\n", out);
  auto run = run_scenario("", HELD_KEYS + input, GAME_SECONDS, dir_ / "work", floppy_options(disks_));
  ASSERT_TRUE(run.result.returned_to_dos);
  ASSERT_NE(first_after(run, "eject", out - 0.001), nullptr);
  // The refill's read fails with the drive empty; after a few silent
  // retries the prompt asks for the disk of the open part, which the
  // automatic changer puts back.
  const auto* prompt = first_after(run, "prompt", out);
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(prompt->get("disk"), "12");
  const auto* score = first_after(run, "score", out);
  ASSERT_NE(score, nullptr);
  EXPECT_GT(prompt->seconds, score->seconds);  // in the middle of the scene
  const auto* insert = next_line(run, prompt, "insert");
  ASSERT_NE(insert, nullptr);
  EXPECT_EQ(insert->get("disk"), "12");
  // The level and the game go on as they did without the mishap: the same
  // reads, checks, jumps and ending, and the same pictures.
  auto events_after = [](const ScenarioRun& r, double from) {
    const std::set<std::string> events = {"part", "stream", "jump", "check", "score", "ending", "exit"};
    std::vector<std::string> lines;
    for (const auto& l : r.trace)
      if (l.seconds > from && events.count(l.event) != 0) lines.push_back(l.text);
    return lines;
  };
  EXPECT_EQ(events_after(run, out), events_after(first, out));
  const auto* first_score = first_after(first, "score", out);
  ASSERT_NE(first_score, nullptr);
  // Up to the ending, whose picture is drawn straight onto the screen, so
  // what a retrace sees of it depends on the moment.
  const auto* ending = first_after(run, "file", out, "name", "edb.6");
  const auto* first_ending = first_after(first, "file", out, "name", "edb.6");
  ASSERT_NE(ending, nullptr);
  ASSERT_NE(first_ending, nullptr);
  const auto pictures = pictures_outside_prompts(run, score->seconds + ONE_RETRACE, ending->seconds);
  EXPECT_EQ(pictures, pictures_outside_prompts(first, first_score->seconds + ONE_RETRACE, first_ending->seconds));
  // Pictures 5 to 7, then 5 to 22: 21, of which the last may come after
  // the ending's file has been read.
  EXPECT_GE(pictures.size(), 18u);
}

TEST_F(FloppyGame, ADamagedFileOnTheRightDiskBringsThePromptBackInsteadOfRetryingForEver) {
  // r04.rlc on disk 2 claims 4 KB more than its clusters hold: every read
  // of it is a read fault.
  auto image = file_bytes(disks_[1]);
  const std::string entry = "R04     RLC";
  auto at = std::search(image.begin() + 2'560, image.begin() + 6'144, entry.begin(), entry.end());
  ASSERT_NE(at, image.begin() + 6'144);
  const std::size_t size_at = static_cast<std::size_t>(at - image.begin()) + 0x1C;
  image[size_at + 1] = static_cast<std::uint8_t>(image[size_at + 1] + 0x10);
  std::ofstream(disks_[1], std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  auto options = floppy_options(disks_);
  options.check_data_set = false;
  auto run = run_scenario("", HELD_KEYS, 12.0, dir_ / "work", options);
  EXPECT_FALSE(run.result.returned_to_dos);
  // After the title, the level's stream cannot be read from the verified
  // disk: a few silent retries, then the prompt for disk 2 again, answered
  // each time, and again.
  const auto* stream = first_after(run, "stream", 0.0, "name", "r04.rlc");
  ASSERT_NE(stream, nullptr);
  std::size_t prompts = 0;
  for (const auto& p : run.events("prompt")) prompts += p.seconds > stream->seconds && p.get("disk") == "2";
  EXPECT_GE(prompts, 5u);
  EXPECT_TRUE(run.events("level").empty());
}

TEST_F(FloppyGame, NoDiskAtStartUpIsAskedForInWords) {
  auto options = floppy_options(disks_, false);
  options.png_at = {0.5};
  options.png_dir = dir_ / "png";
  // The drive is empty when the start-up reads come: the prompt picture is
  // not in memory yet. A key with the drive still empty finds no label.
  auto run = run_scenario("", "0 eject\n0.2 tap n\n0.6 tap q\n1.0 insert 1\n1.2 tap q\n", 3.0, dir_ / "work", options);
  auto prompts = run.events("prompt");
  ASSERT_FALSE(prompts.empty());
  EXPECT_EQ(prompts[0].get("disk"), "1");
  const auto* done = first_after(run, "disk", 0.0);
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(done->get("number"), "1");
  EXPECT_GE(done->seconds, 1.2);
  const auto* panel = first_after(run, "file", 0.0);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->text, "file name=edb.1 bytes=703");
  EXPECT_GT(panel->seconds, done->seconds);
  // The words are in the top line of the screen; the rest is black.
  auto png = common::read_png(dir_ / "png" / "at-0.500.png");
  ASSERT_TRUE(png.ok) << png.error;
  std::size_t lit_top = 0;
  std::size_t lit_below = 0;
  for (std::size_t y = 0; y < png.image.height; ++y) {
    for (std::size_t x = 0; x < png.image.width; ++x) {
      const auto c = png.image.rgb_at(x, y);
      if (c.r + c.g + c.b != 0) (y < 8 ? lit_top : lit_below) += 1;
    }
  }
  EXPECT_GT(lit_top, 200u);
  EXPECT_EQ(lit_below, 0u);
}

TEST_F(FloppyGame, TheSameDataSetFromAHardDiskNeverPrompts) {
  auto run = run_scenario(dir_ / "data", HELD_KEYS, GAME_SECONDS, dir_ / "work");
  ASSERT_TRUE(run.result.returned_to_dos);
  EXPECT_EQ(game_level_order(run), LEVEL_ORDER);
  EXPECT_EQ(run.events("ending")[0].get("score"), "1500");
  EXPECT_TRUE(run.events("prompt").empty());
  EXPECT_TRUE(run.events("part").empty());
  EXPECT_TRUE(run.events("insert").empty());
  // No file name was changed: the streams open under their own names.
  for (const auto& s : run.events("stream")) EXPECT_EQ(s.get("name").substr(3), ".rlc") << s.text;
}

TEST(FloppyDemo, TheDemoGamePlaysFromItsFloppySet) {
  auto dir = test_scratch_dir();
  const auto plan = authoring::plan_disk_set(demo_dir());
  const auto disks = authoring::write_disk_set(plan, dir / "disks");
  // Space starts a game; q held answers every prompt; no move is made, so
  // lives are lost and death scenes are read from their disks.
  auto run = run_scenario("", "0.2 tap n\n6 tap space\n6.5 down q\n", 90.0, dir / "work", floppy_options(disks));
  ASSERT_TRUE(run.result.started) << ::testing::PrintToString(run.result.errors);
  EXPECT_GT(check_reads_from_home_disks(run), 10);
  EXPECT_GE(run.events("prompt").size(), 3u);
  EXPECT_FALSE(run.events("death").empty());
}

}  // namespace
}  // namespace flipbook::test
