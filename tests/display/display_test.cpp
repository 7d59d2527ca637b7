// Display pages and flips, the palette protocol, the view copy and the band
// transition, over the virtual PC.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "anim/compose.h"
#include "display/display.h"
#include "game/game.h"

namespace flipbook::display {
namespace {

using anim::FrameBuffer;

struct Fixture {
  platform::Pc pc;
  std::unique_ptr<game::Game> game = std::make_unique<game::Game>(pc);
  Fixture() { set_video_mode(*game); }
};

// Every byte of the buffer tells where it lies: plane, row and column.
void fill_with_positions(FrameBuffer& fb) {
  for (std::size_t p = 0; p < 4; ++p)
    for (std::size_t r = 0; r < anim::FB_ROWS; ++r)
      for (std::size_t c = 0; c < anim::FB_ROW_BYTES; ++c)
        fb[anim::fb_offset(p, r, c)] = static_cast<std::uint8_t>(p * 64 + r * 7 + c);
}

std::uint8_t page_byte(const platform::Pc& pc, std::uint16_t page, int plane, int row, int column) {
  return pc.plane(plane)[static_cast<std::uint16_t>(page + row * 40 + column)];
}

TEST(PresentFrame, CopiesTheViewWindowAndTheTitleOffsetMovesItTenRows) {
  for (std::uint16_t view_offset : {std::uint16_t{0}, TITLE_VIEW_OFFSET}) {
    Fixture f;
    FrameBuffer fb{};
    fill_with_positions(fb);
    f.game->display.view_offset = view_offset;
    present_frame(*f.game, fb, PAGE_1);
    std::size_t first_row = view_offset == 0 ? 20 : 30;
    for (int plane = 0; plane < 4; ++plane) {
      for (int row : {0, 1, 100, 199}) {
        for (int column : {0, 1, 39}) {
          EXPECT_EQ(page_byte(f.pc, PAGE_1, plane, row, column),
                    fb[anim::fb_offset(static_cast<std::size_t>(plane), first_row + static_cast<std::size_t>(row),
                                       static_cast<std::size_t>(column) + 2)])
              << "offset " << view_offset << " plane " << plane << " row " << row << " column " << column;
        }
      }
    }
    // Page 0 is untouched.
    EXPECT_EQ(page_byte(f.pc, PAGE_0, 0, 0, 0), 0);
  }
}

// Records the port writes and palette loads of a flip, in order.
class IoRecorder final : public platform::HostHooks {
 public:
  void on_port_write(std::uint16_t port, std::uint8_t value) override {
    if (port == 0x3D4 || port == 0x3D5) events.push_back("crtc " + std::to_string(value));
  }
  void on_bios_palette(const platform::Palette& p) override { events.push_back("palette " + std::to_string(p[1])); }
  std::vector<std::string> events;
};

TEST(FlipPages, DisplayStartThenPaletteThenRoles) {
  Fixture f;
  IoRecorder recorder;
  f.pc.set_hooks(&recorder);
  platform::Palette first{};
  first[1] = 11;
  platform::Palette second{};
  second[1] = 22;
  // Two palettes before one flip: only the second reaches the display, once.
  set_pending_palette(*f.game, first.data());
  set_pending_palette(*f.game, second.data());
  flip_pages(*f.game, true);
  std::vector<std::string> expected = {"crtc 12", "crtc 31", "crtc 13", "crtc 64", "palette 22"};
  EXPECT_EQ(recorder.events, expected);
  EXPECT_EQ(f.game->display.front_page, PAGE_1);
  EXPECT_EQ(f.game->display.back_page, PAGE_0);
  EXPECT_FALSE(f.game->display.palette_pending);

  // With nothing pending a flip changes only the start and the roles.
  recorder.events.clear();
  flip_pages(*f.game, true);
  EXPECT_EQ(recorder.events.size(), 4u);
  EXPECT_EQ(f.game->display.front_page, PAGE_0);
}

TEST(Palette, SetPaletteLeavesInterruptsOnAndRestoreLoadsTheSavedOne) {
  Fixture f;
  f.pc.cli();
  platform::Palette p{};
  p[3] = 0x15;
  set_palette(*f.game, p);
  EXPECT_TRUE(f.pc.interrupts_enabled());
  set_pending_palette(*f.game, p.data());
  save_palette(*f.game);
  platform::Palette other{};
  set_pending_palette(*f.game, other.data());
  restore_palette(*f.game);
  EXPECT_EQ(f.pc.palette_registers()[3], 0x15);
  EXPECT_EQ(f.game->display.current_palette[3], 0x15);
  EXPECT_TRUE(f.game->display.palette_pending);  // restore leaves the pending reference alone
}

class RetraceCounter final : public platform::HostHooks {
 public:
  void on_retrace(platform::Pc&) override { ++count; }
  int count = 0;
};

TEST(WaitRetrace, CalledDuringARetraceReturnsAtItsEnd) {
  Fixture f;
  RetraceCounter counter;
  f.pc.set_hooks(&counter);
  while ((f.pc.in8(0x3DA) & 0x08) == 0) f.pc.idle();
  int before = counter.count;
  wait_retrace(*f.game);
  EXPECT_EQ(counter.count, before);
  EXPECT_EQ(f.pc.in8(0x3DA) & 0x08, 0);
  wait_retraces(*f.game, 10);
  EXPECT_EQ(counter.count, before + 10);
}

// Watches the destination page at every retrace and notes which rows have
// arrived there.
class RevealWatcher final : public platform::HostHooks {
 public:
  void on_retrace(platform::Pc& pc) override {
    std::vector<int> rows;
    for (int row = 0; row < 200; ++row) {
      if (pc.plane(3)[static_cast<std::uint16_t>(PAGE_0 + row * 40 + 5)] == 0xEE) rows.push_back(row);
    }
    snapshots.push_back(rows);
  }
  std::vector<std::vector<int>> snapshots;
};

TEST(RevealPage, ThirteenBandsOneRowPerStepThreeRetracesPerStep) {
  Fixture f;
  // The source page: every row marked in every plane.
  f.pc.out8(0x3C4, 0x02);
  f.pc.out8(0x3C5, 0x0F);
  std::vector<std::uint8_t> row(40, 0xEE);
  for (int r = 0; r < 200; ++r) f.pc.vram_write_block(static_cast<std::uint16_t>(PAGE_1 + r * 40), row);
  RevealWatcher watcher;
  // Start right after a retrace so that each step's three waits are three
  // retraces of the watcher.
  wait_retrace(*f.game);
  f.pc.set_hooks(&watcher);
  reveal_page(*f.game, PAGE_1, PAGE_0);
  f.pc.set_hooks(nullptr);
  ASSERT_EQ(watcher.snapshots.size(), 96u);
  // The snapshot at the first retrace of step t's wait holds the rows copied
  // in steps 0 to t.
  auto rows_after_step = [&](int t) { return watcher.snapshots[static_cast<std::size_t>(3 * t)]; };
  EXPECT_EQ(rows_after_step(0), (std::vector<int>{0}));
  std::vector<int> step5_new;
  auto before = rows_after_step(4);
  for (int r : rows_after_step(5)) {
    if (std::find(before.begin(), before.end(), r) == before.end()) step5_new.push_back(r);
  }
  EXPECT_EQ(step5_new, (std::vector<int>{5, 20, 35, 50, 65, 80}));
  EXPECT_EQ(rows_after_step(25).size(), 199u);  // row 191 comes in step 26
  EXPECT_EQ(rows_after_step(26).size(), 200u);
  EXPECT_EQ(watcher.snapshots.back().size(), 200u);
}

TEST(ClearAndReveal, BothPagesGoToColourZero) {
  Fixture f;
  std::fill(f.game->decoder.buffers.background->begin(), f.game->decoder.buffers.background->end(), 0x5A);
  f.pc.out8(0x3C4, 0x02);
  f.pc.out8(0x3C5, 0x0F);
  std::vector<std::uint8_t> row(40, 0xFF);
  for (int r = 0; r < 200; ++r) {
    f.pc.vram_write_block(static_cast<std::uint16_t>(PAGE_0 + r * 40), row);
    f.pc.vram_write_block(static_cast<std::uint16_t>(PAGE_1 + r * 40), row);
  }
  clear_and_reveal(*f.game);
  for (int plane = 0; plane < 4; ++plane) {
    for (int r = 0; r < 200; r += 13) {
      EXPECT_EQ(page_byte(f.pc, PAGE_0, plane, r, 7), 0);
      EXPECT_EQ(page_byte(f.pc, PAGE_1, plane, r, 7), 0);
    }
  }
  const auto& bg = *f.game->decoder.buffers.background;
  EXPECT_TRUE(std::all_of(bg.begin(), bg.end(), [](std::uint8_t b) { return b == 0; }));
}

// Notes the first palette load and the first band row reaching page 0.
class OrderWatcher final : public platform::HostHooks {
 public:
  void on_bios_palette(const platform::Palette&) override {
    if (palette_at < 0) palette_at = order++;
  }
  void on_retrace(platform::Pc& pc) override {
    if (row_at < 0 && pc.plane(0)[PAGE_0 + 3] == 0x77) row_at = order++;
  }
  int order = 0;
  int palette_at = -1;
  int row_at = -1;
};

TEST(RevealBackground, ThePendingPaletteComesBeforeTheFirstRow) {
  Fixture f;
  auto& bg = *f.game->decoder.buffers.background;
  std::fill(bg.begin(), bg.end(), 0x77);
  platform::Palette p{};
  p[1] = 0x3F;
  set_pending_palette(*f.game, p.data());
  OrderWatcher watcher;
  f.pc.set_hooks(&watcher);
  reveal_background(*f.game);
  f.pc.set_hooks(nullptr);
  EXPECT_EQ(watcher.palette_at, 0);
  EXPECT_EQ(watcher.row_at, 1);
  EXPECT_EQ(f.pc.palette_registers()[1], 0x3F);
  EXPECT_EQ(page_byte(f.pc, PAGE_0, 2, 199, 39), 0x77);
}

}  // namespace
}  // namespace flipbook::display
