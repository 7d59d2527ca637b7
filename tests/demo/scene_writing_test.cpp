// The stream writer, the script writer and the playback check on small
// scenes made for each fault they must catch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "authoring/demo/demo_stream.h"
#include "authoring/demo/image.h"
#include "authoring/demo/playback_check.h"
#include "authoring/demo/script_writer.h"
#include "authoring/gcl_text.h"
#include "authoring/stream_reader.h"

namespace flipbook::authoring::demo {
namespace {

// A picture: a field with a block at `x` (a sprite that moves).
Picture block_at(int x, std::uint8_t colour = 12, std::uint8_t field = 7) {
  Image image(320, 200, field);
  fill_rect(image, x, 80, 24, 30, colour);
  return to_picture(image, platform::DEFAULT_MODE_0D_PALETTE);
}

std::vector<std::uint8_t> assembled(const ScriptWriter& script) {
  const ScriptAssembly assembly = assemble_script(script.text());
  EXPECT_TRUE(assembly.ok()) << script.text();
  return assembly.bytes;
}

PlaybackReport play(SceneWriter& scene, bool mirrored = false) {
  PlaybackSetup setup;
  setup.mirrored = mirrored;
  return check_playback(assembled(scene.script()), scene.stream().bytes(), scene.stream().chunks(), setup);
}

std::string first_error(const PlaybackReport& report) {
  return report.errors.empty() ? std::string() : report.errors.front();
}

TEST(DemoStream, AFrameCannotBeBuiltFromBuffersNothingFilled) {
  DemoStream stream("test", StreamStart::nothing_known);
  stream.frame(block_at(10));
  EXPECT_FALSE(stream.ok());
  DemoStream independent("test", StreamStart::nothing_known);
  FrameOptions options;
  options.independent = true;
  independent.frame(block_at(10), options);
  EXPECT_TRUE(independent.ok()) << independent.errors().front();
}

TEST(DemoStream, ReplayFindsAChunkThatDependsOnWhatCameBefore) {
  // Frames 1 and 2 are deltas of the frame before; playing frame 2 again
  // after frame 3 shows another picture than the first time.
  DemoStream stream("test", StreamStart::nothing_known);
  FrameOptions first;
  first.independent = true;
  stream.frame(block_at(10), first);
  stream.frame(block_at(30));
  const std::size_t second = stream.chunk_count() - 1;
  stream.frame(block_at(50));
  ASSERT_TRUE(stream.ok());
  stream.replay(second, 1);
  EXPECT_FALSE(stream.ok());

  // An independent frame plays back alike from anywhere.
  DemoStream fine("test", StreamStart::nothing_known);
  fine.frame(block_at(10), first);
  const std::size_t independent = fine.chunk_count() - 1;
  fine.frame(block_at(30));
  fine.frame(block_at(50));
  fine.replay(independent, 1);
  EXPECT_TRUE(fine.ok()) << fine.errors().front();
}

TEST(DemoStream, RestoreBuildsTheOtherWayFromTheSameState) {
  DemoStream stream("test", StreamStart::nothing_known);
  FrameOptions first;
  first.independent = true;
  stream.frame(block_at(10), first);
  const auto at_branch = stream.snapshot();
  const std::size_t branch = stream.chunk_count();
  stream.frame(block_at(200, 4));  // the way that is skipped
  stream.restore(at_branch);
  stream.frame(block_at(20));
  ASSERT_TRUE(stream.ok());
  ASSERT_EQ(stream.chunk_count(), branch + 2);
  // Decoded as the game does with the chunk of the other way skipped, the
  // last frame is right.
  const std::vector<DemoChunk>& chunks = stream.chunks();
  const auto begin = stream.bytes().begin();
  std::vector<std::uint8_t> skipped(begin, begin + static_cast<std::ptrdiff_t>(chunks[branch].offset));
  skipped.insert(skipped.end(), begin + static_cast<std::ptrdiff_t>(chunks[branch + 1].offset), stream.bytes().end());
  Picture last;
  std::string error;
  DecodeCallbacks callbacks;
  callbacks.on_frame = [&](std::size_t, const anim::FrameBuffer& frame, const platform::Palette& palette) {
    last = picture_from_view(frame, palette);
  };
  ASSERT_TRUE(decode_stream(skipped, false, callbacks, error)) << error;
  EXPECT_EQ(last.pixels, block_at(20).pixels);
}

TEST(ScriptWriter, RunsOfFramesBecomeOneRecordLoopsExceptWhereTheScriptComesBack) {
  ScriptWriter script(false);
  script.frames(10);
  script.command("CLEAR_INPUT");
  script.begin_replayed();
  script.frames(5);
  script.end_replayed();
  script.command("GOTO_UNLESS_COUNT {jumps} -> done");
  script.label("done");
  script.command("END");
  const std::string text = script.text();
  EXPECT_NE(text.find("LOOP 9 -> run1"), std::string::npos) << text;
  EXPECT_NE(text.find("GOTO_UNLESS_COUNT 9 -> done"), std::string::npos) << text;
  // 3 records for the ten frames, 5 for the stretch played again, 3 more.
  EXPECT_EQ(script.record_count(), 3U + 1U + 5U + 2U);
  const ScriptAssembly assembly = assemble_script(text);
  EXPECT_TRUE(assembly.ok());
}

TEST(ScriptWriter, ADeathSceneScriptGetsAFirstRecordThatIsNeverRun) {
  ScriptWriter script(true);
  script.command("END");
  const std::vector<std::uint8_t> bytes = assembled(script);
  ASSERT_EQ(bytes.size(), 20U);
  EXPECT_EQ(bytes[0], 0x20);  // a NOP
}

// A small level: a background, frames, a decision with its mishap, an end.
void write_small_level(SceneWriter& scene, int frames_before_check) {
  DemoStream& stream = scene.stream();
  ScriptWriter& script = scene.script();
  Image background(320, 200, 7);
  scene.reveal(to_picture(background, platform::DEFAULT_MODE_0D_PALETTE), false);
  scene.present(S0_M2);
  for (int i = 0; i < 6; ++i) scene.frame(block_at(10 + i * 10));
  script.command("CLEAR_INPUT");
  for (int i = 0; i < frames_before_check; ++i) scene.frame(block_at(70 + i * 10));
  script.command("CHECK_MOVE up -> ok");
  const auto snapshot = stream.snapshot();
  script.begin_side_path();
  scene.frame(block_at(200, 4));
  script.command("LOSE_LIFE");
  script.end_side_path();
  stream.restore(snapshot);
  script.label("ok");
  script.command("SKIP_FRAMES 1");
  script.command("ADD_SCORE 100");
  scene.frame(block_at(150));
  script.command("PLAY_HERO_ANIMATION");
  script.command("END");
}

TEST(PlaybackCheck, AWellMadeLevelPlaysEveryWay) {
  SceneWriter scene("test", StreamStart::background_cleared, false);
  write_small_level(scene, 4);
  ASSERT_TRUE(scene.stream().ok());
  for (const bool mirrored : {false, true}) {
    const PlaybackReport report = play(scene, mirrored);
    EXPECT_TRUE(report.errors.empty()) << first_error(report);
    ASSERT_EQ(report.decisions.size(), 1U);
    EXPECT_EQ(report.decisions[0].expected, 0x01);
    EXPECT_EQ(report.decisions[0].window_frames, 4U);
    EXPECT_EQ(report.score, 100U);
    EXPECT_EQ(report.ways_checked, 2U);  // the perfect way and the mishap
    EXPECT_TRUE(report.reaches_end);
    EXPECT_EQ(report.reveals_of_full_pictures, 1U);
  }
}

TEST(PlaybackCheck, FindsAScriptOutOfStepWithItsStream) {
  SceneWriter scene("test", StreamStart::background_cleared, false);
  write_small_level(scene, 4);
  // One frame command too many before the check: every picture after it is
  // the wrong one.
  std::string text = scene.script().text();
  const std::size_t at = text.find("    CLEAR_INPUT");
  ASSERT_NE(at, std::string::npos);
  text.insert(at, "    SHOW_NEXT_FRAME\n");
  const ScriptAssembly assembly = assemble_script(text);
  ASSERT_TRUE(assembly.ok());
  const PlaybackReport report =
      check_playback(assembly.bytes, scene.stream().bytes(), scene.stream().chunks(), PlaybackSetup{});
  EXPECT_FALSE(report.errors.empty());
}

TEST(PlaybackCheck, FindsAMishapThatDoesNotLoseALife) {
  SceneWriter scene("test", StreamStart::background_cleared, false);
  write_small_level(scene, 4);
  std::string text = scene.script().text();
  const std::size_t at = text.find("LOSE_LIFE");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 9, "NOP");
  const ScriptAssembly assembly = assemble_script(text);
  ASSERT_TRUE(assembly.ok());
  const PlaybackReport report =
      check_playback(assembly.bytes, scene.stream().bytes(), scene.stream().chunks(), PlaybackSetup{});
  ASSERT_FALSE(report.errors.empty());
  EXPECT_NE(first_error(report).find("misses the check"), std::string::npos) << first_error(report);
}

TEST(PlaybackCheck, FindsAFrameThatReliesOnABufferTheGameNeverFilled) {
  // Built as if the background were known at the start of a death scene,
  // where it is not: the check starts from scrambled buffers. The frame
  // writes only the block over what it takes for a cleared background.
  SceneWriter scene("test", StreamStart::background_cleared, true);
  scene.frame(block_at(10, 12, 0));
  scene.command("END");
  PlaybackSetup setup;
  setup.kind = ScriptKind::death_scene;
  const PlaybackReport report =
      check_playback(assembled(scene.script()), scene.stream().bytes(), scene.stream().chunks(), setup);
  EXPECT_FALSE(report.errors.empty());
}

TEST(PlaybackCheck, AReloadingSeekMustLandInThePartFileBeingRead) {
  // A loop back to a frame far behind the window, in a stream cut in two:
  // the reload opens the second part, which does not hold the target.
  SceneWriter scene("test", StreamStart::background_cleared, false);
  DemoStream& stream = scene.stream();
  ScriptWriter& script = scene.script();
  Image field(320, 200, 7);
  scene.reveal(to_picture(field, platform::DEFAULT_MODE_0D_PALETTE), false);
  script.label("again");
  script.begin_replayed();
  const std::size_t first = stream.chunk_count();
  scene.present(S0_M2);
  // Noisy frames, so that the stream outgrows the window.
  Rng rng(7);
  for (int i = 0; i < 14; ++i) {
    Image noise(320, 200, 0);
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) noise.put(x, y, static_cast<std::uint8_t>(rng.next() % 11));
    }
    FrameOptions raw;
    raw.pack = false;
    scene.frame(to_picture(noise, platform::DEFAULT_MODE_0D_PALETTE), raw);
  }
  script.end_replayed();
  script.command("LOOP 1 -> again");
  stream.replay(first, stream.chunk_count() - first);
  script.command("END");
  ASSERT_GT(stream.bytes().size(), STREAM_WINDOW_SIZE + 40'000);
  const std::vector<std::uint8_t> bytes = assembled(script);
  PlaybackSetup whole;
  EXPECT_TRUE(check_playback(bytes, stream.bytes(), stream.chunks(), whole).errors.empty());
  PlaybackSetup split;
  split.part_starts = {static_cast<std::uint32_t>(STREAM_WINDOW_SIZE + 20'000)};
  const PlaybackReport report = check_playback(bytes, stream.bytes(), stream.chunks(), split);
  ASSERT_FALSE(report.errors.empty());
  EXPECT_NE(first_error(report).find("outside the part file"), std::string::npos) << first_error(report);
}

}  // namespace
}  // namespace flipbook::authoring::demo
