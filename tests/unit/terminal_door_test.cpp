// The door's codecs: the DOOR32.SYS reader, the telnet filter, and the
// boards' PC terminal profile drawing the screen without a scroll; and the
// door on a socket, its time limit on the runtime's clock.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/workflow.h"
#include "host/ansi/frame.h"
#include "host/ansi/keys.h"
#include "host/ansi/profile.h"
#include "host/door/door.h"
#include "host/door/drop_file.h"
#include "host/door/telnet.h"
#include "host/runtime/clock.h"
#include "pc/bios_data.h"
#include "pc/key_map.h"
#include "tests/unit/scratch_directory.h"
#include "tests/unit/terminal_model.h"

namespace {

// A DOOR32.SYS with lines 1, 2, 9 and 10 as given.
std::string Door32Text(const std::string& comm, const std::string& handle,
                       const std::string& minutes, const std::string& emulation,
                       const std::string& end = "\r\n") {
  std::vector<std::string> lines = {comm,    handle, "38400", "Board",   "7", "Real Name",
                                    "alias", "100",  minutes, emulation, "1"};
  std::string text;
  for (const std::string& l : lines) text += l + end;
  return text;
}

struct DropCase {
  const char* name;
  std::string text;
  bool makes_sense;
  CommType comm = CommType::Local;
  int handle = -1;
  std::optional<int> minutes;
  std::string problem_has = "";
};

TEST(Door32, ReadsWhatTheBoardWrote) {
  const std::vector<DropCase> cases = {
      {"telnet socket", Door32Text("2", "7", "45", "1"), true, CommType::Telnet, 7, 45},
      {"lines ended by LF alone", Door32Text("2", "7", "45", "1", "\n"), true, CommType::Telnet, 7,
       45},
      {"local console", Door32Text("0", "0", "10", "1"), true, CommType::Local, 0, 10},
      {"no node line", Door32Text("2", "5", "3", "1").substr(0, 55), true, CommType::Telnet, 5, 3},
      {"unlimited as 32767", Door32Text("2", "7", "32767", "1"), true, CommType::Telnet, 7, {}},
      {"unlimited overflowed", Door32Text("2", "7", "-1", "1"), true, CommType::Telnet, 7, {}},
      {"unlimited as 0", Door32Text("2", "7", "0", "1"), true, CommType::Telnet, 7, {}},
      {"blanks around numbers", Door32Text(" 2 ", "7 ", " 20", "1"), true, CommType::Telnet, 7, 20},
      {"serial", Door32Text("1", "1", "45", "1"), false, {}, -1, {}, "serial"},
      {"comm type 7", Door32Text("7", "1", "45", "1"), false, {}, -1, {}, "line 1"},
      {"telnet with handle -1", Door32Text("2", "-1", "45", "1"), false, {}, -1, {}, "line 2"},
      {"handle not a number", Door32Text("2", "x", "45", "1"), false, {}, -1, {}, "'x'"},
      {"minutes not a number", Door32Text("2", "7", "lots", "1"), false, {}, -1, {}, "line 9"},
      {"ASCII caller", Door32Text("2", "7", "45", "0"), false, {}, -1, {}, "ASCII"},
      {"emulation 9", Door32Text("2", "7", "45", "9"), false, {}, -1, {}, "line 10"},
      {"too short", "2\r\n7\r\n", false, {}, -1, {}, "has 2 lines"},
      {"empty", "", false, {}, -1, {}, "has 0 lines"},
  };
  for (const DropCase& c : cases) {
    Door32Reading r = ReadDoor32(c.text);
    ASSERT_EQ(r.door.has_value(), c.makes_sense) << c.name << ": " << r.problem;
    if (!c.makes_sense) {
      EXPECT_NE(r.problem.find(c.problem_has), std::string::npos) << c.name << ": " << r.problem;
      EXPECT_EQ(r.problem.find('\n'), std::string::npos) << c.name;
      continue;
    }
    EXPECT_EQ(r.door->comm, c.comm) << c.name;
    EXPECT_EQ(r.door->handle, c.handle) << c.name;
    EXPECT_EQ(r.door->minutes_left, c.minutes) << c.name;
  }
}

std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += char(b);
  return s;
}
constexpr int IAC = 255, WILL = 251, WONT = 252, DO = 253, DONT = 254, SB = 250, SE = 240;

