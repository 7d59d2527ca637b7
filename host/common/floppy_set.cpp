#include "common/floppy_set.h"

#include <algorithm>

#include "common/floppy_layout.h"
#include "common/message_text.h"
#include "game/game.h"
#include "platform/fat_image_drive.h"

namespace flipbook::common {

namespace {

namespace fs = std::filesystem;
using platform::with_thousands;

// The size of the disks the disk-set builder writes: 360 KB.
constexpr std::uint64_t SET_DISK_BYTES = 368'640;

std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

bool has_label_file(const fs::path& folder) {
  std::error_code ec;
  for (const auto& item : fs::directory_iterator(folder, ec)) {
    if (upper(item.path().filename().string()) == platform::FolderDisk::LABEL_FILE && item.is_regular_file(ec)) {
      return true;
    }
  }
  return false;
}

bool is_image_name(const fs::path& path) {
  const std::string extension = upper(path.extension().string());
  return extension == ".IMG" || extension == ".IMA";
}

// What a path that is neither a regular file nor a folder is, for messages:
// empty for a regular file or a folder.
std::string not_a_disk(const fs::path& path) {
  std::error_code ec;
  const auto status = fs::status(path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) return "cannot be read (" + ec.message() + ")";
  if (!fs::exists(status)) {
    return fs::is_symlink(fs::symlink_status(path, ec)) ? "a link to nothing" : "no such file or folder";
  }
  switch (status.type()) {
    case fs::file_type::regular:
    case fs::file_type::directory:
      return {};
    case fs::file_type::fifo:
      return "not a regular file (a FIFO)";
    case fs::file_type::block:
    case fs::file_type::character:
      return "not a regular file (a device)";
    case fs::file_type::socket:
      return "not a regular file (a socket)";
    default:
      return "not a regular file";
  }
}

[[noreturn]] void refuse(const fs::path& path, const std::string& problem) {
  throw FloppySetError(printable_path(path) + ": " + problem);
}

// All the disks of a set seen as one drive, for check_data_set. A file opens
// on the disk the game reads it from when it is there, else on the first
// disk that has it; a split level stream ("r16.rlc") opens as its part files
// one after the other, each from the disk it lies on, so that the check
// reads the stream across the parts as the stream loader does: a read ends
// at the end of a part, and the next read goes on in the next part.
class WholeSetDrive final : public platform::Drive {
 public:
  explicit WholeSetDrive(const platform::DiskChanger& changer) : changer_(changer), files_(floppy_files()) {}

  OpenResult open(const platform::DosName& name) override {
    const std::string text = lower_name(name);
    Opened opened{name, {}};
    std::uint32_t size = 0;
    bool split = false;
    for (const auto& f : files_) split |= f.source == text && f.name != f.source;
    for (const auto& f : files_) {
      const bool wanted = split ? f.source == text && f.name != f.source : f.name == text;
      if (!wanted) continue;
      Part part = open_on_disks(f.name, f.disk, name);
      if (part.error != platform::DosError::none) return {part.error, 0, 0};
      part.start = size;
      size += part.size;
      opened.parts.push_back(std::move(part));
      if (!split) break;
    }
    if (opened.parts.empty()) {
      // A name the disk tables do not list: the first disk that has it.
      Part part = open_on_disks(text, 0, name);
      if (part.error != platform::DosError::none) return {part.error, 0, 0};
      size = part.size;
      opened.parts.push_back(std::move(part));
    }
    opened_.push_back(std::move(opened));
    return {platform::DosError::none, static_cast<std::uint32_t>(opened_.size() - 1), size};
  }

  ReadResult read(std::uint32_t file, std::uint32_t offset, std::span<std::uint8_t> out) override {
    if (file >= opened_.size()) return {platform::DosError::invalid_handle, 0};
    const Opened& o = opened_[file];
    for (const Part& part : o.parts) {
      if (offset < part.start || offset - part.start >= part.size) continue;
      const std::uint32_t in_part = offset - part.start;
      const auto r = changer_.disk(part.disk)->read(part.file, in_part,
                                                    out.first(std::min<std::size_t>(out.size(), part.size - in_part)));
      if (r.error != platform::DosError::none) keep_trouble(o.name, part.disk, part.name, "cannot be read");
      return r;
    }
    return {platform::DosError::none, 0};
  }

  LabelResult volume_label() override { return {platform::DosError::none, std::nullopt}; }

  // Which part file on which disk failed, and why.
  NameReport describe(const platform::DosName& name) override {
    NameReport report;
    for (const auto& [asked, trouble] : troubles_) {
      if (asked == name) report.trouble = trouble;
    }
    return report;
  }

 private:
  struct Part {
    std::string name;  // on the disk: "r16.001"
    int disk = 0;
    platform::DosError error = platform::DosError::none;
    std::uint32_t file = 0;   // the disk's file
    std::uint32_t start = 0;  // the stream offset of its first byte
    std::uint32_t size = 0;
  };
  struct Opened {
    platform::DosName name{};
    std::vector<Part> parts;
  };

  static std::string lower_name(const platform::DosName& name) {
    std::string text = platform::format_dos_name(name).data();
    for (char& c : text) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
  }

  void keep_trouble(const platform::DosName& asked, int disk, const std::string& name, const std::string& failure) {
    std::string trouble;
    if (auto parsed = platform::parse_dos_name(name)) trouble = changer_.disk(disk)->describe(*parsed).trouble;
    troubles_.emplace_back(asked, name + " on disk " + std::to_string(disk) + " " +
                                      (trouble.empty() ? failure : "is damaged: " + trouble));
  }

  // Opens `name` on disk `home` when it is there, else on the first disk
  // that has it.
  Part open_on_disks(const std::string& name, int home, const platform::DosName& asked) {
    Part part{name, 0, platform::DosError::file_not_found, 0, 0, 0};
    auto parsed = platform::parse_dos_name(name);
    if (!parsed) return part;
    std::vector<int> order;
    if (home >= 1 && home <= changer_.disk_count()) order.push_back(home);
    for (int d = 1; d <= changer_.disk_count(); ++d) {
      if (d != home) order.push_back(d);
    }
    for (int d : order) {
      const auto r = changer_.disk(d)->open(*parsed);
      if (r.error == platform::DosError::file_not_found) continue;
      part.disk = d;
      part.error = r.error;
      part.file = r.file;
      part.size = r.size;
      if (r.error != platform::DosError::none) keep_trouble(asked, d, name, "cannot be opened");
      return part;
    }
    return part;
  }

  const platform::DiskChanger& changer_;
  std::vector<FloppyFile> files_;
  std::vector<Opened> opened_;
  std::vector<std::pair<platform::DosName, std::string>> troubles_;
};

bool disk_has(platform::Drive& disk, const std::string& name) {
  auto parsed = platform::parse_dos_name(name);
  return parsed && disk.open(*parsed).error == platform::DosError::none;
}

}  // namespace

std::vector<std::filesystem::path> resolve_floppy_disks(std::span<const std::filesystem::path> given) {
  std::vector<fs::path> disks;
  for (const auto& path : given) {
    std::error_code ec;
    if (const std::string problem = not_a_disk(path); !problem.empty()) refuse(path, problem);
    if (fs::is_regular_file(path, ec)) {
      disks.push_back(path);
      continue;
    }
    if (has_label_file(path)) {
      disks.push_back(path);
      continue;
    }
    std::vector<fs::path> found;
    fs::directory_iterator items(path, ec);
    if (ec) refuse(path, "cannot read the folder: " + ec.message());
    for (const auto& item : items) {
      std::error_code item_ec;
      if (is_image_name(item.path())) {
        // Something named like an image that is none is refused by name:
        // passing it over would give every later disk another number.
        if (const std::string problem = not_a_disk(item.path()); !problem.empty()) refuse(item.path(), problem);
        if (item.is_directory(item_ec) && !has_label_file(item.path())) {
          refuse(item.path(), "a folder with no LABEL file, named like a disk image");
        }
        found.push_back(item.path());
      } else if (item.is_directory(item_ec) && has_label_file(item.path())) {
        found.push_back(item.path());
      }
    }
    if (found.empty()) refuse(path, "holds no disk images (*.img) and no disk folders (with a LABEL file)");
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

namespace {

std::vector<DataSetProblem> floppy_set_problems(const platform::DiskChanger& changer, bool examine) {
  std::vector<DataSetProblem> problems;
  bool unreadable_disk = false;
  for (int d = 1; d <= changer.disk_count(); ++d) {
    const std::string disk = "disk " + std::to_string(d);
    if (std::string trouble = changer.disk(d)->trouble(); !trouble.empty()) {
      // One line for a disk that cannot be read at all, not one per file.
      problems.push_back({disk, "cannot be read: " + trouble, ProblemKind::unreadable});
      unreadable_disk = true;
      continue;
    }
    auto label = changer.disk(d)->volume_label();
    if (label.error != platform::DosError::none) {
      problems.push_back({disk, "cannot be read (a damaged image)", ProblemKind::unreadable});
      unreadable_disk = true;
    } else if (!label.label) {
      problems.push_back(
          {disk, "has no volume label; the game asks for it as " + floppy_disk_label(d), ProblemKind::unplayable});
    } else if (label_disk_number(*label.label) != d) {
      problems.push_back({disk,
                          "its label '" + printable(platform::volume_label_text(*label.label)) +
                              "' does not carry its number in its 5th and 6th characters (as " + floppy_disk_label(d) +
                              " does)",
                          ProblemKind::unplayable});
    }
  }
  if (unreadable_disk) return problems;
  const auto files = floppy_files();
  // A file the game looks for on one disk and finds only on another.
  for (const auto& file : files) {
    platform::Drive* home = changer.disk(file.disk);
    if (home != nullptr && disk_has(*home, file.name)) continue;
    for (int d = 1; d <= changer.disk_count(); ++d) {
      if (d != file.disk && disk_has(*changer.disk(d), file.name)) {
        problems.push_back(
            {file.name,
             "is on disk " + std::to_string(d) + ", but the game reads it from disk " + std::to_string(file.disk),
             ProblemKind::missing});
        break;
      }
    }
  }
  // The part files of a split stream stand for the stream: the data-set
  // check reads the whole stream's name, which the whole-set drive gives as
  // its parts one after the other. The game moves to the next part where a
  // part file ends and seeks by the disk tables' offsets: a part whose size
  // is not its share of the stream is damaged.
  WholeSetDrive whole(changer);
  DataSetLayout layout;
  layout.parts = [&files, &changer](std::string_view stream) {
    std::vector<StreamPart> parts;
    std::uint32_t start = 0;
    bool first = true;
    for (const auto& file : files) {
      if (file.source != stream || file.name == file.source) continue;
      if (!first) parts.push_back(StreamPart{start, file.name});
      first = false;
      auto parsed = platform::parse_dos_name(file.name);
      platform::Drive* disk = changer.disk(file.disk);
      if (parsed && disk != nullptr) start += disk->open(*parsed).size;
    }
    return parts;
  };
  if (examine) {
    for (const auto& file : files) {
      if (file.kind != FloppyFileKind::level_stream || file.name == file.source || !file.end) continue;
      platform::Drive* disk = changer.disk(file.disk);
      auto parsed = platform::parse_dos_name(file.name);
      if (disk == nullptr || !parsed) continue;
      const auto opened = disk->open(*parsed);
      const std::uint32_t share = *file.end - file.start;
      if (opened.error != platform::DosError::none || opened.size == share) continue;
      problems.push_back({file.name,
                          with_thousands(opened.size) + " bytes, but the disk tables give this part of " + file.source +
                              " " + with_thousands(share) + " bytes (stream offsets " + with_thousands(file.start) +
                              " to " + with_thousands(*file.end) + ")",
                          ProblemKind::damaged});
    }
  }
  const auto found = examine ? examine_data_set(whole, layout) : check_data_set(whole, layout);
  for (const auto& p : found) {
    bool split = false;
    for (const auto& file : files) {
      split |= file.kind == FloppyFileKind::level_stream && file.source == p.file && file.name != file.source;
    }
    if (!split || p.kind != ProblemKind::missing) {
      problems.push_back(p);
      continue;
    }
    // A missing part is reported by name.
    for (const auto& file : files) {
      if (file.source != p.file || file.name == file.source) continue;
      bool present = false;
      for (int d = 1; d <= changer.disk_count(); ++d) present |= disk_has(*changer.disk(d), file.name);
      if (!present) problems.push_back({file.name, "missing", ProblemKind::missing});
    }
  }
  return problems;
}

}  // namespace

std::vector<DataSetProblem> check_floppy_set(const platform::DiskChanger& changer) {
  return floppy_set_problems(changer, false);
}

std::vector<DataSetProblem> examine_floppy_set(const platform::DiskChanger& changer) {
  return floppy_set_problems(changer, true);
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
    if (const std::string problem = not_a_disk(path); !problem.empty()) refuse(path, problem);
    if (fs::is_directory(path, ec)) {
      auto folder = std::make_unique<platform::FolderDisk>(path);
      if (!folder->exists()) refuse(path, folder->trouble());
      set->changer_.add(std::move(folder));
    } else {
      std::string error;
      auto image = platform::FatImageDrive::from_file(path, error);
      if (!image) refuse(path, error);
      if (!image->readable()) {
        refuse(path, "not a FAT12 floppy image (" + with_thousands(fs::file_size(path, ec)) + " bytes, " +
                         image->trouble() + "; the disks of a set are " + with_thousands(SET_DISK_BYTES) +
                         "-byte 360 KB images, and any FAT12 image of up to " +
                         with_thousands(platform::MAX_FLOPPY_IMAGE_BYTES) + " bytes is read)");
      }
      set->changer_.add(std::move(image));
    }
    set->paths_.push_back(path);
  }
  return set;
}

std::unique_ptr<FloppySet> FloppySet::from_images(std::span<const platform::MemoryFile> images) {
  if (images.empty()) throw FloppySetError("no floppy disks given");
  auto set = std::make_unique<FloppySet>();
  for (const platform::MemoryFile& image : images) {
    set->changer_.add(
        std::make_unique<platform::FatImageDrive>(std::vector<std::uint8_t>(image.bytes.begin(), image.bytes.end())));
    set->paths_.emplace_back(image.name);
  }
  return set;
}

void FloppySet::attach(platform::Pc& pc, game::Game& game) {
  game_ = &game;
  pc.set_drive(0, &changer_.drive());
  pc.set_current_drive(0);
  game.floppy.prompt_listener = this;
  changer_.insert(1);
}

void FloppySet::put_in(int disk, bool automatic) {
  if (!changer_.insert(disk)) changer_.eject();
  if (game_ != nullptr) game::trace_event(*game_, "insert disk=%d auto=%d", disk, automatic ? 1 : 0);
}

void FloppySet::insert(int disk) { put_in(disk, false); }

void FloppySet::eject() {
  changer_.eject();
  if (game_ != nullptr) game::trace_event(*game_, "eject");
}

void FloppySet::on_disk_prompt(std::uint8_t disk) {
  if (!auto_swap || disk < 1 || disk > changer_.disk_count() || changer_.inserted() == disk) return;
  put_in(disk, true);
}

int FloppySet::prompted_disk() const { return game_ == nullptr ? 0 : assets::prompted_disk(game_->floppy); }

}  // namespace flipbook::common
