// The demo game's stream writer: an AnimationStream built picture by picture
// with the project's frame encoders and packer, for streams whose playback
// branches and jumps.
//
// A scene script does not play its stream straight through: a decision point
// skips the frames of the mishap on the way that goes on, a loop plays a
// stretch again, a mirror command turns the pictures around. The writer
// therefore keeps the decoder's state along the path the game will actually
// play (the real decoder runs over every chunk it writes), and lets its
// caller take that path: snapshot() and restore() around frames that one way
// skips, replay() for chunks the game decodes again. It also knows which
// frame buffers hold a known picture on that path: a buffer becomes unknown
// where the mirroring changes or something outside the stream draws (the
// hero animation), and at the start of a stream only what the game has
// cleared is known. A frame may only be built from known buffers, so a
// chunk never relies on a picture that another way through the script would
// not leave there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "anim/chunk.h"
#include "anim/compose.h"
#include "anim/encodings.h"
#include "anim/frame_buffer.h"
#include "authoring/picture.h"
#include "authoring/stream_encoder.h"
#include "platform/ega_colour.h"

namespace flipbook::authoring::demo {

// The composition bits by name: source s in bits 1-0, mode m in bits 3-2.
//   s0 m0   clear background, draw into it
//   s0 m1   background to draw, clear background, draw into it (m3 alike)
//   s0 m2   background to draw, draw into draw
//   s1 m0   shown to background, draw into background
//   s1 m1   draw as it is (m3 alike)
//   s1 m2   shown to draw, draw into draw
//   s2 m0   draw to background, draw into background (source 3 alike)
//   s2 m1   draw as it is (m2, m3 and source 3 alike)
inline constexpr std::uint8_t S0_M0 = composition_bits(0, 0);
inline constexpr std::uint8_t S0_M1 = composition_bits(0, 1);
inline constexpr std::uint8_t S0_M2 = composition_bits(0, 2);
inline constexpr std::uint8_t S0_M3 = composition_bits(0, 3);
inline constexpr std::uint8_t S1_M0 = composition_bits(1, 0);
inline constexpr std::uint8_t S1_M1 = composition_bits(1, 1);
inline constexpr std::uint8_t S1_M2 = composition_bits(1, 2);
inline constexpr std::uint8_t S1_M3 = composition_bits(1, 3);
inline constexpr std::uint8_t S2_M0 = composition_bits(2, 0);
inline constexpr std::uint8_t S2_M1 = composition_bits(2, 1);
inline constexpr std::uint8_t S2_M2 = composition_bits(2, 2);
inline constexpr std::uint8_t S2_M3 = composition_bits(2, 3);
inline constexpr std::uint8_t S3_M0 = composition_bits(3, 0);
inline constexpr std::uint8_t S3_M1 = composition_bits(3, 1);
inline constexpr std::uint8_t S3_M2 = composition_bits(3, 2);
inline constexpr std::uint8_t S3_M3 = composition_bits(3, 3);

// Where a stream starts: what the game has left in the frame buffers.
enum class StreamStart : std::uint8_t {
  nothing_known,       // a death scene, the hero animation, a fixed picture
  background_cleared,  // a level: clear_and_reveal has just cleared background_buffer
};

struct DemoChunk {
  std::size_t offset = 0;
  std::size_t size = 0;
  std::uint8_t composition = 0;  // the bits in force (the inner header's for a packed chunk)
  std::uint8_t method = 0;       // the frame method, or PALETTE_MARK for a palette chunk
  bool packed = false;
  bool presents = false;
  bool independent = false;     // writes every byte of its target's ViewWindow
  std::uint64_t view_hash = 0;  // presenting chunks: hash of the presented ViewWindow
};

struct FrameOptions {
  // The compositions to try; empty: those that start from a known buffer
  // (the previous frame, the background when `over_background`, the frame
  // before the previous one).
  std::vector<std::uint8_t> compositions{};
  // The methods to try; empty: cell lists and both column encodings.
  std::vector<anim::FrameMethod> methods{};
  bool pack = true;
  bool over_background = true;
  // Write every byte of the ViewWindow, so that the frame does not depend on
  // what any buffer held (after a mirror change, at a stream start).
  bool independent = false;
  // For a composition whose target is background_buffer: the picture to
  // build there while draw_buffer is presented as the composition left it.
  const Picture* background = nullptr;
};

struct FullOptions {
  std::optional<anim::FrameMethod> method{};  // METHOD_FULL_ROWS or METHOD_FULL_COLUMNS; empty: the smaller
  std::uint8_t composition = S0_M0;
  bool pack = true;
};

class DemoStream {
 public:
  DemoStream(std::string name, StreamStart start);
  ~DemoStream();
  DemoStream(const DemoStream&) = delete;
  DemoStream& operator=(const DemoStream&) = delete;

