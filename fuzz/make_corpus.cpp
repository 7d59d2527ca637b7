// Writes the seed corpora of the fuzz targets from the project's own data:
// the test data set (write_mini_data_set), streams of small pictures made
// with the stream encoder in every frame method, packed and not, scripts made
// with the gcl assembler, floppy images made with the disk builder, PNGs
// made with the PNG writer, input logs, zip archives of them, and small data
// sets and floppy sets for the checks before play.
// With a second argument, the files of that data folder (the demo game, say)
// give seeds too.
//
//   fuzz_make_corpus OUT_DIR [DATA_DIR]
//
// OUT_DIR/<target>/ receives the seeds of fuzz_<target>. Seeds are kept
// small (at most SEED_LIMIT bytes each) so that the committed corpora stay a
// few hundred KB in all.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "anim/chunk.h"
#include "anim/encodings.h"
#include "authoring/disk_builder.h"
#include "authoring/gcl_text.h"
#include "authoring/packer.h"
#include "authoring/picture.h"
#include "authoring/stream_encoder.h"
#include "common/floppy_layout.h"
#include "common/input_log.h"
#include "common/png_image.h"
#include "common/save_file.h"
#include "fuzz_regressions/fuzz_entries.h"
#include "support/mini_data.h"
#include "support/zip_writer.h"

namespace fs = std::filesystem;
using flipbook::fuzzing::Bytes;
namespace authoring = flipbook::authoring;
namespace anim = flipbook::anim;
namespace fuzzing = flipbook::fuzzing;

namespace {

constexpr std::size_t SEED_LIMIT = 24 * 1024;

Bytes read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Corpus {
 public:
  explicit Corpus(fs::path root) : root_(std::move(root)) {}
  void add(const std::string& target, const std::string& name, const Bytes& bytes) {
    if (bytes.size() > SEED_LIMIT) return;
    const fs::path dir = root_ / target;
    fs::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ++counts_[target];
    total_ += bytes.size();
  }
  void report() const {
    for (const auto& [target, count] : counts_) std::printf("%-14s %zu seeds\n", target.c_str(), count);
    std::printf("%zu bytes in all\n", total_);
  }

 private:
  fs::path root_;
  std::map<std::string, std::size_t> counts_;
  std::size_t total_ = 0;
};

// The chunks of a stream, each as its own bytes (the end record not included).
std::vector<Bytes> chunks_of(const Bytes& stream) {
  std::vector<Bytes> chunks;
  std::size_t at = 0;
  while (at + anim::CHUNK_HEADER_SIZE <= stream.size()) {
    const auto header = anim::read_chunk_header(std::span(stream).subspan(at));
    if (header.end_mark != 0 || header.size < anim::CHUNK_HEADER_SIZE || at + header.size > stream.size()) break;
    chunks.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(at),
                        stream.begin() + static_cast<std::ptrdiff_t>(at + header.size));
    at += header.size;
  }
  return chunks;
}

// Small pictures: a flat colour with a square that moves `step` cells.
authoring::Picture square_picture(int colour, int step) {
  authoring::Picture p;
  std::fill(p.pixels.begin(), p.pixels.end(), static_cast<std::uint8_t>(colour));
  for (std::size_t y = 40; y < 72; ++y)
    for (std::size_t x = 16 + 8 * static_cast<std::size_t>(step); x < 56 + 8 * static_cast<std::size_t>(step); ++x)
      p.set(x, y, static_cast<std::uint8_t>(15 - colour % 15));
  return p;
}

Bytes encode(std::optional<anim::FrameMethod> method, bool pack, int pictures, bool background = false) {
  authoring::StreamEncoderOptions options;
  options.method = method;
  options.pack = pack;
  authoring::StreamEncoder encoder(options);
  if (background) encoder.add_background(square_picture(3, 0));
  for (int k = 0; k < pictures; ++k) encoder.add_picture(square_picture(2 + (k / 3), k));
  return encoder.bytes();
}

Bytes assemble(const std::string& text) {
  auto assembly = authoring::assemble_script(text);
  if (!assembly.ok()) {
    std::fprintf(stderr, "seed script does not assemble: line %zu: %s\n", assembly.errors[0].line,
                 assembly.errors[0].message.c_str());
    std::exit(1);
  }
  return assembly.bytes;
}

