/*
 * Fills display memory plane by plane through the sequencer's map mask, then moves the display
 * start and idles until one more retrace has passed.
 */
#include "support/random_page.h"

#include <vector>

namespace flipbook::test {

void show_random_page(platform::Pc& pc, std::mt19937& rng, std::uint16_t start) {
  for (int p = 0; p < 4; ++p) {
    pc.out8(0x3C4, 0x02);
    pc.out8(0x3C5, static_cast<std::uint8_t>(1u << p));
    std::vector<std::uint8_t> bytes(platform::VIDEO_PLANE_SIZE);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
    pc.vram_write_block(0, bytes);
  }
  // The start is split over two registers: 0x1234 puts 0x12 in 0Ch and 0x34 in 0Dh.
  pc.out8(0x3D4, 0x0C);
  pc.out8(0x3D5, static_cast<std::uint8_t>(start >> 8));
  pc.out8(0x3D4, 0x0D);
  pc.out8(0x3D5, static_cast<std::uint8_t>(start & 0xFF));
  for (const std::uint64_t retraces = pc.retrace_count(); pc.retrace_count() == retraces;) pc.idle();
}

}  // namespace flipbook::test
