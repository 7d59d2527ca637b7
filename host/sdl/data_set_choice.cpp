#include "sdl/data_set_choice.h"

#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include "common/builtin_demo.h"
#include "common/data_set_check.h"
#include "common/zip_data_set.h"
#include "platform/memory_drive.h"

namespace flipbook::sdl {

namespace {

constexpr std::size_t PROBLEMS_SHOWN = 8;

void say_problems(const std::vector<common::DataSetProblem>& problems) {
  for (std::size_t i = 0; i < problems.size() && i < PROBLEMS_SHOWN; ++i) {
    std::fprintf(stderr, "flipbook:   %s\n", common::format_problem(problems[i]).c_str());
  }
  if (problems.size() > PROBLEMS_SHOWN) {
    std::fprintf(stderr, "flipbook:   ... and %zu more\n", problems.size() - PROBLEMS_SHOWN);
  }
}

std::string shown(const std::filesystem::path& folder) {
  std::error_code ec;
  auto absolute = std::filesystem::absolute(folder, ec);
  return (ec ? folder : absolute.lexically_normal()).string();
}

}  // namespace

std::optional<common::DataSource> choose_data_set(const std::optional<std::filesystem::path>& data_option, bool demo,
                                                  bool auto_swap) {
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
    const auto problems = common::check_data_set(*data_option);
    if (!problems.empty()) {
      std::fprintf(stderr, "flipbook: %s is not a complete data set:\n", shown(*data_option).c_str());
      say_problems(problems);
      return std::nullopt;
    }
    std::fprintf(stderr, "flipbook: playing the data set in %s\n", shown(*data_option).c_str());
    return common::DataSource::from_folder(*data_option);
  }

  std::error_code ec;
  const std::filesystem::path here = std::filesystem::current_path(ec);
  if (ec) {
    std::fprintf(stderr, "flipbook: the current directory cannot be read: %s\n", ec.message().c_str());
    return std::nullopt;
  }
  const auto problems = common::check_data_set(here);
  if (problems.empty()) {
    std::fprintf(stderr, "flipbook: playing the data set in the current directory, %s\n", shown(here).c_str());
    return common::DataSource::from_folder(here);
  }
  // A folder with some of a data set's files but not all is reported; one
  // with none of them is no data set at all, and the demo game plays.
  platform::MemoryDrive nothing({});
  if (problems.size() < common::check_data_set(nothing).size()) {
    std::fprintf(stderr,
                 "flipbook: the current directory, %s, holds an incomplete data set; name another with --data DIR, "
                 "or play the built-in demo game with --demo. Missing here:\n",
                 shown(here).c_str());
    say_problems(problems);
    return std::nullopt;
  }
  std::fprintf(stderr,
               "flipbook: the current directory, %s, holds no data set; playing the built-in demo game "
               "(name a data set with --data DIR)\n",
               shown(here).c_str());
  return builtin;
}

}  // namespace flipbook::sdl
