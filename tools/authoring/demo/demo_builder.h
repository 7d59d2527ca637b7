// The demo game builder: every file of the demo data set, built from code,
// checked against the game's limits and the floppy set's, and written to a
// folder. Two builds give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "authoring/demo/limits.h"
#include "authoring/demo/playback_check.h"

namespace flipbook::authoring::demo {

struct DemoFileSummary {
  std::string name;
  std::size_t bytes = 0;
  std::size_t limit = 0;                // the game's read limit; SIZE_MAX for a streamed level stream
  std::size_t chunks = 0;               // streams: chunks (the end record not counted)
  std::size_t frames = 0;               // streams: chunks that present a picture
  std::size_t packed = 0;               // streams: packed chunks
  std::vector<std::uint8_t> methods{};  // streams: the frame methods used, in byte order
};

// What the way of a perfect game through a level does, for the report.
struct LevelSummary {
  std::string name;  // "r04"
  bool mirrored = false;
  PlaybackReport playback{};
};

struct DemoSummary {
  std::vector<DemoFileSummary> files{};
  std::vector<LevelSummary> levels{};
  std::vector<Disk> disks{};
  std::vector<std::string> errors{};
  bool ok() const { return errors.empty(); }
};

// Called once per file, in a fixed order, when it has been built and checked.
using DemoProgress = std::function<void(const DemoFileSummary& file)>;

// Builds and checks every file; when all checks pass, writes them into
// `dir` (created first if need be). No file is written when a check fails.
DemoSummary build_demo(const std::filesystem::path& dir, const DemoProgress& progress = {});

// The summary as a table, one line per file, then the disks.
std::string format_summary(const DemoSummary& summary);

}  // namespace flipbook::authoring::demo
