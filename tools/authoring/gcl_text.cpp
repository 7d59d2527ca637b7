/*
 * Converts scene scripts between their binary form, ten-byte records, and an editable text with
 * one record per line. Both directions are driven by one table of Layout rows that say where a
 * command keeps its operand, jump target and extra fields, so a change to a row changes reading
 * and writing together. Disassembly makes two passes over the records, first to collect the jump
 * targets that deserve a label, then to print. Assembly tokenizes each line, appends its bytes to
 * a growing buffer and leaves label targets as zero until the end of the text, when they are
 * filled in. Problems are gathered per line rather than stopping at the first one, and one error
 * is enough to leave the result without bytes.
 */
#include "authoring/gcl_text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <map>
#include <optional>
#include <set>

#include "script/script_format.h"

namespace flipbook::authoring {

namespace {

namespace sc = flipbook::script;

// Shown to users by script_text_syntax, which cuts off the newline right after the opening
// parenthesis. Nothing derives this text from the table in layouts(), so a new command, field or
// range has to be written in both places.
constexpr std::string_view SYNTAX = R"(
gcl text: a scene script, one record per line.

  # a comment: everything after '#' or ';' is ignored
  start:                        a label: names the offset of what follows
      SHOW_NEXT_FRAME
      CHECK_MOVE right -> dodged
      LOSE_LIFE
  dodged:
      ADD_SCORE 250
      LOOP 3 -> start
      END

A line holds any number of label definitions (NAME:), then at most one
statement: the command name, its operand if it has one, "-> TARGET" if it
jumps, then optional KEY=VALUE fields. Command names, mask names and keys
are case-insensitive. Labels are case-sensitive: letters, digits, '_' and
'.', not starting with a digit.

Commands (operands in capitals):
  END                          the script is over
  SHOW_NEXT_FRAME              decode and show the next frame
  SHOW_NEXT_FRAME_ALT          the same, by its second code
  DECODE_HIDDEN                decode the next frame without showing it
  REVEAL_BACKGROUND            show the background with the band transition
  CLEAR_SCREEN                 tone, then clear the screen
  TOGGLE_MIRROR                invert the mirroring
  NOP                          nothing (class 20h; class=0x30 or 0x50 too)
  ADD_SCORE POINTS             add POINTS (0 to 4294967295) to the score
  CHECK_MOVE MASK -> TARGET    jump to TARGET when the input gathered since
                               the last check is MASK
  LOSE_LIFE                    lose a life and start the death scene
  MIRROR_OFF                   in a level played mirrored: mirroring off
  MIRROR_ON                    in a level played mirrored: mirroring on
  CLEAR_INPUT                  forget the input gathered so far
  SELECT_DEATH_SCENE_2         the next lost life plays death scene 2
  PLAY_HERO_ANIMATION          play the hero animation
  SKIP_FRAMES COUNT            skip COUNT (0 to 65535) frames; 0 rewinds
  LOOP COUNT -> TARGET         jump to TARGET COUNT (0 to 65535) times,
                               then fall through
  GOTO -> TARGET               jump to TARGET
  GOTO_UNLESS_COUNT VALUE -> TARGET
                               jump to TARGET unless exactly VALUE
                               (0 to 65535) loop jumps have been taken
  COMPACT_WINDOW               compact the stream window
  RAW B0 B1 B2 B3 B4 B5 B6 B7 B8 B9
                               one record given as 10 hex bytes
  DATA B ...                   hex bytes, written as they stand

Operands:
  numbers    decimal, or hexadecimal with 0x (0x1F)
  TARGET     a label, or a byte offset (0 to 65535) from the script start
  MASK       any (20h: any input at all), none (00h: no input), or input
             bits joined by '|': up (01h), left (02h), down (04h),
             right (08h), fire (10h), or numbers; e.g. up|fire
  B          a hex byte, with or without 0x

Optional fields, 0 when not given. The disassembler writes them where they
are not 0, so that every byte of a file is kept:
  pos=N      frame commands: the stream position stored at run time
             (bytes 2-5, little-endian)
  counter=N  LOOP: its working counter (bytes 4-5, big-endian)
  class=N    NOP: its class byte, 0x20, 0x30 or 0x50
  bK=V       byte K (1 to 9) of the record, where the command does not
             read that byte; V from 0 to 255

The disassembler writes each record's offset (hex) in a trailing comment,
a label Lxxxx: before every record that a jump targets (a target that is
not the offset of a record of the listing stays a number), records of
unknown commands as RAW, and the bytes after the END record, or a trailing
partial record, as DATA.
)";

// How one command is written in text and where its fields lie.
enum class Operand : std::uint8_t {
  // The command has no operand, and assemble_record rejects a positional word after its name.
  none,
  mask,     // byte 1, an input mask
  value16,  // BE16 at operand_offset
  value32,  // BE32 at operand_offset
};

// One row of the command table, used by record_text to print a record and by assemble_record to
// build one. Offsets count from the start of the record. An offset has meaning only when its
// operand kind or flag is set; the default 0 would otherwise point at the class byte.
struct Layout {
  sc::Command command{};
  Operand operand = Operand::none;
  std::size_t operand_offset = 0;
  std::string_view operand_name{};  // in capitals, as in the syntax reference
  bool has_target = false;
  std::size_t target_offset = 0;  // BE16
  bool has_position = false;      // frame records: LE32 at bytes 2-5
  bool has_counter = false;       // LOOP: BE16 at bytes 4-5
  bool is_nop = false;            // classes 20h, 30h, 50h: the class byte is a field

