// Message files that a live board shares: its processes append to them and
// lock them while QUORVEX writes, and they carry the permissions the board
// gave them. A lock another program holds is waited for (row 10 says for
// which file) and then ends the run with Permission denied; a board that
// appends meanwhile, with either kind of lock or none, loses no line; a
// replaced file keeps its mode, owner, group, access list and extended
// attributes, on the scratch directory's file system and on ext4.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "app/batch.h"
#include "files/message_file.h"
#include "files/message_file_run.h"
#include "host/runtime/batch_host.h"
#include "pc/dos.h"
#include "tests/unit/message_records.h"
#include "tests/unit/scratch_directory.h"
#include "tests/unit/screen_snapshot.h"
#include "tests/unit/workflow_run.h"

namespace fs = std::filesystem;

namespace {

const std::string kDate = "07-04-1991";

enum class BoardLock { None, Record, Whole };

const char* LockName(BoardLock lock) {
  return lock == BoardLock::None ? "none" : lock == BoardLock::Record ? "record" : "whole";
}

// Takes the kind of lock a board takes on the open file, waiting for it.
void TakeLock(int fd, BoardLock lock) {
  if (lock == BoardLock::Whole) {
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
  } else if (lock == BoardLock::Record) {
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    while (fcntl(fd, F_SETLKW, &range) != 0 && errno == EINTR) {
    }
  }
}

void LetGo(int fd, BoardLock lock) {
  if (lock == BoardLock::Whole) flock(fd, LOCK_UN);
  if (lock == BoardLock::Record) {
    struct flock range {};
    range.l_type = F_UNLCK;
    range.l_whence = SEEK_SET;
    fcntl(fd, F_SETLK, &range);
  }
}

// Another process, as a board's: started with fork, told to stop by the
// closing of a pipe, its result read from another.
struct Child {
  pid_t pid = -1;
  int stop = -1;    // closed: the child ends
  int answer = -1;  // what the child says

  explicit Child(const std::function<void(int stop, int answer)>& body) {
    int to_child[2], from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0) return;
    pid = fork();
    if (pid == 0) {
      close(to_child[1]);
      close(from_child[0]);
      body(to_child[0], from_child[1]);
      _exit(0);
    }
    close(to_child[0]);
    close(from_child[1]);
    stop = to_child[1];
    answer = from_child[0];
  }
  // A line the child wrote, up to its newline; "" when it ended first.
  std::string Read() const {
    std::string line;
    char ch;
    while (read(answer, &ch, 1) == 1 && ch != '\n') line += ch;
    return line;
  }
  // Tells the child to end and waits for it.
  void End() {
    if (stop >= 0) close(stop);
    stop = -1;
    if (pid > 0) waitpid(pid, nullptr, 0);
    pid = -1;
  }
  ~Child() {
    End();
    if (answer >= 0) close(answer);
  }
};

bool Stopped(int stop) {
  pollfd p{stop, POLLIN, 0};
  return poll(&p, 1, 0) > 0;
}

// ----- a lock held by another program -------------------------------------------

// A process that holds a lock of the kind on `name` until it is told to end.
std::unique_ptr<Child> HoldLock(const std::string& name, BoardLock lock) {
  auto holder = std::make_unique<Child>([name, lock](int stop, int answer) {
    int fd = open(name.c_str(), O_RDWR);
    TakeLock(fd, lock);
    if (write(answer, "held\n", 5) != 5) _exit(1);
    char ch;
    while (read(stop, &ch, 1) > 0) {
    }
  });
  EXPECT_EQ(holder->Read(), "held");
  return holder;
}

struct LockCase {
  BoardLock lock = BoardLock::Record;
  // "A": appended; "O" with a second name: written in place; "o": replaced
  // by a new file
  std::string write_mode;
  bool let_go = false;  // the holder lets go while the program waits
};

std::ostream& operator<<(std::ostream& os, const LockCase& k) {
  const char* how = k.write_mode == "A" ? "append" : k.write_mode == "O" ? "in_place" : "replace";
  return os << LockName(k.lock) << "_" << how << "_" << (k.let_go ? "let_go" : "held");
}

struct LockedFile : ScratchDirectory, ::testing::WithParamInterface<LockCase> {};

