/*
 * Checks the text form of scripts in both directions: assemble_script turns text into 10-byte
 * records plus loose data, and disassemble_script turns bytes back into a listing. Fixed scripts
 * pin down the byte layout, error tables pin down the line and message of each mistake, and
 * listing tables pin down how a record is written. Most of the rest rests on one property, held by
 * expect_round_trip: a listing must assemble to exactly the bytes it came from, whatever those
 * bytes are. Seeded generators feed it mostly sensible scripts, plain random bytes and scripts
 * longer than a 16-bit target can address.
 */
#include "authoring/gcl_text.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "script/script_format.h"

namespace flipbook::authoring {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Gives one "line: message" row per error, for use in failure output.
std::string errors_text(const ScriptAssembly& assembly) {
  std::string text;
  for (const auto& error : assembly.errors) text += std::to_string(error.line) + ": " + error.message + "\n";
  return text;
}

// Uses EXPECT because a function that returns a value cannot contain gtest's ASSERT macros. After
// a failure the caller still gets whatever bytes the assembly holds.
Bytes assemble_ok(std::string_view text) {
  const auto assembly = assemble_script(text);
  EXPECT_TRUE(assembly.ok()) << errors_text(assembly) << "in:\n" << text;
  return assembly.bytes;
}

// The ASSERTs return from this helper alone, so a caller that loops has to look at HasFatalFailure
// to stop.
void expect_round_trip(const Bytes& bytes, const std::string& context) {
  const std::string listing = disassemble_script(bytes);
  const auto assembly = assemble_script(listing);
  ASSERT_TRUE(assembly.ok()) << context << "\n" << errors_text(assembly) << listing;
  ASSERT_EQ(assembly.bytes, bytes) << context << "\n" << listing;
}

// The listing's line for the record at `offset`, without its offset comment.
std::string listing_line(const std::string& listing, std::size_t offset) {
  char comment[16];
  // Listing lines end in their offset as at least four uppercase hex digits. Offset 120 is looked
  // up as "; 0078".
  std::snprintf(comment, sizeof comment, "; %04zX\n", offset);
  const auto end = listing.find(comment);
  if (end == std::string::npos) return "(no line at offset " + std::to_string(offset) + ")";
  // On the first line rfind finds no newline and returns npos. Adding 1 wraps that to 0, the start
  // of the listing.
  const auto start = listing.rfind('\n', end) + 1;
  std::string line = listing.substr(start, end - start);
  line.erase(0, line.find_first_not_of(' '));
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

// Mixes the accepted spellings: labels before a command, lower-case command names, label and
// numeric targets, spaces or none around "|" and "->", and hex bytes with or without 0x. Each
// record takes 10 bytes, which gives the offsets in the remarks, and the label `done` therefore
// stands for 110.
constexpr std::string_view HAND_SCRIPT = R"(# a scene written by hand
start:                              ; offset 0
    SHOW_NEXT_FRAME
    CHECK_MOVE right -> hit         ; 10
    lose_life                       ; 20: names are case-insensitive
hit: ADD_SCORE 250                  ; 30
    LOOP 3 -> start                 ; 40
    GOTO_UNLESS_COUNT 3 -> 0x0000   ; 50
    SKIP_FRAMES 0                   ; 60
    CHECK_MOVE up | FIRE -> done    ; 70
    CHECK_MOVE any -> done          ; 80
    NOP class=0x50 b3=7             ; 90
    GOTO->done                      ; 100
done: END                           ; 110
    DATA 01 0x02 ff                 ; 120
)";

// Written out by hand from the record layouts.
const Bytes HAND_BYTES{
    0x10, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // SHOW_NEXT_FRAME
    0x60, 0x08, 0x00, 0x00, 0x00, 0x1E, 0x00, 0x00, 0x00, 0x00,  // CHECK_MOVE right -> 30
    0x70, 0xB0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // LOSE_LIFE
    0x40, 0x00, 0x00, 0x00, 0x00, 0xFA, 0x00, 0x00, 0x00, 0x00,  // ADD_SCORE 250
    0x80, 0x10, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // LOOP 3 -> 0
    0x80, 0x80, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00,  // GOTO_UNLESS_COUNT 3 -> 0
    0x80, 0xA0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // SKIP_FRAMES 0
    0x60, 0x11, 0x00, 0x00, 0x00, 0x6E, 0x00, 0x00, 0x00, 0x00,  // CHECK_MOVE up|fire -> 110
    0x60, 0x20, 0x00, 0x00, 0x00, 0x6E, 0x00, 0x00, 0x00, 0x00,  // CHECK_MOVE any -> 110
    0x50, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // NOP, class 50h, byte 3 = 7
    0x80, 0x30, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x6E,  // GOTO -> 110
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // END
    0x01, 0x02, 0xFF,                                            // DATA
};

// Twelve records and three data bytes make 123 bytes, so DATA is not padded to a full record.
TEST(Assemble, HandWrittenScriptGivesTheExpectedBytes) { EXPECT_EQ(assemble_ok(HAND_SCRIPT), HAND_BYTES); }

TEST(Assemble, EveryCommandAndField) {
  // Covers the optional fields and the largest values. `bK=` sets byte K of a record directly, as
  // b7=9 does in the LOOP line.
  const Bytes bytes = assemble_ok(
      "SHOW_NEXT_FRAME_ALT pos=0x00012345\n"
      "DECODE_HIDDEN b6=0xAB b9=1\n"
      "REVEAL_BACKGROUND\nCLEAR_SCREEN\nTOGGLE_MIRROR\n"
      "MIRROR_OFF\nMIRROR_ON\nCLEAR_INPUT\nSELECT_DEATH_SCENE_2\nPLAY_HERO_ANIMATION\nCOMPACT_WINDOW\n"
      "ADD_SCORE 4294967295 b1=0x40\n"
      "LOOP 0x1234 -> 65535 counter=2 b7=9\n"
      "CHECK_MOVE none -> 5\n"
      "CHECK_MOVE left|down|0x40 -> 0\n"
      "RAW 90 01 02 03 04 05 06 07 08 09\n");
  // The stored position is little-endian, 0x00012345 becoming 45 23 01 00, while scores, counts
  // and targets are big-endian. Mask bits are combined with OR: left 0x02, down 0x04 and 0x40 give
  // 0x46.
  const Bytes expected{
      0x10, 0xA0, 0x45, 0x23, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,  //
      0x10, 0x50, 0x00, 0x00, 0x00, 0x00, 0xAB, 0x00, 0x00, 0x01,  //
      0x10, 0x20, 0,    0,    0,    0,    0,    0,    0,    0,     //
      0x10, 0x60, 0,    0,    0,    0,    0,    0,    0,    0,     //
      0x10, 0xC0, 0,    0,    0,    0,    0,    0,    0,    0,     //
      0x70, 0x30, 0,    0,    0,    0,    0,    0,    0,    0,     //
      0x70, 0x40, 0,    0,    0,    0,    0,    0,    0,    0,     //
      0x70, 0xC0, 0,    0,    0,    0,    0,    0,    0,    0,     //
      0x70, 0xE0, 0,    0,    0,    0,    0,    0,    0,    0,     //
      0x70, 0x70, 0,    0,    0,    0,    0,    0,    0,    0,     //
      0x80, 0xD0, 0,    0,    0,    0,    0,    0,    0,    0,     //
      0x40, 0x40, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00,  //
      0x80, 0x10, 0x12, 0x34, 0x00, 0x02, 0x00, 0x09, 0xFF, 0xFF,  //
      0x60, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00,  //
      0x60, 0x46, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  //
      0x90, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09,  //
  };
  EXPECT_EQ(bytes, expected);
}

TEST(Assemble, AcceptsWindowsLineEndingsTabsAndAByteOrderMark) {
  // The byte order mark and the carriage returns must leave no trace in the 20 bytes of the two
  // records. The count 7 lands in bytes 4 and 5 of the first one.
  EXPECT_EQ(assemble_ok("\xEF\xBB\xBF\tSKIP_FRAMES\t7\r\nEND\r\n"),
            (Bytes{0x80, 0xA0, 0, 0, 0x00, 0x07, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(Assemble, LabelsResolveForwardBackwardAndAnywhere) {
  const Bytes bytes = assemble_ok(
      "a: b:\n"        // two labels for offset 0, on a line of their own
      "  GOTO -> c\n"  // forward
      "# a comment between a label and its record\n"
      "c:\n"
      "  GOTO -> b\n"           // backward, the second name of offset 0
      "Start: GOTO -> start\n"  // labels are case-sensitive
      "start: DATA 00 00 00\n"
      "odd: GOTO -> odd\n"  // a label off the record grid
      "  GOTO -> end\n"
      "end:\n");  // the offset behind the last byte
  // Four GOTO records, three data bytes and another GOTO would not fit the grid in that order: the
  // data sits at 30 to 32, so the last two GOTOs start at 33 and 43 and the script ends at 53. A
  // GOTO keeps its target in bytes 8 and 9, so the reads below are at record start plus 8, such as
  // 33 + 8 = 41.
  ASSERT_EQ(bytes.size(), 53u);
  EXPECT_EQ(script::read_be16(bytes, 8), 10);
  EXPECT_EQ(script::read_be16(bytes, 18), 0);
  EXPECT_EQ(script::read_be16(bytes, 28), 30);
  EXPECT_EQ(script::read_be16(bytes, 41), 33);
  EXPECT_EQ(script::read_be16(bytes, 51), 53);
}

// A text with exactly one mistake, the 1-based line that must be blamed, and a part of the
// message.
struct ErrorCase {
  std::string text;
  std::size_t line;
  std::string message_part;
};

class AssembleError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(AssembleError, NamesTheLineAndTheProblem) {
  const auto& c = GetParam();
  const auto assembly = assemble_script(c.text);
  ASSERT_EQ(assembly.errors.size(), 1u) << errors_text(assembly);
  EXPECT_EQ(assembly.errors[0].line, c.line);
  EXPECT_NE(assembly.errors[0].message.find(c.message_part), std::string::npos) << assembly.errors[0].message;
  // A failed assembly hands out no bytes, not even those of the lines that were fine.
  EXPECT_TRUE(assembly.bytes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AssembleError,
    ::testing::Values(ErrorCase{"SHOW_NEXT_FRAME\nJUMP_AROUND 3\nEND\n", 2, "unknown command 'JUMP_AROUND'"},
                      ErrorCase{"x: END\nLOOP many -> x\n", 2, "bad number 'many'"},
                      ErrorCase{"SKIP_FRAMES 12a\n", 1, "bad number '12a'"},
                      ErrorCase{"END\n\nGOTO -> nowhere\n", 3, "undefined label 'nowhere'"},
                      ErrorCase{"LOOP 65536 -> 0\n", 1, "LOOP count 65536 is out of range (0 to 65535)"},
                      ErrorCase{"ADD_SCORE 4294967296\n", 1, "out of range (0 to 4294967295)"},
                      ErrorCase{"ADD_SCORE 99999999999999999999999\n", 1, "out of range"},
                      ErrorCase{"GOTO -> 65536\n", 1, "GOTO target 65536 is out of range"},
                      ErrorCase{"END b2=256\n", 1, "b2 256 is out of range (0 to 255)"},
                      ErrorCase{"CHECK_MOVE up\n", 1, "CHECK_MOVE needs a target: CHECK_MOVE MASK -> TARGET"},
                      ErrorCase{"CHECK_MOVE -> 0\n", 1, "CHECK_MOVE needs its MASK"},
                      ErrorCase{"CHECK_MOVE jump -> 0\n", 1, "unknown mask 'jump'"},
                      ErrorCase{"CHECK_MOVE up -> 0 b4=1\n", 1, "byte 4 is read by CHECK_MOVE"},
                      ErrorCase{"SKIP_FRAMES 3 -> 0\n", 1, "SKIP_FRAMES does not jump"},
                      ErrorCase{"SHOW_NEXT_FRAME 5\n", 1, "SHOW_NEXT_FRAME takes no operand"},
                      ErrorCase{"ADD_SCORE 1 2\n", 1, "takes one operand"},
                      ErrorCase{"ADD_SCORE 1|2\n", 1, "'|' is only used between mask bits"},
                      ErrorCase{"END colour=1\n", 1, "END has no field 'colour'"},
                      ErrorCase{"LOOP 1 -> 0 counter=1 counter=2\n", 1, "field 'counter' is given twice"},
                      ErrorCase{"NOP class=0x40\n", 1, "NOP class 0x40 is not one of"},
                      ErrorCase{"a: END\nEND\na: END\n", 3, "label 'a' is already defined on line 1"},
                      ErrorCase{"1st: END\n", 1, "bad label name '1st'"},
                      ErrorCase{"GOTO -> -4\n", 1, "bad target '-4'"},
                      ErrorCase{"GOTO -> 0 -> 10\n", 1, "a second '->' target"},
                      ErrorCase{"END x:\n", 1, "a label definition must come before the command"},
                      ErrorCase{"RAW 00 01 02\n", 1, "RAW needs exactly 10 hex bytes, found 3"},
                      ErrorCase{"DATA 0g\n", 1, "bad hex byte '0g'"}, ErrorCase{"DATA 123\n", 1, "bad hex byte '123'"},
                      ErrorCase{"DATA\n", 1, "DATA needs at least one hex byte"}));

TEST(AssembleError, ReportsEveryErrorInLineOrder) {
  const auto assembly = assemble_script(
      "GOTO -> later_missing\n"
      "FOO\n"
      "END\n"
      "LOOP 70000 -> 0\n");
  ASSERT_EQ(assembly.errors.size(), 3u) << errors_text(assembly);
  EXPECT_EQ(assembly.errors[0].line, 1u);
  EXPECT_NE(assembly.errors[0].message.find("undefined label"), std::string::npos);
  EXPECT_EQ(assembly.errors[1].line, 2u);
  EXPECT_EQ(assembly.errors[2].line, 4u);
}

TEST(AssembleError, LabelBeyondTheTargetRange) {
  // 6554 records put the label at offset 65540, which a 16-bit target cannot reach.
  std::string text = "GOTO -> far\n";
  for (int i = 0; i < 6553; ++i) text += "END\n";
  text += "far: END\n";
  const auto assembly = assemble_script(text);
  ASSERT_EQ(assembly.errors.size(), 1u) << errors_text(assembly);
  EXPECT_EQ(assembly.errors[0].line, 1u);
  EXPECT_NE(assembly.errors[0].message.find("offset 65540"), std::string::npos) << assembly.errors[0].message;
}

// `offset` selects the record whose listing line is compared with `line`. The offset remark and
// outer spaces are not part of `line`.
struct ListingCase {
  std::string name;
  Bytes bytes;
  std::size_t offset;
  std::string line;
};

class Disassemble : public ::testing::TestWithParam<ListingCase> {};

TEST_P(Disassemble, WritesTheRecordReadably) {
  const auto& c = GetParam();
  const std::string listing = disassemble_script(c.bytes);
  EXPECT_EQ(listing_line(listing, c.offset), c.line) << listing;
  // Each row also has to survive the way back, so a readable spelling may not lose a spare byte.
  expect_round_trip(c.bytes, c.name);
}

// Ten zero bytes form a plain END record.
const Bytes END10(10, 0);

// Takes a copy, so a row can pass a bare record and get it back with END behind it.
Bytes with_end(Bytes bytes) {
  bytes.insert(bytes.end(), END10.begin(), END10.end());
  return bytes;
}

// A target gets a label, L and four hex digits, when a listed record starts there: 110 becomes
// L006E. Otherwise it stays a number, as for offset 5 or for 256 in a 20-byte script. Bytes the
// command does not use appear as `bK=` when they are not zero. A mask with an unnamed bit is
// written wholly in hex, 0x41 and not up|0x40. Records that fit no command become RAW, and
// leftovers shorter than a record become DATA.
INSTANTIATE_TEST_SUITE_P(
    Cases, Disassemble,
    ::testing::Values(
        ListingCase{"check_move_label", HAND_BYTES, 10, "CHECK_MOVE right -> L001E"},
        ListingCase{"mask_names", HAND_BYTES, 70, "CHECK_MOVE up|fire -> L006E"},
        ListingCase{"any_input", HAND_BYTES, 80, "CHECK_MOVE any -> L006E"},
        ListingCase{"points_decimal", HAND_BYTES, 30, "ADD_SCORE 250"},
        ListingCase{"loop_to_start", HAND_BYTES, 40, "LOOP 3 -> L0000"},
        ListingCase{"nop_class_and_byte", HAND_BYTES, 90, "NOP class=0x50 b3=0x07"},
        ListingCase{"data_after_end", HAND_BYTES, 120, "DATA 01 02 ff"},
        ListingCase{"target_off_the_grid", with_end({0x80, 0x30, 0, 0, 0, 0, 0, 0, 0x00, 0x05}), 0, "GOTO -> 0x0005"},
        ListingCase{"target_past_the_script", with_end({0x80, 0x30, 0, 0, 0, 0, 0, 0, 0x01, 0x00}), 0,
                    "GOTO -> 0x0100"},
        // Offset 20 is a record boundary, but it lies in the data behind END.
        ListingCase{"target_into_the_data", with_end(with_end({0x60, 0x01, 0, 0, 0x00, 0x14, 0, 0, 0, 0})), 0,
                    "CHECK_MOVE up -> 0x0014"},
        ListingCase{"stored_position", with_end({0x10, 0x10, 0x45, 0x23, 0x01, 0x00, 0, 0, 0, 0}), 0,
                    "SHOW_NEXT_FRAME pos=0x00012345"},
        ListingCase{"loop_counter_and_spare_bytes", with_end({0x80, 0x10, 0x00, 0x02, 0x00, 0x07, 0xAA, 0, 0, 0}), 0,
                    "LOOP 2 -> L0000 counter=7 b6=0xAA"},
        ListingCase{"unread_score_byte", with_end({0x40, 0x99, 0x00, 0x00, 0x01, 0x00, 0, 0, 0, 0x01}), 0,
                    "ADD_SCORE 256 b1=0x99 b9=0x01"},
        ListingCase{"mask_none", with_end({0x60, 0x00, 0, 0, 0x00, 0x00, 0, 0, 0, 0}), 0, "CHECK_MOVE none -> L0000"},
        ListingCase{"mask_in_hex", with_end({0x60, 0x41, 0, 0, 0x00, 0x00, 0, 0, 0, 0}), 0, "CHECK_MOVE 0x41 -> L0000"},
        ListingCase{"unknown_class", with_end({0x90, 0x10, 1, 2, 3, 4, 5, 6, 7, 8}), 0,
                    "RAW 90 10 01 02 03 04 05 06 07 08"},
        ListingCase{"unknown_subcommand", with_end({0x10, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}), 0,
                    "RAW 10 ff 00 00 00 00 00 00 00 00"},
        // Class 0 with byte 1 set is no END record: the listing goes on behind it.
        ListingCase{"class_zero_not_end", with_end({0x00, 0x05, 0, 0, 0, 0, 0, 0, 0, 0}), 10, "END"},
        ListingCase{"end_with_spare_bytes", Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0x3C}, 0, "END b9=0x3C"},
        ListingCase{"partial_record_without_end", Bytes{0x10, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x30, 0x00}, 10,
                    "DATA 80 30 00"}),
    [](const auto& info) { return info.param.name; });

TEST(Disassemble, LabelsEveryRecordThatIsATarget) {
  const std::string listing = disassemble_script(HAND_BYTES);
  EXPECT_NE(listing.find("L0000:\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("L001E:\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("L006E:\n"), std::string::npos) << listing;
  // Offset 10 holds a record, but nothing jumps to it, so it gets no label.
  EXPECT_EQ(listing.find("L000A:"), std::string::npos) << listing;
}

TEST(RoundTrip, HandWrittenScripts) {
  expect_round_trip(HAND_BYTES, "hand script");
  expect_round_trip(assemble_ok("start: SHOW_NEXT_FRAME\nCHECK_MOVE left -> start\nLOOP 2 -> 0\nEND\n"), "small");
  // An empty script must give a listing that assembles to no bytes again.
  expect_round_trip({}, "empty");
}

// Records that are mostly real commands, with targets that are often record
// boundaries, stray bytes, early END records and a ragged tail.
Bytes structured_script(std::mt19937& rng) {
  std::uniform_int_distribution<int> byte(0, 255);
  const std::size_t records = std::uniform_int_distribution<std::size_t>(0, 40)(rng);
  Bytes bytes;
  for (std::size_t r = 0; r < records; ++r) {
    std::array<std::uint8_t, script::RECORD_SIZE> record{};
    // Of ten kinds, 0 is pure noise, 1 takes one of three fixed classes, 2 stays zero and the
    // other seven pick a real command from the table.
    const int kind = std::uniform_int_distribution<int>(0, 9)(rng);
    if (kind == 0) {
      for (auto& b : record) b = static_cast<std::uint8_t>(byte(rng));
    } else if (kind == 1) {
      record[0] = std::array<std::uint8_t, 3>{0x20, 0x30, 0x50}[static_cast<std::size_t>(byte(rng) % 3)];
    } else if (kind != 2) {  // kind 2 leaves an END record
      const auto& command = script::COMMANDS[static_cast<std::size_t>(byte(rng)) % script::COMMANDS.size()];
      record[0] = command.record_class;
      // Where the command has no subcommand, byte 1 is free, so a random value there tests that it
      // is preserved.
      record[1] = command.has_subcommand ? command.subcommand : static_cast<std::uint8_t>(byte(rng));
    }
    for (std::size_t k = 2; k < script::RECORD_SIZE; ++k) {
      // About one byte in six (40 of 256) is made random, which puts stray values in fields and
      // spare bytes alike.
      if (byte(rng) < 40) record[k] = static_cast<std::uint8_t>(byte(rng));
    }
    // About 78 percent of targets (200 of 256) are multiples of 10, up to the offset just behind
    // the last of these records. The others are multiples of 7, at most 1785, and mostly miss a
    // record start.
    const std::uint16_t target = static_cast<std::uint16_t>(
        byte(rng) < 200 ? 10 * std::uniform_int_distribution<std::size_t>(0, records)(rng) : byte(rng) * 7);
    // CHECK_MOVE keeps its target in bytes 4 and 5, the jumps of class 0x80 in bytes 8 and 9. The
    // value is written into records that do not jump too, where it serves as more stray data.
    const std::size_t target_offset = record[0] == script::CLASS_MOVE ? 4 : 8;
    script::write_be16(record, target_offset, target);
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  // Up to 15 bytes, so the tail may hold one more whole record as well as a fragment.
  const std::size_t tail = std::uniform_int_distribution<std::size_t>(0, 15)(rng);
  for (std::size_t i = 0; i < tail; ++i) bytes.push_back(static_cast<std::uint8_t>(byte(rng)));
  return bytes;
}

TEST(RoundTrip, StructuredRandomScripts) {
  for (std::uint32_t seed = 1; seed <= 1500; ++seed) {
    // A fresh generator per seed lets a failing script be rebuilt from the seed in the message,
    // given the same standard library, because the distributions are not fixed by the standard.
    std::mt19937 rng(seed);
    expect_round_trip(structured_script(rng), "structured seed " + std::to_string(seed));
    // Stops at the first failing seed. The ASSERT inside the helper does not end this loop by
    // itself.
    if (HasFatalFailure()) return;
  }
}

TEST(RoundTrip, RandomByteStrings) {
  for (std::uint32_t seed = 1; seed <= 1500; ++seed) {
    std::mt19937 rng(seed);
    const std::size_t size = std::uniform_int_distribution<std::size_t>(0, 400)(rng);
    // Sparse strings reach the commands, and END records, more often.
    const int zero_percent = std::uniform_int_distribution<int>(0, 90)(rng);
    Bytes bytes(size);
    for (auto& b : bytes) {
      // With zero_percent at 90, about nine bytes in ten are zero.
      b = std::uniform_int_distribution<int>(0, 99)(rng) < zero_percent
              ? 0
              : static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0, 255)(rng));
    }
    expect_round_trip(bytes, "random seed " + std::to_string(seed));
    if (HasFatalFailure()) return;
  }
}

TEST(RoundTrip, ScriptsLongerThanTheTargetRange) {
  for (std::uint32_t seed = 1; seed <= 3; ++seed) {
    std::mt19937 rng(seed);
    Bytes bytes;
    // 70,000 bytes is beyond 65,535, the highest offset a target can name, so the last records
    // cannot be jumped to.
    while (bytes.size() < 70'000) {
      const Bytes part = structured_script(rng);
      // Copies whole records and drops the ragged tail, which would shift what follows off the
      // 10-byte grid.
      for (std::size_t i = 0; i + script::RECORD_SIZE <= part.size(); i += script::RECORD_SIZE) {
        // Leaves out END records, since the listing writes what lies behind an END as data and the
        // long run of records would be cut short.
        if (part[i] != 0 || part[i + 1] != 0)
          bytes.insert(bytes.end(), part.begin() + static_cast<std::ptrdiff_t>(i),
                       part.begin() + static_cast<std::ptrdiff_t>(i + 10));
      }
    }
    expect_round_trip(bytes, "long seed " + std::to_string(seed));
  }
}

TEST(Syntax, ReferenceNamesEveryCommand) {
  const auto syntax = script_text_syntax();
  for (const auto& command : script::COMMANDS) {
    EXPECT_NE(syntax.find(command.name), std::string_view::npos) << command.name;
  }
  // These words are listed by hand because the loop above covers just the names in the command
  // table.
  for (const std::string_view word : {"NOP", "RAW", "DATA", "pos=", "counter=", "class=", "bK=", "->"}) {
    EXPECT_NE(syntax.find(word), std::string_view::npos) << word;
  }
}

}  // namespace
}  // namespace flipbook::authoring
