// The virtual DOS: names matched the way DOS matches them, nothing outside
// the data folder reachable, file reads and seeks, and the critical-error path.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host_folder_drive.h"
#include "platform/pc.h"
#include "support/test_paths.h"

namespace flipbook::platform {
namespace {

void write_file(const std::filesystem::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

// Each test gets its own folder tree: data is what the drive serves, and secret.txt lies beside
// it, so a name that opens it has escaped the served folder.
class DosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder takes the running test's name, so tests of this fixture do not share files.
    root = test::scratch_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    folder = root / "data";
    std::filesystem::create_directories(folder / "sub");
    write_file(folder / "R16.rlc", "stream sixteen");
    write_file(folder / "r04.GCL", "script");
    write_file(folder / "sub" / "inner.txt", "hidden");
    // Twelve characters before the dot make this no 8.3 name. Cut to eight it would be
    // longfile.txt, the name the test asks for and must not find.
    write_file(folder / "longfilename.txt", "too long");
    write_file(root / "secret.txt", "outside");
    std::filesystem::create_symlink(root / "secret.txt", folder / "link.txt");
    std::filesystem::create_symlink(folder / "r04.GCL", folder / "alias.gcl");
  }

  // Gives the file's text, or the DOS error as text, so one table column can hold both outcomes.
  // The value of an open is the handle when carry is clear and the error code when it is set. At
  // most 64 bytes are read; the longest fixture, "stream sixteen", has 14.
  std::string read_all(Pc& pc, std::string_view name) {
    auto opened = pc.dos_open(name, 0x02);
    if (opened.carry) return "<error " + std::to_string(opened.value) + ">";
    std::vector<std::uint8_t> buffer(64);
    auto r = pc.dos_read(opened.value, buffer);
    pc.dos_close(opened.value);
    return std::string(buffer.begin(), buffer.begin() + r.value);
  }

