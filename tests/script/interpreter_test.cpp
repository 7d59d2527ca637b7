// The scene loop, the move checks and the flow commands, on a Game over the
// virtual PC with a stream made by the project's encoder and scripts made by
// its assembler.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "anim/decoder.h"
#include "assets/stream_window.h"
#include "authoring/gcl_text.h"
#include "authoring/stream_encoder.h"
#include "game/game.h"
#include "input/keyboard.h"
#include "platform/host_folder_drive.h"
#include "script/flow_commands.h"
#include "script/move_checks.h"
#include "script/scene_loop.h"
#include "sound/tones.h"
#include "support/test_paths.h"

namespace flipbook::script {
namespace {

// Picture k: flat colour 1 + k % 15.
authoring::Picture flat(int k) {
  authoring::Picture p;
  p.palette = platform::DEFAULT_MODE_0D_PALETTE;
  std::fill(p.pixels.begin(), p.pixels.end(), static_cast<std::uint8_t>(1 + k % 15));
  return p;
}

// Picture k with a small square moved: after the first, a few hundred bytes.
authoring::Picture moved(int k) {
  authoring::Picture p = flat(0);
  for (int y = 50; y < 70; ++y)
    for (int x = 10 + 8 * k; x < 30 + 8 * k; ++x) p.set(static_cast<std::size_t>(x), static_cast<std::size_t>(y), 9);
  return p;
}

// A stream: a palette chunk and `frames` pictures, one presented chunk each;
// flat pictures are about 32 KB each, so that six fill the window.
std::vector<std::uint8_t> level_stream(int frames, bool small = false) {
  authoring::StreamEncoderOptions options;
  options.method = anim::FrameMethod::METHOD_CELLS_VERTICAL;
  options.pack = false;
  authoring::StreamEncoder encoder(options);
  for (int k = 0; k < frames; ++k) EXPECT_TRUE(encoder.add_picture(small ? moved(k) : flat(k)).ok);
  return encoder.bytes();
}

class Interpreter : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = test::scratch_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    write(dir / "r04.rlc", level_stream(12));
    drive = std::make_unique<platform::HostFolderDrive>(dir);
    pc.set_drive(2, drive.get());
    game = std::make_unique<game::Game>(pc);
    anim::build_decode_tables(game->decoder.tables);
    display::set_video_mode(*game);
    input::hook_keyboard(*game);
    sound::hook_timer(*game);
    game->session.attract_mode = false;
    ASSERT_TRUE(assets::load_stream_start(*game));
  }

