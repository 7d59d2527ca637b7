// A small, complete data set for scenario tests, made with the project's own
// encoder and script assembler: every fixed file, nine levels and their
// death scenes, each picture a flat colour with a marker so that screens can
// be told apart (and mirrored ones too).
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>

namespace flipbook::test {

inline constexpr int MINI_LEVELS = 9;
// The file numbers of the levels: r04, r12, ...
inline constexpr std::array<int, MINI_LEVELS> LEVEL_NUMBERS = {4, 12, 16, 20, 24, 28, 32, 40, 44};

struct MiniDataOptions {
  // A level's script as gcl text; empty for the default script of that level
  // (see default_level_script). Frames are taken from the level's stream,
  // which holds a palette chunk and then `frames` pictures.
  std::array<std::string, MINI_LEVELS> level_scripts{};
  int frames = 12;
  // Pictures in each level's stream, by index; 0 takes `frames`. Each picture
  // is a chunk of about 31.7 KB, so a level's stream length can be chosen to
  // the chunk (a floppy set needs its split streams longer than their part
  // offsets and the others short enough for their disks).
  std::array<int, MINI_LEVELS> level_frames{};
  // Second death scenes (rNN + 2) for these levels, by index.
  std::array<bool, MINI_LEVELS> second_death_scene{};
  // Leave these files out (e.g. "r12.rlc").
  std::array<std::string, 4> missing{};
};

// The default level script: shows the palette and the first frames, clears
// the input, shows two more frames, expects `move` (a gcl mask, e.g. "up");
// on a match adds 100 points, skips the failure frame and shows two more;
// otherwise shows the failure frame and loses a life.
std::string default_level_script(const std::string& move = "up");

void write_mini_data_set(const std::filesystem::path& dir, const MiniDataOptions& options = {});

// The colour index (1 to 15) that frame k (0 for the first picture) of level
// L's stream is painted in, and its palette's EGA value for that index.
int frame_colour(int level, int frame);

}  // namespace flipbook::test
