/*
 * Shows a host folder to DOS as a drive of 8.3 files. FileSystemFolder does the host side: list()
 * takes stock of the folder once and fills files_, after which open() and read() work by listing
 * index. HostFolderDrive's constructor sorts that listing into entries_, one per DOS name, and
 * settles which host file each name means. Its open() gives the entry's index as the handle, which
 * read() maps back to the host file. Failures leave their reason in the entry for describe(), or
 * in state_ and error_ for trouble().
 */
#include "platform/host_folder_drive.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace flipbook::platform {

namespace {

namespace fs = std::filesystem;

// The name as DOS would store it, when the host name is exactly a valid 8.3
// name (no cutting), regardless of case.
std::optional<DosName> exact_dos_name(const std::string& host_name) {
  auto parsed = parse_dos_name(host_name);
  if (!parsed) return std::nullopt;
  auto text = format_dos_name(*parsed);
  std::string upper = host_name;
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  // A name that parsing cut or changed does not come back the same from format_dos_name, and is
  // refused here.
  if (upper != text.data()) return std::nullopt;
  return parsed;
}

// Compares whole path components, so /data2 does not count as inside /data, as it would by string
// prefix. Both paths must be canonical, or a .. or a link could hide where p leads.
bool inside(const fs::path& root, const fs::path& p) {
  auto r = root.begin();
  auto q = p.begin();
  for (; r != root.end(); ++r, ++q) {
    if (q == p.end() || *q != *r) return false;
  }
  return true;
}

HostEntryKind kind_of(fs::file_type type) {
  switch (type) {
    case fs::file_type::regular:
      return HostEntryKind::file;
    case fs::file_type::directory:
      return HostEntryKind::folder;
    case fs::file_type::fifo:
      return HostEntryKind::fifo;
    case fs::file_type::block:
    case fs::file_type::character:
      return HostEntryKind::device;
    case fs::file_type::socket:
      return HostEntryKind::socket;
    default:
      return HostEntryKind::other;
  }
}

// What a host entry that is neither a file nor a folder is: "a FIFO".
std::string special_kind(HostEntryKind kind) {
  switch (kind) {
    case HostEntryKind::fifo:
      return "a FIFO";
    case HostEntryKind::device:
      return "a device";
    case HostEntryKind::socket:
      return "a socket";
    default:
      return "neither a file nor a folder";
  }
}

// What an entry that is no file is, for messages.
std::string what_it_is(HostEntryKind kind) {
  switch (kind) {
    case HostEntryKind::file:
      break;
    case HostEntryKind::folder:
      return "a folder, not a file";
    case HostEntryKind::link_out:
      return "a link out of the data folder";
    case HostEntryKind::broken_link:
      return "a link to nothing";
    case HostEntryKind::fifo:
    case HostEntryKind::device:
    case HostEntryKind::socket:
      return "not a regular file (" + special_kind(kind) + ")";
    case HostEntryKind::other:
      return "not a regular file";
  }
  return {};
}

// The host's file system. Files are opened with the C library, buffered,
// and read where DOS reads; a read that follows the one before needs no
// seek.
class FileSystemFolder final : public HostFolder {
 public:
  explicit FileSystemFolder(fs::path folder) : folder_(std::move(folder)) {}
  ~FileSystemFolder() override {
    for (auto& f : files_) {
      if (f.file != nullptr) std::fclose(f.file);
    }
  }
  // A copy would close the same streams a second time in its destructor.
  FileSystemFolder(const FileSystemFolder&) = delete;
  FileSystemFolder& operator=(const FileSystemFolder&) = delete;

