// The DOS file services the program uses (INT 21h): open, read, seek and
// close on the drives, the current drive, the disk transfer area and the
// volume-label search; and the critical-error path, which asks the handler
// in vector 24h what to do when a drive is not ready. The drives are the
// host's objects (platform/drive.h); the DOS files do not own them.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/clock.h"
#include "platform/cpu.h"
#include "platform/drive.h"
#include "platform/interrupt_handler.h"

namespace flipbook::platform {

struct DosResult {
  bool carry = false;       // set on failure
  std::uint16_t value = 0;  // AX: a handle, a byte count or an error code
};

// DOS's own critical-error handler, in vector 24h until the program hooks
// it: fails the call.
class DosCriticalErrorHandler final : public InterruptHandler {
 public:
  static constexpr std::uint8_t VECTOR = 0x24;
  void run(Pc&, InterruptRegisters& regs) override;
};

class DosFiles {
 public:
  static constexpr int DRIVES = 3;  // A:, B: and C:

  DosFiles(Cpu& cpu, const CostsFx& costs) : cpu_(cpu), costs_(costs) {}

  // Drives: 0 = A:, 1 = B:, 2 = C:; other numbers are ignored.
  void set_drive(int index, Drive* d);
  Drive* drive(int index) const { return drives_[static_cast<std::size_t>(index)]; }
  void set_current_drive(int index) { current_drive_ = static_cast<std::uint8_t>(index); }

  DosResult open(std::string_view name, std::uint8_t access_mode);    // 3Dh
  DosResult read(std::uint16_t handle, std::span<std::uint8_t> out);  // 3Fh
  DosResult seek(std::uint16_t handle, std::uint32_t offset);         // 42h, AL = 0
  DosResult close(std::uint16_t handle);                              // 3Eh
  std::uint8_t current_drive() const { return current_drive_; }       // 19h
  void set_dta(std::span<std::uint8_t> dta) { dta_ = dta; }           // 1Ah
  // 4Eh: only the volume-label search (attribute 08h) is offered, as the game
  // uses it. The label lands in the DTA from byte 1Eh, zero terminated.
  DosResult find_first(std::string_view pattern, std::uint8_t attributes);

 private:
  // A file call that may end in a critical error.
  template <typename Op>
  DosResult with_critical_error(int drive, std::uint8_t ah, Op op);

  struct OpenFile {
    bool used = false;
    int drive = 0;
    std::uint32_t file = 0;
    std::uint32_t size = 0;
    std::uint32_t position = 0;
    std::uint32_t generation = 0;
  };

  Cpu& cpu_;
  const CostsFx& costs_;
  std::array<OpenFile, 15> files_{};  // handles 5 to 19
  std::array<Drive*, DRIVES> drives_{};
  std::uint8_t current_drive_ = 2;
  std::span<std::uint8_t> dta_{};
};

}  // namespace flipbook::platform