// The program waits for the lock on 2.bbs with "Waiting for 2.bbs..." on
// row 10; a holder that lets go (once the notice is up) gets the record
// written behind what it wrote, and row 10 says the file is ready again;
// one that does not ends the run with Permission denied after the wait,
// 2.bbs as it was. The headless clock moves only with the program's pauses.
TEST_P(LockedFile, IsWaitedForThenPermissionDenied) {
  const LockCase& k = GetParam();
  const std::string old = "old news\r\n";
  WriteBytes("2.bbs", old);
  if (k.write_mode == "O") fs::create_hard_link("2.bbs", "second-name");
  std::unique_ptr<Child> holder = HoldLock("2.bbs", k.lock);
  Machine m;
  FileCalls real = m.host.file_calls;
  bool notice = false;
  uint64_t first_try_ns = 0, last_try_ns = 0;
  m.host.file_calls.lock = [&](int fd) {
    if (!first_try_ns) first_try_ns = m.host.clock_ns;
    last_try_ns = m.host.clock_ns;
    if (CellsText(m.pc, 10, 20, 49) == "Waiting for 2.bbs...          ") notice = true;
    if (notice && k.let_go) holder->End();
    return real.lock(fd);
  };
  int status = RunMessageFiles(m, 3, k.write_mode);
  holder->End();
  EXPECT_TRUE(notice);
  EXPECT_EQ(ReadBytes("1.bbs"), NewRecord(kDate, ""));
  if (k.let_go) {
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadBytes("2.bbs"),
              k.write_mode == "A" ? old + AppendRecord(kDate, "") : NewRecord(kDate, ""));
    EXPECT_EQ(ReadBytes("3.bbs"), NewRecord(kDate, ""));
  } else {
    EXPECT_EQ(status, 70);
    EXPECT_EQ(CellsText(m.pc, 12, 1, 17), "Permission denied");
    EXPECT_EQ(CellsText(m.pc, 10, 20, 39), "Waiting for 2.bbs...");
    EXPECT_GE((last_try_ns - first_try_ns) / 1'000'000, uint64_t(kLockWaitMs) - 50);
    EXPECT_EQ(ReadBytes("2.bbs"), old);
    EXPECT_FALSE(fs::exists("3.bbs"));
  }
  EXPECT_EQ(m.pc.open_files, 0);
}

std::vector<LockCase> LockCases() {
  std::vector<LockCase> cases;
  for (BoardLock lock : {BoardLock::Record, BoardLock::Whole})
    for (const char* mode : {"A", "O", "o"})
      for (bool let_go : {false, true}) cases.push_back({lock, mode, let_go});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Kinds, LockedFile, ::testing::ValuesIn(LockCases()), [](const auto& info) {
  std::ostringstream name;
  name << info.param;
  return name.str();
});

// Batch mode names the file in its error line.
TEST_F(ScratchDirectory, BatchSaysWhichFileIsLocked) {
  WriteBytes("1.bbs", "old\r\n");
  std::unique_ptr<Child> holder = HoldLock("1.bbs", BoardLock::Whole);
  Machine m;  // its clock moves with the pauses alone
  BatchJob job;
  job.appending = true;
  job.users = 1;
  std::vector<std::string> told;
  BatchOutcome out = RunBatch(m.pc, job, {}, [&](const std::string& name, bool waiting) {
    told.push_back(name + (waiting ? " waiting" : " done"));
  });
  ASSERT_TRUE(out.error);
  EXPECT_EQ(FileErrorLine(*out.error), "1.bbs: Locked by another program (Permission denied)");
  EXPECT_EQ(out.error->exit_status(), 70);
  EXPECT_EQ(told, (std::vector<std::string>{"1.bbs waiting"}));
  EXPECT_EQ(ReadBytes("1.bbs"), "old\r\n");
}

// A stop asked for while a locked file is waited for ends the run at once,
// with its own status, and says that no file has the message; nothing of
// the file is open meanwhile.
TEST_F(ScratchDirectory, AStopDuringALockWaitEndsTheRunAtOnce) {
  WriteBytes("1.bbs", "old\r\n");
  std::unique_ptr<Child> holder = HoldLock("1.bbs", BoardLock::Record);
  BatchHost host;
  Pc pc(host);
  int pauses = 0;
  host.stop = [&] {
    EXPECT_EQ(pc.open_files, 0) << "a file is open during the pause";
    if (++pauses == 4) throw ProgramExit{143};
  };
  BatchJob job;
  job.appending = true;
  job.users = 2;
  BatchOutcome out;
  int status = 0;
  try {
    RunBatch(pc, job, out, {});
  } catch (const ProgramExit& e) {
    status = e.status;
  }
  EXPECT_EQ(status, 143);
  EXPECT_EQ(pauses, 4);
  EXPECT_EQ(StoppedRunWords(job, out), "1.bbs to 2.bbs do not have the message");
  EXPECT_EQ(ReadBytes("1.bbs"), "old\r\n");
  EXPECT_FALSE(fs::exists("2.bbs"));
  EXPECT_EQ(pc.open_files, 0);
}

