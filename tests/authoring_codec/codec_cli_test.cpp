// flipbook-tool's codec commands, run as a user runs them: pack and unpack,
// rlc encode, info and frames, img, and their errors.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "anim/frame_buffer.h"
#include "authoring/picture.h"
#include "authoring_codec/codec_test_support.h"
#include "common/png_image.h"
#include "support/test_paths.h"

namespace flipbook::authoring {
namespace {

namespace fs = std::filesystem;

// Each test fills a scratch directory with inputs, runs the tool as a child process through
// tool(), and checks the ToolRun that comes back: exit status, standard output and error text.
// Pictures cross the process boundary as indexed PNG files; the two PNG helpers convert palettes
// between EGA colours and RGB, so whole Picture values can be compared. Within a test the order
// matters, because a packed or encoded file is the input of the next command, so the runs that
// later steps build on are checked with ASSERT and stop the test early.
struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Binary mode keeps zero bytes and line endings as they are, so packed data and raw pictures can
// be compared too. A file that cannot be opened gives an empty string.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Output goes through two fixed files in dir that each run overwrites, so both are copied into the
// result before returning. The command line is joined without quotes: paths must hold no spaces or
// shell characters.
ToolRun tool(const fs::path& dir, const std::string& arguments) {
  const fs::path out = dir / "stdout.txt";
  const fs::path err = dir / "stderr.txt";
  const std::string command =
      test::tool_program().string() + " " + arguments + " >" + out.string() + " 2>" + err.string();
  const int raw = std::system(command.c_str());
  ToolRun run;
  // std::system returns a wait status, not the exit code, so it has to be unpacked. A shell that
  // did not exit normally yields -1, which matches neither the 0 nor the 1 that the tests expect.
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = read_text(out);
  run.err = read_text(err);
  return run;
}

// ASSERT_TRUE needs a function returning void, and a failure here leaves only this helper: the
// calling test is marked failed but runs on.
void write_picture_png(const fs::path& path, const Picture& picture) {
  ASSERT_TRUE(
      common::write_indexed_png(path, PICTURE_WIDTH, PICTURE_HEIGHT, picture.pixels, palette_rgb(picture.palette)).ok);
}

// A function with a return value cannot use ASSERT, so a failed read is recorded with EXPECT and a
// Picture is still returned. Palette entries beyond those in the PNG keep the Picture's initial
// values.
Picture read_picture_png(const fs::path& path) {
  const auto png = common::read_png(path);
  EXPECT_TRUE(png.ok) << png.error;
  Picture picture;
  picture.pixels = png.image.indices;
  for (std::size_t i = 0; i < PALETTE_COLOURS && i < png.image.palette.size(); ++i) {
    picture.palette[i] = static_cast<std::uint8_t>(platform::rgb_to_ega_colour(png.image.palette[i]));
  }
  return picture;
}

TEST(CodecCli, PackAndUnpackRoundTrip) {
  const auto dir = test::scratch_dir("cli_pack");
  std::string text;
  // The text repeats after 17 phrases. It has 180 phrases of 9 bytes and 120 of 10, 2,820 bytes in
  // all, far below the 30,000 requested further down.
  for (int k = 0; k < 300; ++k) text += "frame " + std::to_string(k % 17) + "; ";
  std::ofstream(dir / "in.bin", std::ios::binary) << text;
  const ToolRun pack = tool(dir, "pack " + (dir / "in.bin").string() + " " + (dir / "in.pk").string());
  ASSERT_EQ(pack.status, 0) << pack.err;
  const std::size_t packed_size = fs::file_size(dir / "in.pk");
  EXPECT_NE(pack.out.find("P=" + std::to_string(packed_size)), std::string::npos) << pack.out;
  EXPECT_NE(pack.out.find("U=" + std::to_string(text.size())), std::string::npos) << pack.out;
  const ToolRun unpack = tool(dir, "unpack --size " + std::to_string(text.size()) + " " + (dir / "in.pk").string() +
                                       " " + (dir / "out.bin").string());
  ASSERT_EQ(unpack.status, 0) << unpack.err;
  EXPECT_EQ(read_text(dir / "out.bin"), text);

  // Asking for more bytes than the data holds is malformed data, named.
  const ToolRun wrong = tool(dir, "unpack --size 30000 " + (dir / "in.pk").string() + " " + (dir / "x.bin").string());
  EXPECT_EQ(wrong.status, 1);
  EXPECT_NE(wrong.err.find("in.pk"), std::string::npos) << wrong.err;
  // The size is required: leaving out --size must fail rather than fall back on a default.
  const ToolRun no_size = tool(dir, "unpack " + (dir / "in.pk").string() + " " + (dir / "x.bin").string());
  EXPECT_EQ(no_size.status, 1);
}

TEST(CodecCli, EncodeInfoAndFramesGiveThePicturesBack) {
  const auto dir = test::scratch_dir("cli_rlc");
  std::vector<Picture> pictures;
  std::string frames;
  for (int k = 0; k < 3; ++k) {
    pictures.push_back(test::scene_picture(40 + 8 * k, 90));
    const fs::path path = dir / ("in-" + std::to_string(k) + ".png");
    write_picture_png(path, pictures.back());
    // The leading space separates each path from the one before it, and the first from --last.
    frames += " " + path.string();
  }
  const ToolRun encode = tool(dir, "rlc encode --last" + frames + " " + (dir / "a.rlc").string());
  ASSERT_EQ(encode.status, 0) << encode.err;
  EXPECT_NE(encode.out.find("3 pictures"), std::string::npos) << encode.out;

  const ToolRun info = tool(dir, "rlc info " + (dir / "a.rlc").string());
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("palette"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("(presenting 3)"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find(" L"), std::string::npos) << info.out;  // the last chunk's flag

  const ToolRun decode = tool(dir, "rlc frames --raw " + (dir / "a.rlc").string() + " " + (dir / "out").string());
  ASSERT_EQ(decode.status, 0) << decode.err;
  for (std::size_t k = 0; k < pictures.size(); ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%04zu", k);
    EXPECT_EQ(read_picture_png(dir / "out" / (std::string(name) + ".png")), pictures[k]) << name;
    // --raw adds a .fb file next to each PNG; only its size is checked here, the pixels being
    // compared through the PNG.
    EXPECT_EQ(fs::file_size(dir / "out" / (std::string(name) + ".fb")), anim::FRAME_BUFFER_SIZE);
  }
  // Numbering starts at 0, so three pictures end at frame-0002 and a file 0003 would be one frame
  // too many.
  EXPECT_FALSE(fs::exists(dir / "out" / "frame-0003.png"));

  const ToolRun mirror = tool(dir, "rlc frames --mirror " + (dir / "a.rlc").string() + " " + (dir / "mirror").string());
  ASSERT_EQ(mirror.status, 0) << mirror.err;
  const Picture flipped = read_picture_png(dir / "mirror" / "frame-0001.png");
  // Column x of the mirrored frame must equal column PICTURE_WIDTH - 1 - x of the source: 0 pairs
  // with the last column, 7 with the eighth from the end. Row 95 is sampled at every seventh
  // column.
  for (std::size_t x = 0; x < PICTURE_WIDTH; x += 7) {
    EXPECT_EQ(flipped.at(x, 95), pictures[1].at(PICTURE_WIDTH - 1 - x, 95)) << x;
  }
}

TEST(CodecCli, EncodeWithBackgroundAndForcedMethod) {
  const auto dir = test::scratch_dir("cli_masked");
  write_picture_png(dir / "bg.png", test::scene_picture(-100, -100));
  write_picture_png(dir / "f0.png", test::scene_picture(100, 100));
  write_picture_png(dir / "f1.png", test::scene_picture(110, 104));
  const ToolRun encode =
      tool(dir, "rlc encode --method cells-masked --background " + (dir / "bg.png").string() + " " +
                    (dir / "f0.png").string() + " " + (dir / "f1.png").string() + " " + (dir / "m.rlc").string());
  ASSERT_EQ(encode.status, 0) << encode.err;
  EXPECT_NE(encode.out.find("METHOD_CELLS_MASKED"), std::string::npos) << encode.out;
  const ToolRun decode = tool(dir, "rlc frames " + (dir / "m.rlc").string() + " " + (dir / "out").string());
  ASSERT_EQ(decode.status, 0) << decode.err;
  // The frames command is not given bg.png, so the whole second picture, background included, must
  // come back from m.rlc alone.
  EXPECT_EQ(read_picture_png(dir / "out" / "frame-0001.png"), test::scene_picture(110, 104));
}

TEST(CodecCli, ErrorsNameTheFileAndTheProblem) {
  const auto dir = test::scratch_dir("cli_errors");
  // A colour that is not an EGA colour.
  std::vector<std::uint8_t> rgb(PICTURE_PIXELS * 3, 0);
  // Three bytes per pixel, row 7, column 3: this sets the red byte. EGA levels are 0x00, 0x55,
  // 0xAA and 0xFF, so 0x10 matches none. The message gives column before row, hence (3, 7).
  rgb[(7 * PICTURE_WIDTH + 3) * 3] = 0x10;
  ASSERT_TRUE(common::write_rgb_png(dir / "odd.png", PICTURE_WIDTH, PICTURE_HEIGHT, rgb).ok);
  const ToolRun odd = tool(dir, "rlc encode " + (dir / "odd.png").string() + " " + (dir / "o.rlc").string());
  EXPECT_EQ(odd.status, 1);
  EXPECT_NE(odd.err.find("odd.png: pixel (3, 7)"), std::string::npos) << odd.err;
  // Seventeen colours.
  std::vector<std::uint8_t> many(PICTURE_PIXELS * 3, 0);
  // The codes 0, 3, ... 48 are distinct and stay within EGA's 0 to 63. Code 0 is the black that
  // already fills the picture, so the total is exactly 17, one over the limit.
  for (std::size_t k = 0; k < 17; ++k) {
    const auto colour = platform::ega_colour_to_rgb(static_cast<std::uint8_t>(k * 3));
    many[k * 3] = colour.r;
    many[k * 3 + 1] = colour.g;
    many[k * 3 + 2] = colour.b;
  }
  ASSERT_TRUE(common::write_rgb_png(dir / "many.png", PICTURE_WIDTH, PICTURE_HEIGHT, many).ok);
  const ToolRun busy = tool(dir, "rlc encode " + (dir / "many.png").string() + " " + (dir / "o.rlc").string());
  EXPECT_EQ(busy.status, 1);
  EXPECT_NE(busy.err.find("many.png: the picture uses more than 16 colours"), std::string::npos) << busy.err;

  const ToolRun missing = tool(dir, "rlc info " + (dir / "none.rlc").string());
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("none.rlc"), std::string::npos);

  // A chunk whose size runs past the end of the file.
  std::ofstream(dir / "cut.rlc", std::ios::binary) << std::string("\x00\x00\x01\x00\x82\xAC", 6);
  const ToolRun cut = tool(dir, "rlc frames " + (dir / "cut.rlc").string() + " " + (dir / "f").string());
  // The header's last two bytes, 0x01 0x00, declare 256 bytes where the file holds 6. The explicit
  // length passed to std::string keeps the leading zero bytes, which would otherwise end the
  // string at once.
  EXPECT_EQ(cut.status, 1);
  EXPECT_NE(cut.err.find("cut.rlc: offset 0"), std::string::npos) << cut.err;

  // An unknown method is reported with its offset; decoding goes on, as in
  // the game, and the frame after it is still written.
  std::ofstream(dir / "odd.rlc", std::ios::binary)
      << std::string("\x00\x00\x00\x06\x99\x00\x09\x00\x00\x06\x82\xAC", 12);
  const ToolRun unknown = tool(dir, "rlc frames " + (dir / "odd.rlc").string() + " " + (dir / "g").string());
  // The file is two chunks of 6 bytes, the first with method byte 0x99 at offset 0, the second at
  // offset 6. The exit status is 1 even though a frame gets written.
  EXPECT_EQ(unknown.status, 1);
  EXPECT_NE(unknown.err.find("odd.rlc: chunk at offset 0: unknown frame method 0x99"), std::string::npos)
      << unknown.err;
  EXPECT_TRUE(fs::exists(dir / "g" / "frame-0000.png"));

  const ToolRun method =
      tool(dir, "rlc encode --method 84 " + (dir / "odd.png").string() + " " + (dir / "o.rlc").string());
  // Methods are chosen by name, as with cells-masked above, so a bare number is refused. odd.png
  // is unusable as well, yet the error must be about the method.
  EXPECT_EQ(method.status, 1);
  EXPECT_NE(method.err.find("unknown method '84'"), std::string::npos) << method.err;

  const ToolRun option = tool(dir, "rlc info --bogus " + (dir / "cut.rlc").string());
  EXPECT_EQ(option.status, 1);
  // cut.rlc is itself damaged, so naming --bogus shows that the option is what gets reported.
  EXPECT_NE(option.err.find("--bogus"), std::string::npos) << option.err;
}

TEST(CodecCli, ImgToPngAndBack) {
  const auto dir = test::scratch_dir("cli_img");
  // A raw picture with a pattern in its border and its ViewWindow.
  anim::FrameBuffer buffer{};
  // Blocks of 5 by 3 pixels run through all 16 values, so a shift by one block in either direction
  // changes the pixels.
  for (std::size_t y = 0; y < FB_HEIGHT; ++y) {
    for (std::size_t x = 0; x < FB_WIDTH; ++x) {
      set_frame_buffer_pixel(buffer, x, y, static_cast<std::uint8_t>((x / 5 + y / 3) % 16));
    }
  }
  std::ofstream(dir / "r.img", std::ios::binary)
      .write(reinterpret_cast<const char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));

