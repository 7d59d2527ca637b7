// Playing from a set of floppy disks: the options that name the disks, the
// changer that holds them with drive A: as the current drive, the automatic
// changer that puts in the disk a prompt asks for, and the check of a set
// before the game starts. Both hosts use it.
#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "assets/floppy.h"
#include "common/data_set_check.h"
#include "platform/floppy_drive.h"

namespace flipbook::game {
struct Game;
}

namespace flipbook::common {

// A problem with the floppy options or the disks they name; the message
// names the file.
struct FloppySetError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The floppy options of a command line: --floppy's words, --no-auto-swap.
struct FloppyOptions {
  std::vector<std::filesystem::path> disks;  // as given: images, disk folders, folders of them
  bool auto_swap = true;
};

// The disks in disk order: an image file or a folder with a LABEL file is
// one disk; any other folder gives its image files (".img", ".ima", any
// case) and its subfolders with a LABEL file, in name order. At most 13.
std::vector<std::filesystem::path> resolve_floppy_disks(std::span<const std::filesystem::path> given);

// Problems with a set, as the game would meet them: a disk whose label does
// not carry its number, a file the game reads from one disk lying on
// another, and what check_data_set finds missing across all the disks.
std::vector<DataSetProblem> check_floppy_set(const platform::DiskChanger& changer);

// The disks of a set in a changer, drive A: of one game.
class FloppySet final : public assets::DiskPromptListener {
 public:
  // Reads the disks (each an image file or a disk folder).
  static std::unique_ptr<FloppySet> load(std::span<const std::filesystem::path> disks);

  // Drive A: of `pc` becomes this set's drive and the current drive, with
  // disk 1 in it; the game's prompts are told to this set. Before the
  // program starts.
  void attach(platform::Pc& pc, game::Game& game);

  // The player, or an input log, changes the disk. An insert of a disk the
  // set lacks leaves the drive empty. Both are written to the game's trace
  // ("insert disk=N auto=0", "eject").
  void insert(int disk);
  void eject();

  // Puts the disk a prompt asks for into the drive, when on.
  bool auto_swap = true;
  void on_disk_prompt(std::uint8_t disk) override;

  // The disk a prompt on screen asks for, 0 when none.
  int prompted_disk() const;
  // The disk in the drive, 0 when it is empty.
  int inserted() const { return changer_.inserted(); }
  int disk_count() const { return changer_.disk_count(); }
  const platform::DiskChanger& changer() const { return changer_; }
  const std::vector<std::filesystem::path>& paths() const { return paths_; }

 private:
  void put_in(int disk, bool automatic);

  platform::DiskChanger changer_;
  std::vector<std::filesystem::path> paths_;
  game::Game* game_ = nullptr;
};

}  // namespace flipbook::common
