// The folder the player's captures go into (screenshots, saved recordings):
// made when the first capture needs it, each capture under the next name not
// taken, flipbook-0001.png, flipbook-0002.png, ... (numbered apart for each
// kind of file). Never the current directory unless it is named.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace flipbook::common {

inline constexpr int MOST_CAPTURES = 9999;

class CaptureFolder {
 public:
  explicit CaptureFolder(std::filesystem::path dir) : dir_(std::move(dir)) {}
  const std::filesystem::path& path() const { return dir_; }

  struct Name {
    std::filesystem::path file;  // empty when `error` says why there is none
    std::string error;
  };
  // Makes the folder (and those above it) if it is not there, and takes the
  // first free "flipbook-NNNN" + `extension` (".png") in it: the file is
  // created empty, so that two players never take the same name. An error
  // names the folder when it cannot be made or written, or when every name
  // is taken.
  Name next(std::string_view extension) const;

 private:
  std::filesystem::path dir_;
};

}  // namespace flipbook::common
