// PNG files in and out, and PNGs as pictures of at most 16 EGA colours.
#include <gtest/gtest.h>
#include <png.h>

#include <fstream>
#include <string>
#include <vector>

#include "authoring/picture.h"
#include "common/png_image.h"
#include "support/test_paths.h"

namespace flipbook::authoring {
namespace {

using platform::Rgb;

// Turns EGA colour values into an RGB palette in the order given, so a value's position in the
// list is its palette index.
std::vector<Rgb> ega_palette(std::initializer_list<std::uint8_t> values) {
  std::vector<Rgb> colours;
  for (const auto v : values) colours.push_back(platform::ega_colour_to_rgb(v));
  return colours;
}

TEST(PngImage, IndexedRoundTripKeepsIndicesAndPalette) {
  const auto dir = test::scratch_dir("png_indexed");
  const std::vector<Rgb> palette = ega_palette({0x00, 0x01, 0x3F, 0x14, 0x2A});
  std::vector<std::uint8_t> indices(7 * 3);
  // Seven pixels a row against five colours shifts the pattern from row to row: the rows start at
  // indices 0, 2 and 4, so mixed-up rows would not compare equal.
  for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint8_t>(i % 5);
  ASSERT_TRUE(common::write_indexed_png(dir / "a.png", 7, 3, indices, palette).ok);
  const auto read = common::read_png(dir / "a.png");
  ASSERT_TRUE(read.ok) << read.error;
  EXPECT_EQ(read.image.width, 7U);
  EXPECT_EQ(read.image.height, 3U);
  EXPECT_EQ(read.image.indices, indices);
  EXPECT_EQ(read.image.palette, palette);
  EXPECT_EQ(read.image.rgb_at(2, 0), palette[2]);
  // Pixel (6, 2) is number 2 * 7 + 6 = 20, the last of the 21, and 20 % 5 gives index 0.
  EXPECT_EQ(read.image.rgb_at(6, 2), palette[20 % 5]);
}

TEST(PngImage, RgbRoundTrip) {
  const auto dir = test::scratch_dir("png_rgb");
  std::vector<std::uint8_t> rgb(4 * 2 * 3);
  // The 24 bytes run from 0 to 23 * 11 = 253 without wrapping, so each is different and a swapped
  // channel or pixel would show.
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 11);
  ASSERT_TRUE(common::write_rgb_png(dir / "b.png", 4, 2, rgb).ok);
  const auto read = common::read_png(dir / "b.png");
  ASSERT_TRUE(read.ok) << read.error;
  EXPECT_FALSE(read.image.is_indexed());
  ASSERT_EQ(read.image.channels, 3U);
  EXPECT_EQ(read.image.pixels, rgb);
}

// Other colour types, written with libpng's own simplified writer.
struct ColourTypeCase {
  // Becomes part of the test's name and of its scratch folder, so it must be unique and hold only
  // letters, digits and underscores.
  const char* name;
  png_uint_32 format;
  std::vector<std::uint8_t> sample;  // one pixel in that format
  Rgb rgb;
  // The alpha expected after reading: FFh, fully opaque, for the formats that carry none.
  std::uint8_t alpha;
};

class PngColourTypes : public testing::TestWithParam<ColourTypeCase> {};

// Writes a 2x1 picture of one repeated pixel and checks the second, so a reader that steps by the
// wrong number of bytes per pixel is caught.
TEST_P(PngColourTypes, ReadAsRgb) {
  const auto& c = GetParam();
  const auto path = test::scratch_dir(std::string("png_type_") + c.name) / "c.png";
  // libpng's simplified API wants the structure zeroed and its version set before any call.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = 2;
  image.height = 1;
  image.format = c.format;
  std::vector<std::uint8_t> pixels;
  for (int k = 0; k < 2; ++k) pixels.insert(pixels.end(), c.sample.begin(), c.sample.end());
  // The first 0 keeps 16-bit samples at 16 bits in the file, the second lets libpng work out the
  // row stride from the width, and no colour map is needed because none of the formats is indexed.
  ASSERT_NE(png_image_write_to_file(&image, path.string().c_str(), 0, pixels.data(), 0, nullptr), 0);
  const auto read = common::read_png(path);
  ASSERT_TRUE(read.ok) << read.error;
  EXPECT_EQ(read.image.rgb_at(1, 0), c.rgb);
  EXPECT_EQ(read.image.alpha_at(1, 0), c.alpha);
}

// The 16-bit case uses only the samples 0000h and FFFFh. They read the same in either byte order,
// and black and full intensity stay put under any gamma, so the expected bytes are exact.
INSTANTIATE_TEST_SUITE_P(
    Types, PngColourTypes,
    testing::Values(
        ColourTypeCase{"grey", PNG_FORMAT_GRAY, {0x55}, Rgb{0x55, 0x55, 0x55}, 0xFF},
        ColourTypeCase{"grey_alpha", PNG_FORMAT_GA, {0xAA, 0x80}, Rgb{0xAA, 0xAA, 0xAA}, 0x80},
        ColourTypeCase{"rgba", PNG_FORMAT_RGBA, {0xFF, 0x55, 0x00, 0xFF}, Rgb{0xFF, 0x55, 0x00}, 0xFF},
        // 16-bit samples, host order, reduced to their high byte.
        ColourTypeCase{
            "rgb16", PNG_FORMAT_LINEAR_RGB, {0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF}, Rgb{0xFF, 0x00, 0xFF}, 0xFF}),
    [](const testing::TestParamInfo<ColourTypeCase>& info) { return std::string(info.param.name); });

TEST(PngImage, ReadErrorsNameTheFile) {
  const auto dir = test::scratch_dir("png_errors");
  const auto missing = common::read_png(dir / "missing.png");
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.error.find("missing.png"), std::string::npos);