struct TelnetCase {
  const char* name;
  std::vector<std::string> reads;  // as the socket gives them, split anywhere
  std::string data;                // what the program reads
  std::string answers;             // what goes back
  std::optional<WindowSize> window = std::nullopt;
  std::optional<std::string> terminal_type = std::nullopt;
  bool answered = false;  // the caller said its size and terminal type, or refused to
};
constexpr int TTYPE = 24, NAWS = 31, IS = 0, SEND = 1;

TEST(TelnetFilter, TakesCommandsOutOfWhatTheCallerSends) {
  const std::vector<TelnetCase> cases = {
      {"plain bytes", {"abc\x82"}, "abc\x82", "", {}},
      {"doubled IAC is 255", {Bytes({'a', IAC, IAC, 'b'})}, Bytes({'a', IAC, 'b'}), "", {}},
      {"IAC split across reads",
       {Bytes({'a', IAC}), Bytes({IAC, 'b'})},
       Bytes({'a', IAC, 'b'}),
       "",
       {}},
      {"CR NUL is CR", {"a\r", std::string(1, '\0') + "b"}, "a\rb", "", {}},
      {"CR LF is CR", {"a\r\nb"}, "a\rb", "", {}},
      {"a lone LF stays", {"a\nb"}, "a\nb", "", {}},
      {"agreement needs no answer", {Bytes({IAC, DO, 1, IAC, DO, 3, IAC, WILL, 31})}, "", "", {}},
      {"unknown option refused",
       {Bytes({IAC, DO, 24, IAC, WILL, 36})},
       "",
       Bytes({IAC, WONT, 24, IAC, DONT, 36}),
       {}},
      {"refusal of an offer needs no answer", {Bytes({IAC, DONT, 1, IAC, WONT, 0})}, "", "", {}},
      {"NAWS", {Bytes({IAC, SB, 31, 0, 80, 0, 25, IAC, SE}) + "x"}, "x", "", WindowSize{25, 80}},
      {"NAWS split, 255 doubled",
       {Bytes({IAC, SB, 31, 1}), Bytes({IAC, IAC, 0, 24, IAC}), Bytes({SE})},
       "",
       "",
       WindowSize{24, 511}},
      {"other commands dropped", {Bytes({'a', IAC, 241, 'b', IAC, 246})}, "ab", "", {}},
      {"the terminal type is asked once the caller will say it",
       {Bytes({IAC, WILL, TTYPE})},
       "",
       Bytes({IAC, SB, TTYPE, SEND, IAC, SE}),
       {}},
      {"size and terminal type said",
       {Bytes({IAC, WILL, NAWS, IAC, SB, NAWS, 0, 80, 0, 24, IAC, SE, IAC, WILL, TTYPE}),
        Bytes({IAC, SB, TTYPE, IS}) + "XTERM", Bytes({IAC, SE}) + "k"},
       "k",
       Bytes({IAC, SB, TTYPE, SEND, IAC, SE}),
       WindowSize{24, 80},
       "XTERM",
       true},
      {"both refused", {Bytes({IAC, WONT, NAWS, IAC, WONT, TTYPE})}, "", "", {}, {}, true},
      {"the size without the type is not all",
       {Bytes({IAC, SB, NAWS, 0, 80, 0, 25, IAC, SE})},
       "",
       "",
       WindowSize{25, 80},
       {},
       false},
      {"a second name is not asked for nor taken",
       {Bytes({IAC, WILL, TTYPE, IAC, SB, TTYPE, IS}) + "syncterm" + Bytes({IAC, SE}),
        Bytes({IAC, SB, TTYPE, IS}) + "ANSI" + Bytes({IAC, SE, IAC, WONT, NAWS})},
       "",
       Bytes({IAC, SB, TTYPE, SEND, IAC, SE}),
       {},
       "syncterm",
       true},
  };
  for (const TelnetCase& c : cases) {
    TelnetFilter f;
    std::string data, answers;
    for (const std::string& read : c.reads) f.receive(read, data, answers);
    EXPECT_EQ(data, c.data) << c.name;
    EXPECT_EQ(answers, c.answers) << c.name;
    EXPECT_EQ(f.window, c.window) << c.name;
    EXPECT_EQ(f.terminal_type, c.terminal_type) << c.name;
    EXPECT_EQ(f.answered(), c.answered) << c.name;
  }
}

// A client may report its window again and again (on every focus change,
// say): only another size is a change of the window, and redraws.
TEST(TelnetFilter, TheSameSizeAgainIsNoChange) {
  TelnetFilter f;
  std::string data, answers;
  auto report = [&](int rows) {
    f.window_changed = false;
    f.receive(Bytes({IAC, SB, NAWS, 0, 80, 0, rows, IAC, SE}), data, answers);
    return f.window_changed;
  };
  EXPECT_TRUE(report(25)) << "the first report";
  EXPECT_FALSE(report(25));
  EXPECT_TRUE(report(24));
  EXPECT_FALSE(report(24));
}

