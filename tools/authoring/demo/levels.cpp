/*
 * Maps a level's index to the builder that makes its scene, and a scene number to its file stem (4
 * gives "r04", 12 gives "r12"). An index outside 0 to 8 yields an empty scene with one error.
 */
#include "authoring/demo/levels.h"

namespace flipbook::authoring::demo {

std::string scene_stem(int number) {
  std::string digits = std::to_string(number);
  if (digits.size() < 2) digits = "0" + digits;
  return "r" + digits;
}

BuiltScene build_level(int index) {
  switch (index) {
    case 0:
      return build_meadow();
    case 1:
      return build_cave();
    case 2:
      return build_castle();
    case 3:
      return build_desert();
    case 4:
      return build_ice();
    case 5:
      return build_clock_tower();
    case 6:
      return build_swamp();
    case 7:
      return build_forge();
    case 8:
      return build_dragon_tower();
    default:
      break;
  }
  BuiltScene none;
  none.errors.push_back("no level " + std::to_string(index));
  return none;
}

}  // namespace flipbook::authoring::demo