  // The bytes of the record that the fields above cover; the others are
  // written as bK=V.
  std::array<bool, sc::RECORD_SIZE> owned() const {
    // Example: a frame record has byte 0 and the position in bytes 2-5 covered, so bytes 6-9 are
    // left to b6 to b9, and byte 1 to b1 if the command has no subcommand. The assembler refuses
    // bK for a covered byte, which keeps two fields from writing the same place.
    std::array<bool, sc::RECORD_SIZE> bytes{};
    bytes[0] = true;
    // A mask is marked here as byte 1 directly, not through operand_offset, while the code that
    // reads and writes it does use operand_offset. A mask operand at another offset would need
    // this line changed too.
    bytes[1] = command.has_subcommand || operand == Operand::mask;
    const auto cover = [&bytes](std::size_t offset, std::size_t width) {
      for (std::size_t i = 0; i < width; ++i) bytes[offset + i] = true;
    };
    if (operand == Operand::value16) cover(operand_offset, 2);
    if (operand == Operand::value32) cover(operand_offset, 4);
    if (has_target) cover(target_offset, 2);
    if (has_position) cover(sc::FRAME_POSITION_OFFSET, 4);
    if (has_counter) cover(sc::LOOP_COUNTER_OFFSET, 2);
    if (is_nop) bytes[1] = false;
    return bytes;
  }

