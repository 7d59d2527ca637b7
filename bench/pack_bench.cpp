// The packer's speed and output size, optimal parse against the greedy one
// and against general-purpose compressors at their strongest levels, on chunk
// bodies the stream encoder makes from synthetic pictures and on every chunk
// body of the demo game.
//
//   flipbook_bench --benchmark_filter=Pack
//
// Counters: U (input bytes), P (packed bytes), P_greedy (the greedy parse's
// packed bytes), and the same input compressed by
// - deflate9: zlib's compress2 at level 9, counted as raw deflate data (the
//   zlib stream less its 2-byte header and 4-byte Adler-32); a gzip file
//   holds 18 bytes more than this (10-byte header, CRC-32 and length), a
//   zlib stream 6 more;
// - xz9: liblzma's lzma_easy_buffer_encode at preset 9 with a CRC-64, a whole
//   .xz file (what xz -9 writes); lzma2_9 is the raw LZMA2 data of the same
//   preset (lzma_raw_buffer_encode), without the container's headers, index
//   and check;
// - lz4hc9: LZ4_compress_HC at level 9 (an LZ4 block, no frame), and lz4:
//   LZ4_compress_default;
// - nrv2b10: UCL's ucl_nrv2b_99_compress at level 10 (raw NRV2B data), a
//   bit-oriented LZ77 of the same family as this format.
// The packed sizes P count the bit stream alone, as the chunk stores it (the
// packed chunk's own 12-byte header not included).
#include <benchmark/benchmark.h>
#include <lz4.h>
#include <lz4hc.h>
#include <lzma.h>
#include <ucl/ucl.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "anim/chunk.h"
#include "authoring/packer.h"
#include "authoring/picture.h"
#include "authoring/stream_encoder.h"
#include "demo_corpus.h"

namespace {

using flipbook::authoring::Picture;
using flipbook::authoring::StreamEncoder;
using flipbook::authoring::StreamEncoderOptions;
using Bytes = std::vector<std::uint8_t>;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "pack bench: %s\n", what.c_str());
  std::abort();
}

// ---------------------------------------------------------------------------
// The general-purpose compressors, each giving its output size.

// zlib level 9, as raw deflate bytes: the zlib stream less its 6 bytes of
// header and Adler-32.
constexpr std::size_t ZLIB_WRAPPER_BYTES = 6;

std::size_t deflate9(const Bytes& in, Bytes& out) {
  uLongf size = compressBound(static_cast<uLong>(in.size()));
  out.resize(size);
  if (compress2(out.data(), &size, in.data(), static_cast<uLong>(in.size()), 9) != Z_OK) fail("compress2");
  return size - ZLIB_WRAPPER_BYTES;
}

// An .xz file at preset 9, with xz's default CRC-64 check.
std::size_t xz9(const Bytes& in, Bytes& out) {
  out.resize(lzma_stream_buffer_bound(in.size()));
  std::size_t size = 0;
  if (lzma_easy_buffer_encode(9, LZMA_CHECK_CRC64, nullptr, in.data(), in.size(), out.data(), &size, out.size()) !=
      LZMA_OK) {
    fail("lzma_easy_buffer_encode");
  }
  return size;
}

// Raw LZMA2 data at preset 9: no headers, index or check.
std::size_t lzma2_9(const Bytes& in, Bytes& out) {
  lzma_options_lzma options;
  if (lzma_lzma_preset(&options, 9) != 0) fail("lzma_lzma_preset");
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  out.resize(lzma_stream_buffer_bound(in.size()));
  std::size_t size = 0;
  if (lzma_raw_buffer_encode(filters, nullptr, in.data(), in.size(), out.data(), &size, out.size()) != LZMA_OK) {
    fail("lzma_raw_buffer_encode");
  }
  return size;
}

std::size_t lz4hc9(const Bytes& in, Bytes& out) {
  out.resize(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(in.size()))));
  const int n = LZ4_compress_HC(reinterpret_cast<const char*>(in.data()), reinterpret_cast<char*>(out.data()),
                                static_cast<int>(in.size()), static_cast<int>(out.size()), 9);
  if (n <= 0) fail("LZ4_compress_HC");
  return static_cast<std::size_t>(n);
}