Bytes as_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Scripts that reach every command the scene loop has.
std::vector<std::string> seed_scripts() {
  return {
      flipbook::test::default_level_script(),
      flipbook::test::default_level_script("left|fire"),
      "top:\n  SHOW_NEXT_FRAME\n  SHOW_NEXT_FRAME\n  LOOP 3 -> top\n  GOTO_UNLESS_COUNT 3 -> top\n"
      "  SKIP_FRAMES 0\n  SHOW_NEXT_FRAME\n  END\n",
      "  SHOW_NEXT_FRAME\n  DECODE_HIDDEN\n  REVEAL_BACKGROUND\n  CLEAR_SCREEN\n  TOGGLE_MIRROR\n"
      "  MIRROR_OFF\n  MIRROR_ON\n  SHOW_NEXT_FRAME_ALT\n  PLAY_HERO_ANIMATION\n  COMPACT_WINDOW\n"
      "  SHOW_NEXT_FRAME\n  END\n",
      "again:\n  SHOW_NEXT_FRAME\n  CHECK_MOVE any -> hit\n  SKIP_FRAMES 2\n  GOTO -> again\n"
      "hit:\n  SELECT_DEATH_SCENE_2\n  NOP\n  ADD_SCORE 0xFFFFFFFF\n  LOSE_LIFE\n  END\n",
      "  SHOW_NEXT_FRAME\nback:\n  SHOW_NEXT_FRAME\n  SHOW_NEXT_FRAME\n  COMPACT_WINDOW\n  SHOW_NEXT_FRAME\n"
      "  LOOP 2 -> back\n  GOTO -> skip\n  RAW 10 10 00 00 00 00 00 00 00 00\nskip:\n  CHECK_MOVE none -> 0\n  END\n",
  };
}

void add_png_seeds(Corpus& corpus, const fs::path& scratch) {
  using flipbook::platform::Rgb;
  const auto palette = authoring::palette_rgb(flipbook::platform::DEFAULT_MODE_0D_PALETTE);
  int n = 0;
  auto take = [&](const flipbook::common::PngWriteResult& result) {
    if (!result.ok) return;
    corpus.add("png", "written-" + std::to_string(n++) + ".png", read_file(scratch));
  };
  const auto picture = square_picture(4, 3);
  take(flipbook::common::write_indexed_png(scratch, authoring::PICTURE_WIDTH, authoring::PICTURE_HEIGHT, picture.pixels,
                                           palette));
  std::vector<std::uint8_t> rgb;
  for (std::uint8_t index : picture.pixels) {
    rgb.insert(rgb.end(), {palette[index].r, palette[index].g, palette[index].b});
  }
  take(flipbook::common::write_rgb_png(scratch, authoring::PICTURE_WIDTH, authoring::PICTURE_HEIGHT, rgb));
  // Small pictures of other sizes: not a Picture, but indices for a palette.
  std::vector<std::uint8_t> small(16 * 9);
  for (std::size_t i = 0; i < small.size(); ++i) small[i] = static_cast<std::uint8_t>(i % 16);
  take(flipbook::common::write_indexed_png(scratch, 16, 9, small, palette));
  std::vector<std::uint8_t> small_rgb;
  for (std::uint8_t index : small) small_rgb.insert(small_rgb.end(), {palette[index].r, palette[index].g, 7});
  take(flipbook::common::write_rgb_png(scratch, 16, 9, small_rgb));
  fs::remove(scratch);
}

// The leading whole chunks of a stream, at most `limit` bytes of them.
Bytes leading_chunks(const Bytes& stream, std::size_t limit) {
  Bytes out;
  for (const Bytes& chunk : chunks_of(stream)) {
    if (out.size() + chunk.size() > limit) break;
    out.insert(out.end(), chunk.begin(), chunk.end());
  }
  return out;
}

