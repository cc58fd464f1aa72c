// What F4 writes into, and how a replaced file stays the file it was: only
// regular files with a write permission bit (a link, directory, pipe,
// terminal or read-only file ends with Path/File access error and is left
// as it was, also when the program runs as root); a replaced file keeps its
// mode, owner and group; a file that a replacement would not keep (more hard
// links, an owner that cannot be given, a directory that takes no new file)
// is written in place; a replacement left by a killed run goes; the run ends
// with one flush of the file system.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/batch.h"
#include "app/workflow.h"
#include "files/message_file.h"
#include "tests/unit/message_records.h"
#include "tests/unit/scratch_directory.h"
#include "tests/unit/screen_snapshot.h"
#include "tests/unit/workflow_run.h"

namespace fs = std::filesystem;

namespace {

const std::string kDate = "07-04-1991";
const std::string kReady = "File 2.bbs is ready!";

std::set<std::string> Names(const std::string& dir = ".") {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

struct stat StatusOf(const std::string& name) {
  struct stat st {};
  EXPECT_EQ(lstat(name.c_str(), &st), 0) << name;
  return st;
}

// ----- what is no message file ------------------------------------------------

struct KindCase {
  std::string name;
  std::function<void()> make;          // puts the thing at 2.bbs (and what it points to)
  std::function<std::string()> state;  // what must not change: the thing and its target
};

std::ostream& operator<<(std::ostream& os, const KindCase& k) { return os << k.name; }

std::string LinkState() {
  std::error_code ignored;
  return fs::read_symlink("2.bbs", ignored).string();
}

const std::vector<KindCase> kKinds = {
    {"link_to_a_file_elsewhere",
     [] {
       fs::create_directory("elsewhere");
       WriteBytes("elsewhere/passwd", "root:x:0:0\n");
       fs::create_symlink("elsewhere/passwd", "2.bbs");
     },
     [] { return LinkState() + "|" + ReadBytes("elsewhere/passwd"); }},
    {"dangling_link",
     [] {
       fs::create_directory("elsewhere");
       fs::create_symlink("elsewhere/new", "2.bbs");
     },
     [] { return LinkState() + "|" + (fs::exists("elsewhere/new") ? "made" : "none"); }},
    {"link_to_a_directory",
     [] {
       fs::create_directory("elsewhere");
       fs::create_symlink("elsewhere", "2.bbs");
     },
     [] { return LinkState() + "|" + std::to_string(Names("elsewhere").size()); }},
    {"link_to_the_terminal", [] { fs::create_symlink("/dev/tty", "2.bbs"); }, LinkState},
    {"link_to_itself", [] { fs::create_symlink("2.bbs", "2.bbs"); }, LinkState},
    {"directory",
     [] {
       fs::create_directory("2.bbs");
       WriteBytes("2.bbs/inside", "kept");
     },
     [] { return ReadBytes("2.bbs/inside"); }},
    {"named_pipe", [] { ASSERT_EQ(mkfifo("2.bbs", 0666), 0); },
     [] { return std::to_string(fs::is_fifo("2.bbs")); }},
    {"read_only_file",
     [] {
       WriteBytes("2.bbs", "old messages\r\n");
       ASSERT_EQ(chmod("2.bbs", 0444), 0);
     },
     [] { return ReadBytes("2.bbs") + std::to_string(StatusOf("2.bbs").st_mode & 07777); }},
};

struct NotAMessageFile : ScratchDirectory, ::testing::WithParamInterface<KindCase> {};

// In both modes, as whoever runs it: 1.bbs is written, 2.bbs is refused
// with Path/File access error and left as it was, nothing is made beside
// it, 3.bbs is never begun.
TEST_P(NotAMessageFile, EndsWithPathFileAccessErrorAndIsLeftAlone) {
  const KindCase& k = GetParam();
  k.make();
  if (HasFatalFailure()) return;
  const std::string before = k.state();
  for (const char* mode : {"O", "A"}) {
    SCOPED_TRACE(mode);
    fs::remove("1.bbs");
    Machine m;
    EXPECT_EQ(RunMessageFiles(m, 3, mode), 75);
    EXPECT_EQ(CellsText(m.pc, 12, 1, 22), "Path/File access error");
    EXPECT_EQ(CellsText(m.pc, 10, 20, 39), kReady);
    EXPECT_EQ(ReadBytes("1.bbs"), NewRecord(kDate, ""));
    EXPECT_EQ(k.state(), before);
    std::set<std::string> names = Names();
    names.erase("elsewhere");
    EXPECT_EQ(names, (std::set<std::string>{"1.bbs", "2.bbs"}));
    EXPECT_EQ(m.pc.open_files, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, NotAMessageFile, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return info.param.name; });

// The reason batch mode prints beside the message.
TEST_F(ScratchDirectory, TheRefusalSaysWhatTheThingIs) {
  fs::create_symlink("/dev/null", "1.bbs");
  fs::create_directory("2.bbs");
  ASSERT_EQ(mkfifo("3.bbs", 0666), 0);
  WriteBytes("4.bbs", "old");
  ASSERT_EQ(chmod("4.bbs", 0444), 0);
  Machine m;
  const std::vector<std::string> lines = {
      "1.bbs: Is a symbolic link (Path/File access error)",
      "2.bbs: Is a directory (Path/File access error)",
      "3.bbs: Not a regular file (Path/File access error)",
      geteuid() == 0 ? "4.bbs: Read-only file (Path/File access error)"
                     : "4.bbs: Permission denied (Path/File access error)",
  };
  for (bool appending : {false, true})
    for (int n = 1; n <= 4; ++n) {
      SCOPED_TRACE(std::to_string(n) + (appending ? " appending" : " over-writing"));
      MessageFilePlan plan = PlanMessageFile(m.pc, n, appending);
      try {
        WriteMessageFile(m.pc, plan, "");
        ADD_FAILURE() << "written";
      } catch (const RunTimeError& e) {
        EXPECT_EQ(FileErrorLine(e), lines[size_t(n - 1)]);
      }
      if (n == 4 && geteuid() != 0 && appending) continue;  // the open says it, not the bits
      try {
        PlannedOutcome(m.pc, plan);
        ADD_FAILURE() << "the plan did not see it";
      } catch (const RunTimeError& e) {
        EXPECT_EQ(FileErrorLine(e), lines[size_t(n - 1)]);
      }
    }
  EXPECT_EQ(m.pc.open_files, 0);
}

// ----- a replaced file stays the file it was ------------------------------------------

struct Replacing : ScratchDirectory {
  Machine m;
  ino_t InodeOf(const std::string& name) { return StatusOf(name).st_ino; }
};

// Mode bits the process mask would take away, and an owner and group that
// are not the program's (those only as root, who may give them).
TEST_F(Replacing, KeepsTheModeOwnerAndGroup) {
  WriteBytes("2.bbs", "old\r\n");
  ASSERT_EQ(chmod("2.bbs", 0662), 0);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown("2.bbs", 4321, 8765), 0);
  }
  ino_t old_inode = InodeOf("2.bbs");
  mode_t mask = umask(077);
  int status = RunMessageFiles(m, 3, "O");
  umask(mask);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadBytes("2.bbs"), NewRecord(kDate, ""));
  struct stat st = StatusOf("2.bbs");
  EXPECT_NE(st.st_ino, old_inode) << "replaced, not written in place";
  EXPECT_EQ(st.st_mode & 07777, 0662u);
  if (root) {
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 8765u);
  }
  EXPECT_EQ(StatusOf("1.bbs").st_mode & 07777, 0600u) << "a new file follows the mask";
  EXPECT_EQ(Names(), (std::set<std::string>{"1.bbs", "2.bbs", "3.bbs"}));
}

