// The console session and the console host on a real console: what the
// user had (title, input modes, the screen buffer with its size, contents
// and cursor) comes back on every way out; key events written into the
// console's input reach the PC's keyboard buffer; video memory reaches the
// console's cells with the PC's attributes.
//
// A program that Wine starts without a terminal has no console, so these
// tests skip there; tests/windows/console.cmake runs them again in a
// pseudo-terminal, where Wine gives the program a console.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/windows/console.h"
#include "host/windows/host.h"
#include "pc/dos.h"
#include "pc/keyboard.h"
#include "pc/pc.h"

namespace {

HANDLE Open(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

std::wstring Title() {
  std::vector<wchar_t> t(256, L'\0');
  GetConsoleTitleW(t.data(), DWORD(t.size()));
  return t.data();
}

// What the user has: everything a session must give back.
struct ConsoleLook {
  std::wstring title;
  DWORD input_mode = 0;
  COORD size{};
  SMALL_RECT window{};
  COORD cursor{};
  CONSOLE_CURSOR_INFO cursor_info{};
  std::wstring first_row;
};

std::wstring RowText(HANDLE screen, SHORT row, DWORD length) {
  std::wstring text(length, L' ');
  DWORD got = 0;
  ReadConsoleOutputCharacterW(screen, text.data(), length, COORD{0, row}, &got);
  text.resize(got);
  return text;
}

ConsoleLook Look(HANDLE input) {
  ConsoleLook look;
  HANDLE active = Open(L"CONOUT$");  // always the active screen buffer
  look.title = Title();
  GetConsoleMode(input, &look.input_mode);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(active, &info);
  look.size = info.dwSize;
  look.window = info.srWindow;
  look.cursor = info.dwCursorPosition;
  GetConsoleCursorInfo(active, &look.cursor_info);
  look.first_row = RowText(active, 0, 40);
  CloseHandle(active);
  return look;
}

void ExpectSame(const ConsoleLook& was, const ConsoleLook& is) {
  EXPECT_EQ(is.title, was.title);
  EXPECT_EQ(is.input_mode, was.input_mode);
  EXPECT_EQ(is.size.X, was.size.X);
  EXPECT_EQ(is.size.Y, was.size.Y);
  EXPECT_EQ(is.window.Right - is.window.Left, was.window.Right - was.window.Left);
  EXPECT_EQ(is.window.Bottom - is.window.Top, was.window.Bottom - was.window.Top);
  EXPECT_EQ(is.cursor.X, was.cursor.X);
  EXPECT_EQ(is.cursor.Y, was.cursor.Y);
  EXPECT_EQ(is.cursor_info.dwSize, was.cursor_info.dwSize);
  EXPECT_EQ(is.cursor_info.bVisible, was.cursor_info.bVisible);
  EXPECT_EQ(is.first_row, was.first_row);
}

struct OnConsole : ::testing::Test {
  HANDLE input = INVALID_HANDLE_VALUE;
  HANDLE output = INVALID_HANDLE_VALUE;
  HANDLE saved_output = INVALID_HANDLE_VALUE;
  ConsoleLook before;

  void TearDown() override {
    if (saved_output != INVALID_HANDLE_VALUE) SetStdHandle(STD_OUTPUT_HANDLE, saved_output);
    if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
  }
  void SetUp() override {
    // The test's own output may go to a file; the console is the one of
    // its input, and the host is handed it as its output.
    input = GetStdHandle(STD_INPUT_HANDLE);
    output = Open(L"CONOUT$");
    DWORD mode = 0;
    if (!GetConsoleMode(input, &mode) || !GetConsoleMode(output, &mode))
      GTEST_SKIP() << "no console: Wine gives one only to a program started in a terminal";
    saved_output = GetStdHandle(STD_OUTPUT_HANDLE);
    SetStdHandle(STD_OUTPUT_HANDLE, output);
    // The user's console, as unlike the program's as it can be.
    SetConsoleTitleW(L"the user's title");
    SetConsoleMode(input, ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                              ENABLE_INSERT_MODE | ENABLE_EXTENDED_FLAGS);
    std::wstring text = L"the user's own screen, kept";
    DWORD put = 0;
    WriteConsoleOutputCharacterW(output, text.data(), DWORD(text.size()), COORD{0, 0}, &put);
    SetConsoleCursorPosition(output, COORD{7, 3});
    CONSOLE_CURSOR_INFO cursor{50, TRUE};
    SetConsoleCursorInfo(output, &cursor);
    FlushConsoleInputBuffer(input);
    before = Look(input);
  }
};

// A console whose title reads as empty (Wine's, in a terminal whose title
// it cannot read) gets the empty title back, not the program's.
TEST_F(OnConsole, AnEmptyTitleIsGivenBackEmpty) {
  SetConsoleTitleW(L"");
  {
    ConsoleSession session(input, output);
    EXPECT_EQ(Title(), L"QUORVEX");
  }
  EXPECT_EQ(Title(), L"");
}

TEST_F(OnConsole, ASessionHasItsOwn80x25ScreenAndRawInput) {
  ConsoleSession session(input, output);
  ASSERT_NE(session.screen(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(session.problem, std::nullopt);
  ConsoleLook during = Look(input);
  EXPECT_EQ(during.title, L"QUORVEX");
  EXPECT_EQ(during.input_mode & (ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                 ENABLE_QUICK_EDIT_MODE | ENABLE_VIRTUAL_TERMINAL_INPUT),
            0u);
  EXPECT_EQ(during.size.X, 80);
  EXPECT_EQ(during.size.Y, 25);
  EXPECT_EQ(during.window.Right - during.window.Left + 1, 80);
  EXPECT_EQ(during.window.Bottom - during.window.Top + 1, 25);
  EXPECT_EQ(RowText(session.screen(), 0, 40).find(L"kept"), std::wstring::npos);
}

// Every way out of a run gives the console back: the end, the session
// going out of scope, and a run that ends in an exception.
TEST_F(OnConsole, EveryWayOutGivesTheConsoleBack) {
  struct Way {
    const char* name;
    std::function<void(HANDLE, HANDLE)> run;
  };
  const std::vector<Way> ways = {
      {"end", [](HANDLE in, HANDLE out) { ConsoleSession(in, out).end(); }},
      {"scope", [](HANDLE in, HANDLE out) { ConsoleSession s(in, out); }},
      {"end twice",
       [](HANDLE in, HANDLE out) {
         ConsoleSession s(in, out);
         s.end();
         s.end();
       }},
      {"exception through the host",
       [](HANDLE in, HANDLE out) {
         try {
           RunOnConsole(in, out, [](Pc&) -> ProgramEnd { throw std::runtime_error("fails"); });
         } catch (const std::runtime_error&) {
         }
       }},
      {"a run through the host",
       [](HANDLE in, HANDLE out) { RunOnConsole(in, out, [](Pc&) { return ProgramEnd{}; }); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    way.run(input, output);
    ExpectSame(before, Look(input));
  }
}

// A console the program cannot take as it needs it: the program does not
// run, the end is status 1 with one line that says what failed and why,
// and whatever of the console was taken comes back.
ProgramEnd RunRefused(HANDLE input, HANDLE output, bool& ran) {
  ran = false;
  return RunOnConsole(input, output, [&ran](Pc&) {
    ran = true;
    return ProgramEnd{};
  });
}

void ExpectRefusedInOneLine(const ProgramEnd& end, bool ran, const std::string& what) {
  EXPECT_FALSE(ran);
  EXPECT_EQ(end.status, 1);
  ASSERT_TRUE(end.error_line.has_value());
  EXPECT_EQ(end.error_line->rfind("QUORVEX cannot " + what + ": ", 0), 0u) << *end.error_line;
  EXPECT_EQ(end.error_line->find_first_of("\r\n"), std::string::npos) << *end.error_line;
  EXPECT_EQ(end.error_line->back(), '.');
}

TEST_F(OnConsole, InputThatIsNoConsoleEndsWithOneLineAndStatus1) {
  HANDLE file =
      CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  bool ran = true;
  ProgramEnd end = RunRefused(file, output, ran);
  CloseHandle(file);
  ExpectRefusedInOneLine(end, ran, "read the console's input modes");
  ExpectSame(before, Look(input));
}

INPUT_RECORD KeyRecord(WORD virtual_key, WORD make, wchar_t unit, DWORD state, bool down) {
  INPUT_RECORD r{};
  r.EventType = KEY_EVENT;
  r.Event.KeyEvent.bKeyDown = down;
  r.Event.KeyEvent.wRepeatCount = 1;
  r.Event.KeyEvent.wVirtualKeyCode = virtual_key;
  r.Event.KeyEvent.wVirtualScanCode = make;
  r.Event.KeyEvent.uChar.UnicodeChar = unit;
  r.Event.KeyEvent.dwControlKeyState = state;
  return r;
}

// Polls the host the way the program's key wait does, until the keyboard
// buffer holds `count` keystrokes.
std::vector<uint16_t> Keystrokes(Pc& pc, size_t count) {
  std::vector<uint16_t> words;
  for (int polls = 0; words.size() < count && polls < 100'000; ++polls) {
    if (std::optional<uint16_t> w = keyboard_peek(pc)) words.push_back(keyboard_read(pc));
  }
  return words;
}

TEST_F(OnConsole, KeyEventsReachTheKeyboardBufferInOrder) {
  WindowsHost host(input, output);
  Pc pc(host);
  ASSERT_EQ(host.start(), std::nullopt);
  std::vector<INPUT_RECORD> records = {
      KeyRecord(VK_F3, 0x3D, 0, 0, true),
      KeyRecord(VK_F3, 0x3D, 0, 0, false),
      KeyRecord('3', 0x04, L'3', 0, true),
      KeyRecord('3', 0x04, L'3', 0, false),
      KeyRecord('C', 0x2E, 0x03, LEFT_CTRL_PRESSED, true),
      KeyRecord(VK_F1, 0x3B, 0, LEFT_ALT_PRESSED, true),
      KeyRecord(VK_RETURN, 0x1C, L'\r', 0, true),
  };
  DWORD written = 0;
  ASSERT_TRUE(WriteConsoleInputW(input, records.data(), DWORD(records.size()), &written));
  EXPECT_EQ(Keystrokes(pc, 5), (std::vector<uint16_t>{0x3D00, 0x0433, 0x2E03, 0x6800, 0x1C0D}));
  host.stop();
}

TEST_F(OnConsole, CtrlBreakEventIsTheBreakKeystroke) {
  WindowsHost host(input, output);
  Pc pc(host);
  ASSERT_EQ(host.start(), std::nullopt);
  if (!GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0)) {
    host.stop();
    GTEST_SKIP() << "Wine cannot raise Ctrl-Break in a console (error " << GetLastError()
                 << "); a real console reports it as its own event like Ctrl-C below";
  }
  EXPECT_EQ(Keystrokes(pc, 1), (std::vector<uint16_t>{0x0000}));
  host.stop();
}

// Ctrl-C typed is a key (above); Ctrl-C sent to the program from outside
// ends it like an interrupt signal, once no message file is open.
TEST_F(OnConsole, CtrlCEventFromOutsideEndsTheProgramWithStatus130) {
  {
    ConsoleSession session(input, output);
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    ASSERT_EQ(WaitForSingleObject(session.wake(), 10'000), WAIT_OBJECT_0);
    EXPECT_EQ(session.ending_status(), 130);
  }
  WindowsHost host(input, output);
  Pc pc(host);
  ASSERT_EQ(host.start(), std::nullopt);
  ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
  std::optional<int> status;
  for (int polls = 0; !status && polls < 100'000; ++polls) {
    try {
      keyboard_peek(pc);
    } catch (const ProgramExit& e) {
      status = e.status;
    }
  }
  host.stop();
  EXPECT_EQ(status, 130);
  ExpectSame(before, Look(input));
}

// The user resizes the window: the screen is 80x25 again and drawn anew.
TEST_F(OnConsole, AResizedWindowComesBackTo80x25) {
  WindowsHost host(input, output);
  Pc pc(host);
  ASSERT_EQ(host.start(), std::nullopt);
  HANDLE screen = Open(L"CONOUT$");
  auto first_cell = [&] {
    CHAR_INFO cell{};
    SMALL_RECT one{0, 0, 0, 0};
    ReadConsoleOutputW(screen, &cell, COORD{1, 1}, COORD{0, 0}, &one);
    return cell;
  };
  auto size_80x25 = [&] {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(screen, &info);
    return info.dwSize.X == 80 && info.dwSize.Y == 25 &&
           info.srWindow.Right - info.srWindow.Left + 1 == 80 &&
           info.srWindow.Bottom - info.srWindow.Top + 1 == 25;
  };
  // Polls the host as a waiting program does, until the state is there.
  auto poll_until = [&](const std::function<bool()>& state) {
    for (int i = 0; i < 1000 && !state(); ++i) host.idle(pc);
    return state();
  };
  pc.pokew(kColourSegment, 0, 0x1741);
  ASSERT_TRUE(poll_until([&] { return first_cell().Char.UnicodeChar == L'A'; }));
  SMALL_RECT small{0, 0, 39, 9};
  SetConsoleWindowInfo(screen, TRUE, &small);
  ASSERT_TRUE(SetConsoleScreenBufferSize(screen, COORD{100, 30}));
  CHAR_INFO blank{};
  blank.Char.UnicodeChar = L' ';
  blank.Attributes = 0x07;
  SMALL_RECT one{0, 0, 0, 0};
  WriteConsoleOutputW(screen, &blank, COORD{1, 1}, COORD{0, 0}, &one);  // as if lost
  INPUT_RECORD resized{};
  resized.EventType = WINDOW_BUFFER_SIZE_EVENT;
  resized.Event.WindowBufferSizeEvent.dwSize = COORD{100, 30};
  DWORD written = 0;
  ASSERT_TRUE(WriteConsoleInputW(input, &resized, 1, &written));
  EXPECT_TRUE(poll_until([&] { return size_80x25() && first_cell().Char.UnicodeChar == L'A'; }));
  EXPECT_EQ(first_cell().Attributes, 0x17);
  CloseHandle(screen);
  host.stop();
}

TEST_F(OnConsole, VideoMemoryReachesTheConsoleCells) {
  WindowsHost host(input, output);
  Pc pc(host);
  ASSERT_EQ(host.start(), std::nullopt);
  struct {
    int column;
    uint16_t cell;
    wchar_t unicode;
  } cells[] = {{0, 0x17C9, L'╔'}, {1, 0x5E41, L'A'}, {2, 0x8501, L'☺'}, {79, 0x11BB, L'╗'}};
  for (const auto& c : cells) pc.pokew(kColourSegment, uint16_t(2 * c.column), c.cell);
  pc.set_bda_word(bda::kCursorPositions, 0x0205);  // row 2, column 5
  pc.set_bda_word(bda::kCursorShape, 0x0007);      // block
  for (int i = 0; i < 64; ++i) host.idle(pc);      // the program waits: the host draws
  HANDLE screen = Open(L"CONOUT$");
  std::vector<CHAR_INFO> row(80);
  SMALL_RECT area{0, 0, 79, 0};
  ASSERT_TRUE(ReadConsoleOutputW(screen, row.data(), COORD{80, 1}, COORD{0, 0}, &area));
  for (const auto& c : cells) {
    SCOPED_TRACE(c.column);
    EXPECT_EQ(row[size_t(c.column)].Char.UnicodeChar, c.unicode);
    EXPECT_EQ(row[size_t(c.column)].Attributes, WORD(c.cell >> 8));
  }
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(screen, &info);
  EXPECT_EQ(info.dwCursorPosition.X, 5);
  EXPECT_EQ(info.dwCursorPosition.Y, 2);
  CONSOLE_CURSOR_INFO cursor{};
  GetConsoleCursorInfo(screen, &cursor);
  EXPECT_TRUE(cursor.bVisible);
  EXPECT_EQ(cursor.dwSize, 100u);
  CloseHandle(screen);
  host.stop();
}

// Without any console (a program Wine starts outside a terminal, a service
// on Windows) the same one line, and nothing runs blind.
TEST(ConsoleSetUp, NoConsoleAtAllEndsWithOneLineAndStatus1) {
  DWORD mode = 0;
  if (GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode))
    GTEST_SKIP() << "this process has a console (OnConsole covers that)";
  HANDLE file =
      CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  bool ran = true;
  ProgramEnd end = RunRefused(file, file, ran);
  CloseHandle(file);
  ExpectRefusedInOneLine(end, ran, "read the console's input modes");
}

}  // namespace
