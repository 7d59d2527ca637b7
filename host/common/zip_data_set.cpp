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
  if (upper(name) != platform::format_dos_name(*parsed).data()) return std::nullopt;
  return parsed;
}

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
  const ZipEntry* entry = nullptr;
  std::string folder;  // the top folder, "" at the root
  std::string file;    // the name below it
};

}  // namespace

std::vector<platform::MemoryFile> ZipGame::memory_files() const {
  std::vector<platform::MemoryFile> result;
  result.reserve(files.size());
  for (const ZipFile& f : files) result.push_back(platform::MemoryFile{f.name, f.bytes});
  return result;
}

ZipGame read_zip_game(std::span<const std::uint8_t> archive_bytes, const std::string& archive_name) {
  const ZipArchive archive(archive_bytes, archive_name);
  auto fail = [&](const std::string& problem) { throw ZipError(archive_name + ": " + problem); };

  // Where the files are: at the root when a file of a game lies there (or
  // nothing lies in a folder), else in the one top folder the files share.
  std::vector<Placed> placed;
  std::set<std::string> top_folders;
  for (const ZipEntry& e : archive.entries()) {
    if (e.directory) continue;
    const std::size_t first = separator(e.name);
    if (first == std::string::npos) {
      placed.push_back({&e, "", e.name});
      continue;
    }
    const std::string folder = e.name.substr(0, first);
    if (folder == MAC_FOLDER) continue;
    top_folders.insert(folder);
    // Only the files right inside a top folder can be a data set's.
    if (separator(e.name, first + 1) == std::string::npos) placed.push_back({&e, folder, e.name.substr(first + 1)});
  }
  const bool game_at_root = std::any_of(placed.begin(), placed.end(), [](const Placed& p) {
    return p.folder.empty() && (is_game_file_name(p.file) || is_image_name(p.file));
  });
  ZipGame game;
  if (!game_at_root && top_folders.size() > 1) {
    std::string names;
    for (const auto& f : top_folders) {
      if (names.size() > 60) {
        names += ", ...";
        break;
      }
      names += (names.empty() ? "" : ", ") + f + "/";
    }
    fail("its files lie in several folders (" + names +
         "), not at its root or in one folder: Flipbook cannot tell which is the game");
  }
  const std::string level = !game_at_root && top_folders.size() == 1 ? *top_folders.begin() : std::string();
  if (!level.empty()) game.folder = level + "/";
  std::vector<const Placed*> here;
  for (const Placed& p : placed) {
    if (p.folder == level) here.push_back(&p);
  }
  std::sort(here.begin(), here.end(), [](const Placed* a, const Placed* b) { return a->file < b->file; });

  const bool has_game_files =
      std::any_of(here.begin(), here.end(), [](const Placed* p) { return is_game_file_name(p->file); });
  const bool has_images = std::any_of(here.begin(), here.end(), [](const Placed* p) { return is_image_name(p->file); });
  std::uint64_t total = 0;
  auto take = [&](const Placed& p, std::uint64_t max_bytes) {
    if (p.entry->size > MAX_ZIP_DATA_SET_BYTES - total) {
      fail("it holds more than the " + std::to_string(MAX_ZIP_DATA_SET_BYTES >> 20) + " MB a game can be");
    }
    total += p.entry->size;
    game.files.push_back(ZipFile{p.file, archive.extract(*p.entry, max_bytes)});
  };
  if (has_images && !has_game_files) {
    game.kind = ZipGame::Kind::floppy_images;
    std::size_t count = 0;
    for (const Placed* p : here) count += is_image_name(p->file) ? 1 : 0;
    if (count > static_cast<std::size_t>(FLOPPY_SET_DISKS)) {
      fail("it holds " + std::to_string(count) + " floppy images; a set has at most " +
           std::to_string(FLOPPY_SET_DISKS));
    }
    for (const Placed* p : here) {
      if (is_image_name(p->file)) take(*p, platform::MAX_FLOPPY_IMAGE_BYTES);
    }
    return game;
  }
  // Names that differ only in case are one DOS name: the first in byte order wins.
  std::set<platform::DosName> seen;
  for (const Placed* p : here) {
    const auto name = exact_dos_name(p->file);
    if (!name || !seen.insert(*name).second) continue;
    take(*p, MAX_ZIP_DATA_FILE_BYTES);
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
    if (bytes.size() + got > MAX_ZIP_ARCHIVE_BYTES) {
      too_large = true;
      break;
    }
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  const bool failed = std::ferror(file) != 0;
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
  return (first_bytes[2] == 3 && first_bytes[3] == 4) || (first_bytes[2] == 5 && first_bytes[3] == 6);
}

bool is_zip_archive_file(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  std::uint8_t first[4] = {};
  const std::size_t got = std::fread(first, 1, sizeof first, file);
  std::fclose(file);
  return looks_like_zip_archive(std::span(first, got));
}

}  // namespace flipbook::common
