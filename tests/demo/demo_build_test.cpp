// The demo game as built: every file within the game's limits, the floppy
// set's cuts and disks, two builds alike, and every feature of the formats
// present in the data, so that playing the demo exercises the whole game.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "anim/chunk.h"
#include "authoring/demo/demo_builder.h"
#include "authoring/demo/levels.h"
#include "authoring/demo/limits.h"
#include "authoring/stream_reader.h"
#include "script/script_format.h"
#include "support/test_paths.h"

namespace flipbook::authoring::demo {
namespace {

// A file that cannot be opened gives an empty vector, not an error, so callers see a missing file
// as one of size 0.
std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Builds the demo once and lets all tests of the suite read the result, since they only need to
// look at the files and the summary. The tests must leave the folder as they found it, because the
// next one reads the same files. Each starts by asserting summary_->ok(), so that a failed build
// is reported as such and not as a string of odd differences.
class DemoBuild : public ::testing::Test {
 protected:
  // GoogleTest calls this once, before the first test of the suite. The process id in the folder
  // name keeps test processes that run at the same time from building into each other's folder.
  static void SetUpTestSuite() {
    dir_ = new std::filesystem::path(test::scratch_dir("demo_build_" + std::to_string(::getpid())));
    summary_ = new DemoSummary(build_demo(*dir_));
  }
  static void TearDownTestSuite() {
    delete summary_;
    std::error_code ec;
    // The overload with an error code does not throw, so a folder that cannot be removed does not
    // fail the suite. The path is still needed here, which is why dir_ is deleted only afterwards.
    std::filesystem::remove_all(*dir_, ec);  // one folder per test process
    delete dir_;
    summary_ = nullptr;
    dir_ = nullptr;
  }
  static std::vector<std::uint8_t> file(const std::string& name) { return read_bytes(*dir_ / name); }
  static std::vector<std::string> level_stems() {
    std::vector<std::string> stems;
    for (const int n : LEVEL_NUMBERS) stems.push_back(scene_stem(n));
    return stems;
  }
  // The scenes of a level follow its own number: a level numbered 24 would give 25, and 26 as well
  // if it has a second death scene. has_second_death_scene takes the index into LEVEL_NUMBERS, not
  // the level number itself.
  static std::vector<std::string> death_stems() {
    std::vector<std::string> stems;
    for (int i = 0; i < LEVEL_COUNT; ++i) {
      stems.push_back(scene_stem(LEVEL_NUMBERS[i] + 1));
      if (has_second_death_scene(i)) stems.push_back(scene_stem(LEVEL_NUMBERS[i] + 2));
    }
    return stems;
  }
  static std::filesystem::path* dir_;
  static DemoSummary* summary_;
};

std::filesystem::path* DemoBuild::dir_ = nullptr;
DemoSummary* DemoBuild::summary_ = nullptr;

TEST_F(DemoBuild, BuildsWithoutErrorsAndWritesEveryFileTheGameReads) {
  ASSERT_TRUE(summary_->ok()) << (summary_->errors.empty() ? "" : summary_->errors.front());
  // Seven files with fixed names, to which the loops add a script and a stream for each level and
  // each death scene.
  std::vector<std::string> names = {"r00.img", "edb.1", "edb.2", "edb.3", "edb.6", "vasklr", "demosave"};
  for (const std::string& stem : level_stems()) {
    names.push_back(stem + ".gcl");
    names.push_back(stem + ".rlc");
  }
  for (const std::string& stem : death_stems()) {
    names.push_back(stem + ".gcl");
    names.push_back(stem + ".rlc");
  }
  for (const std::string& name : names) EXPECT_TRUE(std::filesystem::is_regular_file(*dir_ / name)) << name;
  // The loop above finds files that are missing. The equal count finds the opposite, a file the
  // build reports that this list does not know.
  EXPECT_EQ(summary_->files.size(), names.size());
}

TEST_F(DemoBuild, EveryFileKeepsItsReadLimit) {
  ASSERT_TRUE(summary_->ok());
  // Goes through the folder itself and not a list of names, so a stray file is found too:
  // read_limit gives 0 for a name it does not know.
  for (const auto& entry : std::filesystem::directory_iterator(*dir_)) {
    const std::string name = entry.path().filename().string();
    const std::size_t limit = read_limit(name);
    ASSERT_NE(limit, 0U) << name << " is not a file the game reads";
    EXPECT_LE(entry.file_size(), limit) << name;
  }
  EXPECT_EQ(file("r00.img").size(), TITLE_PICTURE_SIZE);
  EXPECT_EQ(file("edb.3").size(), 1920U);
  EXPECT_GE(file("demosave").size(), BANNER_BYTES);
  // The attract level's script leaves the banner behind it alone.
  EXPECT_LE(file("r04.gcl").size(), ATTRACT_SCRIPT_LIMIT);
  // 65,535 is the largest number that fits in 16 bits.
  for (const std::string& stem : death_stems()) EXPECT_LE(file(stem + ".rlc").size(), 65'535U) << stem;
}

TEST_F(DemoBuild, EveryScriptEndsWithinTheBytesRead) {
  ASSERT_TRUE(summary_->ok());
  std::vector<std::string> scripts;
  for (const std::string& stem : level_stems()) scripts.push_back(stem + ".gcl");
  for (const std::string& stem : death_stems()) scripts.push_back(stem + ".gcl");
  for (const std::string& name : scripts) {
    const std::vector<std::uint8_t> bytes = file(name);
    // Only the part of a script within its read limit counts. An end record beyond that point is
    // treated as if it were not there.
    const std::size_t read = std::min(bytes.size(), read_limit(name));
    bool end = false;
    // Steps by whole records, so two zero bytes in the middle of a record are not taken for the
    // end. A partial record at the tail is never looked at.
    for (std::size_t at = 0; at + script::RECORD_SIZE <= read && !end; at += script::RECORD_SIZE) {
      end = bytes[at] == 0 && bytes[at + 1] == 0;
    }
    EXPECT_TRUE(end) << name;
  }
}

TEST_F(DemoBuild, StreamsAreLongEnoughForTheFloppySetAndCutInsidePayloads) {
  ASSERT_TRUE(summary_->ok());
  for (int index = 0; index < LEVEL_COUNT; ++index) {
    const std::string name = scene_stem(LEVEL_NUMBERS[index]) + ".rlc";
    const std::vector<std::uint8_t> bytes = file(name);
    const StreamScan scan = scan_stream(bytes);
    ASSERT_TRUE(scan.ok) << name << ": " << scan.error;
    std::vector<std::size_t> offsets;
    for (const StreamChunk& chunk : scan.chunks) {
      // End records are left out, so check_cuts sees only the offsets of real chunks.
      if (!chunk.end_record) offsets.push_back(chunk.offset);
    }
    const std::vector<std::uint32_t> cuts = part_starts(index);
    // check_cuts returns the problems it found, so an empty result means the cuts are good.
    EXPECT_TRUE(check_cuts(name, bytes.size(), offsets, cuts).empty()) << name;
    // A cut at or past the end would leave the part after it empty. For index 2 the stream must
    // therefore be longer than 535,552 bytes.
    for (const std::uint32_t cut : cuts) EXPECT_GT(bytes.size(), cut) << name;
  }
  // The splits the floppy set's tables make.
  EXPECT_EQ(part_starts(2), (std::vector<std::uint32_t>{173'056, 535'552}));
  // The second cut is twice the first, so the first two parts are 362,496 bytes each. The middle
  // part of index 2 has the same size: 535,552 - 173,056 = 362,496.
  EXPECT_EQ(part_starts(8), (std::vector<std::uint32_t>{362'496, 724'992}));
  EXPECT_TRUE(part_starts(0).empty());
  for (const Disk& disk : summary_->disks) EXPECT_LE(disk.used, DISK_CAPACITY) << "disk " << disk.number;
}

TEST_F(DemoBuild, SeveralLevelStreamsAreLargerThanTheWindowAndStreamInPlay) {
  ASSERT_TRUE(summary_->ok());
  int larger = 0;
  for (const std::string& stem : level_stems()) {
    // A stream of exactly the window's size does not count as larger.
    if (file(stem + ".rlc").size() > STREAM_WINDOW_SIZE) ++larger;
  }
  EXPECT_GE(larger, 3);
  // The counts are summed over all levels, stored and mirrored. Each kind of refill, seek and
  // rewind must happen somewhere, but no single level has to show them all.
  std::size_t refills = 0, compactions = 0, seeks_in_window = 0, seeks_reloading = 0, rewinds_in_window = 0,
              rewinds_reloading = 0;
  for (const LevelSummary& level : summary_->levels) {
    refills += level.playback.refills;
    compactions += level.playback.compactions;
    seeks_in_window += level.playback.seeks_in_window;
    seeks_reloading += level.playback.seeks_reloading;
    rewinds_in_window += level.playback.rewinds_in_window;
    rewinds_reloading += level.playback.rewinds_reloading;
  }
  EXPECT_GT(refills, 0U);
  EXPECT_GT(compactions, 0U);
  EXPECT_GT(seeks_in_window, 0U);
  EXPECT_GT(seeks_reloading, 0U);
  EXPECT_GT(rewinds_in_window, 0U);
  EXPECT_GT(rewinds_reloading, 0U);
}

TEST_F(DemoBuild, EveryLevelHasFourToEightDecisionsAndEndsWithTheHeroAnimation) {
  ASSERT_TRUE(summary_->ok());
  ASSERT_EQ(summary_->levels.size(), 2U * LEVEL_COUNT);  // each played as stored and mirrored
  for (const LevelSummary& level : summary_->levels) {
    // A set of record positions, so a check that playback reaches more than once counts as one
    // decision. Checks that expect ANY_INPUT are left out of both the count and the reaction time.
    std::set<std::uint16_t> points;
    for (const Decision& d : level.playback.decisions) {
      if (d.expected != script::ANY_INPUT) {
        points.insert(d.record);
        // A person can react: at least 14 frames (three quarters of a second)
        // pass between the CLEAR_INPUT and the check.
        EXPECT_GE(d.window_frames, 14U) << level.name << " check at " << d.record;
      }
    }
    // The range is tested per summary, so a level has to meet it both as stored and mirrored.
    EXPECT_GE(points.size(), 4U) << level.name;
    EXPECT_LE(points.size(), 8U) << level.name;
    EXPECT_TRUE(level.playback.hero_animation) << level.name;
    EXPECT_TRUE(level.playback.reaches_end) << level.name;
    EXPECT_GT(level.playback.score, 0U) << level.name;
  }
}

TEST_F(DemoBuild, FixedStreamsHaveTheShapeTheGameReads) {
  ASSERT_TRUE(summary_->ok());
  struct Case {
    const char* name;
    bool presented;  // the picture is presented (the prompt) rather than built in background_buffer
  };
  for (const Case c : {Case{"edb.1", false}, Case{"edb.2", true}, Case{"edb.6", false}}) {
    const std::vector<std::uint8_t> bytes = file(c.name);
    const StreamScan scan = scan_stream(bytes);
    ASSERT_TRUE(scan.ok) << c.name;
    // The checks below read chunks 0 and 1, so a shorter stream has to stop here.
    ASSERT_GE(scan.chunks.size(), 2U) << c.name;
    EXPECT_EQ(summarize_chunk(scan.chunks[0]).content, ChunkContent::palette) << c.name;
    const ChunkSummary picture = summarize_chunk(scan.chunks[1]);
    ASSERT_EQ(picture.content, ChunkContent::frame) << c.name;
    EXPECT_EQ(anim::method_presents(picture.method), c.presented) << c.name;
    // The composition is checked only for the two streams whose picture is not presented. For
    // edb.2 it is left open.
    if (!c.presented) {
      EXPECT_EQ(picture.composition, 0) << c.name;
    }
  }
  const StreamScan hero = scan_stream(file("vasklr"));
  ASSERT_TRUE(hero.ok);
  ASSERT_FALSE(hero.chunks.empty());
  // Finds the last chunk that is not an end record. With chunks A, B, C and an end record, last
  // starts at 3 and moves to 2. The list must not be empty, or the subtraction would wrap round.
  std::size_t last = hero.chunks.size() - 1;
  while (last > 0 && hero.chunks[last].end_record) --last;
  for (std::size_t i = 0; i <= last; ++i) {
    // The flag must be set on the last chunk and clear on all before it, so both a missing flag
    // and an early one fail.
    EXPECT_EQ((hero.chunks[i].header.flags & anim::CHUNK_LAST) != 0, i == last) << "vasklr chunk " << i;
  }
}

// Every feature of the formats occurs somewhere in the data set.
TEST_F(DemoBuild, EveryFeatureOfTheFormatsIsUsed) {
  ASSERT_TRUE(summary_->ok());
  std::set<std::uint8_t> methods;
  std::set<std::uint8_t> compositions;
  std::size_t packed = 0, unpacked = 0, end_records = 0, mid_level_palettes = 0;
  std::vector<std::string> streams = {"edb.1", "edb.2", "edb.6", "vasklr"};
  for (const std::string& stem : level_stems()) streams.push_back(stem + ".rlc");
  for (const std::string& stem : death_stems()) streams.push_back(stem + ".rlc");
  for (const std::string& name : streams) {
    const std::vector<std::uint8_t> bytes = file(name);
    const StreamScan scan = scan_stream(bytes);
    ASSERT_TRUE(scan.ok) << name << ": " << scan.error;
    std::size_t palettes = 0;
    for (const StreamChunk& chunk : scan.chunks) {
      if (chunk.end_record) {
        ++end_records;
        continue;
      }
      const ChunkSummary summary = summarize_chunk(chunk);
      ASSERT_NE(summary.content, ChunkContent::malformed) << name << " at " << chunk.offset << ": " << summary.problem;
      (summary.packed ? packed : unpacked) += 1;
      if (summary.content == ChunkContent::palette) {
        ++palettes;
      } else {
        methods.insert(summary.method);
        compositions.insert(summary.composition);
      }
    }
    // The test on the name admits names such as r04.rlc, from levels and death scenes alike, and
    // keeps out edb.1, edb.2, edb.6 and vasklr. A stream counts once it holds three palettes or
    // more.
    if (name.size() == 7 && name.substr(4) == "rlc" && palettes >= 3) ++mid_level_palettes;
  }
  // The sets must be equal, so a method outside this list fails the test just as a missing one
  // does.
  EXPECT_EQ(methods, (std::set<std::uint8_t>{0x02, 0x03, 0x81, 0x82, 0x83, 0xA0, 0xB0}));
  // All sixteen composition patterns: each of the eight preparations, and
  // source 3 and mode 3, which act as source 2 and mode 1.
  for (std::uint8_t bits = 0; bits < 16; ++bits) EXPECT_TRUE(compositions.count(bits)) << "composition " << int(bits);
  EXPECT_GT(packed, 0U);
  EXPECT_GT(unpacked, 0U);
  EXPECT_GT(end_records, 0U);
  EXPECT_GT(mid_level_palettes, 0U);  // palette changes within a level

  // The scripts' commands.
  std::map<std::string, std::size_t> commands;
  bool any_input = false, rewind = false, skip = false;
  std::vector<std::string> scripts;
  for (const std::string& stem : level_stems()) scripts.push_back(stem + ".gcl");
  for (const std::string& stem : death_stems()) scripts.push_back(stem + ".gcl");
  std::set<std::string> second_death_selected;
  for (const std::string& name : scripts) {
    const std::vector<std::uint8_t> bytes = file(name);
    for (std::uint16_t at = 0; at + script::RECORD_SIZE <= bytes.size(); at += script::RECORD_SIZE) {
      const script::ScriptRecord record = script::record_at(bytes, at);
      if (script::is_end_record(record)) {
        ++commands["END"];
        // Whatever follows the end record is not counted, so a command there cannot pass for one
        // in use.
        break;
      }
      const std::optional<script::Command> command = script::find_command(record);
      // A record that matches no known command is passed over, not reported.
      if (!command) continue;
      ++commands[std::string(command->name)];
      if (script::is_command(record, script::CHECK_MOVE) && record[1] == script::ANY_INPUT) any_input = true;
      // One command stands for two features here: a count of 0 is noted as a rewind, any other
      // count as a skip.
      if (script::is_command(record, script::SKIP_FRAMES)) {
        (script::read_be16(record, script::SKIP_COUNT_OFFSET) == 0 ? rewind : skip) = true;
      }
      if (script::is_command(record, script::SELECT_DEATH_SCENE_2)) second_death_selected.insert(name);
    }
  }
  for (const script::Command& command : script::COMMANDS) {
    // Indexing the map adds a zero for a command that was never seen, so it fails here under its
    // own name.
    EXPECT_GT(commands[std::string(command.name)], 0U) << command.name;
  }
  EXPECT_TRUE(any_input);
  EXPECT_TRUE(rewind);
  EXPECT_TRUE(skip);
  // The comparison is exact: another script selecting the second death scene would fail it as
  // well. The set keeps a script once however often it does so.
  EXPECT_EQ(second_death_selected, (std::set<std::string>{"r24.gcl", "r44.gcl"}));
  std::size_t reveals_of_full_pictures = 0;
  for (const LevelSummary& level : summary_->levels)
    reveals_of_full_pictures += level.playback.reveals_of_full_pictures;
  EXPECT_GT(reveals_of_full_pictures, 0U);
}

// The command line builds the same bytes, and says what it built.
TEST_F(DemoBuild, TheToolBuildsTheSameBytesAgainAndPrintsTheSummary) {
  ASSERT_TRUE(summary_->ok());
  const std::filesystem::path again = test::scratch_dir("demo_build_again_" + std::to_string(::getpid()));
  // The printed text goes next to the data folder and not into it, so it does not mix with the
  // files built.
  const std::filesystem::path output = again / "output.txt";
  const std::string command =
      test::tool_program().string() + " demo build " + (again / "data").string() + " > " + output.string() + " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  for (const auto& entry : std::filesystem::directory_iterator(*dir_)) {
    const std::string name = entry.path().filename().string();
    // A file that the second build did not write reads as empty, so it shows up as a difference
    // from any file with content.
    EXPECT_EQ(read_bytes(entry.path()), read_bytes(again / "data" / name)) << name << " differs between two builds";
  }
  const std::vector<std::uint8_t> printed = read_bytes(output);
  const std::string text(printed.begin(), printed.end());
  EXPECT_NE(text.find("built r44.rlc"), std::string::npos);
  EXPECT_NE(text.find("methods"), std::string::npos);
  EXPECT_NE(text.find("disk 13"), std::string::npos);
}

// demo/perfect_game.log, played headless on the data set as built, takes
// every decision: no life is lost and the ending shows every point there is.
TEST_F(DemoBuild, ThePerfectGameLogWinsTheGame) {
  ASSERT_TRUE(summary_->ok());
  const std::filesystem::path log = test::source_dir() / "demo" / "perfect_game.log";
  ASSERT_TRUE(std::filesystem::is_regular_file(log));
  const std::filesystem::path trace =
      test::scratch_dir("demo_perfect_game_" + std::to_string(::getpid())) / "trace.txt";
  const std::string command = test::flipbook_program().string() + " --headless --data " + dir_->string() +
                              " --seconds 900 --input " + log.string() + " --trace " + trace.string() + " > " +
                              (trace.parent_path() / "out.txt").string() + " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(trace);
  std::string line;
  // Tells the recorded game from the attract play in the same trace: a panel line switches
  // counting on and an attract line switches it off. Checks and deaths outside the game would
  // otherwise spoil the totals.
  bool in_game = false;
  int checks = 0, deaths = 0, plays = 0;
  // Stays -1 if the trace has no ending line. The expected sum cannot be negative, so a game that
  // never reaches the ending fails.
  long ending_score = -1;
  while (std::getline(in, line)) {
    if (line.find(" attract") != std::string::npos) in_game = false;
    if (line.find(" panel ") != std::string::npos) in_game = true;
    if (!in_game) continue;
    if (line.find(" check ") != std::string::npos) {
      ++checks;
      EXPECT_NE(line.find("jump=1"), std::string::npos) << "a missed decision (demo/perfect_game.log needs making "
                                                           "again with flipbook-tool demo perfect-log): "
                                                        << line;
    }
    if (line.find(" death ") != std::string::npos) ++deaths;
    if (line.find(" level ") != std::string::npos) ++plays;
    if (const std::size_t at = line.find(" ending score="); at != std::string::npos) {
      // The text searched for is 14 characters long, so this points at the first digit. atol stops
      // at the first character that is not part of the number.
      ending_score = std::atol(line.c_str() + at + 14);
    }
  }
  EXPECT_EQ(deaths, 0);
  EXPECT_EQ(plays, 15);
  EXPECT_GT(checks, 60);
  // The fifteen plays of a game: the first level, the six middle ones twice
  // each in pairs, the last two.
  const int order[15] = {0, 1, 2, 1, 2, 3, 4, 3, 4, 5, 6, 5, 6, 7, 8};
  // Adds a level's score once for each time it is played, so index 1, which stands in the order
  // twice, counts double. The summaries hold every level twice, and skipping the mirrored ones
  // keeps each play from being added two times.
  long expected = 0;
  for (const int index : order) {
    for (const LevelSummary& level : summary_->levels) {
      if (!level.mirrored && level.name == scene_stem(LEVEL_NUMBERS[index])) expected += level.playback.score;
    }
  }
  EXPECT_EQ(ending_score, expected);
}

TEST(DemoTool, RefusesAFolderItCannotCreate) {
  const std::filesystem::path dir = test::scratch_dir("demo_build_blocked_" + std::to_string(::getpid()));
  const std::filesystem::path blocker = dir / "file";
  // The temporary stream is closed at the end of this statement, so the file is in place before
  // the command runs. A regular file cannot hold a folder, so making data below it has to fail.
  std::ofstream(blocker) << "not a folder";
  const std::string command = test::tool_program().string() + " demo build " + (blocker / "data").string() + " > " +
                              (dir / "out.txt").string() + " 2>&1";
  EXPECT_NE(std::system(command.c_str()), 0);
  const std::vector<std::uint8_t> printed = read_bytes(dir / "out.txt");
  const std::string text(printed.begin(), printed.end());
  // The end of the message is the system's own text for a path that runs through something other
  // than a directory.
  EXPECT_NE(text.find((blocker / "data").string() + ": cannot be made: Not a directory"), std::string::npos) << text;
}

}  // namespace
}  // namespace flipbook::authoring::demo
