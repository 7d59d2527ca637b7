// The demo game built into flipbook: the data set it plays when no other is
// given and the current directory holds none.
#pragma once

#include <span>

#include "platform/memory_drive.h"

namespace flipbook::common {

// Every file of the demo game, built by flipbook-tool demo build when
// flipbook is built, and embedded in the program.
std::span<const platform::MemoryFile> builtin_demo_files();

}  // namespace flipbook::common
