// Drive C: over a host folder: what DOS sees of each kind of host entry,
// what the drive says about the names it does not show, and that it reads a
// host file only when and as far as DOS reads it.
#include "platform/host_folder_drive.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/test_paths.h"

namespace flipbook::platform {
namespace {

namespace fs = std::filesystem;

// The cast comes before the shift so that multiples stay in 64 bits: 64 * GIB is 68,719,476,736,
// far past 32 bits.
constexpr std::uint64_t GIB = std::uint64_t{1} << 30;

// A host folder held in memory. A file reads as its bytes, then zeros up to
// its listed size; what the drive asks of the host is counted.
struct MemoryFolderLog {
  // One count per file, in the order the files were given to the folder.
  std::vector<int> opens;
  std::uint64_t bytes_read = 0;
};

// The drive owns this folder, so a test cannot ask it anything once it is handed over. The counts
// therefore go to a log held by reference, which must outlive the drive; the tests declare the log
// first.
class MemoryFolder final : public HostFolder {
 public:
  // The listed size stands apart from the bytes, so a 64 GiB file can be listed without holding
  // its content.
  struct File {
    HostEntry entry;
    std::string bytes;
    std::string open_error;  // what the host says when the file cannot be opened
  };
  MemoryFolder(std::vector<File> files, MemoryFolderLog& log, State state = State::listed, std::string error = {})
      : files_(std::move(files)), log_(log), state_(state), error_(std::move(error)) {
    // Sized from the member, since the parameter has been moved from by now. Starting at zero lets
    // a test see that building the drive opened nothing.
    log_.opens.assign(files_.size(), 0);
  }

  // The position of an entry in this list is the index that open() and read() take. The entries
  // are given even when the state is an error, so a test can pair a bad state with a file.
  Listing list() override {
    Listing listing{state_, error_, {}};
    for (const auto& f : files_) listing.entries.push_back(f.entry);
    return listing;
  }
  // An empty string means the open succeeded. Attempts that fail are counted too, and an index out
  // of range throws.
  std::string open(std::size_t index) override {
    ++log_.opens.at(index);
    return files_.at(index).open_error;
  }
  std::optional<std::size_t> read(std::size_t index, std::uint64_t offset, std::span<std::uint8_t> out) override {
    const File& f = files_.at(index);
    // Besides marking the end of the file, this keeps the subtraction below from wrapping around
    // when the offset lies past the size.
    if (offset >= f.entry.size) return 0;
    // The smaller of the two is taken in 64 bits and only then narrowed, so a giant size is not
    // cut first. With size 10, offset 8 and room for 64, n is 2.
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), f.entry.size - offset));
    for (std::size_t i = 0; i < n; ++i) {
      out[i] = offset + i < f.bytes.size() ? static_cast<std::uint8_t>(f.bytes[offset + i]) : 0;
    }
    // Counts the bytes delivered, not those asked for.
    log_.bytes_read += n;
    return n;
  }

 private:
  std::vector<File> files_;
  MemoryFolderLog& log_;
  State state_;
  std::string error_;
};

// The listed size equals the length of the bytes, so such a file reads without a tail of zeros.
MemoryFolder::File file(const std::string& name, const std::string& bytes) {
  return {HostEntry{name, HostEntryKind::file, bytes.size()}, bytes, {}};
}

// Only for names that parse: the result is dereferenced without a check.
DosName dos(const char* name) { return *parse_dos_name(name); }

// Returns just the bytes the drive reports, so a short read shows as a shorter string. An error
// becomes a text that no expected content equals.
std::string read_text(Drive& drive, std::uint32_t file, std::uint32_t offset, std::size_t count) {
  std::vector<std::uint8_t> buffer(count);
  auto r = drive.read(file, offset, buffer);
  return r.error != DosError::none ? "<read error>" : std::string(buffer.begin(), buffer.begin() + r.count);
}

