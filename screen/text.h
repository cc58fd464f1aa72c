// The text operations of the program's store of texts. Texts are byte strings
// of at most 32767 bytes in the PC's character set; a bad count, code or
// position is error 5.
#pragma once
#include <cstdint>
#include <string>

#include "pc/character_set.h"

constexpr size_t kMaxTextLength = 32767;

std::string Join(const std::string& a, const std::string& b);
std::string LeftText(const std::string& text, int n);  // first n bytes
std::string Blanks(int n);                             // n blanks
std::string RepeatChar(int n, int code);               // n copies; low 8 bits
std::string CharText(int code);                        // code 0..255
std::string NumberText(int16_t n);                     // " 5", "-5"
std::string TrimLeft(const std::string& text);         // drops leading 20h
// Replaces bytes of `text` from 1-based `position` on with those of `with`,
// as far as `text` reaches.
void ReplaceText(std::string& text, int position, const std::string& with);
