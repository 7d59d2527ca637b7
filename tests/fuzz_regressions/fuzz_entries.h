// The entry code of the fuzz targets: each takes one arbitrary input, runs it
// through a parser of the project exactly as the game or the tools would,
// and checks what must hold afterwards whatever the input was. The fuzz
// targets in fuzz/ call these, and so does the regression test that replays
// the inputs that once broke something.
//
// Every entry gives false when a property that must hold for any input was
// broken (the fuzz target then aborts, the test fails); out-of-bounds access
// and undefined behaviour are left to the sanitizers to catch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drive.h"

namespace flipbook::fuzzing {

using Bytes = std::vector<std::uint8_t>;

// A drive held in memory: a few named files, read only. Fuzzing never
// touches the disk for the game's own files.
class MemoryDrive final : public platform::Drive {
 public:
  // `name` as DOS writes it, "r04.rlc"; a name that does not parse is ignored.
  void add_file(std::string_view name, Bytes bytes);

  OpenResult open(const platform::DosName& name) override;
  ReadResult read(std::uint32_t file, std::uint32_t offset, std::span<std::uint8_t> out) override;
  LabelResult volume_label() override { return {platform::DosError::none, std::nullopt}; }

 private:
  struct File {
    platform::DosName name{};
    Bytes bytes;
  };
  std::vector<File> files_;
};

// ---------------------------------------------------------------------------
// Input layouts. Each target splits its input as below; the make functions
// build an input of that layout, for seed corpora and tests.

// decode_chunk: byte 0 = options (bit 0 mirrored, bit 1 the frame buffers
// start filled with a pattern rather than zeros), then chunks back to back.
// Up to DECODE_CHUNK_LIMIT chunks are decoded, each cursor step as the
// decoder takes it, presented frames exchanging shown and draw.
inline constexpr std::size_t DECODE_CHUNK_LIMIT = 16;
Bytes make_decode_chunk_input(bool mirrored, bool filled_buffers, std::span<const std::uint8_t> chunks);
bool run_decode_chunk(std::span<const std::uint8_t> input);

// unpack: byte 0 = mode. Mode bit 0 clear: bytes 1-2 are U (big-endian,
// 0 read as 65,536) and the rest is the packed data, whose status and output
// must be the reference decoder's (anim fixtures). Mode bit 0 set: the rest
// is plain data, packed with the project's packer (optimal, or greedy with
// mode bit 1) and unpacked again, which must give the data back.
Bytes make_unpack_input(std::uint16_t unpacked_size, std::span<const std::uint8_t> packed);
Bytes make_pack_round_trip_input(bool greedy, std::span<const std::uint8_t> data);
bool run_unpack(std::span<const std::uint8_t> input);

// stream window: byte 0 = n, the number of operations (at most
// STREAM_OPERATION_LIMIT are taken), then n operation bytes each followed by
// 3 argument bytes, then a filler description (6 bytes, below), then the
// stream bytes. The file "r04.rlc" is: `lead_count` filler chunks of
// `lead_length` bytes, the stream bytes, `trail_count` filler chunks of
// `trail_length` bytes. Filler chunks are empty frame records padded with a
// pattern (lengths below 6 are raised to 6), so that a small input can
// still reach refills and compactions past the window's 196,608 bytes.
//
// Filler description: lead_count (1 byte, at most 15), lead_length
// (big-endian 16 bits), trail_count (1 byte, at most 15), trail_length
// (big-endian 16 bits).
//
// Operations (op byte modulo 8): decode_next_frame; skip_chunk;
// compact_stream_window; seek_stream to a stored position (the argument
// picks one of the positions marked so far); seek_stream to the argument as
// an absolute offset (24 bits); mark_stream_position; load_stream_start;
// decode_next_frame as DECODE_HIDDEN does it (palette chunks twice).
inline constexpr std::size_t STREAM_OPERATION_LIMIT = 64;
struct StreamFiller {
  std::uint8_t lead_count = 0;
  std::uint16_t lead_length = 0;
  std::uint8_t trail_count = 0;
  std::uint16_t trail_length = 0;
};
struct StreamOperation {
  std::uint8_t op = 0;
  std::uint32_t argument = 0;  // 24 bits
};
Bytes make_stream_window_input(std::span<const StreamOperation> operations, const StreamFiller& filler,
                               std::span<const std::uint8_t> stream);
bool run_stream_window(std::span<const std::uint8_t> input);

// scene loop: byte 0 = options (bit 0 attract mode, bit 1 mirrored, bit 2 the
// level is played unmirrored by the sequence), byte 1 = initial InputMask,
// byte 2 = a keyboard byte sent at the start (0 for none), then the script's
// length (big-endian 16 bits), the script, and the stream. The drive holds
// the script as the level's and both death scenes' script, and the stream
// as their stream and as the hero animation. The loop runs for at most
// SCENE_VIRTUAL_SECONDS of virtual time, then the PC is switched off.
inline constexpr double SCENE_VIRTUAL_SECONDS = 1.0;
struct SceneOptions {
  bool attract_mode = false;
  bool mirrored = false;
  bool unmirrored_level = false;
  std::uint8_t input_mask = 0;
  std::uint8_t key_byte = 0;
};
Bytes make_scene_loop_input(const SceneOptions& options, std::span<const std::uint8_t> script,
                            std::span<const std::uint8_t> stream);
bool run_scene_loop(std::span<const std::uint8_t> input);

// FAT12 image: the input is a floppy image. Its layout must lie inside it;
// every file of its root directory opens under its name and reads back its
// size in bytes when its chain is intact, and as a damaged disk otherwise;
// an image that is no FAT12 disk reads as damaged everywhere.
bool run_fat_image(std::span<const std::uint8_t> input);

// data-set check: drive C: over an arbitrary host folder held in memory,
// its listing and its files, checked as the hosts check it before play.
// Byte 0 = the folder's state (modulo 8: 0 to 4 listed, 5 missing, 6 no
// folder, 7 unreadable), then entries to the end of the input, each: kind
// (platform::HostEntryKind, modulo 8), name byte, size class, flags (bit 0:
// the host cannot open it; bit 1: a read behind its content fails), length
// (big-endian 16 bits) and that many content bytes. A name byte picks one of
// the data set's names (data_set_names(), modulo its count, in upper case
// when bit 7 is set) or, from 0xF0 on, a name no script reaches. Size class
// 0 is the content's length; class k adds 2^(k - 1) bytes (up to 2^36, more
// than a DOS file can have), which read as zeros behind the content.
//
// Checks: every problem is one line of printable text; check_data_set's
// problems are exactly examine_data_set's that keep the game from starting,
// in the same order; no file is read further than the game can read of it
// (its content and one chunk behind it at most); the verdict's lines are
// one line of printable text each.
struct FolderEntrySpec {
  std::uint8_t kind = 0;
  std::uint8_t name = 0;
  std::uint8_t size_class = 0;
  std::uint8_t flags = 0;
  Bytes content;
};
// The data set's file names, as the check asks for them.
const std::vector<std::string>& data_set_names();
Bytes make_data_set_check_input(std::uint8_t state, std::span<const FolderEntrySpec> entries);
bool run_data_set_check(std::span<const std::uint8_t> input);

// floppy set: an arbitrary set of floppy disks, checked as the hosts check
// it before play. Byte 0 = the disk count - 1 (modulo 13), then records to
// the end of the input, each a kind byte (modulo 5) and its fields:
//   0 a file: disk byte (modulo the count), name byte (picks one of the
//     names floppy_files() gives, modulo its count; from 0xF0 on, a name no
//     table has), length (big-endian 16 bits), the content;
//   1 a label: disk byte, length byte (at most 11), its bytes;
//   2 a poke into an image: disk byte, offset (big-endian 24 bits, modulo the
//     image's size), the byte;
//   3 a cut: disk byte, the image's new size (big-endian 24 bits, modulo its
//     size);
//   4 a directory entry's size: disk byte, entry byte (modulo 112), the size
//     (big-endian 32 bits).
// The images are built with the disk builder in the order of the records
// (a file that does not fit, or whose name it refuses, is left out), each
// labelled DISKn unless a label record gives another; pokes, cuts and sizes
// are then applied in order.
//
// Checks as for the data-set check (a damaged image never makes the check
// set aside memory for a size its directory claims).
enum class FloppyRecord : std::uint8_t { file, label, poke, cut, entry_size };
Bytes make_floppy_set_input(std::uint8_t disks, std::span<const Bytes> records);
Bytes floppy_file_record(std::uint8_t disk, std::uint8_t name, std::span<const std::uint8_t> content);
bool run_floppy_set(std::span<const std::uint8_t> input);

// input log: the input is the log's text. A log that parses must come back
// the same after formatting and parsing again; written to `scratch`, the
// file reader must give the same events, or the same error, as the parser.
bool run_input_log(std::span<const std::uint8_t> input, const std::filesystem::path& scratch);

// save file: the input is a save file's text, with its end line's check
// made right over the bytes before it (so that mutations get past it). A
// save that reads must hold only events before its moment, in clock order,
// and come back the same after formatting and reading again.
bool run_save_file(std::span<const std::uint8_t> input);

// PNG: the input is a PNG file; with the checksum of every whole chunk made
// right (so that mutations get past them), it is written to `scratch`, read back
// with read_png, and turned into a Picture and into palette indices.
bool run_png(std::span<const std::uint8_t> input, const std::filesystem::path& scratch);

// gcl: byte 0 = mode. Mode bit 0 clear: the rest is gcl text, assembled; a
// text that assembles must give the same bytes after disassembling and
// assembling again. Mode bit 0 set: the rest is script bytes, disassembled;
// the listing must assemble to exactly those bytes.
Bytes make_gcl_text_input(std::string_view text);
Bytes make_gcl_bytes_input(std::span<const std::uint8_t> script);
bool run_gcl(std::span<const std::uint8_t> input);

// zip: the input is a zip archive. Its directory is read; every entry that
// extracts (up to ZIP_ENTRY_LIMIT bytes) has exactly its stated size and
// CRC-32, and every name stays inside the archive. Then the archive is read
// as a game: the files taken are exact 8.3 names, none twice, or at most 13
// floppy images.
inline constexpr std::uint64_t ZIP_ENTRY_LIMIT = 1 << 20;
bool run_zip(std::span<const std::uint8_t> input);

}  // namespace flipbook::fuzzing
