/*
 * Gathers chunk images from the built-in game files once and hands the same set to each benchmark
 * that asks. Files are picked by name, scanned into chunks, and each chunk is unpacked or copied
 * into a vector of its own; the totals are added up on the way and later shown as counters. Bad
 * input aborts the process, so a benchmark never runs on a partial corpus.
 */
#include "demo_corpus.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "anim/chunk.h"
#include "anim/unpack.h"
#include "authoring/stream_reader.h"
#include "common/builtin_demo.h"

namespace flipbook::bench {

namespace {

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "demo corpus: %s\n", what.c_str());
  std::abort();
}

// Accepts three characters followed by ".rlc", or one of two exact names; the length is tested
// first, so substr(3) cannot throw.
bool is_stream_file(std::string_view name) {
  return (name.size() == 7 && name.substr(3) == ".rlc") || name == "edb.6" || name == "vasklr";
}

}  // namespace

const Corpus& demo_corpus() {
  static const Corpus corpus = [] {
    Corpus c;
    // One scratch buffer serves all packed chunks, so each result is copied into `image` before
    // the next chunk overwrites it.
    anim::UnpackBuffer unpacked{};
    for (const auto& file : common::builtin_demo_files()) {
      if (!is_stream_file(file.name)) continue;
      const auto scan = authoring::scan_stream(file.bytes);
      if (!scan.ok) fail(std::string(file.name) + ": not a stream");
      ++c.streams;
      for (const auto& chunk : scan.chunks) {
        if (chunk.end_record) continue;
        const auto summary = authoring::summarize_chunk(chunk);
        if (summary.content == authoring::ChunkContent::malformed) fail(std::string(file.name) + ": malformed");
        std::vector<std::uint8_t> image;
        if (summary.packed) {
          const auto packed = chunk.bytes.subspan(anim::PACKED_HEADER_SIZE, summary.packed_size);
          const std::span<std::uint8_t> out(unpacked.data(), summary.unpacked_size);
          if (anim::unpack(packed, out) != anim::UnpackStatus::ok) fail("unpack");
          image.assign(out.begin(), out.end());
          // Bytes after the packed part are stored plain and are appended unchanged.
          const auto tail = chunk.bytes.subspan(anim::PACKED_HEADER_SIZE + summary.packed_size);
          image.insert(image.end(), tail.begin(), tail.end());
        } else {
          image.assign(chunk.bytes.begin(), chunk.bytes.end());
        }
        // Left-out images are counted separately and skip the lines below, so `u` and `stored`
        // describe the same bodies.
        if (image.size() > anim::UNPACK_BUFFER_SIZE) {
          ++c.too_large;
          c.too_large_bytes += image.size();
          continue;
        }
        // The size has to be read before the move empties `image`.
        c.u += image.size();
        c.stored += chunk.bytes.size();
        c.bodies.push_back(std::move(image));
      }
    }
    // The bodies one after the other, as one file to pack whole (the
    // packer's peak memory is measured on it as a whole process).
    if (const char* path = std::getenv("FLIPBOOK_BENCH_CORPUS_FILE"); path != nullptr && *path != 0) {
      std::ofstream file(path, std::ios::binary);
      for (const auto& body : c.bodies) file.write(reinterpret_cast<const char*>(body.data()), body.size());
      if (!file) fail(std::string(path) + ": cannot write the concatenated bodies");
      std::fprintf(stderr, "demo corpus: wrote %zu bytes to %s\n", c.u, path);
    }
    return c;
  }();
  return corpus;
}

void corpus_counters(benchmark::State& state, const Corpus& c) {
  // One iteration is taken to process the whole corpus, all `u` bytes.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.u));
  state.counters["bodies"] = static_cast<double>(c.bodies.size());
  state.counters["U"] = static_cast<double>(c.u);
  state.counters["stored"] = static_cast<double>(c.stored);
  state.counters["streams"] = static_cast<double>(c.streams);
  state.counters["left_out"] = static_cast<double>(c.too_large);
  state.counters["left_out_bytes"] = static_cast<double>(c.too_large_bytes);
}

}  // namespace flipbook::bench
