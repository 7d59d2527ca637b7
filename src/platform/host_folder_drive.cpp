#include "platform/host_folder_drive.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace flipbook::platform {

namespace {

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
  if (upper != text.data()) return std::nullopt;
  return parsed;
}

bool inside(const std::filesystem::path& root, const std::filesystem::path& p) {
  auto r = root.begin();
  auto q = p.begin();
  for (; r != root.end(); ++r, ++q) {
    if (q == p.end() || *q != *r) return false;
  }
  return true;
}

}  // namespace

HostFolderDrive::HostFolderDrive(const std::filesystem::path& folder, std::uint64_t preload_limit_bytes) {
  std::error_code ec;
  folder_ = std::filesystem::canonical(folder, ec);
  if (ec || !std::filesystem::is_directory(folder_, ec)) {
    folder_ = folder;
    return;
  }
  exists_ = true;
  for (const auto& item : std::filesystem::directory_iterator(folder_, ec)) {
    std::error_code item_ec;
    auto target = std::filesystem::canonical(item.path(), item_ec);
    if (item_ec || !inside(folder_, target) || !std::filesystem::is_regular_file(target, item_ec)) continue;
    auto name = exact_dos_name(item.path().filename().string());
    if (!name) continue;
    Entry e;
    e.name = *name;
    e.path = target;
    e.size = std::filesystem::file_size(target, item_ec);
    if (item_ec) continue;
    entries_.push_back(std::move(e));
  }
  // Two host names that differ only in case are one DOS name: the first in
  // byte order wins, every time.
  std::sort(entries_.begin(), entries_.end(),
            [](const Entry& a, const Entry& b) { return a.name != b.name ? a.name < b.name : a.path < b.path; });
  entries_.erase(
      std::unique(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.name == b.name; }),
      entries_.end());
  std::vector<Entry*> by_size;
  for (auto& e : entries_) by_size.push_back(&e);
  std::sort(by_size.begin(), by_size.end(), [](const Entry* a, const Entry* b) { return a->size < b->size; });
  std::uint64_t total = 0;
  for (Entry* e : by_size) {
    if (total + e->size > preload_limit_bytes) break;
    if (load(*e)) total += e->size;
  }
}

bool HostFolderDrive::load(Entry& e) {
  std::ifstream in(e.path, std::ios::binary);
  if (!in) return false;
  e.data.resize(static_cast<std::size_t>(e.size));
  in.read(reinterpret_cast<char*>(e.data.data()), static_cast<std::streamsize>(e.data.size()));
  e.data.resize(static_cast<std::size_t>(in.gcount()));
  e.size = e.data.size();
  e.loaded = true;
  return true;
}

Drive::OpenResult HostFolderDrive::open(const DosName& name) {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    Entry& e = entries_[i];
    if (e.name != name) continue;
    if (!e.loaded && !load(e)) return {DosError::access_denied, 0, 0};
    return {DosError::none, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(e.size)};
  }
  return {DosError::file_not_found, 0, 0};
}

Drive::ReadResult HostFolderDrive::read(std::uint32_t file, std::uint32_t offset, std::span<std::uint8_t> out) {
  if (file >= entries_.size() || !entries_[file].loaded) return {DosError::invalid_handle, 0};
  const auto& data = entries_[file].data;
  if (offset >= data.size()) return {DosError::none, 0};
  std::size_t n = std::min(out.size(), data.size() - offset);
  std::memcpy(out.data(), data.data() + offset, n);
  return {DosError::none, n};
}

std::vector<std::string> HostFolderDrive::file_names() const {
  std::vector<std::string> names;
  for (const auto& e : entries_) names.emplace_back(format_dos_name(e.name).data());
  return names;
}

}  // namespace flipbook::platform