  // Builds the short form quoted in error messages, for example "LOOP COUNT -> TARGET".
  std::string usage() const {
    std::string text(command.name);
    if (operand != Operand::none) text += " " + std::string(operand_name);
    if (has_target) text += " -> TARGET";
    return text;
  }
};

constexpr Layout plain(const sc::Command& command) { return Layout{.command = command}; }

// The frame commands differ from plain ones only in the stored stream position, which becomes the
// pos=N field.
constexpr Layout frame(const sc::Command& command) { return Layout{.command = command, .has_position = true}; }

// The table is built on the first call and lives until the program ends, so the pointers and
// references to rows that the lookup functions hand out stay valid. The array size must match the
// number of rows: with too few rows the rest would be default rows without a proper command, and
// with too many the code does not compile.
const std::array<Layout, 21>& layouts() {
  static const std::array<Layout, 21> table{
      plain(sc::END),
      frame(sc::SHOW_NEXT_FRAME),
      frame(sc::SHOW_NEXT_FRAME_ALT),
      frame(sc::DECODE_HIDDEN),
      plain(sc::REVEAL_BACKGROUND),
      plain(sc::CLEAR_SCREEN),
      plain(sc::TOGGLE_MIRROR),
      Layout{.command = sc::Command{sc::CLASS_NOP_20, 0, false, "NOP"}, .is_nop = true},
      Layout{.command = sc::ADD_SCORE,
             .operand = Operand::value32,
             .operand_offset = sc::SCORE_POINTS_OFFSET,
             .operand_name = "POINTS"},
      Layout{.command = sc::CHECK_MOVE,
             .operand = Operand::mask,
             .operand_offset = sc::MOVE_MASK_OFFSET,
             .operand_name = "MASK",
             .has_target = true,
             .target_offset = sc::MOVE_TARGET_OFFSET},
      plain(sc::LOSE_LIFE),
      plain(sc::MIRROR_OFF),
      plain(sc::MIRROR_ON),
      plain(sc::CLEAR_INPUT),
      plain(sc::SELECT_DEATH_SCENE_2),
      plain(sc::PLAY_HERO_ANIMATION),
      Layout{.command = sc::SKIP_FRAMES,
             .operand = Operand::value16,
             .operand_offset = sc::SKIP_COUNT_OFFSET,
             .operand_name = "COUNT"},
      Layout{.command = sc::LOOP,
             .operand = Operand::value16,
             .operand_offset = sc::LOOP_COUNT_OFFSET,
             .operand_name = "COUNT",
             .has_target = true,
             .target_offset = sc::FLOW_TARGET_OFFSET,
             .has_counter = true},
      Layout{.command = sc::GOTO, .has_target = true, .target_offset = sc::FLOW_TARGET_OFFSET},
      Layout{.command = sc::GOTO_UNLESS_COUNT,
             .operand = Operand::value16,
             .operand_offset = sc::COUNT_VALUE_OFFSET,
             .operand_name = "VALUE",
             .has_target = true,
             .target_offset = sc::FLOW_TARGET_OFFSET},
      plain(sc::COMPACT_WINDOW),
  };
  return table;
}

// Finds the row by its flag instead of a fixed index, so rows can be added or moved freely.
const Layout& nop_layout() {
  for (const auto& layout : layouts()) {
    if (layout.is_nop) return layout;
  }
  return layouts().front();  // not reached: the table has a NOP
}

bool is_nop_class(std::uint8_t record_class) {
  return record_class == sc::CLASS_NOP_20 || record_class == sc::CLASS_NOP_30 || record_class == sc::CLASS_NOP_50;
}

// The layout that disassembles `record`, or nullptr for a record written RAW.
const Layout* layout_for(sc::ScriptRecord record) {
  // Three class bytes share the single NOP row, whose own command holds only class 20h. They are
  // therefore tested here first, and the loop below skips that row. The class that was really
  // there is kept by record_text as class=N.
  if (is_nop_class(record[0])) return &nop_layout();
  for (const auto& layout : layouts()) {
    if (!layout.is_nop && sc::is_command(record, layout.command)) return &layout;
  }
  return nullptr;
}

std::string upper(std::string_view text) {
  std::string result(text);
  // The cast to unsigned char matters: std::toupper is undefined for negative values, which a
  // plain char can hold for bytes of 80h and above.
  for (auto& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return result;
}

std::string lower(std::string_view text) {
  std::string result(text);
  for (auto& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return result;
}

// The name is raised to capitals before the comparison, so the names in the table must be in
// capitals to be found. RAW and DATA have no row; assemble_line handles them before it gets here.
const Layout* layout_named(std::string_view name) {
  const std::string wanted = upper(name);
  for (const auto& layout : layouts()) {
    if (layout.command.name == wanted) return &layout;
  }
  return nullptr;
}

struct MaskBit {
  std::string_view name;
  std::uint8_t bit;
};
// The order here is the order in which mask_text joins the names, so 0x11 prints as "up|fire". The
// names must be lower case, because mask_value lowers the word before it compares.
constexpr std::array<MaskBit, 5> MASK_BITS{
    {{"up", 0x01}, {"left", 0x02}, {"down", 0x04}, {"right", 0x08}, {"fire", 0x10}}};
// The OR of the five bits above, fire included. A bit added to MASK_BITS has to be added here as
// well, or mask_text would print masks that use it as a number.
constexpr std::uint8_t DIRECTION_BITS = 0x1F;

// The digits argument is a minimum width: hex(0x14, 4) gives "0x0014", and a longer value is not
// cut. The result begins with a digit, which is how the assembler tells a numeric target from a
// label.
std::string hex(std::uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, static_cast<unsigned>(value));
  return text;
}

// Two digits without 0x, the form used after RAW and DATA, where words are read as hex in any
// case.
std::string hex_byte(std::uint8_t value) {
  char text[4];
  std::snprintf(text, sizeof text, "%02x", value);
  return text;
}

// ---------------------------------------------------------------------------
// Disassembler

std::string mask_text(std::uint8_t mask) {
  // Zero and the any-input value are tested first because they have names of their own. A mask
  // with a bit outside the five named ones is written whole as a number, so 0x21 becomes "0x21"
  // and no bit is lost, while 0x09 becomes "up|right". mask_value turns each of these forms back
  // into the same byte.
  if (mask == 0) return "none";
  if (mask == sc::ANY_INPUT) return "any";
  if ((mask & ~DIRECTION_BITS) != 0) return hex(mask, 2);
  std::string text;
  for (const auto& [name, bit] : MASK_BITS) {
    if ((mask & bit) == 0) continue;
    if (!text.empty()) text += "|";
    text += name;
  }
  return text;
}

// The leading L keeps the name from starting with a digit, which is_label_name would reject.
// Offset 20 gives L0014. Definitions and jumps both get their names here, so the two spellings
// agree, as case-sensitive labels require.
std::string label_name(std::uint16_t offset) {
  char text[8];
  std::snprintf(text, sizeof text, "L%04X", offset);
  return text;
}

// Prints one record in the order name, operand, target, then fields. Fields are left out when
// zero, because the assembler starts from a zeroed record and so restores them by itself. The set
// of labels must be the one whose definitions are printed, or a jump would name an undefined
// label.
std::string record_text(const Layout& layout, sc::ScriptRecord record, const std::set<std::uint16_t>& labels) {
  std::string text(layout.command.name);
  switch (layout.operand) {
    case Operand::none:
      break;
    case Operand::mask:
      text += " " + mask_text(record[layout.operand_offset]);
      break;
    case Operand::value16:
      text += " " + std::to_string(sc::read_be16(record, layout.operand_offset));
      break;
    case Operand::value32:
      text += " " + std::to_string(sc::read_be32(record, layout.operand_offset));
      break;
  }
  if (layout.has_target) {
    const std::uint16_t target = sc::read_be16(record, layout.target_offset);
    // A target that falls between records, or beyond the listed ones, has no line to carry its
    // label, so it stays a number such as 0x0015.
    text += " -> " + (labels.contains(target) ? label_name(target) : hex(target, 4));
  }
  if (layout.has_position) {
    const std::uint32_t position = sc::read_le32(record, sc::FRAME_POSITION_OFFSET);
    if (position != 0) text += " pos=" + hex(position, 8);
  }
  if (layout.has_counter) {
    const std::uint16_t counter = sc::read_be16(record, sc::LOOP_COUNTER_OFFSET);
    if (counter != 0) text += " counter=" + std::to_string(counter);
  }
  // Class 20h is what the assembler writes for a bare NOP, so only the other two classes need to
  // be spelled out.
  if (layout.is_nop && record[0] != sc::CLASS_NOP_20) text += " class=" + hex(record[0], 2);
  // Whatever the named fields did not cover is still shown when it is not zero, so stray values in
  // unused bytes survive a trip through the text.
  const auto owned = layout.owned();
  for (std::size_t k = 1; k < sc::RECORD_SIZE; ++k) {
    if (!owned[k] && record[k] != 0) text += " b" + std::to_string(k) + "=" + hex(record[k], 2);
  }
  return text;
}

// Pads the line so that the offset comment starts at column 48, or puts two spaces before it when
// the text is already that long. For END the line is 4 + 3 = 7 characters and gets 41 spaces. The
// comment begins with ';', so strip_comment removes it when the listing is assembled again.
void append_line(std::string& out, std::string_view text, std::size_t offset) {
  constexpr std::size_t COMMENT_COLUMN = 48;
  std::string line = "    " + std::string(text);
  line.append(line.size() < COMMENT_COLUMN ? COMMENT_COLUMN - line.size() : 2, ' ');
  char comment[16];
  std::snprintf(comment, sizeof comment, "; %04zX\n", offset);
  out += line;
  out += comment;
}

// ---------------------------------------------------------------------------
// Assembler

// One problem on the line being assembled.
struct LineError {
  std::string message;
};

enum class TokenKind : std::uint8_t { word, colon, equals, bar, arrow };

// The text is a view into the source line, so a token must not be kept once the text given to
// assemble_script is gone.
struct Token {
  TokenKind kind = TokenKind::word;
  std::string_view text{};
};

// The cut is made before tokenizing and there is no quoting, so neither '#' nor ';' can be part of
// a name or value.
std::string_view strip_comment(std::string_view line) {
  const auto end = line.find_first_of("#;");
  return end == std::string_view::npos ? line : line.substr(0, end);
}

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Splits at spaces, at the single characters ':', '=' and '|', and at "->", none of which needs
// spaces around it: "LOOP 3->start" gives LOOP, 3, -> and start. Nothing is rejected here; an odd
// character simply becomes part of a word and fails later, where the message can say what was
// expected.
std::vector<Token> tokenize(std::string_view line) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (is_space(c)) {
      ++i;
    } else if (c == ':' || c == '=' || c == '|') {
      tokens.push_back({c == ':'   ? TokenKind::colon
                        : c == '=' ? TokenKind::equals
                                   : TokenKind::bar,
                        line.substr(i, 1)});
      ++i;
    } else if (line.substr(i, 2) == "->") {
      tokens.push_back({TokenKind::arrow, line.substr(i, 2)});
      i += 2;
    } else {
      // The character at i has already failed the same tests above, so the inner loop takes at
      // least one character. Word tokens are therefore never empty, and the outer loop moves on
      // each time.
      std::size_t end = i;
      // A lone '-' stays inside the word; only the pair "->" ends it. A negative number thus
      // reaches parse_number as one word and is refused there as a bad number.
      while (end < line.size() && !is_space(line[end]) && line[end] != ':' && line[end] != '=' && line[end] != '|' &&
             line.substr(end, 2) != "->") {
        ++end;
      }
      tokens.push_back({TokenKind::word, line.substr(i, end - i)});
      i = end;
    }
  }
  return tokens;
}

