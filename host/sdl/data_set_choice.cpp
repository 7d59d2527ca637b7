#include "sdl/data_set_choice.h"

#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include "common/data_set_check.h"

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

std::optional<std::filesystem::path> choose_data_set(const std::optional<std::filesystem::path>& data_option) {
  if (data_option) {
    const auto problems = common::check_data_set(*data_option);
    if (!problems.empty()) {
      std::fprintf(stderr, "flipbook: %s is not a complete data set:\n", shown(*data_option).c_str());
      say_problems(problems);
      return std::nullopt;
    }
    std::fprintf(stderr, "flipbook: playing the data set in %s\n", shown(*data_option).c_str());
    return *data_option;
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
    return here;
  }
  std::fprintf(stderr,
               "flipbook: the current directory, %s, holds no complete data set; name one with --data DIR "
               "(see flipbook --help). Missing here:\n",
               shown(here).c_str());
  say_problems(problems);
  return std::nullopt;
}

}  // namespace flipbook::sdl
