// Reading streams for inspection: the split into chunks and what each chunk
// is said to hold, malformed ones included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "authoring/packer.h"
#include "authoring/stream_reader.h"

namespace flipbook::authoring {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A stream and what the scan should report for it. `chunks` counts the chunks collected before the
// scan stopped, so a failing stream can still expect some: "header_cut" expects one whole chunk
// ahead of the broken one.
struct ScanCase {
  const char* name;
  Bytes stream;
  bool ok;
  std::size_t chunks;
  const char* error;  // part of the message
};

class ScanStream : public testing::TestWithParam<ScanCase> {};

TEST_P(ScanStream, SplitsOrSaysWhy) {
  const auto& c = GetParam();
  const StreamScan scan = scan_stream(c.stream);
  EXPECT_EQ(scan.ok, c.ok);
  EXPECT_EQ(scan.chunks.size(), c.chunks);
  // Finding an empty string always succeeds, so the rows that expect "" are checked by their flag
  // and chunk count alone.
  EXPECT_NE(scan.error.find(c.error), std::string::npos) << scan.error;
}

// A chunk's size is big-endian in its bytes 2 and 3 and counts the 4-byte header itself. In
// "two_chunks" the size 6 puts the second chunk at offset 6. In "size_past_end" the size 9 asks
// for more than the 6 bytes present. An end record, 0xFF in byte 1, counts as a chunk and stops
// the split, so the 1, 2, 3 behind it are not read as a header.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScanStream,
    testing::Values(ScanCase{"empty", {}, true, 0, ""},
                    ScanCase{"two_chunks", {0, 0, 0, 6, 0x82, 0xAC, 0x09, 0, 0, 6, 0x82, 0xAC}, true, 2, ""},
                    ScanCase{"end_record_stops", {0, 0, 0, 6, 0x82, 0xAC, 0, 0xFF, 0, 4, 1, 2, 3}, true, 2, ""},
                    ScanCase{"header_cut", {0, 0, 0, 6, 0x82, 0xAC, 0, 0}, false, 1, "offset 6: only 2 bytes left"},
                    ScanCase{"size_below_header", {0, 0, 0, 3, 0x82}, false, 0, "smaller than its own 4-byte header"},
                    ScanCase{"size_past_end", {0, 0, 0, 9, 0x82, 0xAC}, false, 0, "runs past the end"}),
    [](const testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

TEST(ScanStream, BytesAfterTheEndRecordAreCounted) {
  const Bytes stream = {0, 0xFF, 0, 4, 1, 2, 3};
  const StreamScan scan = scan_stream(stream);
  ASSERT_TRUE(scan.ok);
  ASSERT_EQ(scan.chunks.size(), 1U);
  EXPECT_TRUE(scan.chunks[0].end_record);
  EXPECT_EQ(scan.bytes_after_end, 3U);
}

// A packed chunk of `image` with the given P and U fields overridden when not 0.
Bytes packed_chunk(const Bytes& image, std::size_t tail, std::size_t u_field = 0) {
  // The last `tail` bytes of the image stay unpacked and follow the packed data. With FRAME_IMAGE
  // and a tail of 5, the first 7 bytes are packed and U becomes 7.
  const Bytes head(image.begin(), image.end() - static_cast<std::ptrdiff_t>(tail));
  const Bytes packed = pack(head);
  const std::size_t u = u_field != 0 ? u_field : head.size();
  Bytes chunk = {0x40,
                 0,
                 0,
                 0,
                 0,
                 0,
                 static_cast<std::uint8_t>(packed.size() >> 8),
                 static_cast<std::uint8_t>(packed.size()),
                 0,
                 0,
                 static_cast<std::uint8_t>(u >> 8),
                 static_cast<std::uint8_t>(u)};
  chunk.insert(chunk.end(), packed.begin(), packed.end());
  chunk.insert(chunk.end(), image.end() - static_cast<std::ptrdiff_t>(tail), image.end());
  // The size counts the 12-byte header, the packed data and the tail, so it can be filled in only
  // after both inserts.
  chunk[2] = static_cast<std::uint8_t>(chunk.size() >> 8);
  chunk[3] = static_cast<std::uint8_t>(chunk.size());
  return chunk;
}

struct SummaryCase {
  const char* name;
  Bytes chunk;
  ChunkContent content;
  std::uint8_t method;
  std::uint8_t composition;
};

class SummarizeChunk : public testing::TestWithParam<SummaryCase> {};

TEST_P(SummarizeChunk, SaysWhatTheChunkHolds) {
  const auto& c = GetParam();
  const StreamScan scan = scan_stream(c.chunk);
  ASSERT_TRUE(scan.ok) << scan.error;
  // The malformed rows too must scan as one chunk with a valid size, so that the fault is left for
  // summarize_chunk to find.
  ASSERT_EQ(scan.chunks.size(), 1U);
  const ChunkSummary summary = summarize_chunk(scan.chunks[0]);
  EXPECT_EQ(summary.content, c.content) << summary.problem;
  // A malformed chunk has to explain itself in `problem`. Its method and composition are not
  // compared.
  if (c.content == ChunkContent::malformed) {
    EXPECT_FALSE(summary.problem.empty());
  } else {
    EXPECT_EQ(summary.method, c.method);
    EXPECT_EQ(summary.composition, c.composition);
  }
}

// Both images begin with their own 4-byte header, and the method byte follows at offset 4. When
// packed_chunk wraps the frame, the expected composition 0x09 can come only from the unpacked
// image, because the outer chunk starts with 0x40.
const Bytes FRAME_IMAGE = {0x09, 0, 0, 12, 0x82, 0x10, 0x30, 0xFF, 0x00, 0xFF, 0x00, 0xAC};
const Bytes PALETTE_IMAGE = {0, 0, 0, 22, 0x40, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};

// In the packed rows P is bytes 4 to 7 and U is bytes 8 to 11. "packed_length_past_chunk" claims 9
// packed bytes where 2 follow the header, and "packed_data_too_short" claims 400 unpacked bytes
// for data that packs a 12-byte image.
INSTANTIATE_TEST_SUITE_P(
    Cases, SummarizeChunk,
    testing::Values(
        SummaryCase{"frame", FRAME_IMAGE, ChunkContent::frame, 0x82, 0x09},
        SummaryCase{"palette", PALETTE_IMAGE, ChunkContent::palette, 0x40, 0},
        SummaryCase{"packed_frame_with_tail", packed_chunk(FRAME_IMAGE, 5), ChunkContent::frame, 0x82, 0x09},
        SummaryCase{"packed_palette", packed_chunk(PALETTE_IMAGE, 0), ChunkContent::palette, 0x40, 0},
        SummaryCase{"unknown_method", {0, 0, 0, 5, 0x99}, ChunkContent::unknown_method, 0x99, 0},
        SummaryCase{"no_method_byte", {0, 0, 0, 4}, ChunkContent::malformed, 0, 0},
        SummaryCase{"short_palette", {0, 0, 0, 6, 0x40, 1}, ChunkContent::malformed, 0, 0},
        SummaryCase{"packed_header_cut", {0x40, 0, 0, 8, 0, 0, 0, 0}, ChunkContent::malformed, 0, 0},
        SummaryCase{
            "packed_length_past_chunk", {0x40, 0, 0, 14, 0, 0, 0, 9, 0, 0, 0, 3, 1, 2}, ChunkContent::malformed, 0, 0},
        SummaryCase{"unpacked_length_zero",
                    {0x40, 0, 0, 14, 0, 0, 0, 2, 0, 0, 0, 0, 0x20, 0x00},
                    ChunkContent::malformed,
                    0,
                    0},
        SummaryCase{"unpack_buffer_overflow", packed_chunk(FRAME_IMAGE, 0, 32'001), ChunkContent::malformed, 0, 0},
        SummaryCase{"packed_data_too_short", packed_chunk(FRAME_IMAGE, 0, 400), ChunkContent::malformed, 0, 0}),
    [](const testing::TestParamInfo<SummaryCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace flipbook::authoring
