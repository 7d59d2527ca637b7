#include "authoring/stream_encoder.h"

#include <algorithm>
#include <cstring>

#include "anim/mirror.h"
#include "authoring/frame_encoders.h"
#include "authoring/packer.h"

namespace flipbook::authoring {

namespace {

using anim::FrameBuffer;
using anim::FrameMethod;

constexpr std::size_t MAX_CHUNK_SIZE = 0xFFFF;
constexpr std::uint8_t END_RECORD_MARK = 0xFF;

void put_u16(std::vector<std::uint8_t>& out, std::size_t at, std::size_t value) {
  out[at] = static_cast<std::uint8_t>(value >> 8);
  out[at + 1] = static_cast<std::uint8_t>(value & 0xFF);
}

// The image of an unpacked chunk: its header, then the body.
std::vector<std::uint8_t> unpacked_chunk(std::uint8_t composition, std::span<const std::uint8_t> body) {
  std::vector<std::uint8_t> chunk(anim::CHUNK_HEADER_SIZE, 0);
  chunk[0] = static_cast<std::uint8_t>(composition & anim::COMPOSITION_BITS);
  chunk.insert(chunk.end(), body.begin(), body.end());
  put_u16(chunk, 2, std::min(chunk.size(), MAX_CHUNK_SIZE));
  return chunk;
}

// A packed chunk whose first `unpacked` bytes of `image` are packed as
// `packed` and whose remaining bytes are stored as the tail. The length
// fields sit in the low halves of two 32-bit fields whose high halves are 0.
std::vector<std::uint8_t> packed_chunk(std::uint8_t composition, std::span<const std::uint8_t> image,
                                       std::size_t unpacked, std::span<const std::uint8_t> packed) {
  std::vector<std::uint8_t> chunk(anim::PACKED_HEADER_SIZE, 0);
  chunk[0] = static_cast<std::uint8_t>(anim::CHUNK_PACKED | (composition & anim::COMPOSITION_BITS));
  put_u16(chunk, 6, packed.size());
  put_u16(chunk, 10, unpacked);
  chunk.insert(chunk.end(), packed.begin(), packed.end());
  chunk.insert(chunk.end(), image.begin() + static_cast<std::ptrdiff_t>(unpacked), image.end());
  put_u16(chunk, 2, std::min(chunk.size(), MAX_CHUNK_SIZE));
  return chunk;
}

void copy_buffers(const anim::FrameBuffers& from, anim::FrameBuffers& to) {
  to.storage = from.storage;
  to.background = to.storage.data() + (from.background - from.storage.data());
  to.shown = to.storage.data() + (from.shown - from.storage.data());
  to.draw = to.storage.data() + (from.draw - from.storage.data());
}

void copy_view(const FrameBuffer& from, FrameBuffer& to) {
  for (std::size_t p = 0; p < anim::FB_PLANES; ++p) {
    for (std::size_t r = 0; r < anim::VIEW_ROWS; ++r) {
      const std::size_t at = anim::fb_offset(p, anim::VIEW_FIRST_ROW + r, anim::VIEW_FIRST_COLUMN);
      std::memcpy(to.data() + at, from.data() + at, anim::VIEW_ROW_BYTES);
    }
  }
}

// A picture's indices must fit the four planes.
std::string check_indices(const Picture& picture) {
  if (picture.pixels.size() != PICTURE_PIXELS) {
    return "the picture has " + std::to_string(picture.pixels.size()) + " pixels, expected 64000";
  }
  for (std::size_t at = 0; at < picture.pixels.size(); ++at) {
    if (picture.pixels[at] >= PALETTE_COLOURS) {
      return "pixel (" + std::to_string(at % PICTURE_WIDTH) + ", " + std::to_string(at / PICTURE_WIDTH) +
             ") has colour index " + std::to_string(picture.pixels[at]) + ", above 15";
    }
  }
  return {};
}

using ViewKnown = std::array<bool, 3>;

std::size_t slot(const anim::FrameBuffers& b, const FrameBuffer* buffer) {
  return static_cast<std::size_t>(buffer - b.storage.data());
}

// What compose_buffers does to the knowledge of each buffer's view: the same
// copies and clears as its table.
ViewKnown compose_known(const anim::FrameBuffers& b, ViewKnown known, std::uint8_t bits) {
  const unsigned s = bits & 3U;
  const unsigned m = (bits >> 2) & 3U;
  const std::size_t bg = slot(b, b.background);
  const std::size_t shown = slot(b, b.shown);
  const std::size_t draw = slot(b, b.draw);
  if (s == 0) {
    if (m != 0) known[draw] = known[bg];
    if (m != 2) known[bg] = true;  // cleared
  } else if (s == 1) {
    if (m == 0) known[bg] = known[shown];
    if (m == 2) known[draw] = known[shown];
  } else if (m == 0) {
    known[bg] = known[draw];
  }
  return known;
}

// A start that differs from `wanted` in every byte of the view, so that a
// change encoding from it writes the whole view and its result does not
// depend on what the buffer really held.
FrameBuffer unknown_start(const FrameBuffer& start, const FrameBuffer& wanted) {
  FrameBuffer poison = start;
  for (std::size_t p = 0; p < anim::FB_PLANES; ++p) {
    for (std::size_t r = 0; r < anim::VIEW_ROWS; ++r) {
      const std::size_t at = anim::fb_offset(p, anim::VIEW_FIRST_ROW + r, anim::VIEW_FIRST_COLUMN);
      for (std::size_t c = 0; c < anim::VIEW_ROW_BYTES; ++c) {
        poison[at + c] = static_cast<std::uint8_t>(~wanted[at + c]);
      }
    }
  }
  return poison;
}

bool is_full_picture(FrameMethod method) {
  return method == FrameMethod::METHOD_FULL_COLUMNS || method == FrameMethod::METHOD_FULL_ROWS;
}

// An empty cell list: presents draw_buffer as the composition left it.
const std::vector<std::uint8_t> EMPTY_FRAME = {static_cast<std::uint8_t>(FrameMethod::METHOD_CELLS_VERTICAL),
                                               anim::CELL_END};

}  // namespace

std::vector<std::uint8_t> palette_body(const platform::Palette& palette) {
  std::vector<std::uint8_t> body(1 + palette.size(), anim::PALETTE_MARK);
  std::copy(palette.begin(), palette.end(), body.begin() + 1);
  return body;
}

std::vector<std::uint8_t> make_chunk(std::uint8_t composition, std::span<const std::uint8_t> body, bool try_packed) {
  const std::vector<std::uint8_t> image = unpacked_chunk(composition, body);
  std::vector<std::uint8_t> best;
  if (image.size() <= MAX_CHUNK_SIZE) best = image;
  if (!try_packed || image.size() > anim::UNPACK_BUFFER_SIZE) return best;
  auto consider = [&](std::vector<std::uint8_t> chunk) {
    if (chunk.size() <= MAX_CHUNK_SIZE && (best.empty() || chunk.size() < best.size())) best = std::move(chunk);
  };
  const std::vector<PackToken> tokens = parse_optimal(image);
  consider(packed_chunk(composition, image, image.size(), write_packed(image, tokens)));
  // The tokens produce the image from its end. When they start with literal
  // runs, the end does not compress: storing it as the tail saves the runs'
  // headers (the rest is packed again, as it can no longer copy from the tail).
  std::size_t literal_end = 0;
  for (const PackToken& token : tokens) {
    if (!token.is_literal()) break;
    literal_end += token.length;
  }
  if (literal_end > 0 && literal_end < image.size()) {
    const std::size_t unpacked = image.size() - literal_end;
    const std::span<const std::uint8_t> head(image.data(), unpacked);
    consider(packed_chunk(composition, image, unpacked, pack(head)));
  }
  return best;
}

struct StreamEncoder::State {
  anim::FrameBuffers buffers;
  anim::FrameBuffers scratch;
  anim::UnpackBuffer unpack{};
  anim::DecodeTables tables{};
  // Whether the ViewWindow of each storage slot holds what this stream put
  // there (slot 0 is always background_buffer).
  ViewKnown known{};
};

struct StreamEncoder::Candidate {
  struct Piece {
    std::vector<std::uint8_t> chunk;
    ChunkRole role = ChunkRole::frame;
    std::uint8_t composition = 0;
    std::uint8_t method = 0;
  };
  std::vector<Piece> pieces;
  std::size_t size() const {
    std::size_t total = 0;
    for (const auto& piece : pieces) total += piece.chunk.size();
    return total;
  }
  bool valid() const {
    return std::all_of(pieces.begin(), pieces.end(), [](const Piece& p) { return !p.chunk.empty(); });
  }
};

StreamEncoder::StreamEncoder(StreamEncoderOptions options)
    : options_(options), state_(std::make_unique<State>()), palette_(options.initial_palette) {
  anim::build_decode_tables(state_->tables);
  state_->known.fill(options.start_buffers_known);
}

StreamEncoder::~StreamEncoder() = default;

const anim::FrameBuffers& StreamEncoder::buffers() const { return state_->buffers; }

void StreamEncoder::append_chunk(std::vector<std::uint8_t> chunk, ChunkRole role, std::uint8_t composition,
                                 std::uint8_t method) {
  EncodedChunk entry;
  entry.offset = bytes_.size();
  entry.size = chunk.size();
  entry.role = role;
  entry.composition = composition;
  entry.method = method;
  entry.packed = (chunk[0] & anim::CHUNK_PACKED) != 0;
  bytes_.insert(bytes_.end(), chunk.begin(), chunk.end());
  chunks_.push_back(entry);
}

EncodeStatus StreamEncoder::decode_appended(std::size_t chunk_index) {
  const EncodedChunk& entry = chunks_[chunk_index];
  const std::span<const std::uint8_t> chunk(bytes_.data() + entry.offset, entry.size);
  const anim::ChunkResult result = anim::decode_chunk(chunk, state_->buffers, state_->unpack, false, state_->tables);
  switch (result.kind) {
    case anim::ChunkKind::palette:
      std::copy(result.palette.begin(), result.palette.end(), palette_.emplace().begin());
      return {};
    case anim::ChunkKind::presented:
      anim::exchange_shown_and_draw(state_->buffers);
      return {};
    case anim::ChunkKind::not_presented:
      return {};
    case anim::ChunkKind::unrecognised:
      return {false, "chunk at offset " + std::to_string(entry.offset) + " has an unknown frame method"};
    case anim::ChunkKind::malformed:
      break;
  }
  return {false, "chunk at offset " + std::to_string(entry.offset) + " is malformed"};
}

void StreamEncoder::note_known(std::uint8_t composition, ChunkRole role, bool full_picture) {
  if (role == ChunkRole::palette || role == ChunkRole::end_record) return;
  const anim::FrameBuffers& b = state_->buffers;
  state_->known = compose_known(b, state_->known, composition);
  const bool into_background = ((composition >> 2) & 3U) == 0;
  if (role == ChunkRole::picture || full_picture) {
    // A full picture writes the whole of its target.
    state_->known[slot(b, into_background ? b.background : b.draw)] = true;
  } else if (role == ChunkRole::frame) {
    // A change encoded from an unknown start rewrites the whole view.
    state_->known[slot(b, b.draw)] = true;
  }
}

void StreamEncoder::write_palette_if_needed(const platform::Palette& palette) {
  if (palette_ && *palette_ == palette) return;
  const std::vector<std::uint8_t> body = palette_body(palette);
  append_chunk(make_chunk(0, body, options_.pack), ChunkRole::palette, 0, anim::PALETTE_MARK);
  // A palette chunk touches no frame buffer; decoding it sets the palette in force.
  decode_appended(chunks_.size() - 1);
}

std::vector<StreamEncoder::Candidate> StreamEncoder::full_picture_candidates(const FrameBuffer& wanted,
                                                                             bool into_background, bool into_draw) {
  std::vector<Candidate> candidates;
  const FrameBuffer none{};
  for (const FrameMethod method : {FrameMethod::METHOD_FULL_COLUMNS, FrameMethod::METHOD_FULL_ROWS}) {
    if (options_.method && *options_.method != method) continue;
    const std::vector<std::uint8_t> body = encode_frame(method, none, wanted, none, EncodeScope::view_window);
    const auto code = static_cast<std::uint8_t>(method);
    const auto empty = static_cast<std::uint8_t>(EMPTY_FRAME[0]);
    // Into background_buffer; a presenting chunk then copies it to draw_buffer.
    if (into_background) {
      Candidate candidate;
      candidate.pieces.push_back(
          {make_chunk(COMPOSE_NEW_BACKGROUND, body, options_.pack), ChunkRole::picture, COMPOSE_NEW_BACKGROUND, code});
      if (into_draw) {
        candidate.pieces.push_back({make_chunk(COMPOSE_OVER_BACKGROUND, EMPTY_FRAME, options_.pack),
                                    ChunkRole::presenting, COMPOSE_OVER_BACKGROUND, empty});
      }
      candidates.push_back(std::move(candidate));
    }
    // Straight into draw_buffer, which a presenting chunk then shows as it is;
    // background_buffer stays as it was.
    if (into_draw) {
      Candidate candidate;
      candidate.pieces.push_back(
          {make_chunk(COMPOSE_CHANGE_DRAW, body, options_.pack), ChunkRole::picture, COMPOSE_CHANGE_DRAW, code});
      candidate.pieces.push_back({make_chunk(COMPOSE_CHANGE_DRAW, EMPTY_FRAME, options_.pack), ChunkRole::presenting,
                                  COMPOSE_CHANGE_DRAW, empty});
      candidates.push_back(std::move(candidate));
    }
  }
  return candidates;
}

EncodeStatus StreamEncoder::add_picture(const Picture& picture) {
  if (std::string problem = check_indices(picture); !problem.empty()) return {false, problem};
  FrameBuffer wanted_view{};
  draw_picture_into_view(picture, wanted_view);
  write_palette_if_needed(picture.palette);

  std::vector<Candidate> candidates;
  std::vector<FrameMethod> delta_methods;
  for (const FrameMethod method : ALL_FRAME_METHODS) {
    if (!is_full_picture(method) && (!options_.method || *options_.method == method)) delta_methods.push_back(method);
  }
  // The compositions that build the frame in draw_buffer: from the previous
  // frame, from the frame before it, and from the background. Two that start
  // from the same picture are tried once.
  std::vector<std::pair<FrameBuffer, bool>> starts_tried;
  if (!delta_methods.empty()) {
    // Masked cells may also start from a cleared background (when the
    // background is not the author's): they write draw_buffer whatever the
    // target, which then stays as it was.
    for (const std::uint8_t composition :
         {COMPOSE_CHANGE_PREVIOUS, COMPOSE_CHANGE_DRAW, COMPOSE_OVER_BACKGROUND, COMPOSE_NEW_BACKGROUND}) {
      const bool masked_only = composition == COMPOSE_NEW_BACKGROUND;
      if (masked_only && background_kept_) continue;
      copy_buffers(state_->buffers, state_->scratch);
      const ViewKnown known = compose_known(state_->scratch, state_->known, composition);
      anim::compose_buffers(state_->scratch, composition);
      const bool start_known = known[slot(state_->scratch, state_->scratch.draw)];
      const bool background_known = known[slot(state_->scratch, state_->scratch.background)];
      FrameBuffer wanted = *state_->scratch.draw;
      copy_view(wanted_view, wanted);
      const FrameBuffer start = start_known ? *state_->scratch.draw : unknown_start(*state_->scratch.draw, wanted);
      std::pair<FrameBuffer, bool> tried{start, background_known};
      if (std::find(starts_tried.begin(), starts_tried.end(), tried) != starts_tried.end()) continue;
      starts_tried.push_back(tried);
      for (const FrameMethod method : delta_methods) {
        // Masked cells take the background's pixels: it must be known.
        if (method == FrameMethod::METHOD_CELLS_MASKED && !background_known) continue;
        if (masked_only && method != FrameMethod::METHOD_CELLS_MASKED) continue;
        const std::vector<std::uint8_t> body =
            encode_frame(method, start, wanted, *state_->scratch.background, EncodeScope::view_window);
        Candidate candidate;
        candidate.pieces.push_back({make_chunk(composition, body, options_.pack), ChunkRole::frame, composition,
                                    static_cast<std::uint8_t>(method)});
        candidates.push_back(std::move(candidate));
      }
    }
  }
  for (auto& candidate : full_picture_candidates(wanted_view, !background_kept_, true)) {
    candidates.push_back(std::move(candidate));
  }

  const Candidate* best = nullptr;
  for (const auto& candidate : candidates) {
    if (candidate.valid() && (best == nullptr || candidate.size() < best->size())) best = &candidate;
  }
  if (best == nullptr) return {false, "no chunk can carry this picture with the chosen method"};
  for (const auto& piece : best->pieces) {
    note_known(piece.composition, piece.role);
    append_chunk(piece.chunk, piece.role, piece.composition, piece.method);
    EncodeStatus status = decode_appended(chunks_.size() - 1);
    if (!status.ok) return status;
  }
  if (!view_windows_equal(*state_->buffers.shown, wanted_view)) {
    return {false, "the decoded frame at offset " + std::to_string(chunks_.back().offset) +
                       " differs from the picture (encoder fault)"};
  }
  return {};
}

EncodeStatus StreamEncoder::add_background(const Picture& picture) {
  if (std::string problem = check_indices(picture); !problem.empty()) return {false, problem};
  FrameBuffer wanted_view{};
  draw_picture_into_view(picture, wanted_view);
  write_palette_if_needed(picture.palette);
  std::vector<Candidate> candidates = full_picture_candidates(wanted_view, true, false);
  if (candidates.empty()) {
    // A forced delta method does not apply to a background, which is always a full picture.
    const StreamEncoderOptions forced = options_;
    options_.method.reset();
    candidates = full_picture_candidates(wanted_view, true, false);
    options_ = forced;
  }
  const Candidate* best = nullptr;
  for (const auto& candidate : candidates) {
    if (candidate.valid() && (best == nullptr || candidate.size() < best->size())) best = &candidate;
  }
  if (best == nullptr) return {false, "no chunk can carry this background"};
  for (const auto& piece : best->pieces) {
    note_known(piece.composition, piece.role);
    append_chunk(piece.chunk, piece.role, piece.composition, piece.method);
    EncodeStatus status = decode_appended(chunks_.size() - 1);
    if (!status.ok) return status;
  }
  if (!view_windows_equal(*state_->buffers.background, wanted_view)) {
    return {false, "the decoded background at offset " + std::to_string(chunks_.back().offset) +
                       " differs from the picture (encoder fault)"};
  }
  background_kept_ = true;
  return {};
}

EncodeStatus StreamEncoder::append_raw_chunk(std::span<const std::uint8_t> chunk) {
  if (chunk.size() < anim::CHUNK_HEADER_SIZE + 1) {
    return {false, "a chunk needs at least 5 bytes, this one has " + std::to_string(chunk.size())};
  }
  const anim::ChunkHeader header = anim::read_chunk_header(chunk);
  if (header.end_mark != 0) return {false, "the chunk is an end record; use the end record of the stream instead"};
  if (header.size != chunk.size()) {
    return {false, "the chunk's size field says " + std::to_string(header.size) + " bytes but it has " +
                       std::to_string(chunk.size())};
  }
  // Decode a copy first, so that a refused chunk leaves the state untouched.
  copy_buffers(state_->buffers, state_->scratch);
  const anim::ChunkResult trial = anim::decode_chunk(chunk, state_->scratch, state_->unpack, false, state_->tables);
  if (trial.kind == anim::ChunkKind::malformed) return {false, "the chunk is malformed"};
  if (trial.kind == anim::ChunkKind::unrecognised) {
    return {false, "the chunk's frame method " + std::to_string(trial.method) + " is not one of the seven"};
  }
  note_known(static_cast<std::uint8_t>(header.flags & anim::COMPOSITION_BITS), ChunkRole::raw,
             is_full_picture(static_cast<FrameMethod>(trial.method)) && trial.kind == anim::ChunkKind::not_presented);
  append_chunk(std::vector<std::uint8_t>(chunk.begin(), chunk.end()), ChunkRole::raw,
               static_cast<std::uint8_t>(header.flags & anim::COMPOSITION_BITS),
               trial.kind == anim::ChunkKind::palette ? anim::PALETTE_MARK : trial.method);
  return decode_appended(chunks_.size() - 1);
}

// The end record: flags 0, end mark FFh (any value but 0 ends the stream) and
// a size of 4 that no reader uses.
void StreamEncoder::append_end_record() {
  std::vector<std::uint8_t> record(anim::CHUNK_HEADER_SIZE, 0);
  record[1] = END_RECORD_MARK;
  put_u16(record, 2, record.size());
  EncodedChunk entry;
  entry.offset = bytes_.size();
  entry.size = record.size();
  entry.role = ChunkRole::end_record;
  bytes_.insert(bytes_.end(), record.begin(), record.end());
  chunks_.push_back(entry);
}

bool StreamEncoder::mark_last_chunk() {
  for (auto it = chunks_.rbegin(); it != chunks_.rend(); ++it) {
    if (it->role == ChunkRole::end_record) continue;
    bytes_[it->offset] = static_cast<std::uint8_t>(bytes_[it->offset] | anim::CHUNK_LAST);
    return true;
  }
  return false;
}

}  // namespace flipbook::authoring
