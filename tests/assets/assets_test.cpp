// The fixed files and the memory plan's loaders: read limits, areas left
// alone by missing files, the death scenes' name edits, the title screen.
#include "assets/assets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "assets/asset_fixtures.h"
#include "assets/memory.h"
#include "display/display.h"

namespace flipbook::assets {
namespace {

using fixtures::Bytes;
using fixtures::DataFolder;
using fixtures::Machine;

// A file's own bytes can have this value too: file_bytes with seed 1 gives EEh at position 215.
// The tests therefore compare what was read with the file, and look for this value just in the
// places that must not be written.
constexpr std::uint8_t UNTOUCHED = 0xEE;

// Bytes that tell their position and their file apart.
Bytes file_bytes(std::size_t size, std::uint8_t seed) {
  Bytes b(size);
  // The multiplier 7 is odd, so 256 positions within a 512-byte block hold 256 different values,
  // and i >> 9 adds one more per block: with seed 1, position 0 holds 13 and position 512 holds
  // 14. Data read from a wrong offset or a wrong file shows up in the comparison.
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>((i * 7 + seed * 13 + (i >> 9)) & 0xFF);
  return b;
}

bool all_untouched(std::span<const std::uint8_t> bytes) {
  // An empty span counts as untouched, so the check also holds for an area that ends exactly at
  // its read limit.
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == UNTOUCHED; });
}

bool starts_with(std::span<const std::uint8_t> area, const Bytes& file, std::size_t count) {
  // Both sizes are tested before std::equal runs, so a count larger than the area or the file
  // gives false instead of reading past either end.
  return count <= area.size() && count <= file.size() && std::equal(file.begin(), file.begin() + count, area.begin());
}

void fill_memory(game::Game& g) {
  // Run this after the Machine is made and before the loader under test; a loader that clears or
  // overruns an area then leaves a trace in the pattern.
  Memory& m = g.memory;
  m.hero_area.fill(UNTOUCHED);
  m.ending_area.fill(UNTOUCHED);
  m.prompt_area.fill(UNTOUCHED);
  m.font_area.fill(UNTOUCHED);
  m.panel_area.fill(UNTOUCHED);
  m.script_and_window->fill(UNTOUCHED);
}

struct FixedFile {
  const char* name;
  std::size_t limit;
  // A function rather than a span, because the areas belong to the Memory of one Machine and each
  // test makes its own.
  std::function<std::span<std::uint8_t>(Memory&)> area;
};

