#include "common/floppy_layout.h"

#include <array>

#include "assets/assets.h"
#include "assets/floppy.h"
#include "assets/memory.h"

namespace flipbook::common {

namespace {

// The level's name with the death digit raised by `variant`, as the game
// does it: only the third character changes, with no carry.
std::string death_name(std::string name, int variant) {
  name[2] = static_cast<char>(name[2] + variant);
  return name;
}

std::string entry_text(const assets::LevelNameTable& table, std::size_t level) {
  return std::string(assets::entry_name(table[level]));
}

}  // namespace

std::vector<FloppyFile> floppy_files() {
  std::vector<FloppyFile> files;
  // Start-up reads the panel, the font, the prompt and the hero animation
  // from whatever disk is in the drive: disk 1, the one a game starts from
  // (the first disk asked for is 1). The ending is read from disk 1 too.
  for (std::string_view name :
       {assets::PANEL_FILE, assets::FONT_FILE, assets::PROMPT_FILE, assets::HERO_FILE, assets::ENDING_FILE}) {
    files.push_back({std::string(name), 1, FloppyFileKind::fixed, std::string(name), 0, {}, -1, 0});
  }
  // The title is read right after disk 2 has been asked for, and the banner
  // right after it, from the same disk.
  for (std::string_view name : {assets::TITLE_FILE, assets::BANNER_FILE}) {
    files.push_back({std::string(name), 2, FloppyFileKind::fixed, std::string(name), 0, {}, -1, 0});
  }

  for (std::size_t level = 0; level < assets::LEVEL_COUNT; ++level) {
    const std::string script = entry_text(assets::LEVEL_SCRIPT_NAMES, level);
    const std::string stream = entry_text(assets::LEVEL_STREAM_NAMES, level);
    const int number = (script[1] - '0') * 10 + (script[2] - '0');
    const int l = static_cast<int>(level);
    files.push_back({script, assets::script_disk(number), FloppyFileKind::level_script, script, 0, {}, l, 0});

    const assets::StreamParts parts = assets::stream_parts(static_cast<std::uint8_t>(level));
    for (std::uint8_t k = 0; k < parts.count; ++k) {
      const auto& record = assets::STREAM_PART_TABLE[parts.records[k]];
      FloppyFile part{stream, record.disk, FloppyFileKind::level_stream, stream, record.start_offset, {}, l, 0};
      if (record.split != 0) {
        part.name = stream.substr(0, 4) + "00" + static_cast<char>('0' + k);
        if (k + 1 < parts.count) part.end = assets::STREAM_PART_TABLE[parts.records[k + 1]].start_offset;
      }
      files.push_back(part);
    }

    for (int variant = 1; variant <= 2; ++variant) {
      const std::string death_stream = death_name(stream, variant);
      // A name with ':' can be neither a host file nor opened by DOS.
      if (!platform::parse_dos_name(death_stream)) continue;
      const int death = (death_stream[1] - '0') * 10 + (death_stream[2] - '0');
      const int disk = assets::death_scene_disk(death, static_cast<std::uint8_t>(level));
      const std::string death_script = death_name(script, variant);
      FloppyFile f{death_stream, disk, FloppyFileKind::death_scene, death_stream, 0, {}, l, variant};
      files.push_back(f);
      f.name = f.source = death_script;
      files.push_back(f);
    }
  }
  return files;
}

std::optional<int> label_disk_number(const platform::DosName& label) {
  // The label as find-first gives it: a dot after the eighth character,
  // zero terminated.
  std::array<std::uint8_t, 13> found{};
  std::size_t length = label.size();
  while (length > 0 && label[length - 1] == ' ') --length;
  std::size_t at = 0;
  for (std::size_t i = 0; i < length; ++i) {
    if (i == 8) found[at++] = '.';
    found[at++] = static_cast<std::uint8_t>(label[i]);
  }
  const int n = assets::disk_number_of_label(found);
  if (n < 1 || n > FLOPPY_SET_DISKS) return std::nullopt;
  return n;
}

std::string floppy_disk_label(int number) { return "DISK" + std::to_string(number); }

}  // namespace flipbook::common
