/*
 * Moves whole files between disk and memory for the codec commands and sorts their command lines
 * into positional words, flags and values. It keeps no state between calls, and a failure found
 * here leaves as a ToolError rather than a return value. The input limit is tested twice, because
 * the size known before opening can be unavailable or out of date.
 */
#include "cli/codec_cli_support.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "cli/command.h"
#include "common/message_text.h"
#include "platform/drive.h"

namespace flipbook::tool {

std::vector<std::uint8_t> read_file_bytes(const std::string& path, std::uint64_t max_bytes, std::string_view why) {
  const std::string name = common::printable_path(path);
  const auto too_large = [&](const std::string& size) {
    return ToolError{name + ": " + size + " bytes, more than the " + platform::with_thousands(max_bytes) + " bytes " +
                     std::string(why)};
  };
  std::error_code ec;
  // A failing file_size is no error here: a pipe has no size to ask for, so the loop below counts
  // instead, and a missing file is reported by the open.
  if (const auto size = std::filesystem::file_size(path, ec); !ec && size > max_bytes) {
    throw too_large(platform::with_thousands(size));
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ToolError{name + ": cannot open the file (" + std::strerror(errno) + ")"};
  std::vector<std::uint8_t> bytes;
  std::array<char, 65'536> piece{};
  while (in) {
    // The last read comes up short and sets eof and fail, which ends the loop, but gcount still
    // gives its bytes: 70,000 bytes arrive as 65,536 and then 4,464.
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    // Tested before appending, so the vector never holds more than max_bytes; exactly max_bytes is
    // accepted.
    if (bytes.size() + got > max_bytes) throw too_large("more than " + platform::with_thousands(max_bytes));
    bytes.insert(bytes.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(got));
  }
  // eof and fail are the normal end of the loop; bad alone marks a read error.
  if (in.bad()) throw ToolError{name + ": cannot read the file"};
  return bytes;
}

void write_file_bytes(const std::string& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw ToolError{path + ": cannot create the file (" + std::strerror(errno) + ")"};
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffered bytes, so a full disk noticed only now still reaches the test
  // below.
  out.close();
  if (!out) throw ToolError{path + ": cannot write the file"};
}

ParsedArgs parse_args(std::span<const std::string> args, std::string_view command,
                      std::initializer_list<std::string_view> flags,
                      std::initializer_list<std::string_view> with_value) {
  ParsedArgs parsed;
  auto listed = [](std::initializer_list<std::string_view> names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  bool options_done = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    // "-" and "-x" count as positional words; an option needs two dashes.
    if (options_done || word.size() < 2 || word.rfind("--", 0) != 0) {
      parsed.positional.push_back(word);
      continue;
    }
    if (word == "--") {
      options_done = true;
      continue;
    }
    const std::size_t equals = word.find('=');
    // Without '=', equals is npos and the whole word is the name; "--size=10" gives the name
    // "--size" and the value "10".
    const std::string name = word.substr(0, equals);
    if (listed(flags, name) && equals == std::string::npos) {
      parsed.flags.insert(name);
    } else if (listed(with_value, name)) {
      if (equals != std::string::npos) {
        parsed.values[name] = word.substr(equals + 1);
      } else if (i + 1 < args.size()) {
        // The next word is taken whatever it looks like, even "--", and the loop skips it. A
        // repeated option keeps its last value.
        parsed.values[name] = args[++i];
      } else {
        throw ToolError{std::string(command) + ": the option " + name + " needs a value"};
      }
    } else {
      throw ToolError{std::string(command) + ": unknown option " + word + " (see flipbook-tool " +
                      std::string(command) + " --help)"};
    }
  }
  return parsed;
}

}  // namespace flipbook::tool
