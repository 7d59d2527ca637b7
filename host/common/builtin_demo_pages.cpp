// The built-in demo game's pages (common/builtin_demo.h).
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "common/builtin_demo.h"

namespace flipbook::common {

bool is_builtin_demo(const DataSource& source) {
  return source.kind == DataSource::Kind::memory && source.files.data() == builtin_demo_files().data();
}

void release_builtin_demo_pages() {
  const auto files = builtin_demo_files();
  if (files.empty()) return;
  // The files lie one after the other in one read-only section
  // (cmake/embed_files.cmake): the stretch from the first to the end of the
  // last holds nothing else.
  auto first = reinterpret_cast<std::uintptr_t>(files.front().bytes.data());
  auto last = first;
  for (const platform::MemoryFile& file : files) {
    const auto at = reinterpret_cast<std::uintptr_t>(file.bytes.data());
    first = std::min(first, at);
    last = std::max(last, at + file.bytes.size());
  }
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const std::uintptr_t from = (first + page - 1) / page * page;  // whole pages inside only
  const std::uintptr_t to = last / page * page;
  if (from >= to) return;
  void* const start = reinterpret_cast<void*>(from);
  // The kernel maps the pages around a fault that it holds already (up to
  // a whole large folio of the file), within the mapping of the fault: a
  // read of the program's other constants next to the demo would map demo
  // pages too. A flag of their own makes the demo's pages a mapping apart;
  // MADV_DONTDUMP is one that changes nothing else (they are left out of
  // core dumps, which is no loss: they are the program's file).
  ::madvise(start, to - from, MADV_DONTDUMP);
  // MADV_DONTNEED on a private mapping of a file never written drops the
  // pages; they read back from the file. A failure only leaves them mapped.
  ::madvise(start, to - from, MADV_DONTNEED);
}

}  // namespace flipbook::common