// The ban on a leading digit is what lets assemble_record decide from the first character of a
// target whether it is an offset or a label.
bool is_label_name(std::string_view name) {
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])) != 0) return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '.'; });
}

// Parses a decimal or 0x-hexadecimal number; values too large for 64 bits
// saturate, so that every range check still fails for them.
std::optional<std::uint64_t> parse_number(std::string_view word) {
  int base = 10;
  // The prefix is taken off only when something follows it. A bare "0x" is read as decimal and
  // fails at the 'x'.
  if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
    base = 16;
    word.remove_prefix(2);
  }
  if (word.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : word) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return std::nullopt;
    // The limit is the largest value that can still be multiplied by 16 and have 15 added without
    // overflow. Once saturated, the value is above the limit and stays at the maximum for the
    // remaining digits. Decimal numbers saturate somewhat earlier than they must, but far above
    // the largest range asked for here, 0xFFFFFFFF.
    value = value > (UINT64_MAX - 15) / 16
                ? UINT64_MAX
                : value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
  }
  return value;
}

// Callers cast the result to the width of the field, so max must be no larger than that field can
// hold; otherwise the cast would drop high bits silently. Both failures quote the word as the user
// typed it.
std::uint64_t number_in_range(std::string_view word, std::uint64_t max, std::string_view what) {
  const auto value = parse_number(word);
  if (!value) throw LineError{"bad number '" + std::string(word) + "' for " + std::string(what)};
  if (*value > max) {
    throw LineError{std::string(what) + " " + std::string(word) + " is out of range (0 to " + std::to_string(max) +
                    ")"};
  }
  return *value;
}