  // The temporary stream closes at the end of the statement, so the text is on disk before it is
  // read back.
  std::ofstream(dir / "text.png") << "this is not a picture";
  const auto text = common::read_png(dir / "text.png");
  EXPECT_FALSE(text.ok);
  EXPECT_NE(text.error.find("text.png: not a PNG file"), std::string::npos);

  // A valid PNG cut in half fails cleanly.
  std::vector<std::uint8_t> indices(64 * 64);
  // The last % 4 keeps each index within the four palette entries; the scrambled order gives the
  // compressor less to shrink than a plain pattern would.
  for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint8_t>((i * 7919) % 251 % 4);
  ASSERT_TRUE(common::write_indexed_png(dir / "whole.png", 64, 64, indices, ega_palette({1, 2, 3, 4})).ok);
  std::ifstream whole(dir / "whole.png", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
  std::ofstream(dir / "cut.png", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  const auto cut = common::read_png(dir / "cut.png");
  EXPECT_FALSE(cut.ok);
  EXPECT_NE(cut.error.find("cut.png"), std::string::npos);
}

TEST(PngImage, WriteErrorsNameTheFile) {
  const auto dir = test::scratch_dir("png_write_errors");
  const std::vector<std::uint8_t> indices = {0, 1, 2, 3};
  // The palette has two entries, so indices 2 and 3 point past its end and the write must be
  // refused.
  const auto bad_index = common::write_indexed_png(dir / "x.png", 2, 2, indices, ega_palette({0, 1}));
  EXPECT_FALSE(bad_index.ok);
  EXPECT_NE(bad_index.error.find("x.png"), std::string::npos);
  // The three bytes are right for one RGB pixel, so the folder that does not exist is the only
  // thing wrong.
  const auto no_folder = common::write_rgb_png(dir / "no" / "such" / "y.png", 1, 1, std::vector<std::uint8_t>(3));
  EXPECT_FALSE(no_folder.ok);
  EXPECT_NE(no_folder.error.find("y.png"), std::string::npos);
}

// Fills only the RGB pixels and leaves indices and palette empty, so the conversion has to choose
// the indices from the colours.
common::PngImage rgb_image(std::size_t width, std::size_t height, Rgb fill) {
  common::PngImage image;
  image.width = width;
  image.height = height;
  image.channels = 3;
  for (std::size_t i = 0; i < width * height; ++i) image.pixels.insert(image.pixels.end(), {fill.r, fill.g, fill.b});
  return image;
}

// Expects x and y inside the picture and at least three channels; nothing is checked. It leaves
// indices alone, so on an indexed picture the two forms would disagree.
void set_rgb(common::PngImage& image, std::size_t x, std::size_t y, Rgb rgb) {
  std::uint8_t* p = image.pixels.data() + (y * image.width + x) * image.channels;
  p[0] = rgb.r;
  p[1] = rgb.g;
  p[2] = rgb.b;
}

TEST(PictureFromPng, ColourOutsideTheEgaIsAnErrorNamingFileAndPixel) {
  auto image = rgb_image(320, 200, Rgb{0, 0, 0});
  set_rgb(image, 17, 42, Rgb{0x12, 0x34, 0x56});
  const auto result = picture_from_png(image, "walk.png");
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.error.find("walk.png"), std::string::npos);
  EXPECT_NE(result.error.find("pixel (17, 42)"), std::string::npos);
  EXPECT_NE(result.error.find("#123456"), std::string::npos);
}

TEST(PictureFromPng, MoreThanSixteenColoursIsAnError) {
  auto image = rgb_image(320, 200, Rgb{0, 0, 0});
  // The values 3, 6 and so on up to 48 are sixteen different EGA colours, none of them black; with
  // the black fill the picture has 17.
  for (std::uint8_t v = 1; v <= 16; ++v)
    set_rgb(image, v, 0, platform::ega_colour_to_rgb(static_cast<std::uint8_t>(v * 3)));
  const auto result = picture_from_png(image, "busy.png");
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.error.find("busy.png"), std::string::npos);
  EXPECT_NE(result.error.find("more than 16 colours"), std::string::npos);
  // Sixteen are fine.
  set_rgb(image, 16, 0, Rgb{0, 0, 0});
  // Painting pixel 16 black removes 30h, which leaves black and the fifteen colours 03h to 2Dh.
  EXPECT_TRUE(picture_from_png(image, "busy.png").ok);
}

