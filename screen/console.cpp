#include "screen/console.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "pc/dos.h"
#include "pc/keyboard.h"
#include "pc/video_bios.h"
#include "screen/text.h"

namespace {

constexpr int kMaxNesting = 256;

void CheckKey(int key) {
  if (key < 1 || key > 10) RaiseError(err::kIllegalFunctionCall);
}

bool Listed(const Console& c, int key) {
  for (int k : c.dispatch)
    if (k == key) return true;
  return false;
}

void RemoveHook(Console& c) {
  if (!c.hook_installed) return;
  c.pc.keyboard_hook = nullptr;
  c.hook_installed = false;
}

// The attribute that shows a character of the report readable in a cell of
// attribute `a`: where the foreground is the background colour, light grey
// on that background, or black on light grey; any other attribute as it is.
uint8_t Readable(uint8_t a) {
  int foreground = a & 0x0F, background = (a >> 4) & 7;
  if (foreground != background) return a;
  return uint8_t((a & 0xF0) | (background == 7 ? 0 : 7));
}

}  // namespace

void PrintReportText(Pc& pc, const std::string& text) {
  for (unsigned char ch : text) {
    uint16_t pos = pc.cursor_position(pc.active_page());
    uint16_t attribute_byte =
        uint16_t(pc.page_start() + 2 * ((pos >> 8) * pc.columns() + (pos & 0xFF)) + 1);
    uint8_t a = pc.peek(pc.video_segment(), attribute_byte);
    if (Readable(a) != a) pc.poke(pc.video_segment(), attribute_byte, Readable(a));
    dos_console_out(pc, ch);
  }
}

namespace {

void DosLineEnd(Pc& pc) {
  dos_console_out(pc, 0x0D);
  dos_console_out(pc, 0x0A);
}

}  // namespace

Console::Console(Pc& pc) : pc(pc) {
  pc.keyboard_hook = [this](const KeyPress& press) {
    int key = function_key_number(press.scan);
    if (key == 0 || traps[key].state == TrapState::Off) return false;
    traps[key].marked = true;
    return true;
  };
  hook_installed = true;
  dos_set_ctrl_c_check(pc, false);
  HideCursor(*this);
}

Console::~Console() {
  RemoveHook(*this);
  dos_set_ctrl_c_check(pc, true);
}

uint8_t ConsoleAttribute(int foreground, int background) {
  return uint8_t((background & 7) << 4 | (foreground & 15) | (foreground >= 16 ? 0x80 : 0));
}

void Locate(Console& c, std::optional<int> row, std::optional<int> column,
            std::optional<int> visible) {
  if ((row && (*row < 1 || *row > 25)) || (column && (*column < 1 || *column > 80)) ||
      (visible && *visible != 0 && *visible != 1))
    RaiseError(err::kIllegalFunctionCall);
  if (row) c.row = *row;
  if (column) c.column = *column;
  if (visible) {
    c.cursor_visible = *visible == 1;
    uint16_t shape = c.pc.cursor_shape();
    uint8_t start = uint8_t(shape >> 8), end = uint8_t(shape);
    start = c.cursor_visible ? uint8_t(start & ~bda::kCursorOff) : uint8_t(start | bda::kCursorOff);
    bios_set_cursor_shape(c.pc, start, end);
  }
  if (row || column) PlaceHardwareCursor(c);
}

void SetColor(Console& c, int foreground, int background) {
  if (foreground < 0 || foreground > 31 || background < 0 || background > 15)
    RaiseError(err::kIllegalFunctionCall);
  c.foreground = foreground;
  c.background = background;
  c.attribute = ConsoleAttribute(foreground, background);
}

void PlaceHardwareCursor(Console& c) {
  int column = c.column > 80 ? 80 : c.column;
  bios_set_cursor_position(c.pc, c.pc.active_page(), uint8_t(c.row - 1), uint8_t(column - 1));
}

void ShowCursor(Console& c, uint8_t start_line, uint8_t end_line) {
  c.cursor_visible = true;
  bios_set_cursor_shape(c.pc, uint8_t(start_line & ~bda::kCursorOff), end_line);
}