  std::filesystem::path root;
  std::filesystem::path folder;
};

TEST_F(DosTest, NamesMatchWithoutRegardToCaseAndNothingOutsideIsReachable) {
  HostFolderDrive drive(folder);
  Pc pc;
  // DOS counts drives from A: as 0, so 2 is C:. The current drive is not set here, because a new
  // Pc already stands on 2.
  pc.set_drive(2, &drive);
  struct Case {
    const char* name;
    const char* expected;
  };
  const Case cases[] = {
      {"r16.RLC", "stream sixteen"},   {"R16.RLC", "stream sixteen"},
      {"r04.gcl", "script"},           {"alias.gcl", "script"},  // a link that stays inside the folder
      {"r2:.rlc", "<error 2>"},                                  // ':' is no character of a DOS name
      {"link.txt", "<error 2>"},                                 // a link that leads out of the folder
      {"..\\secret.txt", "<error 2>"}, {"../secret.txt", "<error 2>"},
      {"sub\\inner.txt", "<error 2>"}, {"/etc/passwd", "<error 2>"},
      {"C:R16.RLC", "<error 2>"},      {"longfile.txt", "<error 2>"},  // host names that are no 8.3 names are not seen
      {"missing.rlc", "<error 2>"},    {"", "<error 2>"},
  };
  // Error 2 is DOS's "file not found". A refused name gives the same code as a missing one, so the
  // caller cannot tell that something exists outside the folder.
  for (const auto& c : cases) EXPECT_EQ(read_all(pc, c.name), c.expected) << c.name;
}

TEST_F(DosTest, ReadsSeeksAndShortReadsAtTheEnd) {
  HostFolderDrive drive(folder);
  Pc pc;
  pc.set_drive(2, &drive);
  auto opened = pc.dos_open("r16.rlc", 0x02);
  ASSERT_FALSE(opened.carry);
  std::array<std::uint8_t, 6> first{};
  EXPECT_EQ(pc.dos_read(opened.value, first).value, 6);
  EXPECT_EQ(std::string(first.begin(), first.end()), "stream");
  // The seek counts from the start of the file. The first read left the position at 6, so 7 skips
  // the space and leaves "sixteen", 7 of the 14 bytes; a seek relative to 6 would leave one byte.
  pc.dos_seek(opened.value, 7);
  std::array<std::uint8_t, 32> rest{};
  auto r = pc.dos_read(opened.value, rest);
  EXPECT_FALSE(r.carry);
  EXPECT_EQ(r.value, 7);  // fewer than asked at the end of the file
  EXPECT_EQ(pc.dos_read(opened.value, rest).value, 0);
  EXPECT_FALSE(pc.dos_close(opened.value).carry);
  EXPECT_TRUE(pc.dos_read(opened.value, rest).carry);  // closed handle
  EXPECT_EQ(pc.dos_current_drive(), 2);
}

// Parsing upper-cases a name and cuts overlong parts to eight and three characters, as
// abcdefghij.txtx shows. A second dot, an empty base, a wildcard, a colon or a slash refuses the
// whole name.
TEST(DosName, ParsesAndFormatsTheWayDosDoes) {
  struct Case {
    const char* in;
    const char* out;  // nullptr: refused
  };
  const Case cases[] = {
      {"r04.gcl", "R04.GCL"},
      {"vasklr", "VASKLR"},
      {"edb.1", "EDB.1"},
      {"r16.000", "R16.000"},
      {"abcdefghij.txtx", "ABCDEFGH.TXT"},
      {"a.b.c", nullptr},
      {".gcl", nullptr},
      {"r2:.rlc", nullptr},
      {"a*.rlc", nullptr},
      {"a?.rlc", nullptr},
      {"dir/x", nullptr},
  };
  for (const auto& c : cases) {
    auto parsed = parse_dos_name(c.in);
    if (c.out == nullptr) {
      EXPECT_FALSE(parsed.has_value()) << c.in;
    } else {
      // An assertion that ends the test, because the next line dereferences the optional.
      ASSERT_TRUE(parsed.has_value()) << c.in;
      EXPECT_STREQ(format_dos_name(*parsed).data(), c.out);
    }
  }
}

// A drive whose disk can be taken out, to drive the critical-error path.
class RemovableDrive final : public Drive {
 public:
  // Any name opens as file 0 with 4 bytes while the disk is in.
  OpenResult open(const DosName&) override {
    if (!present) return {DosError::not_ready, 0, 0};
    return {DosError::none, 0, 4};
  }
  ReadResult read(std::uint32_t, std::uint32_t offset, std::span<std::uint8_t> out) override {
    if (!present) return {DosError::not_ready, 0};
    std::size_t n = 0;
    // The file is "abcd". The loop stops at its end or at a full buffer, and an offset of 4 or
    // more reads nothing.
    for (std::uint32_t i = offset; i < 4 && n < out.size(); ++i) out[n++] = static_cast<std::uint8_t>('a' + i);
    return {DosError::none, n};
  }
  LabelResult volume_label() override {
    if (!present) return {DosError::not_ready, std::nullopt};
    DosName label;
    // A DosName has eleven places without a dot, padded with spaces; "FLIPBOOK_13" fills them
    // exactly.
    label.fill(' ');
    std::string text = "FLIPBOOK_13";
    std::copy(text.begin(), text.end(), label.begin());
    return {DosError::none, label};
  }
  // The disk starts out missing, so the first open must go through the critical-error handler.
  bool present = false;
};

// Puts the disk in before it answers, so a retry finds the drive ready. AL carries the answer back
// to DOS: 0 ignores, 1 retries and 3 fails the call.
class InsertingHandler final : public InterruptHandler {
 public:
  void run(Pc&, InterruptRegisters& regs) override {
    ++calls;
    drive->present = true;
    regs.al = answer;
  }
  // Must be set before the handler runs, since run() dereferences it unchecked.
  RemovableDrive* drive = nullptr;
  std::uint8_t answer = 1;
  int calls = 0;
};

TEST(DosCriticalError, RetryRepeatsTheCallIgnoreReturnsEmptyFailSetsCarry) {
  RemovableDrive drive;
  Pc pc;
  pc.set_drive(0, &drive);
  pc.set_current_drive(0);
  InsertingHandler handler;
  handler.drive = &drive;
  // Interrupt 0x24 is the DOS critical-error vector.
  pc.set_vector(0x24, &handler);

  auto opened = pc.dos_open("r44.000", 0x02);  // retried after the handler inserted the disk
  EXPECT_FALSE(opened.carry);
  EXPECT_EQ(handler.calls, 1);

  // The record of a DOS search has 43 bytes; the name found starts at 0x1E (30) and takes the last
  // 13.
  std::array<std::uint8_t, 43> dta{};
  pc.dos_set_dta(dta);
  drive.present = false;
  handler.answer = 0;  // ignore: the search comes back empty
  handler.drive = nullptr;
  class Ignore final : public InterruptHandler {
   public:
    void run(Pc&, InterruptRegisters& regs) override { regs.al = 0; }
  } ignore;
  // From here the first handler no longer runs, which matters because its drive pointer is now
  // null.
  pc.set_vector(0x24, &ignore);
  // Attribute 0x08 asks for the volume label, so the search goes to volume_label(). Ignoring the
  // error leaves carry clear and the name empty.
  EXPECT_FALSE(pc.dos_find_first("*.*", 0x08).carry);
  EXPECT_EQ(dta[0x1E], 0);

  drive.present = true;
  auto found = pc.dos_find_first("*.*", 0x08);
  EXPECT_FALSE(found.carry);
  // The label is formatted like a file name, with a dot after its eighth character.
  EXPECT_STREQ(reinterpret_cast<const char*>(&dta[0x1E]), "FLIPBOOK._13");

  class Fail final : public InterruptHandler {
   public:
    void run(Pc&, InterruptRegisters& regs) override { regs.al = 3; }
  } fail;
  pc.set_vector(0x24, &fail);
  drive.present = false;
  EXPECT_TRUE(pc.dos_open("r44.000", 0x02).carry);
}

}  // namespace
}  // namespace flipbook::platform