// A file with a second name: both names see the new record.
TEST_F(Replacing, AFileWithMoreLinksIsWrittenInPlace) {
  WriteBytes("2.bbs", "old messages\r\n");
  fs::create_directory("elsewhere");
  fs::create_hard_link("2.bbs", "elsewhere/copy");
  ino_t old_inode = InodeOf("2.bbs");
  EXPECT_EQ(RunMessageFiles(m, 3, "O"), 0);
  EXPECT_EQ(InodeOf("2.bbs"), old_inode);
  EXPECT_EQ(ReadBytes("2.bbs"), NewRecord(kDate, ""));
  EXPECT_EQ(ReadBytes("elsewhere/copy"), NewRecord(kDate, ""));
}

struct InPlaceCase {
  std::string name;
  std::function<void(FileCalls&, const FileCalls&)> fake;
};

std::ostream& operator<<(std::ostream& os, const InPlaceCase& k) { return os << k.name; }

bool IsReplacement(const char* name) { return ReplacedName(name) == "2.bbs"; }

const std::vector<InPlaceCase> kInPlace = {
    {"owner_cannot_be_given",
     [](FileCalls& calls, const FileCalls&) {
       calls.user = [] { return 99999LL; };  // the file is not the program's
       calls.set_owner = [](int, long long, long long) { return errno = EPERM, -1; };
     }},
    {"directory_takes_no_new_file",
     [](FileCalls& calls, const FileCalls& real) {
       calls.open = [real](const char* name, const FileOpen& how) {
         if (IsReplacement(name)) return errno = EACCES, -1;
         return real.open(name, how);
       };
     }},
    {"directory_has_no_entry_left",
     [](FileCalls& calls, const FileCalls& real) {
       calls.open = [real](const char* name, const FileOpen& how) {
         if (IsReplacement(name)) return errno = ENOSPC, -1;
         return real.open(name, how);
       };
     }},
};