// Seeds from a whole data set, such as the demo game: every level's and
// death scene's script with the start of its stream (for the scene loop),
// the start of every stream (for decode_chunk), one packed chunk of each
// (for unpack) and every script (for gcl). Small pieces only: a data set's
// streams run to hundreds of KB.
void add_data_set_seeds(Corpus& corpus, const fs::path& data) {
  constexpr std::size_t SCENE_STREAM_BYTES = 5 * 1024;
  constexpr std::size_t DECODE_BYTES = 3 * 1024;
  constexpr std::size_t PACKED_BYTES = 2 * 1024;
  std::vector<std::string> names;
  for (int number : flipbook::test::LEVEL_NUMBERS) {
    for (int variant = 0; variant <= 2; ++variant) {
      const int n = number + variant;
      names.push_back("r" + std::string(n < 10 ? "0" : "") + std::to_string(n));
    }
  }
  int k = 0;
  for (const std::string& base : names) {
    if (!fs::exists(data / (base + ".gcl")) || !fs::exists(data / (base + ".rlc"))) continue;
    const Bytes script = read_file(data / (base + ".gcl"));
    const Bytes stream = read_file(data / (base + ".rlc"));
    fuzzing::SceneOptions options;
    options.attract_mode = base == "r04";
    options.mirrored = (k % 2) != 0;
    options.unmirrored_level = (k % 3) == 0;
    options.input_mask = static_cast<std::uint8_t>(1U << (k % 5));
    ++k;
    corpus.add("scene_loop", "data-" + base,
               fuzzing::make_scene_loop_input(options, script, leading_chunks(stream, SCENE_STREAM_BYTES)));
    corpus.add("decode_chunk", "data-" + base,
               fuzzing::make_decode_chunk_input(options.mirrored, false, leading_chunks(stream, DECODE_BYTES)));
    corpus.add("gcl", "data-" + base + ".gcl", fuzzing::make_gcl_bytes_input(script));
    for (const Bytes& chunk : chunks_of(stream)) {
      if ((chunk[0] & anim::CHUNK_PACKED) == 0 || chunk.size() < anim::PACKED_HEADER_SIZE) continue;
      const std::size_t p = (std::size_t{chunk[6]} << 8) | chunk[7];
      if (p > PACKED_BYTES || anim::PACKED_HEADER_SIZE + p > chunk.size()) continue;
      const auto u = static_cast<std::uint16_t>((chunk[10] << 8) | chunk[11]);
      corpus.add("unpack", "data-" + base,
                 fuzzing::make_unpack_input(u, std::span(chunk).subspan(anim::PACKED_HEADER_SIZE, p)));
      break;
    }
  }
  for (const char* name : {"edb.1", "edb.2", "edb.6", "vasklr"}) {
    if (!fs::exists(data / name)) continue;
    corpus.add("decode_chunk", std::string("data-") + name,
               fuzzing::make_decode_chunk_input(false, true, leading_chunks(read_file(data / name), DECODE_BYTES)));
  }
}