// ----- a board appending meanwhile ----------------------------------------------

constexpr size_t kBoardLine = 64;

// The board: appends numbered 64-byte lines to 1.bbs, one write each,
// until it is told to stop; then says how many it wrote. A board that locks
// trusts its lock: it writes at the end it finds under the lock. One that
// does not has the system put each line at the end.
std::unique_ptr<Child> StartBoard(BoardLock lock) {
  auto board = std::make_unique<Child>([lock](int stop, int answer) {
    int fd = open("1.bbs", lock == BoardLock::None ? O_WRONLY | O_APPEND : O_WRONLY);
    if (write(answer, "started\n", 8) != 8) _exit(1);
    long lines = 0;
    char line[kBoardLine + 1];
    while (!Stopped(stop)) {
      std::snprintf(line, sizeof line, "board line %08ld %s\r\n", lines,
                    std::string(kBoardLine - 20 - 2, '.').c_str());
      TakeLock(fd, lock);
      if (lseek(fd, 0, SEEK_END) < 0 || write(fd, line, kBoardLine) != ssize_t(kBoardLine))
        _exit(1);
      LetGo(fd, lock);
      ++lines;
      usleep(20);  // a busy board, not a runaway one
    }
    std::string said = std::to_string(lines) + "\n";
    if (write(answer, said.data(), said.size()) < 0) _exit(1);
  });
  EXPECT_EQ(board->Read(), "started");
  return board;
}

// What 1.bbs holds, read back: board lines and whole records, nothing else.
struct Contents {
  std::set<long> board_lines;
  int records = 0;
  std::string problem;
};

// `copied_mid_write`: the file is a board's copy that may have been read
// while a record was half written (a board that takes no lock), so a cut
// record is passed over to the next line or record behind it.
Contents ReadBack(const std::string& bytes, const std::string& old, const std::string& record,
                  bool copied_mid_write = false) {
  Contents c;
  if (bytes.compare(0, old.size(), old) != 0) c.problem = "the old contents are gone";
  for (size_t at = old.size(); at < bytes.size() && c.problem.empty();) {
    if (bytes.compare(at, 11, "board line ") == 0 && at + kBoardLine <= bytes.size() &&
        bytes.compare(at + kBoardLine - 2, 2, "\r\n") == 0) {
      c.board_lines.insert(std::stol(bytes.substr(at + 11, 8)));
      at += kBoardLine;
    } else if (bytes.compare(at, record.size(), record) == 0) {
      ++c.records;
      at += record.size();
    } else if (copied_mid_write) {
      size_t line = bytes.find("board line ", at + 1);
      size_t next = std::min(line, bytes.find(record, at + 1));
      if (next == std::string::npos) break;
      at = next;
    } else {
      c.problem = "torn bytes at " + std::to_string(at) + ": " + bytes.substr(at, 40);
    }
  }
  return c;
}

struct BoardCase {
  BoardLock lock = BoardLock::None;
  bool full_screen = false;  // F4 in the full-screen program, else batch mode
};

std::ostream& operator<<(std::ostream& os, const BoardCase& k) {
  return os << LockName(k.lock) << (k.full_screen ? "_full_screen" : "_batch");
}

// `runs` runs one after another, each appending the message to 1.bbs in
// the front end the case names.
void AppendRuns(const BoardCase& k, const std::string& message, int runs) {
  for (int run = 0; run < runs; ++run) {
    if (k.full_screen) {
      Machine m;
      // The headless clock moves with the program's pauses alone; here a
      // pause between two tries of the lock takes real time, as on a
      // terminal, so that the board gets on meanwhile.
      FileCalls real = m.host.file_calls;
      m.host.file_calls.lock = [real](int fd) {
        int r = real.lock(fd);
        if (r != 0) usleep(1000);
        return r;
      };
      ASSERT_EQ(RunMessageFiles(m, 1, "A", message), 0);
    } else {
      BatchHost host;
      Pc pc(host);
      BatchJob job;
      job.appending = true;
      job.users = 1;
      job.message = message;
      BatchOutcome out = RunBatch(pc, job, {});
      ASSERT_FALSE(out.error) << FileErrorLine(*out.error);
    }
  }
}

