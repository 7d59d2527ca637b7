// The built-in demo game's bytes are pages of the program's file: a run on
// other data never maps them, and what a run of the demo has read can be
// handed back (it does so as it plays), so that neither keeps 4 MB of them
// resident.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>

#include "common/builtin_demo.h"
#include "headless/headless_host.h"
#include "support/mini_data.h"
#include "support/test_paths.h"

namespace flipbook::common {
namespace {

// Pages of the demo's bytes mapped in this process now (bit 63 of each
// page's /proc/self/pagemap entry), counting only whole pages inside them.
std::size_t demo_pages_present() {
  const auto files = builtin_demo_files();
  std::uintptr_t first = UINTPTR_MAX;
  std::uintptr_t last = 0;
  for (const platform::MemoryFile& file : files) {
    const auto at = reinterpret_cast<std::uintptr_t>(file.bytes.data());
    first = std::min(first, at);
    last = std::max(last, at + file.bytes.size());
  }
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const int fd = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0);
  if (fd < 0) return 0;
  std::size_t present = 0;
  for (std::uintptr_t p = (first + page - 1) / page; p < last / page; ++p) {
    std::uint64_t entry = 0;
    if (::pread(fd, &entry, sizeof entry, static_cast<off_t>(p * sizeof entry)) == sizeof entry && (entry >> 63) != 0) {
      ++present;
    }
  }
  ::close(fd);
  return present;
}

TEST(BuiltinDemoPages, ARunOnOtherDataNeverMapsThemAndWhatIsReadIsHandedBack) {
  const std::filesystem::path dir = test::scratch_dir("demo-pages-mini");
  test::write_mini_data_set(dir);
  release_builtin_demo_pages();
  ASSERT_EQ(demo_pages_present(), 0u);

  headless::HeadlessOptions other;
  other.data_dir = dir;
  other.seconds = 20.0;
  const headless::HeadlessResult ran = headless::run_headless(other);
  ASSERT_TRUE(ran.started);
  EXPECT_EQ(demo_pages_present(), 0u);

  // The measure sees the pages that are read, and the hand-back unmaps them.
  unsigned sum = 0;
  for (const platform::MemoryFile& file : builtin_demo_files()) {
    for (std::size_t at = 0; at < file.bytes.size(); at += 512) sum += file.bytes[at];
  }
  EXPECT_NE(sum, 1u);  // (only so that the reads are made)
  const std::size_t read = demo_pages_present();
  EXPECT_GT(read, 900u);  // some 4 MB
  release_builtin_demo_pages();
  EXPECT_EQ(demo_pages_present(), 0u) << "of " << read;
}

}  // namespace
}  // namespace flipbook::common
