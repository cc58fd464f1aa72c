/*
 * Turns a drop file's text into a Door32, or into one sentence naming the line that stopped it.
 * The text is cut into lines first, then the lines are judged in file order, and the first that
 * fails ends the reading, so a caller hears of one problem at a time. The views point into the
 * caller's text and are dropped on return; the result owns its strings.
 */
#include "host/door/drop_file.h"

#include <vector>

namespace {

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  // A line end at the very end adds no empty line: "0\r\n5\r\n" gives "0" and "5". A blank line in
  // between still counts, which keeps the later line numbers right.
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    // npos + 1 wraps to 0, so without this the last line would be taken again for ever.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// A whole number, blanks around it allowed; nullopt for anything else.
std::optional<long> Number(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  bool negative = !s.empty() && s.front() == '-';
  if (negative) s.remove_prefix(1);
  // At most nine digits, so n stays within even a 32-bit long. A lone "-" is empty by now and is
  // refused.
  if (s.empty() || s.size() > 9) return std::nullopt;
  long n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return negative ? -n : n;
}

std::string NotANumber(int line, const char* what, std::string_view value) {
  return "line " + std::to_string(line) + " (" + what + ") is '" + std::string(value) +
         "', not a number";
}

constexpr int kMinutesUnlimited = 32767;

}  // namespace

Door32Reading ReadDoor32(std::string_view text) {
  std::vector<std::string_view> lines = Lines(text);
  // Ten lines make lines[9], the highest index read below, valid.
  if (lines.size() < 10)
    return {std::nullopt, "has " + std::to_string(lines.size()) +
                              " lines; a DOOR32.SYS drop file has 11 (10 at the least)"};
  Door32 d;
  auto comm = Number(lines[0]);
  if (!comm) return {std::nullopt, NotANumber(1, "comm type", lines[0])};
  if (*comm == 1)
    return {std::nullopt,
            "line 1 (comm type) is 1, a serial port; QUORVEX takes 0 (local) or 2 (telnet socket)"};
  if (*comm != 0 && *comm != 2)
    return {std::nullopt, "line 1 (comm type) is " + std::to_string(*comm) +
                              "; QUORVEX takes 0 (local) or 2 (telnet socket)"};
  // Only 0 and 2 get this far, so a returned Door32 never holds Serial.
  d.comm = CommType(*comm);
  auto handle = Number(lines[1]);
  if (!handle) return {std::nullopt, NotANumber(2, "socket handle", lines[1])};
  if (d.comm == CommType::Telnet && (*handle < 0 || *handle > 1'000'000))
    return {std::nullopt, "line 2 (socket handle) is " + std::to_string(*handle) +
                              ", which is no socket, with comm type 2 (telnet)"};
  d.handle = int(*handle);
  if (auto baud = Number(lines[2]); baud && *baud > 0) d.baud = *baud;
  auto minutes = Number(lines[8]);
  if (!minutes) return {std::nullopt, NotANumber(9, "minutes left", lines[8])};
  if (*minutes > 0 && *minutes < kMinutesUnlimited) d.minutes_left = int(*minutes);
  auto emulation = Number(lines[9]);
  if (!emulation) return {std::nullopt, NotANumber(10, "emulation", lines[9])};
  if (*emulation == 0)
    return {std::nullopt,
            "line 10 (emulation) is 0, ASCII; QUORVEX's screen needs an ANSI terminal"};
  if (*emulation < 0 || *emulation > 4)
    return {std::nullopt,
            "line 10 (emulation) is " + std::to_string(*emulation) + "; DOOR32.SYS knows 0 to 4"};
  d.emulation = int(*emulation);
  return {d, ""};
}
