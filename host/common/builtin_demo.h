// The demo game built into flipbook: the data set it plays when no other is
// given and the current directory holds none.
#pragma once

#include <span>

#include "common/data_drive.h"
#include "platform/memory_drive.h"

namespace flipbook::common {

// Every file of the demo game, built by flipbook-tool demo build when
// flipbook is built, and embedded in the program (the flipbook_demo_data
// library, which whoever calls these links).
std::span<const platform::MemoryFile> builtin_demo_files();

inline DataSource builtin_demo_source() {
  return DataSource::from_memory(builtin_demo_files(), "the built-in demo game");
}

}  // namespace flipbook::common
