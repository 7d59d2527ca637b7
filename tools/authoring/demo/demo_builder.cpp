/*
 * Builds the demo's files in memory, checks them, and writes them to a folder only if no check has
 * failed. The work is cut into independent jobs that run on worker threads; each returns its
 * files, errors and level summaries in a JobResult, and the calling thread takes these in a fixed
 * order, so the report does not depend on which job ends first. Level and death scene jobs
 * assemble their script and then play it against its stream, plain and mirrored. After the last
 * job the file sizes are spread over floppy disks, and the same summary that gathers all this can
 * be turned into a text table.
 */
#include "authoring/demo/demo_builder.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

#include "anim/chunk.h"
#include "anim/encodings.h"
#include "authoring/demo/fixed_files.h"
#include "authoring/demo/levels.h"
#include "authoring/gcl_text.h"
#include "common/output_file.h"
#include "script/script_format.h"

namespace flipbook::authoring::demo {

namespace {

// Stands for a file without a size limit: check_size lets it pass and format_summary prints a word
// instead of a number.
constexpr std::size_t STREAMED = std::numeric_limits<std::size_t>::max();
// Both ends are allowed. The error text in level_job spells the range out, so it has to change
// with these.
constexpr int MIN_DECISIONS = 4;
constexpr int MAX_DECISIONS = 8;

// The bytes stay here until all jobs have been checked; the summary is the part that is reported.
struct OutFile {
  DemoFileSummary summary{};
  std::vector<std::uint8_t> bytes{};
};

// Filled by one job alone. Files are included even when errors is not empty, so the report still
// lists their sizes.
struct JobResult {
  std::vector<OutFile> files{};
  std::vector<LevelSummary> levels{};
  std::vector<std::string> errors{};
};

OutFile raw_file(const std::string& name, std::vector<std::uint8_t> bytes) {
  OutFile file;
  file.summary.name = name;
  // The size has to be taken before the bytes are moved away below.
  file.summary.bytes = bytes.size();
  file.summary.limit = read_limit(name);
  file.bytes = std::move(bytes);
  return file;
}

// Adds the figures that come from the chunk list; one chunk can count both as a frame and as
// packed.
OutFile stream_file(const std::string& name, const std::vector<std::uint8_t>& bytes,
                    const std::vector<DemoChunk>& chunks) {
  OutFile file = raw_file(name, bytes);
  file.summary.chunks = chunks.size();
  for (const DemoChunk& chunk : chunks) {
    if (chunk.presents) ++file.summary.frames;
    if (chunk.packed) ++file.summary.packed;
    // The palette mark is not a way of encoding a picture, so it is left out, and each other
    // method is listed once.
    if (chunk.method != anim::PALETTE_MARK && std::find(file.summary.methods.begin(), file.summary.methods.end(),
                                                        chunk.method) == file.summary.methods.end()) {
      file.summary.methods.push_back(chunk.method);
    }
  }
  std::sort(file.summary.methods.begin(), file.summary.methods.end());
  return file;
}

// Only records the error; the file still goes into the summary with its real size.
void check_size(const OutFile& file, std::vector<std::string>& errors) {
  const std::size_t limit = file.summary.limit;
  if (limit != STREAMED && file.bytes.size() > limit) {
    errors.push_back(file.summary.name + " has " + std::to_string(file.bytes.size()) +
                     " bytes; the game reads at most " + std::to_string(limit));
  }
}

// Assembles a scene's script and checks that its END lies within the bytes read.
std::vector<std::uint8_t> assemble(const std::string& name, const std::string& text, std::size_t limit,
                                   std::vector<std::string>& errors) {
  const ScriptAssembly assembly = assemble_script(text);
  for (const ScriptTextError& error : assembly.errors) {
    errors.push_back(name + ": line " + std::to_string(error.line) + ": " + error.message);
  }
  // The empty result never reaches playback, because the errors just added make the callers skip
  // it.
  if (!assembly.ok()) return {};
  bool end_found = false;
  // Walks whole records only, within both the limit and the script, so a record cut in two by the
  // limit does not count and the two bytes read below are always there. END is a record whose
  // first two bytes are zero.
  for (std::size_t at = 0; at + script::RECORD_SIZE <= std::min(limit, assembly.bytes.size());
       at += script::RECORD_SIZE) {
    if (assembly.bytes[at] == 0 && assembly.bytes[at + 1] == 0) {
      end_found = true;
      break;
    }
  }
  // A script that is too long gets this message alone, even if its END also lies past the limit.
  if (assembly.bytes.size() > limit) {
    errors.push_back(name + " has " + std::to_string(assembly.bytes.size()) + " bytes; at most " +
                     std::to_string(limit) + " are read (" + std::to_string(limit / script::RECORD_SIZE) + " records)");
  } else if (!end_found) {
    errors.push_back(name + " has no END record");
  }
  return assembly.bytes;
}

// Adds `pad` bytes behind the palette of the stream's first chunk, which
// the decoder ignores, so that the floppy set's cuts fall inside payloads.
bool pad_first_chunk(BuiltScene& scene, int pad, std::vector<std::string>& errors) {
  if (pad <= 0) return true;
  // Padding works only behind a palette stored as it is, at the head of the stream; anything else
  // is refused and left unchanged.
  if (scene.chunks.empty() || scene.chunks[0].method != anim::PALETTE_MARK || scene.chunks[0].packed) {
    errors.push_back(scene.name + ".rlc: the first chunk is not a plain palette chunk to pad");
    return false;
  }
  const std::size_t size = scene.chunks[0].size + static_cast<std::size_t>(pad);
  // The chunk's size serves as the insert position, which holds because the first chunk starts at
  // offset 0.
  scene.stream.insert(scene.stream.begin() + static_cast<std::ptrdiff_t>(scene.chunks[0].size),
                      static_cast<std::size_t>(pad), 0);
  // The chunk states its own size in bytes 2 and 3, high byte first, and must now count the
  // padding: 300 becomes 1 and 44. Two bytes hold at most 65,535.
  scene.stream[2] = static_cast<std::uint8_t>(size >> 8);
  scene.stream[3] = static_cast<std::uint8_t>(size);
  scene.chunks[0].size = size;
  // All later chunks have moved by the same amount; stale offsets would send the playback check to
  // the wrong bytes.
  for (std::size_t i = 1; i < scene.chunks.size(); ++i) scene.chunks[i].offset += static_cast<std::size_t>(pad);
  return true;
}

// Builds, assembles, pads and then plays one level. Padding comes before playback so that the
// bytes checked are the bytes written.
JobResult level_job(int index) {
  JobResult result;
  BuiltScene scene = build_level(index);
  result.errors = scene.errors;
  const std::string script_name = scene.name + ".gcl";
  const std::string stream_name = scene.name + ".rlc";
  // The first level's script has to fit the attract mode limit instead of the usual one for its
  // name.
  const std::size_t script_limit = index == 0 ? ATTRACT_SCRIPT_LIMIT : read_limit(script_name);
  std::vector<std::uint8_t> script = assemble(script_name, scene.script_text, script_limit, result.errors);
  // The assembler step has already reported the length; this adds the reason for the tighter
  // limit.
  if (index == 0 && script.size() > ATTRACT_SCRIPT_LIMIT) {
    result.errors.push_back(script_name +
                            " is played in attract mode, where the banner lies behind its first 4,096 bytes");
  }
  const std::vector<std::uint32_t> cuts = part_starts(index);
  if (!cuts.empty()) {
    std::vector<std::size_t> offsets;
    for (const DemoChunk& chunk : scene.chunks) offsets.push_back(chunk.offset);
    const int pad = padding_for_cuts(scene.stream.size(), offsets, cuts);
    // A negative result means that no padding suits the cuts, so check_cuts is asked to name what
    // is wrong with them.
    if (pad < 0) {
      for (const std::string& problem : check_cuts(stream_name, scene.stream.size(), offsets, cuts)) {
        result.errors.push_back(problem);
      }
    } else {
      // The return value can be dropped, since a refusal is also added to the errors and stops the
      // playback below.
      pad_first_chunk(scene, pad, result.errors);
    }
  }
  // Playback needs a complete script and a sound stream, so earlier errors skip it and the level
  // gets no summary.
  if (result.errors.empty()) {
    // Errors in the plain run do not stop the mirrored one, so both sets are reported.
    for (const bool mirrored : {false, true}) {
      PlaybackSetup setup;
      setup.kind = ScriptKind::level;
      setup.mirrored = mirrored;
      setup.part_starts = cuts;
      LevelSummary level;
      level.name = scene.name;
      level.mirrored = mirrored;
      level.playback = check_playback(script, scene.stream, scene.chunks, setup);
      for (const std::string& error : level.playback.errors) {
        result.errors.push_back(stream_name + (mirrored ? " (mirrored)" : "") + ": " + error);
      }
      // Decision points: the script's directional checks (a stretch played
      // twice meets its checks twice, but they are the same points).
      std::vector<std::uint16_t> points;
      for (const Decision& d : level.playback.decisions) {
        // Points are told apart by record number: checks at records 40, 52 and 40 again make two
        // points. Checks that accept any input are not decisions.
        if (d.expected != script::ANY_INPUT && std::find(points.begin(), points.end(), d.record) == points.end()) {
          points.push_back(d.record);
        }
      }
      const int moves = static_cast<int>(points.size());
      // Both runs walk the same script, so the count is judged once, on the plain one, to avoid
      // saying the same thing twice.
      if (!mirrored && (moves < MIN_DECISIONS || moves > MAX_DECISIONS)) {
        result.errors.push_back(script_name + " has " + std::to_string(moves) + " decision points, not 4 to 8");
      }
      if (!level.playback.hero_animation) result.errors.push_back(script_name + " does not play the hero animation");
      result.levels.push_back(std::move(level));
    }
  }
  result.files.push_back(raw_file(script_name, script));
  result.files.push_back(stream_file(stream_name, scene.stream, scene.chunks));
  return result;
}

// Like level_job, but without cuts, padding or decision points, and it keeps only the errors of
// the two playback runs.
JobResult death_job(int index, int variant) {
  JobResult result;
  BuiltScene scene = build_death_scene(index, variant);
  result.errors = scene.errors;
  const std::string script_name = scene.name + ".gcl";
  const std::string stream_name = scene.name + ".rlc";
  std::vector<std::uint8_t> script = assemble(script_name, scene.script_text, read_limit(script_name), result.errors);
  if (result.errors.empty()) {
    PlaybackSetup setup;
    setup.kind = ScriptKind::death_scene;
    for (const bool mirrored : {false, true}) {
      setup.mirrored = mirrored;
      const PlaybackReport report = check_playback(script, scene.stream, scene.chunks, setup);
      for (const std::string& error : report.errors) {
        result.errors.push_back(stream_name + (mirrored ? " (mirrored)" : "") + ": " + error);
      }
    }
  }
  result.files.push_back(raw_file(script_name, script));
  result.files.push_back(stream_file(stream_name, scene.stream, scene.chunks));
  return result;
}

// Expects the palette in the first chunk and the picture in the second. With presented set, the
// picture must show itself; without it, it must not, and must also carry the composition S0_M0.
void check_fixed_picture_stream(const std::string& name, const FixedStream& stream, bool presented,
                                std::vector<std::string>& errors) {
  for (const std::string& error : stream.errors) errors.push_back(error);
  if (stream.chunks.size() < 2 || stream.chunks[0].method != anim::PALETTE_MARK) {
    errors.push_back(name + ": the first chunk must be the palette, the second the picture");
    return;
  }
  const DemoChunk& picture = stream.chunks[1];
  if (presented ? !picture.presents : (picture.presents || (picture.composition & anim::COMPOSITION_BITS) != S0_M0)) {
    errors.push_back(name + (presented ? ": the picture must be presented"
                                       : ": the picture must be a full picture built in background_buffer"));
  }
}

// One file per number, in the order they are reported. The last one, 6, is the default case, so a
// new file needs its own case and a higher count in build_demo's loop.
JobResult fixed_job(int which) {
  JobResult result;
  switch (which) {
    case 0:
      result.files.push_back(raw_file("r00.img", title_picture()));
      if (result.files.back().bytes.size() != TITLE_PICTURE_SIZE) result.errors.push_back("r00.img: not a FrameBuffer");
      break;
    case 1: {
      const FixedStream stream = panel_stream();
      check_fixed_picture_stream("edb.1", stream, false, result.errors);
      result.files.push_back(stream_file("edb.1", stream.bytes, stream.chunks));
      break;
    }
    case 2:
      result.files.push_back(raw_file("edb.3", digit_font_file()));
      if (result.files.back().bytes.size() != 1920) result.errors.push_back("edb.3: ten glyphs take 1,920 bytes");
      break;
    case 3: {
      const FixedStream stream = prompt_stream();
      check_fixed_picture_stream("edb.2", stream, true, result.errors);
      result.files.push_back(stream_file("edb.2", stream.bytes, stream.chunks));
      break;
    }
    case 4: {
      const FixedStream stream = ending_stream();
      check_fixed_picture_stream("edb.6", stream, false, result.errors);
      result.files.push_back(stream_file("edb.6", stream.bytes, stream.chunks));
      break;
    }
    case 5: {
      const FixedStream stream = hero_animation_stream();
      for (const std::string& error : stream.errors) result.errors.push_back(error);
      // The flag sits in the first byte of the last chunk. The empty test must stay first, as
      // there is no last chunk to look at otherwise.
      if (stream.chunks.empty() || (stream.bytes[stream.chunks.back().offset] & anim::CHUNK_LAST) == 0) {
        result.errors.push_back("vasklr: the last chunk must carry CHUNK_LAST");
      }
      result.files.push_back(stream_file("vasklr", stream.bytes, stream.chunks));
      break;
    }
    default:
      result.files.push_back(raw_file("demosave", attract_banner()));
      if (result.files.back().bytes.size() != BANNER_BYTES)
        result.errors.push_back("demosave: the banner takes 1,020 bytes");
      break;
  }
  return result;
}

std::string with_commas(std::size_t value) {
  const std::string digits = std::to_string(value);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever the digits still to come are a multiple of three: in 1234567 before
    // the 2, with six left, and before the 5, with three left. The test on i keeps 123 from
    // starting with one.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace

DemoSummary build_demo(const std::filesystem::path& dir, const DemoProgress& progress) {
  DemoSummary summary;
  // The folder first, so that a folder that cannot be made is said at once.
  // It is made when its parent is there; the files are new files in it (a
  // link named like one is replaced, never followed).
  if (const auto problem = common::prepare_output_folder(dir, true)) {
    summary.errors.push_back(*problem);
    return summary;
  }
  // The jobs, in the order their files are reported and written.
  std::vector<std::function<JobResult()>> jobs;
  std::vector<std::size_t> level_jobs;
  // The number is captured by value, because the loop variable is gone by the time the job runs.
  for (int which = 0; which < 7; ++which) jobs.emplace_back([which] { return fixed_job(which); });
  for (int index = 0; index < LEVEL_COUNT; ++index) {
    // Remembers where each level sits in the job list, so the work order below can differ from the
    // report order.
    level_jobs.push_back(jobs.size());
    jobs.emplace_back([index] { return level_job(index); });
    jobs.emplace_back([index] { return death_job(index, 1); });
    if (has_second_death_scene(index)) jobs.emplace_back([index] { return death_job(index, 2); });
  }
  // The levels start first, the longest (the last) first of all. Each job's
  // files depend on no other job, so the order of the work changes nothing
  // in the bytes.
  std::vector<std::size_t> order(level_jobs.rbegin(), level_jobs.rend());
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (std::find(level_jobs.begin(), level_jobs.end(), i) == level_jobs.end()) order.push_back(i);
  }
  // One slot per job, at the job's own number. The vector is never resized, so results can be
  // filled in any order while others are read.
  std::vector<JobResult> results(jobs.size());
  // Flags in a vector of bool share bytes, so even writes to different jobs' flags need the mutex.
  std::vector<bool> done(jobs.size(), false);
  std::mutex mutex;
  std::condition_variable finished;
  std::atomic<std::size_t> next{0};
  // The thread count can be reported as 0 when it is unknown; this gives 1 then, and 8 on a
  // machine with 16.
  const unsigned workers = std::max(1U, std::min<unsigned>(std::thread::hardware_concurrency(), 8U));
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < workers; ++w) {
    threads.emplace_back([&] {
      for (;;) {
        // Each call hands out a different place in the order, so no job runs twice. Workers that
        // find the list used up just leave.
        const std::size_t k = next.fetch_add(1);
        if (k >= order.size()) return;
        // Runs outside the lock, so that jobs really overlap; only storing the result is guarded.
        JobResult result = jobs[order[k]]();
        std::lock_guard<std::mutex> lock(mutex);
        results[order[k]] = std::move(result);
        done[order[k]] = true;
        finished.notify_all();
      }
    });
  }
  std::map<std::string, std::size_t> sizes;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    {
      std::unique_lock<std::mutex> lock(mutex);
      // Waits for this job even if later ones are ready, which keeps progress and summary in job
      // order. The test also covers a job that ended before the wait began.
      finished.wait(lock, [&] { return done[i]; });
    }
    // Once its flag is set no worker touches this slot again, so it is used without the lock.
    JobResult& result = results[i];
    for (OutFile& file : result.files) {
      // Must come before the errors are copied into the summary below.
      check_size(file, result.errors);
      sizes[file.summary.name] = file.bytes.size();
      // Called from the caller's own thread, never from a worker, and once for each file.
      if (progress) progress(file.summary);
      summary.files.push_back(file.summary);
    }
    for (const std::string& error : result.errors) summary.errors.push_back(error);
    for (LevelSummary& level : result.levels) summary.levels.push_back(std::move(level));
  }
  // The workers hold references to this function's local variables, so they must have ended before
  // it returns.
  for (std::thread& thread : threads) thread.join();

