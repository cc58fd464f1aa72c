/*
 * Small DOS services built on the PC's host, its BIOS screen output and its keyboard buffer.
 * dos_exit returns to no caller: it throws the status up to whoever catches ProgramExit.
 */
#include "pc/dos.h"

#include <cstdio>

#include "pc/keyboard.h"
#include "pc/pc.h"
#include "pc/video_bios.h"

Date dos_date(Pc& pc) { return pc.host.today(); }

std::string dos_date_text(Pc& pc) {
  Date d = dos_date(pc);
  int month = d.month % 100, day = d.day % 100, year = d.year % 10000;
  // The remainder keeps its sign in C++, and a negative one would spoil the digit arithmetic
  // below. The longest text, -99--99--9999, fits the buffer.
  if (month < 0 || day < 0 || year < 0) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", month, day, year);
    return buf;
  }
  char text[10] = {char('0' + month / 10),  char('0' + month % 10),      '-',
                   char('0' + day / 10),    char('0' + day % 10),        '-',
                   char('0' + year / 1000), char('0' + year / 100 % 10), char('0' + year / 10 % 10),
                   char('0' + year % 10)};
  // The array has no closing zero, so the length goes along.
  return std::string(text, sizeof text);
}

void dos_console_out(Pc& pc, uint8_t character) { bios_teletype(pc, character); }

// Every key typed ahead: also those still on their way to the buffer.
void dos_flush_keyboard(Pc& pc) {
  pc.host.discard_keys(pc);
  keyboard_flush(pc);
}

void dos_set_ctrl_c_check(Pc& pc, bool on) { pc.ctrl_c_check = on; }

void dos_exit(Pc&, int status) { throw ProgramExit{status}; }