void HideCursor(Console& c) {
  c.cursor_visible = false;
  uint16_t shape = c.pc.cursor_shape();
  bios_set_cursor_shape(c.pc, uint8_t((shape >> 8) | bda::kCursorOff), uint8_t(shape));
}

void LineEnd(Console& c) {
  if (c.row >= kTextWindowBottom) {
    bios_scroll_up(c.pc, 1, c.attribute, 0, 0, kTextWindowBottom - 1, 79);
    c.row = kTextWindowBottom;
  } else {
    ++c.row;
  }
  c.column = 1;
  PlaceHardwareCursor(c);
}

namespace {
// Characters into the cells from the cursor on, a row's worth at a time: a
// row that is full moves the cursor to the next one only when another
// character comes. The hardware cursor is left where it was for the caller
// to place.
void PutChars(Console& c, const uint8_t* characters, size_t count) {
  Pc& pc = c.pc;
  while (count > 0) {
    if (c.column == 81) LineEnd(c);
    size_t run = std::min(count, size_t(81 - c.column));
    uint16_t offset = uint16_t(pc.page_start() + 2 * ((c.row - 1) * pc.columns() + (c.column - 1)));
    pc.pokew_cells(pc.video_segment(), offset, c.attribute, characters, run);
    c.column += int(run);
    characters += run;
    count -= run;
  }
}
}  // namespace

void PrintChar(Console& c, uint8_t character) {
  PutChars(c, &character, 1);
  PlaceHardwareCursor(c);
}

namespace {
// Nothing between two characters of an item looks at the hardware cursor,
// so it is placed once, behind the last.
void PrintItem(Console& c, const std::string& item) {
  if (item.empty()) return;
  if (int(item.size()) > 80 - c.column + 1 && c.column != 1) LineEnd(c);
  PutChars(c, reinterpret_cast<const uint8_t*>(item.data()), item.size());
  PlaceHardwareCursor(c);
}
}  // namespace

void PrintText(Console& c, const std::string& text) { PrintItem(c, text); }

void PrintLine(Console& c, const std::string& text) {
  PrintItem(c, text);
  LineEnd(c);
}

void PrintNumber(Console& c, int16_t n) {
  PrintItem(c, NumberText(n) + " ");
  LineEnd(c);
}

std::string ReadKey(Console& c) {
  if (!keyboard_peek(c.pc)) return {};
  uint16_t word = keyboard_read(c.pc);
  if (word == 0x0000) return {};  // the break keystroke is skipped
  char low = char(word & 0xFF);
  if (low != 0) return std::string(1, low);
  return std::string{'\0', char(word >> 8)};
}

namespace {
// The key just read came from a paste, which answers no key wait: the rest
// of it is thrown away with one beep.
bool RefusedPastedKey(Console& c) {
  if (!LastKeyPasted(c)) return false;
  DropPaste(c);
  Beep(c);
  return true;
}
}  // namespace

void WaitKey(Console& c) {
  while (ReadKey(c).empty() || RefusedPastedKey(c)) {
  }
}

bool LastKeyPasted(Console& c) { return keyboard_last_pasted(c.pc); }

bool DropPaste(Console& c) { return keyboard_drop_paste(c.pc); }

bool RefusePaste(Console& c) {
  if (!keyboard_paste_waiting(c.pc)) return false;
  DropPaste(c);
  Beep(c);
  return true;
}

void ShowKeyLabels(Console& c, std::vector<KeyLabelPlace> places) {
  c.pc.host.show_key_labels(std::move(places));
}

void Beep(Console& c) { speaker_beep(c.pc); }

// MM-DD-YYYY with leading zeros.
std::string DateText(Console& c) { return dos_date_text(c.pc); }

// Binding keeps a key at most once in the dispatch list: a press that is
// already listed is not listed again, so one press never runs its handler
// twice. The idle loop re-binds its keys on every pass, and a press made
// while its own handler ran (listed when that handler returned) or during a
// line input (collected there) is already listed at that moment.
void OnFunctionKey(Console& c, int key, Handler handler) {
  CheckKey(key);
  Trap& t = c.traps[key];
  t.handler = std::move(handler);
  if (t.state == TrapState::On && t.remembered && t.handler && !Listed(c, key))
    c.dispatch.push_back(key);
}

