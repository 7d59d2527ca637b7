// The virtual PC's devices, through the Pc: the port each one answers,
// display memory planes, retrace timing, the start address latch, interrupt
// delivery and the end of interrupt, the keyboard controller, the speaker
// events and the text console.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/ega_colour.h"
#include "platform/font8x8.h"
#include "platform/pc.h"

namespace flipbook::platform {
namespace {

class CountingHandler final : public InterruptHandler {
 public:
  explicit CountingHandler(bool send_eoi) : send_eoi_(send_eoi) {}
  void run(Pc& pc, InterruptRegisters&) override {
    ++count;
    if (send_eoi_) pc.out8(0x20, 0x20);
  }
  int count = 0;

 private:
  bool send_eoi_;
};

void run_for_clocks(Pc& pc, std::uint64_t clocks) {
  std::uint64_t end = pc.clocks() + clocks;
  while (pc.clocks() < end) pc.idle();
}

// What a read of each port gives after some writes, on a PC just switched
// on: every port reaches the device that decodes it, registers read back
// what was written to them (masked as the hardware keeps them), and the
// ports and registers nothing decodes read FFh and 0.
TEST(PcPorts, EachPortReachesItsDevice) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::uint16_t, std::uint8_t>> writes;
    std::uint16_t port;
    std::uint8_t expected;
  };
  const Case cases[] = {
      {"the interrupt mask", {{0x21, 0x5A}}, 0x21, 0x5A},
      {"the interrupt mask the BIOS leaves", {}, 0x21, 0xBC},
      {"the interrupt controller's command port", {}, 0x20, 0xFF},
      {"port 61h", {{0x61, 0x80}}, 0x61, 0x80},
      {"timer channel 2", {{0x42, 0x12}}, 0x42, 0xFF},
      {"the timer's control port", {{0x43, 0xB6}}, 0x43, 0xFF},
      {"the keyboard with nothing sent", {}, 0x60, 0x00},
      {"the game port, nothing started", {}, 0x201, 0xFC},
      {"the game port, one-shots started without a stick", {{0x201, 0xFF}}, 0x201, 0xFF},
      {"the sequencer index", {{0x3C4, 0x02}}, 0x3C4, 0x02},
      {"the Map Mask", {{0x3C4, 0x02}, {0x3C5, 0xF3}}, 0x3C5, 0x03},
      {"the Map Mask at power-on: all four planes", {{0x3C4, 0x02}}, 0x3C5, 0x0F},
      {"a sequencer register nothing keeps", {{0x3C4, 0x01}, {0x3C5, 0x21}}, 0x3C5, 0x00},
      {"the graphics controller index", {{0x3CE, 0x04}}, 0x3CE, 0x04},
      {"Read Map Select", {{0x3CE, 0x04}, {0x3CF, 0xFE}}, 0x3CF, 0x02},
      {"a graphics register nothing keeps", {{0x3CE, 0x05}, {0x3CF, 0x21}}, 0x3CF, 0x00},
      {"the CRTC index", {{0x3D4, 0x0C}}, 0x3D4, 0x0C},
      {"a CRTC register", {{0x3D4, 0x0C}, {0x3D5, 0x1F}}, 0x3D5, 0x1F},
      {"a CRTC index past the registers", {{0x3D4, 0x2D}, {0x3D5, 0x40}, {0x3D4, 0x0D}}, 0x3D5, 0x40},
      {"Input Status 1 between retraces", {}, 0x3DA, 0x00},
      {"the attribute controller, not decoded", {{0x3C0, 0x01}}, 0x3C0, 0xFF},
      {"a printer port, not decoded", {{0x378, 0x01}}, 0x378, 0xFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pc pc;
    pc.cli();  // no handler runs between the writes and the read
    for (const auto& [port, value] : c.writes) pc.out8(port, value);
    EXPECT_EQ(pc.in8(c.port), c.expected);
  }
}

TEST(PcVideo, WritesReachThePlanesOfTheMapMaskAndReadsTheReadMap) {
  Pc pc;
  pc.bios_set_mode(0x0D);
  pc.out8(0x3C4, 0x02);
  pc.out8(0x3C5, 0x05);  // planes 0 and 2
  pc.vram_write(100, 0xA5);
  std::array<std::uint8_t, 4> expected = {0xA5, 0x00, 0xA5, 0x00};
  for (std::uint8_t plane = 0; plane < 4; ++plane) {
    pc.out8(0x3CE, 0x04);
    pc.out8(0x3CF, plane);
    EXPECT_EQ(pc.vram_read(100), expected[plane]) << "plane " << int(plane);
    EXPECT_EQ(pc.plane(plane)[100], expected[plane]);
  }
}

TEST(PcVideo, BlockWritesWrapAt64KAndModeSetClearsMemory) {
  Pc pc;
  pc.bios_set_mode(0x0D);
  std::vector<std::uint8_t> bytes = {1, 2, 3, 4};
  pc.vram_write_block(0xFFFE, bytes);
  EXPECT_EQ(pc.plane(3)[0xFFFF], 2);
  EXPECT_EQ(pc.plane(3)[0x0001], 4);
  pc.bios_set_mode(0x0D);
  EXPECT_EQ(pc.plane(3)[0x0001], 0);
  EXPECT_EQ(pc.palette_registers(), DEFAULT_MODE_0D_PALETTE);
  EXPECT_EQ(pc.bios_data_word(0x63), 0x3D4);
}

TEST(PcVideo, RetraceComesSixtyTimesASecondAndTakesEffectOfTheStartAddress) {
  Pc pc;
  pc.bios_set_mode(0x0D);
  int retraces = 0;
  bool was = false;
  while (pc.clocks() < PIT_HZ) {
    bool now = (pc.in8(0x3DA) & 0x08) != 0;
    if (now && !was) ++retraces;
    was = now;
  }
  EXPECT_GE(retraces, 59);
  EXPECT_LE(retraces, 61);

  // The new start address is taken at the next retrace, not before. Each
  // wait gives up after two frames, so a retrace that never comes fails.
  auto wait_until_retrace_is = [&pc](bool in_retrace) {
    const std::uint64_t limit = pc.clocks() + 2 * PIT_HZ / 60;
    while (((pc.in8(0x3DA) & 0x08) != 0) != in_retrace) {
      if (pc.clocks() > limit) return false;
    }
    return true;
  };
  ASSERT_TRUE(wait_until_retrace_is(false));
  pc.out8(0x3D4, 0x0C);
  pc.out8(0x3D5, 0x1F);
  pc.out8(0x3D4, 0x0D);
  pc.out8(0x3D5, 0x40);
  EXPECT_EQ(pc.latched_start_address(), 0);
  ASSERT_TRUE(wait_until_retrace_is(true));
  EXPECT_EQ(pc.latched_start_address(), 0x1F40);
}

TEST(PcVideo, VgaTimingRunsAtSeventyHertz) {
  Pc pc(PcConfig{REFERENCE_PC, RefreshRate::vga_70hz});
  std::uint64_t first = pc.retrace_count();
  run_for_clocks(pc, PIT_HZ);
  EXPECT_NEAR(static_cast<double>(pc.retrace_count() - first), 70.0, 1.0);
}

TEST(PcInterrupts, TimerTicksEighteenTimesASecondWhenEachEnds) {
  Pc pc;
  CountingHandler handler(true);
  pc.set_vector(0x08, &handler);
  run_for_clocks(pc, 10ULL * PIT_HZ);
  EXPECT_EQ(handler.count, 182);  // 10 s x 18.2065
}

TEST(PcInterrupts, ALineIsHeldUntilTheEndOfInterrupt) {
  Pc pc;
  CountingHandler handler(false);
  pc.set_vector(0x08, &handler);
  run_for_clocks(pc, 5 * 65'536);
  EXPECT_EQ(handler.count, 1);
  pc.out8(0x20, 0x20);  // the pending tick is taken at once
  EXPECT_EQ(handler.count, 2);
}

TEST(PcInterrupts, InterruptsWaitForSti) {
  Pc pc;
  CountingHandler handler(true);
  pc.set_vector(0x08, &handler);
  pc.cli();
  run_for_clocks(pc, 3 * 65'536);
  EXPECT_EQ(handler.count, 0);
  pc.sti();
  EXPECT_EQ(handler.count, 1);  // ticks that came while off merged into one request
}

// A keyboard handler that enables interrupts and then works for a while, as
// the game's does: the timer tick may come in between.
class SlowKeyboardHandler final : public InterruptHandler {
 public:
  void run(Pc& pc, InterruptRegisters&) override {
    bytes.push_back(pc.in8(0x60));
    pc.sti();
    pc.charge_ns(200'000'000);  // 0.2 s: several ticks
    ticks_seen_inside = ticks->count;
    pc.out8(0x20, 0x20);
  }
  std::vector<std::uint8_t> bytes;
  CountingHandler* ticks = nullptr;
  int ticks_seen_inside = 0;
};

TEST(PcInterrupts, TheTimerNestsInsideTheKeyboardHandler) {
  Pc pc;
  CountingHandler timer(true);
  SlowKeyboardHandler keyboard;
  keyboard.ticks = &timer;
  pc.set_vector(0x08, &timer);
  pc.set_vector(0x09, &keyboard);
  pc.push_key_byte(0x1C);
  run_for_clocks(pc, 1000);
  ASSERT_EQ(keyboard.bytes.size(), 1u);
  EXPECT_EQ(keyboard.bytes[0], 0x1C);
  EXPECT_GE(keyboard.ticks_seen_inside, 3);
}

TEST(PcKeyboard, BytesArriveOneAtATimeAtTheKeyboardRate) {
  Pc pc;
  SlowKeyboardHandler keyboard;
  CountingHandler timer(true);
  keyboard.ticks = &timer;
  pc.set_vector(0x08, &timer);
  class QuickHandler final : public InterruptHandler {
   public:
    void run(Pc& p, InterruptRegisters&) override {
      bytes.push_back(p.in8(0x60));
      times.push_back(p.clocks());
      p.out8(0x20, 0x20);
    }
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint64_t> times;
  } quick;
  pc.set_vector(0x09, &quick);
  for (std::uint8_t b : {0x1E, 0x9E, 0x30}) pc.push_key_byte(b);
  run_for_clocks(pc, PIT_HZ / 10);
  ASSERT_EQ(quick.bytes, (std::vector<std::uint8_t>{0x1E, 0x9E, 0x30}));
  EXPECT_GE(quick.times[1] - quick.times[0], 1193u);  // a millisecond apart at least
}

TEST(PcKeyboard, TheSystemHandlerFeedsDosCharacterInput) {
  Pc pc;
  for (std::uint8_t b : {0x2A, 0x15, 0x95, 0xAA, 0x31, 0xB1}) pc.push_key_byte(b);  // Shift+Y, then n
  EXPECT_EQ(pc.dos_read_char_no_echo(), 'Y');
  EXPECT_EQ(pc.dos_read_char_no_echo(), 'n');
  EXPECT_FALSE(pc.bios_key_waiting());
}

class SpeakerRecorder final : public HostHooks {
 public:
  void on_speaker(const SpeakerEvent& e) override { events.push_back(e); }
  std::vector<SpeakerEvent> events;
};

TEST(PcSpeaker, ChannelTwoAndTheGateAreRecordedWithTheirTimes) {
  Pc pc;
  SpeakerRecorder recorder;
  pc.set_hooks(&recorder);
  pc.out8(0x43, 0xB6);
  pc.out8(0x42, 0xB8);
  pc.out8(0x42, 0x0B);
  pc.out8(0x61, static_cast<std::uint8_t>(pc.in8(0x61) | 0x03));
  run_for_clocks(pc, 1000);
  pc.out8(0x61, static_cast<std::uint8_t>(pc.in8(0x61) & ~0x03));
  ASSERT_EQ(recorder.events.size(), 4u);
  EXPECT_FALSE(speaker_sounds(recorder.events[1]));
  EXPECT_EQ(recorder.events[1].divisor, 3000);
  EXPECT_TRUE(recorder.events[1].restart);
  EXPECT_TRUE(speaker_sounds(recorder.events[2]));
  EXPECT_FALSE(speaker_sounds(recorder.events[3]));
  EXPECT_GE(recorder.events[3].clock - recorder.events[2].clock, 1000u);
}

TEST(PcGamePort, OneShotsLastLongerTheFurtherTheStickIsDeflected) {
  auto count_x = [](double x) {
    Pc pc;
    pc.set_joystick_connected(true);
    pc.set_stick(x, 0.0);
    pc.out8(0x201, 0xFF);
    int count = 0;
    while ((pc.in8(0x201) & 0x01) != 0 && count < 100'000) ++count;
    return count;
  };
  int left = count_x(-1.0);
  int centre = count_x(0.0);
  int right = count_x(1.0);
  EXPECT_LT(left, centre);
  EXPECT_LT(centre, right);
  EXPECT_GT(right, 500);

  Pc unplugged;
  unplugged.out8(0x201, 0xFF);
  run_for_clocks(unplugged, PIT_HZ / 10);
  EXPECT_EQ(unplugged.in8(0x201) & 0x33, 0x33);  // axes never end, buttons released
  unplugged.set_button(1, true);
  EXPECT_EQ(unplugged.in8(0x201) & 0x30, 0x10);
}

TEST(PcText, DosOutputInTextModeAndInGraphicsMode) {
  Pc pc;
  pc.dos_display_string("Hi$there");
  EXPECT_EQ(pc.text_cell(0, 0) & 0xFF, 'H');
  EXPECT_EQ(pc.text_cell(0, 1) & 0xFF, 'i');
  EXPECT_EQ(pc.text_cell(0, 2) & 0xFF, ' ');

  pc.bios_set_mode(0x0D);
  pc.dos_display_char('\r');
  pc.dos_display_char('A');
  // The glyph is drawn at the cursor's 8 x 8 cell of page 0 in colour 7
  // (planes 0 to 2).
  for (int row = 0; row < 8; ++row) {
    EXPECT_EQ(pc.plane(0)[static_cast<std::size_t>(row * 40)], FONT_8X8['A'][static_cast<std::size_t>(row)]);
    EXPECT_EQ(pc.plane(3)[static_cast<std::size_t>(row * 40)], 0);
  }
}

TEST(PcCapture, TheVisiblePictureComesFromTheLatchedStart) {
  Pc pc;
  pc.bios_set_mode(0x0D);
  // Colour 9 (planes 0 and 3) in the first pixel of page 1.
  pc.out8(0x3C4, 0x02);
  pc.out8(0x3C5, 0x09);
  pc.vram_write(0x1F40, 0x80);
  ScreenCapture capture;
  pc.capture_screen(capture);
  EXPECT_EQ(capture.pixels[0], 0);
  pc.out8(0x3D4, 0x0C);
  pc.out8(0x3D5, 0x1F);
  pc.out8(0x3D4, 0x0D);
  pc.out8(0x3D5, 0x40);
  run_for_clocks(pc, pc.frame_period_clocks() + 10);
  pc.capture_screen(capture);
  EXPECT_EQ(capture.start_address, 0x1F40);
  EXPECT_EQ(capture.pixels[0], 9);
  EXPECT_EQ(capture.pixels[1], 0);
}

// The CRTC start, taken at the next retrace.
void latch_start(Pc& pc, std::uint16_t start) {
  pc.out8(0x3D4, 0x0C);
  pc.out8(0x3D5, static_cast<std::uint8_t>(start >> 8));
  pc.out8(0x3D4, 0x0D);
  pc.out8(0x3D5, static_cast<std::uint8_t>(start & 0xFF));
  const std::uint64_t retraces = pc.retrace_count();
  while (pc.retrace_count() == retraces) pc.idle();
}

void select_planes(Pc& pc, std::uint8_t mask) {
  pc.out8(0x3C4, 0x02);
  pc.out8(0x3C5, mask);
}

std::vector<std::uint8_t> random_bytes(std::mt19937& rng, std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
  return bytes;
}

TEST(PcCapture, EveryPixelIsTheFourPlaneBitsOfItsByteFromTheLatchedStart) {
  // Pages that start at 0, at page 1, near the end of display memory (the
  // page wraps at 64 KB) and at its last byte.
  for (std::uint16_t start : {0x0000, 0x1F40, 0xF000, 0xFFFF}) {
    SCOPED_TRACE("start " + std::to_string(start));
    Pc pc;
    pc.bios_set_mode(0x0D);
    std::mt19937 rng(start);
    for (int p = 0; p < 4; ++p) {
      select_planes(pc, static_cast<std::uint8_t>(1u << p));
      pc.vram_write_block(0, random_bytes(rng, VIDEO_PLANE_SIZE));
    }
    latch_start(pc, start);
    ScreenCapture capture;
    pc.capture_screen(capture);
    int wrong = 0;
    for (std::size_t y = 0; y < 200; ++y) {
      for (std::size_t x = 0; x < 320; ++x) {
        const std::size_t at = (start + y * 40 + x / 8) % VIDEO_PLANE_SIZE;
        const int bit = 7 - static_cast<int>(x % 8);
        int index = 0;
        for (int p = 0; p < 4; ++p) index |= ((pc.plane(p)[at] >> bit) & 1) << p;
        if (capture.pixels[y * 320 + x] != index && ++wrong <= 5) {
          ADD_FAILURE() << "pixel " << x << "," << y << ": " << int(capture.pixels[y * 320 + x]) << ", not " << index;
        }
      }
    }
    EXPECT_EQ(wrong, 0);
    // The same page as display memory holds it: each plane's 8,000 bytes
    // from the start, wrapping.
    PlaneCapture planes;
    ASSERT_TRUE(pc.capture_planes(planes));
    EXPECT_EQ(planes.start_address, start);
    EXPECT_EQ(planes.palette, capture.palette);
    for (std::size_t p = 0; p < 4; ++p) {
      for (std::size_t i = 0; i < PlaneCapture::BYTES; ++i) {
        if (planes.planes[p][i] != pc.plane(static_cast<int>(p))[(start + i) % VIDEO_PLANE_SIZE]) {
          ADD_FAILURE() << "plane " << p << " byte " << i;
          break;
        }
      }
    }
  }
  // A text page has no planes to give.
  Pc text;
  PlaneCapture planes;
  EXPECT_FALSE(text.capture_planes(planes));
  EXPECT_EQ(planes.mode, VideoMode::text_80x25);
}

TEST(PcCapture, TheScreenGenerationMovesForWhatTheDisplayShowsOnly) {
  struct Case {
    const char* name;
    std::uint16_t start;
    std::uint16_t offset;
    std::size_t count;
    bool shown;
  };
  // The page shown runs 8,000 bytes from the start, wrapping at 64 KB.
  const Case cases[] = {
      {"inside the page shown", 0x0000, 100, 40, true},
      {"the other page", 0x0000, 0x1F40, 40, false},
      {"the first byte after the page shown", 0x0000, 8000, 1, false},
      {"the last byte shown", 0x1F40, 0x1F40 + 7999, 1, true},
      {"ending just before the page shown", 0x1F40, 0x1F40 - 40, 40, false},
      {"reaching one byte into the page shown", 0x1F40, 0x1F40 - 40, 41, true},
      {"a wrapping page, past the wrap", 0xF000, 0x0100, 1, true},
      {"a wrapping page, just after its end", 0xF000, 0x0F40, 1, false},
      {"just before a wrapping page", 0xF000, 0xEFFF, 1, false},
      {"a block that wraps round into the page shown", 0x0000, 0xFFF0, 32, true},
      {"a block that wraps round short of the page shown", 0x1F40, 0xFFF0, 32, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pc pc;
    pc.bios_set_mode(0x0D);
    latch_start(pc, c.start);
    const std::vector<std::uint8_t> bytes(c.count, 0x5A);
    std::uint64_t before = pc.screen_generation();
    pc.vram_write_block(c.offset, bytes);
    EXPECT_EQ(pc.screen_generation() != before, c.shown) << "vram_write_block";
    before = pc.screen_generation();
    pc.vram_write_rows(c.offset, 0, bytes, 0, c.count, 1);
    EXPECT_EQ(pc.screen_generation() != before, c.shown) << "vram_write_rows";
    if (c.count == 1) {
      before = pc.screen_generation();
      pc.vram_write(c.offset, 0xA5);
      EXPECT_EQ(pc.screen_generation() != before, c.shown) << "vram_write";
    }
  }

  // What is not display memory: the start, the palette and the mode; in text
  // mode the text page, and not the planes.
  Pc pc;
  pc.bios_set_mode(0x0D);
  std::uint64_t before = pc.screen_generation();
  latch_start(pc, 0x1F40);
  EXPECT_NE(pc.screen_generation(), before) << "a new start";
  before = pc.screen_generation();
  latch_start(pc, 0x1F40);
  EXPECT_EQ(pc.screen_generation(), before) << "the same start again";
  pc.bios_set_palette(DEFAULT_MODE_0D_PALETTE);
  EXPECT_NE(pc.screen_generation(), before) << "a palette load";
  before = pc.screen_generation();
  pc.bios_set_mode(0x03);
  EXPECT_NE(pc.screen_generation(), before) << "a mode set";
  before = pc.screen_generation();
  pc.vram_write(0x0000, 0xFF);
  EXPECT_EQ(pc.screen_generation(), before) << "display memory in text mode";
  pc.dos_display_char('A');
  EXPECT_NE(pc.screen_generation(), before) << "text in text mode";
}

// Records what the PC shows at every retrace, and changes the Map Mask at
// every timer tick: a copy that ran on past an event, or read the mask once,
// would show other pictures.
class CopyWatcher final : public HostHooks, public InterruptHandler {
 public:
  void on_retrace(Pc& pc) override {
    std::uint64_t sum = 0;
    for (int p = 0; p < 4; ++p) {
      for (std::uint8_t b : pc.plane(p)) sum = sum * 31 + b;
    }
    seen.push_back({pc.clocks(), sum});
  }
  void run(Pc& pc, InterruptRegisters&) override {
    masks = static_cast<std::uint8_t>(masks % 15 + 1);
    select_planes(pc, masks);
    pc.out8(0x20, 0x20);
  }
  std::vector<std::pair<std::uint64_t, std::uint64_t>> seen;
  std::uint8_t masks = 1;
};

TEST(PcVideo, RowWritesAreBlockWritesRowByRow) {
  // Rows of 37 bytes 41 apart in the source, 44 apart in display memory from
  // 0xF000 (wrapping at 64 KB again and again); 9,000 rows, some 20
  // retraces and 6 timer ticks, and a source that ends 10 bytes into row
  // 9,001: the rows asked for past it are left out.
  constexpr std::size_t ROW = 37;
  constexpr std::size_t SOURCE_STRIDE = 41;
  constexpr std::uint16_t DESTINATION_STRIDE = 44;
  constexpr std::uint16_t OFFSET = 0xF000;
  std::mt19937 rng(7);
  const std::vector<std::uint8_t> source = random_bytes(rng, 9000 * SOURCE_STRIDE + 10);

  auto play = [&](bool rows, CopyWatcher& watcher) {
    auto pc = std::make_unique<Pc>();
    pc->bios_set_mode(0x0D);
    pc->set_hooks(&watcher);
    pc->set_vector(0x08, &watcher);
    select_planes(*pc, 0x01);
    if (rows) {
      pc->vram_write_rows(OFFSET, DESTINATION_STRIDE, source, SOURCE_STRIDE, ROW, 10'000);
    } else {
      for (std::size_t row = 0; row * SOURCE_STRIDE + ROW <= source.size(); ++row) {
        pc->vram_write_block(static_cast<std::uint16_t>(OFFSET + row * DESTINATION_STRIDE),
                             std::span(source).subspan(row * SOURCE_STRIDE, ROW));
      }
    }
    pc->set_hooks(nullptr);
    return pc;
  };
  CopyWatcher by_blocks;
  CopyWatcher by_rows;
  const auto blocks = play(false, by_blocks);
  const auto rows = play(true, by_rows);
  EXPECT_GE(by_blocks.seen.size(), 15u);
  EXPECT_GE(by_blocks.masks, 5);
  EXPECT_EQ(rows->clocks(), blocks->clocks());
  EXPECT_EQ(by_rows.seen, by_blocks.seen);
  EXPECT_EQ(by_rows.masks, by_blocks.masks);
  for (int p = 0; p < 4; ++p) {
    EXPECT_TRUE(std::equal(rows->plane(p).begin(), rows->plane(p).end(), blocks->plane(p).begin())) << "plane " << p;
  }
}

TEST(PcVideo, TheRetraceTakesItsShareOfEveryFrame) {
  struct Case {
    RefreshRate refresh;
    double share;  // of the frame period
  };
  for (const Case& c : {Case{RefreshRate::ega_60hz, 16.0 / 262.0}, Case{RefreshRate::vga_70hz, 2.0 / 449.0}}) {
    SCOPED_TRACE(c.refresh == RefreshRate::ega_60hz ? "EGA" : "VGA");
    Pc pc(PcConfig{REFERENCE_PC, c.refresh});
    pc.cli();  // no handler time between the polls
    const double period = static_cast<double>(pc.frame_period_clocks());
    const double length = period * c.share;
    auto in_retrace = [&pc] { return (pc.in8(0x3DA) & 0x08) != 0; };
    // Waits with idle(), as the game does; false if the status never turns
    // to `wanted` within two frames.
    auto wait_for = [&](bool wanted) {
      const std::uint64_t give_up = pc.clocks() + 2 * pc.frame_period_clocks();
      while (in_retrace() != wanted) {
        if (pc.clocks() > give_up) return false;
        pc.idle();
      }
      return true;
    };
    // Waiting lands on the retrace's start and end (a poll, 1 us, after them
    // at most).
    std::vector<std::uint64_t> starts;
    for (int frame = 0; frame < 100; ++frame) {
      const std::uint64_t retraces = pc.retrace_count();
      ASSERT_TRUE(wait_for(true)) << "frame " << frame;
      const std::uint64_t start = pc.clocks();
      EXPECT_EQ(pc.retrace_count(), retraces + 1);
      ASSERT_TRUE(wait_for(false)) << "frame " << frame;
      EXPECT_NEAR(static_cast<double>(pc.clocks() - start), length, 3.0) << "frame " << frame;
      starts.push_back(start);
    }
    for (std::size_t k = 1; k < starts.size(); ++k) {
      EXPECT_NEAR(static_cast<double>(starts[k] - starts[k - 1]), period, 3.0);
    }
    // Work that runs into or past retraces: the status after it.
    struct Jump {
      double frames;  // from a retrace's start
      bool in;
    };
    for (const Jump& j : {Jump{c.share / 2, true}, Jump{c.share * 3, false}, Jump{3 + c.share / 2, true},
                          Jump{3.5, false}, Jump{7 + c.share * 0.75, true}}) {
      ASSERT_TRUE(wait_for(false));
      ASSERT_TRUE(wait_for(true));
      pc.charge_ns(static_cast<std::uint64_t>(j.frames * period * 1e9 / PIT_HZ));
      EXPECT_EQ(in_retrace(), j.in) << j.frames << " frames on";
    }
  }
}

TEST(EgaColour, SixBitValuesGiveTheFourGunLevels) {
  struct Case {
    std::uint8_t value;
    Rgb rgb;
  };
  const Case cases[] = {
      {0x00, {0x00, 0x00, 0x00}}, {0x01, {0x00, 0x00, 0xAA}}, {0x14, {0xAA, 0x55, 0x00}}, {0x07, {0xAA, 0xAA, 0xAA}},
      {0x38, {0x55, 0x55, 0x55}}, {0x3F, {0xFF, 0xFF, 0xFF}}, {0x24, {0xFF, 0x00, 0x00}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ega_colour_to_rgb(c.value), c.rgb) << int(c.value);
    EXPECT_EQ(rgb_to_ega_colour(c.rgb), c.value);
  }
  EXPECT_EQ(rgb_to_ega_colour(Rgb{1, 2, 3}), -1);
}

}  // namespace
}  // namespace flipbook::platform
