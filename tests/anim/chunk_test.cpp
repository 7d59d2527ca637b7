// decode_chunk: palette chunks, packed chunks with and without a tail, the
// dispatch to the methods, unknown methods, and malformed chunks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <random>
#include <string>

#include "anim/anim_fixtures.h"
#include "anim/chunk.h"

namespace flipbook::anim {
namespace {

using fixtures::append;
using fixtures::append_be16;
using fixtures::BitStream;
using fixtures::Bytes;

// Builds chunks byte by byte and checks what decode_chunk reports and what it leaves in the three
// frame buffers. The builders nest: a frame or palette image starts with its own 4-byte header, is
// packed as literals, and goes inside a packed chunk whose outer header gives the sizes. A new
// Decoding fills its buffers with the three values below, so a clear, a copy between roles or a
// stray write shows as a changed byte. Expected results are fixed values, the untouched fills, or
// the outcome of an equivalent route such as the unpacked chunk.
constexpr std::uint8_t B = 0xB1;
constexpr std::uint8_t S = 0x52;
constexpr std::uint8_t D = 0xD3;

// Composition bits: s = 2, m = 1 (nothing prepared, target draw_buffer); and
// s = 0, m = 0 (background cleared, target background_buffer).
constexpr std::uint8_t DRAW_AS_IS = 0x06;
constexpr std::uint8_t CLEAR_BACKGROUND = 0x00;

// The size field counts the header as well as the body, so the 29 bytes of cell_body give 33. It
// is the true size here; with_size overwrites it where a test needs a false one.
Bytes chunk(std::uint8_t flags, const Bytes& body) {
  Bytes c = {flags, 0};
  append_be16(c, static_cast<unsigned>(body.size() + CHUNK_HEADER_SIZE));
  append(c, body);
  return c;
}

// The image bytes packed as literal runs (the output is produced from its end).
Bytes pack_literally(const Bytes& image) {
  // The reversed iterators feed the last byte first, to suit output that is filled backwards. A
  // run takes at most 264 bytes, so a 300-byte image becomes bytes 299 down to 36, then 35 down to
  // 0. An empty image adds no run.
  BitStream bits;
  std::size_t left = image.size();
  while (left > 0) {
    const std::size_t n = std::min<std::size_t>(left, 264);
    bits.literals(Bytes(image.rbegin() + static_cast<std::ptrdiff_t>(image.size() - left),
                        image.rbegin() + static_cast<std::ptrdiff_t>(image.size() - left + n)));
    left -= n;
  }
  return bits.pack();
}

// The unpacked size comes from the caller and is not worked out, so a test can claim a size that
// the packed bytes do not yield. The chunk size lands in bytes 2 and 3, the packed size in 6 and
// 7, the unpacked size in 10 and 11, and the packed data starts at byte 12.
Bytes packed_chunk(std::uint8_t flags, const Bytes& packed, unsigned unpacked_size, const Bytes& tail) {
  Bytes c = {static_cast<std::uint8_t>(flags | CHUNK_PACKED), 0};
  append_be16(c, static_cast<unsigned>(PACKED_HEADER_SIZE + packed.size() + tail.size()));
  append(c, {0, 0});
  append_be16(c, static_cast<unsigned>(packed.size()));
  append(c, {0, 0});
  append_be16(c, unpacked_size);
  append(c, packed);
  append(c, tail);
  return c;
}

// A packed chunk for an image whose last `tail_size` bytes are stored as the tail.
Bytes packed_chunk_of(std::uint8_t outer_flags, const Bytes& image, std::size_t tail_size) {
  // Only the head is packed and counted in the unpacked size; the tail follows as plain bytes.
  // tail_size must not exceed the image's size, or the iterator would move before its start.
  const Bytes head(image.begin(), image.end() - static_cast<std::ptrdiff_t>(tail_size));
  const Bytes tail(image.end() - static_cast<std::ptrdiff_t>(tail_size), image.end());
  return packed_chunk(outer_flags, pack_literally(head), static_cast<unsigned>(head.size()), tail);
}

// The values 1, 4, 7 and so on up to 49 all differ, so a palette read one byte early or late does
// not compare equal.
Bytes palette_bytes() {
  Bytes p;
  for (int i = 0; i < 17; ++i) p.push_back(static_cast<std::uint8_t>(i * 3 + 1));
  return p;
}

// A cell-list body: method 0x82, two single cells and a vertical run, end.
Bytes cell_body() {
  return {0x82, 5, 7, 1, 2, 3, 4, 40, 200, 9, 8, 7, 6, 0x80 + 20, 100, 2, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 0xAC};
}

// A palette result must be read while its Decoding is alive and before the next decode call, which
// replaces chunk_bytes.
struct Decoding {
  std::unique_ptr<FrameBuffers> buffers = std::make_unique<FrameBuffers>();
  std::unique_ptr<UnpackBuffer> unpack_buffer = std::make_unique<UnpackBuffer>();

