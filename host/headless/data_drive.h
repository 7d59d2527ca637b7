// Where a host's drive C: comes from: a folder of the host, or the demo game
// built into flipbook.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/drive.h"

namespace flipbook::headless {

struct DataSource {
  std::filesystem::path folder;  // when not the built-in demo
  bool builtin_demo = false;
  // "the built-in demo game", or the folder's name.
  std::string describe() const;
};

std::unique_ptr<platform::Drive> open_data_drive(const DataSource& source);

}  // namespace flipbook::headless
