// The check of a data set before the game starts: every file the game can
// reach, present and readable, no file whose read limit would cut off what
// the game needs, and, for the warnings before play and flipbook-tool
// check, every such file whose structure is damaged. The hosts build their
// messages from the problems found.
//
// The check reads what the game can read of each file and no more: of a
// fixed file its memory area, of a script the script buffer, of a death
// scene's stream the death-scene block, of a level's stream its chunks up to
// the point where the stream loader would end it. It reads in pieces of at
// most 64 KB and never sets memory aside for a size a file claims.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drive.h"

namespace flipbook::common {

enum class ProblemKind : std::uint8_t {
  missing,     // the game finds no such file
  unreadable,  // the game finds it and cannot read it (or nothing of the data set can be read)
  unplayable,  // the game can read it but not play it as it was made: a read limit cuts off what it needs
  damaged,     // its structure is damaged; the game plays it anyway, as the original program would
  note,        // worth knowing: two host files are one DOS name
};

struct DataSetProblem {
  std::string file;     // the name as the game asks for it, "r05.gcl"; empty for the data set as a whole
  std::string problem;  // what is wrong with it, in words for the user (printable text)
  ProblemKind kind = ProblemKind::missing;
  friend bool operator==(const DataSetProblem&, const DataSetProblem&) = default;
};

// Whether a problem keeps the game from starting: every missing, unreadable
// or unplayable file does, except that with `allow_missing` a missing file
// does not (the game then plays without it, as the original program would).
bool refuses_play(const DataSetProblem& problem, bool allow_missing = false);

// Where a level's stream is cut into part files (on floppies): the stream
// offset at which each part after the first begins, and its name.
struct StreamPart {
  std::uint32_t start = 0;
  std::string name;
};
struct DataSetLayout {
  // The parts of a level stream ("r16.rlc"); empty for a stream in one file.
  std::function<std::vector<StreamPart>(std::string_view stream)> parts;
};

// Checks the data set that `drive` holds as the game would read it: the
// fixed files, the nine levels' scripts and streams, each level's first
// death scene, and its second death scene where the level's script selects
// it (a SELECT_DEATH_SCENE_2 record before its END). Reports the problems
// that keep the game from starting: missing and unreadable files, a level
// script longer than the 6,144 bytes read with no END record in them, a
// death script longer than the 65,535 bytes read with no END record in
// them, and an attract level script over 4,096 bytes, which the attract
// banner would overwrite. An empty list means the data set is complete.
// `layout` tells where split streams are cut (see examine_data_set).
std::vector<DataSetProblem> check_data_set(platform::Drive& drive, const DataSetLayout& layout = {});

// The same for a folder, read as drive C: would see it. A folder that does
// not exist, is no folder or cannot be read gives one problem, for the data
// set as a whole.
std::vector<DataSetProblem> check_data_set(const std::filesystem::path& folder);

// check_data_set's problems, and after each file's the damage of its
// structure and the notes on it: a stream that is empty, ends inside a chunk
// header, has a chunk that runs past the end of what the game reads of it or
// a chunk length below 4, and a death scene's stream with no end record (a
// level's stream may end at the end of its file, after a whole chunk); a
// script that is empty or has no END record among the bytes read; a fixed
// file that is empty; two host files that are one DOS name. `layout` tells where split
// streams are cut (a cut on a chunk boundary or in a chunk header is
// damage).
std::vector<DataSetProblem> examine_data_set(platform::Drive& drive, const DataSetLayout& layout = {});
std::vector<DataSetProblem> examine_data_set(const std::filesystem::path& folder);

// Whether a folder's (or drive's) problems say that every file of a data set
// is missing: such a folder is no data set at all, and hosts and tools take
// it for something else (the demo game, floppy images); one that holds some
// of the files, damaged or not, is an incomplete data set. A folder that
// cannot be read at all does not miss every file: it is that problem.
bool misses_every_data_set_file(const std::vector<DataSetProblem>& problems);

// "r05.gcl: missing", or the problem alone for the data set as a whole.
std::string format_problem(const DataSetProblem& problem);

// What a host says about a data set before it plays it.
struct DataSetVerdict {
  bool play = true;
  // When the set is refused: one line for a data set that cannot be read at
  // all, else a line naming it and one line per problem (the first
  // PROBLEMS_SHOWN, then how many more).
  std::vector<std::string> errors;
  // When it plays: one line per damaged file and per note, as many.
  std::vector<std::string> warnings;
};
inline constexpr std::size_t PROBLEMS_SHOWN = 8;
// `where` names the data set ("/home/me/data", "the floppy set").
DataSetVerdict judge_data_set(std::string_view where, std::span<const DataSetProblem> problems, bool allow_missing);

}  // namespace flipbook::common
