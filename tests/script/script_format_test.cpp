#include "script/script_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace flipbook::script {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Record = std::array<std::uint8_t, RECORD_SIZE>;

Bytes concat(std::initializer_list<Record> records) {
  Bytes bytes;
  for (const auto& record : records) bytes.insert(bytes.end(), record.begin(), record.end());
  return bytes;
}

constexpr Record END_BYTES{};

TEST(ByteOrder, ReadsAndWritesBothOrders) {
  const std::array<std::uint8_t, 5> bytes{0x00, 0x12, 0x34, 0x56, 0x78};
  EXPECT_EQ(read_be16(bytes, 1), 0x1234);
  EXPECT_EQ(read_le16(bytes, 1), 0x3412);
  EXPECT_EQ(read_be32(bytes, 1), 0x12345678u);
  EXPECT_EQ(read_le32(bytes, 1), 0x78563412u);

  std::array<std::uint8_t, 6> out{};
  write_be32(out, 1, 0xA1B2C3D4u);
  EXPECT_EQ(out, (std::array<std::uint8_t, 6>{0x00, 0xA1, 0xB2, 0xC3, 0xD4, 0x00}));
  write_le32(out, 1, 0xA1B2C3D4u);
  EXPECT_EQ(out, (std::array<std::uint8_t, 6>{0x00, 0xD4, 0xC3, 0xB2, 0xA1, 0x00}));
  write_be16(out, 4, 0x0102);
  write_le16(out, 0, 0x0304);
  EXPECT_EQ(out, (std::array<std::uint8_t, 6>{0x04, 0x03, 0xC3, 0xB2, 0x01, 0x02}));
}

struct AccessCase {
  std::size_t script_size;
  std::uint16_t cursor;
  bool inside;
};

class RecordAccess : public ::testing::TestWithParam<AccessCase> {};

