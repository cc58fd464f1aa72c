// The program's arguments from Windows' command line.
#pragma once
#include <string>
#include <string_view>
#include <vector>

// The arguments of `command_line` (the program's name first), each in
// UTF-8, split as Windows' own rules split them (CommandLineToArgvW), but
// for one case: a backslash before a closing quote that a blank or the end
// of the line follows (-C "C:\BBS\MESSAGES\") ends the name, as cmd's own
// commands take it, instead of being read as a quote inside it with the
// rest of the line. So is \" before a blank inside a quoted argument, which
// those rules read as a quote in it: no argument of QUORVEX's holds a quote
// (no file name may), so nothing is lost by it.
std::vector<std::string> ArgumentsOf(std::wstring_view command_line);
