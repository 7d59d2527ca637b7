#include "sdl/data_set_choice.h"

#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include "common/builtin_demo.h"
#include "common/data_set_check.h"
#include "common/message_text.h"
#include "common/zip_data_set.h"

namespace flipbook::sdl {

namespace {

// Says the lines of a verdict, each after the program's name.
void say(const std::vector<std::string>& lines) {
  for (const auto& line : lines) std::fprintf(stderr, "flipbook: %s\n", line.c_str());
}

std::string shown(const std::filesystem::path& folder) {
  std::error_code ec;
  auto absolute = std::filesystem::absolute(folder, ec);
  return common::printable_path(ec ? folder : absolute.lexically_normal());
}

}  // namespace

std::optional<common::DataSource> choose_data_set(const std::optional<std::filesystem::path>& data_option, bool demo,
                                                  bool auto_swap, bool allow_missing) {
  const common::DataSource builtin = common::builtin_demo_source();
  if (demo) {
    std::fprintf(stderr, "flipbook: playing the built-in demo game\n");
    return builtin;
  }
  if (data_option && common::is_zip_archive_file(*data_option)) {
    // The archive is read and checked when the game's data is loaded, which
    // says what is wrong with it in the words of every host.
    std::fprintf(stderr, "flipbook: playing the zip archive %s\n", shown(*data_option).c_str());
    return common::DataSource::from_zip_file(*data_option, auto_swap);
  }
  if (data_option) {
    const auto verdict =
        common::judge_data_set(shown(*data_option), common::examine_data_set(*data_option), allow_missing);
    if (!verdict.play) {
      say(verdict.errors);
      return std::nullopt;
    }
    std::fprintf(stderr, "flipbook: playing the data set in %s\n", shown(*data_option).c_str());
    // What is damaged but plays is said when the data set is loaded.
    return common::DataSource::from_folder(*data_option);
  }

  std::error_code ec;
  const std::filesystem::path here = std::filesystem::current_path(ec);
  if (ec) {
    std::fprintf(stderr, "flipbook: the current directory cannot be read: %s\n", ec.message().c_str());
    return std::nullopt;
  }
  const auto problems = common::examine_data_set(here);
  // A folder with none of a data set's files is no data set at all, and the
  // demo game plays; one with some of them but not all is reported.
  if (!common::misses_every_data_set_file(problems)) {
    const auto verdict = common::judge_data_set(shown(here), problems, allow_missing);
    if (verdict.play) {
      std::fprintf(stderr, "flipbook: playing the data set in the current directory, %s\n", shown(here).c_str());
      return common::DataSource::from_folder(here);
    }
    std::fprintf(stderr,
                 "flipbook: the current directory, %s, holds an incomplete data set; name another with --data DIR, "
                 "play it without what it lacks with --allow-missing, or play the built-in demo game with --demo\n",
                 shown(here).c_str());
    say(verdict.errors);
    return std::nullopt;
  }
  std::fprintf(stderr,
               "flipbook: the current directory, %s, holds no data set; playing the built-in demo game "
               "(name a data set with --data DIR)\n",
               shown(here).c_str());
  return builtin;
}

}  // namespace flipbook::sdl
