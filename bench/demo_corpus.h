// The demo game's chunk bodies, shared by the packer's and the unpacker's
// benchmarks: every chunk of every stream the demo game holds (the levels',
// the death scenes', the hero animation and the ending), each as the chunk
// image a packed chunk carries: for a packed chunk its unpacked bytes and
// tail, for an unpacked one the chunk itself. Images of more than 32,000
// bytes cannot be packed (the unpack buffer's size) and are left out; the
// counters say how many and how large.
//
// With FLIPBOOK_BENCH_CORPUS_FILE=PATH in the environment, the bodies are
// also written to PATH one after the other (7,553,466 bytes), the input on
// which the packer's peak memory is measured as a whole process:
//   FLIPBOOK_BENCH_CORPUS_FILE=/tmp/bodies.bin flipbook_bench --benchmark_filter=demo_bodies_whole
//   /usr/bin/time -v flipbook-tool pack /tmp/bodies.bin /tmp/bodies.packed
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace flipbook::bench {

struct Corpus {
  std::vector<std::vector<std::uint8_t>> bodies;
  std::size_t u = 0;       // the bodies' bytes
  std::size_t stored = 0;  // the chunks' bytes as the demo game stores them (for these bodies)
  std::size_t streams = 0;
  std::size_t too_large = 0;  // chunk images left out
  std::size_t too_large_bytes = 0;
};

// Built once, on first use (before anything is timed).
const Corpus& demo_corpus();

// bytes_per_second over the bodies' bytes, and the corpus's counters.
void corpus_counters(benchmark::State& state, const Corpus& c);

}  // namespace flipbook::bench
