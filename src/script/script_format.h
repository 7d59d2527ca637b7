// The scene script format: 10-byte records, their commands and fields, safe
// access to the records of a loaded script, and the one-time preparation
// that turns the flow commands' fields into the machine's order.
//
// A SceneScript is the bytes read by the last load, with no header: record k
// is bytes 10k to 10k+9. Byte 0 is the class, byte 1 the subcommand (classes
// 10h, 70h, 80h) or the expected input mask (class 60h); bytes 2-9 are the
// operands. Every number in a file is big-endian. prepare_script rewrites the
// targets and counts of LOOP, GOTO and GOTO_UNLESS_COUNT to little-endian
// once after loading; the points of ADD_SCORE, the target of CHECK_MOVE and
// the count of SKIP_FRAMES stay big-endian and are converted at each use.
// The three frame commands get the stream position of their frame stored
// into bytes 2-5 (little-endian 32-bit) each time they run.
//
// Record fields in the file:
//
//   SHOW_NEXT_FRAME, SHOW_NEXT_FRAME_ALT, DECODE_HIDDEN
//                      2-5 stored stream position (written at run time, 0 = none)
//   ADD_SCORE          2-5 points, BE32 (byte 1 not read)
//   CHECK_MOVE         1 expected mask or ANY_INPUT; 4-5 target, BE16
//   SKIP_FRAMES        4-5 count, BE16 (0 rewinds the stream)
//   LOOP               2-3 count, BE16; 4-5 working counter (written by
//                      prepare_script); 8-9 target, BE16
//   GOTO               8-9 target, BE16
//   GOTO_UNLESS_COUNT  4-5 value, BE16; 8-9 target, BE16
//
// Every other command reads nothing beyond bytes 0 and 1; classes 20h, 30h
// and 50h are no-ops that read nothing beyond byte 0.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace flipbook::script {

inline constexpr std::size_t RECORD_SIZE = 10;
// The most bytes of a level's script that are read; a death scene's script
// is read whole, up to 65,535 bytes.
inline constexpr std::size_t SCRIPT_BUFFER_SIZE = 6144;

// Class bytes (byte 0). The low four bits are zero in every valid record.
inline constexpr std::uint8_t CLASS_END = 0x00;
inline constexpr std::uint8_t CLASS_FRAME = 0x10;  // frames, screen and mirror toggle, by subcommand
inline constexpr std::uint8_t CLASS_NOP_20 = 0x20;
inline constexpr std::uint8_t CLASS_NOP_30 = 0x30;
inline constexpr std::uint8_t CLASS_SCORE = 0x40;  // ADD_SCORE
inline constexpr std::uint8_t CLASS_NOP_50 = 0x50;
inline constexpr std::uint8_t CLASS_MOVE = 0x60;   // CHECK_MOVE
inline constexpr std::uint8_t CLASS_STATE = 0x70;  // lives, mirroring, input, death scene, hero animation
inline constexpr std::uint8_t CLASS_FLOW = 0x80;   // frame skips, loops, jumps, window compaction

// True for the nine class bytes 00h, 10h, ..., 80h.
constexpr bool is_known_class(std::uint8_t record_class) {
  return (record_class & 0x0F) == 0 && record_class <= CLASS_FLOW;
}

// A script command: its class byte and, where byte 1 selects the command,
// its subcommand. For ADD_SCORE and CHECK_MOVE byte 1 is not a subcommand
// (not read, and the expected mask) and `has_subcommand` is false.
struct Command {
  std::uint8_t record_class = 0;
  std::uint8_t subcommand = 0;
  bool has_subcommand = true;
  std::string_view name{};
};

