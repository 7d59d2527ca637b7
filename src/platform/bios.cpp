// The BIOS timer tick and keyboard handlers.
#include "platform/bios.h"

#include "platform/pc.h"
#include "platform/ports.h"

namespace flipbook::platform {

void BiosTimerHandler::run(Pc& pc, InterruptRegisters&) {
  ++ticks_;
  // Until this command the interrupt controller holds back further ticks.
  pc.out8(ports::PIC_COMMAND, ports::PIC_END_OF_INTERRUPT);
}

void BiosKeyboard::run(Pc& pc, InterruptRegisters&) {
  std::uint8_t byte = pc.in8(ports::KEYBOARD_DATA);
  std::uint8_t ctrl = pc.in8(ports::SYSTEM_CONTROL_B);
  pc.out8(ports::SYSTEM_CONTROL_B, static_cast<std::uint8_t>(ctrl | ports::KEYBOARD_ACKNOWLEDGE));
  pc.out8(ports::SYSTEM_CONTROL_B, ctrl);
  store(byte);
  pc.out8(ports::PIC_COMMAND, ports::PIC_END_OF_INTERRUPT);
}

void BiosKeyboard::store(std::uint8_t byte) {
  // Set-1 make codes 01h-39h to characters, without and with Shift.
  static constexpr char NORMAL[] =
      "\0\x1b"
      "1234567890-=\b\tqwertyuiop[]\r\0asdfghjkl;'`\0\\zxcvbnm,./\0*\0 ";
  // Must stay as long as NORMAL, whose size alone bounds the index into both.
  static constexpr char SHIFTED[] =
      "\0\x1b"
      "!@#$%^&*()_+\b\tQWERTYUIOP{}\r\0ASDFGHJKL:\"~\0|ZXCVBNM<>?\0*\0 ";
  // Only the prefix is dropped: E0h 48h is stored as a plain 48h.
  if (byte == 0xE0 || byte == 0xE1) return;
  bool release = (byte & 0x80) != 0;
  std::uint8_t code = byte & 0x7F;
  if (code == 0x2A || code == 0x36) {
    shift_ = !release;
    return;
  }
  if (release) return;
  std::uint8_t ascii = 0;
  // Codes past 39h, such as 48h, keep character 0, which read_char_no_echo returns before the scan
  // code.
  if (code < sizeof(NORMAL) - 1) {
    ascii = static_cast<std::uint8_t>(shift_ ? SHIFTED[code] : NORMAL[code]);
  }
  // One slot stays empty so that equal indexes mean an empty buffer: 15 keys fit, and with head_ 0
  // and tail_ 15 the next is dropped.
  std::size_t next = (tail_ + 1) % keys_.size();
  if (next == head_) return;  // buffer full: the BIOS drops the key
  keys_[tail_] = static_cast<std::uint16_t>((code << 8) | ascii);
  tail_ = next;
}

}  // namespace flipbook::platform
