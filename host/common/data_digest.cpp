/*
 * Feeds names, sizes and contents through one running FNV-1a state, so the order of the feeding
 * calls is part of the result. Changing a separator, a sort or a byte order gives the same data
 * another digest, and a recording that holds the old one no longer matches. Names from a host
 * folder are lower-cased and sorted first, which keeps the host's directory order out of the
 * number, while floppy disks count in the order given. A failed read ends in DataDigestError, not
 * in a digest of part of the data.
 */
#include "common/data_digest.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "assets/assets.h"
#include "assets/memory.h"
#include "platform/host_folder_drive.h"

namespace flipbook::common {

namespace {

constexpr std::size_t PIECE_BYTES = 65'536;

class Fnv1a {
 public:
  void add(std::span<const std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) hash_ = (hash_ ^ b) * 0x100000001b3ULL;
  }
  void add(std::string_view text) {
    for (char c : text) add_byte(static_cast<std::uint8_t>(c));
  }
  void add_byte(std::uint8_t b) { hash_ = (hash_ ^ b) * 0x100000001b3ULL; }
  // Shifting makes the result independent of the host's byte order: 0x0102 is fed as 02, 01, then
  // six zero bytes.
  void add_u64(std::uint64_t value) {
    for (int i = 0; i < 8; ++i) add_byte(static_cast<std::uint8_t>(value >> (8 * i)));
  }
  std::uint64_t value() const { return hash_; }

 private:
  std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

// Changes A to Z alone, whatever the locale, so that names sort and hash alike under different
// locale settings.
std::string lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// A level's file name with its second digit raised by the death variant, as
// the game makes the names of death scenes ("r04" with 1 gives "r05").
std::string death_scene_name(std::string_view level_name, int variant) {
  // The name must have at least three characters, as the third is raised. There is no carry: "r09"
  // with 1 gives "r0:".
  std::string name(level_name);
  name[2] = static_cast<char>(static_cast<std::uint8_t>(name[2]) + variant);
  return name;
}

// The files of `drive` among `names`, each under its name.
void add_drive_files(Fnv1a& hash, platform::Drive& drive, std::span<const std::string> names, std::string_view where) {
  std::vector<std::uint8_t> piece(PIECE_BYTES);
  for (const std::string& name : names) {
    const auto dos_name = platform::parse_dos_name(name);
    if (!dos_name) continue;
    const auto opened = drive.open(*dos_name);
    // A file the drive lacks adds nothing, not even its name, so an incomplete data set still has
    // a digest.
    if (opened.error == platform::DosError::file_not_found) continue;
    if (opened.error != platform::DosError::none) throw DataDigestError(std::string(where) + name + ": cannot be read");
    hash.add(name);
    hash.add_byte(0);
    hash.add_u64(opened.size);
    // Advances by what the drive gave, not by what was asked, so a short read is continued. A file
    // of 70,000 bytes takes full reads of 65,536 and 4,464; where the pieces are cut does not
    // change the hash.
    for (std::uint32_t at = 0; at < opened.size;) {
      const std::size_t want = std::min<std::size_t>(piece.size(), opened.size - at);
      const auto r = drive.read(opened.file, at, std::span(piece).first(want));
      // A read of no bytes before the stated size is reached counts as a failure; without this
      // test the loop would never end.
      if (r.error != platform::DosError::none || r.count == 0) {
        throw DataDigestError(std::string(where) + name + ": cannot be read");
      }
      hash.add(std::span(piece).first(r.count));
      at += static_cast<std::uint32_t>(r.count);
    }
  }
}

void add_image_file(Fnv1a& hash, const std::filesystem::path& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) throw DataDigestError(path.string() + ": cannot be read: " + std::strerror(errno));
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  std::vector<std::uint8_t> piece(PIECE_BYTES);
  std::uint64_t read = 0;
  // The size is hashed before the bytes, so it must be asked for up front. The 0 that stands in
  // after a failed query never reaches a digest, because `ec` throws below once the file is
  // closed.
  hash.add_u64(ec ? 0 : size);
  for (;;) {
    const std::size_t got = std::fread(piece.data(), 1, piece.size(), file);
    if (got == 0) break;
    hash.add(std::span(piece).first(got));
    read += got;
  }
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  // A file that changed its length while it was read would give a digest of
  // no file there ever was.
  if (failed || ec || read != size) throw DataDigestError(path.string() + ": cannot be read");
}

}  // namespace

std::vector<std::string> data_set_file_names() {
  std::vector<std::string> names;
  for (std::string_view name : {assets::PANEL_FILE, assets::PROMPT_FILE, assets::FONT_FILE, assets::ENDING_FILE,
                                assets::HERO_FILE, assets::BANNER_FILE, assets::TITLE_FILE}) {
    names.emplace_back(name);
  }
  for (std::size_t level = 0; level < assets::LEVEL_COUNT; ++level) {
    for (const std::string_view name : {assets::entry_name(assets::LEVEL_SCRIPT_NAMES[level]),
                                        assets::entry_name(assets::LEVEL_STREAM_NAMES[level])}) {
      names.emplace_back(name);
      for (int variant = 1; variant <= 2; ++variant) names.push_back(death_scene_name(name, variant));
    }
  }
  std::erase_if(names, [](const std::string& name) { return !platform::parse_dos_name(name); });
  for (std::string& name : names) name = lower(std::move(name));
  // unique removes neighbours only, so the sort must come first. Duplicates can arise because a
  // raised digit may give another level's name. data_argument.cpp also relies on this order for
  // its binary search.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

std::uint64_t data_set_digest(platform::Drive& drive) {
  Fnv1a hash;
  add_drive_files(hash, drive, data_set_file_names(), "");
  return hash.value();
}

std::uint64_t floppy_set_digest(std::span<const std::filesystem::path> disks) {
  Fnv1a hash;
  for (const std::filesystem::path& disk : disks) {
    std::filesystem::path named = disk;
    // With a trailing slash filename() is empty; the parent path drops the slash, so both
    // spellings of a folder give one digest.
    if (named.filename().empty()) named = named.parent_path();  // "disk03/"
    hash.add(named.filename().string());
    std::error_code ec;
    if (std::filesystem::is_directory(disk, ec)) {
      // Stands where an image has its zero byte, which keeps a folder and an image of the same
      // name apart.
      hash.add_byte('/');
      platform::HostFolderDrive folder(disk);
      std::vector<std::string> names;
      for (const std::string& name : folder.file_names()) names.push_back(lower(name));
      std::sort(names.begin(), names.end());
      hash.add_u64(names.size());
      add_drive_files(hash, folder, names, disk.string() + ": ");
    } else {
      hash.add_byte(0);
      add_image_file(hash, disk);
    }
  }
  return hash.value();
}

std::uint64_t floppy_set_digest(std::span<const platform::MemoryFile> images) {
  Fnv1a hash;
  for (const platform::MemoryFile& image : images) {
    // Must feed the same sequence as the image branch of the overload above. No directory is
    // stripped here, so `image.name` has to be a base name already for the digests to agree.
    hash.add(image.name);
    hash.add_byte(0);
    hash.add_u64(image.bytes.size());
    hash.add(image.bytes);
  }
  return hash.value();
}

std::string format_digest(std::uint64_t digest) {
  // Room for 16 digits and the terminating zero. Leading zeros are kept: 0x2a gives
  // "000000000000002a".
  std::array<char, 17> text{};
  std::snprintf(text.data(), text.size(), "%016llx", static_cast<unsigned long long>(digest));
  return text.data();
}

}  // namespace flipbook::common