std::uint8_t hex_byte_value(std::string_view word) {
  std::string_view digits = word;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits.remove_prefix(2);
  // Both "f" and "0x0f" pass, while "100" is refused for its third digit. After this check the
  // digits are known to be hex, so the parse below cannot come back empty.
  const bool good = !digits.empty() && digits.size() <= 2 && std::all_of(digits.begin(), digits.end(), [](char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
  });
  if (!good) throw LineError{"bad hex byte '" + std::string(word) + "' (two hex digits, e.g. 0f)"};
  return static_cast<std::uint8_t>(*parse_number("0x" + std::string(digits)));
}

// ORs the parts together, so their order and repeats do not matter: "up|fire" is 0x01 | 0x10 =
// 0x11. The word none adds no bits, which makes "none|up" the same as "up".
std::uint8_t mask_value(const std::vector<std::string_view>& parts) {
  std::uint8_t mask = 0;
  for (const auto part : parts) {
    const std::string name = lower(part);
    if (name == "any") {
      mask |= sc::ANY_INPUT;
      continue;
    }
    if (name == "none") continue;
    const auto named =
        std::find_if(MASK_BITS.begin(), MASK_BITS.end(), [&name](const MaskBit& b) { return b.name == name; });
    if (named != MASK_BITS.end()) {
      mask |= named->bit;
    } else if (parse_number(part)) {
      mask |= static_cast<std::uint8_t>(number_in_range(part, 0xFF, "mask"));
    } else {
      throw LineError{"unknown mask '" + std::string(part) + "' (up, left, down, right, fire, any, none, or a number)"};
    }
  }
  return mask;
}

// A target that names a label, resolved once every label is known.
struct PendingTarget {
  // The source line is kept so that an undefined label is reported where it is used. The label is
  // copied into a string because it has to outlive the line's tokens and operands.
  std::size_t line = 0;
  std::size_t byte_offset = 0;  // of the BE16 field in the output
  std::string label{};
};

// The offset is wider than a target field can hold. A label beyond 65535 is therefore allowed as
// long as nothing jumps to it; finish reports it only when it is used.
struct Label {
  std::size_t offset = 0;
  std::size_t line = 0;
};

// The parts of one statement after its command name.
struct Operands {
  std::vector<std::vector<std::string_view>> positional{};  // each a word, or words joined by '|'
  std::optional<std::string_view> target{};
  std::vector<std::pair<std::string, std::string_view>> fields{};  // key (lower case), value
};

// Reads from token i to the end of the line. Operand, target and fields are recognised by their
// form and not by their place, so this accepts them in any order. Each branch consumes whole
// groups of tokens, which is why a ':', '=' or '|' met at the top of the loop is out of place and
// is an error.
Operands parse_operands(const std::vector<Token>& tokens, std::size_t i) {
  Operands operands;
  while (i < tokens.size()) {
    const Token& token = tokens[i];
    switch (token.kind) {
      case TokenKind::word:
        // One token of lookahead separates a field from an operand: in "3 counter=2" the 3 is
        // positional, and counter is a key because '=' follows it.
        if (i + 1 < tokens.size() && tokens[i + 1].kind == TokenKind::equals) {
          if (i + 2 >= tokens.size() || tokens[i + 2].kind != TokenKind::word) {
            throw LineError{"field '" + std::string(token.text) + "=' needs a value"};
          }
          std::string key = lower(token.text);
          // Keys are compared after lowering, so POS and pos count as the same field. Without
          // duplicates, the order in which assemble_record applies the fields cannot change the
          // record.
          for (const auto& [seen, value] : operands.fields) {
            if (seen == key) throw LineError{"field '" + key + "' is given twice"};
          }
          operands.fields.emplace_back(std::move(key), tokens[i + 2].text);
          i += 3;
        } else {
          std::vector<std::string_view> parts{token.text};
          ++i;
          // Gathers all the words joined by '|' into a single operand, so "up|fire" counts as one,
          // while "up fire" gives two and is refused later for having too many.
          while (i < tokens.size() && tokens[i].kind == TokenKind::bar) {
            if (i + 1 >= tokens.size() || tokens[i + 1].kind != TokenKind::word) {
              throw LineError{"'|' needs a mask bit after it"};
            }
            parts.push_back(tokens[i + 1].text);
            i += 2;
          }
          operands.positional.push_back(std::move(parts));
        }
        break;
      case TokenKind::arrow:
        if (operands.target) throw LineError{"a second '->' target"};
        if (i + 1 >= tokens.size() || tokens[i + 1].kind != TokenKind::word) {
          throw LineError{"'->' needs a target (a label or an offset)"};
        }
        operands.target = tokens[i + 1].text;
        i += 2;
        break;
      case TokenKind::colon:
        throw LineError{"a label definition must come before the command"};
      case TokenKind::equals:
        throw LineError{"'=' without a field name before it"};
      case TokenKind::bar:
        throw LineError{"'|' is only used between mask bits"};
    }
  }
  return operands;
}

