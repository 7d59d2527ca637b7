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

// True when `source` is builtin_demo_source().
bool is_builtin_demo(const DataSource& source);

// The demo's files are pages of the program's file, mapped read-only: once
// read, they are handed back (the system keeps them in its page cache, and
// the next read maps them again), so that a whole game keeps resident only
// what it reads now, not all 4 MB. Nothing else is touched: only whole
// pages inside the files' bytes are released, and made a mapping of their
// own, so that the kernel never maps them along with a neighbour's page.
void release_builtin_demo_pages();

}  // namespace flipbook::common