  static void write(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  // Puts an assembled script in the script buffer and prepares it.
  void load_script(const std::string& text) {
    auto assembly = authoring::assemble_script(text);
    ASSERT_TRUE(assembly.ok()) << assembly.errors[0].message;
    auto buffer = game->memory.script_buffer();
    std::copy(assembly.bytes.begin(), assembly.bytes.end(), buffer.begin());
    game->scene.script_length = static_cast<std::uint32_t>(assembly.bytes.size());
    reset_script_cursor(*game);
    prepare_script(current_script(*game), game->scene.loop_counter);
    find_expected_move(*game);
  }

  std::filesystem::path dir;
  platform::Pc pc;
  std::unique_ptr<platform::HostFolderDrive> drive;
  std::unique_ptr<game::Game> game;
};

TEST_F(Interpreter, AScriptThatBeginsWithEndPlaysNothing) {
  load_script("END\n");
  EXPECT_EQ(scene_loop(*game), SceneOutcome::script_end);
  EXPECT_EQ(game->decoder.cursor.offset, 0u);
}

TEST_F(Interpreter, EscIsTestedBeforeTheEndAndATypedKeyBeforeEscInAttractMode) {
  load_script("END\n");
  game->keyboard.key_down[0x01] = 0xFF;
  EXPECT_EQ(scene_loop(*game), SceneOutcome::escape);
  game->session.attract_mode = true;
  game->keyboard.key_count = 1;
  EXPECT_EQ(scene_loop(*game), SceneOutcome::attract_key);
}

TEST_F(Interpreter, PicturesAreShownAtMostOncePerTick) {
  // Small pictures, which decode in much less than a tick.
  write(dir / "r12.rlc", level_stream(6, true));
  drive = std::make_unique<platform::HostFolderDrive>(dir);
  pc.set_drive(2, drive.get());
  game->session.level_index = 1;
  ASSERT_TRUE(assets::load_stream_start(*game));
  load_script("SHOW_NEXT_FRAME\nSHOW_NEXT_FRAME\nSHOW_NEXT_FRAME\nSHOW_NEXT_FRAME\nEND\n");
  class FlipTimes final : public platform::HostHooks {
   public:
    void on_port_write(std::uint16_t port, std::uint8_t value) override {
      if (port == 0x3D5 && (value == 0x1F || value == 0x00) && last_index == 0x0C) times.push_back(pc->clocks());
      if (port == 0x3D4) last_index = value;
    }
    platform::Pc* pc = nullptr;
    std::uint8_t last_index = 0;
    std::vector<std::uint64_t> times;
  } flips;
  flips.pc = &pc;
  pc.set_hooks(&flips);
  EXPECT_EQ(scene_loop(*game), SceneOutcome::script_end);
  pc.set_hooks(nullptr);
  // The palette chunk shows nothing; three pictures, never two in one tick
  // (the ticks come every 65,536 clocks from power-on).
  ASSERT_EQ(flips.times.size(), 3u);
  for (std::size_t i = 1; i < flips.times.size(); ++i) {
    EXPECT_GT(flips.times[i] / 65'536, flips.times[i - 1] / 65'536);
  }
  EXPECT_EQ(game->pc.palette_registers(), platform::DEFAULT_MODE_0D_PALETTE);
}

TEST_F(Interpreter, DecodeHiddenTakesAPaletteAndThePictureBehindItAndShowsNothing) {
  load_script("DECODE_HIDDEN\nEND\n");
  EXPECT_EQ(scene_loop(*game), SceneOutcome::script_end);
  EXPECT_FALSE(game->decoder.frame_ready);
  EXPECT_TRUE(game->display.palette_pending);
  // Both chunks were decoded: the cursor is on the second picture.
  auto header = anim::read_chunk_header(std::span(game->memory.window_storage()).subspan(22));
  EXPECT_EQ(game->decoder.cursor.offset, 22u + header.size);
}

TEST_F(Interpreter, AddScoreCountsOnlyInAGameAndWrapsModulo2To32) {
  load_script("ADD_SCORE 0xFFFFFFFF\nEND\n");
  game->session.score = 10;
  scene_loop(*game);
  EXPECT_EQ(game->session.score, 9u);
  reset_script_cursor(*game);
  game->session.attract_mode = true;
  scene_loop(*game);
  EXPECT_EQ(game->session.score, 9u);
}

TEST(MirrorMask, LeftAndRightChangePlacesTheRestStaysOrGoes) {
  struct Case {
    std::uint8_t in;
    std::uint8_t out;
  };
  const Case cases[] = {{0x01, 0x01}, {0x02, 0x08}, {0x04, 0x04}, {0x08, 0x02}, {0x10, 0x10},
                        {0x0A, 0x0A}, {0x11, 0x11}, {0x20, 0x00}, {0x80, 0x00}, {0x1B, 0x1B}};
  for (const auto& c : cases) EXPECT_EQ(mirror_mask(c.in), c.out) << int(c.in);
}

TEST_F(Interpreter, CheckMoveComparesTheWholeMaskMirroredWhenTheLevelIs) {
  struct Case {
    const char* expected;
    std::uint8_t mask;
    std::uint8_t mirror;
    bool autoplay;
    std::uint8_t input;
    bool jump;
  };
  const Case cases[] = {
      {"right", 0x08, 0x00, false, 0x08, true},    {"right", 0x08, 0xFF, false, 0x08, false},
      {"right", 0x08, 0xFF, false, 0x02, true},    {"up|fire", 0x11, 0x00, false, 0x11, true},
      {"up|fire", 0x11, 0x00, false, 0x01, false}, {"up", 0x01, 0x00, false, 0x03, false},
      {"none", 0x00, 0x00, false, 0x00, true},     {"none", 0x00, 0x00, true, 0x01, true},
      {"any", 0x20, 0x00, false, 0x00, false},     {"any", 0x20, 0x00, false, 0x04, true},
      {"any", 0x20, 0x00, true, 0x04, false},      {"any", 0x20, 0xFF, false, 0x02, true},
  };
  for (const auto& c : cases) {
    load_script(std::string("CHECK_MOVE ") + c.expected + " -> hit\nEND\nNOP\nhit:\nCHECK_MOVE down -> hit\nEND\n");
    game->decoder.mirror_flag = c.mirror;
    game->moves.autoplay = c.autoplay;
    game->moves.input_mask = c.input;
    execute_record(*game);
    game->scene.script_cursor = static_cast<std::uint16_t>(game->scene.script_cursor + RECORD_SIZE);
    EXPECT_EQ(game->scene.script_cursor, c.jump ? 30 : 10) << c.expected << " input " << int(c.input);
    EXPECT_EQ(game->moves.input_mask, 0);
    // The lookahead starts at the record before the target (a jump) or at
    // the check itself (no jump); ANY_INPUT mirrored reads as 00h.
    std::uint8_t own = c.mirror != 0 ? mirror_mask(c.mask) : c.mask;
    EXPECT_EQ(game->moves.expected_move, c.jump ? 0x04 : own) << c.expected;
  }
}

TEST_F(Interpreter, LoopsJumpTheirCountOnceAndGotoUnlessCountReadsTheSharedCounter) {
  load_script(
      "top:\n"
      "  ADD_SCORE 1\n"
      "  LOOP 3 -> top\n"
      "  GOTO_UNLESS_COUNT 3 -> bad\n"
      "  ADD_SCORE 100\n"
      "  LOOP 2 -> top\n"
      "  END\n"
      "bad:\n"
      "  ADD_SCORE 100000\n"
      "  END\n");
  game->session.score = 0;
  EXPECT_EQ(scene_loop(*game), SceneOutcome::script_end);
  // The first loop jumps 3 times (4 passes of top); the second sends the
  // script back twice, where the first loop now falls through at once and
  // the count is no longer 3.
  EXPECT_EQ(game->scene.loop_counter, 4);
  EXPECT_EQ(game->session.score, 4u + 100 + 1 + 100000);
}

TEST_F(Interpreter, AGotoBackToAShownFrameSeeksTheStreamThereAndAGotoToACompactionPassesOverIt) {
  load_script(
      "  SHOW_NEXT_FRAME\n"  // palette, at stream offset 0: stored as none
      "again:\n"
      "  SHOW_NEXT_FRAME\n"
      "  SHOW_NEXT_FRAME\n"
      "  GOTO_UNLESS_COUNT 1 -> once\n"
      "  END\n"
      "once:\n"
      "  LOOP 1 -> compact\n"
      "  END\n"
      "compact:\n"
      "  COMPACT_WINDOW\n"
      "  GOTO -> again\n");
  EXPECT_EQ(scene_loop(*game), SceneOutcome::script_end);
  // The jump to the compaction record went on with the GOTO behind it
  // without compacting; the GOTO took the stream back to the first picture,
  // which was shown a second time.
  EXPECT_EQ(game->window.base_offset, 0u);
  auto script = current_script(*game);
  EXPECT_EQ(read_le32(record_at(script, 10), FRAME_POSITION_OFFSET), 22u);
  EXPECT_EQ(read_le32(record_at(script, 0), FRAME_POSITION_OFFSET), 0u);
}

TEST_F(Interpreter, SkipFramesOfZeroRewindsAndOtherwiseWalksTheHeaders) {
  load_script("SKIP_FRAMES 3\nEND\n");
  scene_loop(*game);
  std::uint32_t after_three = game->decoder.cursor.offset;
  EXPECT_GT(after_three, 22u);
  load_script("SKIP_FRAMES 0\nEND\n");
  scene_loop(*game);
  EXPECT_EQ(game->decoder.cursor.offset, 0u);
  EXPECT_EQ(game->window.base_offset, 0u);
}

TEST_F(Interpreter, SkipFramesOfZeroAfterARefillReloadsTheStreamStart) {
  // Twelve 32 KB pictures do not fit the window: skipping them all refills.
  load_script("SKIP_FRAMES 10\nEND\n");
  scene_loop(*game);
  ASSERT_NE(game->window.base_offset, 0u);
  load_script("SKIP_FRAMES 0\nEND\n");
  scene_loop(*game);
  EXPECT_EQ(game->window.base_offset, 0u);
  EXPECT_EQ(game->decoder.cursor.offset, 0u);
  EXPECT_EQ(game->memory.window_storage()[4], anim::PALETTE_MARK);
}

TEST_F(Interpreter, TheHeroAnimationPlaysUnmirroredAndTheSceneGoesOnWhereItWas) {
  // The hero animation: three pictures, the last marked CHUNK_LAST.
  authoring::StreamEncoder hero;
  for (int k = 0; k < 3; ++k) ASSERT_TRUE(hero.add_picture(moved(k)).ok);
  hero.mark_last_chunk();
  ASSERT_LE(hero.bytes().size(), game->memory.hero_area.size());
  std::copy(hero.bytes().begin(), hero.bytes().end(), game->memory.hero_area.begin());
  load_script("SHOW_NEXT_FRAME\nPLAY_HERO_ANIMATION\nSHOW_NEXT_FRAME\nEND\n");
  game->decoder.mirror_flag = 0xFF;
  EXPECT_EQ(scene_loop(*game), SceneOutcome::script_end);
  EXPECT_EQ(game->decoder.mirror_flag, 0xFF);
  // The scene's stream went on with its first picture after the palette.
  EXPECT_EQ(read_le32(record_at(current_script(*game), 20), FRAME_POSITION_OFFSET), 22u);

  // In attract mode with a key waiting it returns at once.
  load_script("PLAY_HERO_ANIMATION\nEND\n");
  game->session.attract_mode = true;
  game->keyboard.key_count = 1;
  auto cursor = game->decoder.cursor.offset;
  execute_record(*game);
  EXPECT_EQ(game->decoder.cursor.offset, cursor);
  EXPECT_FALSE(game->decoder.frame_ready);
}

TEST_F(Interpreter, MirrorOffAndOnActOnlyInAMirroredLevelToggleMirrorInEvery) {
  load_script("MIRROR_OFF\nEND\n");
  game->sequence.current_sequence_byte = 0x07;  // played as stored
  game->decoder.mirror_flag = 0xFF;
  execute_record(*game);
  EXPECT_EQ(game->decoder.mirror_flag, 0xFF);
  game->sequence.current_sequence_byte = 0x06;  // played mirrored
  execute_record(*game);
  EXPECT_EQ(game->decoder.mirror_flag, 0x00);
  load_script("MIRROR_ON\nEND\n");
  execute_record(*game);
  EXPECT_EQ(game->decoder.mirror_flag, 0xFF);
  load_script("TOGGLE_MIRROR\nCHECK_MOVE left -> 0\nEND\n");
  game->sequence.current_sequence_byte = 0x07;
  execute_record(*game);
  EXPECT_EQ(game->decoder.mirror_flag, 0x00);
  EXPECT_EQ(game->moves.expected_move, 0x02);
}

}  // namespace
}  // namespace flipbook::script

