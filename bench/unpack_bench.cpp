// The unpacker on the demo game's chunk bodies (demo_corpus.h), next to two
// anchors decoding the same bodies in the same run: LZ4's
// LZ4_decompress_safe on LZ4_compress_HC level 9 blocks (what lz4 -9 makes),
// and UCL's ucl_nrv2b_decompress_8 on ucl_nrv2b_99_compress level 10 data, a
// bit-oriented LZ77 of the same family as this format. The bodies are
// compressed once, before timing, each by its own compressor (Flipbook's:
// authoring::pack, the packer the demo game is built with); every pass
// decodes every body into one 32,000-byte buffer, so per-call set-up is
// counted as the game pays it. A setup pass checks that each decoder gives
// every body back.
//
//   flipbook_bench --benchmark_filter=demo_bodies
//
// bytes_per_second counts the bytes produced (the bodies' 7.55 MB a pass);
// the counter packed_bytes is the compressed input of one pass.
// nrv2b_safe/demo_bodies is UCL's bounds-checked decoder
// (ucl_nrv2b_decompress_safe_8), the like-for-like peer in safety: anim::unpack
// checks every token too.
#include <benchmark/benchmark.h>
#include <lz4.h>
#include <lz4hc.h>
#include <ucl/ucl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "anim/chunk.h"
#include "anim/unpack.h"
#include "authoring/packer.h"
#include "demo_corpus.h"

namespace {

using flipbook::bench::Corpus;
using flipbook::bench::demo_corpus;
using Bytes = std::vector<std::uint8_t>;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "unpack bench: %s\n", what.c_str());
  std::abort();
}

struct Compressed {
  std::vector<Bytes> flipbook;  // authoring::pack
  std::vector<Bytes> lz4;       // LZ4_compress_HC, level 9
  std::vector<Bytes> nrv2b;     // ucl_nrv2b_99_compress, level 10
  std::size_t flipbook_bytes = 0;
  std::size_t lz4_bytes = 0;
  std::size_t nrv2b_bytes = 0;
};

using Decode = bool (*)(const Bytes& in, std::uint8_t* out, std::size_t size);

bool decode_flipbook(const Bytes& in, std::uint8_t* out, std::size_t size) {
  return flipbook::anim::unpack(in, {out, size}) == flipbook::anim::UnpackStatus::ok;
}

bool decode_lz4(const Bytes& in, std::uint8_t* out, std::size_t size) {
  return LZ4_decompress_safe(reinterpret_cast<const char*>(in.data()), reinterpret_cast<char*>(out),
                             static_cast<int>(in.size()), static_cast<int>(size)) == static_cast<int>(size);
}

bool decode_nrv2b(const Bytes& in, std::uint8_t* out, std::size_t size) {
  ucl_uint produced = static_cast<ucl_uint>(size);
  return ucl_nrv2b_decompress_8(in.data(), static_cast<ucl_uint>(in.size()), out, &produced, nullptr) == UCL_E_OK &&
         produced == size;
}

bool decode_nrv2b_safe(const Bytes& in, std::uint8_t* out, std::size_t size) {
  ucl_uint produced = static_cast<ucl_uint>(size);
  return ucl_nrv2b_decompress_safe_8(in.data(), static_cast<ucl_uint>(in.size()), out, &produced, nullptr) ==
             UCL_E_OK &&
         produced == size;
}

const Compressed& compressed() {
  static const std::unique_ptr<Compressed> built = [] {
    if (ucl_init() != UCL_E_OK) fail("ucl_init");
    auto c = std::make_unique<Compressed>();
    for (const Bytes& body : demo_corpus().bodies) {
      c->flipbook.push_back(flipbook::authoring::pack(body));
      c->flipbook_bytes += c->flipbook.back().size();

      Bytes lz4(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(body.size()))));
      const int n = LZ4_compress_HC(reinterpret_cast<const char*>(body.data()), reinterpret_cast<char*>(lz4.data()),
                                    static_cast<int>(body.size()), static_cast<int>(lz4.size()), 9);
      if (n <= 0) fail("LZ4_compress_HC");
      lz4.resize(static_cast<std::size_t>(n));
      c->lz4_bytes += lz4.size();
      c->lz4.push_back(std::move(lz4));

      Bytes nrv(body.size() + body.size() / 8 + 256);
      ucl_uint size = static_cast<ucl_uint>(nrv.size());
      if (ucl_nrv2b_99_compress(body.data(), static_cast<ucl_uint>(body.size()), nrv.data(), &size, nullptr, 10,
                                nullptr, nullptr) != UCL_E_OK) {
        fail("ucl_nrv2b_99_compress");
      }
      nrv.resize(size);
      c->nrv2b_bytes += nrv.size();
      c->nrv2b.push_back(std::move(nrv));
    }
    // Every decoder gives every body back.
    const auto& bodies = demo_corpus().bodies;
    flipbook::anim::UnpackBuffer out{};
    const struct {
      const char* name;
      const std::vector<Bytes>* data;
      Decode decode;
    } checks[] = {{"unpack", &c->flipbook, decode_flipbook},
                  {"LZ4_decompress_safe", &c->lz4, decode_lz4},
                  {"ucl_nrv2b_decompress_8", &c->nrv2b, decode_nrv2b},
                  {"ucl_nrv2b_decompress_safe_8", &c->nrv2b, decode_nrv2b_safe}};
    for (const auto& check : checks) {
      for (std::size_t i = 0; i < bodies.size(); ++i) {
        out.fill(0);
        if (!check.decode((*check.data)[i], out.data(), bodies[i].size()) ||
            !std::equal(bodies[i].begin(), bodies[i].end(), out.begin())) {
          fail(std::string(check.name) + " does not give body " + std::to_string(i) + " back");
        }
      }
    }
    return c;
  }();
  return *built;
}

void decode_all(benchmark::State& state, const std::vector<Bytes>& data, std::size_t packed_bytes, Decode decode) {
  const Corpus& corpus = demo_corpus();
  auto out = std::make_unique<flipbook::anim::UnpackBuffer>();
  for (auto _ : state) {
    for (std::size_t i = 0; i < data.size(); ++i) {
      const bool ok = decode(data[i], out->data(), corpus.bodies[i].size());
      benchmark::DoNotOptimize(ok);
      benchmark::ClobberMemory();
    }
  }
  flipbook::bench::corpus_counters(state, corpus);
  state.counters["packed_bytes"] = static_cast<double>(packed_bytes);
}

const bool REGISTERED = [] {
  benchmark::RegisterBenchmark("unpack/demo_bodies", [](benchmark::State& s) {
    decode_all(s, compressed().flipbook, compressed().flipbook_bytes, decode_flipbook);
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("lz4/demo_bodies", [](benchmark::State& s) {
    decode_all(s, compressed().lz4, compressed().lz4_bytes, decode_lz4);
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("nrv2b/demo_bodies", [](benchmark::State& s) {
    decode_all(s, compressed().nrv2b, compressed().nrv2b_bytes, decode_nrv2b);
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("nrv2b_safe/demo_bodies", [](benchmark::State& s) {
    decode_all(s, compressed().nrv2b, compressed().nrv2b_bytes, decode_nrv2b_safe);
  })->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace
