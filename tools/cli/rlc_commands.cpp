// flipbook-tool rlc: animation streams. "rlc info" lists the chunks, "rlc
// frames" decodes the stream as the game does and writes every presented
// frame as a PNG, "rlc encode" builds a stream from PNG pictures.
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "anim/chunk.h"
#include "anim/encodings.h"
#include "authoring/frame_encoders.h"
#include "authoring/picture.h"
#include "authoring/stream_encoder.h"
#include "authoring/stream_reader.h"
#include "cli/codec_cli_support.h"
#include "cli/command.h"
#include "common/output_file.h"
#include "common/png_image.h"

namespace flipbook::tool {

namespace {

// The result is both the text in the listing's kind column and the key under which run_info adds
// up its totals. An unknown method carries its byte, so different unknown bytes are totalled
// apart. A malformed chunk leaves the switch and gets its problem appended.
std::string content_name(const authoring::ChunkSummary& summary) {
  switch (summary.content) {
    case authoring::ChunkContent::palette:
      return "palette";
    case authoring::ChunkContent::frame:
      return anim::method_name(summary.method);
    case authoring::ChunkContent::end_record:
      return "end record";
    case authoring::ChunkContent::unknown_method: {
      char text[32];
      std::snprintf(text, sizeof text, "unknown method 0x%02X", summary.method);
      return text;
    }
    case authoring::ChunkContent::malformed:
      break;
  }
  return "malformed: " + summary.problem;
}

// One line of run_info's closing list. The zero initialisers matter because the map creates an
// entry the first time a kind is seen and adds to it at once. The bytes are those of the whole
// chunks as they stand in the stream.
struct MethodTotal {
  std::size_t chunks = 0;
  std::size_t bytes = 0;
};

// The stream window as a level plays the stream straight through: where each
// refill falls and which chunk waits for it.
void print_windows(const authoring::StreamScan& scan) {
  const auto windows = authoring::simulate_stream_window(scan);
  std::printf("\nstream window (196608 bytes), played straight through:\n");
  std::printf("%6s %9s %13s %9s  %s\n", "window", "base", "chunks", "filled", "then");
  for (std::size_t i = 0; i < windows.size(); ++i) {
    const auto& w = windows[i];
    char chunks[32];
    // Tested apart because with a count of 0 the subtraction below would give a wrong last chunk.
    // First chunk 5 with a count of 3 prints as "5-7".
    if (w.chunk_count == 0) {
      std::snprintf(chunks, sizeof chunks, "none");
    } else {
      std::snprintf(chunks, sizeof chunks, "%zu-%zu", w.first_chunk, w.first_chunk + w.chunk_count - 1);
    }
    std::printf("%6zu %9u %13s %9u  ", i, w.base_offset, chunks, w.used_bytes);
    // waiting_chunk is used as an index into the scan only in the branches after this one, where
    // the stream has not ended and a chunk is still waiting.
    if (w.complete) {
      std::printf("the stream ends here; the file is closed\n");
    } else if (w.chunk_count == 0) {
      std::printf("chunk %zu (%u bytes) is longer than the window: the stream cannot go on\n", w.waiting_chunk,
                  static_cast<unsigned>(scan.chunks[w.waiting_chunk].header.size));
    } else {
      // The same chunk is given by two positions: its offset in the whole stream, and where it
      // lies in the window that has to be refilled.
      const auto& waiting = scan.chunks[w.waiting_chunk];
      std::printf("refill at chunk %zu (stream offset %zu, window position %u, %u bytes)\n", w.waiting_chunk,
                  waiting.offset, w.waiting_position, static_cast<unsigned>(waiting.header.size));
    }
  }
}

// Scans the whole stream first, then prints one line per chunk while counting, then the totals. An
// error found by the scan is held back to the end, so the readable part is still listed.
int run_info(std::span<const std::string> args) {
  const ParsedArgs parsed = parse_args(args, "rlc info", {"--window"}, {});
  if (parsed.positional.size() != 1) throw ToolError{"rlc info: expected one argument, FILE"};
  const std::string& path = parsed.positional[0];
  const std::vector<std::uint8_t> stream = read_file_bytes(path);
  const authoring::StreamScan scan = authoring::scan_stream(stream);

  std::printf("%8s %6s %-3s %-5s %-26s %6s %6s\n", "offset", "size", "flg", "s m", "kind", "P", "U");
  std::size_t frames = 0;
  // A subset of frames, not a further kind of chunk.
  std::size_t presented = 0;
  std::size_t palettes = 0;
  std::size_t end_records = 0;
  std::size_t unknown = 0;
  std::size_t malformed = 0;
  // A map keeps the kinds sorted by name, so the closing list has the same order on every run.
  std::map<std::string, MethodTotal> per_kind;
  for (const auto& chunk : scan.chunks) {
    const authoring::ChunkSummary summary = authoring::summarize_chunk(chunk);
    const std::uint8_t flags = chunk.header.flags;
    // Each flag has a fixed place, with a dash when it is not set: a chunk that is only packed
    // shows "-P-".
    char flag_text[4] = {(flags & anim::CHUNK_LAST) != 0 ? 'L' : '-', (flags & anim::CHUNK_PACKED) != 0 ? 'P' : '-',
                         (flags & anim::CHUNK_REFILL) != 0 ? 'R' : '-', '\0'};
    const std::string kind = content_name(summary);
    std::string lengths;
    // The P and U columns stay blank for chunks that are not packed.
    if (summary.packed && summary.content != authoring::ChunkContent::end_record) {
      char text[32];
      std::snprintf(text, sizeof text, "%6zu %6zu", summary.packed_size, summary.unpacked_size);
      lengths = text;
    }
    // For an end record the flags, s and m are not taken from the chunk: dashes and a blank field
    // stand in their place.
    if (chunk.end_record) {
      std::printf("%8zu %6zu %-3s %-5s %s\n", chunk.offset, chunk.bytes.size(), "---", "", kind.c_str());
    } else {
      // s is bits 0 and 1 of the composition, m is bits 2 and 3. A value of 6 (binary 0110) prints
      // as "s2 m1".
      std::printf("%8zu %6zu %-3s s%u m%u %-26s %s\n", chunk.offset, chunk.bytes.size(), flag_text,
                  summary.composition & 3U, (summary.composition >> 2) & 3U, kind.c_str(), lengths.c_str());
    }
    switch (summary.content) {
      case authoring::ChunkContent::palette:
        ++palettes;
        break;
      case authoring::ChunkContent::frame:
        ++frames;
        if (anim::method_presents(summary.method)) ++presented;
        break;
      case authoring::ChunkContent::end_record:
        ++end_records;
        break;
      case authoring::ChunkContent::unknown_method:
        ++unknown;
        break;
      case authoring::ChunkContent::malformed:
        ++malformed;
        break;
    }
    if (summary.content != authoring::ChunkContent::end_record) {
      // The kind of a malformed chunk contains its problem text, so all of them are put under one
      // fixed key; otherwise every different problem would get its own line in the totals.
      MethodTotal& total = per_kind[summary.content == authoring::ChunkContent::malformed ? "malformed" : kind];
      ++total.chunks;
      total.bytes += chunk.bytes.size();
    }
  }
  std::printf("\nchunks %zu, bytes %zu, frame records %zu (presenting %zu), palettes %zu, end records %zu",
              scan.chunks.size(), stream.size(), frames, presented, palettes, end_records);
  if (unknown != 0) std::printf(", unknown methods %zu", unknown);
  if (malformed != 0) std::printf(", malformed %zu", malformed);
  std::printf("\n");
  if (scan.bytes_after_end != 0) std::printf("%zu bytes after the end record\n", scan.bytes_after_end);
  for (const auto& [kind, total] : per_kind) {
    std::printf("  %-26s %6zu chunks %9zu bytes\n", kind.c_str(), total.chunks, total.bytes);
  }
  if (parsed.has("--window")) print_windows(scan);
  // Thrown last, after the listing and the windows, so that the command still fails with status 1.
  if (!scan.ok) throw ToolError{path + ": " + scan.error};
  return 0;
}

// Four digits with leading zeros make the names sort in playing order up to frame 9999: number 7
// gives "frame-0007.png". Higher numbers just grow longer, and the buffer has room for any 64-bit
// value with the extensions used here.
std::string frame_name(std::size_t number, const char* extension) {
  char text[40];
  std::snprintf(text, sizeof text, "frame-%04zu.%s", number, extension);
  return text;
}

// A chunk the decoder refuses or cannot draw does not stop the decoding: the
// game plays on past it, so the frames after it are still written. Each one
// is reported on standard error, and the command then fails, so that a broken
// stream never passes unnoticed.
int run_frames(std::span<const std::string> args) {
  const ParsedArgs parsed = parse_args(args, "rlc frames", {"--mirror", "--raw"}, {});
  if (parsed.positional.size() != 2) throw ToolError{"rlc frames: expected two arguments, FILE and DIR"};
  const std::string& path = parsed.positional[0];
  const std::filesystem::path dir = parsed.positional[1];
  const bool raw = parsed.has("--raw");
  const std::vector<std::uint8_t> stream = read_file_bytes(path);
  // The folder is made when its parent is there; the frames are new files
  // in it (a link named like one is replaced, never followed).
  if (const auto problem = common::prepare_output_folder(dir, true)) throw ToolError{*problem};

  // The callbacks below hold references to these counters and to the local names, so they can be
  // used only while this function runs. count is both the number of the next file and the total
  // reported at the end.
  std::size_t count = 0;
  std::size_t problems = 0;
  authoring::DecodeCallbacks callbacks;
  // The PNG shows only the view, in the palette handed over with the frame, while the .fb file
  // holds the complete buffer.
  callbacks.on_frame = [&](std::size_t, const anim::FrameBuffer& frame, const platform::Palette& palette) {
    const authoring::Picture picture = authoring::picture_from_view(frame, palette);
    const std::filesystem::path png = dir / frame_name(count, "png");
    const auto written = common::write_indexed_png_in_folder(png, authoring::PICTURE_WIDTH, authoring::PICTURE_HEIGHT,
                                                             picture.pixels, authoring::palette_rgb(palette));
    // Throwing from the callback ends the decoding at once, since further frames would hardly fare
    // better. Files already written stay in the folder.
    if (!written.ok) throw ToolError{written.error};
    if (raw) {
      if (const std::string error = common::write_new_file_in_folder(dir / frame_name(count, "fb"), frame);
          !error.empty()) {
        throw ToolError{error};
      }
    }
    // Counted after both files are done, so a PNG and its .fb file share a number.
    ++count;
  };
  // Reports and counts but does not throw, which is what lets the decoding go on.
  callbacks.on_problem = [&](std::size_t offset, const std::string& problem) {
    std::fprintf(stderr, "flipbook-tool: %s: chunk at offset %zu: %s\n", path.c_str(), offset, problem.c_str());
    ++problems;
  };
  std::string error;
  const bool split = authoring::decode_stream(stream, parsed.has("--mirror"), callbacks, error);
  std::printf("%s: %zu frames written to %s\n", path.c_str(), count, dir.string().c_str());
  // The count of frames has been printed by now, so it is seen on failure too. An error that
  // concerns the stream as a whole takes precedence over the number of single bad chunks.
  if (!split) throw ToolError{path + ": " + error};
  if (problems != 0) {
    throw ToolError{path + ": " + std::to_string(problems) + " chunks could not be decoded (see above)"};
  }
  return 0;
}

// Accepts only pictures of the view's size. previous is the palette in force before this picture
// and is handed on to the conversion; the caller has to keep it up to date.
authoring::Picture load_picture(const std::string& path, const platform::Palette& previous) {
  const common::PngSize size[] = {{authoring::PICTURE_WIDTH, authoring::PICTURE_HEIGHT, {}}};
  const common::PngReadResult png = common::read_png(path, size);
  if (!png.ok) throw ToolError{png.error};
  authoring::PictureResult picture = authoring::picture_from_png(png.image, path, previous);
  if (!picture.ok) throw ToolError{picture.error};
  // The move is needed because a returned member, unlike a whole local variable, would otherwise
  // be copied.
  return std::move(picture.picture);
}

// The last positional argument is OUT and all before it are pictures, encoded in the order given.
// OUT is written only after every picture has been accepted, so a bad picture leaves an existing
// file alone.
int run_encode(std::span<const std::string> args) {
  const ParsedArgs parsed = parse_args(args, "rlc encode", {"--last", "--no-pack"}, {"--method", "--background"});
  if (parsed.positional.size() < 2) throw ToolError{"rlc encode: expected at least one picture and OUT"};
  authoring::StreamEncoderOptions options;
  options.pack = !parsed.has("--no-pack");
  // The pointer is null when the option is absent, and the method in the options then keeps its
  // default.
  if (const std::string* method = parsed.value("--method")) {
    options.method = authoring::parse_frame_method(*method);
    if (!options.method) {
      throw ToolError{"rlc encode: unknown method '" + *method +
                      "' (a name such as METHOD_CELLS_VERTICAL or cells-vertical, or a method byte such as 82)"};
    }
  }
  authoring::StreamEncoder encoder(options);
  const std::string& out = parsed.positional.back();
  // Starts as the default palette and is replaced by each picture's own palette after the picture
  // has been added, so every picture is converted against the one before it.
  platform::Palette previous = platform::DEFAULT_MODE_0D_PALETTE;
  // Comes before the loop, so the first frame is converted against the background's palette.
  if (const std::string* background = parsed.value("--background")) {
    const authoring::Picture picture = load_picture(*background, previous);
    const authoring::EncodeStatus status = encoder.add_background(picture);
    if (!status.ok) throw ToolError{*background + ": " + status.error};
    previous = picture.palette;
  }
  // Stops before the last argument, which is OUT: with "a.png b.png out" i takes the values 0 and
  // 1.
  for (std::size_t i = 0; i + 1 < parsed.positional.size(); ++i) {
    const std::string& path = parsed.positional[i];
    const authoring::Picture picture = load_picture(path, previous);
    const authoring::EncodeStatus status = encoder.add_picture(picture);
    if (!status.ok) throw ToolError{path + ": " + status.error};
    previous = picture.palette;
  }
  // Must follow the last picture and precede the writing of the bytes, or the mark would miss the
  // final chunk or the file.
  if (parsed.has("--last")) encoder.mark_last_chunk();
  write_file_bytes(out, encoder.bytes());

  std::map<std::string, std::size_t> methods;
  std::size_t packed = 0;
  for (const auto& chunk : encoder.chunks()) {
    // A palette chunk has a mark in place of a method, so it is named here and not looked up as a
    // method.
    const std::string kind = chunk.method == anim::PALETTE_MARK ? "palette" : anim::method_name(chunk.method);
    ++methods[kind];
    if (chunk.packed) ++packed;
  }
  // The 1 taken off is OUT. A background picture is not in this number, though its chunks are in
  // the chunk count.
  std::printf("%s: %zu pictures, %zu chunks (%zu packed), %zu bytes\n", out.c_str(), parsed.positional.size() - 1,
              encoder.chunks().size(), packed, encoder.bytes().size());
  for (const auto& [kind, count] : methods) std::printf("  %-26s %zu\n", kind.c_str(), count);
  return 0;
}

// No command is named just "rlc", so main answers "rlc --help" by listing the three commands
// registered here.
const ToolCommand INFO_COMMAND{"rlc info", "rlc info [--window] FILE",
                               "list a stream's chunks (offset, size, flags, s m, kind, P, U) and totals; "
                               "--window: where the stream window's refills fall when a level plays it",
                               run_info};
const ToolCommand FRAMES_COMMAND{
    "rlc frames", "rlc frames [--mirror] [--raw] FILE DIR",
    "decode a stream as the game does into DIR/frame-NNNN.png (and the raw buffer as .fb with --raw)", run_frames};
const ToolCommand ENCODE_COMMAND{
    "rlc encode", "rlc encode [--method M] [--background PNG] [--last] [--no-pack] FRAMES... OUT",
    "encode 320x200 PNGs of at most 16 EGA colours into a stream (M: a method name or byte, e.g. 82)", run_encode};

}  // namespace

}  // namespace flipbook::tool
