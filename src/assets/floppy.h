// Floppy disk sets: which disk holds each file, the disk prompt, the check of
// a disk by its volume label, split level streams read across disks, and the
// critical-error handler that turns a disk error into the same prompt.
//
// In hard-disk mode every operation here returns at once, except
// detect_floppy_mode and continue_in_next_part.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc.h"

namespace flipbook::game {
struct Game;
}

namespace flipbook::assets {

inline constexpr std::uint8_t DISK_COUNT = 13;
inline constexpr std::uint8_t NO_DISK_VERIFIED = 0xFF;
// Silent retries on a disk that was verified before the prompt is shown again.
inline constexpr int VERIFIED_DISK_RETRIES = 3;

struct StreamPartRecord {
  std::uint16_t disk = 0;
  std::uint32_t start_offset = 0;  // offset in the whole stream of the part's first byte
  std::uint16_t key = 0;           // LevelIndex 0-8, or a death scene's file number
  std::uint16_t split = 0;         // the level stream is stored as part files
};

inline constexpr std::array<StreamPartRecord, 26> STREAM_PART_TABLE = {{
    {1, 724'992, 8, 1},  {2, 0, 0, 0},        {3, 0, 1, 0},        {3, 0, 13, 0},       {3, 0, 17, 0},
    {3, 0, 2, 1},        {4, 173'056, 2, 1},  {5, 535'552, 2, 1},  {5, 0, 21, 0},       {5, 0, 3, 1},
    {6, 175'104, 3, 1},  {6, 0, 25, 0},       {6, 0, 26, 0},       {7, 0, 4, 0},        {7, 0, 29, 0},
    {7, 0, 5, 1},        {8, 57'344, 5, 1},   {9, 0, 6, 0},        {9, 0, 33, 0},       {10, 0, 41, 0},
    {10, 0, 7, 1},       {11, 304'128, 7, 1}, {11, 0, 45, 0},      {11, 0, 46, 0},      {12, 0, 8, 1},
    {13, 362'496, 8, 1},
}};

// Groups of a disk number, the numbers of the script files on it, and 0;
// FFh after the last group.
inline constexpr std::array<std::uint8_t, 35> SCRIPT_DISK_TABLE = {
    2, 4, 5, 12, 0, 3, 13, 16, 17, 0, 5, 20, 21, 0, 6, 24, 25, 26, 0, 7, 28, 29, 0,
    9, 32, 33, 40, 0, 10, 41, 0, 11, 44, 45, 46,
};

// The handler installed in vector 24h in floppy mode; it serves one Game.
class CriticalErrorHandler final : public platform::InterruptHandler {
 public:
  explicit CriticalErrorHandler(game::Game& game) : game_(game) {}
  void run(platform::Pc& pc, platform::InterruptRegisters& regs) override;

 private:
  game::Game& game_;
};

struct FloppyState {
  explicit FloppyState(game::Game& game) : handler(game) {}
  bool floppy_mode = false;
  std::uint8_t wanted_disk = 1;
  std::uint8_t current_disk = NO_DISK_VERIFIED;
  bool disk_check_active = false;
  std::uint8_t part_number = 0;
  std::uint8_t current_part_record = 0;  // index into STREAM_PART_TABLE
  std::array<std::uint8_t, 43> find_record{};  // the DTA of the label search
  int silent_retries = 0;                      // retries on the verified disk since the last prompt
  CriticalErrorHandler handler;
};

void detect_floppy_mode(game::Game& game);
void ensure_disk(game::Game& game);
void show_disk_prompt(game::Game& game);
bool disk_label_matches(game::Game& game);
void select_script_disk(game::Game& game);
void select_stream_part(game::Game& game);
void select_death_scene_disk(game::Game& game, char* stream_name);
void advance_disk(game::Game& game);
// The stream loader's payload read came short at `window_position + count_read`.
// Floppy mode: goes on in the next part file and returns the bytes it read
// there; hard-disk mode: a short read means a damaged file and the stream
// ends there (returns 0).
std::uint32_t continue_in_next_part(game::Game& game, std::uint32_t window_position, std::uint32_t count_asked,
                                    std::uint32_t count_read);
// Positions the open part file at absolute stream offset `offset`.
void seek_in_part(game::Game& game, std::uint32_t offset);

}  // namespace flipbook::assets