  ASSERT_EQ(tool(dir, "img --full " + (dir / "r.img").string() + " " + (dir / "full.png").string()).status, 0);
  ASSERT_EQ(tool(dir, "img --to-img " + (dir / "full.png").string() + " " + (dir / "back.img").string()).status, 0);
  // With --full the PNG carries the border too, so the way back must restore the file byte for
  // byte.
  EXPECT_EQ(read_text(dir / "back.img"), read_text(dir / "r.img"));

  ASSERT_EQ(tool(dir, "img " + (dir / "r.img").string() + " " + (dir / "view.png").string()).status, 0);
  const auto view = common::read_png(dir / "view.png");
  ASSERT_TRUE(view.ok);
  EXPECT_EQ(view.image.width, 320U);
  EXPECT_EQ(view.image.height, 200U);
  // The view's top left pixel is buffer position (16, 20), with the value 16 / 5 + 20 / 3 = 3 + 6
  // = 9.
  EXPECT_EQ(view.image.indices[0], frame_buffer_pixel(buffer, 16, 20));
  // The ViewWindow back alone: the border becomes zero.
  ASSERT_EQ(tool(dir, "img --to-img " + (dir / "view.png").string() + " " + (dir / "view.img").string()).status, 0);
  const std::string back = read_text(dir / "view.img");
  ASSERT_EQ(back.size(), anim::FRAME_BUFFER_SIZE);
  anim::FrameBuffer expected{};
  // The ViewWindow covers columns 16 to 335 and rows 20 to 219, which is 320 by 200. Only these
  // are copied into the zeroed buffer, so a border pixel such as (15, 20) is expected to be 0.
  for (std::size_t y = 20; y < 220; ++y) {
    for (std::size_t x = 16; x < 336; ++x) set_frame_buffer_pixel(expected, x, y, frame_buffer_pixel(buffer, x, y));
  }
  EXPECT_EQ(back, std::string(expected.begin(), expected.end()));

  std::ofstream(dir / "short.img", std::ios::binary) << "tiny";
  const ToolRun wrong = tool(dir, "img " + (dir / "short.img").string() + " " + (dir / "s.png").string());
  EXPECT_EQ(wrong.status, 1);
  EXPECT_NE(wrong.err.find("short.img: the file has 4 bytes"), std::string::npos) << wrong.err;
}

}  // namespace
}  // namespace flipbook::authoring
