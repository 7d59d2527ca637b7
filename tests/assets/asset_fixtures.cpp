/*
 * Builds animation streams and scripts as plain byte vectors, writes them into a scratch folder,
 * and sets up a virtual PC with a Game over that folder. StreamBuilder appends to one byte vector
 * and notes each chunk's start as it writes the header, so filler, tags and recorded offsets
 * follow from the position reached so far. Files have to be written before the Machine is made.
 * Once the game has loaded a stream, window_holds_stream compares the window with the bytes the
 * builder gave.
 */
#include "assets/asset_fixtures.h"

#include <fstream>

#include "anim/chunk.h"
#include "anim/mirror.h"
#include "assets/stream_window.h"
#include "display/display.h"
#include "script/script_format.h"
#include "support/test_paths.h"

namespace flipbook::assets::fixtures {

std::uint8_t filler_at(std::size_t stream_offset) {
  // 131 is odd, so the 256 offsets of one 256-byte block give 256 different bytes, and the shifted
  // term changes the pattern from block to block: offset 0 gives 5Ah, offset 256 gives 5Bh.
  return static_cast<std::uint8_t>((stream_offset * 131U) ^ (stream_offset >> 8) ^ 0x5A);
}

void StreamBuilder::header(std::uint8_t flags, std::uint32_t length) {
  offsets_.push_back(static_cast<std::uint32_t>(bytes_.size()));
  bytes_.push_back(flags);
  bytes_.push_back(0);
  // The length goes in 16 bits, high byte first, and counts these four header bytes too: 22 is
  // written as 00h 16h.
  bytes_.push_back(static_cast<std::uint8_t>(length >> 8));
  bytes_.push_back(static_cast<std::uint8_t>(length));
}

StreamBuilder& StreamBuilder::palette_chunk(std::uint32_t length, std::uint16_t tag) {
  const std::size_t start = bytes_.size();
  header(0, length);
  bytes_.push_back(anim::PALETTE_MARK);
  bytes_.push_back(static_cast<std::uint8_t>(tag));
  bytes_.push_back(static_cast<std::uint8_t>(tag >> 8));
  while (bytes_.size() < start + length) bytes_.push_back(filler_at(bytes_.size()));
  return *this;
}

StreamBuilder& StreamBuilder::empty_frame_chunk(std::uint32_t length) {
  const std::size_t start = bytes_.size();
  header(0, length);
  bytes_.push_back(0x82);
  bytes_.push_back(anim::CELL_END);
  while (bytes_.size() < start + length) bytes_.push_back(filler_at(bytes_.size()));
  return *this;
}

StreamBuilder& StreamBuilder::palette_chunks(std::size_t count, std::uint32_t length) {
  // offsets_ does not hold the new chunk yet when its size is taken, so the tag is the chunk's
  // index, frames appended earlier included.
  for (std::size_t i = 0; i < count; ++i) palette_chunk(length, static_cast<std::uint16_t>(offsets_.size()));
  return *this;
}

StreamBuilder& StreamBuilder::end_header() {
  bytes_.insert(bytes_.end(), {0x00, 0x01, 0x00, 0x04});
  return *this;
}

Bytes script_of(std::initializer_list<std::initializer_list<std::uint8_t>> records) {
  Bytes out;
  for (auto record : records) {
    Bytes r(script::RECORD_SIZE, 0);
    std::copy(record.begin(), record.end(), r.begin());
    out.insert(out.end(), r.begin(), r.end());
  }
  return out;
}

DataFolder::DataFolder(const std::string& test_name) : path_(test::scratch_dir("assets-" + test_name)) {}

void DataFolder::write(const std::string& name, const Bytes& bytes) const {
  std::ofstream out(path_ / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Members are destroyed in reverse order of declaration, so the game goes before the drive and the
// PC it runs on.
Machine::Machine(const DataFolder& folder) : drive(folder.path()) {
  pc.set_drive(2, &drive);
  game = std::make_unique<game::Game>(pc);
  game->session.attract_mode = false;
  display::set_video_mode(*game);
  anim::build_decode_tables(game->decoder.tables);
}

std::uint16_t Machine::last_palette_tag() const {
  const auto& p = game->display.current_palette;
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t Machine::mark() { return cursor_stream_offset(*game); }

::testing::AssertionResult window_holds_stream(Machine& m, const Bytes& stream) {
  const StreamWindow& w = m.game->window;
  auto window = m.window();
  for (std::uint32_t p = 0; p < w.waiting_chunk; ++p) {
    std::size_t at = std::size_t{w.base_offset} + p;
    if (at >= stream.size() || window[p] != stream[at]) {
      return ::testing::AssertionFailure() << "window position " << p << " does not hold stream byte " << at;
    }
  }
  if (w.stream_file) {
    std::size_t at = std::size_t{w.base_offset} + w.waiting_chunk;
    if (at + 4 > stream.size()) return ::testing::AssertionFailure() << "waiting header beyond the stream";
    // The refill flag is set in the window's copy, not in the stream, so it is added to the
    // stream's byte here; bytes 1 to 3 must match unchanged.
    if (window[w.waiting_chunk] != (stream[at] | anim::CHUNK_REFILL)) {
      return ::testing::AssertionFailure() << "waiting header at " << w.waiting_chunk << " is not marked";
    }
    for (std::uint32_t i = 1; i < 4; ++i) {
      if (window[w.waiting_chunk + i] != stream[at + i]) {
        return ::testing::AssertionFailure() << "waiting header at " << w.waiting_chunk << " differs";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace flipbook::assets::fixtures
