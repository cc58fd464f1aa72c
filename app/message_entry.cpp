#include <string>

#include "app/app_state.h"
#include "app/blank_rows.h"
#include "app/workflow.h"
#include "screen/console.h"
#include "screen/field_editor.h"
#include "screen/line_input.h"
#include "screen/text.h"

namespace {

constexpr int kFirstLineRow = 8;
constexpr int kLastLineRow = 22;  // fifteen lines
constexpr int kFieldColumn = 5;
constexpr int kFieldWidth = 75;
constexpr int kFirstClearedRow = 6;
constexpr int kLastClearedRow = 23;
constexpr int kClearedWidth = 79;  // column 80 is left alone

enum class Answer { Yes, No };

// How a line was ended: the length of its text, and whether the Enter that
// ended it came from a paste.
struct LineEnd {
  int16_t length = 0;
  bool pasted = false;
};

// One line in the field editor at `row`; the whole field and a CR go into
// MessageText. On the last line a pasted Enter does not end the line: the
// rest of the paste is thrown away with one beep, and the line goes on
// where it was until Enter is typed.
LineEnd EnterLine(App& app, int row, int16_t line_number, bool last_line) {
  Console& c = app.console;
  SetFieldDisplayOptions(app.field_options, " ", 0, 1, 1, 1);
  SetFieldCursorOptions(app.field_options, 1, 0);
  Locate(c, row, 1);
  PrintText(c, "#");
  PrintNumber(c, line_number);
  Locate(c, row, kFieldColumn);
  std::string field = Blanks(kFieldWidth);
  int16_t length = 0;
  int16_t exit_key = 0;
  for (;;) {
    EditField(c.pc, app.field_options, field, length, -1, 0, app.state.BannerAttribute, exit_key);
    bool pasted = LastKeyPasted(c);
    if (!pasted || !last_line) {
      app.state.MessageText = Join(Join(app.state.MessageText, field), "\r");
      return {length, pasted};
    }
    if (DropPaste(c)) Beep(c);
    SetFieldCursorOptions(app.field_options, 0, 0);  // on behind the text
    Locate(c, row, kFieldColumn);
  }
}

// Lines until one is left empty or the fifteenth is done. A pasted empty
// line is a line of the message: only an Enter typed on an empty line ends
// the entry.
void EnterLines(App& app) {
  int16_t line_number = 1;
  for (int row = kFirstLineRow; row <= kLastLineRow; ++row) {
    LineEnd end = EnterLine(app, row, line_number, row == kLastLineRow);
    if (end.length == 0 && !end.pasted) break;
    ++line_number;
  }
}

Answer AskSure(App& app) {
  Console& c = app.console;
  for (;;) {
    PollEvents(c);
    Locate(c, 23, 25);
    std::string answer = InputText(c, "Are you sure (y/n) ", true, true);
    if (answer == "Y" || answer == "y") return Answer::Yes;
    if (answer == "N" || answer == "n") return Answer::No;
    Beep(c);
  }
}

void ClearEntryArea(Console& c) {
  SetColor(c, 1, 1);
  for (int row = kFirstClearedRow; row <= kLastClearedRow; ++row)
    PrintBlanks(c, row, 1, kClearedWidth);
}

}  // namespace

void EnterMessage(App& app) {
  Console& c = app.console;
  do {
    PollEvents(c);
    Locate(c, 6, 32);
    PrintLine(c, "<Enter Text>");
    EnterLines(app);
    PollEvents(c);
    SetColor(c, 7, 1);
  } while (AskSure(app) == Answer::No);
  PollEvents(c);
  ClearEntryArea(c);
  SetColor(c, 7, 1);
}