// Checks every word before anything is returned, so a bad byte late in the line leaves the output
// untouched.
std::vector<std::uint8_t> hex_bytes(const std::vector<Token>& tokens, std::size_t i, std::string_view command) {
  std::vector<std::uint8_t> bytes;
  for (; i < tokens.size(); ++i) {
    if (tokens[i].kind != TokenKind::word) {
      throw LineError{std::string(command) + " takes only hex bytes, not '" + std::string(tokens[i].text) + "'"};
    }
    bytes.push_back(hex_byte_value(tokens[i].text));
  }
  return bytes;
}

// Collects the output, labels and unresolved targets of one script. Call line for each source line
// in order, then finish once, as it moves the result out.
class Assembler {
 public:
  // Targets are resolved here because a jump may name a label defined further down. Each stored
  // byte offset points at a two-byte field that was left zero when its record was appended.
  ScriptAssembly finish() {
    for (const auto& pending : pending_) {
      const auto label = labels_.find(pending.label);
      if (label == labels_.end()) {
        error(pending.line, "undefined label '" + pending.label + "'");
      } else if (label->second.offset > 0xFFFF) {
        error(pending.line, "label '" + pending.label + "' lies at offset " + std::to_string(label->second.offset) +
                                ", beyond the 65535 that a target can reach");
      } else {
        sc::write_be16(result_.bytes, pending.byte_offset, static_cast<std::uint16_t>(label->second.offset));
      }
    }
    // The label errors are added after those of all lines, so the list is not in line order until
    // it is sorted. The stable sort keeps several errors on one line in the order they were found.
    std::stable_sort(result_.errors.begin(), result_.errors.end(),
                     [](const ScriptTextError& a, const ScriptTextError& b) { return a.line < b.line; });
    if (!result_.ok()) result_.bytes.clear();
    return std::move(result_);
  }

  // An error ends the work on its own line only, and the next line starts afresh. A failed line
  // adds no bytes, so offsets after it are too small, but finish throws the bytes away in that
  // case.
  void line(std::size_t number, std::string_view text) {
    try {
      assemble_line(number, tokenize(strip_comment(text)));
    } catch (const LineError& e) {
      error(number, e.message);
    }
  }

 private:
  void error(std::size_t line, std::string message) { result_.errors.push_back({line, std::move(message)}); }

  void assemble_line(std::size_t number, const std::vector<Token>& tokens) {
    std::size_t i = 0;
    // Takes NAME ':' pairs for as long as they last, so several labels can share an offset. They
    // are defined even when the statement after them is wrong, which avoids needless
    // undefined-label errors elsewhere.
    while (i + 1 < tokens.size() && tokens[i].kind == TokenKind::word && tokens[i + 1].kind == TokenKind::colon) {
      define_label(number, tokens[i].text);
      i += 2;
    }
    if (i == tokens.size()) return;
    if (tokens[i].kind == TokenKind::colon) throw LineError{"':' without a label name before it"};
    if (tokens[i].kind != TokenKind::word)
      throw LineError{"expected a command, found '" + std::string(tokens[i].text) + "'"};
    const std::string name = upper(tokens[i].text);
    // DATA may have any length, so records after it need not start at a multiple of ten. Labels
    // still work there, since they take the real size of the output.
    if (name == "DATA") {
      const auto bytes = hex_bytes(tokens, i + 1, "DATA");
      if (bytes.empty()) throw LineError{"DATA needs at least one hex byte"};
      result_.bytes.insert(result_.bytes.end(), bytes.begin(), bytes.end());
      return;
    }
    if (name == "RAW") {
      const auto bytes = hex_bytes(tokens, i + 1, "RAW");
      if (bytes.size() != sc::RECORD_SIZE) {
        throw LineError{"RAW needs exactly 10 hex bytes, found " + std::to_string(bytes.size())};
      }
      result_.bytes.insert(result_.bytes.end(), bytes.begin(), bytes.end());
      return;
    }
    const Layout* layout = layout_named(name);
    if (layout == nullptr) throw LineError{"unknown command '" + std::string(tokens[i].text) + "'"};
    assemble_record(number, *layout, parse_operands(tokens, i + 1));
  }