// Stops the board; the number of lines it says it wrote.
long StopBoard(Child& board) {
  close(board.stop);
  board.stop = -1;
  long lines = std::stol("0" + board.Read());
  board.End();
  return lines;
}

// The date the case's records carry: the headless machine's, or today's.
std::string RecordDateOf(const BoardCase& k) {
  if (k.full_screen) return kDate;
  BatchHost host;
  Pc pc(host);
  return RecordDate(pc);
}

struct LiveBoard : ScratchDirectory, ::testing::WithParamInterface<BoardCase> {};

// 200 runs each append a record to 1.bbs while the board appends its lines:
// every line the board wrote is there once, every record whole.
TEST_P(LiveBoard, LosesNoLine) {
  const BoardCase& k = GetParam();
  const std::string old = "old news\r\n";
  const std::string message = MessageLines({"The board is down Saturday night."});
  WriteBytes("1.bbs", old);
  std::unique_ptr<Child> board = StartBoard(k.lock);
  constexpr int kRuns = 200;
  AppendRuns(k, message, kRuns);
  if (HasFatalFailure()) return;
  long lines = StopBoard(*board);
  Contents c = ReadBack(ReadBytes("1.bbs"), old, AppendRecord(RecordDateOf(k), message));
  EXPECT_EQ(c.problem, "");
  EXPECT_EQ(c.records, kRuns);
  EXPECT_GT(lines, 0);
  EXPECT_EQ(long(c.board_lines.size()), lines) << "board lines lost";
  if (!c.board_lines.empty()) {
    EXPECT_EQ(*c.board_lines.rbegin(), lines - 1);
  }
}

std::vector<BoardCase> BoardCases() {
  std::vector<BoardCase> cases;
  for (BoardLock lock : {BoardLock::None, BoardLock::Record, BoardLock::Whole})
    for (bool full_screen : {false, true}) cases.push_back({lock, full_screen});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Kinds, LiveBoard, ::testing::ValuesIn(BoardCases()), [](const auto& info) {
  std::ostringstream name;
  name << info.param;
  return name.str();
});

// ----- a board replacing its files meanwhile ------------------------------------

// The board: rewrites 1.bbs with a numbered line more, as a new file renamed
// over the old one, until it is told to stop; then says how many lines it
// wrote. A board that locks takes its lock on the old file, checks that the
// name still refers to the locked file (else it takes the new one) and
// renames while it holds the lock.
std::unique_ptr<Child> StartReplacingBoard(BoardLock lock) {
  auto board = std::make_unique<Child>([lock](int stop, int answer) {
    if (write(answer, "started\n", 8) != 8) _exit(1);
    long lines = 0;
    char line[kBoardLine + 1];
    while (!Stopped(stop)) {
      int fd = open("1.bbs", O_RDWR);
      if (fd < 0) _exit(1);
      TakeLock(fd, lock);
      struct stat locked {
      }, named{};
      if (lock != BoardLock::None && (fstat(fd, &locked) != 0 || stat("1.bbs", &named) != 0 ||
                                      locked.st_ino != named.st_ino)) {
        close(fd);
        continue;
      }
      std::string bytes;
      char buffer[4096];
      for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, size_t(n));
      std::snprintf(line, sizeof line, "board line %08ld %s\r\n", lines,
                    std::string(kBoardLine - 20 - 2, '.').c_str());
      bytes.append(line, kBoardLine);
      int out = open("1.bbs.board", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || write(out, bytes.data(), bytes.size()) != ssize_t(bytes.size())) _exit(1);
      close(out);
      if (rename("1.bbs.board", "1.bbs") != 0) _exit(1);
      close(fd);  // lets the lock go
      ++lines;
      usleep(200);
    }
    std::string said = std::to_string(lines) + "\n";
    if (write(answer, said.data(), said.size()) < 0) _exit(1);
  });
  EXPECT_EQ(board->Read(), "started");
  return board;
}

struct ReplacingBoard : ScratchDirectory, ::testing::WithParamInterface<BoardCase> {};

