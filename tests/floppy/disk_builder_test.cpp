// flipbook-tool disks build: a data set laid out on thirteen 360 KB images
// as the disk tables place its files, the cuts of split streams, and the
// builds it refuses.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "authoring/disk_builder.h"
#include "common/floppy_layout.h"
#include "floppy/floppy_fixtures.h"
#include "platform/fat_image_drive.h"
#include "support/test_paths.h"

namespace flipbook::test {
namespace {

// A stream of raw chunks of the given lengths (flags 0, zero payloads),
// then an end header.
std::vector<std::uint8_t> chunks(const std::vector<std::uint32_t>& lengths) {
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t length : lengths) {
    std::vector<std::uint8_t> chunk(length, 0);
    chunk[2] = static_cast<std::uint8_t>(length >> 8);
    chunk[3] = static_cast<std::uint8_t>(length);
    bytes.insert(bytes.end(), chunk.begin(), chunk.end());
  }
  const std::array<std::uint8_t, 4> end = {0x00, 0xFF, 0x00, 0x04};
  bytes.insert(bytes.end(), end.begin(), end.end());
  return bytes;
}

TEST(DiskBuilder, AStreamIsCutOnlyInsideAChunksPayload) {
  // Chunks at 0 (10 bytes), 10 (4 bytes, no payload), 14 (8 bytes); the end header at 22.
  const auto stream = chunks({10, 4, 8});
  struct Case {
    std::uint32_t offset;
    const char* problem;  // a word of the message, or "" when the cut is good
  };
  const std::vector<Case> cases = {
      {0, "boundary"},    {2, "header"},      {4, "first payload byte"}, {5, ""},  {9, ""},
      {10, "boundary"},   {12, "header"},     {14, "boundary"},          {19, ""}, {21, ""},
      {22, "end header"}, {24, "end header"}, {500, "end header"},
  };
  for (const auto& c : cases) {
    const std::string problem = authoring::check_stream_cut(stream, c.offset);
    if (std::string(c.problem).empty()) {
      EXPECT_EQ(problem, "") << c.offset;
    } else {
      EXPECT_NE(problem.find(c.problem), std::string::npos) << c.offset << ": " << problem;
    }
  }
  // A stream that just stops (no end header) and one cut short inside a chunk.
  std::vector<std::uint8_t> open_end(stream.begin(), stream.begin() + 22);
  EXPECT_NE(authoring::check_stream_cut(open_end, 22).find("behind the stream's last chunk"), std::string::npos);
  std::vector<std::uint8_t> cut_short(stream.begin(), stream.begin() + 20);
  EXPECT_NE(authoring::check_stream_cut(cut_short, 19).find("cuts short"), std::string::npos);
}

TEST(DiskBuilder, EveryFileLandsOnTheDiskTheGameReadsItFrom) {
  auto dir = test_scratch_dir();
  write_mini_data_set(dir / "data", floppy_mini_options());
  // A file the game never reads.
  std::ofstream(dir / "data" / "notes.txt") << "not for the disks";
  const auto plan = authoring::plan_disk_set(dir / "data");
  const auto images = authoring::write_disk_set(plan, dir / "disks");
  ASSERT_EQ(images.size(), 13u);
  EXPECT_EQ(plan.left_out, std::vector<std::string>{"NOTES.TXT"});

  std::vector<std::unique_ptr<platform::FatImageDrive>> disks;
  for (int d = 1; d <= 13; ++d) {
    EXPECT_EQ(images[static_cast<std::size_t>(d - 1)].filename(), authoring::disk_image_name(d));
    disks.push_back(std::make_unique<platform::FatImageDrive>(file_bytes(images[static_cast<std::size_t>(d - 1)])));
    ASSERT_TRUE(disks.back()->readable()) << d;
    auto label = disks.back()->volume_label().label;
    ASSERT_TRUE(label) << d;
    EXPECT_EQ(common::label_disk_number(*label), d);
    EXPECT_EQ(disks.back()->free_bytes(), plan.disks[static_cast<std::size_t>(d - 1)].free_bytes) << d;
  }
  // Each file of the data set is on its disk, and on no other; a split
  // stream's parts put together give the stream back.
  std::map<std::string, std::vector<std::uint8_t>> joined;
  for (const auto& f : common::floppy_files()) {
    const auto source = dir / "data" / f.source;
    if (!std::filesystem::exists(source)) continue;  // a second death scene the set does not have
    const auto name = *platform::parse_dos_name(f.name);
    for (int d = 1; d <= 13; ++d) {
      auto opened = disks[static_cast<std::size_t>(d - 1)]->open(name);
      if (d != f.disk) {
        EXPECT_EQ(opened.error, platform::DosError::file_not_found) << f.name << " also on disk " << d;
        continue;
      }
      ASSERT_EQ(opened.error, platform::DosError::none) << f.name << " not on disk " << d;
      std::vector<std::uint8_t> bytes(opened.size);
      disks[static_cast<std::size_t>(d - 1)]->read(opened.file, 0, bytes);
      if (f.name == f.source) {
        EXPECT_EQ(bytes, file_bytes(source)) << f.name;
      } else {
        auto& whole = joined[f.source];
        EXPECT_EQ(whole.size(), f.start) << f.name;
        whole.insert(whole.end(), bytes.begin(), bytes.end());
      }
    }
  }
  ASSERT_EQ(joined.size(), 5u);
  for (const auto& [source, bytes] : joined) EXPECT_EQ(bytes, file_bytes(dir / "data" / source)) << source;
}

TEST(DiskBuilder, ADiskThatWouldOverflowIsNamedWithItsFiles) {
  auto dir = test_scratch_dir();
  auto options = floppy_mini_options();
  options.level_frames[1] = 8;  // r12 no longer fits beside r16's first part on disk 3
  write_mini_data_set(dir / "data", options);
  try {
    authoring::plan_disk_set(dir / "data");
    FAIL() << "no error";
  } catch (const authoring::DiskBuildError& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("disk 3 would overflow"), std::string::npos) << message;
    for (const char* name : {"r12.rlc", "r16.000", "r13.rlc", "r17.rlc"}) {
      EXPECT_NE(message.find(name), std::string::npos) << name << ": " << message;
    }
  }
}