TEST_P(RecordAccess, GivesTheRecordOnlyWhenItLiesWhollyInside) {
  const auto [size, cursor, inside] = GetParam();
  // The bytes behind the script are not zero, so a read past its end shows.
  Bytes buffer(size + 32, 0xEE);
  for (std::size_t i = 0; i < size; ++i) buffer[i] = static_cast<std::uint8_t>(i * 7 + 1);
  std::span<std::uint8_t> script(buffer.data(), size);

  const ScriptRecord record = record_at(script, cursor);
  const auto writable = writable_record_at(script, cursor);
  if (inside) {
    EXPECT_EQ(record.data(), buffer.data() + cursor);
    ASSERT_EQ(writable.size(), RECORD_SIZE);
    EXPECT_EQ(writable.data(), buffer.data() + cursor);
  } else {
    EXPECT_TRUE(std::all_of(record.begin(), record.end(), [](std::uint8_t b) { return b == 0; }));
    EXPECT_TRUE(is_end_record(record));
    EXPECT_TRUE(writable.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordAccess,
    ::testing::Values(AccessCase{30, 0, true}, AccessCase{30, 20, true},     // first and last whole record
                      AccessCase{30, 30, false}, AccessCase{30, 40, false},  // at and past the end
                      AccessCase{25, 20, false},                             // a partial record at the end
                      AccessCase{25, 15, true},                              // off the record grid but whole
                      AccessCase{25, 16, false}, AccessCase{0, 0, false},    // one byte short; empty script
                      AccessCase{30, 0xFFFF, false},                         // a cursor wrapped below zero
                      AccessCase{SCRIPT_BUFFER_SIZE, 6130, true},            // record 613, the last whole one
                      AccessCase{SCRIPT_BUFFER_SIZE, 6140, false},           // the 4 trailing bytes of a full buffer
                      AccessCase{65535, 65520, true}, AccessCase{65535, 65530, false}));

TEST(RecordAccess, WritesThroughTheWritableRecordReachTheScript) {
  Bytes script = concat({Record{0x10, 0x10}, END_BYTES});
  auto record = writable_record_at(script, 0);
  ASSERT_FALSE(record.empty());
  write_le32(record, FRAME_POSITION_OFFSET, 0x00012345);
  EXPECT_EQ(read_le32(record_at(script, 0), FRAME_POSITION_OFFSET), 0x00012345u);
  EXPECT_EQ(script[2], 0x45);
  EXPECT_EQ(script[4], 0x01);
}

TEST(FindCommand, KnowsEveryCommandByItsBytes) {
  for (const auto& command : COMMANDS) {
    // Byte 1 of ADD_SCORE and CHECK_MOVE is not a subcommand: any value works.
    const std::uint8_t byte1 = command.has_subcommand ? command.subcommand : 0x5A;
    const Record record{command.record_class, byte1};
    const auto found = find_command(record);
    ASSERT_TRUE(found.has_value()) << command.name;
    EXPECT_EQ(found->name, command.name);
  }
  EXPECT_EQ(find_command(Record{0x60, ANY_INPUT})->name, "CHECK_MOVE");
}

TEST(FindCommand, KnowsNothingElse) {
  const std::array<Record, 8> others{
      Record{0x10, 0x11}, Record{0x70, 0x10}, Record{0x80, 0x00},  // subcommands their class lacks
      Record{0x20, 0x10}, Record{0x30},       Record{0x50, 0xFF},  // the no-op classes
      Record{0x90, 0x10}, Record{0x00, 0x05},                      // an unknown class; class 0 that is no END
  };
  for (const auto& record : others) {
    EXPECT_FALSE(find_command(record).has_value()) << int{record[0]} << "/" << int{record[1]};
  }
  EXPECT_TRUE(is_known_class(0x50));
  EXPECT_FALSE(is_known_class(0x90));
  EXPECT_FALSE(is_known_class(0x11));
}

struct PrepareCase {
  std::string name;
  Record before;
  Record after;
};

class PrepareScript : public ::testing::TestWithParam<PrepareCase> {};

TEST_P(PrepareScript, ConvertsTheFlowFieldsAndNothingElse) {
  const auto& c = GetParam();
  Bytes script = concat({c.before, END_BYTES});
  std::uint16_t loop_counter = 0xBEEF;
  prepare_script(script, loop_counter);
  EXPECT_EQ(loop_counter, 0);
  EXPECT_EQ(script, concat({c.after, END_BYTES}));
}

INSTANTIATE_TEST_SUITE_P(
    Commands, PrepareScript,
    ::testing::Values(
        // count 3 to LE in 2-3 and into the working counter 4-5; bytes 6-7 kept; target 0028h to LE.
        PrepareCase{"loop",
                    {0x80, 0x10, 0x00, 0x03, 0x00, 0x00, 0x77, 0x88, 0x00, 0x28},
                    {0x80, 0x10, 0x03, 0x00, 0x03, 0x00, 0x77, 0x88, 0x28, 0x00}},
        // a count of 0 leaves bytes 2-5 all zero, whatever the working counter held.
        PrepareCase{"loop_count_0",
                    {0x80, 0x10, 0x00, 0x00, 0xAB, 0xCD, 0x00, 0x00, 0x01, 0x2C},
                    {0x80, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x01}},
        PrepareCase{"loop_large_count",
                    {0x80, 0x10, 0x12, 0x34, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFE},
                    {0x80, 0x10, 0x34, 0x12, 0x34, 0x12, 0x00, 0x00, 0xFE, 0xFF}},
        PrepareCase{"goto",
                    {0x80, 0x30, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x01, 0x2C},
                    {0x80, 0x30, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x2C, 0x01}},
        // value and target to LE; bytes 2-3 and 6-7 kept.
        PrepareCase{"goto_unless_count",
                    {0x80, 0x80, 0x11, 0x22, 0x00, 0x05, 0x55, 0x66, 0x01, 0x2C},
                    {0x80, 0x80, 0x11, 0x22, 0x05, 0x00, 0x55, 0x66, 0x2C, 0x01}},
        // Fields read big-endian at each use stay as they are.
        PrepareCase{"check_move",
                    {0x60, 0x08, 0x11, 0x22, 0x00, 0x28, 0x33, 0x44, 0x55, 0x66},
                    {0x60, 0x08, 0x11, 0x22, 0x00, 0x28, 0x33, 0x44, 0x55, 0x66}},
        PrepareCase{"add_score",
                    {0x40, 0x00, 0x00, 0x01, 0x86, 0xA0, 0x00, 0x00, 0x12, 0x34},
                    {0x40, 0x00, 0x00, 0x01, 0x86, 0xA0, 0x00, 0x00, 0x12, 0x34}},
        PrepareCase{"skip_frames",
                    {0x80, 0xA0, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x12, 0x34},
                    {0x80, 0xA0, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x12, 0x34}},
        PrepareCase{"show_next_frame",
                    {0x10, 0x10, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08},
                    {0x10, 0x10, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}},
        PrepareCase{"compact_window",
                    {0x80, 0xD0, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08},
                    {0x80, 0xD0, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}},
        // Records of unknown classes and unknown subcommands are left alone.
        PrepareCase{"unknown_class",
                    {0x90, 0x10, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x28},
                    {0x90, 0x10, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x28}},
        PrepareCase{"loop_low_nibble",
                    {0x81, 0x10, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x28},
                    {0x81, 0x10, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x28}},
        PrepareCase{"flow_unknown_subcommand",
                    {0x80, 0x20, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x28},
                    {0x80, 0x20, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x28}},
        PrepareCase{"state_class_loop_code",
                    {0x70, 0x10, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x28},
                    {0x70, 0x10, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x28}}),
    [](const auto& info) { return info.param.name; });

TEST(PrepareScript, StopsAtTheFirstEndRecord) {
  const Record loop{0x80, 0x10, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  const Record goto_record{0x80, 0x30, 0, 0, 0, 0, 0, 0, 0x00, 0x0A};
  // A class-0 record with byte 1 set is no END for the preparation, which
  // therefore goes on past it; the record after the END is not touched.
  const Record class_zero{0x00, 0x05};
  Bytes script = concat({loop, class_zero, goto_record, END_BYTES, loop, goto_record});
  std::uint16_t loop_counter = 9;
  prepare_script(script, loop_counter);

  Bytes expected = concat({Record{0x80, 0x10, 0x02, 0x00, 0x02, 0x00}, class_zero,
                           Record{0x80, 0x30, 0, 0, 0, 0, 0, 0, 0x0A, 0x00}, END_BYTES, loop, goto_record});
  EXPECT_EQ(script, expected);
  EXPECT_EQ(loop_counter, 0);
}

TEST(PrepareScript, WithoutEndStopsAtTheEndOfTheBytesRead) {
  const Record loop{0x80, 0x10, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x14};
  // Bytes 0-24 were read: two whole LOOPs and the first half of a third.
  // The buffer holds LOOPs behind them too, which must not be touched.
  Bytes buffer = concat({loop, loop, loop, loop});
  const Bytes untouched(buffer.begin() + 20, buffer.end());
  std::uint16_t loop_counter = 1;
  prepare_script(std::span<std::uint8_t>(buffer.data(), 25), loop_counter);

  const Record prepared{0x80, 0x10, 0x04, 0x00, 0x04, 0x00, 0x00, 0x00, 0x14, 0x00};
  EXPECT_TRUE(std::equal(prepared.begin(), prepared.end(), buffer.begin()));
  EXPECT_TRUE(std::equal(prepared.begin(), prepared.end(), buffer.begin() + 10));
  EXPECT_EQ(Bytes(buffer.begin() + 20, buffer.end()), untouched);
  EXPECT_EQ(loop_counter, 0);
}

TEST(PrepareScript, EmptyAndEndOnlyScriptsAreLeftAlone) {
  std::uint16_t loop_counter = 3;
  prepare_script({}, loop_counter);
  EXPECT_EQ(loop_counter, 0);

  Bytes script = concat({END_BYTES, Record{0x80, 0x30, 0, 0, 0, 0, 0, 0, 0x00, 0x0A}});
  const Bytes before = script;
  loop_counter = 3;
  prepare_script(script, loop_counter);
  EXPECT_EQ(script, before);
  EXPECT_EQ(loop_counter, 0);
  EXPECT_TRUE(is_end_record(record_at(script, 0)));
}

TEST(PrepareScript, IsNotIdempotent) {
  Bytes script = concat({Record{0x80, 0x10, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x28},
                         Record{0x80, 0x30, 0, 0, 0, 0, 0, 0, 0x00, 0x0A}, END_BYTES});
  std::uint16_t loop_counter = 0;
  prepare_script(script, loop_counter);
  EXPECT_EQ(read_le16(record_at(script, 0), LOOP_COUNT_OFFSET), 3);
  EXPECT_EQ(read_le16(record_at(script, 0), FLOW_TARGET_OFFSET), 0x28);
  EXPECT_EQ(read_le16(record_at(script, 10), FLOW_TARGET_OFFSET), 0x0A);

  // A second pass swaps the fields back: the counts and targets are wrong.
  prepare_script(script, loop_counter);
  EXPECT_EQ(read_le16(record_at(script, 0), LOOP_COUNT_OFFSET), 0x0300);
  EXPECT_EQ(read_le16(record_at(script, 0), LOOP_COUNTER_OFFSET), 0x0300);
  EXPECT_EQ(read_le16(record_at(script, 0), FLOW_TARGET_OFFSET), 0x2800);
  EXPECT_EQ(read_le16(record_at(script, 10), FLOW_TARGET_OFFSET), 0x0A00);
}

TEST(RestartScriptLoops, RefillsEveryWorkingCounterAndConvertsNothing) {
  const Record loop_a{0x80, 0x10, 0x00, 0x03, 0x00, 0x00, 0x11, 0x22, 0x00, 0x00};
  const Record loop_b{0x80, 0x10, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0A};
  const Record goto_record{0x80, 0x30, 0, 0, 0, 0, 0, 0, 0x00, 0x14};
  Bytes script = concat({loop_a, loop_b, goto_record, END_BYTES, loop_a});
  std::uint16_t loop_counter = 0;
  prepare_script(script, loop_counter);
  const Bytes prepared = script;

  // Run the loops down as the interpreter does: counters fall, LoopCounter grows.
  write_le16(writable_record_at(script, 0), LOOP_COUNTER_OFFSET, 0);
  write_le16(writable_record_at(script, 10), LOOP_COUNTER_OFFSET, 0x0100);
  loop_counter = 0x0205;

  restart_script_loops(script, loop_counter);
  EXPECT_EQ(loop_counter, 0);
  EXPECT_EQ(script, prepared);
  EXPECT_EQ(read_le16(record_at(script, 0), LOOP_COUNTER_OFFSET), 3);
  EXPECT_EQ(read_le16(record_at(script, 10), LOOP_COUNTER_OFFSET), 0x0102);
  // The LOOP behind the END record is not part of the script.
  EXPECT_EQ(read_le16(record_at(script, 40), LOOP_COUNTER_OFFSET), 0);
}

TEST(RestartScriptLoops, StaysInsideTheBytesRead) {
  const Record loop{0x80, 0x10, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  Bytes buffer = concat({loop, loop});
  std::uint16_t loop_counter = 7;
  restart_script_loops(std::span<std::uint8_t>(buffer.data(), 19), loop_counter);
  EXPECT_EQ(loop_counter, 0);
  EXPECT_EQ(buffer[4], 0x05);
  EXPECT_EQ(buffer[14], 0x00);  // the second LOOP was not read whole
}

}  // namespace
}  // namespace flipbook::script
