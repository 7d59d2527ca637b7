/*
 * Builds an animation stream chunk by chunk and runs the decoder over each chunk as it is
 * appended, so the buffers held here match what playback would leave. A frame is encoded against
 * scratch copies of those buffers, the smallest candidate is appended and decoded, and the result
 * is compared with the wanted picture. Alongside the bytes, three flags track by role which
 * buffers hold a known picture, and they must change in step with the buffers. Snapshots move that
 * state back without removing written chunks, and replays decode written chunks again and compare
 * their hashes. Problems collect in an error list instead of stopping the caller.
 */
#include "authoring/demo/demo_stream.h"

#include <algorithm>
#include <cstring>

#include "authoring/demo/image.h"
#include "authoring/frame_encoders.h"

namespace flipbook::authoring::demo {

namespace {

using anim::FrameBuffer;
using anim::FrameMethod;

// These index the knowledge flags by role, not by position in storage. Shown and draw trade places
// after each presented frame, so a role's flag has to travel with its pointer.
constexpr std::size_t BACKGROUND = 0;
constexpr std::size_t SHOWN = 1;
constexpr std::size_t DRAW = 2;

// The default methods for frames: both cell lists that write whole cells and
// both column encodings.
constexpr FrameMethod DEFAULT_METHODS[] = {FrameMethod::METHOD_CELLS_VERTICAL, FrameMethod::METHOD_COLUMN_PIXELS,
                                           FrameMethod::METHOD_COLUMN_PLANES};

// Candidates are compared unpacked first; only this many of the smallest are
// also tried packed (packing is what takes the time).
constexpr std::size_t PACKED_TRIES = 2;

// What a buffer holds where nothing is known: a fixed pattern, so that a
// chunk that wrongly relied on it would show it.
void scribble(FrameBuffer& buffer, std::uint32_t seed) {
  Rng rng(seed);
  for (std::size_t i = 0; i < buffer.size(); i += 4) {
    const std::uint32_t v = rng.next();
    // The last step copies only what is left of the buffer: with 10 bytes, i = 8 copies 2 bytes
    // and not 4.
    std::memcpy(buffer.data() + i, &v, std::min<std::size_t>(4, buffer.size() - i));
  }
}

// Bytes outside the ViewWindow stay as they are in the destination. Copying into a clone of the
// start buffer therefore gives a goal that differs from the start only inside the window.
void copy_view(const FrameBuffer& from, FrameBuffer& to) {
  for (std::size_t p = 0; p < anim::FB_PLANES; ++p) {
    for (std::size_t r = 0; r < anim::VIEW_ROWS; ++r) {
      const std::size_t at = anim::fb_offset(p, anim::VIEW_FIRST_ROW + r, anim::VIEW_FIRST_COLUMN);
      std::memcpy(to.data() + at, from.data() + at, anim::VIEW_ROW_BYTES);
    }
  }
}

// These two methods write their whole target, so the target is known afterwards whatever it held
// before. frame() passes over them, and full_picture() uses nothing else.
bool is_full_picture(std::uint8_t method) {
  return method == static_cast<std::uint8_t>(FrameMethod::METHOD_FULL_COLUMNS) ||
         method == static_cast<std::uint8_t>(FrameMethod::METHOD_FULL_ROWS);
}

// A buffer that differs from `wanted` in every byte of the ViewWindow: an
// encoder starting from it writes the whole window.
FrameBuffer complement_of(const FrameBuffer& wanted) {
  FrameBuffer start = wanted;
  // No byte equals its own complement, which is what makes every position count as changed. The
  // operator widens to int, so the cast cuts the result back: 0x0F gives 0xF0.
  for (std::uint8_t& b : start) b = static_cast<std::uint8_t>(~b);
  return start;
}

// A cell list that ends at once changes no pixel, so the chunk's whole effect is its composition
// and the presentation. present() relies on this.
const std::vector<std::uint8_t> EMPTY_CELL_LIST = {static_cast<std::uint8_t>(FrameMethod::METHOD_CELLS_VERTICAL),
                                                   anim::CELL_END};

}  // namespace

std::uint64_t view_hash(const FrameBuffer& buffer) {
  std::uint64_t hash = 0xCBF29CE484222325ULL;
  for (std::size_t p = 0; p < anim::FB_PLANES; ++p) {
    for (std::size_t r = 0; r < anim::VIEW_ROWS; ++r) {
      const std::size_t at = anim::fb_offset(p, anim::VIEW_FIRST_ROW + r, anim::VIEW_FIRST_COLUMN);
      for (std::size_t c = 0; c < anim::VIEW_ROW_BYTES; ++c) {
        // The XOR has to come before the multiplication for FNV-1a. The product is meant to wrap
        // modulo 2 to the 64th, which unsigned arithmetic guarantees.
        hash ^= buffer[at + c];
        hash *= 0x100000001B3ULL;
      }
    }
  }
  return hash;
}

// Draws through the same routine as frame(), so the result can be compared directly with the
// view_hash stored for a presenting chunk.
std::uint64_t picture_hash(const Picture& picture) {
  FrameBuffer buffer{};
  draw_picture_into_view(picture, buffer);
  return view_hash(buffer);
}

Picture mirrored_picture(const Picture& picture) {
  Picture out = picture;
  for (std::size_t y = 0; y < PICTURE_HEIGHT; ++y) {
    // Reads from the untouched source, since swapping within one picture would read columns
    // already overwritten. Column 0 takes column PICTURE_WIDTH - 1; the palette comes along with
    // the initial copy.
    for (std::size_t x = 0; x < PICTURE_WIDTH; ++x) out.set(x, y, picture.at(PICTURE_WIDTH - 1 - x, y));
  }
  return out;
}

struct DemoStream::State {
  anim::FrameBuffers buffers;
  anim::UnpackBuffer unpack{};
  anim::DecodeTables tables{};

