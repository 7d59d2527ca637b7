// The player's captures: the folder they go into and the 4:3 picture of a
// screenshot, scaled sharp on the host's side.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "common/capture_folder.h"
#include "common/picture_scale.h"
#include "support/test_paths.h"

namespace flipbook::common {
namespace {

namespace fs = std::filesystem;

TEST(CaptureFolder, IsMadeWhenFirstNeededAndEachCaptureTakesTheNextFreeName) {
  const fs::path dir = test::scratch_dir("capture_folder") / "deep" / "captures";
  const CaptureFolder folder(dir);
  EXPECT_FALSE(fs::exists(dir));
  EXPECT_EQ(folder.next(".png").file, dir / "flipbook-0001.png");
  EXPECT_TRUE(fs::is_directory(dir));
  EXPECT_EQ(folder.next(".png").file, dir / "flipbook-0002.png");
  // Each kind of file is numbered apart; a name taken by hand is passed over.
  EXPECT_EQ(folder.next(".log").file, dir / "flipbook-0001.log");
  std::ofstream(dir / "flipbook-0003.png") << "mine";
  EXPECT_EQ(folder.next(".png").file, dir / "flipbook-0004.png");
  EXPECT_EQ(fs::file_size(dir / "flipbook-0003.png"), 4u);
}

TEST(CaptureFolder, AFolderThatCannotBeMadeIsSaid) {
  const fs::path dir = test::scratch_dir("capture_folder_blocked");
  std::ofstream(dir / "file") << "x";
  const CaptureFolder::Name name = CaptureFolder(dir / "file" / "captures").next(".png");
  EXPECT_TRUE(name.file.empty());
  EXPECT_NE(name.error.find("file/captures: the capture folder cannot be made"), std::string::npos) << name.error;
  // No folder at all (no home to put the default in) is said, and nothing
  // is written into the current directory.
  const CaptureFolder::Name none = CaptureFolder(fs::path()).next(".png");
  EXPECT_TRUE(none.file.empty());
  EXPECT_NE(none.error.find("no capture folder: set capture-dir"), std::string::npos) << none.error;
  EXPECT_FALSE(fs::exists("flipbook-0001.png"));
}

IndexedPicture picture(std::size_t width, std::size_t height, std::vector<std::uint8_t> indices) {
  return IndexedPicture{width, height, std::move(indices), {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}}};
}

platform::Rgb at(const RgbPicture& p, std::size_t x, std::size_t y) {
  const std::size_t i = (y * p.width + x) * 3;
  return {p.rgb[i], p.rgb[i + 1], p.rgb[i + 2]};
}

// The sharp method blends only where two of the picture's pixels meet: the
// inside of each pixel keeps its colour exactly, and an edge is at most one
// output pixel wide.
TEST(PictureScale, SharpScalingKeepsEachPixelsColourAndBlendsOnlyAtItsEdges) {
  // Two pixels side by side, black and white, to 4:3.
  const RgbPicture two = scale_sharp(picture(2, 1, {0, 1}), 8, 6);
  ASSERT_EQ(two.width, 8u);
  ASSERT_EQ(two.height, 6u);
  for (std::size_t y = 0; y < 6; ++y) {
    for (std::size_t x = 0; x < 3; ++x) EXPECT_EQ(at(two, x, y), (platform::Rgb{0, 0, 0})) << x << "," << y;
    for (std::size_t x = 5; x < 8; ++x) EXPECT_EQ(at(two, x, y), (platform::Rgb{255, 255, 255})) << x << "," << y;
  }

  // 320 x 200 to 1280 x 960: a red column at x 100 lands on 4 output
  // columns, its neighbours' insides stay black, and nothing between is
  // more than one column of blend.
  std::vector<std::uint8_t> indices(320 * 200, 0);
  for (std::size_t y = 0; y < 200; ++y) indices[y * 320 + 100] = 2;
  const RgbPicture big = scale_sharp(picture(320, 200, indices), SCREENSHOT_4X3_WIDTH, SCREENSHOT_4X3_HEIGHT);
  ASSERT_EQ(big.rgb.size(), 1280u * 960u * 3u);
  std::size_t red = 0;
  std::size_t blended = 0;
  for (std::size_t x = 390; x < 420; ++x) {
    const platform::Rgb c = at(big, x, 480);
    if (c == platform::Rgb{255, 0, 0}) ++red;
    if (c != platform::Rgb{255, 0, 0} && c != platform::Rgb{0, 0, 0}) ++blended;
  }
  EXPECT_GE(red, 3u);
  EXPECT_LE(red + blended, 5u);
  EXPECT_LE(blended, 2u);
  EXPECT_EQ(at(big, 0, 0), (platform::Rgb{0, 0, 0}));
  EXPECT_EQ(at(big, 402, 0), (platform::Rgb{255, 0, 0}));
}

}  // namespace
}  // namespace flipbook::common
