// Files a program writes, every failure of which is told: the open, each
// write and the close. The first failure is kept as one line that names the
// file and the system's reason; the writes after it do nothing, so a caller
// checks once, at the end (close), and says it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace flipbook::common {

class OutputFile {
 public:
  enum class Mode {
    // Create the file or truncate the one of that name (as the shell's >
    // does): for the files named on a command line.
    replace,
    // For the files a program makes by the many in a folder (--frames,
    // --png-at): whatever has the name is unlinked first (a symbolic link
    // is removed, never followed), then the file is created new
    // (O_CREAT | O_EXCL | O_NOFOLLOW), so the output lands in the folder
    // and nowhere else.
    new_in_folder,
  };

  OutputFile() = default;
  explicit OutputFile(std::filesystem::path path, Mode mode = Mode::replace);
  // Closes the file if close() was not called; its error is then lost.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // False once anything has failed (or nothing was opened).
  bool ok() const { return fd_ >= 0 && error_.empty(); }
  void write(std::string_view bytes);
  void write_line(std::string_view line);
  // Writes what is buffered and closes the file; true when every write and
  // the close succeeded. Later calls return the same answer.
  bool close();
  // Writes what is buffered now (for a log read while it grows).
  void flush();
  // Empties the file, to be written again from its start (the player's
  // screen log after a load or a rewind, which is written from power-on).
  void restart();
  // "<file>: cannot be written: <reason>", or empty.
  const std::string& error() const { return error_; }
  const std::filesystem::path& path() const { return path_; }
  // The bytes given to write so far (written or buffered).
  std::uint64_t bytes_written() const { return bytes_; }

  // Hands the open file over as a stdio stream (for libraries that write
  // to one, such as libpng): the caller then checks its writes and
  // fclose. Empty when the file is not open and well.
  std::FILE* release_to_stdio();

 private:
  void fail(const char* what, int error);

  std::filesystem::path path_;
  int fd_ = -1;
  std::string error_;
  std::vector<char> buffer_;
  std::uint64_t bytes_ = 0;
};

// Checks, before a run writes many files into `folder`, that it can: the
// folder must exist and be a folder (a symbolic link to one will do). When
// it does not exist and `create` is set, it is made, but only the folder
// itself: its parent must exist (no folders are made that were not
// named). Gives one line naming the folder and the problem, or nothing.
std::optional<std::string> prepare_output_folder(const std::filesystem::path& folder, bool create);

// Writes `bytes` as the new file `path` in a folder of outputs
// (Mode::new_in_folder). Gives the one-line error, or empty.
std::string write_new_file_in_folder(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace flipbook::common