// 100 runs each append a record to 1.bbs while the board replaces it: a
// board that locks loses no line and no record, and every record is whole;
// one that takes no lock loses none of its own lines (its copy may lack a
// record that went in while it copied, or hold one cut where its read
// overtook the write: a board that replaces files without a lock cannot be
// written beside).
TEST_P(ReplacingBoard, LosesNothingThatItLocked) {
  const BoardCase& k = GetParam();
  const std::string old = "old news\r\n";
  const std::string message = MessageLines({"The board is down Saturday night."});
  WriteBytes("1.bbs", old);
  std::unique_ptr<Child> board = StartReplacingBoard(k.lock);
  constexpr int kRuns = 100;
  AppendRuns(k, message, kRuns);
  if (HasFatalFailure()) return;
  long lines = StopBoard(*board);
  Contents c = ReadBack(ReadBytes("1.bbs"), old, AppendRecord(RecordDateOf(k), message),
                        k.lock == BoardLock::None);
  EXPECT_EQ(c.problem, "");
  if (k.lock != BoardLock::None) {
    EXPECT_EQ(c.records, kRuns) << "records lost";
  }
  EXPECT_GT(lines, 0);
  EXPECT_EQ(long(c.board_lines.size()), lines) << "board lines lost";
}

INSTANTIATE_TEST_SUITE_P(Kinds, ReplacingBoard, ::testing::ValuesIn(BoardCases()),
                         [](const auto& info) {
                           std::ostringstream name;
                           name << info.param;
                           return name.str();
                         });

// ----- what a replaced file keeps ---------------------------------------------------

// The output of a command, run by the shell in the current directory.
std::string Output(const std::string& command) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return "cannot run " + command;
  char buffer[512];
  while (size_t n = fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
  pclose(p);
  return out;
}

// Everything about 2.bbs a board may have set: mode, owner, group, access
// list, extended attributes.
std::string Permissions() {
  struct stat st {};
  if (lstat("2.bbs", &st) != 0) return "no 2.bbs";
  char mode[32];
  std::snprintf(mode, sizeof mode, "%04o %u:%u\n", unsigned(st.st_mode & 07777),
                unsigned(st.st_uid), unsigned(st.st_gid));
  return mode + Output("getfacl -n -p 2.bbs") + Output("getfattr -h -d -m - -e hex 2.bbs");
}

struct KeptCase {
  std::string name;
  std::string setup;  // shell commands that give 2.bbs (and the directory) what it has
  bool root_only = false;
};

std::ostream& operator<<(std::ostream& os, const KeptCase& k) { return os << k.name; }

const std::vector<KeptCase> kKept = {
    {"plain", "chmod 0640 2.bbs"},
    {"acl_entry", "chmod 0640 2.bbs && setfacl -m u:4321:rw 2.bbs"},
    {"acl_mask_below_group", "chmod 0664 2.bbs && setfacl -m u:4321:rw,g::rw,m::r 2.bbs"},
    {"user_attribute", "setfattr -n user.board -v 'conference 7' 2.bbs"},
    {"acl_and_attributes",
     "setfacl -m u:4321:r,g:4321:rw 2.bbs && setfattr -n user.board -v 7 2.bbs && "
     "setfattr -n user.empty 2.bbs"},
    {"setgid", "chmod 2664 2.bbs"},
    {"directory_default_acl", "chmod 0644 2.bbs && setfacl -d -m u::rw,g::r,o::-,u:4321:rw ."},
    {"directory_minimal_default_acl", "chmod 0644 2.bbs && setfacl -d -m u::rw,g::-,o::- ."},
    {"directory_default_acl_file_acl",
     "setfacl -m u:4321:rw 2.bbs && setfacl -d -m u::rw,g::rw,o::r,g:4321:r ."},
    {"trusted_attribute", "setfattr -n trusted.board -v 7 2.bbs", true},
    {"set_user_id", "chmod 4755 2.bbs"},
    {"set_group_id_executable", "chmod 2775 2.bbs"},
    {"setgid_directory", "chmod 0644 2.bbs && chgrp 4321 . && chmod g+s .", true},
    {"capability", "chmod 0755 2.bbs && setcap cap_net_raw+ep 2.bbs", true},
    {"another_owner", "chown 4321:4321 2.bbs && setfacl -m u:4322:rw 2.bbs", true},
};

