// What the codec commands (pack, unpack, rlc, img) share: whole-file reads
// and writes and a small option parser. Failures throw ToolError with a
// message naming the file and the problem.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace flipbook::tool {

// The most a command reads of a file unless it says otherwise: 64 MiB,
// far more than any file of a data set or its sources (a floppy set holds
// 4.7 MB in all).
inline constexpr std::uint64_t MAX_INPUT_FILE_BYTES = std::uint64_t{64} << 20;

// Reads a whole file of at most `max_bytes`; a larger one is refused with a
// message naming it ("IN: 40,000 bytes, more than the 32,000 bytes <why>"),
// before it takes the memory (and, for a stream that is no regular file,
// once that much has been read).
std::vector<std::uint8_t> read_file_bytes(const std::string& path, std::uint64_t max_bytes = MAX_INPUT_FILE_BYTES,
                                          std::string_view why = "this command reads of a file");
void write_file_bytes(const std::string& path, std::span<const std::uint8_t> bytes);

struct ParsedArgs {
  std::vector<std::string> positional;
  std::set<std::string> flags;                // options without a value that were given
  std::map<std::string, std::string> values;  // options with a value that were given

  bool has(const std::string& flag) const { return flags.count(flag) != 0; }
  const std::string* value(const std::string& option) const {
    auto it = values.find(option);
    return it == values.end() ? nullptr : &it->second;
  }
};

// Splits `args` into options and positional words. `flags` are the options
// that take no value, `with_value` those that take the next word (or
// "--option=value"). "--" ends the options. Unknown options and missing
// values are errors that name `command`.
ParsedArgs parse_args(std::span<const std::string> args, std::string_view command,
                      std::initializer_list<std::string_view> flags,
                      std::initializer_list<std::string_view> with_value);

}  // namespace flipbook::tool
