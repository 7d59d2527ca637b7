// The memory plan: every area the game reads its files into, set aside once
// for the whole run, and the tables of level file names.
//
// Sharing kept from the original plan, because behaviour depends on it: the
// attract banner lies inside the script buffer (bytes 4,096 to 6,015), so a
// level played in attract mode must have a script of at most 4,096 bytes; and
// the script buffer runs on into the stream window, so a death script longer
// than 6,144 bytes spills into the window's first bytes, which no death scene
// uses. The death-scene block is the window's last 64 KB.
//
// Separate storage where that is safer and nothing depends on sharing: the
// three PackedViews kept around the disk prompt have areas of their own (the
// original kept draw_buffer's view in the unpack buffer, so a packed prompt
// picture would have overwritten it), and so does the ending stream.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "anim/frame_buffer.h"
#include "platform/zeroed_storage.h"

namespace flipbook::assets {

inline constexpr std::size_t HERO_AREA_SIZE = 26'128;
inline constexpr std::size_t ENDING_AREA_SIZE = 32'000;
inline constexpr std::size_t PROMPT_AREA_SIZE = 2'048;
inline constexpr std::size_t FONT_AREA_SIZE = 1'920;
inline constexpr std::size_t PANEL_AREA_SIZE = 27'648;
inline constexpr std::size_t SCRIPT_BUFFER_SIZE = 6'144;
inline constexpr std::size_t BANNER_AREA_OFFSET = 4'096;
inline constexpr std::size_t BANNER_AREA_SIZE = 1'920;
inline constexpr std::size_t WINDOW_BLOCK_SIZE = 65'536;
inline constexpr std::size_t WINDOW_BLOCKS = 3;
inline constexpr std::size_t WINDOW_SIZE = WINDOW_BLOCK_SIZE * WINDOW_BLOCKS;  // 196,608
inline constexpr std::size_t WINDOW_SPARE_BYTES = 4;
inline constexpr std::size_t DEATH_BLOCK_OFFSET = WINDOW_SIZE - WINDOW_BLOCK_SIZE;  // 131,072

// Read limits.
inline constexpr std::size_t PANEL_READ_LIMIT = 27'648;
inline constexpr std::size_t FONT_READ_LIMIT = 1'920;
inline constexpr std::size_t PROMPT_READ_LIMIT = 2'048;
inline constexpr std::size_t HERO_READ_LIMIT = 26'114;
inline constexpr std::size_t BANNER_READ_LIMIT = 1'920;
inline constexpr std::size_t DEATH_READ_LIMIT = 65'535;
inline constexpr std::size_t TITLE_READ_LIMIT = 42'240;
inline constexpr std::size_t ENDING_READ_LIMIT = 27'520;

inline constexpr std::size_t LEVEL_COUNT = 9;
inline constexpr std::size_t LEVEL_NAME_SIZE = 8;  // 7 characters and a zero byte
using LevelNameTable = std::array<std::array<char, LEVEL_NAME_SIZE>, LEVEL_COUNT>;

inline constexpr LevelNameTable LEVEL_SCRIPT_NAMES = {{
    {"r04.gcl"},
    {"r12.gcl"},
    {"r16.gcl"},
    {"r20.gcl"},
    {"r24.gcl"},
    {"r28.gcl"},
    {"r32.gcl"},
    {"r40.gcl"},
    {"r44.gcl"},
}};
inline constexpr LevelNameTable LEVEL_STREAM_NAMES = {{
    {"r04.rlc"},
    {"r12.rlc"},
    {"r16.rlc"},
    {"r20.rlc"},
    {"r24.rlc"},
    {"r28.rlc"},
    {"r32.rlc"},
    {"r40.rlc"},
    {"r44.rlc"},
}};

struct Memory {
  std::array<std::uint8_t, HERO_AREA_SIZE> hero_area{};
  std::array<std::uint8_t, ENDING_AREA_SIZE> ending_area{};
  std::array<std::uint8_t, PROMPT_AREA_SIZE> prompt_area{};
  std::array<std::uint8_t, FONT_AREA_SIZE> font_area{};
  std::array<std::uint8_t, PANEL_AREA_SIZE> panel_area{};
  // The script buffer followed by the stream window and its 4 spare bytes.
  // (Its pages, and the saved views', are touched only when used.)
  platform::ZeroedStorage<std::array<std::uint8_t, SCRIPT_BUFFER_SIZE + WINDOW_SIZE + WINDOW_SPARE_BYTES>>
      script_and_window;
  // The views of the three frame buffers kept around the disk prompt.
  platform::ZeroedStorage<std::array<anim::PackedView, 3>> saved_views;

  // The file-name tables, edited in place.
  LevelNameTable level_script_names = LEVEL_SCRIPT_NAMES;
  LevelNameTable level_stream_names = LEVEL_STREAM_NAMES;

  std::span<std::uint8_t> script_buffer() { return std::span(*script_and_window).first(SCRIPT_BUFFER_SIZE); }
  // A death script may run on into the window: 65,535 bytes from the buffer's start.
  std::span<std::uint8_t> death_script_area() { return std::span(*script_and_window).first(65'535); }
  std::span<std::uint8_t> banner_area() {
    return std::span(*script_and_window).subspan(BANNER_AREA_OFFSET, BANNER_AREA_SIZE);
  }
  // The window's storage and its 4 spare bytes.
  std::span<std::uint8_t> window_storage() {
    return std::span(*script_and_window).subspan(SCRIPT_BUFFER_SIZE, WINDOW_SIZE + WINDOW_SPARE_BYTES);
  }
  std::span<std::uint8_t> death_block() { return window_storage().subspan(DEATH_BLOCK_OFFSET, WINDOW_BLOCK_SIZE); }
};

}  // namespace flipbook::assets
