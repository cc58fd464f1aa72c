// The DOS services the toolkit and the message-file writer use: the date, console output, the
// keyboard flush, Ctrl-C checking and the end of the program.
#pragma once
#include <cstdint>
#include <string>

#include "pc/host.h"

struct Pc;

// Thrown by dos_exit: unwinds to the top level, closing files on the way.
struct ProgramExit {
  int status = 0;
};

Date dos_date(Pc& pc);
// Today's date as text, MM-DD-YYYY with leading zeros (07-04-1991), as the
// console shows it and a message record carries it.
std::string dos_date_text(Pc& pc);
void dos_console_out(Pc& pc, uint8_t character);
void dos_flush_keyboard(Pc& pc);
void dos_set_ctrl_c_check(Pc& pc, bool on);
[[noreturn]] void dos_exit(Pc& pc, int status);