  void define_label(std::size_t number, std::string_view name) {
    if (!is_label_name(name)) {
      throw LineError{"bad label name '" + std::string(name) +
                      "' (letters, digits, '_' and '.', not starting with a digit)"};
    }
    // The label gets the current size of the output, which is where the next statement's first
    // byte will go. On a duplicate, emplace leaves the first definition in place, and its line
    // number goes into the message.
    const auto [existing, added] = labels_.emplace(std::string(name), Label{result_.bytes.size(), number});
    if (!added) {
      throw LineError{"label '" + std::string(name) + "' is already defined on line " +
                      std::to_string(existing->second.line)};
    }
  }

  void assemble_record(std::size_t number, const Layout& layout, const Operands& operands) {
    // Starts as ten zero bytes; everything the line does not mention stays zero. The record is
    // built apart from the output and appended only after the last check, so an error leaves no
    // partial record behind.
    std::array<std::uint8_t, sc::RECORD_SIZE> record{};
    const std::string name(layout.command.name);
    record[0] = layout.command.record_class;
    if (layout.command.has_subcommand) record[1] = layout.command.subcommand;

    if (layout.operand == Operand::none) {
      if (!operands.positional.empty()) {
        throw LineError{name + " takes no operand, found '" + std::string(operands.positional[0][0]) + "'"};
      }
    } else {
      if (operands.positional.empty())
        throw LineError{name + " needs its " + std::string(layout.operand_name) + ": " + layout.usage()};
      if (operands.positional.size() > 1) {
        throw LineError{name + " takes one operand, found also '" + std::string(operands.positional[1][0]) + "'"};
      }
      const auto& parts = operands.positional[0];
      // Names the operand in range errors, for example "SKIP_FRAMES count 70000 is out of range (0
      // to 65535)".
      const std::string what = name + " " + lower(layout.operand_name);
      if (layout.operand == Operand::mask) {
        record[layout.operand_offset] = mask_value(parts);
      } else {
        if (parts.size() > 1) throw LineError{"'|' is only used between mask bits"};
        if (layout.operand == Operand::value16) {
          sc::write_be16(record, layout.operand_offset,
                         static_cast<std::uint16_t>(number_in_range(parts[0], 0xFFFF, what)));
        } else {
          sc::write_be32(record, layout.operand_offset,
                         static_cast<std::uint32_t>(number_in_range(parts[0], 0xFFFFFFFF, what)));
        }
      }
    }

    std::optional<std::string> target_label;
    if (layout.has_target) {
      if (!operands.target) throw LineError{name + " needs a target: " + layout.usage()};
      const std::string_view target = *operands.target;
      // Reading the first character is allowed because word tokens are never empty. A word such as
      // 12ab goes down the number path and is reported as a bad number, not as an unknown label.
      if (std::isdigit(static_cast<unsigned char>(target[0])) != 0) {
        sc::write_be16(record, layout.target_offset,
                       static_cast<std::uint16_t>(number_in_range(target, 0xFFFF, name + " target")));
      } else if (is_label_name(target)) {
        target_label = std::string(target);
      } else {
        throw LineError{"bad target '" + std::string(target) + "' (a label or an offset)"};
      }
    } else if (operands.target) {
      throw LineError{name + " does not jump: no '->' target"};
    }

    const auto owned = layout.owned();
    for (const auto& [key, value] : operands.fields) {
      if (key == "pos" && layout.has_position) {
        sc::write_le32(record, sc::FRAME_POSITION_OFFSET,
                       static_cast<std::uint32_t>(number_in_range(value, 0xFFFFFFFF, "pos")));
      } else if (key == "counter" && layout.has_counter) {
        sc::write_be16(record, sc::LOOP_COUNTER_OFFSET,
                       static_cast<std::uint16_t>(number_in_range(value, 0xFFFF, "counter")));
      } else if (key == "class" && layout.is_nop) {
        // The range check comes before the cast; without it 0x120 would be cut to 0x20 and
        // accepted as a NOP class.
        const auto record_class = number_in_range(value, 0xFF, "NOP class");
        if (!is_nop_class(static_cast<std::uint8_t>(record_class))) {
          throw LineError{"NOP class " + std::string(value) + " is not one of 0x20, 0x30, 0x50"};
        }
        // Keys b1 to b9 are the only raw bytes accepted. Byte 0 is the class, which the command
        // name or the class field sets, so b0 ends up as an unknown field.
        record[0] = static_cast<std::uint8_t>(record_class);
      } else if (key.size() == 2 && key[0] == 'b' && key[1] >= '1' && key[1] <= '9') {
        const std::size_t k = static_cast<std::size_t>(key[1] - '0');
        // Replacing a covered byte would silently undo an operand, target or subcommand already
        // written, so the message points to the proper form instead.
        if (owned[k]) {
          throw LineError{"byte " + std::to_string(k) + " is read by " + name + "; give it as " + layout.usage() +
                          (layout.has_position ? " pos=N" : "") + (layout.has_counter ? " counter=N" : "")};
        }
        record[k] = static_cast<std::uint8_t>(number_in_range(value, 0xFF, key));
      } else {
        throw LineError{name + " has no field '" + key + "'"};
      }
    }

    // Must come after all the checks and before the insert. The output size is still the start of
    // this record, so a record at 30 with its target at offset k is patched at 30 + k. Queued any
    // earlier, a line that then failed would leave a patch for a record that was never appended.
    if (target_label) pending_.push_back({number, result_.bytes.size() + layout.target_offset, *target_label});
    result_.bytes.insert(result_.bytes.end(), record.begin(), record.end());
  }

