// The packer's speed and output size, optimal parse against the greedy one,
// on chunk bodies the stream encoder makes from synthetic pictures.
//
//   flipbook_bench --benchmark_filter=Pack
//
// Counters: U (input bytes), P (packed bytes) and P_greedy (the greedy
// parse's packed bytes, for comparison).
#include <benchmark/benchmark.h>
#include <lz4.h>

#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "anim/chunk.h"
#include "authoring/packer.h"
#include "authoring/picture.h"
#include "authoring/stream_encoder.h"

namespace {

using flipbook::authoring::Picture;
using flipbook::authoring::StreamEncoder;
using flipbook::authoring::StreamEncoderOptions;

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

// LZ4 on the same bodies, as an anchor for the speed figures.
void BM_PackLz4Anchor(benchmark::State& state) {
  const Body& body = bodies()[static_cast<std::size_t>(state.range(0))];
  std::vector<char> out(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(body.bytes.size()))));
  int size = 0;
  for (auto _ : state) {
    size = LZ4_compress_default(reinterpret_cast<const char*>(body.bytes.data()), out.data(),
                                static_cast<int>(body.bytes.size()), static_cast<int>(out.size()));
    benchmark::DoNotOptimize(size);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.bytes.size()));
  state.counters["U"] = static_cast<double>(body.bytes.size());
  state.counters["lz4"] = static_cast<double>(size);
  state.SetLabel(body.name);
}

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
BENCHMARK(BM_PackStreamEncoder)->Unit(benchmark::kMillisecond);

}  // namespace
