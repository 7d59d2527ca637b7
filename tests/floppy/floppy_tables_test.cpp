// Where the disk tables put each file, and the disk number a label carries,
// as the game and the disk-set builder both read them.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

#include "assets/floppy.h"
#include "common/floppy_layout.h"
#include "platform/floppy_drive.h"

namespace flipbook::test {
namespace {

TEST(FloppyTables, EachLevelScriptLiesOnTheDiskOfItsGroup) {
  const std::map<int, int> expected = {{4, 2}, {12, 2}, {16, 3}, {20, 5}, {24, 6}, {28, 7}, {32, 9}, {40, 9}, {44, 11}};
  for (auto [number, disk] : expected) EXPECT_EQ(assets::script_disk(number), disk) << number;
  // Numbers no group lists.
  for (int number : {0, 1, 6, 14, 47, 99, 255}) EXPECT_EQ(assets::script_disk(number), 0) << number;
}

TEST(FloppyTables, EachLevelStreamHasItsPartsInOrderOnConsecutiveDisks) {
  struct Part {
    int disk;
    std::uint32_t start;
    bool operator==(const Part&) const = default;
  };
  const std::vector<std::vector<Part>> expected = {
      {{2, 0}},
      {{3, 0}},
      {{3, 0}, {4, 173'056}, {5, 535'552}},
      {{5, 0}, {6, 175'104}},
      {{7, 0}},
      {{7, 0}, {8, 57'344}},
      {{9, 0}},
      {{10, 0}, {11, 304'128}},
      {{12, 0}, {13, 362'496}, {1, 724'992}},
  };
  for (std::uint8_t level = 0; level < 9; ++level) {
    const auto parts = assets::stream_parts(level);
    std::vector<Part> got;
    for (std::uint8_t k = 0; k < parts.count; ++k) {
      const auto& r = assets::STREAM_PART_TABLE[parts.records[k]];
      got.push_back({r.disk, r.start_offset});
    }
    EXPECT_EQ(got, expected[level]) << "level " << int{level};
  }
}

TEST(FloppyTables, EachDeathSceneLiesOnTheDiskOfItsRecordOrOfItsLevel) {
  struct Case {
    int number;
    std::uint8_t level;
    int disk;
  };
  const std::vector<Case> cases = {
      {5, 0, 1},  // no record: disk 1
      {6, 0, 2},  // not the record of LevelIndex 6 (disk 9)
      {13, 1, 3}, {14, 1, 3}, {17, 2, 3},  {18, 2, 3},  {21, 3, 5},  {22, 3, 5},
      {25, 4, 6}, {26, 4, 6}, {29, 5, 7},  {30, 5, 7},  // "r2:" counts as 30
      {33, 6, 9}, {34, 6, 9}, {41, 7, 10}, {42, 7, 10}, {45, 8, 11}, {46, 8, 11},
  };
  for (const auto& c : cases) EXPECT_EQ(assets::death_scene_disk(c.number, c.level), c.disk) << c.number;
}

TEST(FloppyTables, ALabelCarriesItsNumberInItsFifthAndSixthCharacters) {
  struct Case {
    const char* found;  // as find-first gives it
    int disk;           // the disk it matches, 0 for none of 1 to 13
  };
  const std::vector<Case> cases = {
      {"DISK7", 7}, {"XXXX7", 7}, {"DISK13", 13}, {"DISK05", 5}, {"FLIP10", 10}, {"DISK1", 1},    {"DISK1A", 0},
      {"DISK", 0},  {"", 0},      {"DISK0", 0},   {"DISK14", 0}, {"DISK:", 10},  {"DISK13X", 13},
  };
  for (const auto& c : cases) {
    std::array<std::uint8_t, 13> found{};
    std::copy(c.found, c.found + std::strlen(c.found), found.begin());
    const int n = assets::disk_number_of_label(found);
    EXPECT_EQ(n >= 1 && n <= 13 ? n : 0, c.disk) << c.found;
    // The host's check reads a stored label the same way.
    if (auto label = platform::make_volume_label(c.found)) {
      EXPECT_EQ(common::label_disk_number(*label).value_or(0), c.disk) << c.found;
    }
  }
  // A stored label of 11 characters reaches the game as 8.3: the number is
  // still in characters 5 and 6.
  EXPECT_EQ(common::label_disk_number(*platform::make_volume_label("FLIP13BOOKS")), 13);
}

TEST(FloppyTables, EveryFileHasOneDiskAndTheSplitStreamsTheirPartsInOrder) {
  const auto files = common::floppy_files();
  std::set<std::string> names;
  std::map<std::string, std::vector<const common::FloppyFile*>> parts;
  for (const auto& f : files) {
    EXPECT_TRUE(names.insert(f.name).second) << f.name << " twice";
    EXPECT_GE(f.disk, 1) << f.name;
    EXPECT_LE(f.disk, 13) << f.name;
    EXPECT_TRUE(platform::parse_dos_name(f.name)) << f.name;
    if (f.name != f.source) parts[f.source].push_back(&f);
  }
  // The fixed files where the game reads them: at start-up from disk 1, the
  // ending from disk 1, the title and banner after disk 2 is asked for.
  std::map<std::string, int> disk_of;
  for (const auto& f : files) disk_of[f.name] = f.disk;
  for (const char* name : {"edb.1", "edb.2", "edb.3", "vasklr", "edb.6"}) EXPECT_EQ(disk_of[name], 1) << name;
  for (const char* name : {"r00.img", "demosave"}) EXPECT_EQ(disk_of[name], 2) << name;
  // A death scene's script with its stream; level r28 has no second scene.
  EXPECT_EQ(disk_of["r05.gcl"], 1);
  EXPECT_EQ(disk_of["r46.gcl"], 11);
  EXPECT_EQ(disk_of.count("r2:.rlc"), 0u);
  // The split streams: parts named .000, .001, .002 that cover the stream
  // without a gap, each on the disk after the one before.
  ASSERT_EQ(parts.size(), 5u);
  for (const auto& [source, list] : parts) {
    ASSERT_GE(list.size(), 2u) << source;
    EXPECT_EQ(list.front()->start, 0u) << source;
    EXPECT_FALSE(list.back()->end) << source;
    for (std::size_t k = 0; k < list.size(); ++k) {
      EXPECT_EQ(list[k]->name, source.substr(0, 4) + "00" + std::to_string(k));
      if (k == 0) continue;
      EXPECT_EQ(list[k - 1]->end.value_or(0), list[k]->start) << list[k]->name;
      EXPECT_EQ(list[k]->disk, list[k - 1]->disk % 13 + 1) << list[k]->name;
    }
  }
}

}  // namespace
}  // namespace flipbook::test