TEST(PictureFromPng, WrongSizeIsAnError) {
  const auto result = picture_from_png(rgb_image(320, 199, Rgb{0, 0, 0}), "small.png");
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.error.find("small.png: the picture is 320x199"), std::string::npos);
}

TEST(PictureFromPng, ColoursKeepTheirIndicesAcrossPictures) {
  // Red (EGA 04h) is index 4 of the default palette; a new colour takes the
  // lowest index whose colour the picture does not use.
  auto image = rgb_image(320, 200, platform::ega_colour_to_rgb(0x04));
  // The picture has no black, so index 0 is the lowest one free for 2Dh.
  set_rgb(image, 5, 5, platform::ega_colour_to_rgb(0x2D));
  const auto first = picture_from_png(image, "a.png");
  ASSERT_TRUE(first.ok) << first.error;
  EXPECT_EQ(first.picture.at(0, 0), 4);
  EXPECT_EQ(first.picture.at(5, 5), 0);
  EXPECT_EQ(first.picture.palette[0], 0x2D);
  EXPECT_EQ(first.picture.palette[4], 0x04);
  // The next picture with the first one's palette keeps both indices.
  set_rgb(image, 9, 9, platform::ega_colour_to_rgb(0x07));
  // The earlier palette already holds 2Dh at 0 and 07h at 7, so no entry has to change.
  const auto second = picture_from_png(image, "b.png", first.picture.palette);
  ASSERT_TRUE(second.ok) << second.error;
  EXPECT_EQ(second.picture.at(5, 5), 0);
  EXPECT_EQ(second.picture.at(0, 0), 4);
  EXPECT_EQ(second.picture.at(9, 9), 7);
  EXPECT_EQ(second.picture.palette, first.picture.palette);
}

TEST(PictureFromPng, IndexedPngKeepsItsIndices) {
  common::PngImage image;
  image.width = 320;
  image.height = 200;
  image.palette = ega_palette({0x00, 0x3F, 0x38, 0x07});
  // Index 3 is 07h here, while the default palette has that colour at 7. Getting 3 back shows that
  // the PNG's own index wins over a match by colour.
  image.indices.assign(320 * 200, 3);
  image.indices[0] = 1;
  image.channels = 3;
  // The picture carries indices and RGB pixels side by side, so the pixels are derived from the
  // indices to keep them in agreement.
  for (const auto index : image.indices) {
    const Rgb rgb = image.palette[index];
    image.pixels.insert(image.pixels.end(), {rgb.r, rgb.g, rgb.b});
  }
  const auto result = picture_from_png(image, "i.png");
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.picture.at(0, 0), 1);
  EXPECT_EQ(result.picture.at(1, 0), 3);
  EXPECT_EQ(result.picture.palette[1], 0x3F);
  EXPECT_EQ(result.picture.palette[3], 0x07);
  EXPECT_EQ(result.picture.palette[2], platform::DEFAULT_MODE_0D_PALETTE[2]);  // unused: kept
}

}  // namespace
}  // namespace flipbook::authoring
