// Drive A: as a floppy drive in the virtual PC: one disk at a time, folder
// disks with labels, the changer, and DOS calls on an empty drive or a
// swapped disk going to the critical-error handler, whose answer DOS acts on.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "authoring/disk_builder.h"
#include "floppy/floppy_fixtures.h"
#include "platform/fat_image_drive.h"
#include "platform/floppy_drive.h"
#include "platform/pc.h"
#include "support/test_paths.h"

namespace flipbook::test {
namespace {

using platform::DosError;

void write_text(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

platform::DosName dos(const std::string& name) { return *platform::parse_dos_name(name); }

std::unique_ptr<platform::FatImageDrive> image_disk(const std::string& label, const std::string& name,
                                                    const std::string& text) {
  std::vector<authoring::DiskFile> files = {{name, std::vector<std::uint8_t>(text.begin(), text.end())}};
  return std::make_unique<platform::FatImageDrive>(authoring::build_floppy_image(label, files));
}

TEST(FloppyDrive, AnEmptyDriveIsNotReadyForAnything) {
  platform::FloppyDrive drive;
  EXPECT_TRUE(drive.empty());
  EXPECT_EQ(drive.disk_generation(), 0u);
  EXPECT_EQ(drive.open(dos("R04.GCL")).error, DosError::not_ready);
  std::array<std::uint8_t, 4> buffer{};
  EXPECT_EQ(drive.read(0, 0, buffer).error, DosError::not_ready);
  EXPECT_EQ(drive.volume_label().error, DosError::not_ready);
}

TEST(FloppyDrive, TheChangerPutsInOneDiskAtATimeAndNamesItByItsNumber) {
  platform::DiskChanger changer;
  EXPECT_EQ(changer.add(image_disk("DISK1", "ONE", "first")), 1);
  EXPECT_EQ(changer.add(image_disk("DISK2", "TWO", "second")), 2);
  EXPECT_EQ(changer.inserted(), 0);
  EXPECT_TRUE(changer.drive().empty());

  ASSERT_TRUE(changer.insert(2));
  EXPECT_EQ(changer.inserted(), 2);
  EXPECT_EQ(changer.drive().disk_generation(), 2u);
  EXPECT_EQ(platform::volume_label_text(*changer.drive().volume_label().label), "DISK2");
  EXPECT_EQ(changer.drive().open(dos("TWO")).error, DosError::none);
  EXPECT_EQ(changer.drive().open(dos("ONE")).error, DosError::file_not_found);

  // A disk the set lacks: nothing changes.
  EXPECT_FALSE(changer.insert(3));
  EXPECT_FALSE(changer.insert(0));
  EXPECT_EQ(changer.inserted(), 2);

  changer.eject();
  EXPECT_EQ(changer.inserted(), 0);
  EXPECT_EQ(changer.drive().open(dos("TWO")).error, DosError::not_ready);
}

struct LabelCase {
  const char* label_file;  // contents of LABEL, or nullptr for none
  const char* given;       // the label given, or nullptr
  const char* expected;    // the stored label, or nullptr for none
};

class FolderDiskLabel : public ::testing::TestWithParam<LabelCase> {};

TEST_P(FolderDiskLabel, ComesFromTheGivenLabelOrTheLabelFile) {
  const auto c = GetParam();
  auto dir = test_scratch_dir();
  write_text(dir / "r04.gcl", "script");
  if (c.label_file != nullptr) write_text(dir / "label", c.label_file);
  platform::FolderDisk disk(dir, c.given ? std::optional<std::string>(c.given) : std::nullopt);
  ASSERT_TRUE(disk.exists());
  auto label = disk.volume_label();
  EXPECT_EQ(label.error, DosError::none);
  if (c.expected == nullptr) {
    EXPECT_FALSE(label.label);
  } else {
    ASSERT_TRUE(label.label);
    EXPECT_EQ(platform::volume_label_text(*label.label), c.expected);
  }
  // The folder's files are the disk's; its LABEL file is not.
  EXPECT_EQ(disk.open(dos("R04.GCL")).error, DosError::none);
  EXPECT_EQ(disk.open(dos("LABEL")).error, DosError::file_not_found);
}

INSTANTIATE_TEST_SUITE_P(Labels, FolderDiskLabel,
                         ::testing::Values(LabelCase{"DISK7\n", nullptr, "DISK7"},
                                           LabelCase{"disk13\r\nmore", nullptr, "DISK13"},
                                           LabelCase{"A LONG LABEL TEXT", nullptr, "A LONG LABE"},
                                           LabelCase{"   \n", nullptr, nullptr}, LabelCase{nullptr, nullptr, nullptr},
                                           LabelCase{"DISK1", "DISK2", "DISK2"}, LabelCase{nullptr, "disk5", "DISK5"}));

// ---------------------------------------------------------------------------
// DOS on drive A:.

// A critical-error handler that records its calls and answers as told;
// `act` runs first (it may change the disk).
class RecordingHandler final : public platform::InterruptHandler {
 public:
  void run(platform::Pc&, platform::InterruptRegisters& regs) override {
    ++calls;
    last_ah = regs.ah;
    if (act) act(calls);
    regs.al = answer;
  }
  int calls = 0;
  std::uint8_t last_ah = 0xFF;
  std::uint8_t answer = 3;  // fail
  std::function<void(int)> act;
};

struct DosOnFloppy : ::testing::Test {
  DosOnFloppy() {
    changer.add(image_disk("DISK1", "R04.GCL", "0123456789abcdefghij"));
    changer.add(image_disk("DISK2", "R04.GCL", "another disk's file"));
    pc.set_drive(0, &changer.drive());
    pc.set_current_drive(0);
    pc.set_vector(0x24, &handler);
  }
  platform::Pc pc;
  platform::DiskChanger changer;
  RecordingHandler handler;
};

TEST_F(DosOnFloppy, AnOpenOnAnEmptyDriveAsksTheHandlerAndFailsWhenItSaysFail) {
  auto r = pc.dos_open("r04.gcl", 0x02);
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(handler.calls, 1);
  EXPECT_EQ(handler.last_ah & 0x01, 0);  // drive A:
}

TEST_F(DosOnFloppy, TheHandlerCanPutTheDiskInAndHaveTheOpenRetried) {
  handler.answer = 1;  // retry
  handler.act = [this](int) { changer.insert(1); };
  auto r = pc.dos_open("r04.gcl", 0x02);
  ASSERT_FALSE(r.carry);
  EXPECT_EQ(handler.calls, 1);
  std::array<std::uint8_t, 4> buffer{};
  auto read = pc.dos_read(r.value, buffer);
  EXPECT_EQ(read.value, 4);
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "0123");
}

TEST_F(DosOnFloppy, AFileOfADiskTakenOutReadsOnOnlyWhenThatDiskIsBack) {
  changer.insert(1);
  auto opened = pc.dos_open("r04.gcl", 0x02);
  ASSERT_FALSE(opened.carry);
  std::array<std::uint8_t, 4> buffer{};
  ASSERT_EQ(pc.dos_read(opened.value, buffer).value, 4);
  EXPECT_EQ(handler.calls, 0);

  // Another disk with a file of the same name: the open file is not its.
  changer.insert(2);
  handler.answer = 1;
  handler.act = [this](int call) {
    if (call == 1) changer.eject();    // still not the disk
    if (call == 2) changer.insert(1);  // the disk the file was opened on
  };
  auto read = pc.dos_read(opened.value, buffer);
  EXPECT_EQ(handler.calls, 2);
  ASSERT_FALSE(read.carry);
  EXPECT_EQ(read.value, 4);
  // The read goes on where it stopped.
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "4567");
}

TEST_F(DosOnFloppy, IgnoreMakesTheCallReturnAsIfNothingHadHappened) {
  changer.insert(1);
  auto opened = pc.dos_open("r04.gcl", 0x02);
  changer.eject();
  handler.answer = 0;  // ignore
  std::array<std::uint8_t, 4> buffer{};
  auto read = pc.dos_read(opened.value, buffer);
  EXPECT_FALSE(read.carry);
  EXPECT_EQ(read.value, 0);
  // A label search on the empty drive, ignored: no carry, and the record is
  // left as it was.
  std::array<std::uint8_t, 43> dta{};
  dta[0x1E] = 'X';
  pc.dos_set_dta(dta);
  EXPECT_FALSE(pc.dos_find_first("*.*", 0x08).carry);
  EXPECT_EQ(dta[0x1E], 'X');
  EXPECT_EQ(handler.calls, 2);
}

TEST_F(DosOnFloppy, TheLabelSearchGivesTheLabelOfTheDiskInTheDrive) {
  changer.insert(2);
  std::array<std::uint8_t, 43> dta{};
  pc.dos_set_dta(dta);
  ASSERT_FALSE(pc.dos_find_first("*.*", 0x08).carry);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(dta.data() + 0x1E)), "DISK2");
  EXPECT_EQ(dta[0x15], 0x08);
}

}  // namespace
}  // namespace flipbook::test
