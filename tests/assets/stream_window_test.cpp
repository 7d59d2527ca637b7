// The stream window: loading, refills, compaction, seeks and marks, over a
// virtual PC whose drive C: holds streams built here.
#include "assets/stream_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "anim/chunk.h"
#include "anim/decoder.h"
#include "assets/asset_fixtures.h"
#include "assets/memory.h"
#include "game/game_session.h"
#include "script/script_format.h"

namespace flipbook::assets {
namespace {

using fixtures::Bytes;
using fixtures::DataFolder;
using fixtures::Machine;
using fixtures::StreamBuilder;
using fixtures::window_holds_stream;

constexpr std::uint32_t WINDOW = static_cast<std::uint32_t>(WINDOW_SIZE);

// A machine whose current level (r04) has `stream` as its stream file.
struct LevelFixture {
  LevelFixture(const std::string& name, const Bytes& stream) : folder(name), stream_bytes(stream) {
    folder.write("r04.rlc", stream);
    machine = std::make_unique<Machine>(folder);
  }
  game::Game& game() { return *machine->game; }
  StreamWindow& w() { return machine->game->window; }
  std::uint32_t cursor() const { return machine->game->decoder.cursor.offset; }
  void decode(std::size_t count = 1) {
    for (std::size_t i = 0; i < count; ++i) anim::decode_next_frame(game());
  }

  DataFolder folder;
  Bytes stream_bytes;
  std::unique_ptr<Machine> machine;
};

bool header_marked(std::span<const std::uint8_t> window, std::uint32_t position) {
  return (window[position] & anim::CHUNK_REFILL) != 0;
}

TEST(StreamWindow, AStreamThatFitsIsLoadedWholeAndItsFileClosed) {
  StreamBuilder s;
  s.palette_chunk(100, 7).empty_frame_chunk(50).palette_chunk(30, 9).end_header();
  LevelFixture f("fits", s.bytes());
  ASSERT_TRUE(load_stream_start(f.game()));
  EXPECT_FALSE(f.w().stream_file.has_value());
  EXPECT_EQ(f.w().waiting_chunk, 180U);  // the end header
  EXPECT_EQ(f.w().free_space, WINDOW - 180);
  EXPECT_EQ(f.w().base_offset, 0U);
  EXPECT_EQ(f.cursor(), 0U);
  EXPECT_TRUE(window_holds_stream(*f.machine, f.stream_bytes));
  for (std::uint32_t p : {0U, 100U, 150U}) EXPECT_FALSE(header_marked(f.machine->window(), p)) << p;

  f.decode();
  EXPECT_EQ(f.machine->last_palette_tag(), 7);
  f.decode();
  EXPECT_TRUE(f.game().decoder.frame_ready);
  EXPECT_EQ(f.cursor(), 150U);

  // Nothing is left in the file: compaction moves nothing.
  const Bytes before(f.machine->window().begin(), f.machine->window().end());
  compact_stream_window(f.game());
  EXPECT_EQ(f.cursor(), 150U);
  EXPECT_EQ(f.w().base_offset, 0U);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), f.machine->window().begin()));

  f.decode();
  EXPECT_EQ(f.machine->last_palette_tag(), 9);
  EXPECT_EQ(f.w().base_offset, 0U);
  EXPECT_EQ(f.cursor(), 180U);
}

TEST(StreamWindow, AMissingStreamFileLoadsNothing) {
  DataFolder folder("missing");
  Machine m(folder);
  m.game->window.base_offset = 5'000;
  EXPECT_FALSE(load_stream_start(*m.game));
  EXPECT_FALSE(m.game->window.stream_file.has_value());
  EXPECT_EQ(m.game->window.base_offset, 0U);
}

