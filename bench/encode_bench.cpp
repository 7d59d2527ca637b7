// The frame encoders' speed, each next to the decoder of its own output as
// the anchor, on two changes of the ViewWindow:
// - step: a figure moves over a quiet scene (few cells change);
// - everywhere: noise over noise, so that every byte of the window changes,
//   the case where the column encodings (0xA0, 0xB0) search the most.
//
//   flipbook_bench --benchmark_filter=encode
//
// Counters: frames/s (frames encoded, or decoded, a second), data_bytes (the
// method's data for the change).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "anim/encodings.h"
#include "anim/frame_buffer.h"
#include "anim/mirror.h"
#include "authoring/frame_encoders.h"
#include "authoring/picture.h"

namespace {

namespace anim = flipbook::anim;
namespace authoring = flipbook::authoring;
using anim::FrameBuffer;
using anim::FrameMethod;

// A quiet scene (sky bands, ground) with a figure at (x, y).
authoring::Picture scene(int x, int y) {
  authoring::Picture picture;
  for (std::size_t row = 0; row < 200; ++row) {
    for (std::size_t column = 0; column < 320; ++column) {
      std::uint8_t colour = row < 120 ? static_cast<std::uint8_t>(9 + row / 40) : 2;
      const int dx = static_cast<int>(column) - x;
      const int dy = static_cast<int>(row) - y;
      if (dx >= 0 && dx < 24 && dy >= 0 && dy < 40) colour = dy < 10 ? 14 : 4;
      picture.set(column, row, colour);
    }
  }
  return picture;
}

authoring::Picture noise(unsigned seed) {
  authoring::Picture picture;
  std::mt19937 rng(seed);
  for (std::size_t row = 0; row < 200; ++row) {
    for (std::size_t column = 0; column < 320; ++column)
      picture.set(column, row, static_cast<std::uint8_t>(rng() % 16));
  }
  return picture;
}

struct Change {
  const char* name;
  std::unique_ptr<FrameBuffer> start = std::make_unique<FrameBuffer>();
  std::unique_ptr<FrameBuffer> wanted = std::make_unique<FrameBuffer>();
};

const std::vector<Change>& changes() {
  static const std::vector<Change> all = [] {
    std::vector<Change> list;
    list.push_back(Change{"step"});
    authoring::draw_picture_into_view(scene(100, 100), *list.back().start);
    authoring::draw_picture_into_view(scene(106, 98), *list.back().wanted);
    list.push_back(Change{"everywhere"});
    authoring::draw_picture_into_view(noise(1), *list.back().start);
    authoring::draw_picture_into_view(noise(2), *list.back().wanted);
    return list;
  }();
  return all;
}

constexpr FrameMethod METHODS[] = {
    FrameMethod::METHOD_CELLS_VERTICAL, FrameMethod::METHOD_CELLS_HORIZONTAL, FrameMethod::METHOD_CELLS_MASKED,
    FrameMethod::METHOD_COLUMN_PLANES,  FrameMethod::METHOD_COLUMN_PIXELS,    FrameMethod::METHOD_FULL_COLUMNS,
    FrameMethod::METHOD_FULL_ROWS,
};

void encode(benchmark::State& state, FrameMethod method, const Change& change) {
  std::vector<std::uint8_t> data;
  for (auto _ : state) {
    data = authoring::encode_frame(method, *change.start, *change.wanted, *change.start,
                                   authoring::EncodeScope::view_window);
    benchmark::DoNotOptimize(data.data());
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["data_bytes"] = static_cast<double>(data.size() - 1);
}

// The anchor: the decoder of the same method over the encoder's output, from
// the same start (checked once to give the wanted window).
void decode(benchmark::State& state, FrameMethod method, const Change& change) {
  const std::vector<std::uint8_t> data = authoring::encode_frame(method, *change.start, *change.wanted, *change.start,
                                                                 authoring::EncodeScope::view_window);
  const std::span<const std::uint8_t> body = std::span(data).subspan(1);
  auto tables = std::make_unique<anim::DecodeTables>();
  anim::build_decode_tables(*tables);
  auto target = std::make_unique<FrameBuffer>();
  auto draw = std::make_unique<FrameBuffer>();
  const auto code = static_cast<std::uint8_t>(method);
  const bool full = method == FrameMethod::METHOD_FULL_COLUMNS || method == FrameMethod::METHOD_FULL_ROWS;
  *target = *change.start;
  *draw = *change.start;
  anim::decode_frame_method(code, body, *target, *change.start, *draw, false, *tables);
  const FrameBuffer& result = method == FrameMethod::METHOD_CELLS_MASKED ? *draw : *target;
  if (!authoring::view_windows_equal(result, *change.wanted)) {
    std::fprintf(stderr, "encode bench: %s does not decode to its picture\n", anim::method_name(code));
    std::abort();
  }
  for (auto _ : state) {
    if (!full) *target = *change.start;
    benchmark::DoNotOptimize(anim::decode_frame_method(code, body, *target, *change.start, *draw, false, *tables));
    benchmark::ClobberMemory();
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["data_bytes"] = static_cast<double>(body.size());
}

const bool REGISTERED = [] {
  for (std::size_t c = 0; c < 2; ++c) {
    for (const FrameMethod method : METHODS) {
      const std::string name =
          std::string(anim::method_name(static_cast<std::uint8_t>(method))) + "/" + (c == 0 ? "step" : "everywhere");
      benchmark::RegisterBenchmark(("encode/" + name).c_str(), [method, c](benchmark::State& s) {
        encode(s, method, changes()[c]);
      })->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark(("encode_anchor_decode/" + name).c_str(), [method, c](benchmark::State& s) {
        decode(s, method, changes()[c]);
      })->Unit(benchmark::kMicrosecond);
    }
  }
  return true;
}();

}  // namespace
