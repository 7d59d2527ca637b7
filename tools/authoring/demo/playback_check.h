// The playback check: plays a scene script over its stream the way the game
// does, with the real decoder and the stream window's rules for filling,
// refilling, compacting and seeking, and checks that every picture it
// presents is the picture the builder drew for that chunk.
//
// It follows every way through the script: the way of a perfect game (each
// decision taken), each way that misses one decision (up to the LOSE_LIFE it
// must reach within a few records), and both ways at every ANY_INPUT check.
// The frame buffers start out holding a scrambled pattern, except that a
// level starts with background_buffer cleared, so a chunk that relies on a
// buffer the game has not filled shows up as a wrong picture. On a floppy
// set a split stream is read from part files; a reload can only open the
// part being read, so every seek that reloads must land in that part and a
// rewind that reloads must happen while the first part is being read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "authoring/demo/demo_stream.h"

namespace flipbook::authoring::demo {

enum class ScriptKind : std::uint8_t { level, death_scene };

struct PlaybackSetup {
  ScriptKind kind = ScriptKind::level;
  bool mirrored = false;                     // the level is played mirrored
  std::vector<std::uint32_t> part_starts{};  // start offsets of the part files after the first; empty when whole
};

struct Decision {
  std::uint16_t record = 0;       // the CHECK_MOVE's offset in the script
  std::uint8_t expected = 0;      // byte 1 of the CHECK_MOVE
  std::size_t window_frames = 0;  // frames shown between the CLEAR_INPUT before it and the check
  std::size_t frame = 0;          // frames shown since the script started, at the check
  std::size_t reveals = 0;        // band transitions (REVEAL_BACKGROUND, CLEAR_SCREEN) before it
  bool death_scene_2 = false;     // SELECT_DEATH_SCENE_2 has run before it
};

struct PlaybackReport {
  std::vector<std::string> errors{};
  // The way of a perfect game (at ANY_INPUT checks: the input given).
  std::vector<Decision> decisions{};
  std::uint32_t score = 0;
  std::size_t frames_shown = 0;
  std::size_t reveals = 0;
  // REVEAL_BACKGROUND right after a full picture was built in background_buffer.
  std::size_t reveals_of_full_pictures = 0;
  bool reaches_end = false;
  bool hero_animation = false;
  // Stream window work on that way.
  std::size_t refills = 0;
  std::size_t compactions = 0;
  std::size_t seeks_in_window = 0;
  std::size_t seeks_reloading = 0;
  std::size_t rewinds_in_window = 0;
  std::size_t rewinds_reloading = 0;
  std::size_t ways_checked = 0;
};

PlaybackReport check_playback(std::span<const std::uint8_t> script, std::span<const std::uint8_t> stream,
                              std::span<const DemoChunk> chunks, const PlaybackSetup& setup);

// The stream window's size and the death-scene block's.
inline constexpr std::size_t STREAM_WINDOW_SIZE = 196'608;

}  // namespace flipbook::authoring::demo
