// Reading a typed answer: a line of a line input read as a text or as a
// 16-bit integer, or refused with the reason shown to the user.
#pragma once
#include <cstdint>
#include <string>

// How an answer was read: its value, or why it was refused.
enum class Refusal { None, Unreadable, Overflow, TypeMismatch };

template <typename T>
struct Reading {
  T value{};
  Refusal refusal = Refusal::None;
};

// Leading blanks, tabs and line feeds are skipped; a quoted answer runs to
// the closing quote (or the line's end), anything else to the end of the
// line without its trailing blanks. A comma outside quotes, or text behind
// a closing quote, makes the line unreadable.
Reading<std::string> ReadText(const std::string& line);

// A decimal number (sign, digits, point, E or D exponent; blanks, tabs and
// line feeds inside it ignored), or &H hexadecimal, &O or & octal, with an
// optional type suffix % & ! #; rounded to the nearest integer, half-way
// values away from zero. An empty line is 0.
Reading<int16_t> ReadNumber(const std::string& line);