// Seeds of the data-set and floppy-set checks: a whole small data set, and
// the same with the faults the checks must name (entries that are no files,
// sizes no DOS file has, names that differ in case, hosts that fail, cut
// images, directory entries that claim too much).
void add_check_seeds(Corpus& corpus, const fs::path& mini) {
  const Bytes script = {0x10, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0};
  const Bytes stream = {0x00, 0x00, 0x00, 0x16, 0x40, 1,  2,  3,  4,  5,    6,    7,    8,
                        9,    10,   11,   12,   13,   14, 15, 16, 17, 0x00, 0x01, 0x00, 0x04};
  const auto& names = fuzzing::data_set_names();
  const auto content_of = [&](const std::string& name) {
    if (name.ends_with(".gcl")) return script;
    if (name.ends_with(".rlc")) return stream;
    return Bytes(64, 0x11);
  };
  std::vector<fuzzing::FolderEntrySpec> whole;
  for (std::size_t i = 0; i < names.size(); ++i) {
    whole.push_back({0, static_cast<std::uint8_t>(i), 0, 0, content_of(names[i])});
  }
  corpus.add("data_set_check", "whole", fuzzing::make_data_set_check_input(0, whole));
  for (std::uint8_t state : {5, 6, 7}) {
    corpus.add("data_set_check", "state-" + std::to_string(state), fuzzing::make_data_set_check_input(state, whole));
  }
  struct Fault {
    const char* name;
    std::size_t entry;
    fuzzing::FolderEntrySpec change;
  };
  const auto index = [&](const char* name) {
    return static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
  };
  const Fault faults[] = {
      {"fifo-script", index("r04.gcl"), {4, 0, 0, 0, {}}},
      {"folder-stream", index("r12.rlc"), {1, 0, 0, 0, {}}},
      {"link-out", index("r16.gcl"), {2, 0, 0, 0, {}}},
      {"stream-of-64-gib", index("r44.rlc"), {0, 0, 37, 0, stream}},
      {"stream-of-4-gib-and-more", index("r04.rlc"), {0, 0, 33, 0, stream}},
      {"panel-of-2-gib", index("edb.1"), {0, 0, 32, 0, Bytes(64, 0x11)}},
      {"script-of-2-gib", index("r12.gcl"), {0, 0, 32, 0, Bytes(64, 0x10)}},
      {"cannot-open", index("r20.gcl"), {0, 0, 0, 1, script}},
      {"read-fails", index("r24.rlc"), {0, 0, 5, 2, stream}},
      {"stream-cut", index("r28.rlc"), {0, 0, 0, 0, Bytes(stream.begin(), stream.begin() + 10)}},
      {"script-empty", index("r32.gcl"), {0, 0, 0, 0, {}}},
  };
  for (const Fault& f : faults) {
    auto entries = whole;
    fuzzing::FolderEntrySpec change = f.change;
    change.name = static_cast<std::uint8_t>(f.entry);
    entries[f.entry] = change;
    corpus.add("data_set_check", f.name, fuzzing::make_data_set_check_input(0, entries));
  }
  auto clash = whole;
  clash.push_back({0, static_cast<std::uint8_t>(0x80 | index("r04.gcl")), 0, 0, script});
  clash.push_back({0, 0xF3, 20, 0, Bytes(16, 0x55)});  // a large file no script names
  corpus.add("data_set_check", "two-names-and-a-stranger", fuzzing::make_data_set_check_input(0, clash));
  // The test data set's scripts and the starts of its streams.
  std::vector<fuzzing::FolderEntrySpec> mini_set;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!fs::exists(mini / names[i])) continue;
    Bytes bytes = read_file(mini / names[i]);
    if (bytes.size() > 300) bytes.resize(300);
    mini_set.push_back({0, static_cast<std::uint8_t>(i), 0, 0, bytes});
  }
  corpus.add("data_set_check", "mini-cut", fuzzing::make_data_set_check_input(0, mini_set));

  // Floppy sets: every file of the tables on its disk.
  const auto files = flipbook::common::floppy_files();
  std::vector<Bytes> records;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string& name = files[i].name;
    // A split stream's parts share the small stream: the first its first 11
    // bytes, the others the rest.
    const bool part = files[i].kind == flipbook::common::FloppyFileKind::level_stream && name != files[i].source;
    const Bytes content =
        part ? Bytes(stream.begin() + (name.back() == '0' ? 0 : 11), stream.begin() + (name.back() == '0' ? 11 : 26))
        : name.ends_with(".gcl") ? script
        : name.ends_with(".rlc") ? stream
                                 : Bytes(64, 0x11);
    records.push_back(fuzzing::floppy_file_record(static_cast<std::uint8_t>(files[i].disk - 1),
                                                  static_cast<std::uint8_t>(i), content));
  }
  corpus.add("floppy_set", "whole", fuzzing::make_floppy_set_input(13, records));
  const auto with = [&](std::vector<Bytes> more) {
    auto all = records;
    all.insert(all.end(), more.begin(), more.end());
    return fuzzing::make_floppy_set_input(13, all);
  };
  const auto kind = [](fuzzing::FloppyRecord r) { return static_cast<std::uint8_t>(r); };
  corpus.add("floppy_set", "disk-13-cut", with({{kind(fuzzing::FloppyRecord::cut), 12, 0x00, 0x20, 0x00}}));
  corpus.add("floppy_set", "entry-claims-4-gib",
             with({{kind(fuzzing::FloppyRecord::entry_size), 1, 0, 0xFF, 0xFF, 0xFF, 0xFF}}));
  corpus.add("floppy_set", "wrong-label", with({{kind(fuzzing::FloppyRecord::label), 2, 5, 'D', 'I', 'S', 'K', '9'}}));
  corpus.add("floppy_set", "escape-label",
             with({{kind(fuzzing::FloppyRecord::label), 0, 6, 'D', 0x1B, '[', '2', 'J', '1'}}));
  corpus.add("floppy_set", "fat-poked", with({{kind(fuzzing::FloppyRecord::poke), 3, 0x00, 0x02, 0x05, 0xF7}}));
  corpus.add("floppy_set", "not-a-disk", with({{kind(fuzzing::FloppyRecord::poke), 4, 0x00, 0x00, 0x0B, 0x00}}));
  corpus.add("floppy_set", "three-disks", fuzzing::make_floppy_set_input(3, records));
}

}  // namespace