// Entries that are no regular files look missing to DOS, while a file that is there but cannot be
// used is access denied. The text for the user tells the cases apart where the DOS error does not.
// The largest size, 4,294,967,295, is 0xFFFFFFFF, the last one that fits the 32-bit size.
TEST(HostFolderDrive, EachKindOfHostEntryIsWhatDosSeesAndWhatTheDriveSays) {
  struct Case {
    const char* what;
    MemoryFolder::File file;
    DosError error;
    std::uint32_t size;
    const char* trouble;
  };
  const Case cases[] = {
      {"a file", file("r04.gcl", "script"), DosError::none, 6, ""},
      {"a folder",
       {{"r04.gcl", HostEntryKind::folder, 0}, "", ""},
       DosError::file_not_found,
       0,
       "a folder, not a file"},
      {"a link out",
       {{"r04.gcl", HostEntryKind::link_out, 0}, "", ""},
       DosError::file_not_found,
       0,
       "a link out of the data folder"},
      {"a link to nothing",
       {{"r04.gcl", HostEntryKind::broken_link, 0}, "", ""},
       DosError::file_not_found,
       0,
       "a link to nothing"},
      {"a FIFO",
       {{"r04.gcl", HostEntryKind::fifo, 0}, "", ""},
       DosError::file_not_found,
       0,
       "not a regular file (a FIFO)"},
      {"a device",
       {{"r04.gcl", HostEntryKind::device, 0}, "", ""},
       DosError::file_not_found,
       0,
       "not a regular file (a device)"},
      {"a file that cannot be opened",
       {{"r04.gcl", HostEntryKind::file, 6}, "script", "permission denied"},
       DosError::access_denied,
       0,
       "permission denied"},
      {"the largest DOS file",
       {{"r04.gcl", HostEntryKind::file, MAX_DOS_FILE_BYTES}, "", ""},
       DosError::none,
       0xFFFF'FFFF,
       ""},
      {"one byte more",
       {{"r04.gcl", HostEntryKind::file, MAX_DOS_FILE_BYTES + 1}, "", ""},
       DosError::access_denied,
       0,
       "4,294,967,296 bytes: larger than a DOS file can be (4,294,967,295 bytes)"},
      {"64 GiB",
       {{"r04.gcl", HostEntryKind::file, 64 * GIB}, "", ""},
       DosError::access_denied,
       0,
       "68,719,476,736 bytes: larger than a DOS file can be (4,294,967,295 bytes)"},
  };
  for (const Case& c : cases) {
    MemoryFolderLog log;
    HostFolderDrive drive(std::make_unique<MemoryFolder>(std::vector{c.file}, log));
    // Opened in upper case and described in lower case: parsing makes both the same DOS name.
    const auto opened = drive.open(dos("R04.GCL"));
    EXPECT_EQ(opened.error, c.error) << c.what;
    EXPECT_EQ(opened.size, c.size) << c.what;
    // Compares a count with a truth value, so a file that may be opened must show exactly 1. The
    // describe() above must therefore not open it a second time, even where the first open failed.
    EXPECT_EQ(drive.describe(dos("r04.gcl")).trouble, c.trouble) << c.what;
    // Only a file DOS may open is opened on the host.
    EXPECT_EQ(log.opens[0], c.file.entry.kind == HostEntryKind::file && c.file.entry.size <= MAX_DOS_FILE_BYTES)
        << c.what;
  }
}

// Capitals have lower byte values than small letters, so R04.GCL comes before R04.gcl and r04.gcl.
// The host lists the small-letter name first, so a drive that kept the host's order would read
// "lower" instead of "upper".
TEST(HostFolderDrive, TwoFilesThatAreOneDosNameOpenTheFirstInByteOrderAndAreBothNamed) {
  MemoryFolderLog log;
  HostFolderDrive drive(std::make_unique<MemoryFolder>(
      std::vector{file("r04.gcl", "lower"), file("R04.GCL", "upper"), file("R04.gcl", "mixed")}, log));
  const auto opened = drive.open(dos("r04.gcl"));
  ASSERT_EQ(opened.error, DosError::none);
  EXPECT_EQ(read_text(drive, opened.file, 0, 16), "upper");
  EXPECT_EQ(drive.describe(dos("r04.gcl")).same_name, (std::vector<std::string>{"R04.GCL", "R04.gcl", "r04.gcl"}));
  // The DOS name is listed once, under the host name of the file that opens.
  EXPECT_EQ(drive.file_names(), std::vector<std::string>{"R04.GCL"});
}

