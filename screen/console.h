// The console layer: cursor, colour, printing with line ends and the scroll
// of rows 1 to 24, single keys, the bell, the date, the function-key traps
// with their poll points, and the end of the program with its fatal report.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "errors/errors.h"
#include "pc/pc.h"

using Handler = std::function<void()>;

// The last row of the console's text window: printing and line input scroll
// rows 1 to 24; row 25 never scrolls.
constexpr int kTextWindowBottom = 24;

enum class TrapState { Off, On, Held };

struct Trap {
  Handler handler;
  TrapState state = TrapState::Off;
  bool remembered = false;  // one press waiting to be run
  bool marked = false;      // set by the keyboard hook, cleared when collected
};

struct Console {
  explicit Console(Pc& pc);  // ready: colour 7 on 0, cursor hidden, traps off
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  Pc& pc;
  int row = 1;
  int column = 1;  // 81: the row is full, the next character starts a new one
  int foreground = 7;
  int background = 0;
  uint8_t attribute = 0x07;
  bool cursor_visible = false;
  std::array<Trap, 11> traps;  // index 1..10 = F1..F10
  std::deque<int> dispatch;    // keys whose handlers wait to run
  bool ending = false;
  std::string module_name = "QUORVEX";  // as the fatal report names it
  int depth = 0;                        // handlers running, nested
  bool hook_installed = false;
};

// Cursor and colour.
void Locate(Console& c, std::optional<int> row, std::optional<int> column,
            std::optional<int> visible = std::nullopt);
void SetColor(Console& c, int foreground, int background);
uint8_t ConsoleAttribute(int foreground, int background);

// Printing.
void PrintText(Console& c, const std::string& text);
void PrintLine(Console& c, const std::string& text);
void PrintNumber(Console& c, int16_t n);
void PrintChar(Console& c, uint8_t character);  // one character at the cursor
void LineEnd(Console& c);
// Puts the hardware cursor where the console prints next.
void PlaceHardwareCursor(Console& c);
// Shows the hardware cursor with this shape, or hides it.
void ShowCursor(Console& c, uint8_t start_line, uint8_t end_line);
void HideCursor(Console& c);

// Keys, bell, date.
std::string ReadKey(Console& c);
// Waits for a typed key; a paste does not end the wait (RefusePaste).
void WaitKey(Console& c);
// Whether the key read last came from a paste.
bool LastKeyPasted(Console& c);
// Throws away the rest of the paste being typed; true when there was any.
bool DropPaste(Console& c);
// A paste answers no "any key" wait and types into no prompt that is not
// open: where it would, its text is thrown away with one beep. True when
// a paste was waiting for the program.
bool RefusePaste(Console& c);
// The function keys' labels the screen shows now, each of which a click
// presses; an empty list when it shows none.
void ShowKeyLabels(Console& c, std::vector<KeyLabelPlace> places);
void Beep(Console& c);
std::string DateText(Console& c);

// Function-key traps.
void OnFunctionKey(Console& c, int key, Handler handler);
void EnableFunctionKey(Console& c, int key);
void CollectFunctionKeys(Console& c);
void PollEvents(Console& c);
// Whether the next poll point has something to take: a handler's key
// pressed, a key or a break in the keyboard buffer.
bool EventsWaiting(Console& c);

// The end.
[[noreturn]] void EndProgram(Console& c);
// The report's error line: "<message> in module <name> at address SSSS:OOOO",
// the name padded with blanks to eight characters; "*Break*" for a break.
std::string ReportLine(const RunTimeError& e, const std::string& module_name);
// Console output of the report's text ("*Break*" too) from the cursor, each
// character made readable in the cell it lands in (see FatalReport).
void PrintReportText(Pc& pc, const std::string& text);
// Shows the report for the error and ends the program with its exit status.
// Where a character of the report lands in a cell whose foreground colour is
// its background colour, it is written light grey on that background (black
// on light grey), so that the report can always be read.
[[noreturn]] void FatalReport(Console& c, const RunTimeError& e);

// Makes the console ready on `pc`, runs `program` as the module
// `module_name` and returns how it ended: status 0 after EndProgram, the
// error's status and the report's error line after the fatal report, the
// status of any other ending of the PC (a signal).
ProgramEnd RunConsoleProgram(Pc& pc, const std::string& module_name,
                             const std::function<void(Console&)>& program);
