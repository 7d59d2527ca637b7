/*
 * Collects a scene script as a list of frame, statement and label items and turns it into text on
 * request. Appending only stores an item; frames and statements also keep the replayed or
 * side-path state of that moment, so a stretch must be opened before its items are added. Making
 * the text is one pass that folds frame runs into loops while it keeps a running total of LOOP
 * jumps for the placeholder. SceneWriter sits on top: it adds chunks to the stream and then the
 * frame commands that consume them, so the two advance together.
 */
#include "authoring/demo/script_writer.h"

#include <algorithm>
#include <cstdlib>

namespace flipbook::authoring::demo {

namespace {

// Runs shorter than this stay as they are: a loop takes three records.
constexpr std::size_t MIN_RUN_FOR_LOOP = 4;
constexpr std::string_view JUMPS_PLACEHOLDER = "{jumps}";

const char* command_name(FrameCommand command) {
  switch (command) {
    case FrameCommand::show:
      return "SHOW_NEXT_FRAME";
    case FrameCommand::show_alt:
      return "SHOW_NEXT_FRAME_ALT";
    case FrameCommand::decode_hidden:
      return "DECODE_HIDDEN";
  }
  return "SHOW_NEXT_FRAME";
}

// The count of a "LOOP N -> target" statement, or 0.
std::size_t loop_count(std::string_view statement) {
  // The number ends at the first character that cannot belong to it, so "LOOP 41 -> run7" gives
  // 41. Base 0 also accepts a count written in hex with 0x.
  if (statement.substr(0, 5) != "LOOP ") return 0;
  return static_cast<std::size_t>(std::strtoul(std::string(statement.substr(5)).c_str(), nullptr, 0));
}

}  // namespace

ScriptWriter::ScriptWriter(bool first_record_skipped) {
  if (first_record_skipped) command("NOP  # the game starts a death scene's script at its second record");
}

void ScriptWriter::frames(std::size_t count, FrameCommand command) {
  for (std::size_t i = 0; i < count; ++i) {
    Item item;
    item.kind = Item::Kind::frame;
    item.text = command_name(command);
    // DECODE_HIDDEN takes two chunks per record, and a replayed stretch must keep its frame
    // records as jump targets, so neither may be folded.
    item.compressible = command != FrameCommand::decode_hidden && replayed_depth_ == 0;
    item.side_path = side_depth_ > 0;
    items_.push_back(std::move(item));
  }
}

void ScriptWriter::command(std::string_view statement) {
  Item item;
  item.kind = Item::Kind::statement;
  item.text = std::string(statement);
  item.side_path = side_depth_ > 0;
  items_.push_back(std::move(item));
}

// A label item also ends a frame run in text(), so a place that something jumps to never ends up
// in the middle of a folded loop.
void ScriptWriter::label(std::string_view name) {
  Item item;
  item.kind = Item::Kind::label;
  item.text = std::string(name);
  items_.push_back(std::move(item));
}

std::string ScriptWriter::new_label(std::string_view stem) {
  // One counter serves all stems: "hold" may give hold_1 and the next stem then gets _2. The
  // underscore keeps these names apart from the run1, run2 of text().
  return std::string(stem) + "_" + std::to_string(++label_counter_);
}

void ScriptWriter::begin_replayed() { ++replayed_depth_; }
void ScriptWriter::end_replayed() { replayed_depth_ = std::max(0, replayed_depth_ - 1); }
void ScriptWriter::begin_side_path() { ++side_depth_; }
void ScriptWriter::end_side_path() { side_depth_ = std::max(0, side_depth_ - 1); }

std::string ScriptWriter::text() const {
  std::string out;
  std::size_t jumps = 0;
  std::size_t run_counter = 0;
  auto emit = [&](std::string_view line, bool indent) {
    if (indent) out += "    ";
    out += line;
    out += '\n';
  };
  for (std::size_t i = 0; i < items_.size();) {
    const Item& item = items_[i];
    if (item.kind == Item::Kind::frame && item.compressible) {
      std::size_t end = i;
      // A run also ends where the command or the side-path state changes, since one loop repeats a
      // single record and its jumps are counted either whole or not at all.
      while (end < items_.size() && items_[end].kind == Item::Kind::frame && items_[end].compressible &&
             items_[end].side_path == item.side_path && items_[end].text == item.text) {
        ++end;
      }
      const std::size_t run = end - i;
      if (run >= MIN_RUN_FOR_LOOP) {
        const std::string name = "run" + std::to_string(++run_counter);
        emit(name + ":", false);
        emit("NOP", true);
        emit(item.text, true);
        // The first turn falls into the loop without a jump, so 42 frames need LOOP 41 and add 41
        // to the jump total.
        emit("LOOP " + std::to_string(run - 1) + " -> " + name + "  # " + std::to_string(run) + " frames", true);
        if (!item.side_path) jumps += run - 1;
      } else {
        for (std::size_t k = i; k < end; ++k) emit(items_[k].text, true);
      }
      i = end;
      continue;
    }
    switch (item.kind) {
      case Item::Kind::label:
        emit(item.text + ":", false);
        break;
      case Item::Kind::frame:
        emit(item.text, true);
        break;
      case Item::Kind::statement: {
        std::string line = item.text;
        const std::size_t at = line.find(JUMPS_PLACEHOLDER);
        // The placeholder gets the total before this statement's own jumps are added, which is the
        // count on reaching it. The first placeholder in a statement is the one replaced.
        if (at != std::string::npos) line.replace(at, JUMPS_PLACEHOLDER.size(), std::to_string(jumps));
        emit(line, true);
        if (!item.side_path) jumps += loop_count(item.text);
        break;
      }
    }
    ++i;
  }
  return out;
}

std::size_t ScriptWriter::record_count() const {
  std::size_t records = 0;
  // Counting on the finished text makes a folded run count as its three records, however many
  // frames it shows.
  const std::string listing = text();
  std::size_t start = 0;
  while (start < listing.size()) {
    std::size_t end = listing.find('\n', start);
    if (end == std::string::npos) end = listing.size();
    std::string_view line(listing.data() + start, end - start);
    const std::size_t hash = line.find('#');
    if (hash != std::string_view::npos) line = line.substr(0, hash);
    while (!line.empty() && (line.front() == ' ')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ')) line.remove_suffix(1);
    if (!line.empty() && line.back() != ':') ++records;
    start = end + 1;
  }
  return records;
}

SceneWriter::SceneWriter(std::string name, StreamStart start, bool first_record_skipped)
    : stream_(std::move(name), start), script_(first_record_skipped) {}

void SceneWriter::frame(const Picture& picture, const FrameOptions& options, FrameCommand command) {
  script_.frames(stream_.frame(picture, options), command);
}

void SceneWriter::reveal(const Picture& picture, bool hidden, const FullOptions& options) {
  if (hidden) {
    stream_.palette(picture.palette);
    // DECODE_HIDDEN covers the palette chunk and exactly one chunk behind it. A picture split into
    // more chunks falls back to one plain frame command per chunk, with one more for the palette.
    const std::size_t chunks = stream_.full_picture(picture, options);
    if (chunks == 1) {
      script_.frames(1, FrameCommand::decode_hidden);
    } else {
      script_.frames(1 + chunks);
    }
  } else {
    script_.frames(stream_.full_picture(picture, options));
  }
  script_.command("REVEAL_BACKGROUND");
}

void SceneWriter::present(std::uint8_t composition) { script_.frames(stream_.present(composition)); }

void SceneWriter::hold(std::size_t count) {
  if (count == 0) return;
  const std::string name = script_.new_label("hold");
  // Taken before present() adds the chunk, so this is the index of the chunk that the replays
  // below refer to.
  const std::size_t chunk = stream_.chunk_count();
  script_.label(name);
  // Marked as replayed so the label stays directly on the frame record. Folding would put a NOP
  // there, and a jump to a NOP does not move the stream back.
  script_.begin_replayed();
  script_.frames(stream_.present(S1_M2));
  script_.end_replayed();
  if (count > 1) {
    script_.command("LOOP " + std::to_string(count - 1) + " -> " + name);
    for (std::size_t i = 1; i < count; ++i) stream_.replay(chunk, 1);
  }
}

}  // namespace flipbook::authoring::demo
