// Fixtures for the asset and stream-window tests: a builder of small
// animation streams and scene scripts, a data folder written before the
// virtual PC's drive C: is made over it, and the machine itself.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/game.h"
#include "platform/host_folder_drive.h"
#include "platform/pc.h"

namespace flipbook::assets::fixtures {

using Bytes = std::vector<std::uint8_t>;

// What every filler byte of a built stream holds: a function of its stream
// offset, so that any byte in the window tells whether it came from the
// right place.
std::uint8_t filler_at(std::size_t stream_offset);

// Builds an AnimationStream chunk by chunk.
class StreamBuilder {
 public:
  // A palette chunk of `length` bytes (22 or more): its first two palette
  // bytes hold `tag` (low byte first), the rest of it is filler.
  StreamBuilder& palette_chunk(std::uint32_t length, std::uint16_t tag);
  // A METHOD_CELLS_VERTICAL frame that draws nothing (just CELL_END),
  // padded with filler to `length` bytes (6 or more).
  StreamBuilder& empty_frame_chunk(std::uint32_t length);
  // `count` palette chunks of `length` bytes, tagged with their index in the
  // stream.
  StreamBuilder& palette_chunks(std::size_t count, std::uint32_t length);
  StreamBuilder& end_header();

  const Bytes& bytes() const { return bytes_; }
  // Stream offsets of the chunks, in order (the end header not counted).
  const std::vector<std::uint32_t>& chunk_offsets() const { return offsets_; }

 private:
  void header(std::uint8_t flags, std::uint32_t length);
  Bytes bytes_;
  std::vector<std::uint32_t> offsets_;
};

// A scene script from records of 10 bytes given by their first bytes; the
// rest of each record is 0.
Bytes script_of(std::initializer_list<std::initializer_list<std::uint8_t>> records);

// A fresh folder under the build tree; files are written before a Machine is
// made over it (the drive reads the folder when it is made).
class DataFolder {
 public:
  explicit DataFolder(const std::string& test_name);
  void write(const std::string& name, const Bytes& bytes) const;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A virtual PC with the folder as drive C:, and a Game on it, not in attract
// mode, in graphics mode, with the decoder's tables built.
struct Machine {
  explicit Machine(const DataFolder& folder);
  platform::Pc pc;
  platform::HostFolderDrive drive;
  std::unique_ptr<game::Game> game;

  std::span<std::uint8_t> window() { return game->memory.window_storage(); }
  // The tag of the palette chunk decoded last.
  std::uint16_t last_palette_tag() const;
  // The stream position a frame record would store for the FrameCursor.
  std::uint32_t mark();
};

// Window positions 0 up to waiting_chunk hold the stream's bytes from
// base_offset on; while a file is open, the waiting header is the stream's
// with CHUNK_REFILL set.
::testing::AssertionResult window_holds_stream(Machine& m, const Bytes& stream);

}  // namespace flipbook::assets::fixtures
