// gcl text: a scene script, one record per line.
//
//   # a comment: everything after '#' or ';' is ignored
//   start:                        a label: names the offset of what follows
//       SHOW_NEXT_FRAME
//       CHECK_MOVE right -> dodged
//       LOSE_LIFE
//   dodged:
//       ADD_SCORE 250
//       LOOP 3 -> start
//       END
//
// A line holds any number of label definitions (NAME:), then at most one
// statement: the command name, its operand if it has one, "-> TARGET" if it
// jumps, then optional KEY=VALUE fields. Command names, mask names and keys
// are case-insensitive. Labels are case-sensitive: letters, digits, '_' and
// '.', not starting with a digit.
//
// Commands (operands in capitals):
//   END                          the script is over
//   SHOW_NEXT_FRAME              decode and show the next frame
//   SHOW_NEXT_FRAME_ALT          the same, by its second code
//   DECODE_HIDDEN                decode the next frame without showing it
//   REVEAL_BACKGROUND            show the background with the band transition
//   CLEAR_SCREEN                 tone, then clear the screen
//   TOGGLE_MIRROR                invert the mirroring
//   NOP                          nothing (class 20h; class=0x30 or 0x50 too)
//   ADD_SCORE POINTS             add POINTS (0 to 4294967295) to the score
//   CHECK_MOVE MASK -> TARGET    jump to TARGET when the input gathered since
//                                the last check is MASK
//   LOSE_LIFE                    lose a life and start the death scene
//   MIRROR_OFF                   in a level played mirrored: mirroring off
//   MIRROR_ON                    in a level played mirrored: mirroring on
//   CLEAR_INPUT                  forget the input gathered so far
//   SELECT_DEATH_SCENE_2         the next lost life plays death scene 2
//   PLAY_HERO_ANIMATION          play the hero animation
//   SKIP_FRAMES COUNT            skip COUNT (0 to 65535) frames; 0 rewinds
//   LOOP COUNT -> TARGET         jump to TARGET COUNT (0 to 65535) times,
//                                then fall through
//   GOTO -> TARGET               jump to TARGET
//   GOTO_UNLESS_COUNT VALUE -> TARGET
//                                jump to TARGET unless exactly VALUE
//                                (0 to 65535) loop jumps have been taken
//   COMPACT_WINDOW               compact the stream window
//   RAW B0 B1 B2 B3 B4 B5 B6 B7 B8 B9
//                                one record given as 10 hex bytes
//   DATA B ...                   hex bytes, written as they stand
//
// Operands:
//   numbers    decimal, or hexadecimal with 0x (0x1F)
//   TARGET     a label, or a byte offset (0 to 65535) from the script start
//   MASK       any (20h: any input at all), none (00h: no input), or input
//              bits joined by '|': up (01h), left (02h), down (04h),
//              right (08h), fire (10h), or numbers; e.g. up|fire
//   B          a hex byte, with or without 0x
//
// Optional fields, 0 when not given. The disassembler writes them where they
// are not 0, so that every byte of a file is kept:
//   pos=N      frame commands: the stream position stored at run time
//              (bytes 2-5, little-endian)
//   counter=N  LOOP: its working counter (bytes 4-5, big-endian)
//   class=N    NOP: its class byte, 0x20, 0x30 or 0x50
//   bK=V       byte K (1 to 9) of the record, where the command does not
//              read that byte; V from 0 to 255
//
// The disassembler writes each record's offset (hex) in a trailing comment,
// a label Lxxxx: before every record that a jump targets (a target that is
// not the offset of a record of the listing stays a number), records of
// unknown commands as RAW, and the bytes after the END record, or a trailing
// partial record, as DATA.
//
// disassemble_script turns any byte string into such text, and
// assemble_script turns that text back into exactly the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace flipbook::authoring {

struct ScriptTextError {
  std::size_t line = 0;   // 1-based line of the text
  std::string message{};  // the problem, without the line number
};

struct ScriptAssembly {
  std::vector<std::uint8_t> bytes{};      // the script; meaningful only when ok()
  std::vector<ScriptTextError> errors{};  // every problem found, in line order
  bool ok() const { return errors.empty(); }
};

// The listing of `script`, the bytes of a ".gcl" file as stored (before
// preparation). assemble_script of the result gives `script` back exactly.
std::string disassemble_script(std::span<const std::uint8_t> script);

// Assembles gcl text into script bytes, reporting every error with its line.
ScriptAssembly assemble_script(std::string_view text);

// The syntax reference above, as `flipbook-tool gcl --help` shows it.
std::string_view script_text_syntax();

}  // namespace flipbook::authoring
