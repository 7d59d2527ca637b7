// The hosts' side of a floppy set: the disks the --floppy options name,
// in disk order, and the check of a set before the game starts.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <algorithm>
#include <fstream>
#include <functional>

#include "authoring/disk_builder.h"
#include "common/floppy_set.h"
#include "floppy/floppy_fixtures.h"
#include "platform/fat_image_drive.h"

namespace flipbook::test {
namespace {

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

  const std::vector<std::filesystem::path> missing = {dir / "nothing"};
  try {
    common::resolve_floppy_disks(missing);
    FAIL() << "no error";
  } catch (const common::FloppySetError& e) {
    EXPECT_NE(std::string(e.what()).find("nothing: no such file or folder"), std::string::npos) << e.what();
  }
  const std::vector<std::filesystem::path> empty = {dir / "set" / "other"};
  EXPECT_THROW(common::resolve_floppy_disks(empty), common::FloppySetError);
  std::vector<std::filesystem::path> fourteen(14, dir / "set" / "disk01.IMG");
  EXPECT_THROW(common::resolve_floppy_disks(fourteen), common::FloppySetError);
}

// The floppy set of the small data set, in a changer; `change` may alter a
// disk's files first, and `damage` its images.
struct SetUnderCheck {
  explicit SetUnderCheck(const std::filesystem::path& dir,
                         const std::function<void(authoring::DiskSetPlan&)>& change = nullptr,
                         const std::function<void(std::vector<std::vector<std::uint8_t>>&)>& damage = nullptr) {
    write_mini_data_set(dir / "data", floppy_mini_options());
    auto plan = authoring::plan_disk_set(dir / "data");
    if (change) change(plan);
    std::vector<std::vector<std::uint8_t>> images;
    for (const auto& disk : plan.disks) images.push_back(authoring::build_floppy_image(disk.label, disk.files));
    if (damage) damage(images);
    for (auto& image : images) changer.add(std::make_unique<platform::FatImageDrive>(std::move(image)));
  }
  platform::DiskChanger changer;
};

// The size field of a root directory entry of a 360 KB image.
void set_entry_size(std::vector<std::uint8_t>& image, const std::string& stored_name, std::uint32_t size) {
  constexpr std::size_t ROOT = 2'560;  // sector 5
  for (std::size_t at = ROOT; at < ROOT + 112 * 32; at += 32) {
    if (std::equal(stored_name.begin(), stored_name.end(), image.begin() + static_cast<std::ptrdiff_t>(at))) {
      for (int i = 0; i < 4; ++i) image[at + 0x1C + i] = static_cast<std::uint8_t>(size >> (8 * i));
      return;
    }
  }
  ADD_FAILURE() << stored_name << " is not in the image";
}

std::vector<std::string> problem_lines(const platform::DiskChanger& changer) {
  std::vector<std::string> lines;
  for (const auto& p : common::check_floppy_set(changer)) lines.push_back(common::format_problem(p));
  return lines;
}

TEST(FloppySetCheck, ABuiltSetIsComplete) {
  SetUnderCheck set(test_scratch_dir());
  EXPECT_EQ(problem_lines(set.changer), std::vector<std::string>{});
}

TEST(FloppySetCheck, NamesALabelWithoutItsNumberAFileOnTheWrongDiskAndAMissingPart) {
  SetUnderCheck set(test_scratch_dir(), [](authoring::DiskSetPlan& plan) {
    plan.disks[2].label = "DISK4";   // disk 3
    plan.disks[4].label = "DISC5X";  // disk 5: "5X" is no number
    // r12.gcl from disk 2 to disk 3.
    auto& two = plan.disks[1].files;
    auto script = std::find_if(two.begin(), two.end(), [](const auto& f) { return f.name == "r12.gcl"; });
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
  EXPECT_EQ(lines.size(), 4u) << ::testing::PrintToString(lines);
}

bool has_line(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

// A part file that cannot be read used to pass the check, which only opened
// the parts: the game then asked for the disk in the drive for ever.
TEST(FloppySetCheck, NamesADamagedFileWithItsDiskAndNeverTrustsItsClaimedSize) {
  struct Case {
    const char* what;
    std::function<void(std::vector<std::vector<std::uint8_t>>&)> damage;
    const char* line;
  };
  const Case cases[] = {
      {"disk 13 cut to 50,000 bytes", [](auto& images) { images[12].resize(50'000); },
       "r44.rlc: cannot be read: r44.001 on disk 13 is damaged: its data lies past the end of the image (50,000 "
       "bytes: the image is cut short)"},
      {"r04.rlc's entry claims FFFFFFFFh bytes", [](auto& images) { set_entry_size(images[1], "R04     RLC", ~0U); },
       "r04.rlc: cannot be read: r04.rlc on disk 2 is damaged: its directory entry claims 4,294,967,295 bytes, more "
       "than the whole disk holds (362,496 bytes)"},
  };
  for (const Case& c : cases) {
    SetUnderCheck set(test_scratch_dir(), nullptr, c.damage);
    const auto lines = problem_lines(set.changer);
    EXPECT_TRUE(has_line(lines, c.line)) << c.what << ": " << ::testing::PrintToString(lines);
  }
}

TEST(FloppySetCheck, NamesAPartWhoseSizeIsNotItsShareOfTheStreamAndQuotesLabelsAsText) {
  SetUnderCheck set(test_scratch_dir(), [](authoring::DiskSetPlan& plan) {
    plan.disks[0].label = "DI\x1b[2J";  // disk 1: an escape sequence in its label
    for (auto& disk : plan.disks) {
      for (auto& f : disk.files) {
        if (f.name == "r16.001") f.bytes.resize(f.bytes.size() - 1'000);
      }
    }
  });
  std::vector<std::string> lines;
  for (const auto& p : common::examine_floppy_set(set.changer)) lines.push_back(common::format_problem(p));
  EXPECT_TRUE(has_line(lines, "disk 1: its label 'DI\\x1B[2J' does not carry its number"))
      << ::testing::PrintToString(lines);
  EXPECT_TRUE(has_line(lines, "r16.001: ")) << ::testing::PrintToString(lines);
  EXPECT_TRUE(has_line(lines, " bytes, but the disk tables give this part of r16.rlc "))
      << ::testing::PrintToString(lines);
  for (const auto& l : lines) EXPECT_EQ(l.find('\x1b'), std::string::npos) << l;
}

// What is no disk is refused by its name, in one line, and never passed
// over (which would give every later disk another number).
TEST(FloppySet, RefusesWhatIsNoDiskByName) {
  auto dir = test_scratch_dir();
  write_floppy_set(dir);
  std::filesystem::create_directories(dir / "other");
  {
    std::ofstream junk(dir / "other" / "junk.img", std::ios::binary);
    junk << std::string(1'000, 'x');
  }
  std::filesystem::copy(dir / "disks", dir / "fifo", std::filesystem::copy_options::recursive);
  std::filesystem::remove(dir / "fifo" / "disk05.img");
  ASSERT_EQ(mkfifo((dir / "fifo" / "disk05.img").c_str(), 0600), 0);
  std::filesystem::copy(dir / "disks", dir / "device", std::filesystem::copy_options::recursive);
  std::filesystem::remove(dir / "device" / "disk07.img");
  std::filesystem::create_symlink("/dev/zero", dir / "device" / "disk07.img");
  std::filesystem::create_directories(dir / "big");
  std::ofstream(dir / "big" / "big.img").close();
  std::filesystem::resize_file(dir / "big" / "big.img", 5'000'000);

  struct Case {
    std::filesystem::path given;
    std::string message;
  };
  const Case cases[] = {
      {dir / "other" / "junk.img",
       (dir / "other" / "junk.img").string() +
           ": not a FAT12 floppy image (1,000 bytes, no FAT12 boot sector; the disks of a set are 368,640-byte 360 KB "
           "images, and any FAT12 image of up to 4,194,304 bytes is read)"},
      {dir / "fifo", (dir / "fifo" / "disk05.img").string() + ": not a regular file (a FIFO)"},
      {dir / "fifo" / "disk05.img", (dir / "fifo" / "disk05.img").string() + ": not a regular file (a FIFO)"},
      {dir / "device", (dir / "device" / "disk07.img").string() + ": not a regular file (a device)"},
      {dir / "big" / "big.img", (dir / "big" / "big.img").string() +
                                    ": too large for a floppy image: 5,000,000 bytes (an image has at most 4,194,304)"},
  };
  for (const Case& c : cases) {
    try {
      const std::vector<std::filesystem::path> given = {c.given};
      common::FloppySet::load(common::resolve_floppy_disks(given));
      ADD_FAILURE() << c.given << " was taken";
    } catch (const common::FloppySetError& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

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
  set->auto_swap = false;
  set->on_disk_prompt(2);
  EXPECT_EQ(set->inserted(), 1);

  const std::vector<std::filesystem::path> bad = {dir / "disks" / "missing.img"};
  EXPECT_THROW(common::FloppySet::load(bad), common::FloppySetError);
}

}  // namespace
}  // namespace flipbook::test
