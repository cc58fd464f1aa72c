// The video BIOS services the toolkit uses. Rows and columns are 0-based, as
// the BIOS counts them.
#pragma once
#include <cstdint>

struct Pc;

struct VideoState {
  uint8_t mode = 3;
  uint8_t columns = 80;
  uint8_t page = 0;
};

void bios_set_cursor_position(Pc& pc, uint8_t page, uint8_t row, uint8_t column);
void bios_set_cursor_shape(Pc& pc, uint8_t start_line, uint8_t end_line);
// Writes a character with an attribute `count` times from the page's cursor;
// the cursor does not move.
void bios_write_char_attr(Pc& pc, uint8_t page, uint8_t character, uint8_t attr, uint16_t count);
// Scrolls the rectangle up by `lines` (0: blank it), filling with `attr`.
void bios_scroll_up(Pc& pc, uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
                    uint8_t right);
// Teletype output on the active page: BEL sounds the speaker, CR, LF and BS
// move the cursor, other characters are written in the cell's attribute.
void bios_teletype(Pc& pc, uint8_t character);
VideoState bios_video_state(const Pc& pc);
// The speaker's beep.
void speaker_beep(Pc& pc);
