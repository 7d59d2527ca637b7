// flipbook-tool pack and unpack: raw packed data, as packed chunks carry it.
#include <cstdio>
#include <string>
#include <vector>

#include "anim/chunk.h"
#include "anim/unpack.h"
#include "authoring/packer.h"
#include "cli/codec_cli_support.h"
#include "cli/command.h"
#include "common/message_text.h"
#include "platform/drive.h"

namespace flipbook::tool {

namespace {

// The format's limits, one for both ways: a packed chunk unpacks into the
// unpack buffer, so U is at most its 32,000 bytes, and its packed bytes lie
// inside the chunk, whose length is a 16-bit count.
constexpr std::size_t MAX_UNPACKED_SIZE = anim::UNPACK_BUFFER_SIZE;
// An upper bound rather than the exact room, since the chunk's header counts towards the same
// 16-bit length.
constexpr std::size_t MAX_PACKED_SIZE = 0xFFFF;

// Reads IN under the unpack buffer's limit, so an input too long for one chunk is refused before
// any packing. OUT is opened only once the packed bytes are complete.
int run_pack(std::span<const std::string> args) {
  const ParsedArgs parsed = parse_args(args, "pack", {}, {});
  if (parsed.positional.size() != 2) throw ToolError{"pack: expected two arguments, IN and OUT"};
  const std::string& in = parsed.positional[0];
  const std::string& out = parsed.positional[1];
  const std::vector<std::uint8_t> data =
      read_file_bytes(in, MAX_UNPACKED_SIZE, "a packed chunk unpacks into (the unpack buffer)");
  // This also keeps the percentage below from dividing by zero.
  if (data.empty()) throw ToolError{in + ": the file is empty; packed data holds at least one byte"};
  const std::vector<std::uint8_t> packed = authoring::pack(data);
  write_file_bytes(out, packed);
  // The percentage is P over U: 32,000 bytes packed into 8,000 print 25.0%.
  std::printf("%s: P=%zu U=%zu (%.1f%%)\n", out.c_str(), packed.size(), data.size(),
              100.0 * static_cast<double>(packed.size()) / static_cast<double>(data.size()));
  return 0;
}

// The caller has to give U, because the output is allocated at its full size before decoding and
// its length tells unpack how much to produce.
int run_unpack(std::span<const std::string> args) {
  const ParsedArgs parsed = parse_args(args, "unpack", {}, {"--size"});
  const std::string* size_text = parsed.value("--size");
  if (size_text == nullptr || parsed.positional.size() != 2) {
    throw ToolError{"unpack: expected --size U and two arguments, IN and OUT"};
  }
  std::size_t used = 0;
  unsigned long size = 0;
  try {
    // Base 0 lets the prefix choose the base: "32000" and "0x7D00" are the same size, while "010"
    // is 8. used receives the number of characters parsed.
    size = std::stoul(*size_text, &used, 0);
  } catch (const std::exception&) {
    used = 0;
  }
  // Comparing used with the text's length refuses trailing characters: "100k" stops at 3 of 4.
  // When stoul throws, size is still 0 and is refused as well. "-1" wraps to a huge value and
  // fails the upper limit.
  if (used != size_text->size() || size == 0 || size > MAX_UNPACKED_SIZE) {
    throw ToolError{"unpack: --size must be a number of bytes from 1 to " +
                    platform::with_thousands(MAX_UNPACKED_SIZE) + " (what the unpack buffer holds), not '" +
                    common::printable(*size_text) + "'"};
  }
  const std::string& in = parsed.positional[0];
  const std::string& out = parsed.positional[1];
  const std::vector<std::uint8_t> packed = read_file_bytes(in, MAX_PACKED_SIZE, "a packed chunk can hold");
  std::vector<std::uint8_t> data(size, 0);
  // Tested before OUT is opened, so malformed input leaves an existing OUT as it was.
  if (anim::unpack(packed, data) != anim::UnpackStatus::ok) {
    throw ToolError{in + ": the packed data is malformed for " + std::to_string(size) +
                    " bytes (an offset outside the output, a copy past its start, or too few packed bytes)"};
  }
  write_file_bytes(out, data);
  std::printf("%s: P=%zu U=%zu\n", out.c_str(), packed.size(), data.size());
  return 0;
}

const ToolCommand PACK_COMMAND{"pack", "pack IN OUT",
                               "pack raw data of 1 to 32,000 bytes with the shortest parse (prints P and U)", run_pack};
const ToolCommand UNPACK_COMMAND{"unpack", "unpack --size U IN OUT",
                                 "unpack raw packed data into U bytes (1 to 32,000, what a packed chunk unpacks into)",
                                 run_unpack};

}  // namespace

}  // namespace flipbook::tool
