/*
 * Picks the files of a game out of a zip archive or a list of files already in memory.
 * read_zip_game() and choose_given_files() turn their source into candidates; choose_game_files()
 * settles the folder, the kind and the files from names and sizes alone, and the caller then
 * fetches the bytes by index. No entry is therefore inflated before the whole choice has passed
 * its limits. The other functions load an archive file into memory within a size limit, and
 * recognise one by its first four bytes.
 */
#include "common/zip_data_set.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>

#include "common/floppy_layout.h"
#include "platform/drive.h"
#include "platform/fat_image_drive.h"

namespace flipbook::common {

namespace {

constexpr std::string_view MAC_FOLDER = "__MACOSX";

// Changes ASCII letters only, whatever the locale; other bytes stay as they are.
std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The DOS name of a file name that is exactly a valid 8.3 name in some case,
// as the folder drive takes host names.
std::optional<platform::DosName> exact_dos_name(const std::string& name) {
  const auto parsed = platform::parse_dos_name(name);
  if (!parsed) return std::nullopt;
  // Formatting the parsed name must give the same name back in upper case, so a name that parsing
  // alters in any other way is refused.
  if (upper(name) != platform::format_dos_name(*parsed).data()) return std::nullopt;
  return parsed;
}

// Includes the dot and starts at the last one: "a.b.img" gives ".IMG", and a name without a dot
// gives "".
std::string extension(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : upper(name.substr(dot));
}

bool is_image_name(const std::string& name) {
  const std::string e = extension(name);
  return e == ".IMG" || e == ".IMA";
}

// A scene script or an animation stream that the folder drive would show.
bool is_game_file_name(const std::string& name) {
  const std::string e = extension(name);
  return (e == ".GCL" || e == ".RLC") && exact_dos_name(name).has_value();
}

// '/' or the '\' of Windows tools between the folders of a stored name.
std::size_t separator(const std::string& name, std::size_t from = 0) { return name.find_first_of("/\\", from); }

struct Placed {
  // Kept because the list is sorted by name later, while the bytes are still looked up by the
  // candidate's place in the source.
  std::size_t index = 0;  // of the candidate
  std::string folder;     // the top folder, "" at the root
  std::string file;       // the name below it
};

// A file that may be a game's: a path inside an archive or a folder.
struct Candidate {
  std::string path;
  std::uint64_t size = 0;
  bool directory = false;
};

// Which candidates are a game's files, with their names, in the order the
// game takes them; and what they are.
struct Choice {
  GameFiles::Kind kind = GameFiles::Kind::data_set;
  std::string folder;
  std::vector<Placed> taken;
};

Choice choose_game_files(std::span<const Candidate> candidates, const std::string& source_name) {
  auto fail = [&](const std::string& problem) { throw GameFilesError(source_name + ": " + problem); };

  // Where the files are: at the root when a file of a game lies there (or
  // nothing lies in a folder), else in the one top folder the files share.
  std::vector<Placed> placed;
  std::set<std::string> top_folders;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const Candidate& c = candidates[i];
    // Folder entries are skipped, so an empty folder does not count as a second top folder.
    if (c.directory) continue;
    const std::size_t first = separator(c.path);
    if (first == std::string::npos) {
      placed.push_back({i, "", c.path});
      continue;
    }
    const std::string folder = c.path.substr(0, first);
    // Must come before the insert below: the folder that macOS adds to its archives would
    // otherwise make a game in one folder look like one in several.
    if (folder == MAC_FOLDER) continue;
    top_folders.insert(folder);
    // Only the files right inside a top folder can be a data set's.
    if (separator(c.path, first + 1) == std::string::npos) placed.push_back({i, folder, c.path.substr(first + 1)});
  }
  // A root file of another kind does not settle the level: with "notes.txt" beside "game/a.gcl",
  // the folder "game" is still chosen.
  const bool game_at_root = std::any_of(placed.begin(), placed.end(), [](const Placed& p) {
    return p.folder.empty() && (is_game_file_name(p.file) || is_image_name(p.file));
  });
  if (!game_at_root && top_folders.size() > 1) {
    std::string names;
    for (const auto& f : top_folders) {
      // Cuts the list once it is longer than 60 characters, to keep the message short.
      if (names.size() > 60) {
        names += ", ...";
        break;
      }
      names += (names.empty() ? "" : ", ") + f + "/";
    }
    fail("its files lie in several folders (" + names +
         "), not at its root or in one folder: Flipbook cannot tell which is the game");
  }
  Choice choice;
  // Empty means the root, both when a game file lies there and when there are no folders at all.
  const std::string level = !game_at_root && top_folders.size() == 1 ? *top_folders.begin() : std::string();
  if (!level.empty()) choice.folder = level + "/";
  std::vector<Placed> here;
  for (const Placed& p : placed) {
    if (p.folder == level) here.push_back(p);
  }
  // Sorting by bytes makes the result independent of the order in the source, and gives floppy
  // images their order by name.
  std::sort(here.begin(), here.end(), [](const Placed& a, const Placed& b) { return a.file < b.file; });