  // The role pointers point into their own object's storage, so copying them as they are would
  // leave the copy aimed at the live buffers. Each is turned into an index and rebased: a shown
  // pointer at storage element 2 becomes element 2 of the destination.
  void copy_to(anim::FrameBuffers& to) const {
    to.storage = buffers.storage;
    to.background = to.storage.data() + (buffers.background - buffers.storage.data());
    to.shown = to.storage.data() + (buffers.shown - buffers.storage.data());
    to.draw = to.storage.data() + (buffers.draw - buffers.storage.data());
  }
};

// Shown and draw are kept as storage indices because pointers would tie the snapshot to one State.
// Background has no index, as it stays at element 0; known is ordered by role, while storage is
// ordered by position.
struct DemoStream::Snapshot {
  std::array<FrameBuffer, 3> storage{};
  std::ptrdiff_t shown = 1;
  std::ptrdiff_t draw = 2;
  bool known[3] = {false, false, false};
  std::optional<platform::Palette> palette{};
};

// The body is the encoded frame before it is wrapped. The chunk stays empty until frame() reaches
// this candidate in its size comparison, and is empty again if the body does not fit.
struct DemoStream::Candidate {
  std::uint8_t composition = 0;
  std::uint8_t method = 0;
  std::vector<std::uint8_t> body;
  std::vector<std::uint8_t> chunk;
};

namespace {

// Knowledge after compose_buffers with `bits`: which buffers hold a known
// picture, and which role the target is.
struct Composed {
  bool known[3] = {false, false, false};
  std::size_t target = DRAW;
};

// Mirrors on the flags what compose_buffers does to the pixels, so the two must agree for every
// composition. For example, S1_M2 is bits 9, giving s = 1 and m = 2: with only shown known before,
// draw becomes known too and is the target.
Composed compose_knowledge(const bool before[3], std::uint8_t bits) {
  Composed c;
  std::copy(before, before + 3, c.known);
  const unsigned s = bits & 3U;
  const unsigned m = (bits >> 2) & 3U;
  if (s == 0) {
    if (m == 0) {
      c.known[BACKGROUND] = true;  // cleared
      c.target = BACKGROUND;
    } else {
      // Draw takes the knowledge background had before this chunk. Modes 1 and 3 then clear
      // background, which makes it known even if it was not.
      c.known[DRAW] = before[BACKGROUND];
      if (m == 2) {
        c.target = DRAW;
      } else {
        c.known[BACKGROUND] = true;
        c.target = BACKGROUND;
      }
    }
  } else if (s == 1) {
    if (m == 0) {
      c.known[BACKGROUND] = before[SHOWN];
      c.target = BACKGROUND;
    } else {
      if (m == 2) c.known[DRAW] = before[SHOWN];
      c.target = DRAW;
    }
  } else {
    // Sources 2 and 3 both land here. Nothing is copied into draw, so its flag keeps the value it
    // had.
    if (m == 0) {
      c.known[BACKGROUND] = before[DRAW];
      c.target = BACKGROUND;
    } else {
      c.target = DRAW;
    }
  }
  return c;
}

// Knowledge after the encoding (into the composition's target) and, for a
// presenting method, the exchange of shown and draw.
void finish_knowledge(Composed& c, std::uint8_t method, bool independent, bool out[3]) {
  const bool masked = method == static_cast<std::uint8_t>(FrameMethod::METHOD_CELLS_MASKED);
  if (masked) {
    // A masked frame combines draw with background, so an unknown picture in either one makes the
    // result unknown.
    c.known[DRAW] = c.known[DRAW] && c.known[BACKGROUND];
  } else if (is_full_picture(method) || independent) {
    // Other methods write only differences. On an unknown target these leave an unknown picture,
    // so the flag is left alone unless the chunk writes the whole window.
    c.known[c.target] = true;
  }
  out[BACKGROUND] = c.known[BACKGROUND];
  if (anim::method_presents(method)) {
    // The flags cross over just as the pointers do when decode_chunk_at exchanges the buffers. If
    // only one of the two were swapped, later frames would be built on the wrong picture.
    out[SHOWN] = c.known[DRAW];
    out[DRAW] = c.known[SHOWN];
  } else {
    out[SHOWN] = c.known[SHOWN];
    out[DRAW] = c.known[DRAW];
  }
}

}  // namespace

DemoStream::DemoStream(std::string name, StreamStart start)
    : name_(std::move(name)), state_(std::make_unique<State>()) {
  anim::build_decode_tables(state_->tables);
  // The scribbling must come before background_cleared(), or it would overwrite the cleared buffer
  // while its flag still said known. The three seeds differ so that no two buffers start out
  // alike.
  scribble(state_->buffers.storage[0], 0x1234567U);
  scribble(state_->buffers.storage[1], 0x2345678U);
  scribble(state_->buffers.storage[2], 0x3456789U);
  if (start == StreamStart::background_cleared) background_cleared();
}

DemoStream::~DemoStream() = default;

void DemoStream::fail(const std::string& message) {
  // The number and offset give the end of the stream at the time of the failure. Before an append
  // that is the chunk about to be written; after it, the chunk just written is already counted.
  errors_.push_back(name_ + ": chunk " + std::to_string(chunks_.size()) + " (offset " + std::to_string(bytes_.size()) +
                    "): " + message);
}

void DemoStream::append(std::vector<std::uint8_t> chunk, std::uint8_t composition, std::uint8_t method,
                        bool independent) {
  DemoChunk entry;
  // Offset and size are taken before the bytes are inserted, and the entry is stored before
  // decoding, because decode_chunk_at finds the chunk through both. The chunk must not be empty,
  // as its first byte is read for the packed flag.
  entry.offset = bytes_.size();
  entry.size = chunk.size();
  entry.composition = composition;
  entry.method = method;
  entry.packed = (chunk[0] & anim::CHUNK_PACKED) != 0;
  // PALETTE_MARK is a marker and not a frame method, so it is tested first and method_presents is
  // never asked about it.
  entry.presents = method != anim::PALETTE_MARK && anim::method_presents(method);
  entry.independent = independent;
  bytes_.insert(bytes_.end(), chunk.begin(), chunk.end());
  chunks_.push_back(entry);
  decode_chunk_at(chunks_.size() - 1, false);
}

bool DemoStream::decode_chunk_at(std::size_t index, bool check_hash) {
  DemoChunk& entry = chunks_[index];
  const std::span<const std::uint8_t> chunk(bytes_.data() + entry.offset, entry.size);
  // A palette chunk leaves the frame buffers alone, so their flags must not move. For other chunks
  // the flags are updated before the decoder runs; known_ can be both input and output because
  // compose_knowledge works on a copy.
  if (entry.method != anim::PALETTE_MARK) {
    Composed c = compose_knowledge(known_, entry.composition);
    finish_knowledge(c, entry.method, entry.independent, known_);
  }
  const anim::ChunkResult result = anim::decode_chunk(chunk, state_->buffers, state_->unpack, false, state_->tables);
  switch (result.kind) {
    case anim::ChunkKind::palette:
      std::copy(result.palette.begin(), result.palette.end(), palette_.emplace().begin());
      return true;
    case anim::ChunkKind::presented: {
      // The finished picture is still in draw here, so it is hashed before the exchange. The first
      // decoding stores the hash; a replay compares against it.
      const std::uint64_t hash = view_hash(*state_->buffers.draw);
      anim::exchange_shown_and_draw(state_->buffers);
      if (!check_hash) {
        entry.view_hash = hash;
      } else if (hash != entry.view_hash) {
        fail(
            "played again, the chunk shows another picture than the first time (it depends on a buffer that the "
            "way back changed)");
        return false;
      }
      return true;
    }
    case anim::ChunkKind::not_presented:
      return true;
    case anim::ChunkKind::unrecognised:
    case anim::ChunkKind::malformed:
      break;
  }
  fail("the decoder refuses the chunk");
  return false;
}

void DemoStream::write_palette_if_needed(const platform::Palette& palette) {
  if (palette_ && *palette_ == palette) return;
  // The parameter hides the member function of the same name, hence the explicit this.
  this->palette(palette);
}

std::size_t DemoStream::palette(const platform::Palette& palette, std::size_t trailing_bytes) {
  std::vector<std::uint8_t> body = palette_body(palette);
  body.resize(body.size() + trailing_bytes, 0);
  append(make_chunk(0, body, false), 0, anim::PALETTE_MARK, false);
  return 1;
}

std::size_t DemoStream::frame(const Picture& picture, const FrameOptions& options) {
  const std::size_t before = chunks_.size();
  // Comes after the count is taken, so a palette chunk is included in the returned number, and
  // before the frame, so the new colours are in force when it is presented.
  write_palette_if_needed(picture.palette);
  FrameBuffer wanted{};
  draw_picture_into_view(picture, wanted);

  std::vector<std::uint8_t> compositions = options.compositions;
  if (compositions.empty()) {
    if (options.independent) {
      // An independent frame overwrites the whole window, so copying another buffer into draw
      // first would gain nothing.
      compositions.push_back(S1_M1);
    } else {
      if (known_[SHOWN]) compositions.push_back(S1_M2);
      if (options.over_background && known_[BACKGROUND]) compositions.push_back(S0_M2);
      if (known_[DRAW]) compositions.push_back(S1_M1);
    }
  }
  if (compositions.empty()) {
    fail("no frame buffer holds a known picture to build this frame from (make it independent)");
    return chunks_.size() - before;
  }
  std::vector<FrameMethod> methods = options.methods;
  if (methods.empty()) methods.assign(std::begin(DEFAULT_METHODS), std::end(DEFAULT_METHODS));

  std::vector<Candidate> candidates;
  std::vector<FrameBuffer> starts_tried;
  // Only the default list is thinned out. Compositions named by the caller are each tried, even
  // when two of them leave the same start picture.
  const bool dedupe_starts = options.compositions.empty();
  anim::FrameBuffers scratch;
  for (const std::uint8_t composition : compositions) {
    // Composing changes the buffers, so each composition begins from a fresh copy of the live
    // state, which stays untouched until append() decodes the chosen chunk.
    state_->copy_to(scratch);
    FrameBuffer& target = anim::compose_buffers(scratch, composition);
    const Composed knowledge = compose_knowledge(known_, composition);
    const bool into_background = &target == scratch.background;
    if (!into_background && dedupe_starts) {
      // Two compositions that leave the same picture in draw_buffer give the same frames.
      bool seen = false;
      for (const FrameBuffer& start : starts_tried) seen = seen || view_windows_equal(start, *scratch.draw);
      if (seen) continue;
      starts_tried.push_back(*scratch.draw);
    }
    for (const FrameMethod method : methods) {
      const auto code = static_cast<std::uint8_t>(method);
      const bool masked = method == FrameMethod::METHOD_CELLS_MASKED;
      if (is_full_picture(code)) continue;
      std::vector<std::uint8_t> body;
      // The masked method reads both buffers, so it can never stand on its own and needs both to
      // be known.
      if (masked && (options.independent || !knowledge.known[BACKGROUND] || !knowledge.known[DRAW])) continue;
      if (masked || !into_background) {
        // The frame is built in draw_buffer from what the composition left there.
        const FrameBuffer& start = *scratch.draw;
        if (options.independent && !masked) {
          body = encode_frame(method, complement_of(wanted), wanted, *scratch.background, EncodeScope::view_window);
        } else {
          if (!knowledge.known[DRAW]) continue;
          FrameBuffer goal = start;
          copy_view(wanted, goal);
          body = encode_frame(method, start, goal, *scratch.background, EncodeScope::view_window);
        }
      } else {
        // The encoding goes into background_buffer; draw_buffer is presented
        // as the composition left it, so it must already be the picture.
        if (!knowledge.known[DRAW] || !view_windows_equal(*scratch.draw, wanted)) continue;
        // Without a picture for background_buffer nothing is written there,
        // so such a frame cannot stand on its own.
        if (options.independent && options.background == nullptr) continue;
        FrameBuffer goal = target;
        if (options.background != nullptr) {
          FrameBuffer picture_buffer{};
          draw_picture_into_view(*options.background, picture_buffer);
          copy_view(picture_buffer, goal);
          if (!knowledge.known[BACKGROUND] && !options.independent) continue;
          body = options.independent
                     ? encode_frame(method, complement_of(goal), goal, *scratch.background, EncodeScope::view_window)
                     : encode_frame(method, target, goal, *scratch.background, EncodeScope::view_window);
        } else {
          // With no background picture given, goal equals target, so the encoding has no change to
          // write and background stays as the composition left it.
          body = encode_frame(method, target, goal, *scratch.background, EncodeScope::view_window);
        }
      }
      Candidate candidate;
      candidate.composition = composition;
      candidate.method = code;
      candidate.body = std::move(body);
      candidates.push_back(std::move(candidate));
    }
  }
  if (candidates.empty()) {
    fail("no composition and method can build this frame from known buffers");
    return chunks_.size() - before;
  }
  // Ties keep the order in which compositions and methods were tried, so the same input gives the
  // same stream on every run.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.body.size() < b.body.size(); });
  Candidate* best = nullptr;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    Candidate& candidate = candidates[i];
    candidate.chunk = make_chunk(candidate.composition, candidate.body, options.pack && i < PACKED_TRIES);
    if (candidate.chunk.empty()) continue;
    if (best == nullptr || candidate.chunk.size() < best->chunk.size()) best = &candidate;
    // Normally stops after the two smallest bodies. If neither fits a chunk, the loop goes on
    // through the larger ones unpacked and stops at the first that fits.
    if (i + 1 >= PACKED_TRIES && best != nullptr) break;
  }
  if (best == nullptr) {
    fail("the frame does not fit a chunk of 65,535 bytes");
    return chunks_.size() - before;
  }
  append(best->chunk, best->composition, best->method, options.independent);
  // append() has already decoded the chunk and exchanged the buffers, so the new frame is now in
  // shown.
  const FrameBuffer& shown = *state_->buffers.shown;
  if (!view_windows_equal(shown, wanted)) fail("the decoded frame differs from the picture");
  return chunks_.size() - before;
}