// An ext4 file system of its own on a loop device, for the whole suite;
// needs root and a loop device.
struct Ext4 {
  fs::path image, dir;
  std::string problem;  // why there is none
  explicit Ext4(const std::string& options = "") {
    if (geteuid() != 0) {
      problem = "an ext4 image needs root to mount";
      return;
    }
    char pattern[] = "/tmp/quorvex-ext4-XXXXXX";
    if (!mkdtemp(pattern)) {
      problem = std::strerror(errno);
      return;
    }
    dir = fs::path(pattern) / "mnt";
    image = fs::path(pattern) / "ext4.img";
    fs::create_directory(dir);
    std::string made = Output("truncate -s 8M '" + image.string() + "' && mkfs.ext4 -q -F " +
                              options + " '" + image.string() + "' && mount -o loop '" +
                              image.string() + "' '" + dir.string() + "' && echo mounted");
    if (made.find("mounted") == std::string::npos) problem = "no ext4 image: " + made;
  }
  ~Ext4() {
    if (problem.empty()) umount(dir.c_str());
    std::error_code ignored;
    if (!image.empty()) fs::remove_all(image.parent_path(), ignored);
  }
};

struct Kept : ScratchDirectory, ::testing::WithParamInterface<std::tuple<KeptCase, bool>> {
  static Ext4* ext4;
  static void SetUpTestSuite() { ext4 = new Ext4; }
  static void TearDownTestSuite() {
    delete ext4;
    ext4 = nullptr;
  }
  void SetUp() override {
    ScratchDirectory::SetUp();
    if (!std::get<1>(GetParam())) return;
    if (!ext4->problem.empty()) GTEST_SKIP() << ext4->problem;
    // A directory of its own on the image, the current one while it runs.
    fs::path mine = ext4->dir / dir.filename();
    fs::create_directory(mine);
    fs::current_path(mine);
  }
  void TearDown() override {
    if (std::get<1>(GetParam()) && ext4 && ext4->problem.empty()) {
      fs::path mine = fs::current_path();
      fs::current_path(dir);
      fs::remove_all(mine);
    }
    ScratchDirectory::TearDown();
  }
};
Ext4* Kept::ext4 = nullptr;