TEST(TelnetFilter, OffersWithoutWaitingAndSendsAsTelnetCarriesIt) {
  TelnetFilter f;
  EXPECT_EQ(f.offer(), Bytes({IAC, WILL, 1, IAC, WILL, 3, IAC, WILL, 0, IAC, DO, 0, IAC, DO, 31,
                              IAC, DO, 24}));
  // Before the caller agrees to binary: 255 doubled, a lone CR as CR NUL.
  EXPECT_EQ(f.send(Bytes({'a', IAC, '\r', 'b', '\r', '\n'})),
            Bytes({'a', IAC, IAC, '\r', 0, 'b', '\r', '\n'}));
  std::string data, answers;
  f.receive(Bytes({IAC, DO, 0, IAC, WILL, 0}), data, answers);
  EXPECT_TRUE(f.binary_out());
  EXPECT_TRUE(f.binary_in());
  EXPECT_EQ(f.send(Bytes({IAC, '\r'})), Bytes({IAC, IAC, '\r'}));
  // In binary a CR NUL from the caller is two bytes.
  f.receive(std::string("\r\0", 2), data, answers);
  EXPECT_EQ(data, std::string("\r\0", 2));
  EXPECT_EQ(answers, "");
}

TEST(PcTerminal, IsChosenByTheNamesBoardsGive) {
  for (const char* term :
       {"ansi", "ANSI", "pcansi", "ansi.sys", "ansi-bbs", "pc3", "cons25", "syncterm", "ansi80x25"})
    EXPECT_TRUE(IsPcTerminal(term)) << term;
  for (const char* term : {"xterm", "linux", "screen", "vt100", "dumb", ""})
    EXPECT_FALSE(IsPcTerminal(term)) << term;
}

// The keys of a caller on the boards' PC terminal, in the forms its
// terminal type names: 7Fh is Backspace but where the terminal is known to
// send it for Del; the SCO function keys where the type or the option says.
TEST(PcTerminal, KeysTakeTheFormsTheTerminalTypeNames) {
  const KeyPress del{scan::Del, 0, 0}, backspace{scan::Backspace, 0, 0};
  struct FormsCase {
    const char* terminal_type;
    bool sco_option;
    std::string typed;
    std::vector<KeyPress> keys;
  };
  const std::string ansi_bbs = "\x1b[K\x1b[@\x1b[V\x1b[U\x1b[H\x1b[11~\x1b[21~\x82\x9c\xff\x08";
  const std::vector<KeyPress> ansi_bbs_keys = {
      {scan::End, 0, 0},    {scan::Ins, 0, 0},    {scan::PgUp, 0, 0}, {scan::PgDn, 0, 0},
      {scan::Home, 0, 0},   {scan::F1, 0, 0},     {scan::F10, 0, 0},  press_for_char(0x82),
      press_for_char(0x9C), press_for_char(0xFF), backspace};
  const std::string sco =
      "\x1b[M\x1b[N\x1b[U\x1b[V\x1b[X\x1b[Y\x1b[k\x1b[{\x1b[H\x1b[F\x1b[I\x1b[G\x1b[L";
  const std::vector<KeyPress> sco_keys = {function_key(1),
                                          function_key(2),
                                          function_key(9),
                                          function_key(10),
                                          function_key(12),
                                          function_key(1, bda::kLeftShift),
                                          function_key(1, bda::kCtrl),
                                          function_key(12, bda::kCtrl | bda::kLeftShift),
                                          {scan::Home, 0, 0},
                                          {scan::End, 0, 0},
                                          {scan::PgUp, 0, 0},
                                          {scan::PgDn, 0, 0},
                                          {scan::Ins, 0, 0}};
  const std::vector<FormsCase> cases = {
      {"", false, "\x7f", {backspace}},  // no answer
      {"XTERM", false, "\x7f", {backspace}},   {"pc3", false, "\x7f", {backspace}},
      {"ANSI", false, "\x7f", {backspace}},    {"syncterm", false, "\x7f", {del}},
      {"SyncTERM", false, "\x7f", {del}},      {"xterm", false, ansi_bbs, ansi_bbs_keys},
      {"scoansi", false, sco, sco_keys},       {"xterm", true, sco, sco_keys},
      {"scoansi", false, "\x7f", {backspace}},
  };
  for (const FormsCase& c : cases) {
    TerminalProfile p =
        PcTerminalProfile(TerminalFacts{}, PcKeyFormsFor(c.terminal_type, c.sco_option));
    std::vector<KeyPress> keys;
    KeyDecoder d(
        p.keys, [&](const TerminalInput& in) { keys.push_back(in.press); }, p.characters);
    d.add(c.typed, 1000);
    d.timeout(100'000);
    EXPECT_EQ(keys, c.keys) << c.terminal_type << (c.sco_option ? " with the SCO option" : "");
  }
}

// Every cell of an 80x25 terminal written, the bottom-right one too, on a
// terminal that moves to the next line as soon as the last column is
// written: nothing scrolls, and it shows the PC's bytes.
TEST(PcTerminal, DrawsTheWholeScreenWithoutAScroll) {
  TerminalProfile p = PcTerminalProfile(TerminalFacts{});
  for (int rows : {25, 24}) {
    FrameEncoder e(p.caps);
    e.set_terminal_size(rows, 80);
    Frame f;
    for (int r = 0; r < kScreenRows; ++r)
      for (int c = 0; c < kScreenColumns; ++c)
        f.at(r, c) = {uint8_t(0xB0 + (r + c) % 32), uint8_t(0x1E + (c % 2) * 0x10)};
    f.at(24, 79) = {0xDB, 0x4F};
    std::string out;
    e.encode(f, out);
    TerminalModel t(rows, 80);
    t.cp437 = true;
    t.wrap_at_once = true;
    t.Feed(out);
    EXPECT_EQ(t.scrolls, 0) << rows;
    EXPECT_EQ(t.unknown, "") << rows;
    int first = e.view().first_row;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < kScreenColumns; ++c)
        ASSERT_EQ(t.at(r, c), f.at(first + r, c)) << rows << " rows: " << r << "," << c;
    EXPECT_EQ(out.find("\xe2"), std::string::npos) << "no UTF-8";
  }
}

