// Text for messages that quote what came from outside the program: bytes of
// files and logs, names found in folders and disk images. Such bytes reach
// the terminal only as printable text, so that a volume label holding an
// escape sequence cannot change the user's terminal and a 50 MB word of a
// log is not echoed whole.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace flipbook::common {

// How much of a quoted word a message shows.
inline constexpr std::size_t QUOTED_BYTES = 48;
// How much of a path a message shows.
inline constexpr std::size_t QUOTED_PATH_BYTES = 1'024;

// `bytes` as printable text: printable ASCII (20h to 7Eh) as it is, a
// backslash as "\\", every other byte as "\xNN" (upper-case hex). At most
// `max_bytes` of `bytes` are shown; a longer text ends in "..." after them.
std::string printable(std::string_view bytes, std::size_t max_bytes = QUOTED_BYTES);

// A path found outside (in a folder listing, a disk image) or given by the
// user, for a message: printable(), up to QUOTED_PATH_BYTES.
std::string printable_path(const std::filesystem::path& path);

// A whole message as the programs print it, whatever it quotes: its control
// bytes (below 20h, and 7Fh) as "\xNN", the rest as it is (text made with
// printable() stays the same). The last guard before the terminal.
std::string without_controls(std::string_view message);

}  // namespace flipbook::common