// Over-written by F4 and by batch mode, 2.bbs holds the new record and has
// exactly what it had before.
TEST_P(Kept, ModeOwnerAclAndAttributesStayExactly) {
  const KeptCase& k = std::get<0>(GetParam());
  if (k.root_only && geteuid() != 0) GTEST_SKIP() << "only root may set that";
  WriteBytes("2.bbs", "old news\r\n");
  std::string set = Output(k.setup + " && echo done");
  if (set.find("not supported") != std::string::npos)
    GTEST_SKIP() << "the file system here does not take it: " << set;
  ASSERT_EQ(set.substr(set.size() >= 5 ? set.size() - 5 : 0), "done\n") << set;
  const std::string before = Permissions();
  for (bool batch : {false, true}) {
    SCOPED_TRACE(batch ? "batch" : "F4");
    Machine m;
    if (batch) {
      BatchJob job;
      job.users = 2;
      BatchOutcome out = RunBatch(m.pc, job, {});
      ASSERT_FALSE(out.error) << FileErrorLine(*out.error);
    } else {
      ASSERT_EQ(RunMessageFiles(m, 2, "O"), 0);
    }
    EXPECT_EQ(ReadBytes("2.bbs"), NewRecord(kDate, ""));
    EXPECT_EQ(Permissions(), before);
    EXPECT_TRUE(ReplacementsLeft().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Kept,
                         ::testing::Combine(::testing::ValuesIn(kKept), ::testing::Bool()),
                         [](const auto& info) {
                           return std::get<0>(info.param).name +
                                  (std::get<1>(info.param) ? "_ext4" : "_here");
                         });

// An attribute the program may not give (here: the system refuses every
// one) is no reason to lose it: the file is written in place instead.
TEST_F(ScratchDirectory, AnAttributeThatCannotBeGivenMeansInPlace) {
  WriteBytes("2.bbs", "old news\r\n");
  ASSERT_EQ(Output("setfattr -n user.board -v 7 2.bbs && echo done"), "done\n");
  struct stat old_st {};
  ASSERT_EQ(lstat("2.bbs", &old_st), 0);
  const std::string before = Permissions();
  Machine m;
  m.host.file_calls.set_attributes = [](int, const FileAttributes&) { return errno = EPERM, -1; };
  EXPECT_EQ(RunMessageFiles(m, 2, "O"), 0);
  struct stat st {};
  ASSERT_EQ(lstat("2.bbs", &st), 0);
  EXPECT_EQ(st.st_ino, old_st.st_ino);
  EXPECT_EQ(ReadBytes("2.bbs"), NewRecord(kDate, ""));
  EXPECT_EQ(Permissions(), before);
  EXPECT_TRUE(ReplacementsLeft().empty());
}

// Writing into a file drops its set-ID bits and its file capability (the
// system does): appended to, or written in place (a second name), the file
// gets them back; as a plain user, a capability that could not be given
// back is refused before anything is written.
struct PrivilegeCase {
  std::string name;
  std::string setup;
  std::string write_mode;  // "A" appends; "O" with a second name writes in place
  bool root_only = false;
};

std::ostream& operator<<(std::ostream& os, const PrivilegeCase& k) { return os << k.name; }

struct Privileges : ScratchDirectory, ::testing::WithParamInterface<PrivilegeCase> {};

TEST_P(Privileges, StayWhenTheFileIsWrittenInto) {
  const PrivilegeCase& k = GetParam();
  if (k.root_only && geteuid() != 0) GTEST_SKIP() << "only root may set that";
  WriteBytes("2.bbs", "old news\r\n");
  if (k.write_mode == "O") fs::create_hard_link("2.bbs", "second-name");
  std::string set = Output(k.setup + " && echo done");
  if (set.find("not supported") != std::string::npos)
    GTEST_SKIP() << "the file system here does not take it: " << set;
  ASSERT_EQ(set.substr(set.size() >= 5 ? set.size() - 5 : 0), "done\n") << set;
  const std::string before = Permissions();
  Machine m;
  EXPECT_EQ(RunMessageFiles(m, 2, k.write_mode), 0);
  EXPECT_EQ(ReadBytes("2.bbs"),
            k.write_mode == "A" ? "old news\r\n" + AppendRecord(kDate, "") : NewRecord(kDate, ""));
  EXPECT_EQ(Permissions(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Privileges,
    ::testing::Values(PrivilegeCase{"set_user_id_appended", "chmod 4755 2.bbs", "A"},
                      PrivilegeCase{"set_group_id_appended", "chmod 2775 2.bbs", "A"},
                      PrivilegeCase{"set_user_id_in_place", "chmod 4755 2.bbs", "O"},
                      PrivilegeCase{"capability_appended",
                                    "chmod 0755 2.bbs && setcap cap_net_raw+ep 2.bbs", "A", true},
                      PrivilegeCase{"capability_in_place",
                                    "chmod 0755 2.bbs && setcap cap_net_raw+ep 2.bbs", "O", true}),
    [](const auto& info) { return info.param.name; });

// A directory that takes new files but lets none be renamed or removed
// (chattr +a, on ext4): no new file is made beside an old one, which could
// not be renamed or removed; old files are written in place, new ones
// created under their own names, and nothing else is left there.
TEST(AppendOnlyDirectory, GetsItsFilesWrittenInPlace) {
  Ext4 disk;
  if (!disk.problem.empty()) GTEST_SKIP() << disk.problem;
  fs::path previous = fs::current_path();
  fs::path board = disk.dir / "board";
  fs::create_directory(board);
  fs::current_path(board);
  WriteBytes("1.bbs", "old news for one\r\n");
  WriteBytes("2.bbs", "old news for two\r\n");
  struct stat old_st {};
  ASSERT_EQ(lstat("2.bbs", &old_st), 0);
  std::string set = Output("chattr +a . && echo done");
  if (set != "done\n") {
    fs::current_path(previous);
    GTEST_SKIP() << "chattr +a is refused here: " << set;
  }
  Machine m;
  EXPECT_EQ(RunMessageFiles(m, 3, "O"), 0);
  Machine again;
  EXPECT_EQ(RunMessageFiles(again, 3, "A"), 0);
  EXPECT_EQ(ReadBytes("2.bbs"), NewRecord(kDate, "") + AppendRecord(kDate, ""));
  EXPECT_EQ(ReadBytes("3.bbs"), NewRecord(kDate, "") + AppendRecord(kDate, ""));
  struct stat st {};
  ASSERT_EQ(lstat("2.bbs", &st), 0);
  EXPECT_EQ(st.st_ino, old_st.st_ino);
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(".")) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"1.bbs", "2.bbs", "3.bbs"}));
  Output("chattr -a .");
  fs::current_path(previous);
}

