// The nine levels of the demo game and their death scenes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "authoring/demo/demo_stream.h"

namespace flipbook::authoring::demo {

// A scene as built: its script as gcl text and its stream with the chunks' record.
struct BuiltScene {
  std::string name{};  // "r04"
  std::string script_text{};
  std::vector<std::uint8_t> stream{};
  std::vector<DemoChunk> chunks{};
  std::vector<std::string> errors{};
};

inline constexpr int LEVEL_COUNT = 9;
// The file numbers of the levels: level i is "r" + number, its death scenes
// number + 1 and, where it has one, number + 2.
inline constexpr int LEVEL_NUMBERS[LEVEL_COUNT] = {4, 12, 16, 20, 24, 28, 32, 40, 44};

// "r04" for 4: the stem of a scene's two files.
std::string scene_stem(int number);

// Level i (0 to 8).
BuiltScene build_level(int index);
// The death scene `variant` (1 or 2) of level i; variant 2 exists for the
// levels whose scripts select it (r24 and r44).
BuiltScene build_death_scene(int index, int variant);
bool has_second_death_scene(int index);

// One builder per level (level_*.cpp).
BuiltScene build_meadow();
BuiltScene build_cave();
BuiltScene build_castle();
BuiltScene build_desert();
BuiltScene build_ice();
BuiltScene build_clock_tower();
BuiltScene build_swamp();
BuiltScene build_forge();
BuiltScene build_dragon_tower();

}  // namespace flipbook::authoring::demo