std::size_t DemoStream::full_picture(const Picture& picture, const FullOptions& options) {
  const std::size_t before = chunks_.size();
  write_palette_if_needed(picture.palette);
  FrameBuffer wanted{};
  draw_picture_into_view(picture, wanted);
  const FrameBuffer none{};
  std::vector<std::uint8_t> best;
  std::uint8_t best_method = 0;
  for (const FrameMethod method : {FrameMethod::METHOD_FULL_COLUMNS, FrameMethod::METHOD_FULL_ROWS}) {
    // Naming a method restricts the choice to it. Any method other than these two is skipped both
    // times and ends in the failure below.
    if (options.method && *options.method != method) continue;
    const std::vector<std::uint8_t> body = encode_frame(method, none, wanted, none, EncodeScope::view_window);
    std::vector<std::uint8_t> chunk = make_chunk(options.composition, body, options.pack);
    if (!chunk.empty() && (best.empty() || chunk.size() < best.size())) {
      best = std::move(chunk);
      best_method = static_cast<std::uint8_t>(method);
    }
  }
  if (best.empty()) {
    fail("the full picture does not fit a chunk");
    return chunks_.size() - before;
  }
  append(std::move(best), options.composition, best_method, true);
  // Only the target is used here, and it depends on the composition bits alone, so it does not
  // matter that known_ has already moved on.
  const Composed knowledge = compose_knowledge(known_, options.composition);
  const FrameBuffer& target = knowledge.target == BACKGROUND ? *state_->buffers.background : *state_->buffers.draw;
  if (!view_windows_equal(target, wanted)) fail("the decoded full picture differs from the picture");
  return chunks_.size() - before;
}

