// The data digest a recording names its data by: what it covers, in which
// order and form, and what leaves it alone.
#include "common/data_digest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "common/builtin_demo.h"
#include "platform/host_folder_drive.h"
#include "platform/memory_drive.h"
#include "support/test_paths.h"

namespace flipbook::common {
namespace {

namespace fs = std::filesystem;

// The digest's form, written out once more from its description: FNV-1a 64
// over each file's name, a zero byte, its size in 8 bytes (least significant
// first) and its bytes.
class Reference {
 public:
  Reference& bytes(std::string_view b) {
    for (char c : b) hash_ = (hash_ ^ static_cast<std::uint8_t>(c)) * 0x100000001b3ULL;
    return *this;
  }
  Reference& size(std::uint64_t n) {
    for (int i = 0; i < 8; ++i) bytes(std::string(1, static_cast<char>(n >> (8 * i))));
    return *this;
  }
  Reference& file(std::string_view name, std::string_view content) {
    return bytes(name).bytes(std::string(1, '\0')).size(content.size()).bytes(content);
  }
  std::uint64_t value() const { return hash_; }

 private:
  std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

void write_file(const fs::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

TEST(DataDigest, CoversTheFilesTheGameCanReadInNameOrder) {
  const std::vector<platform::MemoryFile> files{
      {"r04.gcl", bytes_of("script")},      {"notes.txt", bytes_of("not the game's")},
      {"edb.1", bytes_of("panel")},         {"r06.rlc", bytes_of("second death scene")},
      {"r2:.gcl", bytes_of("no DOS name")},
  };
  platform::MemoryDrive drive(files);
  EXPECT_EQ(data_set_digest(drive),
            Reference().file("edb.1", "panel").file("r04.gcl", "script").file("r06.rlc", "second death scene").value());

  platform::MemoryDrive nothing({});
  EXPECT_EQ(data_set_digest(nothing), Reference().value());
}

TEST(DataDigest, NamesEveryFileOfTheLevelsAndTheirDeathScenesOnce) {
  const std::vector<std::string> names = data_set_file_names();
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
  for (const char* name : {"edb.1", "edb.2", "edb.3", "edb.6", "vasklr", "demosave", "r00.img", "r04.gcl", "r04.rlc",
                           "r05.gcl", "r05.rlc", "r06.gcl", "r06.rlc", "r46.rlc"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  }
  for (const std::string& name : names) EXPECT_TRUE(platform::parse_dos_name(name)) << name;
}

// The built-in demo game and the same files in a folder are the same data,
// whatever the case of the folder's names and whatever else lies there.
TEST(DataDigest, TheBuiltInDemoAndItsFilesInAFolderAreTheSameData) {
  platform::MemoryDrive builtin(builtin_demo_files());
  const std::uint64_t digest = data_set_digest(builtin);
  platform::HostFolderDrive built(test::demo_dir());
  EXPECT_EQ(data_set_digest(built), digest);

  const fs::path copy = test::scratch_dir("data_digest_copy");
  for (const platform::MemoryFile& f : builtin_demo_files()) {
    std::string name(f.name);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
    write_file(copy / name, std::string_view(reinterpret_cast<const char*>(f.bytes.data()), f.bytes.size()));
  }
  write_file(copy / "README.TXT", "unrelated");
  write_file(copy / "r99.gcl", "a level the game never plays");
  EXPECT_EQ(data_set_digest(*std::make_unique<platform::HostFolderDrive>(copy)), digest);

  // One byte of a file the game reads is other data; so is a file it can
  // read that was not there.
  std::string title;
  {
    std::ifstream in(copy / "R00.IMG", std::ios::binary);
    title.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_FALSE(title.empty());
  title.back() = static_cast<char>(title.back() ^ 1);
  write_file(copy / "R00.IMG", title);
  EXPECT_NE(data_set_digest(*std::make_unique<platform::HostFolderDrive>(copy)), digest);
  title.back() = static_cast<char>(title.back() ^ 1);
  write_file(copy / "R00.IMG", title);
  ASSERT_EQ(data_set_digest(*std::make_unique<platform::HostFolderDrive>(copy)), digest);
  write_file(copy / "r06.gcl", "");  // the second death scene of the first level, which the demo lacks
  EXPECT_NE(data_set_digest(*std::make_unique<platform::HostFolderDrive>(copy)), digest);
}

TEST(DataDigest, AFloppySetIsEachDiskInDiskOrderUnderItsBaseName) {
  const fs::path dir = test::scratch_dir("data_digest_floppies");
  write_file(dir / "disk01.img", "first image");
  write_file(dir / "disk02.IMG", "second image");
  fs::create_directories(dir / "disk03");
  write_file(dir / "disk03" / "LABEL", "DISK3\n");
  write_file(dir / "disk03" / "R12.rlc", "stream");
  write_file(dir / "disk03" / "not a dos name.txt", "passed over");
  const std::vector<fs::path> disks{dir / "disk01.img", dir / "disk02.IMG", dir / "disk03"};
  const std::uint64_t expected = Reference()
                                     .file("disk01.img", "first image")
                                     .file("disk02.IMG", "second image")
                                     .bytes("disk03/")
                                     .size(2)
                                     .file("label", "DISK3\n")
                                     .file("r12.rlc", "stream")
                                     .value();
  EXPECT_EQ(floppy_set_digest(disks), expected);
  // A folder named with a slash at the end is the same disk.
  const std::vector<fs::path> slashed{dir / "disk01.img", dir / "disk02.IMG", dir / "disk03/"};
  EXPECT_EQ(floppy_set_digest(slashed), expected);

  // Other order, other set.
  const std::vector<fs::path> swapped{dir / "disk02.IMG", dir / "disk01.img", dir / "disk03"};
  EXPECT_NE(floppy_set_digest(swapped), expected);

  const std::vector<fs::path> missing{dir / "disk04.img"};
  try {
    floppy_set_digest(missing);
    ADD_FAILURE() << "no error for a missing image";
  } catch (const DataDigestError& e) {
    EXPECT_NE(std::string(e.what()).find("disk04.img: cannot be read"), std::string::npos) << e.what();
  }
}

TEST(DataDigest, IsWrittenAsSixteenHexDigits) {
  EXPECT_EQ(format_digest(0x04acd5730288b02aULL), "04acd5730288b02a");
  EXPECT_EQ(format_digest(0), "0000000000000000");
}

}  // namespace
}  // namespace flipbook::common