inline constexpr Command END{CLASS_END, 0x00, true, "END"};
inline constexpr Command SHOW_NEXT_FRAME{CLASS_FRAME, 0x10, true, "SHOW_NEXT_FRAME"};
inline constexpr Command SHOW_NEXT_FRAME_ALT{CLASS_FRAME, 0xA0, true, "SHOW_NEXT_FRAME_ALT"};
inline constexpr Command DECODE_HIDDEN{CLASS_FRAME, 0x50, true, "DECODE_HIDDEN"};
inline constexpr Command REVEAL_BACKGROUND{CLASS_FRAME, 0x20, true, "REVEAL_BACKGROUND"};
inline constexpr Command CLEAR_SCREEN{CLASS_FRAME, 0x60, true, "CLEAR_SCREEN"};
inline constexpr Command TOGGLE_MIRROR{CLASS_FRAME, 0xC0, true, "TOGGLE_MIRROR"};
inline constexpr Command ADD_SCORE{CLASS_SCORE, 0x00, false, "ADD_SCORE"};
inline constexpr Command CHECK_MOVE{CLASS_MOVE, 0x00, false, "CHECK_MOVE"};
inline constexpr Command LOSE_LIFE{CLASS_STATE, 0xB0, true, "LOSE_LIFE"};
inline constexpr Command MIRROR_OFF{CLASS_STATE, 0x30, true, "MIRROR_OFF"};
inline constexpr Command MIRROR_ON{CLASS_STATE, 0x40, true, "MIRROR_ON"};
inline constexpr Command CLEAR_INPUT{CLASS_STATE, 0xC0, true, "CLEAR_INPUT"};
inline constexpr Command SELECT_DEATH_SCENE_2{CLASS_STATE, 0xE0, true, "SELECT_DEATH_SCENE_2"};
inline constexpr Command PLAY_HERO_ANIMATION{CLASS_STATE, 0x70, true, "PLAY_HERO_ANIMATION"};
inline constexpr Command SKIP_FRAMES{CLASS_FLOW, 0xA0, true, "SKIP_FRAMES"};
inline constexpr Command LOOP{CLASS_FLOW, 0x10, true, "LOOP"};
inline constexpr Command GOTO{CLASS_FLOW, 0x30, true, "GOTO"};
inline constexpr Command GOTO_UNLESS_COUNT{CLASS_FLOW, 0x80, true, "GOTO_UNLESS_COUNT"};
inline constexpr Command COMPACT_WINDOW{CLASS_FLOW, 0xD0, true, "COMPACT_WINDOW"};

// Every command with a name, in class order. The no-op classes 20h, 30h and
// 50h are not listed: they are recognised by their class alone.
inline constexpr std::array<Command, 20> COMMANDS{
    END,
    SHOW_NEXT_FRAME,
    SHOW_NEXT_FRAME_ALT,
    DECODE_HIDDEN,
    REVEAL_BACKGROUND,
    CLEAR_SCREEN,
    TOGGLE_MIRROR,
    ADD_SCORE,
    CHECK_MOVE,
    LOSE_LIFE,
    MIRROR_OFF,
    MIRROR_ON,
    CLEAR_INPUT,
    SELECT_DEATH_SCENE_2,
    PLAY_HERO_ANIMATION,
    SKIP_FRAMES,
    LOOP,
    GOTO,
    GOTO_UNLESS_COUNT,
    COMPACT_WINDOW,
};

// CHECK_MOVE's byte 1 for "any input at all".
inline constexpr std::uint8_t ANY_INPUT = 0x20;

// Field offsets inside a record.
inline constexpr std::size_t SUBCOMMAND_OFFSET = 1;
inline constexpr std::size_t FRAME_POSITION_OFFSET = 2;  // LE32, stored at run time
inline constexpr std::size_t SCORE_POINTS_OFFSET = 2;    // BE32
inline constexpr std::size_t MOVE_MASK_OFFSET = 1;       // one byte
inline constexpr std::size_t MOVE_TARGET_OFFSET = 4;     // BE16
inline constexpr std::size_t SKIP_COUNT_OFFSET = 4;      // BE16
inline constexpr std::size_t LOOP_COUNT_OFFSET = 2;      // BE16 in the file, LE16 once prepared
inline constexpr std::size_t LOOP_COUNTER_OFFSET = 4;    // working counter, LE16 once prepared
inline constexpr std::size_t COUNT_VALUE_OFFSET = 4;     // GOTO_UNLESS_COUNT: BE16 in the file, LE16 once prepared
inline constexpr std::size_t FLOW_TARGET_OFFSET =
    8;  // LOOP, GOTO, GOTO_UNLESS_COUNT: BE16 in the file, LE16 once prepared

