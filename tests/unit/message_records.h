// What the message files should hold, built from what a person types: the
// message as F2 keeps it and the two forms of a record.
#pragma once
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

inline const std::string kSeparator(77, '-');

// A line of the message as MessageText holds it: 75 characters and a CR.
inline std::string MessageLine(const std::string& typed) {
  return typed + std::string(75 - typed.size(), ' ') + "\r";
}

// The lines, each as MessageText holds it.
inline std::string MessageLines(const std::vector<std::string>& typed) {
  std::string m;
  for (const std::string& t : typed) m += MessageLine(t);
  return m;
}

// The lines typed at F2 and the empty line that ended the entry.
inline std::string EnteredMessage(const std::vector<std::string>& typed) {
  return MessageLines(typed) + MessageLine("");
}

// A record as a file written afresh holds it.
inline std::string NewRecord(const std::string& date, const std::string& message) {
  return date + "\r\n" + message + "\r\n" + kSeparator + "\r\n" + kSeparator + "\r\n";
}

// A record as appending adds it.
inline std::string AppendRecord(const std::string& date, const std::string& message) {
  return kSeparator + "\r\n" + NewRecord(date, message);
}

// Empty when `bytes` is one new-form record followed by append-form records;
// otherwise what is wrong.
inline std::string CheckRecords(const std::string& bytes) {
  const std::string sep = std::string(77, '-') + "\r\n";
  size_t p = 0;
  auto take = [&](const std::string& s) {
    if (bytes.compare(p, s.size(), s) != 0) return false;
    p += s.size();
    return true;
  };
  auto date = [&] {
    if (p + 12 > bytes.size()) return false;
    for (int i = 0; i < 10; ++i) {
      char ch = bytes[p + i];
      bool dash = i == 2 || i == 5;
      if (dash ? ch != '-' : !std::isdigit(uint8_t(ch))) return false;
    }
    if (bytes.compare(p + 10, 2, "\r\n") != 0) return false;
    p += 12;
    return true;
  };
  auto message = [&] {
    while (!(p + 1 < bytes.size() && bytes[p] == '\r' && bytes[p + 1] == '\n')) {
      if (p + 76 > bytes.size() || bytes[p + 75] != '\r') return false;
      for (int i = 0; i < 75; ++i)
        if (bytes[p + i] == '\r' || bytes[p + i] == '\n') return false;
      p += 76;
    }
    p += 2;
    return true;
  };
  if (!(date() && message() && take(sep) && take(sep)))
    return "bad first record at byte " + std::to_string(p);
  while (p < bytes.size()) {
    size_t start = p;
    if (!(take(sep) && date() && message() && take(sep) && take(sep)))
      return "bad appended record at byte " + std::to_string(start);
  }
  return {};
}