  ScriptAssembly result_{};
  std::map<std::string, Label, std::less<>> labels_{};
  std::vector<PendingTarget> pending_{};
};

}  // namespace

std::string disassemble_script(std::span<const std::uint8_t> script) {
  // The records run to the END record, inclusive, or to the last whole record.
  std::size_t records_end = 0;
  // Tells a script closed by its END record from one that merely ran out of whole records; the
  // header line of the listing reports the second case.
  bool has_end = false;
  // The subtraction cannot wrap, because records_end grows by one record only after that much was
  // found to remain. A script of 25 bytes without END gives two records, and its last 5 bytes go
  // out as DATA.
  while (script.size() - records_end >= sc::RECORD_SIZE) {
    const auto record = sc::ScriptRecord{script.data() + records_end, sc::RECORD_SIZE};
    records_end += sc::RECORD_SIZE;
    if (sc::is_end_record(record)) {
      has_end = true;
      break;
    }
  }

  // Labels are collected before anything is printed, because a backward jump needs a label on a
  // line that comes earlier in the listing.
  std::set<std::uint16_t> labels;
  for (std::size_t offset = 0; offset < records_end; offset += sc::RECORD_SIZE) {
    const auto record = sc::ScriptRecord{script.data() + offset, sc::RECORD_SIZE};
    const Layout* layout = layout_for(record);
    if (layout == nullptr || !layout->has_target) continue;
    const std::uint16_t target = sc::read_be16(record, layout->target_offset);
    // Only a target that is the start of a listed record gets a label, since only those places
    // receive a definition line. With 30 bytes of records, 20 qualifies, while 25 and 30 do not.
    if (target % sc::RECORD_SIZE == 0 && target < records_end) labels.insert(target);
  }

  std::string out = "; scene script: " + std::to_string(script.size()) + " bytes, " +
                    std::to_string(records_end / sc::RECORD_SIZE) + " records" + (has_end ? "" : ", no END record") +
                    "\n";
  for (std::size_t offset = 0; offset < records_end; offset += sc::RECORD_SIZE) {
    const auto record = sc::ScriptRecord{script.data() + offset, sc::RECORD_SIZE};
    // Offsets above 65535 cannot be jump targets, and the cast would wrap them. Without the range
    // test, the record at 327680 would be taken for offset 0 and could define L0000 a second time.
    if (offset <= 0xFFFF && labels.contains(static_cast<std::uint16_t>(offset))) {
      out += label_name(static_cast<std::uint16_t>(offset)) + ":\n";
    }
    const Layout* layout = layout_for(record);
    if (layout != nullptr) {
      append_line(out, record_text(*layout, record, labels), offset);
    } else {
      std::string text = "RAW";
      for (const auto byte : record) text += " " + hex_byte(byte);
      append_line(out, text, offset);
    }
  }
  // The bytes after the records are split into lines of 16, with std::min ending the last line
  // early. For END records followed by other data this is the only place where that data is
  // printed.
  constexpr std::size_t DATA_PER_LINE = 16;
  for (std::size_t offset = records_end; offset < script.size(); offset += DATA_PER_LINE) {
    std::string text = "DATA";
    for (std::size_t i = offset; i < std::min(script.size(), offset + DATA_PER_LINE); ++i) {
      text += " " + hex_byte(script[i]);
    }
    append_line(out, text, offset);
  }
  return out;
}

ScriptAssembly assemble_script(std::string_view text) {
  Assembler assembler;
  // Editors on some systems start a UTF-8 file with a byte-order mark.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::size_t number = 1;
  while (!text.empty()) {
    const auto end = text.find('\n');
    // When no newline is left, end is npos and substr takes the rest of the text; the loop then
    // stops after that line. A text that ends in a newline does not produce an extra empty line.
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    assembler.line(number, line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
    ++number;
  }
  return assembler.finish();
}

// Drops the newline that follows the opening of the raw string, so the text starts with its first
// real line.
std::string_view script_text_syntax() { return SYNTAX.substr(1); }

}  // namespace flipbook::authoring
