// The drop file a board writes for its door: DOOR32.SYS, read as text.
#pragma once
#include <optional>
#include <string>
#include <string_view>

enum class CommType { Local = 0, Serial = 1, Telnet = 2 };

struct Door32 {
  CommType comm = CommType::Local;
  int handle = -1;  // the caller's socket (a file descriptor), for telnet
  // The line's speed in bit/s; nullopt where the board wrote 0 or no number.
  std::optional<long> baud;
  // The caller's time left, in minutes; nullopt: no limit (the board wrote
  // 0, a negative number or 32767 and above, the ways boards write
  // "unlimited").
  std::optional<int> minutes_left;
  int emulation = 1;  // 0 ASCII, 1 ANSI, 2 Avatar, 3 RIP, 4 Max Graphics
};

// The drop file, or the one line that says what makes no sense in it.
struct Door32Reading {
  std::optional<Door32> door;
  std::string problem;
};

// Lines end in CR LF or LF. Line 1 the comm type (0 local or 2 a telnet
// socket; 1, a serial port, the program cannot use), line 2 the handle,
// line 3 the speed (only a help, so anything else there is no error),
// line 9 the minutes left, line 10 the emulation (ASCII cannot show the
// screen); the others are the board's.
Door32Reading ReadDoor32(std::string_view text);
