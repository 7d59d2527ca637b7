/*
 * Finds a capture's name by creating the file: numbers are tried upward from 1, and the first
 * exclusive create that succeeds both tests and claims the name.
 */
#include "common/capture_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace flipbook::common {

CaptureFolder::Name CaptureFolder::next(std::string_view extension) const {
  // No folder at all (no home folder to put the default under): never the
  // current directory.
  if (dir_.empty()) return {{}, "no capture folder: set capture-dir (neither XDG_DATA_HOME nor HOME is set)"};
  std::error_code ec;
  std::filesystem::create_directories(dir_, ec);
  if (ec) return {{}, dir_.string() + ": the capture folder cannot be made: " + ec.message()};
  for (int n = 1; n <= MOST_CAPTURES; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "flipbook-%04d", n);
    const std::filesystem::path file = dir_ / (std::string(name) + std::string(extension));
    // With O_EXCL the open fails with EEXIST when the name is taken; a separate existence test
    // would leave a gap in which another player could take it.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return {file, {}};
    }
    // Just a taken name moves on to the next number. Another failure, such as a folder without
    // write permission, ends the search at once.
    if (errno != EEXIST) return {{}, file.string() + ": cannot be written: " + std::strerror(errno)};
  }
  return {{},
          dir_.string() + ": no name left: flipbook-0001" + std::string(extension) + " to flipbook-" +
              std::to_string(MOST_CAPTURES) + std::string(extension) + " all exist"};
}

}  // namespace flipbook::common
