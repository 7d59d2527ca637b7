// Drive A: as a floppy drive: one disk at a time, or none, changed by the
// host through a disk changer that holds the disks of a set.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drive.h"
#include "platform/host_folder_drive.h"

namespace flipbook::platform {

// A floppy drive. With no disk in it, every call fails with
// DosError::not_ready, which DOS hands to the critical-error handler.
//
// disk_generation() names the disk in the drive (0 for none). A file opened
// on a disk can be read again once that same disk is back in the drive, as
// DOS does when it finds the disk it expects; with any other disk, or none,
// its reads fail as not ready.
class FloppyDrive final : public Drive {
 public:
  // Puts `disk` into the drive (the drive does not own it), taking out the
  // one there. `medium` names the disk for disk_generation(): the same disk
  // must always get the same name, from 1 up.
  void insert(Drive& disk, std::uint32_t medium);
  void eject();
  bool empty() const { return disk_ == nullptr; }
  std::uint32_t medium() const { return medium_; }

  OpenResult open(const DosName& name) override;
  ReadResult read(std::uint32_t file, std::uint32_t offset, std::span<std::uint8_t> out) override;
  LabelResult volume_label() override;
  std::uint32_t disk_generation() const override { return medium_; }
  std::string trouble() const override { return disk_ == nullptr ? "no disk in the drive" : disk_->trouble(); }
  NameReport describe(const DosName& name) override { return disk_ == nullptr ? NameReport{} : disk_->describe(name); }

 private:
  Drive* disk_ = nullptr;
  std::uint32_t medium_ = 0;
};

// A host folder as a floppy disk: its files as HostFolderDrive shows them,
// and a volume label.
class FolderDisk final : public Drive {
 public:
  // The name of the file in the folder that gives its label, when no label
  // is given: its first line. The disk does not show that file.
  static constexpr std::string_view LABEL_FILE = "LABEL";

  // `label`: the disk's label; nothing to take it from the folder's LABEL
  // file (no label when there is none). A label is cut to 11 characters and
  // folded to upper case, as DOS stores it; an empty one is no label.
  explicit FolderDisk(const std::filesystem::path& folder, std::optional<std::string> label = std::nullopt);

  OpenResult open(const DosName& name) override;
  ReadResult read(std::uint32_t file, std::uint32_t offset, std::span<std::uint8_t> out) override {
    return files_.read(file, offset, out);
  }
  LabelResult volume_label() override { return {DosError::none, label_}; }
  std::string trouble() const override { return files_.trouble(); }
  NameReport describe(const DosName& name) override { return files_.describe(name); }

  bool exists() const { return files_.exists(); }
  const std::optional<DosName>& label() const { return label_; }

 private:
  HostFolderDrive files_;
  std::optional<DosName> label_;
};

// A label as DOS stores it: up to 11 characters, upper case, space padded.
// Nothing for an empty label.
std::optional<DosName> make_volume_label(std::string_view text);
// A stored label as text, without the padding: "DISK13".
std::string volume_label_text(const DosName& label);

// The disks of a set and the drive they go into, one at a time.
class DiskChanger {
 public:
  // Adds a disk at the end of the set; gives its number, 1 for the first.
  int add(std::unique_ptr<Drive> disk);
  int disk_count() const { return static_cast<int>(disks_.size()); }
  // Disk `number` (1 for the first), or nothing when the set has no such disk.
  Drive* disk(int number) const;

  // Puts disk `number` into the drive, taking out the one there. False, and
  // the drive as it was, when the set has no such disk.
  bool insert(int number);
  void eject();
  // The number of the disk in the drive, 0 when the drive is empty.
  int inserted() const { return inserted_; }

  FloppyDrive& drive() { return drive_; }

 private:
  std::vector<std::unique_ptr<Drive>> disks_;
  FloppyDrive drive_;
  int inserted_ = 0;
};

}  // namespace flipbook::platform
