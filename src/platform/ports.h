// Every I/O port the virtual PC decodes, the register indices behind its
// index/data pairs and the bits in them that mean something, and the words
// of the BIOS data area it answers for: one list for the devices that decode
// them (src/platform) and the program that writes them (src/display,
// src/input, src/sound, src/game). Pc::in8/out8 route each port to the device
// named in its group's heading.
#pragma once

#include <cstdint>

namespace flipbook::platform::ports {

// ---- 8259 interrupt controller (interrupt_controller.h) ---------------------
inline constexpr std::uint16_t PIC_COMMAND = 0x20;          // write: an operation command (OCW2)
inline constexpr std::uint16_t PIC_MASK = 0x21;             // the interrupt mask: a set bit holds its line
inline constexpr std::uint8_t PIC_END_OF_INTERRUPT = 0x20;  // OCW2: non-specific end of interrupt

// ---- 8253 timer (timer.h) ---------------------------------------------------
inline constexpr std::uint16_t PIT_CHANNEL_0 = 0x40;  // read: the low byte of channel 0's running count
inline constexpr std::uint16_t PIT_CHANNEL_2 = 0x42;  // write: channel 2's divisor, low byte then high byte
inline constexpr std::uint16_t PIT_CONTROL = 0x43;    // write: a control word
// Bits 7-6 of a control word select the channel it programs.
inline constexpr unsigned PIT_CONTROL_CHANNEL_SHIFT = 6;
inline constexpr std::uint8_t PIT_CONTROL_CHANNEL_2 = 2;

// ---- System control port B (timer.h) ----------------------------------------
// The 8255's port B on the PC: the speaker gate, and the keyboard
// acknowledge the BIOS keyboard handler pulses.
inline constexpr std::uint16_t SYSTEM_CONTROL_B = 0x61;
inline constexpr std::uint8_t SPEAKER_TIMER_GATE = 0x01;    // timer channel 2 counts
inline constexpr std::uint8_t SPEAKER_DATA_ENABLE = 0x02;   // channel 2's output reaches the speaker
inline constexpr std::uint8_t KEYBOARD_ACKNOWLEDGE = 0x80;  // set then cleared after a byte is read

// ---- Keyboard controller (keyboard_controller.h) ----------------------------
inline constexpr std::uint16_t KEYBOARD_DATA = 0x60;  // read: the byte the keyboard sent

// ---- Game port (game_port.h) ------------------------------------------------
// Read: a bit per one-shot (1 while it runs) and per button (0 while
// pressed); write: starts all four one-shots.
inline constexpr std::uint16_t GAME_PORT = 0x201;
inline constexpr std::uint8_t GAME_PORT_A_X = 0x01;
inline constexpr std::uint8_t GAME_PORT_A_Y = 0x02;
inline constexpr std::uint8_t GAME_PORT_B_AXES = 0x0C;
inline constexpr std::uint8_t GAME_PORT_A_BUTTON_1 = 0x10;
inline constexpr std::uint8_t GAME_PORT_A_BUTTON_2 = 0x20;
inline constexpr std::uint8_t GAME_PORT_B_BUTTONS = 0xC0;

// ---- EGA (ega.h) ------------------------------------------------------------
inline constexpr std::uint16_t SEQUENCER_INDEX = 0x3C4;
inline constexpr std::uint16_t SEQUENCER_DATA = 0x3C5;
inline constexpr std::uint8_t SEQUENCER_MAP_MASK = 0x02;  // the planes a CPU write reaches
inline constexpr std::uint16_t GRAPHICS_INDEX = 0x3CE;
inline constexpr std::uint16_t GRAPHICS_DATA = 0x3CF;
inline constexpr std::uint8_t GRAPHICS_READ_MAP_SELECT = 0x04;  // the plane a CPU read gives
inline constexpr std::uint16_t CRTC_INDEX = 0x3D4;
inline constexpr std::uint16_t CRTC_DATA = 0x3D5;
inline constexpr std::uint8_t CRTC_START_ADDRESS_HIGH = 0x0C;  // latched at the start of vertical retrace
inline constexpr std::uint8_t CRTC_START_ADDRESS_LOW = 0x0D;
inline constexpr std::uint16_t INPUT_STATUS_1 = 0x3DA;
// Input Status 1 lies 6 above the CRTC's index port (3DAh on a colour
// adapter, 3BAh on a monochrome one).
inline constexpr std::uint16_t INPUT_STATUS_1_FROM_CRTC = INPUT_STATUS_1 - CRTC_INDEX;
inline constexpr std::uint8_t INPUT_STATUS_DISPLAY_DISABLED = 0x01;
inline constexpr std::uint8_t INPUT_STATUS_VERTICAL_RETRACE = 0x08;

// ---- BIOS data area, segment 40h (Pc::bios_data_word) -----------------------
inline constexpr std::uint16_t BIOS_DATA_CRTC_BASE = 0x63;   // the CRTC's index port
inline constexpr std::uint16_t BIOS_DATA_TICKS_LOW = 0x6C;   // the BIOS timer tick count, low word
inline constexpr std::uint16_t BIOS_DATA_TICKS_HIGH = 0x6E;  // and high word

}  // namespace flipbook::platform::ports
