// What plain arguments name to play (flipbook DATA, files dropped onto the
// window): a data set's folder, a folder of floppy disks, floppy images.
#include <gtest/gtest.h>

#include <fstream>

#include "common/data_argument.h"
#include "support/test_paths.h"

namespace flipbook::common {
namespace {

namespace fs = std::filesystem;

// A folder of its own for each test (ctest runs them side by side).
struct Layout {
  Layout()
      : dir(test::scratch_dir(std::string("data_argument_") +
                              ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    fs::create_directories(dir / "game");
    std::ofstream(dir / "game" / "EDB.1") << "x";  // a file of a data set, in any case
    std::ofstream(dir / "game" / "disk01.img") << "x";
    fs::create_directories(dir / "disks" / "disk02");
    std::ofstream(dir / "disks" / "disk01.img") << "x";
    std::ofstream(dir / "disks" / "disk02" / "LABEL") << "DISK2\n";
    fs::create_directories(dir / "empty");
    std::ofstream(dir / "one.img") << "x";
    std::ofstream(dir / "two.IMA") << "x";
    std::ofstream(dir / "set.zip") << "PK";
  }
  fs::path dir;
};

TEST(DataArgument, EachPathIsTheKindOfDataItHolds) {
  const Layout l;
  EXPECT_EQ(data_argument_kind(l.dir / "game"), DataArgumentKind::data_folder);
  EXPECT_EQ(data_argument_kind(l.dir / "disks"), DataArgumentKind::floppy_folder);
  EXPECT_EQ(data_argument_kind(l.dir / "disks" / "disk02"), DataArgumentKind::floppy_folder);
  // A folder with nothing of a game is a data set that lacks every file
  // (the check before play says so), not a floppy set.
  EXPECT_EQ(data_argument_kind(l.dir / "empty"), DataArgumentKind::data_folder);
  EXPECT_EQ(data_argument_kind(l.dir / "one.img"), DataArgumentKind::floppy_image);
  EXPECT_EQ(data_argument_kind(l.dir / "set.zip"), DataArgumentKind::zip_archive);
  EXPECT_EQ(data_argument_kind(l.dir / "nothing"), DataArgumentKind::missing);
}

TEST(DataArgument, AFolderIsADataSetAndFilesAreFloppyDisksInOrder) {
  const Layout l;
  const fs::path game[] = {l.dir / "game"};
  const DataSource folder = data_source_for_arguments(game, true);
  EXPECT_EQ(folder.kind, DataSource::Kind::folder);
  EXPECT_EQ(folder.folder, l.dir / "game");

  const fs::path disks[] = {l.dir / "disks"};
  const DataSource set = data_source_for_arguments(disks, false);
  EXPECT_EQ(set.kind, DataSource::Kind::floppy_disks);
  EXPECT_EQ(set.floppy_disks, (std::vector<fs::path>{l.dir / "disks" / "disk01.img", l.dir / "disks" / "disk02"}));
  EXPECT_FALSE(set.auto_swap);

  const fs::path images[] = {l.dir / "two.IMA", l.dir / "one.img"};
  const DataSource given = data_source_for_arguments(images, true);
  EXPECT_EQ(given.kind, DataSource::Kind::floppy_disks);
  EXPECT_EQ(given.floppy_disks, (std::vector<fs::path>{l.dir / "two.IMA", l.dir / "one.img"}));
}

TEST(DataArgument, PathsThatNameNothingToPlayAreSaid) {
  const Layout l;
  const struct {
    std::vector<fs::path> paths;
    std::string said;
  } cases[] = {
      {{l.dir / "nothing"}, "nothing: no such file or folder"},
      {{l.dir / "one.img", l.dir / "nothing"}, "nothing: no such file or folder"},
      {{l.dir / "game", l.dir / "one.img"}, "game: a data set's folder is played alone"},
      {{l.dir / "set.zip"}, "set.zip: a zip archive"},
      {{}, "no data named"},
  };
  for (const auto& c : cases) {
    try {
      data_source_for_arguments(c.paths, true);
      ADD_FAILURE() << c.said;
    } catch (const DataArgumentError& e) {
      EXPECT_NE(std::string(e.what()).find(c.said), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace flipbook::common
