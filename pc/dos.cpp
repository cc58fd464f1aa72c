#include "pc/dos.h"

#include "pc/keyboard.h"
#include "pc/pc.h"
#include "pc/video_bios.h"

Date dos_date(Pc& pc) { return pc.host.today(); }

void dos_console_out(Pc& pc, uint8_t character) { bios_teletype(pc, character); }

// Every key typed ahead: also those still on their way to the buffer.
void dos_flush_keyboard(Pc& pc) {
  pc.host.discard_keys(pc);
  keyboard_flush(pc);
}

void dos_set_ctrl_c_check(Pc& pc, bool on) { pc.ctrl_c_check = on; }

void dos_exit(Pc&, int status) { throw ProgramExit{status}; }
