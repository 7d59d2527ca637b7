// The 8259 on its own: which line it hands the CPU, in fully nested mode,
// as requests, ends of interrupt and the mask come and go.
#include <gtest/gtest.h>

#include <vector>

#include "platform/interrupt_controller.h"
#include "platform/ports.h"

namespace flipbook::platform {
namespace {

// What acknowledge() gives when no request can be handed over.
constexpr int NONE = InterruptController::NO_LINE;

// For a raise the value is the line, for a mask it is the mask's bits; the other two kinds do not
// use it.
struct Step {
  enum class Kind { raise, acknowledge, end_of_interrupt, mask } kind;
  int value = 0;
};

Step raise(int line) { return {Step::Kind::raise, line}; }
// Stands for the CPU accepting an interrupt, which moves the line from requested to in service.
Step take() { return {Step::Kind::acknowledge, 0}; }
Step eoi() { return {Step::Kind::end_of_interrupt, 0}; }
Step mask(int bits) { return {Step::Kind::mask, bits}; }

// A lower line number has the higher priority. A line in service holds back itself and the lines
// after it until its end of interrupt, while an earlier line may still nest inside it.
TEST(InterruptController, HandsOverTheFirstLineNotHeldByOneInService) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<int> taken;  // what each take() gave, in order
  };
  const Case cases[] = {
      {"nothing requested", {take()}, {NONE}},
      {"a request is taken once", {raise(0), take(), take()}, {0, NONE}},
      {"two raises before it is taken make one request", {raise(1), raise(1), take(), eoi(), take()}, {1, NONE}},
      {"line 0 nests inside line 1", {raise(1), take(), raise(0), take()}, {1, 0}},
      {"line 1 waits for line 0's end of interrupt", {raise(0), take(), raise(1), take(), eoi(), take()}, {0, NONE, 1}},
      {"a line in service holds its own next request",
       {raise(0), take(), raise(0), take(), eoi(), take()},
       {0, NONE, 0}},
      {"the first of two requests goes first", {raise(1), raise(0), take(), eoi(), take()}, {0, 1}},
      {"the end of interrupt ends the nested line first",
       {raise(1), take(), raise(0), take(), eoi(), raise(0), take()},
       {1, 0, 0}},
      {"a line the BIOS masks waits for its bit to clear", {raise(2), take(), mask(0x00), take()}, {NONE, 2}},
      {"a masked request under an unmasked one", {mask(0x01), raise(0), raise(1), take()}, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InterruptController pic;
    std::vector<int> taken;
    for (const Step& step : c.steps) {
      switch (step.kind) {
        case Step::Kind::raise:
          pic.raise(step.value);
          break;
        case Step::Kind::acknowledge:
          taken.push_back(pic.acknowledge());
          break;
        case Step::Kind::end_of_interrupt:
          // The command names no line, so the controller picks the one to end. With 0 nested in 1
          // it ends 0, and a new request on 0 is taken while 1 is still in service.
          pic.write(ports::PIC_COMMAND, ports::PIC_END_OF_INTERRUPT);
          break;
        case Step::Kind::mask:
          pic.write(ports::PIC_MASK, static_cast<std::uint8_t>(step.value));
          break;
      }
    }
    EXPECT_EQ(taken, c.taken);
  }
}

// The result of write() tells the caller whether a waiting request may now be deliverable.
TEST(InterruptController, OnlyWritesThatMayFreeARequestAskForDelivery) {
  InterruptController pic;
  EXPECT_FALSE(pic.write(ports::PIC_COMMAND, ports::PIC_END_OF_INTERRUPT)) << "nothing in service";
  pic.raise(0);
  ASSERT_EQ(pic.acknowledge(), 0);
  EXPECT_TRUE(pic.write(ports::PIC_COMMAND, ports::PIC_END_OF_INTERRUPT));
  EXPECT_TRUE(pic.write(ports::PIC_MASK, 0xBC)) << "a mask, even the same one";
  EXPECT_EQ(pic.read(ports::PIC_MASK), 0xBC);
}

}  // namespace
}  // namespace flipbook::platform
