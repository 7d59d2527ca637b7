// The virtual PC's devices: display memory planes, retrace timing, the start
// address latch, interrupt delivery and the end of interrupt, the keyboard
// controller, the speaker events and the text console.
#include <gtest/gtest.h>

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

  // The new start address is taken at the next retrace, not before.
  while ((pc.in8(0x3DA) & 0x08) != 0) {
  }
  pc.out8(0x3D4, 0x0C);
  pc.out8(0x3D5, 0x1F);
  pc.out8(0x3D4, 0x0D);
  pc.out8(0x3D5, 0x40);
  EXPECT_EQ(pc.latched_start_address(), 0);
  while ((pc.in8(0x3DA) & 0x08) == 0) {
  }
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

TEST(EgaColour, SixBitValuesGiveTheFourGunLevels) {
  struct Case {
    std::uint8_t value;
    Rgb rgb;
  };
  const Case cases[] = {
      {0x00, {0x00, 0x00, 0x00}}, {0x01, {0x00, 0x00, 0xAA}}, {0x14, {0xAA, 0x55, 0x00}},
      {0x07, {0xAA, 0xAA, 0xAA}}, {0x38, {0x55, 0x55, 0x55}}, {0x3F, {0xFF, 0xFF, 0xFF}},
      {0x24, {0xFF, 0x00, 0x00}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ega_colour_to_rgb(c.value), c.rgb) << int(c.value);
    EXPECT_EQ(rgb_to_ega_colour(c.rgb), c.value);
  }
  EXPECT_EQ(rgb_to_ega_colour(Rgb{1, 2, 3}), -1);
}

}  // namespace
}  // namespace flipbook::platform