std::size_t DemoStream::present(std::uint8_t composition) {
  const Composed knowledge = compose_knowledge(known_, composition);
  // The problem is recorded but the chunk is still written, so the returned count stays right for
  // the caller.
  if (!knowledge.known[DRAW]) fail("the frame to present is not known");
  append(make_chunk(composition, EMPTY_CELL_LIST, false), composition, EMPTY_CELL_LIST[0], false);
  return 1;
}

void DemoStream::end_record() {
  // Not a chunk: the loader stops at it and no script consumes it.
  const std::uint8_t record[] = {0x00, 0xFF, 0x00, 0x04};
  // Adds bytes without an entry in chunks_, so chunk counts and replays do not see the record.
  // Later offsets stay right because they come from the byte count.
  bytes_.insert(bytes_.end(), std::begin(record), std::end(record));
}

bool DemoStream::mark_last_chunk() {
  if (chunks_.empty()) return false;
  // Goes through the stored offset and not the end of the bytes, so it still finds the chunk when
  // an end record follows. Setting the bit twice changes nothing.
  bytes_[chunks_.back().offset] = static_cast<std::uint8_t>(bytes_[chunks_.back().offset] | anim::CHUNK_LAST);
  return true;
}

std::shared_ptr<const DemoStream::Snapshot> DemoStream::snapshot() const {
  auto snap = std::make_shared<Snapshot>();
  snap->storage = state_->buffers.storage;
  snap->shown = state_->buffers.shown - state_->buffers.storage.data();
  snap->draw = state_->buffers.draw - state_->buffers.storage.data();
  std::copy(known_, known_ + 3, snap->known);
  snap->palette = palette_;
  return snap;
}

