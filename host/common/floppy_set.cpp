/*
 * Turns the paths a player names into a numbered set of disks, checks that set against the list
 * from floppy_files, and serves it as drive A: of a running game. A disk's number is its place in
 * the list, counted from 1: resolve_floppy_disks settles the order and load adds the disks to the
 * changer in it. Changes by hand and changes answering a prompt both go through put_in, which also
 * writes the trace. Until attach has set game_, changes leave no trace and prompted_disk gives 0.
 */
#include "common/floppy_set.h"

#include <algorithm>

#include "common/floppy_layout.h"
#include "game/game.h"
#include "platform/fat_image_drive.h"

namespace flipbook::common {

namespace {

// Changes ASCII letters only, so that the comparison of file names does not depend on the locale.
std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// A folder that cannot be opened gives an empty iteration through `ec`, so the answer is then
// false and not an exception.
bool has_label_file(const std::filesystem::path& folder) {
  std::error_code ec;
  for (const auto& item : std::filesystem::directory_iterator(folder, ec)) {
    if (upper(item.path().filename().string()) == platform::FolderDisk::LABEL_FILE && item.is_regular_file(ec)) {
      return true;
    }
  }
  return false;
}

// Goes by the extension alone; the contents are first looked at when load opens the image.
bool is_image_name(const std::filesystem::path& path) {
  const std::string extension = upper(path.extension().string());
  return extension == ".IMG" || extension == ".IMA";
}

// All the disks of a set seen as one drive: a name opens on the first disk
// that has it. check_data_set reads the set through it.
class WholeSetDrive final : public platform::Drive {
 public:
  explicit WholeSetDrive(const platform::DiskChanger& changer) : changer_(changer) {}

  OpenResult open(const platform::DosName& name) override {
    for (int d = 1; d <= changer_.disk_count(); ++d) {
      auto r = changer_.disk(d)->open(name);
      if (r.error == platform::DosError::file_not_found) continue;
      // An error other than a missing file ends the search, so that a disk that cannot be read is
      // not taken for one that lacks the file.
      if (r.error != platform::DosError::none) return r;
      // The disk number goes into the upper 16 bits of the handle, above the disk's own: handle 5
      // on disk 3 becomes 0x30005. read takes the two apart again, which needs each disk's handles
      // to stay below 0x10000.
      r.file = (static_cast<std::uint32_t>(d) << 16) | r.file;
      return r;
    }
    return {platform::DosError::file_not_found, 0, 0};
  }
  ReadResult read(std::uint32_t file, std::uint32_t offset, std::span<std::uint8_t> out) override {
    platform::Drive* disk = changer_.disk(static_cast<int>(file >> 16));
    if (disk == nullptr) return {platform::DosError::invalid_handle, 0};
    return disk->read(file & 0xFFFF, offset, out);
  }
  // The set as a whole has no label of its own, so this reports success with no label.
  LabelResult volume_label() override { return {platform::DosError::none, std::nullopt}; }

 private:
  const platform::DiskChanger& changer_;
};

// A name that parse_dos_name refuses counts as absent.
bool disk_has(platform::Drive& disk, const std::string& name) {
  auto parsed = platform::parse_dos_name(name);
  return parsed && disk.open(*parsed).error == platform::DosError::none;
}

}  // namespace

// Paths keep the order they were given in; only the disks found inside one folder are sorted among
// themselves. The result is the order load expects, with the first entry as disk 1.
std::vector<std::filesystem::path> resolve_floppy_disks(std::span<const std::filesystem::path> given) {
  std::vector<std::filesystem::path> disks;
  for (const auto& path : given) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) {
      disks.push_back(path);
      continue;
    }
    if (!std::filesystem::is_directory(path, ec)) throw FloppySetError(path.string() + ": no such file or folder");
    // This test comes before the search for images, so a folder with a LABEL file is one disk even
    // if image files lie in it.
    if (has_label_file(path)) {
      disks.push_back(path);
      continue;
    }
    std::vector<std::filesystem::path> found;
    for (const auto& item : std::filesystem::directory_iterator(path, ec)) {
      std::error_code item_ec;
      if (item.is_regular_file(item_ec) && is_image_name(item.path())) {
        found.push_back(item.path());
      } else if (item.is_directory(item_ec) && has_label_file(item.path())) {
        found.push_back(item.path());
      }
    }
    if (found.empty()) {
      throw FloppySetError(path.string() + ": holds no disk images (*.img) and no disk folders (with a LABEL file)");
    }
    // Directory iteration has no defined order, and the order here decides the disk numbers. Names
    // compare character by character: "disk02.img" comes before "disk10.img".
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.filename().string() < b.filename().string(); });
    disks.insert(disks.end(), found.begin(), found.end());
  }
  if (disks.size() > static_cast<std::size_t>(FLOPPY_SET_DISKS)) {
    throw FloppySetError(std::to_string(disks.size()) + " floppy disks given; a set has at most " +
                         std::to_string(FLOPPY_SET_DISKS));
  }
  return disks;
}