namespace flipbook::script {
namespace {

// A stream that ends with an end record, and a script asking for more frames.
TEST(EndRecord, TheDecoderAndTheSkipStayOnIt) {
  auto dir = test::scratch_dir("end_record");
  authoring::StreamEncoderOptions options;
  options.method = anim::FrameMethod::METHOD_CELLS_VERTICAL;
  options.pack = false;
  authoring::StreamEncoder encoder(options);
  ASSERT_TRUE(encoder.add_picture(flat(2)).ok);
  encoder.append_end_record();
  {
    std::ofstream out(dir / "r04.rlc", std::ios::binary);
    out.write(reinterpret_cast<const char*>(encoder.bytes().data()),
              static_cast<std::streamsize>(encoder.bytes().size()));
  }
  platform::HostFolderDrive drive(dir);
  platform::Pc pc;
  pc.set_drive(2, &drive);
  auto game = std::make_unique<game::Game>(pc);
  anim::build_decode_tables(game->decoder.tables);
  display::set_video_mode(*game);
  game->session.attract_mode = false;
  ASSERT_TRUE(assets::load_stream_start(*game));
  anim::decode_next_frame(*game);  // the palette
  anim::decode_next_frame(*game);  // the picture
  const std::uint32_t end = game->decoder.cursor.offset;
  EXPECT_EQ(end, encoder.bytes().size() - 4);
  game->decoder.frame_ready = false;
  for (int i = 0; i < 3; ++i) anim::decode_next_frame(*game);
  EXPECT_EQ(game->decoder.cursor.offset, end);
  EXPECT_FALSE(game->decoder.frame_ready);
  skip_chunk(*game);
  EXPECT_EQ(game->decoder.cursor.offset, end);
}

}  // namespace
}  // namespace flipbook::script
