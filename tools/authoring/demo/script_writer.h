// Writing a scene script as gcl text alongside its stream.
//
// Frames are written one record per chunk; when the text is made, every run
// of plain SHOW_NEXT_FRAME (or SHOW_NEXT_FRAME_ALT) records that nothing
// jumps into becomes a loop over a single record:
//
//   run7:   NOP
//           SHOW_NEXT_FRAME
//           LOOP 41 -> run7
//
// The loop's target is a NOP, not a frame record, so its jumps do not move
// the stream back: the 42 turns decode 42 consecutive chunks. A run inside a
// stretch that the script plays twice is kept as it is, since a LOOP makes
// its jumps only once per loaded script.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "authoring/demo/demo_stream.h"

namespace flipbook::authoring::demo {

enum class FrameCommand : std::uint8_t { show, show_alt, decode_hidden };

class ScriptWriter {
 public:
  // `first_record_skipped`: a death scene's script, which the game starts
  // at its second record; a NOP fills the first.
  explicit ScriptWriter(bool first_record_skipped);

  // `count` frame commands, one per chunk (DECODE_HIDDEN: one command for a
  // palette chunk and the chunk behind it).
  void frames(std::size_t count, FrameCommand command = FrameCommand::show);
  void command(std::string_view statement);
  void label(std::string_view name);
  // A label name not used before, made from `stem`.
  std::string new_label(std::string_view stem);

  // Between these, frame runs are not turned into loops.
  void begin_replayed();
  void end_replayed();
  // Between these, the records lie off the way a perfect game goes (the
  // frames of a mishap); their loops do not count for loop_jumps_so_far().
  void begin_side_path();
  void end_side_path();
  // The LOOP jumps that a game which took every decision right has made
  // when it reaches the next record, once the runs have become loops.
  // GOTO_UNLESS_COUNT statements can name it with the placeholder
  // "{jumps}" in their text, which text() replaces.
  std::string text() const;
  std::size_t record_count() const;

 private:
  struct Item {
    enum class Kind : std::uint8_t { frame, statement, label };
    Kind kind = Kind::statement;
    std::string text{};
    bool compressible = false;
    bool side_path = false;
  };
  std::vector<Item> items_;
  int replayed_depth_ = 0;
  int side_depth_ = 0;
  std::size_t label_counter_ = 0;
  std::vector<std::string> labels_used_;
};

// A stream and its script, written in step.
class SceneWriter {
 public:
  SceneWriter(std::string name, StreamStart start, bool first_record_skipped);

  DemoStream& stream() { return stream_; }
  ScriptWriter& script() { return script_; }

  // A frame, shown with `command` (each chunk gets one).
  void frame(const Picture& picture, const FrameOptions& options = {}, FrameCommand command = FrameCommand::show);
  // A full picture into the background, then REVEAL_BACKGROUND: the band
  // transition shows it. `hidden` decodes the palette chunk and the picture
  // with one DECODE_HIDDEN.
  void reveal(const Picture& picture, bool hidden, const FullOptions& options = {});
  // An empty frame that presents draw_buffer as `composition` leaves it.
  void present(std::uint8_t composition);
  // The previous picture again, `count` times (one chunk, played again by a
  // LOOP that jumps back to its frame record).
  void hold(std::size_t count);
  void command(std::string_view statement) { script_.command(statement); }

 private:
  DemoStream stream_;
  ScriptWriter script_;
};

}  // namespace flipbook::authoring::demo
