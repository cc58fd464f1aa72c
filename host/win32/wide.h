// Text between the program's bytes and the wide characters (UTF-16) of the
// Win32 calls' W forms, in a code page: UTF-8 unless another is named (437
// for the PC's names, the console's or the ANSI page for text from outside).
#pragma once
#include <windows.h>

#include <string>
#include <string_view>

std::wstring Wide(std::string_view text, UINT page = CP_UTF8);
// Characters the page lacks become its default character.
std::string Narrow(std::wstring_view wide, UINT page = CP_UTF8);