  summary.disks = floppy_layout(sizes);
  for (const Disk& disk : summary.disks) {
    // The layout is made even when a disk is overfull, so the message can name the files on it.
    if (disk.used > DISK_CAPACITY) {
      std::string names;
      for (const DiskFile& file : disk.files) names += " " + file.name;
      summary.errors.push_back("disk " + std::to_string(disk.number) + " of the floppy set needs " +
                               with_commas(disk.used) + " bytes in 1 KB clusters, more than the " +
                               with_commas(DISK_CAPACITY) + " of a 360 KB disk:" + names);
    }
  }
  // Up to this point only the folder has been touched; any error leaves it without new files.
  if (!summary.ok()) return summary;

  for (JobResult& result : results) {
    for (const OutFile& file : result.files) {
      const std::filesystem::path path = dir / file.summary.name;
      // A file that cannot be written does not stop the rest, so all failures are reported, though
      // some files may then be in place already.
      if (std::string error = common::write_new_file_in_folder(path, file.bytes); !error.empty()) {
        summary.errors.push_back(std::move(error));
      }
    }
  }
  return summary;
}

std::string format_summary(const DemoSummary& summary) {
  std::string out;
  // Reused for each row; snprintf cuts a row that does not fit instead of running past the end.
  char line[256];
  std::snprintf(line, sizeof line, "%-9s %10s %10s %7s %7s %7s  %s\n", "file", "bytes", "limit", "chunks", "frames",
                "packed", "methods");
  out += line;
  for (const DemoFileSummary& file : summary.files) {
    std::string methods;
    for (const std::uint8_t m : file.methods) {
      // Two hex digits and the closing zero.
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02X", m);
      methods += (methods.empty() ? "" : " ") + std::string(hex);
    }
    const std::string limit = file.limit == STREAMED ? "streamed" : with_commas(file.limit);
    // Files without chunks, such as scripts and raw pictures, get only the first three columns,
    // where zeros would mean nothing.
    if (file.chunks == 0) {
      std::snprintf(line, sizeof line, "%-9s %10s %10s\n", file.name.c_str(), with_commas(file.bytes).c_str(),
                    limit.c_str());
    } else {
      std::snprintf(line, sizeof line, "%-9s %10s %10s %7zu %7zu %7zu  %s\n", file.name.c_str(),
                    with_commas(file.bytes).c_str(), limit.c_str(), file.chunks, file.frames, file.packed,
                    methods.c_str());
    }
    out += line;
  }
  out += "\nfloppy set (360 KB disks, " + with_commas(DISK_CAPACITY) + " bytes in 1 KB clusters):\n";
  for (const Disk& disk : summary.disks) {
    std::string names;
    for (const DiskFile& file : disk.files) names += " " + file.name;
    std::snprintf(line, sizeof line, "  disk %2d %10s %s\n", disk.number, with_commas(disk.used).c_str(),
                  names.c_str());
    out += line;
  }
  return out;
}

}  // namespace flipbook::authoring::demo
