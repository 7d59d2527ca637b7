// The view copy from a FrameBuffer to a display page, and the band transition
// between two pages.
#include <array>

#include "anim/compose.h"
#include "display/display.h"
#include "game/game.h"
#include "platform/ports.h"

namespace flipbook::display {

namespace {

namespace ports = platform::ports;

constexpr std::uint16_t PAGE_ROW_BYTES = 40;
constexpr std::size_t PAGE_ROWS = 200;

void select_write_plane(platform::Pc& pc, int plane) {
  pc.out8(ports::SEQUENCER_INDEX, ports::SEQUENCER_MAP_MASK);
  pc.out8(ports::SEQUENCER_DATA, static_cast<std::uint8_t>(1u << plane));
}

void select_read_plane(platform::Pc& pc, int plane) {
  pc.out8(ports::GRAPHICS_INDEX, ports::GRAPHICS_READ_MAP_SELECT);
  pc.out8(ports::GRAPHICS_DATA, static_cast<std::uint8_t>(plane));
}

// One page row, plane by plane, read with the CPU and written back.
void copy_page_row(platform::Pc& pc, std::uint16_t source, std::uint16_t destination, int row) {
  std::array<std::uint8_t, PAGE_ROW_BYTES> bytes{};
  auto offset = static_cast<std::uint16_t>(row * PAGE_ROW_BYTES);
  for (int plane = 0; plane < 4; ++plane) {
    select_write_plane(pc, plane);
    select_read_plane(pc, plane);
    pc.vram_read_block(static_cast<std::uint16_t>(source + offset), bytes);
    pc.vram_write_block(static_cast<std::uint16_t>(destination + offset), bytes);
  }
}

}  // namespace

void present_frame(game::Game& game, const anim::FrameBuffer& source, std::uint16_t page) {
  auto& pc = game.pc;
  const std::size_t first =
      game.display.view_offset + anim::VIEW_FIRST_ROW * anim::FB_ROW_BYTES + anim::VIEW_FIRST_COLUMN;
  for (int plane = 0; plane < 4; ++plane) {
    // Each plane's 8,000 bytes go in one pass with the plane selected once;
    // the Map Mask is left selecting plane 3.
    select_write_plane(pc, plane);
    const std::size_t plane_start = static_cast<std::size_t>(plane) * anim::FB_PLANE_SIZE + first;
    const std::span<const std::uint8_t> rows = plane_start < source.size()
                                                   ? std::span<const std::uint8_t>(source).subspan(plane_start)
                                                   : std::span<const std::uint8_t>();
    // Row by row, each row charged as it is written (rows past the end of the
    // buffer are left out).
    pc.vram_write_rows(page, PAGE_ROW_BYTES, rows, anim::FB_ROW_BYTES, PAGE_ROW_BYTES, PAGE_ROWS);
  }
}

void reveal_page(game::Game& game, std::uint16_t source_page, std::uint16_t destination_page) {
  // Band i is rows 16i to 16i + 15 (band 12: rows 192 to 199). In step t the
  // bands 0 to min(t, 12) each copy their next row, top to bottom; then the
  // step waits three retraces. 32 steps: 96 retraces in all.
  std::array<int, REVEAL_BANDS> remaining{};
  std::array<int, REVEAL_BANDS> copied{};
  for (int band = 0; band < REVEAL_BANDS; ++band) remaining[static_cast<std::size_t>(band)] = band < 12 ? 16 : 8;
  for (int step = 0; step < REVEAL_STEPS; ++step) {
    int last_band = step < REVEAL_BANDS - 1 ? step : REVEAL_BANDS - 1;
    for (int band = 0; band <= last_band; ++band) {
      auto b = static_cast<std::size_t>(band);
      if (remaining[b] == 0) continue;
      copy_page_row(game.pc, source_page, destination_page, band * 16 + copied[b]);
      ++copied[b];
      --remaining[b];
    }
    wait_retraces(game, RETRACES_PER_REVEAL_STEP);
  }
}

void clear_and_reveal(game::Game& game) {
  anim::clear_frame_buffer(*game.decoder.buffers.background);
  game.pc.charge_memory_bytes(anim::FRAME_BUFFER_SIZE);
  present_frame(game, *game.decoder.buffers.background, game.display.back_page);
  reveal_page(game, game.display.back_page, game.display.front_page);
}

void reveal_background(game::Game& game) {
  apply_pending_palette(game);
  present_frame(game, *game.decoder.buffers.background, game.display.back_page);
  reveal_page(game, game.display.back_page, game.display.front_page);
}

}  // namespace flipbook::display
