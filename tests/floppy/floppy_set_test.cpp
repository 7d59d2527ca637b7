// The hosts' side of a floppy set: the disks the --floppy options name,
// in disk order, and the check of a set before the game starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "authoring/disk_builder.h"
#include "common/floppy_set.h"
#include "floppy/floppy_fixtures.h"
#include "platform/fat_image_drive.h"

namespace flipbook::test {
namespace {

// The suffix is matched whatever its case (disk01.IMG counts) and .ima counts like .img, while
// notes.txt and the folder without a LABEL drop out. Images and disk folders are sorted together,
// so disk03 lands between disk02.img and disk04.ima although it is a folder.
TEST(FloppyOptions, AFolderGivesItsImagesAndDiskFoldersInNameOrder) {
  auto dir = test_scratch_dir();
  std::filesystem::create_directories(dir / "set" / "disk03");
  std::ofstream(dir / "set" / "disk03" / "LABEL") << "DISK3\n";
  std::filesystem::create_directories(dir / "set" / "other");  // no LABEL: not a disk
  for (const char* name : {"disk02.img", "disk01.IMG", "disk04.ima", "notes.txt"}) std::ofstream(dir / "set" / name);
  const std::vector<std::filesystem::path> given = {dir / "set"};
  EXPECT_EQ(common::resolve_floppy_disks(given),
            (std::vector<std::filesystem::path>{dir / "set" / "disk01.IMG", dir / "set" / "disk02.img",
                                                dir / "set" / "disk03", dir / "set" / "disk04.ima"}));
  // Disks named one by one keep their order; a LABEL folder is one disk.
  const std::vector<std::filesystem::path> each = {dir / "set" / "disk02.img", dir / "set" / "disk03"};
  EXPECT_EQ(common::resolve_floppy_disks(each), each);

  // Only the tail of the message is compared, because the scratch folder in front of it differs
  // from run to run.
  const std::vector<std::filesystem::path> missing = {dir / "nothing"};
  try {
    common::resolve_floppy_disks(missing);
    FAIL() << "no error";
  } catch (const common::FloppySetError& e) {
    EXPECT_NE(std::string(e.what()).find("nothing: no such file or folder"), std::string::npos) << e.what();
  }
  // A folder that exists but holds no disk is an error too, not a set of zero disks.
  const std::vector<std::filesystem::path> empty = {dir / "set" / "other"};
  EXPECT_THROW(common::resolve_floppy_disks(empty), common::FloppySetError);
  // One path more than the 13 disks of a full set. Every path names an existing file, so a missing
  // file cannot be what raises the error.
  std::vector<std::filesystem::path> fourteen(14, dir / "set" / "disk01.IMG");
  EXPECT_THROW(common::resolve_floppy_disks(fourteen), common::FloppySetError);
}

// The floppy set of the small data set, in a changer; `change` may alter a
// disk's files first.
struct SetUnderCheck {
  // Builds the set in memory: the data set is written and planned, then `change` edits the plan
  // before the images are built, so its edits are in the images. Drives are added in plan order,
  // which makes plan.disks[k] disk k + 1.
  explicit SetUnderCheck(const std::filesystem::path& dir,
                         const std::function<void(authoring::DiskSetPlan&)>& change = nullptr) {
    write_mini_data_set(dir / "data", floppy_mini_options());
    auto plan = authoring::plan_disk_set(dir / "data");
    if (change) change(plan);
    for (const auto& disk : plan.disks) {
      changer.add(std::make_unique<platform::FatImageDrive>(authoring::build_floppy_image(disk.label, disk.files)));
    }
  }
  platform::DiskChanger changer;
};

// The problems as the text lines a user would read, so that the tests can compare wording and
// count.
std::vector<std::string> problem_lines(const platform::DiskChanger& changer) {
  std::vector<std::string> lines;
  for (const auto& p : common::check_floppy_set(changer)) lines.push_back(common::format_problem(p));
  return lines;
}

TEST(FloppySetCheck, ABuiltSetIsComplete) {
  SetUnderCheck set(test_scratch_dir());
  EXPECT_EQ(problem_lines(set.changer), std::vector<std::string>{});
}

// Makes four independent faults in one set and expects exactly one line for each.
TEST(FloppySetCheck, NamesALabelWithoutItsNumberAFileOnTheWrongDiskAndAMissingPart) {
  SetUnderCheck set(test_scratch_dir(), [](authoring::DiskSetPlan& plan) {
    plan.disks[2].label = "DISK4";   // disk 3
    plan.disks[4].label = "DISC5X";  // disk 5: "5X" is no number
    // r12.gcl from disk 2 to disk 3.
    auto& two = plan.disks[1].files;
    // The result is used without a test for end(), so the plan must put r12.gcl on disk 2.
    auto script = std::find_if(two.begin(), two.end(), [](const auto& f) { return f.name == "r12.gcl"; });
    // Copied before the erase, which makes the iterator invalid.
    plan.disks[2].files.push_back(*script);
    two.erase(script);
    plan.disks[12].files.clear();  // r44.001
  });
  const auto lines = problem_lines(set.changer);
  auto has = [&lines](const std::string& text) {
    for (const auto& l : lines)
      if (l.find(text) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(has("disk 3: its label 'DISK4' does not carry its number")) << ::testing::PrintToString(lines);
  EXPECT_TRUE(has("disk 5: its label 'DISC5X'")) << ::testing::PrintToString(lines);
  EXPECT_TRUE(has("r12.gcl: is on disk 3, but the game reads it from disk 2")) << ::testing::PrintToString(lines);
  EXPECT_TRUE(has("r44.001: missing")) << ::testing::PrintToString(lines);
  // The count shows that no fault is reported twice: the moved r12.gcl, for one, is not also
  // listed as missing from disk 2.
  EXPECT_EQ(lines.size(), 4u) << ::testing::PrintToString(lines);
}

// Loads only two disks of the set, so that 7 and 9 are numbers it lacks. A direct insert of such a
// number takes the current disk out; a prompt for one changes nothing.
TEST(FloppySet, AnInsertOfADiskTheSetLacksLeavesTheDriveEmpty) {
  auto dir = test_scratch_dir();
  write_floppy_set(dir);
  const std::vector<std::filesystem::path> disks = {dir / "disks" / "disk01.img", dir / "disks" / "disk02.img"};
  auto set = common::FloppySet::load(disks);
  ASSERT_EQ(set->disk_count(), 2);
  set->insert(2);
  EXPECT_EQ(set->inserted(), 2);
  set->insert(7);
  EXPECT_EQ(set->inserted(), 0);
  // The automatic changer leaves alone what it cannot put in.
  set->on_disk_prompt(9);
  EXPECT_EQ(set->inserted(), 0);
  set->on_disk_prompt(1);
  EXPECT_EQ(set->inserted(), 1);
  // With auto_swap off, even a prompt for a disk the set has leaves disk 1 in.
  set->auto_swap = false;
  set->on_disk_prompt(2);
  EXPECT_EQ(set->inserted(), 1);

  const std::vector<std::filesystem::path> bad = {dir / "disks" / "missing.img"};
  EXPECT_THROW(common::FloppySet::load(bad), common::FloppySetError);
}

}  // namespace
}  // namespace flipbook::test
