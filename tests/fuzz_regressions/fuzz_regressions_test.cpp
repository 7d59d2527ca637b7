// Every input that once broke a parser (tests/fuzz_regressions/inputs/<target>/)
// and every seed of the fuzz corpora (fuzz/corpus/<target>/), fed through the
// same entry code the fuzz targets run. Under the sanitizer build this also
// catches reads and writes outside a buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "anim/chunk.h"
#include "anim/decoder.h"
#include "authoring/packer.h"
#include "display/display.h"
#include "fuzz_regressions/fuzz_entries.h"
#include "game/game.h"
#include "platform/cost_model.h"
#include "platform/pc.h"
#include "script/flow_commands.h"
#include "support/test_paths.h"

namespace flipbook::fuzzing {
namespace {

namespace fs = std::filesystem;

struct Target {
  std::string name;
  std::function<bool(std::span<const std::uint8_t>)> run;
};

// ctest runs each target's case in a process of its own, at the same time as
// the others: only the PNG case and the input-log case make (and empty)
// their scratch folders.
bool run_png_from_scratch(std::span<const std::uint8_t> input) {
  static const fs::path scratch = test::scratch_dir("fuzz-regressions-png") / "input.png";
  return run_png(input, scratch);
}
bool run_input_log_from_scratch(std::span<const std::uint8_t> input) {
  static const fs::path scratch = test::scratch_dir("fuzz-regressions-input-log") / "input.log";
  return run_input_log(input, scratch);
}

std::vector<Target> targets() {
  return {
      {"decode_chunk", run_decode_chunk},
      {"unpack", run_unpack},
      {"stream_window", run_stream_window},
      {"scene_loop", run_scene_loop},
      {"fat_image", run_fat_image},
      {"input_log", run_input_log_from_scratch},
      {"png", run_png_from_scratch},
      {"gcl", run_gcl},
      {"zip", run_zip},
      {"data_set_check", run_data_set_check},
      {"floppy_set", run_floppy_set},
      {"save_file", run_save_file},
  };
}

Bytes read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<fs::path> files_in(const fs::path& dir) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& item : fs::directory_iterator(dir, ec)) {
    if (item.is_regular_file()) files.push_back(item.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

class FuzzInputs : public ::testing::TestWithParam<std::string> {};

const Target& target_named(const std::string& name) {
  static const std::vector<Target> all = targets();
  return *std::find_if(all.begin(), all.end(), [&name](const Target& t) { return t.name == name; });
}

TEST_P(FuzzInputs, EveryCommittedInputKeepsTheParsersSound) {
  const Target& target = target_named(GetParam());
  const fs::path source = FLIPBOOK_SOURCE_DIR;
  std::vector<fs::path> inputs = files_in(source / "tests/fuzz_regressions/inputs" / target.name);
  const auto seeds = files_in(source / "fuzz/corpus" / target.name);
  inputs.insert(inputs.end(), seeds.begin(), seeds.end());
  ASSERT_FALSE(inputs.empty()) << "no inputs for " << target.name;
  for (const fs::path& input : inputs) {
    EXPECT_TRUE(target.run(read_file(input))) << input;
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzInputs,
                         ::testing::Values("decode_chunk", "unpack", "stream_window", "scene_loop", "fat_image",
                                           "input_log", "png", "gcl", "zip", "data_set_check", "floppy_set",
                                           "save_file"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// Found by fuzzing the scene loop: work that took no virtual time. The
// virtual clock moves only by the work the program is charged for, so a
// script that repeats uncharged work without end never lets the clock reach
// the timer, or the host's alarm that would stop it.
class OnTheVirtualPc : public ::testing::Test {
 protected:
  void SetUp() override {
    game = std::make_unique<game::Game>(pc);
    anim::build_decode_tables(game->decoder.tables);
    display::set_video_mode(*game);
  }
  // Virtual clocks that `n` bytes of decoding take on the reference PC.
  static std::uint64_t decode_clocks(std::size_t n) {
    return static_cast<std::uint64_t>(static_cast<double>(n) * platform::REFERENCE_PC.decode_byte_ns * 1e-9 *
                                      platform::PIT_HZ);
  }
  platform::Pc pc;
  std::unique_ptr<game::Game> game;
};

// A hero animation of zeros is a run of malformed chunks, each skipped in
// four bytes: reading and testing a header costs time.
TEST_F(OnTheVirtualPc, AMalformedChunkTakesTimeToSkip) {
  std::array<std::uint8_t, 64> zeros{};
  anim::set_frame_cursor(*game, zeros, 0);
  const std::uint64_t before = pc.clocks();
  anim::decode_next_frame(*game);
  EXPECT_EQ(game->decoder.cursor.offset, anim::CHUNK_HEADER_SIZE);
  EXPECT_FALSE(game->decoder.frame_ready);
  EXPECT_GT(pc.clocks(), before);
}

// A packed chunk costs its unpacking, whether its body turns out a palette,
// a frame or data found malformed only near its end.
TEST_F(OnTheVirtualPc, UnpackingAPackedChunkTakesTimeForEveryByte) {
  constexpr std::size_t U = 30'000;
  std::vector<std::uint8_t> image(U, 0);
  image[4] = anim::PALETTE_MARK;
  for (std::size_t i = 5; i < U; ++i) image[i] = static_cast<std::uint8_t>(i * 37 + (i >> 7));
  const std::vector<std::uint8_t> packed = authoring::pack(image);
  for (const bool found_malformed : {false, true}) {
    // Found malformed: one byte more is claimed than the bits describe, so
    // the unpacker runs out of bits only after producing nearly all of them.
    const std::size_t claimed = found_malformed ? U + 1 : U;
    std::vector<std::uint8_t> chunk = {anim::CHUNK_PACKED, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::size_t size = anim::PACKED_HEADER_SIZE + packed.size();
    chunk[2] = static_cast<std::uint8_t>(size >> 8);
    chunk[3] = static_cast<std::uint8_t>(size);
    chunk[6] = static_cast<std::uint8_t>(packed.size() >> 8);
    chunk[7] = static_cast<std::uint8_t>(packed.size());
    chunk[10] = static_cast<std::uint8_t>(claimed >> 8);
    chunk[11] = static_cast<std::uint8_t>(claimed);
    chunk.insert(chunk.end(), packed.begin(), packed.end());
    anim::set_frame_cursor(*game, chunk, 0);
    const std::uint64_t before = pc.clocks();
    anim::decode_next_frame(*game);
    EXPECT_EQ(game->decoder.cursor.offset, size);
    EXPECT_GE(pc.clocks() - before, decode_clocks(U)) << (found_malformed ? "malformed" : "palette");
  }
}

// SKIP_FRAMES with a large count, once the cursor has run off the end of
// the stream: each skip there still takes time.
TEST_F(OnTheVirtualPc, ASkipPastTheEndOfTheStreamTakesTime) {
  std::array<std::uint8_t, 8> stream{};
  anim::set_frame_cursor(*game, stream, static_cast<std::uint32_t>(stream.size()));
  const std::uint64_t before = pc.clocks();
  script::skip_chunk(*game);
  EXPECT_EQ(game->decoder.cursor.offset, stream.size());
  EXPECT_GT(pc.clocks(), before);
}

// Found by fuzzing the scene loop once the decoder had come to stay on a
// stream's end record: a hero animation with an end record and no
// CHUNK_LAST chunk played for ever. It ends at its end record now, and the
// scene's stream goes on where it was.
TEST_F(OnTheVirtualPc, AHeroAnimationEndsAtItsEndRecord) {
  auto& hero = game->memory.hero_area;
  std::fill(hero.begin(), hero.end(), std::uint8_t{0});
  const std::array<std::uint8_t, 26> animation = {
      0x00, 0x00, 0x00, 22,  anim::PALETTE_MARK, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17,
      0x00, 0x01, 0x00, 0x04};  // a palette chunk, then the end record
  std::copy(animation.begin(), animation.end(), hero.begin());
  anim::set_frame_cursor(*game, game->memory.window_storage(), 1234);
  script::play_hero_animation(*game);
  EXPECT_EQ(game->decoder.cursor.area.data(), game->memory.window_storage().data());
  EXPECT_EQ(game->decoder.cursor.offset, 1234u);
}

}  // namespace
}  // namespace flipbook::fuzzing
