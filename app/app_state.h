// The values the function-key handlers share, and the program's records.
#pragma once
#include <cstdint>
#include <string>

#include "screen/console.h"
#include "screen/field_editor.h"

struct AppState {
  std::string WriteMode;    // the raw answer of the F1 prompt
  std::string MessageText;  // grows only: 75-character lines, each with a CR
  int16_t UserCount = 0;
  int16_t BannerAttribute = 0x05;  // magenta on black
};

// The answers of the F1 prompt that mean appending and over-writing.
inline bool IsAppendAnswer(const std::string& mode) { return mode == "A" || mode == "a"; }
inline bool IsOverWriteAnswer(const std::string& mode) { return mode == "O" || mode == "o"; }

// One instance for the whole run: the console, the shared state and the
// field editor's lasting options.
struct App {
  explicit App(Console& c) : console(c) {}
  Console& console;
  AppState state;
  FieldOptions field_options;
};
