// The message both sides of the message-file benchmark write: 15 typed
// lines, as F2 keeps them (75 characters and a CR each), and the old
// contents the files hold before appending or over-writing.
#pragma once
#include <string>
#include <vector>

inline std::vector<std::string> BenchTypedLines() {
  std::vector<std::string> lines;
  for (int i = 1; i <= 15; ++i) {
    std::string line = "Line " + std::to_string(i) + " of the notice: the board is down on Sunday";
    line.resize(70, '.');
    lines.push_back(line);
  }
  return lines;
}

inline std::string BenchMessageText() {
  std::string text;
  for (const std::string& line : BenchTypedLines()) text += line + std::string(5, ' ') + "\r";
  return text;
}

// 200 bytes ending in an end-of-file mark.
inline std::string BenchOldContents() {
  std::string old = "Old news from last week, kept by every appending run.\r\n";
  old.resize(199, '-');
  return old + "\x1A";
}