// Rewinds buffers, roles, flags and palette, but not the bytes, chunks or errors. The snapshot is
// only read, so several branches can start from the same one.
void DemoStream::restore(const std::shared_ptr<const Snapshot>& snap) {
  state_->buffers.storage = snap->storage;
  state_->buffers.background = state_->buffers.storage.data();
  state_->buffers.shown = state_->buffers.storage.data() + snap->shown;
  state_->buffers.draw = state_->buffers.storage.data() + snap->draw;
  std::copy(snap->known, snap->known + 3, known_);
  palette_ = snap->palette;
}

void DemoStream::replay(std::size_t first, std::size_t count) {
  for (std::size_t i = first; i < first + count && i < chunks_.size(); ++i) {
    // Stops at the first failure, since the buffers no longer match the expected path. A range
    // running past the last chunk is cut short without an error.
    if (!decode_chunk_at(i, true)) return;
  }
}

void DemoStream::replay_chunks(const std::vector<std::size_t>& indices) {
  for (const std::size_t i : indices) {
    if (i >= chunks_.size() || !decode_chunk_at(i, true)) return;
  }
}

void DemoStream::background_cleared() {
  // Clearing the pixels and setting the flag belong together: the flag alone would let frames be
  // encoded against scribbled bytes.
  anim::clear_frame_buffer(*state_->buffers.background);
  known_[BACKGROUND] = true;
}

void DemoStream::forget_buffers() {
  // The old pictures are overwritten as well as forgotten, so a chunk that still depends on one
  // decodes to a visibly different picture. The palette in force is kept.
  scribble(*state_->buffers.background, 0x4567891U);
  scribble(*state_->buffers.shown, 0x5678912U);
  scribble(*state_->buffers.draw, 0x6789123U);
  known_[0] = known_[1] = known_[2] = false;
}

void DemoStream::forget_draw_buffer() {
  scribble(*state_->buffers.draw, 0x789123AU);
  known_[DRAW] = false;
}

Picture DemoStream::shown_picture() const {
  // Does not check whether shown is known, so callers should ask shown_known() first. Until a
  // palette has been set, the default one is used.
  return picture_from_view(*state_->buffers.shown, palette_.value_or(platform::DEFAULT_MODE_0D_PALETTE));
}

}  // namespace flipbook::authoring::demo