// 20 chunks of 30,000 bytes: six fit a window (180,000 bytes), so the window
// moves on at chunks 6, 12 and 18, by the waiting chunk's position each time.
TEST(StreamWindow, RefillsMoveTheWindowOnAtTheWaitingChunk) {
  StreamBuilder s;
  s.palette_chunks(20, 30'000).end_header();
  LevelFixture f("refills", s.bytes());
  ASSERT_TRUE(load_stream_start(f.game()));
  EXPECT_TRUE(f.w().stream_file.has_value());
  EXPECT_EQ(f.w().waiting_chunk, 180'000U);
  EXPECT_EQ(f.w().free_space, WINDOW - 180'000);
  EXPECT_TRUE(header_marked(f.machine->window(), 180'000));
  EXPECT_TRUE(window_holds_stream(*f.machine, f.stream_bytes));

  for (std::uint16_t i = 0; i < 20; ++i) {
    const std::uint32_t expected_base = i < 6 ? 0 : i < 12 ? 180'000 : i < 18 ? 360'000 : 540'000;
    // Each frame's mark is its chunk's stream offset, refilled or not.
    EXPECT_EQ(f.machine->mark(), s.chunk_offsets()[i]) << "chunk " << i;
    const bool at_waiting = f.w().stream_file && f.cursor() == f.w().waiting_chunk;
    const std::uint32_t base_before = f.w().base_offset;
    const std::uint32_t waiting_before = f.w().waiting_chunk;
    f.decode();
    EXPECT_EQ(f.machine->last_palette_tag(), i);
    EXPECT_EQ(f.w().base_offset, expected_base) << "chunk " << i;
    if (at_waiting) {
      EXPECT_EQ(f.w().base_offset, base_before + waiting_before);
      EXPECT_EQ(f.cursor(), 30'000U) << "the refilled chunk was decoded from window start";
      EXPECT_TRUE(window_holds_stream(*f.machine, f.stream_bytes)) << "after the refill at chunk " << i;
    }
  }
  // The last window holds chunks 18 and 19 and the end header.
  EXPECT_FALSE(f.w().stream_file.has_value());
  EXPECT_EQ(f.w().waiting_chunk, 60'000U);
}

// Three chunks take 196,602 bytes; the fourth fits exactly when it is 6 bytes
// long (its successor's header then lands in the 4 spare bytes), and waits
// when it is 7.
TEST(StreamWindow, AChunkAsLongAsTheFreeSpaceFitsAndOneByteMoreWaits) {
  struct Case {
    std::uint32_t last_length;
    std::uint32_t waiting_chunk;
    std::uint32_t free_space;
  };
  for (const Case c : {Case{6, WINDOW, 0}, Case{7, WINDOW - 6, 6}}) {
    StreamBuilder s;
    s.palette_chunk(65'535, 0).palette_chunk(65'535, 1).palette_chunk(65'532, 2);
    s.empty_frame_chunk(c.last_length).palette_chunk(100, 4).end_header();
    LevelFixture f("exact-fit-" + std::to_string(c.last_length), s.bytes());
    ASSERT_TRUE(load_stream_start(f.game()));
    EXPECT_EQ(f.w().waiting_chunk, c.waiting_chunk) << c.last_length;
    EXPECT_EQ(f.w().free_space, c.free_space) << c.last_length;
    EXPECT_TRUE(f.w().stream_file.has_value());
    EXPECT_TRUE(header_marked(f.machine->window(), c.waiting_chunk));
    EXPECT_TRUE(window_holds_stream(*f.machine, f.stream_bytes));

    // Decoding on refills at the waiting chunk, wherever it lies.
    f.decode(5);
    EXPECT_EQ(f.machine->last_palette_tag(), 4) << c.last_length;
    EXPECT_EQ(f.w().base_offset, s.chunk_offsets()[c.last_length == 6 ? 4 : 3]);
    EXPECT_FALSE(f.w().stream_file.has_value());
    EXPECT_TRUE(window_holds_stream(*f.machine, f.stream_bytes));
  }
}

TEST(StreamWindow, TheHeaderInTheSpareBytesStaysInsideTheStorage) {
  StreamBuilder s;
  s.palette_chunks(6, 32'768).palette_chunk(200, 6).end_header();
  LevelFixture f("spare-bytes", s.bytes());
  // Whatever lies behind the storage in memory must not change.
  auto& views = *f.game().memory.saved_views;
  views[0].fill(0xC3);
  ASSERT_TRUE(load_stream_start(f.game()));
  EXPECT_EQ(f.w().waiting_chunk, WINDOW);
  EXPECT_EQ(f.w().free_space, 0U);
  auto window = f.machine->window();
  EXPECT_EQ(window[WINDOW], anim::CHUNK_REFILL);
  EXPECT_EQ(window[WINDOW + 2], 0x00);
  EXPECT_EQ(window[WINDOW + 3], 200);
  EXPECT_TRUE(std::all_of(views[0].begin(), views[0].end(), [](std::uint8_t b) { return b == 0xC3; }));
  f.decode(7);
  EXPECT_EQ(f.machine->last_palette_tag(), 6);
  EXPECT_EQ(f.w().base_offset, WINDOW);
}

// A = 10,000, B = C = 65,000, D = 40,000 fill 180,000 bytes; E waits. With the
// cursor on B, compaction keeps 170,004 bytes (up to E's header) and E is
// tested against 26,604 bytes: the waiting header counts as used.
TEST(StreamWindow, CompactionMovesTheRestToTheFrontAndTopsUp) {
  struct Case {
    std::uint32_t e_length;
    std::uint32_t waiting_chunk;
    std::uint32_t free_space;
  };
  for (const Case c : {Case{26'604, WINDOW - 4, 0}, Case{26'605, 170'000, 26'604}}) {
    StreamBuilder s;
    s.palette_chunk(10'000, 0).palette_chunk(65'000, 1).palette_chunk(65'000, 2).palette_chunk(40'000, 3);
    s.palette_chunk(c.e_length, 4).palette_chunk(30'000, 5).end_header();
    LevelFixture f("compact-" + std::to_string(c.e_length), s.bytes());
    ASSERT_TRUE(load_stream_start(f.game()));
    EXPECT_EQ(f.w().waiting_chunk, 180'000U);

    // With the cursor at window start nothing is loaded, though space is free.
    compact_stream_window(f.game());
    EXPECT_EQ(f.w().base_offset, 0U);
    EXPECT_EQ(f.w().waiting_chunk, 180'000U);
    EXPECT_EQ(f.w().free_space, WINDOW - 180'000);
    EXPECT_TRUE(header_marked(f.machine->window(), 180'000));

    f.decode();
    compact_stream_window(f.game());
    EXPECT_EQ(f.w().base_offset, 10'000U);
    EXPECT_EQ(f.w().waiting_chunk, c.waiting_chunk) << c.e_length;
    EXPECT_EQ(f.w().free_space, c.free_space) << c.e_length;
    EXPECT_EQ(f.cursor(), 0U);
    EXPECT_TRUE(window_holds_stream(*f.machine, f.stream_bytes)) << c.e_length;
    EXPECT_EQ(f.machine->mark(), 10'000U);

    f.decode(5);
    EXPECT_EQ(f.machine->last_palette_tag(), 5) << c.e_length;
    EXPECT_FALSE(f.w().stream_file.has_value());
  }
}

// Seeks over 20 chunks of 30,000 bytes, from the first window (base_offset
// 0, chunk 6 waiting at 180,000) or from the second (base_offset 180,000,
// after 7 decodes).
TEST(StreamWindow, SeeksInsideTheWindowKeepItAndOthersReload) {
  struct Case {
    const char* what;
    std::size_t decodes_before;
    std::uint32_t target;
    bool reload;
    std::uint32_t base_offset;
    std::uint32_t cursor;
    std::uint16_t tag;
  };
  for (const Case c : {
           Case{"the window's base", 7, 180'000, false, 180'000, 0, 6},
           Case{"inside", 0, 150'000, false, 0, 150'000, 5},
           Case{"the waiting chunk", 0, 180'000, false, 0, 180'000, 6},
           Case{"inside, low half below the base's", 7, 300'000, true, 300'000, 0, 10},
           Case{"before the window", 7, 30'000, true, 30'000, 0, 1},
           Case{"past the window", 0, 420'000, true, 420'000, 0, 14},
       }) {
    StreamBuilder s;
    s.palette_chunks(20, 30'000).end_header();
    LevelFixture f(std::string("seek-") + std::to_string(c.decodes_before) + "-" + std::to_string(c.target), s.bytes());
    ASSERT_TRUE(load_stream_start(f.game()));
    f.decode(c.decodes_before);
    const std::uint32_t base_before = f.w().base_offset;
    const auto handle = f.w().stream_file;
    seek_stream(f.game(), c.target);
    EXPECT_EQ(f.w().base_offset, c.base_offset) << c.what;
    EXPECT_EQ(f.cursor(), c.cursor) << c.what;
    EXPECT_TRUE(window_holds_stream(*f.machine, f.stream_bytes)) << c.what;
    if (!c.reload) {
      EXPECT_EQ(f.w().base_offset, base_before) << c.what;
      EXPECT_EQ(f.w().stream_file, handle) << c.what;
    }
    EXPECT_EQ(f.machine->mark(), c.target) << c.what;
    f.decode();
    EXPECT_EQ(f.machine->last_palette_tag(), c.tag) << c.what;
  }
}

// With base_offset 98,304 (high half 1, low half 32,768), 131,072 (high half
// 2, low half 0) lies 32,768 bytes into the window but fails the test on the
// low halves and is reloaded; 163,840 passes it.
TEST(StreamWindow, TheHalfWordTestReloadsSomeTargetsInsideTheWindow) {
  StreamBuilder s;
  s.palette_chunks(10, 32'768).end_header();
  LevelFixture f("half-word", s.bytes());
  ASSERT_TRUE(load_stream_start(f.game()));
  f.decode(3);
  compact_stream_window(f.game());
  ASSERT_EQ(f.w().base_offset, 98'304U);
  ASSERT_EQ(f.w().waiting_chunk, 163'840U);

  seek_stream(f.game(), 163'840);
  EXPECT_EQ(f.w().base_offset, 98'304U);
  EXPECT_EQ(f.cursor(), 65'536U);

  seek_stream(f.game(), 131'072);
  EXPECT_EQ(f.w().base_offset, 131'072U);
  EXPECT_EQ(f.cursor(), 0U);
  EXPECT_TRUE(window_holds_stream(*f.machine, f.stream_bytes));
  f.decode();
  EXPECT_EQ(f.machine->last_palette_tag(), 4);
}

// The stream's file holds a chunk behind the end header. A target there
// passes the window test but was never loaded: it is reloaded, not read from
// the window's stale bytes.
TEST(StreamWindow, ATargetBehindTheWaitingHeaderIsReloaded) {
  StreamBuilder s;
  s.palette_chunk(20'000, 0).palette_chunk(20'000, 1).end_header().palette_chunk(20'000, 2).end_header();
  LevelFixture f("behind-waiting", s.bytes());
  ASSERT_TRUE(load_stream_start(f.game()));
  ASSERT_EQ(f.w().waiting_chunk, 40'000U);
  ASSERT_FALSE(f.w().stream_file.has_value());
  seek_stream(f.game(), 40'004);
  EXPECT_EQ(f.w().base_offset, 40'004U);
  EXPECT_EQ(f.cursor(), 0U);
  f.decode();
  EXPECT_EQ(f.machine->last_palette_tag(), 2);
}

TEST(StreamWindow, AReloadThatCannotReopenTheFileLeavesAnEmptyCompleteWindow) {
  StreamBuilder s;
  s.palette_chunks(20, 30'000).end_header();
  LevelFixture f("reopen-fails", s.bytes());
  ASSERT_TRUE(load_stream_start(f.game()));
  f.decode();
  ASSERT_EQ(f.machine->last_palette_tag(), 0);
  // Behind window start lies a chunk of the earlier fill.
  StreamBuilder stale;
  stale.palette_chunk(100, 0xBEEF);
  std::copy(stale.bytes().begin(), stale.bytes().end(), f.machine->window().begin() + 4);
  // The file's name now names no file.
  auto& name = f.game().memory.level_stream_names[0];
  name[1] = 'x';
  seek_stream(f.game(), 420'000);
  EXPECT_FALSE(f.w().stream_file.has_value());
  EXPECT_EQ(f.w().waiting_chunk, 0U);
  EXPECT_EQ(f.cursor(), 0U);
  auto window = f.machine->window();
  EXPECT_NE(window[1], 0) << "an end header at window start";
  // No stale chunk of the earlier fill is decoded, however often the script asks.
  f.decode(10);
  EXPECT_EQ(f.machine->last_palette_tag(), 0);
  EXPECT_FALSE(f.game().decoder.frame_ready);
}

// How a damaged stream ends: behind a good chunk A (tag 1) the file has
// `tail`. Window bytes left from an earlier fill (a palette chunk tagged
// 0xBEEF) must never be decoded.
TEST(StreamWindow, ADamagedStreamEndsWithoutDecodingStaleBytes) {
  struct Case {
    const char* what;
    Bytes tail;
  };
  Bytes short_payload = {0x00, 0x00, 0x03, 0xE8, anim::PALETTE_MARK};  // declares 1,000 bytes
  short_payload.resize(500, 0x11);
  for (const Case& c : {
           Case{"no header", {}},
           Case{"a partial header", {0x00, 0x00}},
           Case{"a length below 4", {0x00, 0x00, 0x00, 0x02}},
           Case{"a short payload", short_payload},
       }) {
    StreamBuilder s;
    s.palette_chunk(100, 1);
    Bytes stream = s.bytes();
    stream.insert(stream.end(), c.tail.begin(), c.tail.end());
    LevelFixture f(std::string("damaged-") + std::to_string(c.tail.size()), stream);
    StreamBuilder stale;
    stale.palette_chunk(100, 0xBEEF);
    std::copy(stale.bytes().begin(), stale.bytes().end(), f.machine->window().begin() + 100);

    ASSERT_TRUE(load_stream_start(f.game()));
    EXPECT_FALSE(f.w().stream_file.has_value()) << c.what;
    EXPECT_EQ(f.w().waiting_chunk, 100U) << c.what;
    EXPECT_NE(f.machine->window()[101], 0) << c.what << ": the stream ends with an end header";
    f.decode(3);
    EXPECT_EQ(f.machine->last_palette_tag(), 1) << c.what;
  }
}

// During a death scene the window start is the death-scene block's start and
// no file is opened, whatever the target.
TEST(StreamWindow, DuringADeathSceneSeeksStayInTheDeathSceneBlock) {
  DataFolder folder("death-seeks");
  StreamBuilder level;
  level.palette_chunks(20, 30'000).end_header();
  folder.write("r04.rlc", level.bytes());
  StreamBuilder death;
  death.palette_chunk(1'000, 100).palette_chunk(1'000, 101).palette_chunk(1'000, 102).end_header();
  Bytes death_bytes = death.bytes();
  death_bytes[0] = anim::CHUNK_REFILL;  // a mark in the file is bad data
  folder.write("r05.rlc", death_bytes);
  folder.write("r05.gcl", fixtures::script_of({{0x10, 0x10}, {0x10, 0x10}, {0x00, 0x00}}));
  Machine m(folder);
  game::Game& g = *m.game;
  ASSERT_TRUE(load_stream_start(g));
  game::enter_death_scene(g);
  ASSERT_TRUE(g.session.death_scene_active);

  // The mark in the file's first chunk is dropped: the chunk is decoded and
  // the cursor moves on; nothing is loaded.
  anim::decode_next_frame(g);
  EXPECT_EQ(m.last_palette_tag(), 100);
  EXPECT_EQ(g.decoder.cursor.offset, DEATH_BLOCK_OFFSET + 1'000);
  EXPECT_EQ(m.mark(), 1'000U);

  const Bytes block_before(g.memory.death_block().begin(), g.memory.death_block().end());
  seek_stream(g, 2'000);
  EXPECT_EQ(g.decoder.cursor.offset, DEATH_BLOCK_OFFSET + 2'000);
  anim::decode_next_frame(g);
  EXPECT_EQ(m.last_palette_tag(), 102);
  // Targets beyond the block (one that passes the window test, one that
  // fails it) are ignored.
  for (std::uint32_t target : {150'000U, 300'000U}) {
    const std::uint32_t cursor_before = g.decoder.cursor.offset;
    seek_stream(g, target);
    EXPECT_EQ(g.decoder.cursor.offset, cursor_before) << target;
    EXPECT_FALSE(g.window.stream_file.has_value()) << target;
    EXPECT_EQ(g.window.base_offset, 0U) << target;
  }
  EXPECT_TRUE(std::equal(block_before.begin(), block_before.end(), g.memory.death_block().begin()));
  seek_stream(g, 1'000);
  anim::decode_next_frame(g);
  EXPECT_EQ(m.last_palette_tag(), 101);
  EXPECT_FALSE(g.window.stream_file.has_value());
}

TEST(StreamWindow, CloseStreamFileLeavesNoFileOpen) {
  StreamBuilder s;
  s.palette_chunks(20, 30'000).end_header();
  LevelFixture f("close", s.bytes());
  ASSERT_TRUE(load_stream_start(f.game()));
  ASSERT_TRUE(f.w().stream_file.has_value());
  const std::uint16_t handle = *f.w().stream_file;
  close_stream_file(f.game());
  EXPECT_FALSE(f.w().stream_file.has_value());
  EXPECT_TRUE(f.machine->pc.dos_close(handle).carry) << "the handle was released";
  close_stream_file(f.game());
  EXPECT_FALSE(f.w().stream_file.has_value());
  // Compaction without a file moves nothing.
  f.decode(2);
  compact_stream_window(f.game());
  EXPECT_EQ(f.w().base_offset, 0U);
  EXPECT_EQ(f.cursor(), 60'000U);
}

}  // namespace
}  // namespace flipbook::assets
