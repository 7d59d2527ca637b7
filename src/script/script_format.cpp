/*
 * Bounds the access to a loaded script's records and rewrites its flow fields in place. Reading
 * and writing lookups share one fit test, so they agree on which cursors lie inside. The two
 * whole-script passes share one walk, so records behind the first END are neither converted nor
 * re-armed. prepare_script has to run first, since restart_script_loops copies counts as they
 * stand.
 */
#include "script/script_format.h"

namespace flipbook::script {

namespace {

// True when a whole record starts at `offset` inside `size` bytes.
constexpr bool record_fits(std::size_t size, std::size_t offset) {
  // The first test keeps the unsigned subtraction from wrapping when the offset is past the end.
  // With 25 bytes, offset 10 leaves 15 and fits; offset 20 leaves 5 and does not.
  return offset <= size && size - offset >= RECORD_SIZE;
}

// Rewrites the 16-bit field at `offset` from big-endian to little-endian.
void swap_field(std::span<std::uint8_t> record, std::size_t offset) {
  // The value is read whole before either byte is written, so swapping in place loses nothing: 01h
  // 2Ch becomes 2Ch 01h.
  write_le16(record, offset, read_be16(record, offset));
}

// Calls `visit` with every record from the first up to, not including, the
// first END record, stopping also at the end of the bytes read.
template <typename Visit>
void for_each_record(std::span<std::uint8_t> script, Visit visit) {
  for (std::size_t offset = 0; record_fits(script.size(), offset); offset += RECORD_SIZE) {
    auto record = script.subspan(offset, RECORD_SIZE);
    if (is_end_record(ScriptRecord{record.data(), RECORD_SIZE})) return;
    visit(record);
  }
}

bool is_record_of(std::span<const std::uint8_t> record, const Command& command) {
  return is_command(ScriptRecord{record.data(), RECORD_SIZE}, command);
}

}  // namespace

ScriptRecord record_at(std::span<const std::uint8_t> script, std::uint16_t cursor) {
  // END_RECORD has static storage, so the returned view stays valid whatever happens to the
  // script.
  if (!record_fits(script.size(), cursor)) return ScriptRecord{END_RECORD};
  return ScriptRecord{script.data() + cursor, RECORD_SIZE};
}

std::span<std::uint8_t> writable_record_at(std::span<std::uint8_t> script, std::uint16_t cursor) {
  if (!record_fits(script.size(), cursor)) return {};
  return script.subspan(cursor, RECORD_SIZE);
}

std::optional<Command> find_command(ScriptRecord record) {
  for (const auto& command : COMMANDS) {
    if (is_command(record, command)) return command;
  }
  return std::nullopt;
}

void prepare_script(std::span<std::uint8_t> script, std::uint16_t& loop_counter) {
  loop_counter = 0;
  for_each_record(script, [](std::span<std::uint8_t> record) {
    if (is_record_of(record, LOOP)) {
      // Read before bytes 2-3 are overwritten, as both writes need it: 00h 03h in the file leaves
      // 03h 00h in count and counter alike.
      const std::uint16_t count = read_be16(record, LOOP_COUNT_OFFSET);
      write_le16(record, LOOP_COUNT_OFFSET, count);
      write_le16(record, LOOP_COUNTER_OFFSET, count);
      swap_field(record, FLOW_TARGET_OFFSET);
    } else if (is_record_of(record, GOTO)) {
      swap_field(record, FLOW_TARGET_OFFSET);
    } else if (is_record_of(record, GOTO_UNLESS_COUNT)) {
      swap_field(record, COUNT_VALUE_OFFSET);
      swap_field(record, FLOW_TARGET_OFFSET);
    }
  });
}

void restart_script_loops(std::span<std::uint8_t> script, std::uint16_t& loop_counter) {
  loop_counter = 0;
  for_each_record(script, [](std::span<std::uint8_t> record) {
    if (is_record_of(record, LOOP)) {
      record[LOOP_COUNTER_OFFSET] = record[LOOP_COUNT_OFFSET];
      record[LOOP_COUNTER_OFFSET + 1] = record[LOOP_COUNT_OFFSET + 1];
    }
  });
}

}  // namespace flipbook::script