std::size_t lz4_default(const Bytes& in, Bytes& out) {
  out.resize(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(in.size()))));
  const int n = LZ4_compress_default(reinterpret_cast<const char*>(in.data()), reinterpret_cast<char*>(out.data()),
                                     static_cast<int>(in.size()), static_cast<int>(out.size()));
  if (n <= 0) fail("LZ4_compress_default");
  return static_cast<std::size_t>(n);
}

// NRV2B, a bit-oriented LZ77 of the same family as this format (one bit or a
// few bits per token kind, no entropy coding), at UCL's strongest level.
std::size_t nrv2b10(const Bytes& in, Bytes& out) {
  static const bool initialised = ucl_init() == UCL_E_OK;
  if (!initialised) fail("ucl_init");
  out.resize(in.size() + in.size() / 8 + 256);
  ucl_uint size = static_cast<ucl_uint>(out.size());
  if (ucl_nrv2b_99_compress(in.data(), static_cast<ucl_uint>(in.size()), out.data(), &size, nullptr, 10, nullptr,
                            nullptr) != UCL_E_OK) {
    fail("ucl_nrv2b_99_compress");
  }
  return size;
}

using Compressor = std::size_t (*)(const Bytes&, Bytes&);

struct NamedCompressor {
  const char* name;
  Compressor compress;
};

constexpr NamedCompressor COMPRESSORS[] = {
    {"deflate9", deflate9}, {"xz9", xz9},         {"lzma2_9", lzma2_9},
    {"lz4hc9", lz4hc9},     {"lz4", lz4_default}, {"nrv2b10", nrv2b10},
};

// A scene with a dithered sky, hills, a sun, a brick wall with noise and a
// figure at (figure_x, figure_y).
Picture synthetic_picture(int figure_x, int figure_y) {
  Picture picture;
  std::mt19937 rng(1234);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const int shade = y * 4 / 100;
      std::uint8_t colour = static_cast<std::uint8_t>(((x + y) % 2 == 0 && (y % 25) > 12) ? 1 + shade : 9 + shade);
      const int hill = 120 + static_cast<int>(20.0 * ((x % 97) / 97.0 - 0.5) * ((x % 53) / 53.0));
      if (y > hill) colour = static_cast<std::uint8_t>(2 + ((x / 3 + y / 2) % 3 == 0 ? 8 : 0));
      const int dx = x - 250;
      const int dy = y - 40;
      if (dx * dx + dy * dy < 400) colour = 14;
      if (x > 20 && x < 140 && y > 140 && y < 195) {
        const bool mortar = y % 8 == 0 || (x + (y / 8) % 2 * 8) % 16 == 0;
        colour = mortar ? 7 : static_cast<std::uint8_t>(4 + (rng() % 5 == 0 ? 8 : 0));
      }
      const int fx = x - figure_x;
      const int fy = y - figure_y;
      if (fx >= 0 && fx < 16 && fy >= 0 && fy < 40 && std::abs(fx - 8) < 3 + fy / 8) colour = fy < 10 ? 15 : 13;
      picture.set(static_cast<std::size_t>(x), static_cast<std::size_t>(y), colour);
    }
  }
  return picture;
}

// The same scene with a textured ground: three colours picked at random per
// pixel over the lower half, the kind of picture that fills a chunk.
Picture busy_picture() {
  Picture picture = synthetic_picture(60, 120);
  std::mt19937 rng(99);
  for (std::size_t y = 100; y < 200; ++y) {
    for (std::size_t x = 0; x < 320; ++x) {
      const unsigned pick = rng() % 8;
      if (pick < 3) picture.set(x, y, static_cast<std::uint8_t>(2 + 4 * pick));
    }
  }
  return picture;
}

struct Body {
  std::string name;
  std::vector<std::uint8_t> bytes;  // an unpacked chunk image, as packed chunks carry it
};

