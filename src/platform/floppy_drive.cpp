/*
 * Puts changeable disks behind one drive. FloppyDrive passes its calls to the inserted Drive, or
 * answers not_ready when there is none; FolderDisk adds a volume label to a host folder;
 * DiskChanger owns the disks and lends one at a time to its drive. The drive keeps a bare pointer,
 * so a disk must outlive its stay there. Changes made through DiskChanger keep inserted_ in step
 * with the drive.
 */
#include "platform/floppy_drive.h"

#include <cstdio>

namespace flipbook::platform {

void FloppyDrive::insert(Drive& disk, std::uint32_t medium) {
  disk_ = &disk;
  medium_ = medium;
}

void FloppyDrive::eject() {
  disk_ = nullptr;
  medium_ = 0;
}

Drive::OpenResult FloppyDrive::open(const DosName& name) {
  if (disk_ == nullptr) return {DosError::not_ready, 0, 0};
  return disk_->open(name);
}

Drive::ReadResult FloppyDrive::read(std::uint32_t file, std::uint32_t offset, std::span<std::uint8_t> out) {
  if (disk_ == nullptr) return {DosError::not_ready, 0};
  return disk_->read(file, offset, out);
}

Drive::LabelResult FloppyDrive::volume_label() {
  if (disk_ == nullptr) return {DosError::not_ready, std::nullopt};
  return disk_->volume_label();
}

std::optional<DosName> make_volume_label(std::string_view text) {
  DosName label;
  // Filled with spaces first, so a short text needs no padding later: "Disk 1" becomes "DISK 1"
  // and five spaces.
  label.fill(' ');
  std::size_t n = 0;
  for (char c : text) {
    if (n == label.size()) break;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    label[n++] = c;
  }
  // Trailing spaces are padding; a label of nothing but spaces is none.
  while (n > 0 && label[n - 1] == ' ') --n;
  if (n == 0) return std::nullopt;
  return label;
}

std::string volume_label_text(const DosName& label) {
  std::string text(label.begin(), label.end());
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

namespace {

// The first line of the folder's LABEL file (any case), without its line end.
std::optional<std::string> read_label_file(const std::filesystem::path& folder) {
  std::error_code ec;
  for (const auto& item : std::filesystem::directory_iterator(folder, ec)) {
    std::string name = item.path().filename().string();
    for (char& c : name) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    if (name != FolderDisk::LABEL_FILE || !item.is_regular_file(ec)) continue;
    std::FILE* file = std::fopen(item.path().c_str(), "rb");
    if (file == nullptr) return std::nullopt;
    std::string text;
    // Stops at either kind of line end or after 64 characters, more than the 11 a label keeps.
    for (int c = std::fgetc(file); c != EOF && c != '\n' && c != '\r' && text.size() < 64; c = std::fgetc(file)) {
      text.push_back(static_cast<char>(c));
    }
    std::fclose(file);
    return text;
  }
  return std::nullopt;
}

}  // namespace

FolderDisk::FolderDisk(const std::filesystem::path& folder, std::optional<std::string> label) : files_(folder) {
  // A label given by the caller wins even when it is empty; the file is read only when none was
  // given.
  if (!label) label = read_label_file(folder);
  if (label) label_ = make_volume_label(*label);
}

Drive::OpenResult FolderDisk::open(const DosName& name) {
  static const DosName label_file = *parse_dos_name(LABEL_FILE);
  if (name == label_file) return {DosError::file_not_found, 0, 0};
  return files_.open(name);
}

int DiskChanger::add(std::unique_ptr<Drive> disk) {
  disks_.push_back(std::move(disk));
  return static_cast<int>(disks_.size());
}

Drive* DiskChanger::disk(int number) const {
  if (number < 1 || number > disk_count()) return nullptr;
  return disks_[static_cast<std::size_t>(number - 1)].get();
}

bool DiskChanger::insert(int number) {
  Drive* d = disk(number);
  if (d == nullptr) return false;
  // The disk's number doubles as its medium, so a disk put back gets the same disk_generation() as
  // before, and 0 stays free for an empty drive.
  drive_.insert(*d, static_cast<std::uint32_t>(number));
  inserted_ = number;
  return true;
}

void DiskChanger::eject() {
  drive_.eject();
  inserted_ = 0;
}

}  // namespace flipbook::platform