TEST(HostFolderDrive, AFileIsOpenedOnlyWhenDosOpensItAndReadOnlyAsFarAsDosReads) {
  MemoryFolderLog log;
  std::vector<MemoryFolder::File> files = {file("r04.gcl", "0123456789")};
  // Large files the game never asks for.
  for (const char* name : {"junk1.dat", "junk2.dat", "junk3.dat"}) {
    files.push_back({{name, HostEntryKind::file, 50'000'000}, "", ""});
  }
  HostFolderDrive drive(std::make_unique<MemoryFolder>(std::move(files), log));
  // Building the drive may list the folder, but it must not open or read a file.
  EXPECT_EQ(log.opens, (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(log.bytes_read, 0u);
  const auto opened = drive.open(dos("r04.gcl"));
  ASSERT_EQ(opened.error, DosError::none);
  EXPECT_EQ(read_text(drive, opened.file, 2, 3), "234");
  EXPECT_EQ(read_text(drive, opened.file, 8, 64), "89");  // fewer at the end
  EXPECT_EQ(read_text(drive, opened.file, 10, 64), "");
  // The reads gave 3, 2 and 0 bytes. The two requests for 64 add only what was left, so the drive
  // does not read ahead.
  EXPECT_EQ(log.bytes_read, 5u);
  // A second open of the name reuses the host file.
  EXPECT_EQ(drive.open(dos("r04.gcl")).error, DosError::none);
  EXPECT_EQ(log.opens, (std::vector<int>{1, 0, 0, 0}));
}

// The error text refines the state: not_a_folder with no text means a plain file, and with a text
// it names the kind of entry found.
TEST(HostFolderDrive, AFolderThatCannotBeListedIsOneTrouble) {
  struct Case {
    HostFolder::State state;
    const char* error;
    const char* trouble;
  };
  for (const Case& c : {
           Case{HostFolder::State::listed, "", ""},
           Case{HostFolder::State::missing, "", "does not exist"},
           Case{HostFolder::State::not_a_folder, "", "is a file, not a folder"},
           Case{HostFolder::State::not_a_folder, "a FIFO", "is not a folder (a FIFO)"},
           Case{HostFolder::State::unreadable, "Permission denied", "cannot read the folder: Permission denied"},
       }) {
    MemoryFolderLog log;
    HostFolderDrive drive(std::make_unique<MemoryFolder>(std::vector{file("r04.gcl", "x")}, log, c.state, c.error));
    EXPECT_EQ(drive.trouble(), c.trouble);
    EXPECT_EQ(drive.exists(), c.state == HostFolder::State::listed);
  }
}

// The same kinds, made on the host's file system.
TEST(HostFolderDrive, OnTheFileSystemLinksFifosFoldersAndSparseGiantsAreNamedForWhatTheyAre) {
  const fs::path root = test::scratch_dir("host-folder-kinds");
  const fs::path folder = root / "data";
  // Makes the data folder too, so it has to come before the files and links placed in it.
  fs::create_directories(folder / "r16.gcl");
  std::ofstream(root / "outside.txt") << "outside";
  std::ofstream(folder / "r04.gcl") << "script";
  fs::create_symlink(root / "outside.txt", folder / "r12.gcl");
  // The target is never created; a symbolic link can be made without one.
  fs::create_symlink(folder / "nothing", folder / "r20.gcl");
  // Opening a FIFO to read normally waits for a writer, and there is none here. A drive that
  // opened it to find out its kind would hang the test.
  ASSERT_EQ(mkfifo((folder / "r24.gcl").c_str(), 0600), 0);
  // Sparse: no byte of them is ever written, or read.
  std::ofstream(folder / "r44.rlc").close();
  // The file has to exist before it can be resized, hence the empty one made above.
  fs::resize_file(folder / "r44.rlc", 64 * GIB);
  std::ofstream(folder / "r40.rlc").close();
  // Two bytes over the limit of 4,294,967,295 gives 4,294,967,297, a size that would pass for 1 if
  // cut to 32 bits.
  fs::resize_file(folder / "r40.rlc", MAX_DOS_FILE_BYTES + 2);

  HostFolderDrive drive(folder);
  struct Case {
    const char* name;
    DosError error;
    const char* trouble;
  };
  for (const Case& c : {
           Case{"r04.gcl", DosError::none, ""},
           Case{"r12.gcl", DosError::file_not_found, "a link out of the data folder"},
           Case{"r16.gcl", DosError::file_not_found, "a folder, not a file"},
           Case{"r20.gcl", DosError::file_not_found, "a link to nothing"},
           Case{"r24.gcl", DosError::file_not_found, "not a regular file (a FIFO)"},
           Case{"r44.rlc", DosError::access_denied,
                "68,719,476,736 bytes: larger than a DOS file can be (4,294,967,295 bytes)"},
           Case{"r40.rlc", DosError::access_denied,
                "4,294,967,297 bytes: larger than a DOS file can be (4,294,967,295 bytes)"},
       }) {
    EXPECT_EQ(drive.open(dos(c.name)).error, c.error) << c.name;
    EXPECT_EQ(drive.describe(dos(c.name)).trouble, c.trouble) << c.name;
  }

  // A path that is no folder still makes a drive; the reason is reported by trouble().
  EXPECT_EQ(HostFolderDrive(folder / "r04.gcl").trouble(), "is a file, not a folder");
  EXPECT_EQ(HostFolderDrive(folder / "r24.gcl").trouble(), "is not a folder (a FIFO)");
  EXPECT_EQ(HostFolderDrive("/dev/null").trouble(), "is not a folder (a device)");
  EXPECT_EQ(HostFolderDrive(folder / "nowhere").trouble(), "does not exist");
}

}  // namespace
}  // namespace flipbook::platform