  // Each of these returns the number of chunks it appended (a palette chunk
  // comes first when the picture's palette is not the one in force).
  std::size_t palette(const platform::Palette& palette, std::size_t trailing_bytes = 0);
  // Takes `palette` as the one in force without writing a chunk for it.
  void assume_palette(const platform::Palette& palette) { palette_ = palette; }
  std::size_t frame(const Picture& picture, const FrameOptions& options = {});
  // A full picture (not presented) into the target of the composition.
  std::size_t full_picture(const Picture& picture, const FullOptions& options = {});
  // An empty frame record that presents draw_buffer as `composition` leaves it
  // (S1_M2 repeats the previous frame, S0_M2 shows the background).
  std::size_t present(std::uint8_t composition);

  void end_record();
  bool mark_last_chunk();

  // The path the game plays.
  struct Snapshot;
  std::shared_ptr<const Snapshot> snapshot() const;
  void restore(const std::shared_ptr<const Snapshot>& snapshot);
  // Decodes chunks [first, first + count) again, as the game does when the
  // script goes back; each presented picture must be the one it showed first.
  void replay(std::size_t first, std::size_t count);
  // The same for chunks that are not consecutive (the frames of a mishap
  // in between are skipped).
  void replay_chunks(const std::vector<std::size_t>& indices);
  // clear_and_reveal cleared background_buffer (CLEAR_SCREEN).
  void background_cleared();
  // Something outside the stream changed the buffers or the mirroring.
  void forget_buffers();
  // Two ways through the script meet here with different pictures left in
  // draw_buffer.
  void forget_draw_buffer();

  bool background_known() const { return known_[0]; }
  bool shown_known() const { return known_[1]; }
  // The ViewWindow of the frame presented last, as the encoder knows it.
  Picture shown_picture() const;

  const std::string& name() const { return name_; }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  const std::vector<DemoChunk>& chunks() const { return chunks_; }
  std::size_t chunk_count() const { return chunks_.size(); }
  std::optional<platform::Palette> palette_in_force() const { return palette_; }
  const std::vector<std::string>& errors() const { return errors_; }
  // Records a problem found by the writer's caller, with this stream's name.
  void report(const std::string& message) { fail(message); }
  bool ok() const { return errors_.empty(); }

 private:
  struct State;
  struct Candidate;

  void fail(const std::string& message);
  void write_palette_if_needed(const platform::Palette& palette);
  void append(std::vector<std::uint8_t> chunk, std::uint8_t composition, std::uint8_t method, bool independent);
  bool decode_chunk_at(std::size_t index, bool check_hash);

  std::string name_;
  std::unique_ptr<State> state_;
  // Knowledge of background_buffer, shown_buffer, draw_buffer, by role.
  bool known_[3] = {false, false, false};
  std::optional<platform::Palette> palette_{};
  std::vector<std::uint8_t> bytes_{};
  std::vector<DemoChunk> chunks_{};
  std::vector<std::string> errors_{};
};

// FNV-1a over the 32,000 bytes of a buffer's ViewWindow, plane by plane.
std::uint64_t view_hash(const anim::FrameBuffer& buffer);
// The same for a picture, as it would lie in a buffer.
std::uint64_t picture_hash(const Picture& picture);
// The left-to-right mirror image of a picture.
Picture mirrored_picture(const Picture& picture);

}  // namespace flipbook::authoring::demo