const std::vector<FixedFile>& fixed_files() {
  static const std::vector<FixedFile> files = {
      {"edb.1", 27'648, [](Memory& m) { return std::span<std::uint8_t>(m.panel_area); }},
      {"edb.3", 1'920, [](Memory& m) { return std::span<std::uint8_t>(m.font_area); }},
      {"edb.2", 2'048, [](Memory& m) { return std::span<std::uint8_t>(m.prompt_area); }},
      {"vasklr", 26'114, [](Memory& m) { return std::span<std::uint8_t>(m.hero_area); }},
  };
  return files;
}

TEST(FixedAssets, EachFileFillsItsAreaUpToItsLimit) {
  DataFolder folder("fixed");
  std::vector<Bytes> contents;
  std::uint8_t seed = 1;
  for (const auto& f : fixed_files()) {
    // Sixteen bytes more than the limit, so a loader that ignored the limit would have real data
    // to write past it. Each file gets its own seed, so two files loaded into each other's areas
    // would not match.
    contents.push_back(file_bytes(f.limit + 16, seed++));
    folder.write(f.name, contents.back());
  }
  Machine m(folder);
  fill_memory(*m.game);
  load_fixed_assets(*m.game);
  // contents was filled in the order of fixed_files(), so index i pairs a file with its bytes.
  for (std::size_t i = 0; i < fixed_files().size(); ++i) {
    const auto& f = fixed_files()[i];
    auto area = f.area(m.game->memory);
    EXPECT_TRUE(starts_with(area, contents[i], f.limit)) << f.name;
    EXPECT_TRUE(all_untouched(area.subspan(f.limit))) << f.name << ": nothing past the limit";
  }
}

TEST(FixedAssets, MissingFilesLeaveTheirAreasAsTheyWere) {
  DataFolder folder("fixed-missing");
  // 100 bytes is far below the 1,920 the loader may read of this file, so here the end of the file
  // stops the read, not the limit.
  const Bytes font = file_bytes(100, 3);
  folder.write("edb.3", font);
  Machine m(folder);
  fill_memory(*m.game);
  load_fixed_assets(*m.game);
  for (const auto& f : fixed_files()) {
    auto area = f.area(m.game->memory);
    if (std::string(f.name) == "edb.3") {
      EXPECT_TRUE(starts_with(area, font, font.size()));
      EXPECT_TRUE(all_untouched(area.subspan(font.size()))) << "a short file reads whole and no more";
    } else {
      EXPECT_TRUE(all_untouched(area)) << f.name;
    }
  }
}

TEST(ReadAssetFile, GivesTheCountReadOrNothingWhenTheFileCannotBeOpened) {
  DataFolder folder("read-asset");
  folder.write("a.bin", file_bytes(300, 1));
  folder.write("empty", {});
  Machine m(folder);
  // The file has 300 bytes and the area 200, so a limit of 1,000 gives 200 and a limit of 50 gives
  // 50. An empty file gives 0, which has to stay distinct from the nullopt of a file that is not
  // there. The 20 reads at the end outnumber the handles, so a read that left its file open would
  // make a later one fail.
  std::array<std::uint8_t, 200> area{};
  EXPECT_EQ(read_asset_file(*m.game, "a.bin", area, 1'000), 200U) << "never past the area";
  EXPECT_EQ(read_asset_file(*m.game, "a.bin", area, 50), 50U);
  EXPECT_EQ(read_asset_file(*m.game, "empty", area, 50), 0U);
  EXPECT_EQ(read_asset_file(*m.game, "none", area, 50), std::nullopt);
  // Every file was closed: the 15 handles of the virtual DOS are all free.
  for (int i = 0; i < 20; ++i) ASSERT_EQ(read_asset_file(*m.game, "a.bin", area, 10), 10U) << i;
}

// A level's script: at most 6,144 bytes, into a buffer that is not cleared
// first; the first byte behind the buffer (the window's first) never changes.
TEST(LevelScript, IsReadUpToTheScriptBufferSize) {
  struct Case {
    std::size_t file_size;
    std::size_t length;
  };
  // A file of exactly the limit, one a single byte longer, and a short one.
  for (const Case c : {Case{6'144, 6'144}, Case{6'145, 6'144}, Case{100, 100}}) {
    DataFolder folder("level-script-" + std::to_string(c.file_size));
    const Bytes script = file_bytes(c.file_size, 9);
    folder.write("r20.gcl", script);
    Machine m(folder);
    fill_memory(*m.game);
    // Level index 3 is r20; the levels run r04, r12, r16, r20.
    m.game->session.level_index = 3;
    load_level_script(*m.game);
    EXPECT_EQ(m.game->scene.script_length, c.length) << c.file_size;
    EXPECT_FALSE(m.game->scene.death_script);
    auto memory = std::span<std::uint8_t>(*m.game->memory.script_and_window);
    EXPECT_TRUE(starts_with(memory, script, c.length)) << c.file_size;
    // With 6,144 bytes read, this span is the single byte behind the buffer; with 100 read it is
    // the remaining 6,044 bytes of the buffer and that byte.
    EXPECT_TRUE(all_untouched(memory.subspan(c.length, SCRIPT_BUFFER_SIZE + 1 - c.length))) << c.file_size;
  }
}

TEST(LevelScript, AMissingScriptLeavesThePreviousOneInPlace) {
  DataFolder folder("level-script-missing");
  Machine m(folder);
  fill_memory(*m.game);
  // Values a fresh scene would be unlikely to hold by chance, so that a loader which reset them
  // before finding the file missing would be noticed.
  m.game->scene.script_length = 1'230;
  m.game->scene.death_script = true;
  load_level_script(*m.game);
  EXPECT_EQ(m.game->scene.script_length, 1'230U);
  EXPECT_TRUE(m.game->scene.death_script);
  EXPECT_TRUE(all_untouched(m.game->memory.script_buffer()));
}

TEST(AttractBanner, ScriptOfAtMost4096BytesLeavesTheBannerIntact) {
  DataFolder folder("banner");
  const Bytes banner = file_bytes(2'000, 4);
  folder.write("demosave", banner);
  folder.write("r04.gcl", file_bytes(4'096, 5));
  Machine m(folder);
  fill_memory(*m.game);
  // The banner lies inside the script buffer, at BANNER_AREA_OFFSET. It is loaded first and the
  // level script second, because the point is that the later read stops short of it.
  load_attract_banner(*m.game);
  auto area = m.game->memory.banner_area();
  EXPECT_TRUE(starts_with(area, banner, BANNER_READ_LIMIT));
  // Everything in front of the banner must still hold the fill pattern, and so must the ten bytes
  // behind its read limit.
  EXPECT_TRUE(all_untouched(std::span(*m.game->memory.script_and_window).first(BANNER_AREA_OFFSET)));
  EXPECT_TRUE(
      all_untouched(std::span(*m.game->memory.script_and_window).subspan(BANNER_AREA_OFFSET + BANNER_READ_LIMIT, 10)));
  load_level_script(*m.game);
  EXPECT_EQ(m.game->scene.script_length, 4'096U);
  EXPECT_TRUE(starts_with(area, banner, BANNER_READ_LIMIT));
}

TEST(AttractBanner, AMissingBannerLeavesWhatTheScriptBufferHeldThere) {
  DataFolder folder("banner-missing");
  Machine m(folder);
  fill_memory(*m.game);
  load_attract_banner(*m.game);
  EXPECT_TRUE(all_untouched(m.game->memory.banner_area()));
}

// A level's death scenes are its two files numbered one and two above it,
// with no carry: r28's second would be r2:, which no file can be named.
TEST(DeathScene, ReadsTheFilesNamedByTheRaisedDigitAndRestoresTheNames) {
  // The digit is raised as a character: 4 becomes 5 or 6 for level index 0 (r04), while 8 raised
  // by 2 becomes the colon that follows 9 in ASCII for level index 5 (r28).
  struct Case {
    std::uint8_t level;
    std::uint8_t variant;
    const char* files;  // the death scene's files without extension, or nullptr
  };
  DataFolder folder("death-names");
  // r30 and r20 are there to be missed: a loader that carried into the tens digit would find r30
  // for r28's second scene, and one that wrapped 8 + 2 round to 0 would find r20.
  for (const char* n : {"r05", "r06", "r29", "r30", "r20"}) {
    // Size and seed come from the characters of the name. For r05 the digit 5 is 53, so the stream
    // has 3,053 bytes and the script 253; r06 gets 3,054 and 254, and so the two scenes can be
    // told apart.
    folder.write(std::string(n) + ".rlc",
                 file_bytes(3'000 + static_cast<std::size_t>(n[2]), static_cast<std::uint8_t>(n[2])));
    folder.write(std::string(n) + ".gcl",
                 file_bytes(200 + static_cast<std::size_t>(n[2]), static_cast<std::uint8_t>(n[1])));
  }
  for (const Case c : {Case{0, 1, "r05"}, Case{0, 2, "r06"}, Case{5, 1, "r29"}, Case{5, 2, nullptr}}) {
    Machine m(folder);
    fill_memory(*m.game);
    m.game->session.level_index = c.level;
    // A nonzero length, so that the 0 expected when the files cannot be opened must come from the
    // loader. A missing level script, in contrast, keeps the old length.
    m.game->scene.script_length = 77;
    const auto script_name = m.game->memory.level_script_names[c.level];
    const auto stream_name = m.game->memory.level_stream_names[c.level];
    load_death_scene(*m.game, c.variant);
    const std::string what = std::to_string(c.level) + "/" + std::to_string(c.variant);
    // The names are edited in place in memory, so they must be put back even when the open fails;
    // otherwise the next load of this level would ask for the death scene's file.
    EXPECT_EQ(m.game->memory.level_script_names[c.level], script_name) << what;
    EXPECT_EQ(m.game->memory.level_stream_names[c.level], stream_name) << what;
    EXPECT_TRUE(m.game->scene.death_script) << what;
    if (c.files != nullptr) {
      const std::string n = c.files;
      const Bytes stream = file_bytes(3'000 + static_cast<std::size_t>(n[2]), static_cast<std::uint8_t>(n[2]));
      const Bytes script = file_bytes(200 + static_cast<std::size_t>(n[2]), static_cast<std::uint8_t>(n[1]));
      EXPECT_TRUE(starts_with(m.game->memory.death_block(), stream, stream.size())) << what;
      EXPECT_TRUE(starts_with(m.game->memory.script_buffer(), script, script.size())) << what;
      EXPECT_EQ(m.game->scene.script_length, script.size()) << what;
    } else {
      // r2:.rlc and r2:.gcl fail to open like missing files: the block is
      // unchanged, and the death scene has no script, so it ends at once.
      EXPECT_TRUE(all_untouched(m.game->memory.death_block())) << what;
      EXPECT_TRUE(all_untouched(m.game->memory.script_buffer())) << what;
      EXPECT_EQ(m.game->scene.script_length, 0U) << what;
    }
  }
}

TEST(DeathScene, StreamAndScriptAreReadUpTo65535Bytes) {
  DataFolder folder("death-limits");
  // Both files are longer than 65,535 bytes, so the limit ends both reads.
  const Bytes stream = file_bytes(70'000, 1);
  const Bytes script = file_bytes(70'000, 2);
  folder.write("r13.rlc", stream);
  folder.write("r13.gcl", script);
  Machine m(folder);
  fill_memory(*m.game);
  m.game->session.level_index = 1;
  load_death_scene(*m.game, 1);
  auto block = m.game->memory.death_block();
  EXPECT_TRUE(starts_with(block, stream, DEATH_READ_LIMIT));
  // The file's byte at this position is 85h, not the fill value, so one byte read too many would
  // be seen.
  EXPECT_EQ(block[DEATH_READ_LIMIT], UNTOUCHED);
  EXPECT_EQ(m.game->scene.script_length, DEATH_READ_LIMIT);
  // The script runs on from the script buffer into the window's first bytes.
  auto memory = std::span<std::uint8_t>(*m.game->memory.script_and_window);
  EXPECT_TRUE(starts_with(memory, script, DEATH_READ_LIMIT));
  // Here too the file differs from the fill: its byte at 65,535 is 92h.
  EXPECT_EQ(memory[DEATH_READ_LIMIT], UNTOUCHED);
}

TEST(TitleScreen, ShowsThePictureTenRowsLowerWithItsPaletteAndKeepsThePageRoles) {
  DataFolder folder("title");
  Bytes picture(anim::FRAME_BUFFER_SIZE);
  for (std::size_t p = 0; p < 4; ++p)
    for (std::size_t r = 0; r < anim::FB_ROWS; ++r)
      for (std::size_t c = 0; c < anim::FB_ROW_BYTES; ++c)
        picture[anim::fb_offset(p, r, c)] = static_cast<std::uint8_t>(p * 64 + r * 3 + c);
  folder.write("r00.img", picture);
  Machine m(folder);
  game::Game& g = *m.game;
  show_title_screen(g);
  // The page roles stay as they were although the picture is written to PAGE_1, and PAGE_1 is also
  // where the start address points below.
  EXPECT_EQ(g.display.front_page, display::PAGE_0);
  EXPECT_EQ(g.display.back_page, display::PAGE_1);
  EXPECT_EQ(g.display.view_offset, 0);
  for (int plane = 0; plane < 4; ++plane) {
    // First, second and last row, each with its first and last byte column. The last one is byte
    // 199 * 40 + 39 = 7,999 of the page.
    for (int row : {0, 1, 199}) {
      for (int column : {0, 39}) {
        auto at = static_cast<std::uint16_t>(display::PAGE_1 + row * 40 + column);
        // Screen row 0, column 0 shows picture row 30, byte 2 of the same plane, and row 199,
        // column 39 shows row 229, byte 41. In plane 0 these hold 92 and 216, so a picture placed
        // ten rows off would not match.
        EXPECT_EQ(m.pc.plane(plane)[at],
                  picture[anim::fb_offset(static_cast<std::size_t>(plane), 30 + static_cast<std::size_t>(row),
                                          2 + static_cast<std::size_t>(column))])
            << "plane " << plane << " row " << row << " column " << column;
      }
    }
  }
  EXPECT_EQ(m.pc.palette_registers(), TITLE_PALETTE);
  // The start address takes effect at a vertical retrace, so one has to pass before the latched
  // value is read.
  display::wait_retrace(g);
  EXPECT_EQ(m.pc.latched_start_address(), display::PAGE_1) << "the title is on the visible page";
  // The picture is in draw_buffer.
  EXPECT_TRUE(std::equal(picture.begin(), picture.end(), g.decoder.buffers.draw->begin()));
}

TEST(EndingStream, IsReadIntoTheEndingAreaUpToItsLimit) {
  DataFolder folder("ending");
  // Longer than ENDING_READ_LIMIT, so the limit rather than the end of the file stops the read.
  const Bytes ending = file_bytes(30'000, 6);
  folder.write("edb.6", ending);
  Machine m(folder);
  fill_memory(*m.game);
  load_ending_stream(*m.game);
  auto area = std::span<std::uint8_t>(m.game->memory.ending_area);
  EXPECT_TRUE(starts_with(area, ending, ENDING_READ_LIMIT));
  EXPECT_TRUE(all_untouched(area.subspan(ENDING_READ_LIMIT)));
}

}  // namespace
}  // namespace flipbook::assets