  // Fills files_ alongside the listing, one for one, so an index into the listing also serves
  // open() and read(). It appends, so it is to be called once, before either of them.
  Listing list() override {
    Listing listing;
    std::error_code ec;
    const auto status = fs::status(folder_, ec);
    if (ec || !fs::exists(status)) {
      // A status of not found can come with or without an error code, and a path that runs through
      // a file (not_a_directory) counts as missing too. Other errors, such as lack of permission,
      // make the folder unreadable.
      const bool missing = !ec || ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory;
      listing.state = missing ? State::missing : State::unreadable;
      if (!missing) listing.error = ec.message();
      return listing;
    }
    if (!fs::is_directory(status)) {
      listing.state = State::not_a_folder;
      // A regular file needs no more words; anything else is named.
      if (!fs::is_regular_file(status)) listing.error = special_kind(kind_of(status.type()));
      return listing;
    }
    // Link targets are made canonical below, so the root must be as well for inside() to compare
    // them.
    const fs::path root = fs::canonical(folder_, ec);
    fs::directory_iterator items(root, ec);
    if (ec) {
      listing.state = State::unreadable;
      listing.error = ec.message();
      return listing;
    }
    // increment() reports a failure in ec instead of throwing, and the iterator then becomes the
    // end iterator. The loop thus ends as if complete; the test of ec after it tells the two
    // apart.
    for (auto item = fs::begin(items); item != fs::end(items); item.increment(ec)) {
      if (ec) break;
      std::string name = item->path().filename().string();
      // Only exact 8.3 names can be seen by DOS: nothing else is looked at.
      if (!exact_dos_name(name)) continue;
      HostEntry entry{std::move(name), HostEntryKind::file, 0};
      std::error_code item_ec;
      fs::path target = item->path();
      if (fs::is_symlink(item->symlink_status(item_ec))) {
        // A link is followed to its final target. One that ends elsewhere inside the root, even in
        // a subfolder, can still be a file; one that leaves the root is listed as link_out.
        target = fs::canonical(item->path(), item_ec);
        if (item_ec) {
          entry.kind = HostEntryKind::broken_link;
        } else if (!inside(root, target)) {
          entry.kind = HostEntryKind::link_out;
        }
      }
      if (entry.kind == HostEntryKind::file) {
        entry.kind = kind_of(fs::status(target, item_ec).type());
        if (item_ec) entry.kind = HostEntryKind::broken_link;
      }
      if (entry.kind == HostEntryKind::file) {
        entry.size = fs::file_size(target, item_ec);
        if (item_ec) entry.kind = HostEntryKind::other;
      }
      listing.entries.push_back(std::move(entry));
      files_.push_back(File{target, nullptr, 0});
    }
    if (ec) {
      // A partial listing would make files seem absent, so none of it is kept.
      listing.state = State::unreadable;
      listing.error = ec.message();
      listing.entries.clear();
      files_.clear();
    }
    return listing;
  }

  std::string open(std::size_t index) override {
    if (index >= files_.size()) return "no such entry";
    File& f = files_[index];
    if (f.file != nullptr) return {};
    f.file = std::fopen(f.path.c_str(), "rb");
    if (f.file == nullptr) {
      // Saved first, as later library calls may change errno.
      const int error = errno;
      return error == EACCES || error == EPERM ? "permission denied" : std::string(std::strerror(error));
    }
    f.position = 0;
    return {};
  }

  std::optional<std::size_t> read(std::size_t index, std::uint64_t offset, std::span<std::uint8_t> out) override {
    if (index >= files_.size() || files_[index].file == nullptr) return std::nullopt;
    File& f = files_[index];
    // position follows the stream, so a read at 512 after one of 512 bytes at 0 goes on without a
    // seek.
    if (offset != f.position) {
      if (offset > static_cast<std::uint64_t>(MAX_DOS_FILE_BYTES) ||
          std::fseek(f.file, static_cast<long>(offset), SEEK_SET) != 0) {
        return std::nullopt;
      }
      f.position = offset;
    }
    const std::size_t got = out.empty() ? 0 : std::fread(out.data(), 1, out.size(), f.file);
    f.position += got;
    // A short count without a stream error is the end of the file, and is returned as it is.
    if (got < out.size() && std::ferror(f.file) != 0) {
      std::clearerr(f.file);
      // Where the stream stands after a failed read is not known: seek the
      // next time.
      f.position = ~std::uint64_t{0};
      return std::nullopt;
    }
    return got;
  }

 private:
  struct File {
    fs::path path;  // the file, or the target of a link
    std::FILE* file = nullptr;
    std::uint64_t position = 0;  // where the C library's stream stands
  };
  fs::path folder_;
  std::vector<File> files_;  // by listing entry
};

}  // namespace

std::unique_ptr<HostFolder> open_host_folder(const std::filesystem::path& folder) {
  return std::make_unique<FileSystemFolder>(folder);
}

HostFolderDrive::HostFolderDrive(const std::filesystem::path& folder)
    : HostFolderDrive(open_host_folder(folder), folder) {}

