// Line input: a prompt, an optional question mark, a line typed through the
// console's line editor, and the reading of the answer as a text or as a
// 16-bit integer. An unreadable answer is refused with "Redo from start" and
// asked for again.
#pragma once
#include <cstdint>
#include <string>

struct Console;

std::string InputText(Console& c, const std::string& prompt, bool question_mark, bool stay_on_line);
int16_t InputNumber(Console& c, const std::string& prompt, bool question_mark, bool stay_on_line);
