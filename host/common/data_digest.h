// The data digest: one 64-bit number that names the data a game was played
// on, so that a recording can tell whether it is replayed on the same data.
//
// It is FNV-1a 64 (offset basis cbf29ce484222325, prime 100000001b3) over a
// sequence of files, each as its name's bytes, one zero byte, its size in 8
// bytes (least significant first), then its bytes:
//
// - a data set on drive C: (a folder, or files in memory such as the
//   built-in demo game): of the names the game can ask drive C: for
//   (data_set_file_names), those the drive holds, in that order, each under
//   that name. The drive matches names as DOS does (without regard to case),
//   so the built-in demo game and the same files in a folder have the same
//   digest, and files the game never reads do not change it;
// - a floppy set: each disk in disk order. An image file counts as its base
//   name and its bytes. A disk folder counts as its base name, one '/' byte,
//   the number of its files in 8 bytes, then each file it shows as a disk
//   (8.3 names, LABEL among them) in name order, named in lower case.
//
// Files are read in pieces, never whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drive.h"
#include "platform/memory_drive.h"

namespace flipbook::common {

// A file that cannot be read while its digest is taken; the message names it.
struct DataDigestError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Every name the game can open on drive C:, in lower case and in byte
// order: the fixed files, and each level's script and stream with those of
// its first and second death scene (names no DOS file can have left out).
std::vector<std::string> data_set_file_names();

std::uint64_t data_set_digest(platform::Drive& drive);
std::uint64_t floppy_set_digest(std::span<const std::filesystem::path> disks);
// Images in memory (a zip archive's), each as an image file of its name: the
// same digest as the same images in files.
std::uint64_t floppy_set_digest(std::span<const platform::MemoryFile> images);

// 16 lower-case hex digits.
std::string format_digest(std::uint64_t digest);

}  // namespace flipbook::common
