// The whole demo game's animation streams decoded end to end: every level
// stream and every death-scene stream, frame by frame, normal and mirrored,
// next to memcpy of the same frame-buffer bytes as the anchor.
//
//   flipbook_bench --benchmark_filter=demo_streams
//
// Two paths:
// - decode_next_frame: the game's own operation over a virtual PC whose drive
//   C: is a memory drive holding the demo game's files. A level stream is
//   opened and loaded into the stream window by load_stream_start, and the
//   window refills itself when the decoder reaches the marked chunk; a death
//   scene's stream is read into the death-scene block by enter_death_scene.
//   Each presented frame is copied to the EGA back page, and the cost model
//   charges the virtual clock, as in the game.
// - decode_chunk: the decoder alone (unpacking, composition, frame methods)
//   over the stream files' chunks where they lie, as the tools decode a
//   stream.
// Both run the streams one after the other over the same three frame buffers,
// so a death scene starts over what the stream before it left, as in a game.
//
// The files are copied out of the program (the build embeds the demo game)
// once, before anything is timed.
//
// Counters: frames/s (presented frames a second); bytes_per_second counts
// frame-buffer bytes the frame methods store (DecodeWork::bytes_written), not
// the 32,000 bytes present_frame then copies to display memory per frame.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "anim/chunk.h"
#include "anim/compose.h"
#include "anim/decoder.h"
#include "anim/mirror.h"
#include "assets/assets.h"
#include "assets/memory.h"
#include "assets/stream_window.h"
#include "authoring/stream_reader.h"
#include "common/builtin_demo.h"
#include "display/display.h"
#include "game/game.h"
#include "game/game_session.h"
#include "platform/memory_drive.h"
#include "platform/pc.h"

namespace {

namespace anim = flipbook::anim;
namespace assets = flipbook::assets;
namespace game = flipbook::game;
namespace platform = flipbook::platform;
using Bytes = std::vector<std::uint8_t>;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "demo stream bench: %s\n", what.c_str());
  std::abort();
}

struct DemoStream {
  std::string name;
  std::uint8_t level = 0;                             // index into the level tables
  std::uint8_t variant = 0;                           // 0: the level's own stream; 1 or 2: a death scene
  std::vector<std::span<const std::uint8_t>> chunks;  // in the file's bytes, an end record left out
  std::size_t file_bytes = 0;
};

// What one pass over every stream does, counted before anything is timed.
struct PassCounts {
  std::size_t frames = 0;             // presented frames
  std::size_t fb_bytes = 0;           // frame-buffer bytes the frame methods stored
  std::vector<std::uint32_t> writes;  // the same, chunk by chunk, for the memcpy anchor
};

struct DemoData {
  std::vector<std::string> names;  // the files, copied out of the program
  std::vector<Bytes> contents;
  std::vector<platform::MemoryFile> files;
  std::vector<DemoStream> streams;  // level streams in level order, each followed by its death scenes
  std::size_t stream_bytes = 0;
  PassCounts counts[2];  // normal, mirrored
};

// The file name a death scene's stream has: the level's with its second digit
// raised by the variant, as load_death_scene makes it.
std::string death_scene_name(std::string level_name, std::uint8_t variant) {
  level_name[2] = static_cast<char>(level_name[2] + variant);
  return level_name;
}

const Bytes* find_file(const DemoData& d, const std::string& name) {
  for (std::size_t i = 0; i < d.names.size(); ++i) {
    if (d.names[i] == name) return &d.contents[i];
  }
  return nullptr;
}

// The decoder alone over every stream, as the tools decode one.
struct ChunkDecoder {
  anim::FrameBuffers buffers;
  anim::UnpackBuffer unpack{};
  anim::DecodeTables tables{};
  ChunkDecoder() { anim::build_decode_tables(tables); }
};

// One pass of decode_chunk over every stream; with `counts`, records what it
// did. Gives the presented frames.
std::size_t decode_all_chunks(const DemoData& d, ChunkDecoder& dec, bool mirrored, PassCounts* counts) {
  std::size_t frames = 0;
  for (const DemoStream& s : d.streams) {
    for (const auto chunk : s.chunks) {
      const anim::ChunkResult r = anim::decode_chunk(chunk, dec.buffers, dec.unpack, mirrored, dec.tables);
      if (r.kind == anim::ChunkKind::malformed || r.kind == anim::ChunkKind::unrecognised) {
        fail(s.name + ": a chunk the decoder refuses");
      }
      if (counts != nullptr && r.work.bytes_written > 0) {
        counts->fb_bytes += r.work.bytes_written;
        counts->writes.push_back(static_cast<std::uint32_t>(r.work.bytes_written));
      }
      if (r.kind == anim::ChunkKind::presented) {
        anim::exchange_shown_and_draw(dec.buffers);
        ++frames;
      }
    }
  }
  if (counts != nullptr) counts->frames = frames;
  return frames;
}

// The game's path: a virtual PC with the demo game on drive C: and a Game in
// graphics mode, out of attract mode.
struct GameMachine {
  explicit GameMachine(const DemoData& d) : drive(d.files) {
    pc.set_drive(2, &drive);
    pc.set_current_drive(2);
    g = std::make_unique<game::Game>(pc);
    g->session.attract_mode = false;
    anim::build_decode_tables(g->decoder.tables);
    flipbook::display::set_video_mode(*g);
  }
  platform::MemoryDrive drive;
  platform::Pc pc;
  std::unique_ptr<game::Game> g;
};

