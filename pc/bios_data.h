// Field offsets of the BIOS data area at 0040:0000, as the PC lays it out.
#pragma once
#include <cstdint>

namespace bda {
constexpr uint32_t kBase = 0x400;  // linear address of 0040:0000

constexpr uint16_t kKeyboardFlags = 0x17;   // byte: shift state, bit 7 insert
constexpr uint16_t kKeyboardHead = 0x1A;    // word: offset of the next keystroke
constexpr uint16_t kKeyboardTail = 0x1C;    // word: offset of the next free slot
constexpr uint16_t kKeyboardBuffer = 0x1E;  // 16 words up to 003Dh
constexpr uint16_t kKeyboardBufferEnd = 0x3E;
constexpr uint16_t kVideoMode = 0x49;        // byte
constexpr uint16_t kColumns = 0x4A;          // word
constexpr uint16_t kPageLength = 0x4C;       // word, bytes per page
constexpr uint16_t kPageStart = 0x4E;        // word, offset of the active page
constexpr uint16_t kCursorPositions = 0x50;  // 8 words: low column, high row
constexpr uint16_t kCursorShape = 0x60;      // word: low end line, high start line
constexpr uint16_t kActivePage = 0x62;       // byte
constexpr uint16_t kCrtPort = 0x63;          // word: 3D4h colour, 3B4h mono
constexpr uint16_t kRowsMinusOne = 0x84;     // byte

// Keyboard flag bits at 0040:0017.
constexpr uint8_t kRightShift = 0x01;
constexpr uint8_t kLeftShift = 0x02;
constexpr uint8_t kCtrl = 0x04;
constexpr uint8_t kAlt = 0x08;
constexpr uint8_t kInsert = 0x80;

// Cursor start-line bit that turns the hardware cursor off.
constexpr uint8_t kCursorOff = 0x20;
}  // namespace bda
