// Big letters: every character of a text becomes a block of 8 by 8 cells
// drawn from the PC's 8x8 character font, one fill character for each lit
// pixel. Cells of unlit pixels are left as they are.
#pragma once
#include <cstdint>
#include <string>

struct Pc;

// Draws through the video BIOS, one pixel row at a time across the whole
// text. Each lit pixel costs three BIOS calls (video state, cursor position,
// write character); the active page's cursor is left on the last cell
// written. Fill: its first character, or a full block when it is empty.
// Row and Column are 1-based; Row, Column and Attr use their low 8 bits.
void DrawBanner(Pc& pc, const std::string& Text, const std::string& Fill, int16_t Row,
                int16_t Column, int16_t Attr);

// The same cells in the same order, each stored as one 16-bit cell straight
// into memory at Segment:Offset + 160 x (row - 1) + 2 x (column - 1), with no
// BIOS call and no retrace wait.
void DrawBannerDirect(Pc& pc, uint16_t Segment, uint16_t Offset, const std::string& Text,
                      const std::string& Fill, int16_t Row, int16_t Column, int16_t Attr);