struct BadCut {
  const char* what;
  std::vector<std::uint32_t> lengths;  // r28's chunks; its second part starts at 57,344
  const char* problem;
};

class DiskBuilderCut : public ::testing::TestWithParam<BadCut> {};

TEST_P(DiskBuilderCut, IsRefusedNamingTheStreamAndTheOffset) {
  auto dir = test_scratch_dir();
  write_mini_data_set(dir / "data", floppy_mini_options());
  const auto stream = chunks(GetParam().lengths);
  std::ofstream(dir / "data" / "r28.rlc", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
  try {
    authoring::plan_disk_set(dir / "data");
    FAIL() << "no error";
  } catch (const authoring::DiskBuildError& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("r28.rlc"), std::string::npos) << message;
    EXPECT_NE(message.find("57,344"), std::string::npos) << message;
    EXPECT_NE(message.find(GetParam().problem), std::string::npos) << message;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, DiskBuilderCut,
    ::testing::Values(BadCut{"InAHeader", {57'342, 40'000}, "inside the header of the chunk at 57,342"},
                      BadCut{"OnABoundary", {57'344, 40'000}, "on the boundary of the chunks at 57,344"},
                      BadCut{"BehindTheEnd", {30'000, 20'000}, "end header"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(DiskBuilder, AnIncompleteDataSetIsRefusedWithWhatIsMissing) {
  auto dir = test_scratch_dir();
  auto options = floppy_mini_options();
  options.missing = {"r05.gcl", "edb.2"};
  write_mini_data_set(dir / "data", options);
  try {
    authoring::plan_disk_set(dir / "data");
    FAIL() << "no error";
  } catch (const authoring::DiskBuildError& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("r05.gcl"), std::string::npos) << message;
    EXPECT_NE(message.find("edb.2"), std::string::npos) << message;
  }
}

TEST(DiskBuilder, TheToolWritesTheImagesAndATableOfThem) {
  auto dir = test_scratch_dir();
  write_mini_data_set(dir / "data", floppy_mini_options());
  std::string output;
  ASSERT_EQ(
      run_command(quoted(tool_program()) + " disks build " + quoted(dir / "data") + " " + quoted(dir / "out"), output),
      0)
      << output;
  for (int d = 1; d <= 13; ++d) {
    EXPECT_TRUE(std::filesystem::exists(dir / "out" / authoring::disk_image_name(d))) << d;
    EXPECT_NE(output.find(authoring::disk_image_name(d) + "   DISK" + std::to_string(d)), std::string::npos) << output;
  }
  // The full disks 4, 12 and 13 show no free space; the table lists files.
  EXPECT_NE(output.find("362,496          0  r44.000"), std::string::npos) << output;
  EXPECT_NE(output.find("r16.002 r20.gcl r20.000"), std::string::npos) << output;

  // A failure says what and exits with 1.
  ASSERT_EQ(
      run_command(quoted(tool_program()) + " disks build " + quoted(dir / "none") + " " + quoted(dir / "out2"), output),
      1);
  EXPECT_NE(output.find("flipbook-tool: disks build: "), std::string::npos) << output;
  EXPECT_NE(output.find("none: no such folder"), std::string::npos) << output;
  ASSERT_EQ(run_command(quoted(tool_program()) + " disks build --help", output), 0);
  EXPECT_NE(output.find("usage: flipbook-tool disks build DATA_DIR OUT_DIR"), std::string::npos) << output;
}

}  // namespace
}  // namespace flipbook::test
