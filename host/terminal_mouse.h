// The mouse on the PC screen: which function key a click names.
#pragma once
#include <optional>

struct Pc;

// The function key (1 to 10) whose name or label stands in the cell at
// `row`, `column` (counted from 0) of the main screen's band, row 2 of the
// screen as the main screen shows it ("F1 (Files)", "F10 (Quit)"), or
// nullopt for any other cell.
std::optional<int> FunctionKeyUnder(const Pc& pc, int row, int column);