  Decoding() {
    buffers->background->fill(B);
    buffers->shown->fill(S);
    buffers->draw->fill(D);
  }
  // The chunk's span, a heap block of exactly its size; kept, as a palette
  // result refers into it.
  Bytes chunk_bytes;

  ChunkResult decode(const Bytes& bytes, bool mirrored = false) {
    // Moving in a new copy gives the chunk a block of its own, where plain assignment could keep a
    // larger block from an earlier chunk and hide a read past the end.
    chunk_bytes = Bytes(bytes);
    return decode_chunk(chunk_bytes, *buffers, *unpack_buffer, mirrored, fixtures::tables());
  }
  // Valid only against the constructor's fills. It looks through the role pointers, so it also
  // fails if shown and draw have traded places.
  bool unchanged() const {
    const auto all = [](const FrameBuffer& fb, std::uint8_t v) {
      return std::all_of(fb.begin(), fb.end(), [v](std::uint8_t b) { return b == v; });
    };
    return all(*buffers->background, B) && all(*buffers->shown, S) && all(*buffers->draw, D);
  }
};

TEST(ChunkHeader, ReadsFlagsEndMarkAndBigEndianSize) {
  // The fifth byte lies beyond the header and must not affect the result.
  const Bytes bytes = {0xC6, 0x00, 0x12, 0x34, 0x99};
  const ChunkHeader h = read_chunk_header(bytes);
  EXPECT_EQ(h.flags, 0xC6);
  EXPECT_EQ(h.end_mark, 0);
  EXPECT_EQ(h.size, 0x1234);

  // Three bytes cannot hold a header, so the reader gives zeros, and decode_chunk rejects a size
  // of zero.
  const ChunkHeader none = read_chunk_header(std::span<const std::uint8_t>(bytes).first(3));
  EXPECT_EQ(none.flags, 0);
  EXPECT_EQ(none.size, 0);
}

TEST(DecodeChunk, PaletteChunkGivesItsSeventeenBytesAndTouchesNoBuffer) {
  Bytes body = {PALETTE_MARK};
  append(body, palette_bytes());
  append(body, {0xEE, 0xEE});  // bytes after the palette are ignored
  Decoding d;
  // For a frame these flags would clear the background, so unchanged() also shows that a palette
  // chunk causes no composition.
  const ChunkResult r = d.decode(chunk(CLEAR_BACKGROUND, body));
  ASSERT_EQ(r.kind, ChunkKind::palette);
  EXPECT_EQ(Bytes(r.palette.begin(), r.palette.end()), palette_bytes());
  EXPECT_TRUE(d.unchanged());
}

TEST(DecodeChunk, PackedPaletteActsLikeAnUnpackedOne) {
  // The image's own size field stays zero, so its length has to come from the unpacked size plus
  // the tail. The 22 bytes are split as 22 + 0 and then 17 + 5.
  Bytes image = {CLEAR_BACKGROUND, 0, 0, 0, PALETTE_MARK};
  append(image, palette_bytes());
  for (std::size_t tail : {0U, 5U}) {
    Decoding d;
    const ChunkResult r = d.decode(packed_chunk_of(CLEAR_BACKGROUND, image, tail));
    ASSERT_EQ(r.kind, ChunkKind::palette);
    EXPECT_EQ(Bytes(r.palette.begin(), r.palette.end()), palette_bytes());
    EXPECT_TRUE(d.unchanged());
  }
}

// A packed chunk decodes exactly like the unpacked chunk of the same image,
// whatever part of it is stored as the tail; the composition bits come from
// the image's own header, not from the packed chunk's.
TEST(DecodeChunk, PackedFrameDecodesLikeTheUnpackedImageForAnyTail) {
  // Junk in the image's end mark and size bytes shows that they have no effect on the decode.
  Bytes image = {DRAW_AS_IS, 0xAA, 0xBB, 0xCC};
  append(image, cell_body());
  Decoding plain;
  const ChunkResult expected = plain.decode(chunk(DRAW_AS_IS, cell_body()));
  ASSERT_EQ(expected.kind, ChunkKind::presented);
  // The image has 33 bytes. A tail of 1 is the end byte alone, 3 cuts inside the last cell, and 13
  // holds the run's three cells plus the end byte.
  for (const std::size_t tail : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{13}}) {
    SCOPED_TRACE("tail of " + std::to_string(tail));
    Decoding d;
    // The outer flags ask for a cleared background. If they were used, the background would lose
    // its fill and the cells would land there and not in draw.
    const ChunkResult r = d.decode(packed_chunk_of(CLEAR_BACKGROUND, image, tail));
    ASSERT_EQ(r.kind, ChunkKind::presented);
    EXPECT_EQ(r.method, 0x82);
    EXPECT_EQ(r.composition_bits, DRAW_AS_IS);
    EXPECT_EQ(r.unpacked_bytes, image.size());
    EXPECT_EQ(r.work.bytes_written, expected.work.bytes_written);
    EXPECT_EQ(d.buffers->storage, plain.buffers->storage);
  }
}

TEST(DecodeChunk, UnknownMethodStillComposes) {
  Decoding d;
  // Composition happens whatever the method byte is, so the background is cleared although nothing
  // is drawn. This sets an unrecognised chunk apart from a malformed one, which may change no
  // buffer.
  const ChunkResult r = d.decode(chunk(CLEAR_BACKGROUND, {0x77, 1, 2, 3}));
  EXPECT_EQ(r.kind, ChunkKind::unrecognised);
  EXPECT_EQ(r.method, 0x77);
  EXPECT_TRUE(
      std::all_of(d.buffers->background->begin(), d.buffers->background->end(), [](std::uint8_t b) { return b == 0; }));
  EXPECT_EQ((*d.buffers->shown)[0], S);
  EXPECT_EQ((*d.buffers->draw)[0], D);
}

TEST(DecodeChunk, DispatchesToTheMethodOfTheTargetAndForm) {
  struct Case {
    const char* name;
    std::uint8_t flags;
    std::uint8_t method;
    ChunkKind kind;
  };
  // The second case adds CHUNK_LAST to show that this flag stays out of composition_bits and does
  // not alter the target.
  const Case cases[] = {
      {"cells into draw", DRAW_AS_IS, 0x82, ChunkKind::presented},
      {"cells into background", CLEAR_BACKGROUND | CHUNK_LAST, 0x82, ChunkKind::presented},
      {"full rows", CLEAR_BACKGROUND, 0x02, ChunkKind::not_presented},
      {"full columns", DRAW_AS_IS, 0x03, ChunkKind::not_presented},
  };
  for (const Case& c : cases) {
    for (bool mirrored : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (mirrored ? " mirrored" : ""));
      // Seeding by method gives the normal and the mirrored pass the same data.
      std::mt19937 rng(c.method);
      Bytes body = {c.method};
      append(body, fixtures::random_frame_data(c.method, rng));
      Decoding d;
      const ChunkResult r = d.decode(chunk(c.flags, body), mirrored);
      EXPECT_EQ(r.kind, c.kind);
      EXPECT_EQ(r.method, c.method);
      EXPECT_EQ(r.composition_bits, c.flags & COMPOSITION_BITS);
      // The count covers the frame data only, without the method byte in front of it.
      EXPECT_EQ(r.work.bytes_read, body.size() - 1);

      // The same data straight through the method gives the same target.
      Decoding direct;
      // Composition must come first, as it may clear or copy buffers and it picks the target that
      // the method then writes.
      FrameBuffer& target = compose_buffers(*direct.buffers, c.flags & COMPOSITION_BITS);
      decode_frame_method(c.method, std::span<const std::uint8_t>(body).subspan(1), target, *direct.buffers->background,
                          *direct.buffers->draw, mirrored, fixtures::tables());
      EXPECT_EQ(d.buffers->storage, direct.buffers->storage);
    }
  }
}

