// The stream encoder: turns a sequence of pictures into an AnimationStream.
//
// It keeps the decoder's state (the three FrameBuffers with their roles) by
// running the real decoder over every chunk it writes, exactly as the game
// does, so the state it plans from can never drift from the game's. For every
// picture it tries the compositions and methods that make sense, unpacked and
// packed, and keeps the smallest.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "anim/chunk.h"
#include "anim/compose.h"
#include "anim/encodings.h"
#include "anim/frame_buffer.h"
#include "authoring/picture.h"
#include "platform/ega_colour.h"

namespace flipbook::authoring {

// Composition bits: source s in bits 1-0, mode m in bits 3-2.
constexpr std::uint8_t composition_bits(unsigned source, unsigned mode) {
  return static_cast<std::uint8_t>((source & 3U) | ((mode & 3U) << 2));
}
inline constexpr std::uint8_t COMPOSE_CHANGE_PREVIOUS = composition_bits(1, 2);  // copy shown to draw
inline constexpr std::uint8_t COMPOSE_CHANGE_DRAW = composition_bits(1, 1);      // draw as it is
inline constexpr std::uint8_t COMPOSE_OVER_BACKGROUND = composition_bits(0, 2);  // copy background to draw
inline constexpr std::uint8_t COMPOSE_NEW_BACKGROUND = composition_bits(0, 0);   // clear background, draw into it

// The smallest chunk that carries `body` (a palette body or a frame record)
// with the given composition bits: unpacked, or, when `try_packed` is set and
// the body fits the unpack buffer, packed with the best tail found. Empty when
// no chunk can carry it (more than 65,535 bytes).
std::vector<std::uint8_t> make_chunk(std::uint8_t composition, std::span<const std::uint8_t> body, bool try_packed);

// A palette chunk's body: PALETTE_MARK and the 17 palette bytes.
std::vector<std::uint8_t> palette_body(const platform::Palette& palette);

struct StreamEncoderOptions {
  bool pack = true;  // also try packed chunks and keep whichever is smaller
  // Use only this method for the pictures' frame records. For the full-picture
  // methods, which present nothing, a presenting empty cell list follows.
  std::optional<anim::FrameMethod> method{};
  // The palette in force where the stream starts. Without one the first
  // picture always writes a palette chunk, as nothing can be assumed.
  std::optional<platform::Palette> initial_palette{};
  // Whether the frame buffers hold known pictures (zeros) where the stream
  // starts. The game clears none of them before a level's stream, and a
  // death scene starts over whatever the level left, so by default nothing
  // is assumed: the first picture is encoded so that it shows the same
  // whatever the buffers held, and every later one relies only on what this
  // stream itself put there.
  bool start_buffers_known = false;
};

enum class ChunkRole : std::uint8_t {
  palette,     // a palette chunk
  frame,       // the frame record that shows a picture
  picture,     // a full picture that a later chunk presents, or a background
  presenting,  // an empty frame record that presents what the previous chunk built
  raw,         // appended as given
  end_record,  // the end record
};

struct EncodedChunk {
  std::size_t offset = 0;
  std::size_t size = 0;
  ChunkRole role = ChunkRole::frame;
  std::uint8_t composition = 0;
  std::uint8_t method = 0;  // the frame method byte, or PALETTE_MARK for a palette chunk, 0 for the end record
  bool packed = false;
};

struct EncodeStatus {
  bool ok = true;
  std::string error;
};

class StreamEncoder {
 public:
  explicit StreamEncoder(StreamEncoderOptions options = {});
  ~StreamEncoder();
  StreamEncoder(const StreamEncoder&) = delete;
  StreamEncoder& operator=(const StreamEncoder&) = delete;

  // Appends the chunks that present `picture` as the next frame, preceded by
  // a palette chunk when its palette is not the one in force.
  EncodeStatus add_picture(const Picture& picture);

  // Builds `picture` as a full picture in background_buffer without
  // presenting it (with a palette chunk first when the palette changes). From
  // then on the encoder keeps background_buffer as it is: no later picture is
  // built there by the encoder's own choice, so masked cells and frames drawn
  // over the background can rely on it.
  EncodeStatus add_background(const Picture& picture);

  // Appends one complete chunk as given, after decoding it to keep the state;
  // refused when it is malformed, an end record or of an unknown method.
  EncodeStatus append_raw_chunk(std::span<const std::uint8_t> chunk);

  // Appends the 4-byte end record (a header whose end mark is not 0).
  void append_end_record();

  // Sets CHUNK_LAST on the last chunk that is not the end record; false when
  // there is none.
  bool mark_last_chunk();

  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  const std::vector<EncodedChunk>& chunks() const { return chunks_; }
  // The decoder's state after the chunks written so far.
  const anim::FrameBuffers& buffers() const;
  std::optional<platform::Palette> palette_in_force() const { return palette_; }

 private:
  struct State;
  struct Candidate;
  using ViewKnown = std::array<bool, 3>;

  // Follows what a chunk about to be appended does to the knowledge of the
  // buffers' views.
  void note_known(std::uint8_t composition, ChunkRole role, bool full_picture = false);

  void append_chunk(std::vector<std::uint8_t> chunk, ChunkRole role, std::uint8_t composition, std::uint8_t method);
  EncodeStatus decode_appended(std::size_t chunk_index);
  void write_palette_if_needed(const platform::Palette& palette);
  std::vector<Candidate> full_picture_candidates(const anim::FrameBuffer& wanted, bool into_background, bool into_draw);

  StreamEncoderOptions options_;
  std::unique_ptr<State> state_;
  std::optional<platform::Palette> palette_;
  bool background_kept_ = false;
  std::vector<std::uint8_t> bytes_;
  std::vector<EncodedChunk> chunks_;
};

}  // namespace flipbook::authoring