  const bool has_game_files =
      std::any_of(here.begin(), here.end(), [](const Placed& p) { return is_game_file_name(p.file); });
  const bool has_images = std::any_of(here.begin(), here.end(), [](const Placed& p) { return is_image_name(p.file); });
  std::uint64_t total = 0;
  auto take = [&](const Placed& p, std::uint64_t max_bytes, const char* what) {
    const std::uint64_t size = candidates[p.index].size;
    if (size > max_bytes) {
      fail("'" + p.file + "' is " + std::to_string(size) + " bytes, more than the " + std::to_string(max_bytes) + " " +
           what + " can be");
    }
    // total never exceeds the limit, so the subtraction cannot wrap, while adding a huge stated
    // size to total could.
    if (size > MAX_ZIP_DATA_SET_BYTES - total) {
      fail("it holds more than the " + std::to_string(MAX_ZIP_DATA_SET_BYTES >> 20) + " MB a game can be");
    }
    total += size;
    choice.taken.push_back(p);
  };
  // Images make a floppy set only when no script or animation lies beside them. Otherwise they are
  // taken below like other files, if their names are valid DOS names.
  if (has_images && !has_game_files) {
    choice.kind = GameFiles::Kind::floppy_images;
    const auto count = static_cast<std::size_t>(
        std::count_if(here.begin(), here.end(), [](const Placed& p) { return is_image_name(p.file); }));
    if (count > static_cast<std::size_t>(FLOPPY_SET_DISKS)) {
      fail("it holds " + std::to_string(count) + " floppy images; a set has at most " +
           std::to_string(FLOPPY_SET_DISKS));
    }
    for (const Placed& p : here) {
      if (is_image_name(p.file)) take(p, platform::MAX_FLOPPY_IMAGE_BYTES, "a floppy image");
    }
    return choice;
  }
  // Names that differ only in case are one DOS name: the first in byte order wins.
  std::set<platform::DosName> seen;
  for (const Placed& p : here) {
    const auto name = exact_dos_name(p.file);
    // A file without a valid DOS name is left out without an error. Of "GAME.GCL" and "game.gcl"
    // the first is taken, since capitals sort before small letters.
    if (!name || !seen.insert(*name).second) continue;
    take(p, MAX_ZIP_DATA_FILE_BYTES, "a file of a game");
  }
  // When no name qualifies, the result is a data set without files, not an error.
  return choice;
}

}  // namespace

std::vector<platform::MemoryFile> GameFiles::memory_files() const {
  std::vector<platform::MemoryFile> result;
  result.reserve(files.size());
  for (const GameFile& f : files) result.push_back(platform::MemoryFile{f.name, f.bytes});
  return result;
}

GameFiles read_zip_game(std::span<const std::uint8_t> archive_bytes, const std::string& archive_name) {
  const ZipArchive archive(archive_bytes, archive_name);
  std::vector<Candidate> candidates;
  candidates.reserve(archive.entries().size());
  // Folders are passed on too, so that a candidate's index is also the index of its entry.
  for (const ZipEntry& e : archive.entries()) candidates.push_back({e.name, e.size, e.directory});
  const Choice choice = choose_game_files(candidates, archive_name);
  GameFiles game;
  game.kind = choice.kind;
  game.folder = choice.folder;
  for (const Placed& p : choice.taken) {
    // This limit applies to floppy images as well, on top of the one they have already passed.
    game.files.push_back(GameFile{p.file, archive.extract(archive.entries()[p.index], MAX_ZIP_DATA_FILE_BYTES)});
  }
  return game;
}

GameFiles choose_given_files(std::span<const platform::MemoryFile> files, const std::string& source_name) {
  std::vector<Candidate> candidates;
  candidates.reserve(files.size());
  for (const platform::MemoryFile& f : files) {
    const std::string path(f.name);
    // A trailing separator marks a folder, the same rule that ZipArchive uses for its entries.
    candidates.push_back({path, f.bytes.size(), !path.empty() && (path.back() == '/' || path.back() == '\\')});
  }
  const Choice choice = choose_game_files(candidates, source_name);
  GameFiles game;
  game.kind = choice.kind;
  game.folder = choice.folder;
  for (const Placed& p : choice.taken) {
    const auto bytes = files[p.index].bytes;
    game.files.push_back(GameFile{p.file, {bytes.begin(), bytes.end()}});
  }
  return game;
}

std::vector<std::uint8_t> read_zip_archive_file(const std::filesystem::path& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) throw ZipError(path.string() + ": cannot open: " + std::strerror(errno));
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[1 << 16];
  std::size_t got = 0;
  bool too_large = false;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    // Tested before the block is added, so bytes never grows past the limit; a file of exactly
    // that size is accepted.
    if (bytes.size() + got > MAX_ZIP_ARCHIVE_BYTES) {
      too_large = true;
      break;
    }
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  const bool failed = std::ferror(file) != 0;
  // Saved before fclose(), which may change errno.
  const int error = errno;
  std::fclose(file);
  if (too_large) {
    throw ZipError(path.string() + ": larger than the " + std::to_string(MAX_ZIP_ARCHIVE_BYTES >> 20) +
                   " MB an archive of a game can be");
  }
  if (failed) throw ZipError(path.string() + ": cannot read: " + std::strerror(error));
  return bytes;
}

bool looks_like_zip_archive(std::span<const std::uint8_t> first_bytes) {
  if (first_bytes.size() < 4 || first_bytes[0] != 'P' || first_bytes[1] != 'K') return false;
  // An archive begins with the signature of a local header (3, 4) or, when it has no entries, with
  // that of the end record (5, 6).
  return (first_bytes[2] == 3 && first_bytes[3] == 4) || (first_bytes[2] == 5 && first_bytes[3] == 6);
}

bool is_zip_archive_file(const std::filesystem::path& path) {
  std::error_code ec;
  // With the error code, a path that is missing or cannot be examined gives false instead of an
  // exception. Pipes and devices are turned away before fopen(), which could block on them.
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  std::uint8_t first[4] = {};
  const std::size_t got = std::fread(first, 1, sizeof first, file);
  std::fclose(file);
  // A file shorter than four bytes gives a shorter span, which the test refuses.
  return looks_like_zip_archive(std::span(first, got));
}

}  // namespace flipbook::common