TEST(DecodeChunk, MethodSeesTheBodyOnlyUpToTheChunksEnd) {
  // A cell list that lacks its end byte, followed in memory by bytes that
  // would make another cell: the list stops at the chunk's end.
  Bytes bytes = chunk(DRAW_AS_IS, {0x82, 5, 7, 1, 2, 3, 4});
  // These bytes form a cell at column 6, row 7, and an end byte. The size field still says 11, so
  // they lie outside the chunk, and reading them would put a 9 where the test expects D.
  append(bytes, {6, 7, 9, 9, 9, 9, 0xAC});
  Decoding d;
  const ChunkResult r = d.decode(bytes);
  EXPECT_EQ(r.kind, ChunkKind::presented);
  EXPECT_EQ((*d.buffers->draw)[fb_offset(0, 7, 5)], 1);
  EXPECT_EQ((*d.buffers->draw)[fb_offset(0, 7, 6)], D);
  EXPECT_EQ(r.work.bytes_read, 6u);
}

// Malformed chunks: nothing in the frame buffers changes.
struct BadChunk {
  const char* name;
  Bytes bytes;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the
// object's raw bytes.
void PrintTo(const BadChunk& c, std::ostream* os) { *os << c.name; }

class MalformedChunk : public ::testing::TestWithParam<BadChunk> {};

TEST_P(MalformedChunk, ChangesNoFrameBuffer) {
  Decoding d;
  // Cases such as SizeZero carry flags that would clear the background, so the test fails if
  // composition starts before the chunk is rejected.
  const ChunkResult r = d.decode(GetParam().bytes);
  EXPECT_EQ(r.kind, ChunkKind::malformed);
  EXPECT_TRUE(d.unchanged());
}

// Needs at least the four header bytes and keeps only the low 16 bits of size. No data is added or
// removed, so the claim can lie above or below the real length.
Bytes with_size(Bytes bytes, unsigned size) {
  bytes[2] = static_cast<std::uint8_t>(size >> 8);
  bytes[3] = static_cast<std::uint8_t>(size);
  return bytes;
}

std::vector<BadChunk> bad_chunks() {
  Bytes palette_body = {PALETTE_MARK};
  append(palette_body, palette_bytes());
  Bytes image = {CLEAR_BACKGROUND, 0, 0, 0};
  append(image, cell_body());
  const Bytes good_packed = packed_chunk_of(CLEAR_BACKGROUND, image, 3);
  // The same 30 bytes that good_packed packs, kept apart so that cases can join them to wrong
  // sizes or tails.
  const Bytes packed_data = pack_literally(Bytes(image.begin(), image.end() - 3));
  const Bytes tail(image.end() - 3, image.end());

  BitStream bad_offset;
  bad_offset.literals({0xAC, 0x82, 0, 0, 0, 0});
  bad_offset.copy(2, 0);

  std::vector<BadChunk> cases;
  cases.push_back({"ShorterThanAHeader", {0x00, 0x00, 0x00}});
  cases.push_back({"SizeZero", with_size(chunk(CLEAR_BACKGROUND, cell_body()), 0)});
  // A size of 4 covers the header alone and leaves no byte for a method or palette mark.
  cases.push_back({"SizeBelowFive", with_size(chunk(CLEAR_BACKGROUND, cell_body()), 4)});
  // The chunk is 33 bytes long, so a size of 40 claims seven that do not exist.
  cases.push_back({"SizePastTheData", with_size(chunk(CLEAR_BACKGROUND, cell_body()), 40)});
  cases.push_back({"TruncatedChunk", Bytes(good_packed.begin(), good_packed.end() - 1)});
  // Header, mark and 17 palette bytes make 22. Claiming 21 cuts off the last one, although it is
  // in memory.
  cases.push_back({"PaletteBelow22", with_size(chunk(CLEAR_BACKGROUND, palette_body), 21)});
  // The body is valid, so the end mark of 0xFF is the only ground for refusing it.
  cases.push_back({"EndRecord", [] {
                     Bytes b = chunk(CLEAR_BACKGROUND, cell_body());
                     b[1] = 0xFF;
                     return b;
                   }()});
  // All twelve bytes are present, but a size of 11 leaves the unpacked size field one byte short.
  cases.push_back({"PackedBelowTwelve", with_size(Bytes{CHUNK_PACKED, 0, 0, 11, 0, 0, 0, 0, 0, 0, 0, 1}, 11)});
  // Three tail bytes follow the packed data, so a packed size that is four too large ends one byte
  // past the chunk.
  cases.push_back({"PackedDataPastTheChunk", [&] {
                     Bytes b = good_packed;
                     b[6] = static_cast<std::uint8_t>((packed_data.size() + 4) >> 8);
                     b[7] = static_cast<std::uint8_t>(packed_data.size() + 4);
                     return b;
                   }()});
  cases.push_back({"UnpackedSizeZero", packed_chunk(CLEAR_BACKGROUND, packed_data, 0, tail)});
  cases.push_back({"UnpackedPlusTailAbove32000", [&] {
                     // The head is 30 bytes, so the tail gets 32,000 - 30 + 1 = 31,971 and the sum
                     // is one over. The chunk still fits its 16-bit size field.
                     Bytes big_tail(UNPACK_BUFFER_SIZE - (image.size() - 3) + 1, 0xAC);
                     return packed_chunk(CLEAR_BACKGROUND, packed_data, static_cast<unsigned>(image.size() - 3),
                                         big_tail);
                   }()});
  cases.push_back({"UnpackedSizeTooBig", packed_chunk(CLEAR_BACKGROUND, packed_data, 32'001, {})});
  cases.push_back({"BadOffsetInPackedData", packed_chunk(CLEAR_BACKGROUND, bad_offset.pack(), 8, {})});
  // The packed data yields 30 bytes where 33 are claimed.
  cases.push_back({"PackedDataTooShortForItsSize",
                   packed_chunk(CLEAR_BACKGROUND, packed_data, static_cast<unsigned>(image.size()), {})});
  // The four unpacked bytes are a header with nothing after it.
  cases.push_back({"PackedImageWithoutAMethod", packed_chunk(CLEAR_BACKGROUND, pack_literally({0, 0, 0, 0}), 4, {})});
  cases.push_back({"PackedPaletteBelow22", [&] {
                     // This image has 8 bytes where a palette image needs 22.
                     Bytes short_palette = {CLEAR_BACKGROUND, 0, 0, 0, PALETTE_MARK, 1, 2, 3};
                     return packed_chunk_of(CLEAR_BACKGROUND, short_palette, 0);
                   }()});
  return cases;
}

// GoogleTest needs unique names made of letters, digits and underscores, which binds the names
// given in bad_chunks.
INSTANTIATE_TEST_SUITE_P(DecodeChunk, MalformedChunk, ::testing::ValuesIn(bad_chunks()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DecodeChunk, TheBiggestImageFitsExactly) {
  // U plus the tail at exactly 32,000 is valid.
  Bytes image = {DRAW_AS_IS, 0, 0, 0};
  append(image, cell_body());
  // The head is 31 bytes, so the tail gets 31,969. It starts with the last cell byte and the end
  // byte, so the list has to run on across the join.
  const std::size_t tail_size = UNPACK_BUFFER_SIZE - (image.size() - 2);
  Bytes tail = {image.end()[-2], image.end()[-1]};
  tail.resize(tail_size, 0xEE);  // bytes after the end byte are never read
  const Bytes head(image.begin(), image.end() - 2);
  Decoding d;
  const ChunkResult r =
      d.decode(packed_chunk(CLEAR_BACKGROUND, pack_literally(head), static_cast<unsigned>(head.size()), tail));
  EXPECT_EQ(r.kind, ChunkKind::presented);
  EXPECT_EQ(r.unpacked_bytes, UNPACK_BUFFER_SIZE);
}

// Random chunk bytes, plain and packed, never read or write outside their
// blocks (checked by the sanitizer build); frame data breaking its limits
// (rows past 239 and so on) is decoded inside the buffers.
TEST(DecodeChunk, RandomChunksStayInBounds) {
  std::mt19937 rng(2024);
  // One Decoding serves all rounds, so a round starts from whatever the one before left in the
  // buffers.
  Decoding d;
  int decoded = 0;
  for (int round = 0; round < 2000; ++round) {
    // Even rounds build plain chunks and, as 2 and 7 share no factor, still go through all seven
    // methods. Odd rounds ignore the method and use the random data as the packed stream.
    const std::uint8_t method = fixtures::ALL_METHODS[round % 7];
    Bytes body = {method};
    Bytes data(std::uniform_int_distribution<std::size_t>(0, 1500)(rng));
    for (auto& b : data) b = static_cast<std::uint8_t>(rng());
    append(body, data);
    const auto flags = static_cast<std::uint8_t>(rng() & 0x0F);
    Bytes bytes =
        round % 2 == 0 ? chunk(flags, body) : packed_chunk(flags, data, static_cast<unsigned>(rng() % 2000), {});
    // Sometimes claim more than the chunk holds, or less.
    if (round % 5 == 0) bytes = with_size(bytes, static_cast<unsigned>(rng() % 2000));
    const ChunkResult r = d.decode(bytes, round % 3 == 0);
    // Without this count the test could pass with each chunk rejected and no frame decoded.
    decoded += r.kind == ChunkKind::presented || r.kind == ChunkKind::not_presented ? 1 : 0;
    ASSERT_LE(r.work.bytes_read, bytes.size());
  }
  EXPECT_GT(decoded, 0);
}

}  // namespace
}  // namespace flipbook::anim
