// What the floppy tests share: the small test data set with streams long
// enough for the disk tables' part offsets and short enough for the disks,
// its floppy set, and mtools.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/mini_data.h"

namespace flipbook::test {

// The small data set's options for a floppy set: per level as many pictures
// as its disks allow (r12 shares disk 3 with r16's first part), the split
// levels r16, r20, r28, r40 and r44 past their last part offsets.
MiniDataOptions floppy_mini_options();

// The last level's stream has 23 pictures (728,756 bytes: its third part
// starts at 724,992, inside picture 22). Its script shows them all, and
// after picture 7 (read from the second part) loops back once to picture 5,
// in the first part.
inline constexpr int LAST_LEVEL_PICTURES = 23;
std::string last_level_script();

// Writes the data set of `options` into dir/data and its floppy set into
// dir/disks; gives the thirteen images in disk order.
std::vector<std::filesystem::path> write_floppy_set(const std::filesystem::path& dir,
                                                    const MiniDataOptions& options = floppy_mini_options());

// A fresh folder for the running test: "floppy-<suite>-<test>".
std::filesystem::path test_scratch_dir();

// Fails the calling test with a clear message when mtools is not installed.
void require_mtools();
// Runs an mtools command line ("mdir -i IMG ::"), failing the test when it
// fails; gives its output.
std::string mtools(const std::string& command);
// A path quoted for the shell.
std::string quoted(const std::filesystem::path& path);

// Runs a shell command; gives its exit status and puts its standard output
// (and standard error) into `output`.
int run_command(const std::string& command, std::string& output);

// The bytes of a file.
std::vector<std::uint8_t> file_bytes(const std::filesystem::path& path);

}  // namespace flipbook::test
