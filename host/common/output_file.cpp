/*
 * Writes a file through a memory buffer and raw POSIX calls, keeping the first error as text.
 * write() gathers bytes, flush() passes them to the descriptor, and close() reports the outcome;
 * once an error is stored, ok() turns false and further bytes are dropped. The functions at the
 * end prepare an output folder and write one whole file into it.
 */
#include "common/output_file.h"

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace flipbook::common {

namespace {

constexpr std::size_t BUFFER_BYTES = 64 * 1024;

}  // namespace

OutputFile::OutputFile(std::filesystem::path path, Mode mode) : path_(std::move(path)) {
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
  if (mode == Mode::replace) {
    flags |= O_TRUNC;
  } else {
    // A name that does not exist yet is no failure here; other unlink errors stop before the open.
    if (::unlink(path_.c_str()) != 0 && errno != ENOENT) {
      fail("cannot be replaced", errno);
      return;
    }
    flags |= O_EXCL | O_NOFOLLOW;
  }
  fd_ = ::open(path_.c_str(), flags, 0666);
  if (fd_ < 0) {
    fail("cannot be created", errno);
    return;
  }
  buffer_.reserve(BUFFER_BYTES);
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
}

void OutputFile::fail(const char* what, int error) {
  // Later failures are usually consequences of the first, so they do not replace it.
  if (error_.empty()) error_ = path_.string() + ": " + what + ": " + std::strerror(error);
}

void OutputFile::write(std::string_view bytes) {
  bytes_ += bytes.size();
  if (!ok()) return;
  // With 60,000 bytes buffered, 10,000 more would pass 65,536, so the old bytes go out first. A
  // piece larger than the whole buffer is written at once by the second test.
  if (buffer_.size() + bytes.size() > BUFFER_BYTES) flush();
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  if (buffer_.size() >= BUFFER_BYTES) flush();
}

void OutputFile::write_line(std::string_view line) {
  write(line);
  write("\n");
}

void OutputFile::restart() {
  buffer_.clear();
  bytes_ = 0;
  if (!ok()) return;
  if (::ftruncate(fd_, 0) != 0) {
    fail("cannot be written again", errno);
  } else if (::lseek(fd_, 0, SEEK_SET) < 0) {
    fail("cannot be written again", errno);
  }
}

void OutputFile::flush() {
  std::size_t done = 0;
  while (ok() && done < buffer_.size()) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    // A signal interrupted the call before it wrote anything, so the same bytes are tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A return of 0 sets no errno, so a full disk is given as the reason.
      fail("cannot be written", n < 0 ? errno : ENOSPC);
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  buffer_.clear();
}

bool OutputFile::close() {
  if (fd_ >= 0) {
    flush();
    // The descriptor is cleared before the result is looked at, so neither a second close() nor
    // the destructor closes it again.
    if (::close(std::exchange(fd_, -1)) != 0) fail("cannot be written", errno);
  }
  return error_.empty() && !path_.empty();
}

std::FILE* OutputFile::release_to_stdio() {
  if (!ok()) return nullptr;
  flush();
  std::FILE* file = ::fdopen(fd_, "wb");
  if (file == nullptr) {
    fail("cannot be written", errno);
    return nullptr;
  }
  // The stream owns the descriptor now; the destructor must not close it too.
  fd_ = -1;
  return file;
}

std::optional<std::string> prepare_output_folder(const std::filesystem::path& folder, bool create) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return std::nullopt;
    return folder.string() + ": not a folder";
  }
  if (errno != ENOENT || !create) {
    return folder.string() + (create ? ": cannot be made: " : ": ") + std::strerror(errno);
  }
  if (::mkdir(folder.c_str(), 0777) == 0) return std::nullopt;
  if (errno == ENOENT) return folder.string() + ": cannot be made: its parent folder does not exist";
  return folder.string() + ": cannot be made: " + std::strerror(errno);
}

std::string write_new_file_in_folder(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  OutputFile file(path, OutputFile::Mode::new_in_folder);
  file.write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  file.close();
  return file.error();
}

}  // namespace flipbook::common