struct InPlace : Replacing, ::testing::WithParamInterface<InPlaceCase> {};

TEST_P(InPlace, TheFileIsWrittenInPlace) {
  WriteBytes("2.bbs", "old messages\r\n");
  ino_t old_inode = InodeOf("2.bbs");
  FileCalls real = m.host.file_calls;
  GetParam().fake(m.host.file_calls, real);
  EXPECT_EQ(RunMessageFiles(m, 3, "O"), 0);
  EXPECT_EQ(InodeOf("2.bbs"), old_inode);
  EXPECT_EQ(ReadBytes("2.bbs"), NewRecord(kDate, ""));
  EXPECT_EQ(Names(), (std::set<std::string>{"1.bbs", "2.bbs", "3.bbs"}));
}

// Written in place, a failing write leaves the old contents, never a part
// of the record: room is reserved first (a disk without it changes
// nothing), and a write that fails all the same puts the old bytes back.
TEST_P(InPlace, AFailingWriteLeavesTheOldContents) {
  const std::string old = "old messages\r\n" + std::string(300, 'o');
  for (const char* failing : {"reserve", "write"}) {
    SCOPED_TRACE(failing);
    Machine m;
    WriteBytes("2.bbs", old);
    fs::remove("1.bbs");
    FileCalls real = m.host.file_calls;
    GetParam().fake(m.host.file_calls, real);
    // 2.bbs, opened to be written in place: no room to reserve, or a write
    // that takes 100 bytes and then finds the disk full.
    FileCalls faked = m.host.file_calls;
    auto target = std::make_shared<int>(-1);
    m.host.file_calls.open = [=](const char* name, const FileOpen& how) {
      int fd = faked.open(name, how);
      if (std::string(name) == "2.bbs" && how.access != FileAccess::Read) *target = fd;
      return fd;
    };
    const bool no_room = std::string(failing) == "reserve";
    m.host.file_calls.reserve = [=](int fd, long long length) {
      if (fd == *target && no_room) return errno = ENOSPC, -1;
      return faked.reserve(fd, length);
    };
    auto failed = std::make_shared<bool>(false);  // then the old bytes go back in
    m.host.file_calls.write_at = [=](int fd, const void* data, size_t count, long long at) -> long {
      if (fd != *target || no_room || *failed) return faked.write_at(fd, data, count, at);
      if (at >= 100) return *failed = true, errno = ENOSPC, -1;
      return faked.write_at(fd, data, std::min<size_t>(count, size_t(100 - at)), at);
    };
    EXPECT_EQ(RunMessageFiles(m, 3, "O", MessageLines({"Hello"})), 61);
    EXPECT_EQ(CellsText(m.pc, 10, 20, 39), kReady);
    EXPECT_EQ(ReadBytes("2.bbs"), old);
    EXPECT_EQ(Names(), (std::set<std::string>{"1.bbs", "2.bbs"}));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, InPlace, ::testing::ValuesIn(kInPlace),
                         [](const auto& info) { return info.param.name; });

// ----- the new files beside the old ones ------------------------------------------

// What a run finds beside the message files, and whether it is still there
// after the run: only a regular file with a replacement's name, owned by
// the program's user, with no other name, is what a killed run left.
struct LeftoverCase {
  std::string name;
  std::function<void()> make;  // puts the thing at `left`
  std::string left;
  bool removed = false;
  bool root_only = false;  // gives a file to another owner
};

std::ostream& operator<<(std::ostream& os, const LeftoverCase& k) { return os << k.name; }

const std::vector<LeftoverCase> kLeftovers = {
    {"killed_run", [] { WriteBytes("2.bbs.quorvex-0a1b2c3d4e5f", "half a rec"); },
     "2.bbs.quorvex-0a1b2c3d4e5f", true},
    {"for_a_file_not_written", [] { WriteBytes("9.bbs.quorvex-zzzzzzzzzzzz", "x"); },
     "9.bbs.quorvex-zzzzzzzzzzzz", true},
    // A SysOp's own names beside the program's: only the exact form the
    // program makes (<n>.bbs as it names file n, twelve letters and digits)
    // is one of its leftovers.
    {"sysops_new", [] { WriteBytes("1.bbs.quorvex-new", "mine"); }, "1.bbs.quorvex-new", false},
    {"sysops_backup", [] { WriteBytes("1.bbs.quorvex-backup", "mine"); }, "1.bbs.quorvex-backup",
     false},
    {"sysops_date", [] { WriteBytes("2.bbs.quorvex-20270102", "mine"); }, "2.bbs.quorvex-20270102",
     false},
    {"short_suffix", [] { WriteBytes("99.bbs.quorvex-x", "mine"); }, "99.bbs.quorvex-x", false},
    {"leading_zero", [] { WriteBytes("01.bbs.quorvex-0a1b2c3d4e5f", "mine"); },
     "01.bbs.quorvex-0a1b2c3d4e5f", false},
    {"no_such_user", [] { WriteBytes("40000.bbs.quorvex-0a1b2c3d4e5f", "mine"); },
     "40000.bbs.quorvex-0a1b2c3d4e5f", false},
    {"read_only_short",
     [] {
       WriteBytes("7.bbs.quorvex-ro", "mine");
       fs::permissions("7.bbs.quorvex-ro", fs::perms::owner_read);
     },
     "7.bbs.quorvex-ro", false},
    {"thirteen_letters", [] { WriteBytes("2.bbs.quorvex-0a1b2c3d4e5f6", "mine"); },
     "2.bbs.quorvex-0a1b2c3d4e5f6", false},
    {"link_to_a_file_elsewhere",
     [] { fs::create_symlink("elsewhere/passwd", "2.bbs.quorvex-0a1b2c3d4e5f"); },
     "2.bbs.quorvex-0a1b2c3d4e5f", false},
    {"directory", [] { fs::create_directory("2.bbs.quorvex-aaaa"); }, "2.bbs.quorvex-aaaa", false},
    {"second_name_of_a_file",
     [] { fs::create_hard_link("elsewhere/passwd", "2.bbs.quorvex-aaaa"); }, "2.bbs.quorvex-aaaa",
     false},
    {"another_users_file",
     [] {
       WriteBytes("2.bbs.quorvex-aaaa", "theirs");
       ASSERT_EQ(chown("2.bbs.quorvex-aaaa", 4321, 4321), 0);
     },
     "2.bbs.quorvex-aaaa", false, true},
    {"not_a_message_file", [] { WriteBytes("notes.quorvex-aaaa", "x"); }, "notes.quorvex-aaaa",
     false},
    {"capital_letters", [] { WriteBytes("2.bbs.quorvex-AAAA", "x"); }, "2.bbs.quorvex-AAAA", false},
    {"nothing_behind_the_mark", [] { WriteBytes("2.bbs.quorvex-", "x"); }, "2.bbs.quorvex-", false},
};

struct Leftovers : Replacing, ::testing::WithParamInterface<LeftoverCase> {};

TEST_P(Leftovers, OnlyWhatAKilledRunLeftGoes) {
  const LeftoverCase& k = GetParam();
  if (k.root_only && geteuid() != 0) GTEST_SKIP() << "giving a file away needs root";
  fs::create_directory("elsewhere");
  WriteBytes("elsewhere/passwd", "root:x:0:0\n");
  k.make();
  if (HasFatalFailure()) return;
  WriteBytes("2.bbs", "old\r\n");
  EXPECT_EQ(RunMessageFiles(m, 3, "O"), 0);
  EXPECT_EQ(ReadBytes("2.bbs"), NewRecord(kDate, ""));
  EXPECT_EQ(ReadBytes("elsewhere/passwd"), "root:x:0:0\n");
  std::set<std::string> expected = {"1.bbs", "2.bbs", "3.bbs", "elsewhere"};
  if (!k.removed) expected.insert(k.left);
  EXPECT_EQ(Names(), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Leftovers, ::testing::ValuesIn(kLeftovers),
                         [](const auto& info) { return info.param.name; });

// Another run started while this one writes its new file (a short run
// beside a long one) removes no file a live run holds: the new file stays,
// and this run ends with every file written.
TEST_F(Replacing, AnotherRunLeavesALiveRunsNewFile) {
  WriteBytes("2.bbs", "old\r\n");
  FileCalls real = m.host.file_calls;
  std::string live;
  bool still_there = false;
  m.host.file_calls.write_at = [&](int fd, const void* data, size_t count, long long at) {
    std::vector<std::string> beside = ReplacementsLeft();
    if (live.empty() && !beside.empty()) {
      live = beside.front();
      Machine other;
      BatchJob job;
      job.users = 3;
      BatchOutcome out = RunBatch(other.pc, job, {});  // its clean-up first
      EXPECT_FALSE(out.error) << FileErrorLine(*out.error);
      still_there = fs::exists(live);
    }
    return real.write_at(fd, data, count, at);
  };
  EXPECT_EQ(RunMessageFiles(m, 2, "O"), 0);
  ASSERT_FALSE(live.empty());
  EXPECT_TRUE(still_there) << live << " was removed by the other run";
  EXPECT_EQ(ReadBytes("1.bbs"), NewRecord(kDate, ""));
  EXPECT_EQ(ReadBytes("2.bbs"), NewRecord(kDate, ""));
  EXPECT_TRUE(ReplacementsLeft().empty());
}

// Another run's clean-up that takes a new file for a dead run's leftover
// in the moment between its making and its lock removes it: the run sees
// that its file has no name left, takes another, and every file ends
// whole with nothing beside it.
TEST_F(Replacing, ANewFileRemovedBeforeItsLockIsMadeAgain) {
  WriteBytes("2.bbs", "old\r\n");
  FileCalls real = m.host.file_calls;
  int removed = 0;
  m.host.file_calls.lock = [&](int fd) {
    for (const std::string& name : ReplacementsLeft())
      if (removed == 0 && fs::remove(name)) ++removed;
    return real.lock(fd);
  };
  int into_removed = 0;  // records written into a file with no name
  m.host.file_calls.write_at = [&](int fd, const void* data, size_t count, long long at) {
    FileStatus st;
    if (real.status_of(fd, &st) == 0 && st.links == 0) ++into_removed;
    return real.write_at(fd, data, count, at);
  };
  EXPECT_EQ(RunMessageFiles(m, 2, "O"), 0);
  EXPECT_EQ(removed, 1);
  EXPECT_EQ(into_removed, 0);
  EXPECT_EQ(ReadBytes("1.bbs"), NewRecord(kDate, ""));
  EXPECT_EQ(ReadBytes("2.bbs"), NewRecord(kDate, ""));
  EXPECT_EQ(Names(), (std::set<std::string>{"1.bbs", "2.bbs"}));
}

// A dry run writes nothing, and removes nothing either.
TEST_F(Replacing, ADryRunLeavesTheLeftovers) {
  WriteBytes("2.bbs.quorvex-aaaa", "half");
  BatchJob job;
  job.users = 3;
  job.dry_run = true;
  BatchOutcome out = RunBatch(m.pc, job, {});
  EXPECT_FALSE(out.error);
  EXPECT_EQ(Names(), (std::set<std::string>{"2.bbs.quorvex-aaaa"}));
}

// Someone who can write in the directory (a shared one, with the sticky
// bit) puts files under names the program might use: names that are
// taken are never used nor removed, another is tried; the names that come
// next cannot be foreseen.
TEST_F(Replacing, NamesTakenByOthersAreLeftAndOthersTried) {
  const bool root = geteuid() == 0;
  // The run's number is 7: its new files' names are 7's, one after another
  // where one is taken.
  const std::string planted = ReplacementName("2.bbs", 7, 0);
  WriteBytes(planted, "planted");
  if (root) {
    ASSERT_EQ(chown(planted.c_str(), 4321, 4321), 0);
  }
  fs::create_symlink("/dev/null", ReplacementName("2.bbs", 7, 1));  // also a link
  WriteBytes("2.bbs", "old\r\n");
  FileCalls real = m.host.file_calls;
  std::vector<std::string> tried;
  m.host.file_calls.random = [] { return 7ULL; };
  m.host.file_calls.open = [&](const char* name, const FileOpen& how) {
    if (how.exclusive && ReplacedName(name) == "2.bbs") tried.push_back(name);
    return real.open(name, how);
  };
  // The user running it owns the planted file when it is not root: then it
  // is what a killed run left, and goes.
  EXPECT_EQ(RunMessageFiles(m, 2, "O"), 0);
  EXPECT_EQ(ReadBytes("2.bbs"), NewRecord(kDate, ""));
  std::set<std::string> expected = {"1.bbs", "2.bbs", ReplacementName("2.bbs", 7, 1)};
  if (root) expected.insert(planted);
  EXPECT_EQ(Names(), expected);
  if (root) {
    EXPECT_EQ(ReadBytes(planted), "planted");
  }
  EXPECT_EQ(tried.size(), root ? 3u : 1u);
  // The names the system's numbers give: never the same twice, and each
  // known for what it is.
  std::set<std::string> fresh;
  for (int i = 0; i < 1000; ++i) {
    std::string name = ReplacementName("2.bbs", real.random());
    EXPECT_EQ(ReplacedName(name), "2.bbs") << name;
    fresh.insert(name);
  }
  EXPECT_EQ(fresh.size(), 1000u);
}

// ----- on the disk -----------------------------------------------------------------

struct Commit : ScratchDirectory {
  Machine m;
  int syncs = 0;
  int error_number = 0;  // what the flush fails with; 0: it does not
  int failing_from = 1;  // the first flush that fails
  bool once = false;     // only that one fails, as a disk's error is reported once
  void SetUp() override {
    ScratchDirectory::SetUp();
    m.host.file_calls.flush = [this](const std::vector<int>&) {
      ++syncs;
      const bool fails = syncs == failing_from || (!once && syncs > failing_from);
      return error_number && fails ? (errno = error_number, -1) : 0;
    };
  }
};

// A group of files takes one flush point before its renames and writes in
// place (which the next group's shares), the run's end one more.
TEST_F(Commit, TwoFlushesForAGroupOfFilesAndNoneWithoutFiles) {
  EXPECT_EQ(RunMessageFiles(m, 3, "A"), 0);
  EXPECT_EQ(syncs, 2);
  Machine none;
  none.host.file_calls.flush = m.host.file_calls.flush;
  RunMessageFiles(none, 0);
  EXPECT_EQ(syncs, 2);
}

// The new files' contents are not known to be on the disk: none of them is
// renamed, the run ends with Device I/O error before the progress lines are
// cleared, and row 10 shows the first file of the group.
TEST_F(Commit, AFailingFlushEndsWithDeviceIoError) {
  error_number = EIO;
  EXPECT_EQ(RunMessageFiles(m, 3, "O"), 57);
  EXPECT_EQ(CellsText(m.pc, 12, 1, 16), "Device I/O error");
  EXPECT_EQ(CellsText(m.pc, 8, 20, 69), "Creating and/or updating <x>.bbs message files....");
  EXPECT_EQ(CellsText(m.pc, 10, 20, 39), "File 1.bbs is ready!");
  EXPECT_EQ(syncs, 1);
  EXPECT_EQ(Names(), std::set<std::string>{}) << "nothing written, nothing left";
}

// Files written in place whose flush point fails may not be on the disk,
// even when a flush tried again succeeds (the error was reported once): the
// run ends with the error and leaves its journal, by which the next run
// judges them, and that run ends with every file whole.
TEST_F(Commit, AFailingFlushAfterWritesLeavesTheJournal) {
  WriteBytes("1.bbs", "old one\r\n");
  WriteBytes("2.bbs", "old two\r\n");
  error_number = EIO;
  failing_from = 2;
  once = true;
  EXPECT_EQ(RunMessageFiles(m, 2, "A"), 57);
  std::set<std::string> journal;
  for (const std::string& name : Names())
    if (name.rfind("quorvex-undo-", 0) == 0) journal.insert(name);
  EXPECT_EQ(journal.size(), 2u) << "the journal's two files stay";
  error_number = 0;
  Machine next;
  next.host.file_calls.flush = m.host.file_calls.flush;
  EXPECT_EQ(RunMessageFiles(next, 2, "A"), 0);
  EXPECT_EQ(Names(), (std::set<std::string>{"1.bbs", "2.bbs"}));
  EXPECT_EQ(ReadBytes("1.bbs").rfind("old one\r\n", 0), 0u);
}

// Batch mode's line for it names the directory, as a person would look for
// it, not ".".
TEST_F(Commit, AFailingFlushNamesTheDirectory) {
  error_number = EIO;
  BatchJob job;
  job.users = 2;
  BatchOutcome out = RunBatch(m.pc, job, {});
  ASSERT_TRUE(out.error);
  EXPECT_EQ(FileErrorLine(*out.error),
            fs::current_path().string() + ": Input/output error (Device I/O error)");
  EXPECT_EQ(out.error->exit_status(), 57);
}

}  // namespace