HostFolderDrive::HostFolderDrive(std::unique_ptr<HostFolder> folder, std::filesystem::path name)
    : host_(std::move(folder)), folder_(std::move(name)) {
  HostFolder::Listing listing = host_->list();
  state_ = listing.state;
  error_ = std::move(listing.error);
  // entries_ stays empty, so each name is reported as not found and trouble() gives the cause.
  if (state_ != HostFolder::State::listed) return;
  listing_ = std::move(listing.entries);

  struct Named {
    DosName name;
    std::size_t host;
  };
  std::vector<Named> named;
  for (std::size_t i = 0; i < listing_.size(); ++i) {
    if (auto name = exact_dos_name(listing_[i].name)) named.push_back(Named{*name, i});
  }
  // Host names in byte order within each DOS name: of two files that differ
  // only in case the first in byte order is the one DOS opens, every time.
  std::sort(named.begin(), named.end(), [this](const Named& a, const Named& b) {
    // "Data.txt" comes before "data.txt", as D (44h) is below d (64h).
    return a.name != b.name ? a.name < b.name : listing_[a.host].name < listing_[b.host].name;
  });
  for (std::size_t i = 0; i < named.size();) {
    std::size_t end = i;
    while (end < named.size() && named[end].name == named[i].name) ++end;
    Entry e;
    e.name = named[i].name;
    e.host = named[i].host;
    // The first regular file in the group wins, even after other kinds: with a folder DATA and a
    // file data, e.host moves from the folder to the file. Only files go into same_name.
    for (std::size_t k = i; k < end; ++k) {
      const HostEntry& host = listing_[named[k].host];
      if (host.kind != HostEntryKind::file) continue;
      if (!e.visible) {
        e.visible = true;
        e.host = named[k].host;
      }
      e.same_name.push_back(named[k].host);
    }
    if (e.same_name.size() < 2) e.same_name.clear();
    const HostEntry& chosen = listing_[e.host];
    if (!e.visible) {
      // No file of this name: the first entry says what there is instead.
      e.trouble = what_it_is(chosen.kind);
    } else if (chosen.size > MAX_DOS_FILE_BYTES) {
      e.too_large = true;
      e.trouble = with_thousands(chosen.size) + " bytes: larger than a DOS file can be (" +
                  with_thousands(MAX_DOS_FILE_BYTES) + " bytes)";
    } else {
      e.size = static_cast<std::uint32_t>(chosen.size);
    }
    // Added in DosName order, which the binary search in find() relies on.
    entries_.push_back(std::move(e));
    i = end;
  }
}

HostFolderDrive::Entry* HostFolderDrive::find(const DosName& name) {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), name,
                             [](const Entry& e, const DosName& n) { return e.name < n; });
  return it != entries_.end() && it->name == name ? &*it : nullptr;
}

Drive::OpenResult HostFolderDrive::open(const DosName& name) {
  Entry* e = find(name);
  if (e == nullptr || !e->visible) return {DosError::file_not_found, 0, 0};
  if (e->too_large) return {DosError::access_denied, 0, 0};
  // The host file is opened once and stays open; a failed open is tried again at the next call.
  if (!e->opened) {
    std::string error = host_->open(e->host);
    if (!error.empty()) {
      e->trouble = std::move(error);
      return {DosError::access_denied, 0, 0};
    }
    e->opened = true;
  }
  return {DosError::none, static_cast<std::uint32_t>(e - entries_.data()), e->size};
}

Drive::ReadResult HostFolderDrive::read(std::uint32_t file, std::uint32_t offset, std::span<std::uint8_t> out) {
  if (file >= entries_.size() || !entries_[file].opened) return {DosError::invalid_handle, 0};
  Entry& e = entries_[file];
  // The size is the one listed at construction, so bytes a host file gains later are not seen; if
  // it shrinks, the count returned can be smaller.
  if (offset >= e.size) return {DosError::none, 0};
  const std::size_t wanted = std::min<std::size_t>(out.size(), e.size - offset);
  auto got = host_->read(e.host, offset, out.first(wanted));
  // A host file that fails to read is a damaged disk to DOS.
  if (!got) {
    e.trouble = "the host could not read it";
    return {DosError::read_fault, 0};
  }
  return {DosError::none, *got};
}

std::string HostFolderDrive::trouble() const {
  switch (state_) {
    case HostFolder::State::listed:
      break;
    case HostFolder::State::missing:
      return "does not exist";
    case HostFolder::State::not_a_folder:
      // list() leaves error_ empty for a regular file, so the shorter text fits it.
      return error_.empty() ? "is a file, not a folder" : "is not a folder (" + error_ + ")";
    case HostFolder::State::unreadable:
      return "cannot read the folder: " + error_;
  }
  return {};
}

Drive::NameReport HostFolderDrive::describe(const DosName& name) {
  NameReport report;
  const Entry* e = find(name);
  if (e == nullptr) return report;
  // Also filled for names that open() calls not found, such as a folder's.
  report.trouble = e->trouble;
  for (std::size_t host : e->same_name) report.same_name.push_back(listing_[host].name);
  return report;
}

std::vector<std::string> HostFolderDrive::file_names() const {
  std::vector<std::string> names;
  for (const auto& e : entries_) {
    // Files too large to open are named as well, since they count as visible.
    if (e.visible) names.emplace_back(format_dos_name(e.name).data());
  }
  return names;
}

}  // namespace flipbook::platform