// Byte-order helpers. `offset` plus the field's width must lie inside `bytes`.
constexpr std::uint16_t read_be16(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>((bytes[offset] << 8) | bytes[offset + 1]);
}
constexpr std::uint16_t read_le16(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}
constexpr std::uint32_t read_be32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return (std::uint32_t{read_be16(bytes, offset)} << 16) | read_be16(bytes, offset + 2);
}
constexpr std::uint32_t read_le32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return read_le16(bytes, offset) | (std::uint32_t{read_le16(bytes, offset + 2)} << 16);
}
constexpr void write_be16(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value) {
  bytes[offset] = static_cast<std::uint8_t>(value >> 8);
  bytes[offset + 1] = static_cast<std::uint8_t>(value);
}
constexpr void write_le16(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value) {
  bytes[offset] = static_cast<std::uint8_t>(value);
  bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}
constexpr void write_be32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
  write_be16(bytes, offset, static_cast<std::uint16_t>(value >> 16));
  write_be16(bytes, offset + 2, static_cast<std::uint16_t>(value));
}
constexpr void write_le32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
  write_le16(bytes, offset, static_cast<std::uint16_t>(value));
  write_le16(bytes, offset + 2, static_cast<std::uint16_t>(value >> 16));
}

// One record's 10 bytes, read-only.
using ScriptRecord = std::span<const std::uint8_t, RECORD_SIZE>;

// All zero: what every cursor outside the script reads.
inline constexpr std::array<std::uint8_t, RECORD_SIZE> END_RECORD{};

// The record at byte offset `cursor` of `script`, which is exactly the bytes
// read by the last load. A record lying wholly inside gives its own 10
// bytes; a cursor at or past the end, or one whose record would run past the
// end (a partial record), gives END_RECORD. Nothing outside `script` is read,
// so a script without an END record, or a jump past its end, simply ends.
ScriptRecord record_at(std::span<const std::uint8_t> script, std::uint16_t cursor);

// The same record for writing (stored stream positions, LOOP's working
// counter): its 10 bytes inside `script`, or empty where record_at gives
// END_RECORD, so that such writes go nowhere.
std::span<std::uint8_t> writable_record_at(std::span<std::uint8_t> script, std::uint16_t cursor);

// True when bytes 0 and 1 are both 00h: the record that ends a script.
constexpr bool is_end_record(ScriptRecord record) { return record[0] == 0 && record[1] == 0; }

// True when `record` is `command` (class, and subcommand where it has one).
constexpr bool is_command(ScriptRecord record, const Command& command) {
  return record[0] == command.record_class && (!command.has_subcommand || record[1] == command.subcommand);
}

// The named command that `record` is, or nothing for a no-op class, an
// unknown class or a subcommand that its class does not have.
std::optional<Command> find_command(ScriptRecord record);

// Prepares a freshly loaded script in place: sets `loop_counter` to 0, then
// takes the records one by one from the first, stopping at the first END
// record or at the end of the bytes read (a trailing partial record is not
// touched): a LOOP gets its count rewritten from BE16 to LE16 in bytes 2-3
// and copied into its working counter (bytes 4-5), and its target (8-9)
// rewritten to LE16; a GOTO gets its target (8-9) rewritten to LE16; a
// GOTO_UNLESS_COUNT gets its value (4-5) and target (8-9) rewritten to LE16.
// Every other record, and every other byte, is left as it is, records of
// unknown classes included.
//
// Not idempotent, by design: the conversion is a byte swap, so a second pass
// over a prepared script swaps the fields back and corrupts the loop counts
// and targets. Call it exactly once per load; restart_script_loops re-arms
// the loops of a script that is already prepared.
void prepare_script(std::span<std::uint8_t> script, std::uint16_t& loop_counter);

// For a script already prepared: sets `loop_counter` to 0 and every LOOP
// record's working counter (bytes 4-5) to its count (bytes 2-3), converting
// nothing. Walks the records as prepare_script does, up to the first END
// record or the end of the bytes read.
void restart_script_loops(std::span<std::uint8_t> script, std::uint16_t& loop_counter);

}  // namespace flipbook::script