// Reports label problems first, then files on the wrong disk, then missing files; an empty result
// means that none was found.
std::vector<DataSetProblem> check_floppy_set(const platform::DiskChanger& changer) {
  std::vector<DataSetProblem> problems;
  for (int d = 1; d <= changer.disk_count(); ++d) {
    const std::string disk = "disk " + std::to_string(d);
    auto label = changer.disk(d)->volume_label();
    if (label.error != platform::DosError::none) {
      problems.push_back({disk, "cannot be read (a damaged image)"});
    } else if (!label.label) {
      problems.push_back({disk, "has no volume label; the game asks for it as " + floppy_disk_label(d)});
    } else if (label_disk_number(*label.label) != d) {
      problems.push_back({disk, "its label '" + platform::volume_label_text(*label.label) +
                                    "' does not carry its number in its 5th and 6th characters (as " +
                                    floppy_disk_label(d) + " does)"});
    }
  }
  const auto files = floppy_files();
  // A file the game looks for on one disk and finds only on another.
  for (const auto& file : files) {
    // `home` is null when the set has fewer disks than the file's number. The file is then still
    // looked for on the disks there are; one found nowhere is left to the data-set check below.
    platform::Drive* home = changer.disk(file.disk);
    if (home != nullptr && disk_has(*home, file.name)) continue;
    for (int d = 1; d <= changer.disk_count(); ++d) {
      if (d != file.disk && disk_has(*changer.disk(d), file.name)) {
        problems.push_back({file.name, "is on disk " + std::to_string(d) + ", but the game reads it from disk " +
                                           std::to_string(file.disk)});
        break;
      }
    }
  }
  // The part files of a split stream stand for the stream: the data-set
  // check reads the whole stream's name, which a floppy set never holds.
  WholeSetDrive whole(changer);
  for (auto& p : check_data_set(whole)) {
    bool split = false;
    for (const auto& file : files) {
      // True when the missing file is a stream stored as parts: for a source "r16.rlc" the entries
      // are named "r16.001" and so on, so name and source differ.
      split |= file.kind == FloppyFileKind::level_stream && file.source == p.file && file.name != file.source;
    }
    if (!split) {
      problems.push_back(p);
      continue;
    }
    // A missing part is reported by name.
    for (const auto& file : files) {
      if (file.source != p.file || file.name == file.source) continue;
      bool present = false;
      // A part on any disk counts as present here, because one on the wrong disk has already been
      // reported above.
      for (int d = 1; d <= changer.disk_count(); ++d) present |= disk_has(*changer.disk(d), file.name);
      if (!present) problems.push_back({file.name, "missing"});
    }
  }
  return problems;
}

std::unique_ptr<FloppySet> FloppySet::load(std::span<const std::filesystem::path> disks) {
  if (disks.empty()) throw FloppySetError("no floppy disks given");
  if (disks.size() > static_cast<std::size_t>(FLOPPY_SET_DISKS)) {
    throw FloppySetError(std::to_string(disks.size()) + " floppy disks given; a set has at most " +
                         std::to_string(FLOPPY_SET_DISKS));
  }
  auto set = std::make_unique<FloppySet>();
  for (const auto& path : disks) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
      auto folder = std::make_unique<platform::FolderDisk>(path);
      if (!folder->exists()) throw FloppySetError(path.string() + ": cannot be read");
      set->changer_.add(std::move(folder));
    } else {
      std::string error;
      auto image = platform::FatImageDrive::from_file(path, error);
      if (!image) throw FloppySetError(error);
      set->changer_.add(std::move(image));
    }
    // Added in step with the changer, so that paths_[0] belongs to disk 1, paths_[1] to disk 2 and
    // so on.
    set->paths_.push_back(path);
  }
  return set;
}

void FloppySet::attach(platform::Pc& pc, game::Game& game) {
  // The set keeps a pointer to the game, and the game and `pc` keep pointers to the set and its
  // drive, so they must stay alive as long as these are used.
  game_ = &game;
  pc.set_drive(0, &changer_.drive());
  pc.set_current_drive(0);
  game.floppy.prompt_listener = this;
  // Goes to the changer directly and not through put_in, so the disk present at the start leaves
  // no line in the trace.
  changer_.insert(1);
}

void FloppySet::put_in(int disk, bool automatic) {
  // A disk the set lacks empties the drive, as if the old disk had been taken out first. The trace
  // still names the number asked for.
  if (!changer_.insert(disk)) changer_.eject();
  if (game_ != nullptr) game::trace_event(*game_, "insert disk=%d auto=%d", disk, automatic ? 1 : 0);
}

void FloppySet::insert(int disk) { put_in(disk, false); }

void FloppySet::eject() {
  changer_.eject();
  if (game_ != nullptr) game::trace_event(*game_, "eject");
}

void FloppySet::on_disk_prompt(std::uint8_t disk) {
  // A prompt for the disk already in the drive changes nothing and writes no trace line; one for a
  // disk beyond the set leaves the present disk in place.
  if (!auto_swap || disk < 1 || disk > changer_.disk_count() || changer_.inserted() == disk) return;
  put_in(disk, true);
}

int FloppySet::prompted_disk() const { return game_ == nullptr ? 0 : assets::prompted_disk(game_->floppy); }

}  // namespace flipbook::common