// Plays one stream with decode_next_frame until the FrameCursor stands on
// the end record. Gives the presented frames.
std::size_t play_stream(game::Game& g, const DemoStream& s, bool mirrored) {
  g.decoder.mirror_flag = mirrored ? 0xFF : 0x00;
  g.session.level_index = s.level;
  if (s.variant == 0) {
    g.session.death_scene_active = false;
    if (!assets::load_stream_start(g)) fail(s.name + ": cannot be opened");
  } else {
    g.session.death_variant = s.variant;
    game::enter_death_scene(g);
  }
  std::size_t frames = 0;
  for (;;) {
    const auto here = g.decoder.cursor.here();
    if (here.size() < anim::CHUNK_HEADER_SIZE || anim::read_chunk_header(here).end_mark != 0) break;
    g.decoder.frame_ready = false;
    anim::decode_next_frame(g);
    if (g.decoder.frame_ready) ++frames;
  }
  return frames;
}

std::size_t play_all_streams(const DemoData& d, game::Game& g, bool mirrored) {
  std::size_t frames = 0;
  for (const DemoStream& s : d.streams) frames += play_stream(g, s, mirrored);
  return frames;
}

const DemoData& demo_data() {
  static const std::unique_ptr<DemoData> built = [] {
    auto d = std::make_unique<DemoData>();
    for (const platform::MemoryFile& f : flipbook::common::builtin_demo_files()) {
      d->names.emplace_back(f.name);
      d->contents.emplace_back(f.bytes.begin(), f.bytes.end());
    }
    for (std::size_t i = 0; i < d->names.size(); ++i) d->files.push_back({d->names[i], d->contents[i]});

    for (std::size_t level = 0; level < assets::LEVEL_COUNT; ++level) {
      const std::string name(assets::entry_name(assets::LEVEL_STREAM_NAMES[level]));
      for (std::uint8_t variant = 0; variant <= 2; ++variant) {
        const std::string file = variant == 0 ? name : death_scene_name(name, variant);
        const Bytes* bytes = find_file(*d, file);
        if (bytes == nullptr) {
          if (variant == 0) fail(file + " is not in the demo game");
          continue;  // not every level has a second death scene
        }
        const auto scan = flipbook::authoring::scan_stream(*bytes);
        // A level's stream ends where its file ends (the window loader puts
        // an end header there), a death scene's with an end record.
        if (!scan.ok || scan.chunks.empty()) fail(file + ": not a stream");
        DemoStream s;
        s.name = file;
        s.level = static_cast<std::uint8_t>(level);
        s.variant = variant;
        s.file_bytes = bytes->size();
        for (const auto& c : scan.chunks) {
          if (!c.end_record) s.chunks.push_back(c.bytes);
        }
        d->stream_bytes += bytes->size();
        d->streams.push_back(std::move(s));
      }
    }

    // Both paths decode the same frames into the same buffers: the counts of
    // the decoder alone stand for the game's path too.
    for (const bool mirrored : {false, true}) {
      auto dec = std::make_unique<ChunkDecoder>();
      const std::size_t frames = decode_all_chunks(*d, *dec, mirrored, &d->counts[mirrored ? 1 : 0]);
      auto machine = std::make_unique<GameMachine>(*d);
      if (play_all_streams(*d, *machine->g, mirrored) != frames) fail("the two paths present different frame counts");
      if (machine->g->decoder.buffers.storage != dec->buffers.storage) fail("the two paths end with different buffers");
    }
    return d;
  }();
  return *built;
}

void report(benchmark::State& state, const DemoData& d, const PassCounts& counts) {
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(counts.frames), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["frames"] = static_cast<double>(counts.frames);
  state.counters["fb_bytes"] = static_cast<double>(counts.fb_bytes);
  state.counters["streams"] = static_cast<double>(d.streams.size());
  state.counters["stream_bytes"] = static_cast<double>(d.stream_bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(counts.fb_bytes));
}

void game_path(benchmark::State& state, bool mirrored) {
  const DemoData& d = demo_data();
  auto machine = std::make_unique<GameMachine>(d);
  for (auto _ : state) {
    benchmark::DoNotOptimize(play_all_streams(d, *machine->g, mirrored));
    benchmark::ClobberMemory();
  }
  report(state, d, d.counts[mirrored ? 1 : 0]);
}

void decoder_alone(benchmark::State& state, bool mirrored) {
  const DemoData& d = demo_data();
  auto dec = std::make_unique<ChunkDecoder>();
  for (auto _ : state) {
    benchmark::DoNotOptimize(decode_all_chunks(d, *dec, mirrored, nullptr));
    benchmark::ClobberMemory();
  }
  report(state, d, d.counts[mirrored ? 1 : 0]);
}

// The anchor: memcpy of the bytes the frame methods store, chunk by chunk
// (each copy as long as one chunk's writes), between two frame buffers.
void copy_reference(benchmark::State& state) {
  const DemoData& d = demo_data();
  const PassCounts& counts = d.counts[0];
  auto from = std::make_unique<anim::FrameBuffer>();
  auto to = std::make_unique<anim::FrameBuffer>();
  from->fill(0x5A);
  for (auto _ : state) {
    for (const std::uint32_t n : counts.writes) {
      std::memcpy(to->data(), from->data(), n);
      benchmark::ClobberMemory();
    }
  }
  report(state, d, counts);
}

const bool REGISTERED = [] {
  for (const bool mirrored : {false, true}) {
    const std::string way = mirrored ? "mirrored" : "normal";
    benchmark::RegisterBenchmark(("demo_streams/decode_next_frame/" + way).c_str(), [mirrored](benchmark::State& s) {
      game_path(s, mirrored);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("demo_streams/decode_chunk/" + way).c_str(), [mirrored](benchmark::State& s) {
      decoder_alone(s, mirrored);
    })->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("demo_streams/memcpy_same_bytes", copy_reference)->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace
