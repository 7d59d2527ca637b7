// Drive C: as a folder of the host, seen the way DOS would see it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/drive.h"

namespace flipbook::platform {

// What a host folder holds under one name.
enum class HostEntryKind : std::uint8_t {
  file,         // a regular file, or a link to one inside the folder
  folder,       // a subfolder, or a link to one inside the folder
  link_out,     // a link to something outside the folder
  broken_link,  // a link to nothing
  fifo,
  device,
  socket,
  other,
};

struct HostEntry {
  std::string name;  // the host name's bytes
  HostEntryKind kind = HostEntryKind::file;
  std::uint64_t size = 0;  // a file's size in bytes
};

// The host side of a folder drive: the folder's listing and the reading of
// its files. The drive of a path uses the host's file system (open_host_folder);
// tests and fuzz targets give folders held in memory.
class HostFolder {
 public:
  virtual ~HostFolder() = default;

  enum class State : std::uint8_t { listed, missing, not_a_folder, unreadable };
  struct Listing {
    State state = State::listed;
    std::string error;  // for `unreadable`: the host's words, "Permission denied";
                        // for `not_a_folder`: what it is when no file, "a FIFO"
    // Only the entries whose names can be exact 8.3 names need be given.
    std::vector<HostEntry> entries;
  };
  virtual Listing list() = 0;

  // Opens entry `index` of the listing for reading; it stays open as long as
  // the folder. Empty, or the host's words for why it cannot be opened.
  virtual std::string open(std::size_t index) = 0;
  // Reads up to out.size() bytes of an open entry at `offset`: the count
  // read (fewer at the end of the file), or nothing when the host fails.
  virtual std::optional<std::size_t> read(std::size_t index, std::uint64_t offset, std::span<std::uint8_t> out) = 0;
};

// A folder of the host's file system.
std::unique_ptr<HostFolder> open_host_folder(const std::filesystem::path& folder);

// A flat folder of files, read only. Only files whose host names are valid
// 8.3 DOS names are visible, matched without regard to case ("r16.RLC" opens
// "R16.rlc"). Nothing outside the folder is reachable: names with paths or
// drives never parse, and subfolders, links that lead out of the folder or
// to nothing, FIFOs and devices are not files to DOS (an open of their name
// finds no file; describe() says what they are). A file larger than a DOS
// file can be (MAX_DOS_FILE_BYTES) is refused: its open is denied.
//
// The folder is listed when the drive is made: names, kinds and sizes, and
// nothing of any file is read. A file is opened on the host the first time
// DOS opens it and read at each DOS read, so the drive holds no file's bytes
// and a file the game never opens is never read. The size DOS sees is the
// size listed.
class HostFolderDrive final : public Drive {
 public:
  explicit HostFolderDrive(const std::filesystem::path& folder);
  explicit HostFolderDrive(std::unique_ptr<HostFolder> folder, std::filesystem::path name = {});

  OpenResult open(const DosName& name) override;
  ReadResult read(std::uint32_t file, std::uint32_t offset, std::span<std::uint8_t> out) override;
  LabelResult volume_label() override { return {DosError::none, std::nullopt}; }
  // "does not exist", "is a file, not a folder", "is not a folder (a FIFO)",
  // "cannot read the folder: Permission denied".
  std::string trouble() const override;
  NameReport describe(const DosName& name) override;

  // The visible files, for diagnostics ("R04.GCL", ...).
  std::vector<std::string> file_names() const;
  const std::filesystem::path& folder() const { return folder_; }
  // The folder was listed (it exists, is a folder and can be read).
  bool exists() const { return state_ == HostFolder::State::listed; }

 private:
  struct Entry {
    DosName name{};
    std::size_t host = 0;  // the listing's entry the name opens
    bool visible = false;  // a file DOS can open (possibly refused as too large)
    bool too_large = false;
    bool opened = false;
    std::uint32_t size = 0;
    std::string trouble;                 // why it is no file, or cannot be opened
    std::vector<std::size_t> same_name;  // the listing's files of this DOS name, `host` first
  };
  Entry* find(const DosName& name);

  std::unique_ptr<HostFolder> host_;
  std::filesystem::path folder_;
  HostFolder::State state_ = HostFolder::State::listed;
  std::string error_;
  std::vector<HostEntry> listing_;
  std::vector<Entry> entries_;  // in DOS-name order
};

}  // namespace flipbook::platform