// Zip archives of the test data set's small files: deflated at the root,
// stored in a folder, with zip64 records, beside a __MACOSX folder; and of
// floppy images.
void add_zip_seeds(Corpus& corpus, const fs::path& mini, const std::vector<Bytes>& images) {
  using flipbook::test::ZipWriterEntry;
  std::vector<ZipWriterEntry> deflated;
  std::vector<ZipWriterEntry> stored = {{"game/", {}, 0}};
  std::vector<ZipWriterEntry> zip64;
  for (const char* name : {"r04.gcl", "r05.gcl", "edb.2", "demosave"}) {
    const Bytes bytes = read_file(mini / name);
    deflated.push_back({name, bytes});
    stored.push_back({std::string("game/") + name, bytes, 0});
    zip64.push_back({name, bytes, 8, 0, std::nullopt, std::nullopt, true});
  }
  std::vector<ZipWriterEntry> mac = deflated;
  mac.push_back({"__MACOSX/._r04.gcl", {0, 5, 22, 7}, 0});
  std::vector<ZipWriterEntry> disks;
  for (std::size_t k = 0; k < images.size(); ++k)
    disks.push_back({"disk0" + std::to_string(k + 1) + ".img", images[k]});
  corpus.add("zip", "deflated", flipbook::test::make_zip(deflated));
  corpus.add("zip", "stored-in-folder", flipbook::test::make_zip(stored));
  corpus.add("zip", "zip64", flipbook::test::make_zip(zip64, {true, 0, ""}));
  corpus.add("zip", "mac-folder", flipbook::test::make_zip(mac, {false, 0, "a comment"}));
  corpus.add("zip", "floppy-images", flipbook::test::make_zip(disks));
}

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: fuzz_make_corpus OUT_DIR [DATA_DIR]\n");
    return 2;
  }
  const fs::path out = argv[1];
  Corpus corpus(out);
  const fs::path work = out / ".work";
  fs::create_directories(work);

  // The test data set's own files.
  const fs::path mini = work / "mini";
  flipbook::test::write_mini_data_set(mini);
  std::vector<fs::path> data_dirs = {mini};

  // Streams: the data sets' small streams, and small pictures in every
  // method, packed and not.
  std::vector<std::pair<std::string, Bytes>> streams;
  for (const fs::path& dir : data_dirs) {
    const std::string source = dir == mini ? "mini" : "data";
    for (const auto& item : fs::directory_iterator(dir)) {
      const std::string name = item.path().filename().string();
      const Bytes bytes = read_file(item.path());
      const bool stream = name.ends_with(".rlc") || name == "vasklr" || name == "edb.1" || name == "edb.2" ||
                          name == "edb.6" || name.ends_with(".RLC");
      const bool script = name.ends_with(".gcl") || name.ends_with(".GCL");
      if (stream) streams.emplace_back(source + "-" + name, bytes);
      if (script && bytes.size() <= SEED_LIMIT) {
        corpus.add("gcl", source + "-" + name, fuzzing::make_gcl_bytes_input(bytes));
        corpus.add("gcl", source + "-" + name + ".txt",
                   fuzzing::make_gcl_text_input(authoring::disassemble_script(bytes)));
      }
    }
  }
  const std::optional<anim::FrameMethod> methods[] = {
      std::nullopt,
      anim::FrameMethod::METHOD_FULL_ROWS,
      anim::FrameMethod::METHOD_FULL_COLUMNS,
      anim::FrameMethod::METHOD_CELLS_HORIZONTAL,
      anim::FrameMethod::METHOD_CELLS_VERTICAL,
      anim::FrameMethod::METHOD_CELLS_MASKED,
      anim::FrameMethod::METHOD_COLUMN_PLANES,
      anim::FrameMethod::METHOD_COLUMN_PIXELS,
  };
  for (const auto& method : methods) {
    for (bool pack : {false, true}) {
      const std::string name = std::string(method ? anim::method_name(static_cast<std::uint8_t>(*method)) : "best") +
                               (pack ? "-packed" : "");
      streams.emplace_back(name, encode(method, pack, 4, method == anim::FrameMethod::METHOD_CELLS_MASKED));
    }
  }

  int unpack_seeds = 0;
  for (const auto& [name, stream] : streams) {
    const auto chunks = chunks_of(stream);
    // decode_chunk: the stream's first chunks together, in both mirror forms.
    Bytes run;
    for (std::size_t k = 0; k < chunks.size() && k < 4; ++k) {
      if (run.size() + chunks[k].size() > SEED_LIMIT) break;
      run.insert(run.end(), chunks[k].begin(), chunks[k].end());
    }
    if (!run.empty()) {
      corpus.add("decode_chunk", name, fuzzing::make_decode_chunk_input(false, false, run));
      corpus.add("decode_chunk", name + "-mirrored", fuzzing::make_decode_chunk_input(true, true, run));
    }
    // unpack: the packed data of packed chunks.
    for (const Bytes& chunk : chunks) {
      if ((chunk[0] & anim::CHUNK_PACKED) == 0 || chunk.size() < anim::PACKED_HEADER_SIZE) continue;
      const std::size_t p = (std::size_t{chunk[6]} << 8) | chunk[7];
      const auto u = static_cast<std::uint16_t>((chunk[10] << 8) | chunk[11]);
      if (anim::PACKED_HEADER_SIZE + p > chunk.size() || unpack_seeds >= 24) continue;
      corpus.add("unpack", "packed-" + std::to_string(unpack_seeds++),
                 fuzzing::make_unpack_input(u, std::span(chunk).subspan(anim::PACKED_HEADER_SIZE, p)));
    }
    // Small whole streams for the stream window and the scene loop.
    if (stream.size() <= SEED_LIMIT) {
      const fuzzing::StreamOperation ops[] = {{0, 0}, {5, 0}, {0, 0}, {1, 0}, {2, 0}, {0, 0},
                                              {3, 0}, {7, 0}, {4, 0}, {6, 0}, {0, 0}};
      corpus.add("stream_window", name, fuzzing::make_stream_window_input(ops, {}, stream));
      // Filler chunks before and after take the stream across the window's end.
      corpus.add("stream_window", name + "-far",
                 fuzzing::make_stream_window_input(ops, {3, 60'000, 2, 30'000}, stream));
      const fuzzing::StreamOperation walk[] = {{1, 0}, {1, 0}, {1, 0}, {5, 0}, {0, 0},       {0, 0},
                                               {2, 0}, {0, 0}, {3, 0}, {0, 0}, {4, 190'000}, {1, 0}};
      corpus.add("stream_window", name + "-walk",
                 fuzzing::make_stream_window_input(walk, {3, 65'535, 3, 65'535}, stream));
    }
  }

  // Scene loops: every seed script over a few small streams.
  const Bytes scene_streams[] = {encode(std::nullopt, true, 6),
                                 encode(anim::FrameMethod::METHOD_COLUMN_PIXELS, true, 6),
                                 encode(anim::FrameMethod::METHOD_CELLS_MASKED, false, 4, true)};
  const auto scripts = seed_scripts();
  for (std::size_t s = 0; s < scripts.size(); ++s) {
    const Bytes script = assemble(scripts[s]);
    corpus.add("gcl", "seed-" + std::to_string(s) + ".txt", fuzzing::make_gcl_text_input(scripts[s]));
    for (std::size_t k = 0; k < std::size(scene_streams); ++k) {
      fuzzing::SceneOptions options;
      options.attract_mode = (s + k) % 3 == 0;
      options.mirrored = k == 1;
      options.unmirrored_level = k == 2;
      options.input_mask = k == 0 ? 0x01 : 0x00;
      options.key_byte = s == 2 ? 0x48 : 0;
      corpus.add("scene_loop", "script-" + std::to_string(s) + "-stream-" + std::to_string(k),
                 fuzzing::make_scene_loop_input(options, script, scene_streams[k]));
    }
  }
  corpus.add("gcl", "syntax", fuzzing::make_gcl_text_input(std::string(authoring::script_text_syntax())));

  // Packer round trips.
  const Bytes chunk_body = encode(anim::FrameMethod::METHOD_COLUMN_PLANES, false, 1);
  corpus.add("unpack", "round-trip-optimal",
             fuzzing::make_pack_round_trip_input(
                 false, std::span(chunk_body).first(std::min<std::size_t>(chunk_body.size(), 4096))));
  corpus.add("unpack", "round-trip-greedy",
             fuzzing::make_pack_round_trip_input(true, as_bytes("abababababcabcabcabc")));

  // Input logs.
  const std::string logs[] = {
      "0.2 tap n\n5.0 tap space\n5.5 down up\n",
      "# a comment\n1 down enter\n1.5 up enter\n2.25 stick -1 0.5\n3 button 1 down\n3.1 button 1 up\n"
      "4 insert 3\n5 eject\n6 down 0xe01d\n6.5 up 0x1c\n",
      "\xEF\xBB\xBF"
      "0.0000001 tap esc\r\n10 stick +1 -0.125\n",
  };
  for (std::size_t k = 0; k < std::size(logs); ++k)
    corpus.add("input_log", "log-" + std::to_string(k), as_bytes(logs[k]));

  // Save files.
  {
    flipbook::common::SaveFile save;
    save.version = "0.1.0";
    save.data_digest = 0x0123456789abcdefULL;
    save.at_clock = 20 * flipbook::platform::PIT_HZ;
    save.saved_by = "the fuzz corpus";
    save.source = "the built-in demo game";
    save.events = flipbook::common::parse_input_log(logs[1], "seed");
    corpus.add("save_file", "save-0", as_bytes(flipbook::common::format_save_file(save)));
    save.events.clear();
    save.refresh = flipbook::platform::RefreshRate::vga_70hz;
    save.joystick = true;
    save.auto_swap = false;
    corpus.add("save_file", "save-1", as_bytes(flipbook::common::format_save_file(save)));
  }

  add_png_seeds(corpus, work / "scratch.png");

  if (argc == 3) add_data_set_seeds(corpus, argv[2]);

  // Floppy images made with the disk builder from the test data set's small
  // files, cut short behind their last file's data (the tables and the
  // files stay whole), and cut inside it (that file reads as damaged).
  std::vector<authoring::DiskFile> disk_files;
  std::size_t data_bytes = 0;
  for (const char* name : {"r04.gcl", "r05.gcl", "edb.2", "edb.1", "edb.6"}) {
    Bytes bytes = read_file(mini / name);
    data_bytes += authoring::cluster_bytes_for(bytes.size());
    disk_files.push_back({name, std::move(bytes)});
  }
  const Bytes image = authoring::build_floppy_image("FLIPBOOK 01", disk_files);
  constexpr std::size_t TABLE_BYTES = (1 + 2 * 2 + 7) * 512;  // boot sector, two FATs, root directory
  const std::size_t whole = std::min(image.size(), TABLE_BYTES + data_bytes);
  corpus.add("fat_image", "five-files", Bytes(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(whole)));
  corpus.add("fat_image", "five-files-cut",
             Bytes(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(whole - 300)));
  const Bytes no_files = [&] {
    const Bytes empty = authoring::build_floppy_image("EMPTY", {});
    return Bytes(empty.begin(), empty.begin() + static_cast<std::ptrdiff_t>(TABLE_BYTES));
  }();
  corpus.add("fat_image", "no-files", no_files);

  add_zip_seeds(corpus, mini, {Bytes(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(whole)), no_files});

  add_check_seeds(corpus, mini);

  fs::remove_all(work);
  corpus.report();
  return 0;
}