// The unpacked chunk image of the chunk the encoder writes for the last
// picture, with the given method forced (or chosen freely).
std::vector<std::uint8_t> last_chunk(std::optional<flipbook::anim::FrameMethod> method, int pictures) {
  StreamEncoderOptions options;
  options.pack = false;
  options.method = method;
  StreamEncoder encoder(options);
  std::size_t first_of_last = 0;
  for (int k = 0; k < pictures; ++k) {
    first_of_last = encoder.chunks().size();
    encoder.add_picture(synthetic_picture(60 + 6 * k, 120 - 2 * k));
  }
  // The largest chunk of the last picture: its frame record or full picture.
  const auto& chunks = encoder.chunks();
  std::size_t best = first_of_last;
  for (std::size_t i = first_of_last; i < chunks.size(); ++i) {
    if (chunks[i].size > chunks[best].size) best = i;
  }
  const auto& chunk = chunks[best];
  return std::vector<std::uint8_t>(encoder.bytes().begin() + static_cast<std::ptrdiff_t>(chunk.offset),
                                   encoder.bytes().begin() + static_cast<std::ptrdiff_t>(chunk.offset + chunk.size));
}

const std::vector<Body>& bodies() {
  using flipbook::anim::FrameMethod;
  static const std::vector<Body> all = [] {
    std::vector<Body> list;
    list.push_back({"full_columns_picture", last_chunk(FrameMethod::METHOD_FULL_COLUMNS, 1)});
    list.push_back({"full_rows_picture", last_chunk(FrameMethod::METHOD_FULL_ROWS, 1)});
    list.push_back({"column_planes_picture", last_chunk(FrameMethod::METHOD_COLUMN_PLANES, 1)});
    list.push_back({"column_pixels_step", last_chunk(FrameMethod::METHOD_COLUMN_PIXELS, 3)});
    list.push_back({"cells_vertical_step", last_chunk(FrameMethod::METHOD_CELLS_VERTICAL, 3)});
    list.push_back({"chosen_step", last_chunk(std::nullopt, 3)});
    {
      StreamEncoderOptions options;
      options.pack = false;
      options.method = FrameMethod::METHOD_COLUMN_PIXELS;
      StreamEncoder encoder(options);
      encoder.add_picture(busy_picture());
      const auto& chunk = encoder.chunks().back();
      const auto begin = encoder.bytes().begin() + static_cast<std::ptrdiff_t>(chunk.offset);
      list.push_back({"busy_column_pixels_picture",
                      std::vector<std::uint8_t>(begin, begin + static_cast<std::ptrdiff_t>(chunk.size))});
    }
    for (auto& body : list) {
      if (body.bytes.size() > flipbook::anim::UNPACK_BUFFER_SIZE) body.bytes.resize(flipbook::anim::UNPACK_BUFFER_SIZE);
    }
    return list;
  }();
  return all;
}

void report(benchmark::State& state, const Body& body) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.bytes.size()));
  state.counters["U"] = static_cast<double>(body.bytes.size());
  state.counters["P"] = static_cast<double>(flipbook::authoring::pack(body.bytes).size());
  state.counters["P_greedy"] = static_cast<double>(flipbook::authoring::pack_greedy(body.bytes).size());
  Bytes out;
  for (const auto& c : COMPRESSORS) state.counters[c.name] = static_cast<double>(c.compress(body.bytes, out));
  state.SetLabel(body.name);
}

void BM_PackOptimal(benchmark::State& state) {
  const Body& body = bodies()[static_cast<std::size_t>(state.range(0))];
  for (auto _ : state) benchmark::DoNotOptimize(flipbook::authoring::pack(body.bytes));
  report(state, body);
}

void BM_PackGreedy(benchmark::State& state) {
  const Body& body = bodies()[static_cast<std::size_t>(state.range(0))];
  for (auto _ : state) benchmark::DoNotOptimize(flipbook::authoring::pack_greedy(body.bytes));
  report(state, body);
}

