// A game in a zip archive (or in files a host was handed, as a browser hands
// over a folder): the files of a data set, which become drive C: (a drive in
// memory, as the built-in demo game is), or floppy images, which become a
// floppy set in drive A:.
//
// The archive holds its files at its root or inside one folder at its root
// (as "Compress" and "Send to zip" make it of a folder; a "__MACOSX" folder
// beside it is passed over). There its files are seen as the folder drive
// sees a folder: only names that are exact 8.3 names, matched without regard
// to case (of two that differ only in case the first in byte order wins);
// deeper folders are not looked into. It is a floppy set when it holds disk
// images (".img" or ".ima", in any case) and no scene script (".gcl") or
// animation stream (".rlc"): the images are the disks in name order, disk 1
// first, as --floppy takes a folder of them.
//
// Only the files taken are inflated, each up to what the game can read of
// it: a data file up to MAX_ZIP_DATA_FILE_BYTES, a floppy image up to
// MAX_FLOPPY_IMAGE_BYTES, and MAX_ZIP_DATA_SET_BYTES in all.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "common/zip_archive.h"
#include "platform/memory_drive.h"

namespace flipbook::common {

// A data file: far more than the longest animation stream of the original
// game (about 720 KB).
inline constexpr std::uint64_t MAX_ZIP_DATA_FILE_BYTES = 64ULL << 20;
// All the files taken: as much as the folder drive reads into memory.
inline constexpr std::uint64_t MAX_ZIP_DATA_SET_BYTES = 256ULL << 20;
// An archive file, read whole into memory.
inline constexpr std::uint64_t MAX_ZIP_ARCHIVE_BYTES = 512ULL << 20;

struct GameFile {
  std::string name;  // the file's name, without its folder: "r04.gcl", "disk01.img"
  std::vector<std::uint8_t> bytes;
};

struct GameFiles {
  enum class Kind : std::uint8_t { data_set, floppy_images };
  Kind kind = Kind::data_set;
  std::string folder;           // the folder the files were taken from ("game/"), or "" for the root
  std::vector<GameFile> files;  // data_set: the files drive C: shows; floppy_images: the disks in order

  // The data set's files as a MemoryDrive takes them; they point into
  // `files`, which must outlive them.
  std::vector<platform::MemoryFile> memory_files() const;
};

// What the archive holds for a game. Throws GameFilesError (a ZipError for
// what ZipArchive refuses or cannot extract), naming the archive: an archive
// whose files lie in several folders and not at its root, too many disks,
// or more bytes than the limits above.
GameFiles read_zip_game(std::span<const std::uint8_t> archive, const std::string& archive_name);

// The same choice among files a host was handed with their paths: a folder
// the user chose in a browser ("game/r04.gcl", ...), or files chosen one by
// one (floppy images, say). Each file's name is its path, '/' between
// folders. Throws GameFilesError, naming `source_name`.
GameFiles choose_given_files(std::span<const platform::MemoryFile> files, const std::string& source_name);

// A file read whole, up to MAX_ZIP_ARCHIVE_BYTES (ZipError, naming it, when
// it cannot be read or is larger).
std::vector<std::uint8_t> read_zip_archive_file(const std::filesystem::path& path);

// Whether a file starts as a zip archive does: "PK" and the signature of a
// local header, or of the end record of an empty archive.
bool looks_like_zip_archive(std::span<const std::uint8_t> first_bytes);
bool is_zip_archive_file(const std::filesystem::path& path);

}  // namespace flipbook::common
