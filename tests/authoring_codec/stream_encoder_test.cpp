// The stream encoder: a stream made from pictures, decoded chunk by chunk
// from zeroed buffers as the game decodes it, presents exactly those
// pictures with their palettes, in normal and mirrored form.
#include "authoring/stream_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "anim/chunk.h"
#include "authoring/frame_encoders.h"
#include "authoring/picture.h"
#include "authoring/stream_reader.h"
#include "authoring_codec/codec_test_support.h"

namespace flipbook::authoring {
namespace {

using anim::FrameMethod;

// A sprite crossing the scene, then a cut to a different picture with a new
// palette, then the first scene again.
std::vector<Picture> animation() {
  std::vector<Picture> pictures;
  // The sprite moves 9 pixels right and 3 down each time, from (30, 40) to (57, 49); the picture
  // after the cut continues at (66, 52).
  for (int k = 0; k < 4; ++k) pictures.push_back(test::scene_picture(30 + 9 * k, 40 + 3 * k));
  Picture cut = test::scene_picture(200, 150, 3);
  for (std::size_t y = 0; y < PICTURE_HEIGHT; ++y) {
    for (std::size_t x = 0; x < PICTURE_WIDTH; ++x) {
      // Inverts the colours in every other 16x16 square, 3 becoming 12 for example. Since 15 - c
      // stays within 0 to 15, the result still fits four planes.
      if ((x / 16 + y / 16) % 2 == 0) cut.set(x, y, static_cast<std::uint8_t>(15 - cut.at(x, y)));
    }
  }
  cut.palette[3] = 0x3F;
  cut.palette[7] = 0x2A;
  pictures.push_back(cut);
  pictures.push_back(test::scene_picture(66, 52));
  return pictures;
}

// Decodes the stream twice, normal and mirrored. The frame counts are asserted before the loop
// because it indexes both lists by picture number; a failed ASSERT leaves only this helper, not
// the calling test.
void expect_frames(const std::vector<std::uint8_t>& stream, const std::vector<Picture>& pictures) {
  const auto frames = test::decode_all(stream, false);
  ASSERT_EQ(frames.size(), pictures.size());
  const auto mirrored_frames = test::decode_all(stream, true);
  ASSERT_EQ(mirrored_frames.size(), pictures.size());
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    EXPECT_EQ(picture_from_view(frames[i].buffer, frames[i].palette), pictures[i]);
    // Mirrored, the ViewWindow shows the mirror image of the normal picture.
    const Picture normal = picture_from_view(frames[i].buffer, frames[i].palette);
    // The mirrored buffer is read in the same way as the normal one, so column x must equal column
    // PICTURE_WIDTH - 1 - x of the normal picture.
    const Picture mirror = picture_from_view(mirrored_frames[i].buffer, mirrored_frames[i].palette);
    bool mirror_matches = true;
    // The flag ends the search after the first row that differs, so a bad frame gives one failure
    // and not one for each pixel.
    for (std::size_t y = 0; y < PICTURE_HEIGHT && mirror_matches; ++y) {
      for (std::size_t x = 0; x < PICTURE_WIDTH; ++x) {
        if (mirror.at(x, y) != normal.at(PICTURE_WIDTH - 1 - x, y)) mirror_matches = false;
      }
    }
    EXPECT_TRUE(mirror_matches);
  }
}

std::size_t count_role(const StreamEncoder& encoder, ChunkRole role) {
  const auto& chunks = encoder.chunks();
  return static_cast<std::size_t>(
      std::count_if(chunks.begin(), chunks.end(), [role](const EncodedChunk& c) { return c.role == role; }));
}

TEST(StreamEncoder, PicturesComeBackExactly) {
  const auto pictures = animation();
  StreamEncoder encoder;
  std::vector<std::size_t> cost;
  for (const auto& picture : pictures) {
    const std::size_t before = encoder.bytes().size();
    ASSERT_TRUE(encoder.add_picture(picture).ok);
    // The growth of the stream for this picture, headers and any palette chunk included.
    cost.push_back(encoder.bytes().size() - before);
  }
  expect_frames(encoder.bytes(), pictures);
  // A palette chunk before the first picture, one at the cut and one back.
  EXPECT_EQ(count_role(encoder, ChunkRole::palette), 3U);
  // A small step of the sprite costs less as a change than its picture would
  // cost from scratch.
  StreamEncoderOptions options;
  // Starting from the right palette keeps a palette chunk out of the lone stream, so its size is
  // that of the picture alone. cost[2] has none either, as the palette did not change before the
  // cut.
  options.initial_palette = pictures[2].palette;
  StreamEncoder alone(options);
  ASSERT_TRUE(alone.add_picture(pictures[2]).ok);
  // The factor of two asks for a change under half the size of the full picture.
  EXPECT_LT(cost[2] * 2, alone.bytes().size());
}

TEST(StreamEncoder, UnchangedPictureCostsAnEmptyChangeAndKnownPaletteWritesNone) {
  StreamEncoderOptions options;
  options.initial_palette = platform::DEFAULT_MODE_0D_PALETTE;
  StreamEncoder encoder(options);
  const Picture picture = test::scene_picture(10, 10);
  ASSERT_TRUE(encoder.add_picture(picture).ok);
  const std::size_t before = encoder.bytes().size();
  ASSERT_TRUE(encoder.add_picture(picture).ok);
  // Header, METHOD_CELLS_VERTICAL and CELL_END.
  EXPECT_EQ(encoder.bytes().size() - before, 6U);
  EXPECT_EQ(count_role(encoder, ChunkRole::palette), 0U);
  // The empty change still counts as a frame: the same picture must be presented twice.
  expect_frames(encoder.bytes(), {picture, picture});
}

class ForcedMethod : public testing::TestWithParam<FrameMethod> {};

TEST_P(ForcedMethod, EveryPictureUsesIt) {
  const FrameMethod method = GetParam();
  std::vector<Picture> pictures;
  for (int k = 0; k < 3; ++k) pictures.push_back(test::scene_picture(100 + 20 * k, 90 - 10 * k));
  for (const bool pack : {true, false}) {
    SCOPED_TRACE(pack ? "packed" : "unpacked");
    StreamEncoderOptions options;
    options.method = method;
    options.pack = pack;
    StreamEncoder encoder(options);
    for (const auto& picture : pictures) ASSERT_TRUE(encoder.add_picture(picture).ok);
    expect_frames(encoder.bytes(), pictures);
    for (const auto& chunk : encoder.chunks()) {
      // Palette chunks are passed over, since the forced method concerns only chunks that draw.
      if (chunk.role == ChunkRole::frame || chunk.role == ChunkRole::picture) {
        EXPECT_EQ(chunk.method, static_cast<std::uint8_t>(method));
      }
      // Only this direction is checked: with packing allowed, a chunk may still be stored
      // unpacked.
      if (!pack) {
        EXPECT_FALSE(chunk.packed);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllMethods, ForcedMethod, testing::ValuesIn(ALL_FRAME_METHODS),
                         [](const testing::TestParamInfo<FrameMethod>& info) {
                           // GoogleTest accepts only letters, digits and underscores here, so the
                           // method names must keep to those and differ from one another.
                           return std::string(anim::method_name(static_cast<std::uint8_t>(info.param)));
                         });

TEST(StreamEncoder, MaskedSpriteOverABackground) {
  const Picture background = test::scene_picture(-100, -100);  // no sprite
  std::vector<Picture> pictures;
  for (int k = 0; k < 3; ++k) pictures.push_back(test::scene_picture(150 + 7 * k, 100 + 5 * k));
  StreamEncoderOptions options;
  options.method = FrameMethod::METHOD_CELLS_MASKED;
  StreamEncoder encoder(options);
  // The background has to go in before the pictures, because the masked frames draw the sprite
  // over it.
  ASSERT_TRUE(encoder.add_background(background).ok);
  for (const auto& picture : pictures) ASSERT_TRUE(encoder.add_picture(picture).ok);
  // Three frames are expected for four added pictures: the background is decoded but not
  // presented.
  expect_frames(encoder.bytes(), pictures);
  // The expected background is drawn into a zeroed buffer and compared with the encoder's own
  // copy, which shows that the masked frames left it untouched.
  EXPECT_TRUE(view_windows_equal(*encoder.buffers().background, [&] {
    anim::FrameBuffer b{};
    draw_picture_into_view(background, b);
    return b;
  }()));
  // The sprite is small: each masked frame costs far less than the background.
  for (const auto& chunk : encoder.chunks()) {
    // The background has the role of a picture, so the size limit applies to the masked frames
    // alone.
    if (chunk.role == ChunkRole::frame) {
      EXPECT_LT(chunk.size, 1500U);
    }
  }
}

TEST(StreamEncoder, BackgroundIsBuiltWithoutPresenting) {
  StreamEncoder encoder;
  ASSERT_TRUE(encoder.add_background(test::scene_picture(0, 0)).ok);
  EXPECT_TRUE(test::decode_all(encoder.bytes(), false).empty());
  EXPECT_EQ(count_role(encoder, ChunkRole::picture), 1U);
}

TEST(StreamEncoder, RawChunksEndRecordAndLastMark) {
  StreamEncoder encoder;
  const Picture first = test::scene_picture(20, 20);
  ASSERT_TRUE(encoder.add_picture(first).ok);
  // A raw chunk that redraws one cell of the previous frame.
  const std::vector<std::uint8_t> raw = {0x09, 0x00, 0x00, 0x0C, 0x82, 0x10, 0x30, 0xFF, 0x00, 0xFF, 0x00, 0xAC};
  ASSERT_TRUE(encoder.append_raw_chunk(raw).ok);
  Picture second = first;
  // The picture begins 16 pixels right and 20 rows down in the buffer: 16 * 8 - 16 = 112 and 48 -
  // 20 = 28.
  for (std::size_t x = 0; x < 8; ++x) {
    // Column 16 of the buffer is x 112-119 of the picture; row 48 is y 28.
    second.set(112 + x, 28, 5);
  }
  const Picture third = test::scene_picture(28, 24);
  // The encoder must have taken the raw chunk into its own buffers: a change worked out from the
  // state before it could leave the redrawn cell standing in this picture.
  ASSERT_TRUE(encoder.add_picture(third).ok);
  encoder.append_end_record();
  // The end record is already in place, yet the mark belongs on the chunk before it, as the scan
  // below confirms.
  ASSERT_TRUE(encoder.mark_last_chunk());
  expect_frames(encoder.bytes(), {first, second, third});

  const StreamScan scan = scan_stream(encoder.bytes());
  ASSERT_TRUE(scan.ok);
  // Guards the size() - 2 below, which would wrap round on a shorter list.
  ASSERT_GE(scan.chunks.size(), 2U);
  EXPECT_TRUE(scan.chunks.back().end_record);
  const auto& last = scan.chunks[scan.chunks.size() - 2];
  EXPECT_NE(last.header.flags & anim::CHUNK_LAST, 0);
  // Written as i + 2 < size so that nothing is subtracted from an unsigned size; it stops just
  // short of the marked chunk.
  for (std::size_t i = 0; i + 2 < scan.chunks.size(); ++i) {
    EXPECT_EQ(scan.chunks[i].header.flags & anim::CHUNK_LAST, 0);
  }

  // Refused raw chunks leave the stream as it was.
  const std::size_t size = encoder.bytes().size();
  // The size field agrees with the six bytes, but 99h stands where the method byte goes.
  EXPECT_FALSE(encoder.append_raw_chunk(std::vector<std::uint8_t>{0x00, 0x00, 0x00, 0x06, 0x99, 0x00}).ok);
  // The header claims 9 bytes and only 5 are there.
  EXPECT_FALSE(encoder.append_raw_chunk(std::vector<std::uint8_t>{0x00, 0x00, 0x00, 0x09, 0x82}).ok);
  EXPECT_FALSE(encoder.append_raw_chunk(std::vector<std::uint8_t>{0x00, 0xFF, 0x00, 0x05, 0x82}).ok);
  EXPECT_EQ(encoder.bytes().size(), size);

  // So are pictures whose indices do not fit four planes.
  Picture bad = first;
  // 16 needs a fifth bit, and four planes hold only 0 to 15.
  bad.set(3, 4, 16);
  const EncodeStatus refused = encoder.add_picture(bad);
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.error.find("pixel (3, 4)"), std::string::npos) << refused.error;
  EXPECT_EQ(encoder.bytes().size(), size);
}

TEST(MakeChunk, PackedChunkWithTailDecodesLikeTheUnpackedOne) {
  // A compressible start and an incompressible end: the end goes into the tail.
  std::mt19937 rng(4);
  // The body starts with the method byte; make_chunk puts the header in front of it.
  std::vector<std::uint8_t> body = {static_cast<std::uint8_t>(FrameMethod::METHOD_CELLS_VERTICAL)};
  // Each cell is a column, a row and four plane bytes. Only the row differs among these 200, so
  // the 1200 bytes pack well.
  for (std::size_t row = 0; row < 200; ++row) {
    body.insert(body.end(), {0x05, static_cast<std::uint8_t>(row), 0x11, 0x22, 0x33, 0x44});
  }
  // Another 60 cells with random plane bytes: 240 of these 360 bytes offer the packer almost
  // nothing to copy.
  for (std::size_t row = 0; row < 60; ++row) {
    body.insert(body.end(), {0x09, static_cast<std::uint8_t>(row)});
    for (int k = 0; k < 4; ++k) body.push_back(static_cast<std::uint8_t>(rng()));
  }
  body.push_back(anim::CELL_END);
  const auto chunk = make_chunk(COMPOSE_CHANGE_PREVIOUS, body, true);
  const StreamScan scan = scan_stream(chunk);
  ASSERT_TRUE(scan.ok);
  ASSERT_EQ(scan.chunks.size(), 1U);
  const ChunkSummary summary = summarize_chunk(scan.chunks[0]);
  EXPECT_TRUE(summary.packed);
  EXPECT_GT(summary.tail_size, 0U);
  EXPECT_EQ(summary.composition, COMPOSE_CHANGE_PREVIOUS);
  EXPECT_LT(chunk.size(), body.size());
  // The same body stored unpacked is the reference: both chunks must leave identical buffers,
  // compared whole and not just in the visible part.
  const auto unpacked = make_chunk(COMPOSE_CHANGE_PREVIOUS, body, false);
  const auto packed_frames = test::decode_all(chunk, false);
  const auto plain_frames = test::decode_all(unpacked, false);
  ASSERT_EQ(packed_frames.size(), 1U);
  ASSERT_EQ(plain_frames.size(), 1U);
  EXPECT_EQ(packed_frames[0].buffer, plain_frames[0].buffer);
}

}  // namespace
}  // namespace flipbook::authoring

namespace flipbook::authoring {
namespace {

// The game clears no frame buffer before a stream, and a death scene starts
// over what its level left: the stream must show the same pictures whatever
// the buffers held where it starts.
TEST(StreamEncoder, TheFramesDoNotDependOnWhatTheBuffersHeldAtTheStart) {
  std::vector<Picture> pictures;
  for (int k = 0; k < 4; ++k) pictures.push_back(test::scene_picture(30 + 9 * k, 40 + 3 * k));
  // The empty optional leaves the choice of method to the encoder; the others force one.
  for (const auto method : {std::optional<anim::FrameMethod>{}, std::optional{anim::FrameMethod::METHOD_CELLS_VERTICAL},
                            std::optional{anim::FrameMethod::METHOD_CELLS_MASKED},
                            std::optional{anim::FrameMethod::METHOD_COLUMN_PLANES}}) {
    StreamEncoderOptions options;
    options.method = method;
    options.pack = false;
    StreamEncoder encoder(options);
    for (const auto& picture : pictures) ASSERT_TRUE(encoder.add_picture(picture).ok);
    for (std::uint8_t fill : {std::uint8_t{0x00}, std::uint8_t{0xFF}, std::uint8_t{0x5A}}) {
      anim::FrameBuffers buffers;
      // Fills the storage itself, so each buffer starts with the same leftover bytes whatever its
      // part in the decoding.
      for (auto& b : buffers.storage) std::fill(b.begin(), b.end(), fill);
      anim::UnpackBuffer unpack{};
      anim::DecodeTables tables{};
      // The tables are built before the first chunk because decode_chunk reads them.
      anim::build_decode_tables(tables);
      std::size_t shown = 0;
      const auto& bytes = encoder.bytes();
      for (const auto& chunk : encoder.chunks()) {
        auto r = anim::decode_chunk(std::span(bytes).subspan(chunk.offset, chunk.size), buffers, unpack, false, tables);
        // Chunks that present nothing, such as palettes, must not exchange the buffers, or the
        // next frame would be drawn over the wrong one.
        if (r.kind != anim::ChunkKind::presented) continue;
        // The frame was decoded into the draw buffer; only after the exchange does buffers.shown
        // point to it.
        anim::exchange_shown_and_draw(buffers);
        ASSERT_LT(shown, pictures.size());
        // This loop does not follow palette chunks, so it borrows the expected palette and
        // compares only the pixels.
        EXPECT_EQ(picture_from_view(*buffers.shown, pictures[shown].palette).pixels, pictures[shown].pixels)
            << "frame " << shown << " from buffers of " << int(fill);
        ++shown;
      }
      // A chunk that fails to present is skipped without a message above, so a lost frame is
      // caught by this count.
      EXPECT_EQ(shown, pictures.size());
    }
  }
}

}  // namespace
}  // namespace flipbook::authoring
