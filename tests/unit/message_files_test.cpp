#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/workflow.h"
#include "files/message_file.h"
#include "files/message_file_run.h"
#include "pc/key_map.h"
#include "pc/video_bios.h"
#include "tests/unit/headless_run.h"
#include "tests/unit/message_records.h"
#include "tests/unit/scratch_directory.h"
#include "tests/unit/screen_snapshot.h"
#include "tests/unit/workflow_run.h"

namespace fs = std::filesystem;

#ifndef EDQUOT  // Windows names no quota error: a quota that ran out is a full disk there
#define EDQUOT ENOSPC
#endif

namespace {

std::set<std::string> DirectoryNames() {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(".")) names.insert(e.path().filename().string());
  return names;
}

std::string Trimmed(const Pc& pc, int row) {
  std::string s = RowText(pc, row);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Each test runs in a fresh temporary directory of its own, which is the
// current directory while it runs.
using InTempDirectory = ScratchDirectory;

// F4 entered from the main loop over the blue work area.
struct MessageFilesTest : InTempDirectory {
  Machine m;
  Console c{m.pc};
  App app{c};
  const std::string date = "07-04-1991";

  void SetUp() override {
    InTempDirectory::SetUp();
    bios_scroll_up(m.pc, 0, 0x11, 0, 0, 24, 79);
    SetColor(c, 7, 1);
  }
  void Run(int16_t users, const std::string& write_mode = "", const std::string& message = "") {
    app.state.UserCount = users;
    app.state.WriteMode = write_mode;
    app.state.MessageText = message;
    WriteMessageFiles(app);
  }
};

// ----- the records ----------------------------------------------------------

TEST_F(MessageFilesTest, NewFormWithAnEmptyMessage) {
  Run(1);
  std::string bytes = ReadBytes("1.bbs");
  EXPECT_EQ(bytes.size(), 172u);
  EXPECT_EQ(bytes, "07-04-1991\r\n\r\n" + kSeparator + "\r\n" + kSeparator + "\r\n");
}

TEST_F(MessageFilesTest, AppendFormWithAnEmptyMessage) {
  WriteBytes("1.bbs", "old\r\n");
  Run(1, "A");
  std::string bytes = ReadBytes("1.bbs");
  EXPECT_EQ(bytes.size(), 5u + 251u);
  EXPECT_EQ(bytes, "old\r\n" + kSeparator + "\r\n07-04-1991\r\n\r\n" + kSeparator + "\r\n" +
                       kSeparator + "\r\n");
}

// The message keeps its bare CR bytes; the last of its lines ends in CR CR LF.
TEST_F(MessageFilesTest, HelloWorldMessageLineIs230Bytes) {
  std::string message = MessageLines({"Hello", "World", ""});
  Run(1, "", message);
  std::string bytes = ReadBytes("1.bbs");
  ASSERT_EQ(bytes.size(), 172u + 3 * 76u);
  std::string line = bytes.substr(12, 230);
  EXPECT_EQ(line, "Hello" + std::string(70, ' ') + "\r" + "World" + std::string(70, ' ') + "\r" +
                      std::string(75, ' ') + "\r\r\n");
  EXPECT_EQ(bytes, NewRecord(date, message));

  WriteBytes("2.bbs", "x");
  Run(2, "a", message);
  EXPECT_EQ(ReadBytes("2.bbs"), "x" + AppendRecord(date, message));
  EXPECT_EQ(ReadBytes("2.bbs").size(), 1u + 251u + 3 * 76u);
}

TEST_F(MessageFilesTest, EveryByteOfTheMessageIsWrittenUnchanged) {
  std::string message;
  for (int b = 0; b < 256; ++b) message += char(b);
  Run(1, "", message);
  EXPECT_EQ(ReadBytes("1.bbs"), NewRecord(date, message));
}

TEST_F(MessageFilesTest, ThreeUsersWithToday) {
  m.host.date = {2024, 2, 29};
  Run(3);
  EXPECT_EQ(DirectoryNames(), (std::set<std::string>{"1.bbs", "2.bbs", "3.bbs"}));
  for (const char* name : {"1.bbs", "2.bbs", "3.bbs"})
    EXPECT_EQ(ReadBytes(name), NewRecord("02-29-2024", "")) << name;
}

TEST_F(MessageFilesTest, TenthFileIsNamed10Bbs) {
  Run(10);
  std::set<std::string> expected;
  for (int n = 1; n <= 10; ++n) expected.insert(std::to_string(n) + ".bbs");
  EXPECT_EQ(DirectoryNames(), expected);
}

// ----- the decision table -----------------------------------------------------

struct DecisionCase {
  std::string write_mode;
  bool exists;
  bool appended;
};

std::ostream& operator<<(std::ostream& os, const DecisionCase& k) {
  return os << '"' << k.write_mode << "\" " << (k.exists ? "existing" : "missing");
}

struct Decisions : MessageFilesTest, ::testing::WithParamInterface<DecisionCase> {};

TEST_P(Decisions, ModeAndForm) {
  const DecisionCase& k = GetParam();
  const std::string old = "old message\r\n\x1A";
  if (k.exists) WriteBytes("1.bbs", old);
  Run(1, k.write_mode, MessageLines({"Hi"}));
  std::string expected =
      k.appended ? old.substr(0, old.size() - 1) + AppendRecord(date, MessageLines({"Hi"}))
                 : NewRecord(date, MessageLines({"Hi"}));
  EXPECT_EQ(ReadBytes("1.bbs"), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Decisions,
    ::testing::Values(DecisionCase{"A", true, true}, DecisionCase{"a", true, true},
                      DecisionCase{"O", true, false}, DecisionCase{"o", true, false},
                      DecisionCase{"", true, false}, DecisionCase{"Append", true, false},
                      DecisionCase{"x", true, false}, DecisionCase{" A", true, false},
                      DecisionCase{"A", false, false}, DecisionCase{"a", false, false},
                      DecisionCase{"o", false, false}, DecisionCase{"", false, false}));

TEST_F(MessageFilesTest, AppendingToOneOfThreeCreatesTheOthers) {
  WriteBytes("1.bbs", "before");
  Run(3, "A");
  EXPECT_EQ(ReadBytes("1.bbs"), "before" + AppendRecord(date, ""));
  EXPECT_EQ(ReadBytes("2.bbs"), NewRecord(date, ""));
  EXPECT_EQ(ReadBytes("3.bbs"), NewRecord(date, ""));
}

// ----- the end-of-file mark ---------------------------------------------------

struct MarkCase {
  std::string name;
  std::string old;
  size_t kept;  // bytes of the old contents before the record
};

std::ostream& operator<<(std::ostream& os, const MarkCase& k) { return os << k.name; }

struct EndOfFileMark : MessageFilesTest, ::testing::WithParamInterface<MarkCase> {};

// What follows the mark stays behind the record unless it is marks only
// (padding): a board may have appended a line behind a mark.
TEST_P(EndOfFileMark, RecordStartsAtTheFirstMarkOfTheLast128Bytes) {
  const MarkCase& k = GetParam();
  WriteBytes("1.bbs", k.old);
  Run(1, "A");
  std::string behind = k.kept < k.old.size() ? k.old.substr(k.kept + 1) : "";
  if (behind.find_first_not_of('\x1A') == std::string::npos) behind.clear();
  EXPECT_EQ(ReadBytes("1.bbs"), k.old.substr(0, k.kept) + AppendRecord(date, "") + behind);
}

std::string WithMarkAt(size_t length, std::vector<size_t> marks) {
  std::string s(length, 'x');
  for (size_t at : marks) s[at] = '\x1A';
  return s;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, EndOfFileMark,
    ::testing::Values(
        MarkCase{"empty_file", "", 0}, MarkCase{"no_mark", std::string(300, 'x'), 300},
        MarkCase{"last_byte", WithMarkAt(300, {299}), 299},
        MarkCase{"only_byte", "\x1A", 0},
        MarkCase{"mark_200_before_end", WithMarkAt(1000, {800}), 1000},
        MarkCase{"mark_129_before_end", WithMarkAt(1000, {871}), 1000},
        MarkCase{"mark_128_before_end", WithMarkAt(1000, {872}), 872},
        MarkCase{"first_of_two", WithMarkAt(1000, {900, 950}), 900},
        MarkCase{"short_file_first_byte", WithMarkAt(50, {0, 10}), 0},
        MarkCase{"earlier_mark_stays", WithMarkAt(1000, {100, 990}), 990}));
// clang-format on

// ----- UserCount 0 and below, and the screen ------------------------------------

struct NoFiles : MessageFilesTest, ::testing::WithParamInterface<int16_t> {};

TEST_P(NoFiles, NothingIsProbedOrWritten) {
  int opens = 0;
  auto real_open = m.host.file_calls.open;
  m.host.file_calls.open = [&](const char* p, const FileOpen& f) {
    ++opens;
    return real_open(p, f);
  };
  Run(GetParam());
  EXPECT_EQ(opens, 0);
  EXPECT_TRUE(DirectoryNames().empty());
  EXPECT_EQ(Trimmed(m.pc, 8), "");
  EXPECT_EQ(AttrRow(m.pc, 8, 20, 74), AttrRow(m.pc, 7, 20, 74));
}

INSTANTIATE_TEST_SUITE_P(Counts, NoFiles,
                         ::testing::Values(int16_t(0), int16_t(-1), int16_t(-32768)),
                         [](const auto& info) {
                           int n = info.param;
                           return n < 0 ? "minus" + std::to_string(-n) : std::to_string(n);
                         });

TEST_F(MessageFilesTest, ProgressLinesAreClearedAtTheEnd) {
  Run(2);
  EXPECT_EQ(Trimmed(m.pc, 8), "");
  EXPECT_EQ(Trimmed(m.pc, 10), "");
  EXPECT_EQ(AttrAt(m.pc, 8, 20), 0x11);
  EXPECT_EQ(AttrAt(m.pc, 8, 74), 0x11);
  EXPECT_EQ(AttrAt(m.pc, 10, 49), 0x11);
  EXPECT_EQ(c.attribute, 0x17);
}

// ----- the poll point after each file -------------------------------------------

// A function key pressed while a file is written; its handler runs at the
// poll point after that file.
struct PollPointTest : MessageFilesTest {
  std::vector<std::string> seen;  // rows 8 and 10 at each handler run
  // The key goes in as the last call on the file is made: the rename of a
  // new file over the name, or the close of a file appended to.
  void PressWhenDone(const std::string& name, int key) {
    FileCalls real = m.host.file_calls;
    auto appended = std::make_shared<std::set<int>>();
    m.host.file_calls.open = [=](const char* p, const FileOpen& f) {
      int fd = real.open(p, f);
      if (fd >= 0 && p == name && f.access == FileAccess::ReadWrite) appended->insert(fd);
      return fd;
    };
    m.host.file_calls.close = [=, this](int fd) {
      if (appended->erase(fd)) m.pc.keyboard_interrupt(function_key(key));
      return real.close(fd);
    };
    // Files are made ready in groups and renamed later: the key comes
    // once the file's new contents are written beside it.
    auto pressed = std::make_shared<bool>(false);
    auto beside = std::make_shared<std::set<int>>();
    m.host.file_calls.open = [=](const char* p, const FileOpen& f) {
      int fd = real.open(p, f);
      if (fd >= 0 && p == name && f.access == FileAccess::ReadWrite) appended->insert(fd);
      if (fd >= 0 && std::string(p).rfind(name + ".quorvex-", 0) == 0) beside->insert(fd);
      return fd;
    };
    m.host.file_calls.write_at = [=, this](int fd, const void* d, size_t n, long long at) {
      long r = real.write_at(fd, d, n, at);
      if (beside->count(fd) && !*pressed) {
        *pressed = true;
        m.pc.keyboard_interrupt(function_key(key));
      }
      return r;
    };
    m.host.file_calls.rename = [=, this](const char* from, const char* to) {
      int r = real.rename(from, to);
      if (to == name && !*pressed) m.pc.keyboard_interrupt(function_key(key));
      return r;
    };
  }
};

TEST_F(PollPointTest, LaterFilesFollowAChangedMessageAndMode) {
  WriteBytes("3.bbs", "keep");
  app.state.MessageText = MessageLines({"one"});
  OnFunctionKey(c, 2, [&] {
    app.state.MessageText += MessageLines({"two"});
    app.state.WriteMode = "A";
    seen.push_back(
        Trimmed(m.pc, 10) + "|" + std::to_string(m.pc.open_files) + "|" +
        (ReadBytes("1.bbs") == NewRecord(date, MessageLines({"one"})) ? "written" : "not"));
  });
  EnableFunctionKey(c, 2);
  PressWhenDone("1.bbs", 2);
  app.state.UserCount = 3;
  WriteMessageFiles(app);
  // The key waiting at the poll point has 1.bbs written and closed first:
  // only the run's journal (two files) is open at the prompt.
  EXPECT_EQ(seen,
            (std::vector<std::string>{std::string(19, ' ') + "File 1.bbs is ready!|2|written"}));
  EXPECT_EQ(ReadBytes("1.bbs"), NewRecord(date, MessageLines({"one"})));
  EXPECT_EQ(ReadBytes("2.bbs"), NewRecord(date, MessageLines({"one", "two"})));
  EXPECT_EQ(ReadBytes("3.bbs"), "keep" + AppendRecord(date, MessageLines({"one", "two"})));
}

TEST_F(PollPointTest, ANewUserCountDoesNotChangeTheRunningLimit) {
  OnFunctionKey(c, 3, [&] { app.state.UserCount = 2; });
  EnableFunctionKey(c, 3);
  PressWhenDone("1.bbs", 3);
  app.state.UserCount = 5;
  WriteMessageFiles(app);
  EXPECT_EQ(DirectoryNames().size(), 5u);
  EXPECT_EQ(app.state.UserCount, 2);
}

// Files written after midnight carry the new date.
TEST_F(MessageFilesTest, EachFileReadsTheDateAnew) {
  m.host.date = {1999, 12, 31};
  auto real_close = m.host.file_calls.close;
  int closes = 0;
  m.host.file_calls.close = [&](int fd) {
    if (++closes == 1) m.host.date = {2000, 1, 1};  // 1.bbs written (no probe opened it)
    return real_close(fd);
  };
  auto real_write = m.host.file_calls.write_at;
  int writes = 0;
  m.host.file_calls.write_at = [&](int fd, const void* d, size_t n, long long at) {
    long r = real_write(fd, d, n, at);
    if (++writes == 1) m.host.date = {2000, 1, 1};  // 1.bbs's record made (files go in groups)
    return r;
  };
  Run(2);
  EXPECT_EQ(ReadBytes("1.bbs"), NewRecord("12-31-1999", ""));
  EXPECT_EQ(ReadBytes("2.bbs"), NewRecord("01-01-2000", ""));
}

// ----- buffering and open files ---------------------------------------------------

// Each record goes to the system in one positioned write, so that a kill
// leaves the file old or whole; the journal gets one write for the group,
// beside the heads its two files get at the start. The files of a group
// are open together, until they are written, and none stays open after the
// run.
TEST_F(MessageFilesTest, EachRecordGoesOutInOneWriteAndNoFileStaysOpen) {
  std::vector<size_t> writes, journal_writes;
  std::set<int> journals;
  int open_now = 0, most_open = 0;
  FileCalls real = m.host.file_calls;
  m.host.file_calls.write_at = [&](int fd, const void* d, size_t n, long long at) {
    (journals.count(fd) ? journal_writes : writes).push_back(n);
    return real.write_at(fd, d, n, at);
  };
  m.host.file_calls.open = [&](const char* p, const FileOpen& f) {
    int fd = real.open(p, f);
    if (fd >= 0) most_open = std::max(most_open, ++open_now);
    if (fd >= 0 && std::string(p).rfind("quorvex-undo-", 0) == 0) journals.insert(fd);
    return fd;
  };
  m.host.file_calls.close = [&](int fd) {
    --open_now;
    return real.close(fd);
  };
  std::vector<std::string> lines(15, std::string(75, 'm'));
  WriteBytes("2.bbs", "old");
  Run(2, "A", MessageLines(lines));  // 1312 and 1391 bytes
  EXPECT_EQ(writes, (std::vector<size_t>{1312, 1391}));
  EXPECT_EQ(journal_writes.size(), 3u);
  EXPECT_EQ(most_open, 4);  // 1.bbs's new file, 2.bbs, the journal's two files
  EXPECT_EQ(open_now, 0);
  EXPECT_EQ(m.pc.open_files, 0);
  EXPECT_EQ(ReadBytes("1.bbs").size(), 1312u);
  EXPECT_EQ(ReadBytes("2.bbs").size(), 3u + 1391u);
}

// Where few files may be open at once, the groups are smaller: every file
// of a group holds up to two open until the group is written.
TEST_F(MessageFilesTest, ALowLimitOfOpenFilesMakesSmallerGroups) {
  int flushes = 0, open_now = 0, most_open = 0;
  FileCalls real = m.host.file_calls;
  m.host.file_calls.open_limit = [] { return 44LL; };  // (44 - 32) / 3: groups of 4
  // A flush point is a flush of the run's files, or of the whole disk
  // where the system has no flush of files alone.
  if (real.flush)
    m.host.file_calls.flush = [&](const std::vector<int>& fds) {
      ++flushes;
      return real.flush(fds);
    };
  else
    m.host.file_calls.sync = [&](const char* name) {
      ++flushes;
      return real.sync(name);
    };
  m.host.file_calls.open = [&](const char* p, const FileOpen& f) {
    int fd = real.open(p, f);
    if (fd >= 0) most_open = std::max(most_open, ++open_now);
    return fd;
  };
  m.host.file_calls.close = [&](int fd) {
    --open_now;
    return real.close(fd);
  };
  for (int n = 1; n <= 10; ++n) WriteBytes(MessageFileName(n), "old");
  Run(10, "O");
  EXPECT_EQ(flushes, 4);            // groups of 4, 4 and 2, and the run's end
  EXPECT_LE(most_open, 2 * 4 + 2);  // and the journal's two files
  EXPECT_EQ(open_now, 0);
  for (int n = 1; n <= 10; ++n) EXPECT_EQ(ReadBytes(MessageFileName(n)), NewRecord(date, "")) << n;
}

// The last file of a full run is 32767.bbs; the files themselves are left to
// a fake file system here, the real run is the benchmark's.
TEST_F(MessageFilesTest, LargestUserCountEndsAt32767) {
  int created = 0, flushes = 0;
  std::string last;
  FileCalls& calls = m.host.file_calls;
  // No message file is there; the program's own files are, once made.
  calls.status = [](const char* name, FileStatus* status) {
    if (IsMessageFileName(name)) return errno = ENOENT, -1;
    *status = {};
    return 0;
  };
  calls.status_of = [](int, FileStatus* status) { return *status = {}, 0; };
  calls.open = [&](const char*, const FileOpen& f) {
    if (!f.create) return errno = ENOENT, -1;
    ++created;
    return 1000;
  };
  calls.write_at = [](int, const void*, size_t n, long long) { return long(n); };
  calls.truncate = [](int, long long) { return 0; };
  calls.lock = [](int) { return 0; };
  calls.close = [](int) { return 0; };
  calls.rename = [&](const char*, const char* to) {
    last = to;
    return 0;
  };
  calls.flush = [&](const std::vector<int>&) { return ++flushes, 0; };
  Run(32767);
  EXPECT_EQ(created, 32767 + 2);  // and the journal's two files
  EXPECT_EQ(last, "32767.bbs");
  // One flush point for each group of files, and one at the run's end.
  EXPECT_EQ(flushes, int((32767 + kGroupFiles - 1) / kGroupFiles) + 1);
  EXPECT_EQ(m.pc.open_files, 0);
}

// ----- FileExists -----------------------------------------------------------------

struct ExistsCase {
  std::string name;
  int16_t result;
};

std::ostream& operator<<(std::ostream& os, const ExistsCase& k) {
  return os << '"' << k.name.substr(0, 20) << "\" -> " << k.result;
}

struct FileExistsTest : MessageFilesTest, ::testing::WithParamInterface<ExistsCase> {};

const std::string k79(79, 'n');

TEST_P(FileExistsTest, Answers) {
  WriteBytes("1.bbs", "x");
  WriteBytes("empty.bbs", "");
  WriteBytes(k79, "x");
  fs::create_directory("2.bbs");
  int16_t result = 7;
  FileExists(c.pc, GetParam().name, result);
  EXPECT_EQ(result, GetParam().result);
  EXPECT_EQ(m.pc.open_files, 0);
  EXPECT_EQ(ReadBytes("1.bbs"), "x");
  EXPECT_FALSE(fs::exists("3.bbs"));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Names, FileExistsTest,
    ::testing::Values(ExistsCase{"1.bbs", -1}, ExistsCase{"empty.bbs", -1},
                      ExistsCase{"3.bbs", 0}, ExistsCase{"", 0}, ExistsCase{"2.bbs", 0},
                      ExistsCase{"none/1.bbs", 0},
                      ExistsCase{std::string("1.bbs\0junk", 10), -1},
                      ExistsCase{std::string("\0" "1.bbs", 6), 0},
                      ExistsCase{k79, -1}, ExistsCase{k79 + "zzz", -1},
                      ExistsCase{k79.substr(1) + "zzz", 0}));
// clang-format on

// A file that is there but cannot be read still exists: appending to it
// fails and its old messages are kept.
TEST_F(MessageFilesTest, UnreadableFileCountsAsExisting) {
  WriteBytes("1.bbs", "old messages");
  auto real_open = m.host.file_calls.open;
  m.host.file_calls.open = [&](const char* p, const FileOpen& f) {
    if (std::string(p) == "1.bbs" && f.access != FileAccess::Write) {
      errno = EACCES;
      return -1;
    }
    return real_open(p, f);
  };
  int16_t result = 0;
  FileExists(c.pc, "1.bbs", result);
  EXPECT_EQ(result, -1);
  app.state.UserCount = 1;
  app.state.WriteMode = "A";
  try {
    WriteMessageFiles(app);
    ADD_FAILURE() << "appending to an unreadable file succeeded";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.number, 75);
  }
  EXPECT_EQ(ReadBytes("1.bbs"), "old messages");
  EXPECT_EQ(m.pc.open_files, 0);
}

// ----- the error table ------------------------------------------------------------

// Where 2.bbs fails: creating its file (the new one that replaces the name),
// opening it to append, the status or read of the file appended to, the
// record's write (failing, or writing half of what it is given), the close.
enum class Fail { Create, OpenReadWrite, Read, Write, ShortWrite, Close, Status };

struct ErrorCase {
  std::string name;
  Fail where;
  int error_number;
  std::string write_mode;  // "A": 2.bbs exists and is appended to
  int number;
  std::string message;
};

std::ostream& operator<<(std::ostream& os, const ErrorCase& k) { return os << k.name; }

struct FileErrors : InTempDirectory, ::testing::WithParamInterface<ErrorCase> {};

// File 1 is written, file 2 fails, file 3 is never begun; the program ends
// through the fatal report with the error's number as its exit status.
TEST_P(FileErrors, EndTheProgramThroughTheReport) {
  const ErrorCase& k = GetParam();
  Machine m;
  const std::string old = "old contents\r\n";
  if (k.write_mode == "A") WriteBytes("2.bbs", old);
  FileCalls& calls = m.host.file_calls;
  FileCalls real = calls;
  int fd2 = -1;
  auto fail = [&](Fail where) { return where == k.where; };
  calls.open = [&](const char* p, const FileOpen& f) {
    bool second = std::string(p) == "2.bbs" || ReplacedName(p) == "2.bbs";
    if (second && f.create && fail(Fail::Create)) return errno = k.error_number, -1;
    if (second && f.access == FileAccess::ReadWrite && !f.create && fail(Fail::OpenReadWrite))
      return errno = k.error_number, -1;
    int fd = real.open(p, f);
    if (second && f.access != FileAccess::Read) fd2 = fd;
    return fd;
  };
  calls.read_at = [&](int fd, void* d, size_t n, long long at) -> long {
    if (fd == fd2 && fail(Fail::Read)) return errno = k.error_number, -1;
    return real.read_at(fd, d, n, at);
  };
  calls.status_of = [&](int fd, FileStatus* status) {
    if (fd == fd2 && fail(Fail::Status)) return errno = k.error_number, -1;
    return real.status_of(fd, status);
  };
  calls.write_at = [&](int fd, const void* d, size_t n, long long at) -> long {
    if (fd == fd2 && fail(Fail::Write)) return errno = k.error_number, -1;
    if (fd == fd2 && fail(Fail::ShortWrite)) return real.write_at(fd, d, n / 2, at);
    return real.write_at(fd, d, n, at);
  };
  calls.close = [&](int fd) {
    int r = real.close(fd);
    if (fd == fd2 && fail(Fail::Close)) return errno = k.error_number, -1;
    return r;
  };
  m.host.type("q");  // for "Hit any key to return to system"
  int status = RunHeadless(m.pc, [&](Console& c) {
                 App app(c);
                 bios_scroll_up(m.pc, 0, 0x11, 0, 0, 24, 79);
                 SetColor(c, 7, 1);
                 app.state.UserCount = 3;
                 app.state.WriteMode = k.write_mode;
                 WriteMessageFiles(app);
               }).status;
  ASSERT_NE(status, kScriptRanOut) << "the report did not wait for a key";
  EXPECT_EQ(status, k.number);
  EXPECT_EQ(Trimmed(m.pc, 8),
            std::string(19, ' ') + "Creating and/or updating <x>.bbs message files....");
  EXPECT_EQ(Trimmed(m.pc, 10), std::string(19, ' ') + "File 2.bbs is ready!");
  std::string report = RowText(m.pc, 12);
  const std::string where = " in module QUORVEX  at address ";
  EXPECT_EQ(report.substr(0, k.message.size() + where.size()), k.message + where);
  EXPECT_EQ(Trimmed(m.pc, 14), "Hit any key to return to system");
  EXPECT_EQ(ReadBytes("1.bbs"), NewRecord("07-04-1991", ""));
  EXPECT_FALSE(fs::exists("3.bbs"));
  EXPECT_EQ(m.pc.open_files, 0);
  // 2.bbs is as it was: its old contents, or not there; only a close that
  // fails after the whole record was appended leaves the record.
  if (k.write_mode != "A")
    EXPECT_FALSE(fs::exists("2.bbs"));
  else if (k.where == Fail::Close)
    EXPECT_EQ(ReadBytes("2.bbs"), old + AppendRecord("07-04-1991", ""));
  else
    EXPECT_EQ(ReadBytes("2.bbs"), old);
  EXPECT_TRUE(ReplacementsLeft().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, FileErrors,
    ::testing::Values(
        ErrorCase{"no_directory", Fail::Create, ENOENT, "", 76, "Path not found"},
        ErrorCase{"not_a_directory", Fail::Create, ENOTDIR, "", 76, "Path not found"},
        ErrorCase{"access_refused", Fail::Create, EACCES, "", 75, "Path/File access error"},
        ErrorCase{"not_permitted", Fail::Create, EPERM, "", 75, "Path/File access error"},
        ErrorCase{"is_a_directory", Fail::Create, EISDIR, "", 75, "Path/File access error"},
        ErrorCase{"append_refused", Fail::OpenReadWrite, EACCES, "A", 75, "Path/File access error"},
        ErrorCase{"append_no_handle", Fail::OpenReadWrite, EMFILE, "A", 75,
                  "Path/File access error"},
        ErrorCase{"append_no_system_handle", Fail::OpenReadWrite, ENFILE, "A", 75,
                  "Path/File access error"},
        ErrorCase{"busy", Fail::Create, ETXTBSY, "", 70, "Permission denied"},
        ErrorCase{"locked", Fail::Write, EAGAIN, "", 70, "Permission denied"},
        ErrorCase{"append_locked", Fail::OpenReadWrite, EBUSY, "A", 70, "Permission denied"},
        ErrorCase{"write_protected", Fail::Create, EROFS, "", 70, "Permission denied"},
        ErrorCase{"no_handle", Fail::Create, EMFILE, "", 67, "Too many files"},
        ErrorCase{"no_system_handle", Fail::Create, ENFILE, "", 67, "Too many files"},
        ErrorCase{"directory_full", Fail::Create, ENOSPC, "", 67, "Too many files"},
        ErrorCase{"disk_full", Fail::Write, ENOSPC, "", 61, "Disk full"},
        ErrorCase{"quota", Fail::Write, EDQUOT, "", 61, "Disk full"},
        ErrorCase{"too_big", Fail::Write, EFBIG, "", 61, "Disk full"},
        ErrorCase{"short_write", Fail::ShortWrite, 0, "", 61, "Disk full"},
        ErrorCase{"append_disk_full", Fail::Write, ENOSPC, "A", 61, "Disk full"},
        ErrorCase{"full_at_close", Fail::Close, ENOSPC, "", 61, "Disk full"},
        ErrorCase{"not_ready", Fail::Create, ENXIO, "", 71, "Disk not ready"},
        ErrorCase{"no_device", Fail::Create, ENODEV, "", 71, "Disk not ready"},
        ErrorCase{"unreadable_medium", Fail::Read, EIO, "A", 72, "Disk-media error"},
        ErrorCase{"status_fails", Fail::Status, EIO, "A", 72, "Disk-media error"},
        ErrorCase{"write_fault", Fail::Write, EIO, "", 25, "Device fault"},
        ErrorCase{"fault_at_close", Fail::Close, EIO, "", 25, "Device fault"},
        ErrorCase{"other_open", Fail::Create, ELOOP, "", 57, "Device I/O error"},
        ErrorCase{"other_write", Fail::Write, EINVAL, "", 57, "Device I/O error"},
        ErrorCase{"other_append", Fail::OpenReadWrite, ENAMETOOLONG, "A", 57, "Device I/O error"}));

// A real failure: a directory named 2.bbs is no file, and cannot be written.
TEST_F(InTempDirectory, DirectoryNamed2BbsEndsWithPathFileAccessError) {
  fs::create_directory("2.bbs");
  WriteBytes("2.bbs/inside", "kept");
  for (const char* mode : {"", "A"}) {
    fs::remove("1.bbs");
    Machine m;
    int status = RunMessageFiles(m, 3, mode);
    EXPECT_EQ(status, 75) << mode;
    EXPECT_EQ(CellsText(m.pc, 10, 20, 39), "File 2.bbs is ready!") << mode;
    EXPECT_EQ(ReadBytes("1.bbs"), NewRecord("07-04-1991", "")) << mode;
    EXPECT_TRUE(fs::is_directory("2.bbs"));
    EXPECT_EQ(ReadBytes("2.bbs/inside"), "kept");
    EXPECT_FALSE(fs::exists("3.bbs"));
    EXPECT_EQ(m.pc.open_files, 0);
  }
}

// A real failure of the directory itself: the current directory is gone.
TEST_F(InTempDirectory, RemovedCurrentDirectoryEndsWithPathNotFound) {
  fs::create_directory("gone");
  fs::current_path("gone");
  fs::remove(dir / "gone");
  Machine m;
  int status = RunMessageFiles(m, 1);
  fs::current_path(dir);
  EXPECT_EQ(status, 76);
  EXPECT_EQ(RowText(m.pc, 12).substr(0, 14), "Path not found");
}

}  // namespace

namespace {

// As a new user runs it: past the title, F3, 3, Enter, F4, then F10.
TEST_F(InTempDirectory, WholeProgramWritesThreeFilesWithTodaysDate) {
  Machine m;
  m.host.date = {2025, 3, 9};
  m.host.type(" ");
  m.host.function(3);
  m.host.type("3\r");
  m.host.function(4);
  m.host.function(10);
  int status = RunProgramHeadless(m.pc).status;
  ASSERT_NE(status, kScriptRanOut) << "the program did not end with F10";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(DirectoryNames(), (std::set<std::string>{"1.bbs", "2.bbs", "3.bbs"}));
  for (const char* name : {"1.bbs", "2.bbs", "3.bbs"})
    EXPECT_EQ(ReadBytes(name), NewRecord("03-09-2025", "")) << name;
  EXPECT_EQ(m.pc.open_files, 0);
}

}  // namespace

// A file that may be written but not read: over-writing empties and writes it
// like any other. (Permission bits do not stop root, so the file system's
// refusal to read it is played by the open.)
TEST_F(MessageFilesTest, OverWritingAFileThatCannotBeReadEmptiesAndWritesIt) {
  WriteBytes("1.bbs", "old messages\r\n");
  auto real_open = m.host.file_calls.open;
  m.host.file_calls.open = [=](const char* p, const FileOpen& f) {
    if (std::string(p) == "1.bbs" && f.access != FileAccess::Write) {
      errno = EACCES;
      return -1;
    }
    return real_open(p, f);
  };
  for (const char* write_mode : {"O", ""}) {
    Run(1, write_mode);
    EXPECT_EQ(ReadBytes("1.bbs"), NewRecord(date, "")) << write_mode;
  }
}

#ifndef _WIN32  // named pipes in the file system are POSIX's alone
// A named pipe called like a message file holds nothing up: the open does
// not wait for a partner, and the program ends with a report instead.
TEST_F(InTempDirectory, ANamedPipeEndsWithAReportInsteadOfWaiting) {
  ASSERT_EQ(mkfifo("2.bbs", 0666), 0);
  for (const char* mode : {"", "A"}) {
    fs::remove("1.bbs");
    Machine m;
    int status = RunMessageFiles(m, 3, mode);
    EXPECT_NE(status, 0) << mode;
    EXPECT_EQ(CellsText(m.pc, 10, 20, 39), "File 2.bbs is ready!") << mode;
    EXPECT_EQ(ReadBytes("1.bbs").size(), 172u) << mode;
    EXPECT_FALSE(fs::exists("3.bbs")) << mode;
    EXPECT_EQ(m.pc.open_files, 0) << mode;
  }
}
#endif
