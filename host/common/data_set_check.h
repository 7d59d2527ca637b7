// The check of a data set before the game starts: every file the game will
// read, present and readable, and no file whose read limit would cut off what
// the game needs. The host builds its message from the problems found.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/drive.h"

namespace flipbook::common {

struct DataSetProblem {
  std::string file;     // the name as the game asks for it, "r05.gcl"
  std::string problem;  // what is wrong with it, in words for the user
  friend bool operator==(const DataSetProblem&, const DataSetProblem&) = default;
};

// Checks the data set that `drive` holds as the game would read it: the
// fixed files, the nine levels' scripts and streams, each level's first
// death scene, and its second death scene where the level's script selects
// it (a SELECT_DEATH_SCENE_2 record before its END). Also reports a level
// script longer than the 6,144 bytes read with no END record in them, a
// death script longer than the 65,535 bytes read with no END record in them,
// and an attract level script over 4,096 bytes, which the attract banner
// would overwrite. An empty list means the data set is complete.
std::vector<DataSetProblem> check_data_set(platform::Drive& drive);

// The same for a folder, read as drive C: would see it. A folder that does
// not exist gives one problem naming it.
std::vector<DataSetProblem> check_data_set(const std::filesystem::path& folder);

// "r05.gcl: missing", one line per problem.
std::string format_problem(const DataSetProblem& problem);

}  // namespace flipbook::common
