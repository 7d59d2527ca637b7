#include "cli/codec_cli_support.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "cli/command.h"

namespace flipbook::tool {

std::vector<std::uint8_t> read_file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ToolError{path + ": cannot open the file (" + std::strerror(errno) + ")"};
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw ToolError{path + ": cannot read the file"};
  return bytes;
}

void write_file_bytes(const std::string& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw ToolError{path + ": cannot create the file (" + std::strerror(errno) + ")"};
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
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
    if (options_done || word.size() < 2 || word.rfind("--", 0) != 0) {
      parsed.positional.push_back(word);
      continue;
    }
    if (word == "--") {
      options_done = true;
      continue;
    }
    const std::size_t equals = word.find('=');
    const std::string name = word.substr(0, equals);
    if (listed(flags, name) && equals == std::string::npos) {
      parsed.flags.insert(name);
    } else if (listed(with_value, name)) {
      if (equals != std::string::npos) {
        parsed.values[name] = word.substr(equals + 1);
      } else if (i + 1 < args.size()) {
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