void EnableFunctionKey(Console& c, int key) {
  CheckKey(key);
  Trap& t = c.traps[key];
  if (t.state != TrapState::Off) return;
  t.state = TrapState::On;
  if (t.remembered && t.handler && !Listed(c, key)) c.dispatch.push_back(key);
}

void CollectFunctionKeys(Console& c) {
  for (int key = 1; key <= 10; ++key) {
    Trap& t = c.traps[key];
    if (!t.marked) continue;
    t.marked = false;
    if (t.state == TrapState::Off) continue;
    bool was_remembered = t.remembered;
    t.remembered = true;
    if (t.state == TrapState::On && !was_remembered && t.handler && !Listed(c, key))
      c.dispatch.push_back(key);
  }
}

void PollEvents(Console& c) {
  c.pc.service();
  CollectFunctionKeys(c);
  if (c.dispatch.empty() || c.ending) {
    c.pc.idle();
    return;
  }
  if (c.depth >= kMaxNesting) RaiseError(err::kOutOfStackSpace);
  int key = c.dispatch.front();
  c.dispatch.pop_front();
  Trap& t = c.traps[key];
  t.remembered = false;
  t.state = TrapState::Held;
  Handler handler = t.handler;  // the handler may re-bind its own key
  ++c.depth;
  handler();
  --c.depth;
  t.state = TrapState::On;
  if (t.remembered && !Listed(c, key)) c.dispatch.push_back(key);
}

bool EventsWaiting(Console& c) {
  c.pc.service();
  CollectFunctionKeys(c);
  return !c.dispatch.empty() || !keyboard_empty(c.pc);
}

void EndProgram(Console& c) {
  c.ending = true;
  RemoveHook(c);
  dos_set_ctrl_c_check(c.pc, true);
  dos_exit(c.pc, 0);
}

std::string ReportLine(const RunTimeError& e, const std::string& module_name) {
  if (e.is_break) return "*Break*";
  std::string module = module_name;
  if (module.size() < 8) module.resize(8, ' ');
  char address[16];
  std::snprintf(address, sizeof address, "%04X:%04X", e.segment, e.offset);
  return e.message() + " in " + "module " + module + " at address " + address;
}

void FatalReport(Console& c, const RunTimeError& e) {
  c.ending = true;
  Pc& pc = c.pc;
  ShowKeyLabels(c, {});  // the report scrolls the screen: no label stays where it was
  if (!e.is_break) {
    DosLineEnd(pc);
    PrintReportText(pc, ReportLine(e, c.module_name));
    DosLineEnd(pc);
  }
  // Open files were closed as the error unwound to here.
  DosLineEnd(pc);
  PrintReportText(pc, "Hit any key to return to system");
  pc.host.pause_ms(pc, 250);
  dos_flush_keyboard(pc);
  do keyboard_read(pc);
  while (RefusedPastedKey(c));
  DosLineEnd(pc);
  RemoveHook(c);
  dos_set_ctrl_c_check(pc, true);
  dos_exit(pc, e.exit_status());
}

namespace {
// The program, with memory running out as the run-time error of texts that
// took all there is.
void RunOutOfMemoryAsError(Console& c, const std::function<void(Console&)>& program) {
  try {
    program(c);
  } catch (const std::bad_alloc&) {
    RaiseError(err::kOutOfStringSpace);
  }
}
}  // namespace

ProgramEnd RunConsoleProgram(Pc& pc, const std::string& module_name,
                             const std::function<void(Console&)>& program) {
  Console c(pc);
  c.module_name = module_name;
  std::optional<RunTimeError> error;
  try {
    RunOutOfMemoryAsError(c, program);
    return {};
  } catch (const ProgramExit& e) {
    return {e.status};
  } catch (const RunTimeError& e) {
    error = e;
  }
  std::optional<std::string> file_line;
  if (!error->file.empty()) file_line = FileErrorLine(*error);
  if (file_line && !error->files_written.empty())
    *file_line += "\nquorvex: " + error->files_written;
  try {
    FatalReport(c, *error);
  } catch (const ProgramExit& e) {
    return {e.status, ReportLine(*error, module_name), file_line};
  }
  return {};
}