// A file with a second name, written in place on a disk with no block
// left: its record needs one block more than the old contents have, so it
// does not go in, and both names keep the old contents.
TEST(FullDisk, AHardLinkedFileKeepsItsOldContents) {
  Ext4 small("-b 1024 -N 64");
  if (!small.problem.empty()) GTEST_SKIP() << small.problem;
  fs::path previous = fs::current_path();
  fs::current_path(small.dir);
  const std::string old = "old news\r\n" + std::string(900, 'o');
  WriteBytes("1.bbs", old);
  fs::create_hard_link("1.bbs", "copy");
  {
    int fd = open("filler", O_WRONLY | O_CREAT, 0644);
    const std::string block(1024, 'f');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    close(fd);
  }
  Machine m;
  const std::vector<std::string> lines(15, "The board is down Saturday night.");
  int status = RunMessageFiles(m, 1, "O", MessageLines(lines));  // 1,312 bytes
  EXPECT_EQ(status, 61);
  EXPECT_EQ(CellsText(m.pc, 12, 1, 9), "Disk full");
  EXPECT_EQ(ReadBytes("1.bbs"), old);
  EXPECT_EQ(ReadBytes("copy"), old);
  EXPECT_TRUE(ReplacementsLeft().empty());
  fs::current_path(previous);
}

// A board on another NFS client that replaces a file by rename while it
// holds the old one open and locked: its client first renames the old file
// out of the way, so for a round trip or two the name is missing at the
// server. Appending, a run that looks then (the probe, or the open after
// it) finds the file a moment later and appends to it, never making a new
// file that would take the board's file's place; a name missing for good
// gets its new file. On a local disk a rename leaves no such moment: a
// missing name is not looked for again.
struct GoneCase {
  const char* name;
  const char* file_system;
  int missing_at_probe;  // opens of 4.bbs that find nothing, from the probe on
  int missing_later;     // ... from the run's own open on (the probe found it)
  bool appended;
  int looks;  // opens of 4.bbs in all
};

std::ostream& operator<<(std::ostream& os, const GoneCase& k) { return os << k.name; }

struct NameGoneForAMoment : ScratchDirectory, ::testing::WithParamInterface<GoneCase> {};

TEST_P(NameGoneForAMoment, IsAppendedToOnlyWhereItCanComeBack) {
  const GoneCase& k = GetParam();
  Machine m;
  FileCalls& calls = m.host.file_calls;
  const std::string kind = k.file_system;
  calls.file_system = [kind] { return kind; };
  int missing = k.missing_at_probe, looks = 0;
  calls.open = [open = calls.open, &missing, &looks](const char* name, const FileOpen& how) {
    if (std::string(name) != "4.bbs") return open(name, how);
    ++looks;
    if (missing > 0) return --missing, errno = ENOENT, -1;
    return open(name, how);
  };
  const std::string old = "old line of the board\r\n";
  WriteBytes("4.bbs", old);
  struct stat before {};
  ASSERT_EQ(stat("4.bbs", &before), 0);
  {
    MessageFileRun run;
    StartMessageFileRun(m.pc, run);
    MessageFilePlan plan = PlanMessageFile(m.pc, 4, true);
    missing += k.missing_later;
    EXPECT_EQ(AddMessageFile(m.pc, run, plan, "hello"),
              k.appended ? FileOutcome::Appended : FileOutcome::Created);
    FinishMessageFileRun(m.pc, run);
  }
  const std::string date = RecordDate(m.pc);
  EXPECT_EQ(ReadBytes("4.bbs"),
            k.appended ? old + AppendRecord(date, "hello") : NewRecord(date, "hello"));
  struct stat after {};
  ASSERT_EQ(stat("4.bbs", &after), 0);
  EXPECT_EQ(after.st_ino == before.st_ino, k.appended) << "the board's file replaced";
  EXPECT_EQ(looks, k.looks);
  EXPECT_TRUE(ReplacementsLeft().empty());
  EXPECT_EQ(m.pc.open_files, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, NameGoneForAMoment,
                         ::testing::Values(
                             // The probe, then the run's open, its look after the lock, and the
                             // journal's flush point: four opens when nothing is missing.
                             GoneCase{"nfs_there", "nfs", 0, 0, true, 4},
                             GoneCase{"nfs_probe", "nfs", 1, 0, true, 5},
                             GoneCase{"nfs_probe_and_look_again", "nfs", 3, 0, true, 7},
                             GoneCase{"nfs_open", "nfs", 0, 2, true, 6},
                             GoneCase{"nfs_gone_for_good", "nfs", 1000, 0, false, 8},
                             GoneCase{"ext4_probe", "ext4", 1, 0, false, 1}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