// A general-purpose compressor on the same bodies, as an anchor for the
// speed and size figures.
void pack_anchor(benchmark::State& state, const NamedCompressor& c) {
  const Body& body = bodies()[static_cast<std::size_t>(state.range(0))];
  Bytes out;
  std::size_t size = 0;
  for (auto _ : state) {
    size = c.compress(body.bytes, out);
    benchmark::DoNotOptimize(size);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.bytes.size()));
  state.counters["U"] = static_cast<double>(body.bytes.size());
  state.counters[c.name] = static_cast<double>(size);
  state.SetLabel(body.name);
}

void BM_PackLz4Anchor(benchmark::State& state) { pack_anchor(state, COMPRESSORS[4]); }
void BM_PackLz4Hc9Anchor(benchmark::State& state) { pack_anchor(state, COMPRESSORS[3]); }
void BM_PackDeflate9Anchor(benchmark::State& state) { pack_anchor(state, COMPRESSORS[0]); }
void BM_PackXz9Anchor(benchmark::State& state) { pack_anchor(state, COMPRESSORS[1]); }

// The whole stream encoder on a short animation (it packs every candidate).
void BM_PackStreamEncoder(benchmark::State& state) {
  std::vector<Picture> pictures;
  for (int k = 0; k < 4; ++k) pictures.push_back(synthetic_picture(60 + 6 * k, 120 - 2 * k));
  std::size_t bytes = 0;
  for (auto _ : state) {
    StreamEncoder encoder;
    for (const auto& picture : pictures) encoder.add_picture(picture);
    bytes = encoder.bytes().size();
  }
  state.counters["pictures_per_s"] =
      benchmark::Counter(static_cast<double>(pictures.size()), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["stream_bytes"] = static_cast<double>(bytes);
}

void all_bodies(benchmark::internal::Benchmark* b) {
  for (int i = 0; i < 7; ++i) b->Arg(i);
}

BENCHMARK(BM_PackOptimal)->Apply(all_bodies)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackGreedy)->Apply(all_bodies)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackLz4Anchor)->Apply(all_bodies)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PackLz4Hc9Anchor)->Apply(all_bodies)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PackDeflate9Anchor)->Apply(all_bodies)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PackXz9Anchor)->Apply(all_bodies)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PackStreamEncoder)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// The demo game's chunk bodies (demo_corpus.h).

using flipbook::bench::Corpus;
using flipbook::bench::corpus_counters;
using flipbook::bench::demo_corpus;

template <typename Pack>
void corpus_pack(benchmark::State& state, const char* counter, Pack pack) {
  const Corpus& c = demo_corpus();
  std::size_t total = 0;
  for (auto _ : state) {
    total = 0;
    for (const Bytes& body : c.bodies) total += pack(body);
    benchmark::DoNotOptimize(total);
  }
  corpus_counters(state, c);
  state.counters[counter] = static_cast<double>(total);
}

void BM_PackDemoCorpusOptimal(benchmark::State& state) {
  corpus_pack(state, "P", [](const Bytes& b) { return flipbook::authoring::pack(b).size(); });
}

void BM_PackDemoCorpusGreedy(benchmark::State& state) {
  corpus_pack(state, "P_greedy", [](const Bytes& b) { return flipbook::authoring::pack_greedy(b).size(); });
}

void demo_corpus_anchor(benchmark::State& state, const NamedCompressor& c) {
  Bytes out;
  corpus_pack(state, c.name, [&](const Bytes& b) { return c.compress(b, out); });
}

BENCHMARK(BM_PackDemoCorpusOptimal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackDemoCorpusGreedy)->Unit(benchmark::kMillisecond);

// Every compressor but raw LZMA2: xz at preset 9 sets up a 64 MiB
// dictionary's match finder for each body, some 4 ms a call whatever the
// body's size, so one pass over the corpus takes over 20 s; the .xz pass
// stands for both, and the seven bodies above give the raw LZMA2 sizes.
const bool CORPUS_ANCHORS_REGISTERED = [] {
  for (const auto& c : COMPRESSORS) {
    if (std::string_view(c.name) == "lzma2_9") continue;
    benchmark::RegisterBenchmark((std::string("BM_PackDemoCorpusAnchor/") + c.name).c_str(), [&c](benchmark::State& s) {
      demo_corpus_anchor(s, c);
    })->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
