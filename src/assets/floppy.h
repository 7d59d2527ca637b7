// Floppy disk sets: which disk holds each file, the disk prompt, the check of
// a disk by its volume label, split level streams read across disks, and the
// critical-error handler that turns a disk error into the same prompt.
//
// In hard-disk mode every operation here returns at once, except
// detect_floppy_mode and continue_in_next_part.
#pragma once

#include <array>
#include <cstdint>
#include <span>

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
    {1, 724'992, 8, 1}, {2, 0, 0, 0},        {3, 0, 1, 0},  {3, 0, 13, 0},       {3, 0, 17, 0},      {3, 0, 2, 1},
    {4, 173'056, 2, 1}, {5, 535'552, 2, 1},  {5, 0, 21, 0}, {5, 0, 3, 1},        {6, 175'104, 3, 1}, {6, 0, 25, 0},
    {6, 0, 26, 0},      {7, 0, 4, 0},        {7, 0, 29, 0}, {7, 0, 5, 1},        {8, 57'344, 5, 1},  {9, 0, 6, 0},
    {9, 0, 33, 0},      {10, 0, 41, 0},      {10, 0, 7, 1}, {11, 304'128, 7, 1}, {11, 0, 45, 0},     {11, 0, 46, 0},
    {12, 0, 8, 1},      {13, 362'496, 8, 1},
}};

// Groups of a disk number, the numbers of the script files on it, and 0;
// FFh after the last group.
inline constexpr std::uint8_t SCRIPT_DISK_TABLE_END = 0xFF;
inline constexpr std::array<std::uint8_t, 37> SCRIPT_DISK_TABLE = {
    2,
    4,
    5,
    12,
    0,
    3,
    13,
    16,
    17,
    0,
    5,
    20,
    21,
    0,
    6,
    24,
    25,
    26,
    0,
    7,
    28,
    29,
    0,
    9,
    32,
    33,
    40,
    0,
    10,
    41,
    0,
    11,
    44,
    45,
    46,
    0,
    SCRIPT_DISK_TABLE_END,
};

// The death scene that lies on disk 1 and has no record in the part table.
inline constexpr int FIRST_DISK_DEATH_SCENE = 5;
// Death scenes' keys in the part table start here; below are LevelIndex keys.
inline constexpr int FIRST_DEATH_SCENE_KEY = 13;

// Where the tables put things; the game and the disk-set builder both ask
// these, so that a built set is read the way it was laid out.
//
// The disk that holds level script number `number` (4 for "r04.gcl"), or 0
// when the table lists none.
std::uint8_t script_disk(int number);
// The records of level `level`'s stream parts, in part order: one record for
// a stream stored whole, two or three for a split one.
struct StreamParts {
  std::array<std::uint8_t, 3> records{};  // indices into STREAM_PART_TABLE
  std::uint8_t count = 0;
};
StreamParts stream_parts(std::uint8_t level);
// The disk of death scene number `number` (5 for "r05.rlc") of level
// `level`. Scene 5 lies on disk 1; the others listed in the part table on
// their record's disk; a scene the table does not list (the second death
// scenes of most levels) on the disk where its level's stream starts.
std::uint8_t death_scene_disk(int number, std::uint8_t level);

// The disk number a volume label carries, from the label as find-first
// gives it (zero terminated, at least 6 bytes): the fifth character, then
// the sixth if the label has one, as decimal digits in 8-bit arithmetic.
// Characters 1 to 4 and from the seventh on are not looked at.
std::uint8_t disk_number_of_label(std::span<const std::uint8_t> found_name);

// Told when a disk prompt starts to wait for a typed key: a host can put the
// wanted disk into the drive, show which one is asked for, ...
class DiskPromptListener {
 public:
  virtual ~DiskPromptListener() = default;
  // Runs inside the game, at the moment the prompt waits; it may change the
  // disk in the drive. Not told again when a key finds the wrong disk.
  virtual void on_disk_prompt(std::uint8_t disk) = 0;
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
  std::uint8_t current_part_record = 0;        // index into STREAM_PART_TABLE
  std::array<std::uint8_t, 43> find_record{};  // the DTA of the label search
  int silent_retries = 0;                      // retries on the verified disk since the last prompt
  bool prompt_shown = false;                   // a disk prompt waits for a typed key
  DiskPromptListener* prompt_listener = nullptr;
  CriticalErrorHandler handler;
};

// The disk a prompt waiting for a key asks for; 0 when none waits.
inline std::uint8_t prompted_disk(const FloppyState& f) { return f.prompt_shown ? f.wanted_disk : 0; }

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
// there. Hard-disk mode, or a stream stored whole, or its last part: a short
// read means a damaged file and the stream ends there (returns 0).
std::uint32_t continue_in_next_part(game::Game& game, std::uint32_t window_position, std::uint32_t count_asked,
                                    std::uint32_t count_read);
// Positions the open part file at absolute stream offset `offset`; a target
// in another part of a split stream opens that part, on its disk, first.
void seek_in_part(game::Game& game, std::uint32_t offset);

}  // namespace flipbook::assets