// The real clock, and as much more as the test says: the caller's time
// runs out when the test decides, in milliseconds.
struct SteeredClock : Clock {
  uint64_t now_ns() override { return real.now_ns() + ahead_ns.load(); }
  int64_t wall_second() override { return real.wall_second(); }
  Date local_date() override { return real.local_date(); }
  RealClock real;
  std::atomic<uint64_t> ahead_ns{0};
};

// The caller's end of the socket: reads until what came holds `text`.
bool ReadUntil(int fd, const std::string& text, std::string& came) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (came.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > end) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    came.append(buf, size_t(n));
  }
  return true;
}

using DoorTimeLimit = ScratchDirectory;

// A caller with a minute left (DOOR32.SYS line 9) keeps the program until
// the minute is up, then it ends as SIGTERM does (143); a caller who hangs
// up ends it as SIGHUP does (129).
TEST_F(DoorTimeLimit, EndsWith143WhenTheTimeIsUpAnd129OnAHangUp) {
  struct LimitCase {
    const char* name;
    bool hang_up;
    int status;
  };
  for (const LimitCase& c :
       {LimitCase{"the minute is up", false, 143}, LimitCase{"the caller hangs up", true, 129}}) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    {
      std::ofstream drop("door32.sys", std::ios::binary);
      drop << Door32Text("2", std::to_string(sv[0]), "1", "1");
    }
    SteeredClock clock;
    DoorOptions options;
    options.clock = &clock;
    ProgramEnd end;
    std::thread door(
        [&] { end = RunDoor32("door32.sys", options, RunQuorvex, [] { return ProgramEnd{99}; }); });
    // The caller says neither its size nor its type: the title comes at once.
    std::string refusals = Bytes({IAC, WONT, 31, IAC, WONT, 24});
    ASSERT_EQ(write(sv[1], refusals.data(), refusals.size()), ssize_t(refusals.size()));
    std::string came;
    EXPECT_TRUE(ReadUntil(sv[1], "Press any key to continue...", came)) << c.name;
    if (c.hang_up) {
      close(sv[1]);
    } else {
      clock.ahead_ns = 50'000'000'000;  // seconds left: the caller goes on
      ASSERT_EQ(write(sv[1], "x", 1), 1);
      EXPECT_TRUE(ReadUntil(sv[1], "(Quit)", came)) << c.name;
      clock.ahead_ns = 60'000'000'000;
    }
    door.join();
    EXPECT_EQ(end.status, c.status) << c.name;
    close(sv[0]);
    if (!c.hang_up) close(sv[1]);
  }
}

}  // namespace
