// Faults under F4, through the whole program. One system call of the file
// services fails while 2.bbs of three is written: at the creation of its
// file or its opening for appending, in the search for the append
// position, in the write of its record (at once or after a part of it),
// at its closing (and, which is no failure, in the probe). Then real small
// file systems that run out of blocks or directory entries or refuse every
// change. Each run starts at the title screen, answers F1, types a message
// at F2, sets the users at F3 and presses F4; the fatal report then waits
// for a key. Whatever fails, 2.bbs holds its old contents (or is not
// there), and nothing else is left beside it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/workflow.h"
#include "files/message_file.h"
#include "host/native/native.h"
#include "tests/unit/headless_run.h"
#include "tests/unit/message_records.h"
#include "tests/unit/scratch_directory.h"
#include "tests/unit/screen_snapshot.h"

namespace fs = std::filesystem;

namespace {

// ----- what the files should hold --------------------------------------------

const std::string kDate = "05-17-2024";

// Typed at F2: eight lines and the empty line that ends the entry. A record
// then takes two 512-byte blocks (856 bytes new, 935 appended), so a write
// can fail with or without a first block on the disk.
const std::vector<std::string> kTypedLines = {
    "The board is down Saturday night for a new modem.",
    "Uploads made after 22:00 on Friday will be lost.",
    "The file areas come back on Sunday morning.",
    "Thanks for your patience,",
    "the sysop",
    "--",
    "P.S. The chat door is back.",
    "Type CHAT at the main menu.",
};

// Old contents; 2.bbs ends with an end-of-file mark, where appending begins.
const std::string kOld1 = "old news for one\r\n";
const std::string kOld2 = "old news for two\r\n\x1A";
const std::string kOld3 = "old news for three\r\n";
// 2.bbs when it is written in place and cut: longer than a record.
const std::string kLongOld2 = std::string(2000, 'o') + "\r\n\x1A";

// `old` with `bytes` written over it from `at` on.
std::string Overwritten(std::string old, size_t at, const std::string& bytes) {
  old.resize(std::max(old.size(), at + bytes.size()));
  std::copy(bytes.begin(), bytes.end(), old.begin() + long(at));
  return old;
}

// ----- what the screen should show ---------------------------------------------

// clang-format off
const std::map<int, std::string> kMessages = {
    {76, "Path not found"},    {75, "Path/File access error"}, {70, "Permission denied"},
    {67, "Too many files"},    {61, "Disk full"},              {71, "Disk not ready"},
    {72, "Disk-media error"},  {25, "Device fault"},           {57, "Device I/O error"},
};
// clang-format on

std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Empty when rows `row` to `row` + 2 hold the fatal report of `message`;
// otherwise what is wrong.
std::string ReportProblem(const Pc& pc, int row, const std::string& message) {
  const std::string head = message + " in module QUORVEX  at address ";
  std::string line = Trimmed(RowText(pc, row));
  if (line.size() != head.size() + 9 || line.compare(0, head.size(), head) != 0)
    return "row " + std::to_string(row) + " is \"" + line + "\"";
  std::string address = line.substr(head.size());
  for (size_t i = 0; i < address.size(); ++i) {
    char ch = address[i];
    bool ok = i == 4 ? ch == ':' : std::isxdigit(uint8_t(ch)) && !std::islower(uint8_t(ch));
    if (!ok) return "address \"" + address + "\"";
  }
  if (!Trimmed(RowText(pc, row + 1)).empty()) return "the row after the message is not empty";
  if (Trimmed(RowText(pc, row + 2)) != "Hit any key to return to system")
    return "row " + std::to_string(row + 2) + " is \"" + Trimmed(RowText(pc, row + 2)) + "\"";
  return {};
}

// ----- the run ---------------------------------------------------------------------

// The keys of a run: past the title, F1 and its answer, F2 and its lines
// with y, F3 and the number of users, F4; then a key for the report's wait
// and F10 for a run that does not fail.
void ScriptRun(HeadlessHost& host, const std::string& write_mode, int users,
               const std::vector<std::string>& typed) {
  host.type(" ");
  host.function(1);
  host.type(write_mode + "\r ");
  host.function(2);
  for (const std::string& l : typed) host.type(l + "\r");
  host.type("\ry\r");
  host.function(3);
  host.type(std::to_string(users) + "\r");
  host.function(4);
  host.type(" ");
  host.function(10);
}

// ----- injected faults ---------------------------------------------------------------

// The calls on 2.bbs: the probe's opening for reading and its closing; the
// creation of its file (the new one that replaces the name, or the name
// itself when it is written in place); its opening to append, the status
// and the read of its last bytes that find the append position; the writes
// of the record; the cut of a file written in place to the record's length;
// the close.
enum class Step { None, Probe, ProbeClose, Create, OpenExisting, Status, Read, Write, Cut, Close };

struct FaultCase {
  std::string name;
  std::string write_mode;  // the F1 answer
  bool exists = true;      // 2.bbs is there before the run
  Step step = Step::None;
  int error_number = 0;  // errno; 0 with a write: it writes less and reports nothing
  int nth = 1;           // which write of 2.bbs fails (a record is one write)
  size_t partial = 0;    // bytes the failing write still puts on the disk first
  int number = 0;        // the run-time error, and the exit status
  bool linked = false;   // 2.bbs has a second name (so it is written in place) and is
                         // longer than the record (so it is cut to the record's length)
};

std::ostream& operator<<(std::ostream& os, const FaultCase& k) { return os << k.name; }

// The real system calls, with the fault of one case put into those on
// 2.bbs and the file that replaces it. Notes every name the program asks
// about and every descriptor it holds.
struct FaultyCalls {
  FaultCase fault;
  FileCalls real = NativeFileCalls();
  int target = -1;  // 2.bbs (or its replacement) opened for writing
  int probe = -1;   // 2.bbs opened for reading
  int writes = 0;
  bool failing = false;     // the failing write has put its part on the disk
  long long fail_from = 0;  // where the rest of it would have gone
  std::set<std::string> names;
  std::set<int> open;

  bool Fails(Step step, int count) const { return fault.step == step && fault.nth == count; }
  int Fail() const {
    errno = fault.error_number;
    return -1;
  }
  static bool Second(const std::string& name) {
    return name == "2.bbs" || ReplacedName(name) == "2.bbs";
  }

  void Install(HeadlessHost& host) {
    FileCalls& calls = host.file_calls;
    calls.open = [this](const char* path, const FileOpen& flags) {
      std::string name = path;
      names.insert(name);
      bool writing = flags.access != FileAccess::Read;
      if (Second(name) && writing) {
        // Over-writing creates a new file, or opens the file itself to
        // write it in place when the new one cannot be had.
        bool over_writing = fault.write_mode != "A" && fault.write_mode != "a";
        if (fault.step == Step::Create && (flags.create || over_writing)) return Fail();
        if (fault.step == Step::OpenExisting && !flags.create) return Fail();
      }
      if (name == "2.bbs" && !writing && fault.step == Step::Probe) return Fail();
      int fd = real.open(path, flags);
      if (fd >= 0) open.insert(fd);
      if (fd >= 0 && Second(name)) (writing ? target : probe) = fd;
      return fd;
    };
    calls.status = [this](const char* path, FileStatus* status) {
      names.insert(path);
      return real.status(path, status);
    };
    calls.status_of = [this](int fd, FileStatus* status) {
      if (fd == target && fault.step == Step::Status) return Fail();
      return real.status_of(fd, status);
    };
    calls.read_at = [this](int fd, void* data, size_t count, long long at) -> long {
      if (fd == target && fault.step == Step::Read) return Fail();
      return real.read_at(fd, data, count, at);
    };
    calls.write_at = [this](int fd, const void* data, size_t count, long long at) -> long {
      if (fd != target) return real.write_at(fd, data, count, at);
      // The rest of the failing write fails too; a write of bytes the file
      // already has room for (putting old ones back) does not.
      if (failing && at == fail_from) return fault.error_number == 0 ? 0 : Fail();
      if (failing || !Fails(Step::Write, ++writes)) return real.write_at(fd, data, count, at);
      failing = true;
      fail_from = at + (long long)std::min(count, fault.partial);
      if (fault.partial == 0) return fault.error_number == 0 ? 0 : Fail();
      return real.write_at(fd, data, std::min(count, fault.partial), at);
    };
    calls.truncate = [this](int fd, long long length) {
      if (fd == target && fault.step == Step::Cut && !failing) {
        failing = true;  // putting the old contents back is no cut to fail
        fail_from = -1;  // and no write that fails
        return Fail();
      }
      return real.truncate(fd, length);
    };
    calls.close = [this](int fd) {
      int r = real.close(fd);
      open.erase(fd);
      if (fd == probe) {
        probe = -1;
        return fault.step == Step::ProbeClose ? Fail() : r;
      }
      if (fd != target) return r;
      target = -1;
      failing = false;
      return fault.step == Step::Close ? Fail() : r;
    };
    // A close that reports a write's failure is a share's (NFS, SMB), where
    // a written file is closed at once: its lock goes only with it.
    if (fault.step == Step::Close) calls.unlock = nullptr;
  }
};

// A run in a scratch directory where 1.bbs and 3.bbs hold old messages.
struct FaultRun : ScratchDirectory {
  Machine m;
  FaultyCalls calls;
  const std::string message = EnteredMessage(kTypedLines);

  void SetUp() override {
    ScratchDirectory::SetUp();
    m.host.date = {2024, 5, 17};
    WriteBytes("1.bbs", kOld1);
    WriteBytes("3.bbs", kOld3);
  }
  int Run(const FaultCase& k) {
    if (k.exists) WriteBytes("2.bbs", k.linked ? kLongOld2 : kOld2);
    if (k.linked) fs::create_hard_link("2.bbs", "second-name");
    calls.fault = k;
    calls.Install(m.host);
    ScriptRun(m.host, k.write_mode, 3, kTypedLines);
    return RunProgramHeadless(m.pc).status;
  }
};

struct FileFaults : FaultRun, ::testing::WithParamInterface<FaultCase> {};

bool AnswerAppends(const FaultCase& k) { return k.write_mode == "A" || k.write_mode == "a"; }

// What 2.bbs holds after the fault: what it held before (nothing: it is
// not there), whatever failed; only a close that fails after the whole
// record was appended leaves it appended.
std::optional<std::string> ExpectedSecondFile(const FaultCase& k, const std::string& record,
                                              bool appends) {
  if (appends && k.step == Step::Close) return Overwritten(kOld2, kOld2.size() - 1, record);
  if (k.exists) return k.linked ? kLongOld2 : kOld2;
  return std::nullopt;
}

TEST_P(FileFaults, EndWithTheReportAndTheFilesAsLeft) {
  const FaultCase& k = GetParam();
  int status = Run(k);
  const bool appends = k.exists && AnswerAppends(k);  // 2.bbs is appended to

  EXPECT_EQ(status, k.number);
  EXPECT_EQ(ReportProblem(m.pc, 12, kMessages.at(k.number)), "");
  EXPECT_EQ(CellsText(m.pc, 10, 20, 39), "File 2.bbs is ready!");
  EXPECT_EQ(CellsText(m.pc, 8, 20, 69), "Creating and/or updating <x>.bbs message files....");

  EXPECT_EQ(ReadBytes("1.bbs"),
            AnswerAppends(k) ? kOld1 + AppendRecord(kDate, message) : NewRecord(kDate, message));
  const std::string record = appends ? AppendRecord(kDate, message) : NewRecord(kDate, message);
  if (std::optional<std::string> expected = ExpectedSecondFile(k, record, appends))
    EXPECT_EQ(ReadBytes("2.bbs"), *expected);
  else
    EXPECT_FALSE(fs::exists("2.bbs"));
  EXPECT_TRUE(ReplacementsLeft().empty()) << "the replacement was left behind";
  EXPECT_EQ(ReadBytes("3.bbs"), kOld3);
  // 3.bbs may have been made ready in the same group as 2.bbs (opened,
  // locked, its new contents beside it), but never written: its bytes
  // above, and nothing left beside it.

  EXPECT_EQ(m.pc.open_files, 0);
  EXPECT_TRUE(calls.open.empty()) << calls.open.size() << " descriptors left open";
}

INSTANTIATE_TEST_SUITE_P(
    Table, FileFaults,
    ::testing::Values(
        // Creating (or emptying) the file.
        FaultCase{"create_no_directory", "O", true, Step::Create, ENOENT, 1, 0, 76},
        FaultCase{"create_not_a_directory", "O", true, Step::Create, ENOTDIR, 1, 0, 76},
        FaultCase{"create_access_refused", "O", true, Step::Create, EACCES, 1, 0, 75},
        FaultCase{"create_is_a_directory", "O", true, Step::Create, EISDIR, 1, 0, 75},
        FaultCase{"create_busy", "O", true, Step::Create, ETXTBSY, 1, 0, 70},
        FaultCase{"create_write_protected", "O", true, Step::Create, EROFS, 1, 0, 70},
        FaultCase{"create_no_handle", "O", true, Step::Create, EMFILE, 1, 0, 67},
        FaultCase{"create_directory_full", "O", false, Step::Create, ENOSPC, 1, 0, 67},
        FaultCase{"create_for_append_no_handle", "A", false, Step::Create, ENFILE, 1, 0, 67},
        FaultCase{"create_not_ready", "O", true, Step::Create, ENXIO, 1, 0, 71},
        FaultCase{"create_write_fault", "O", true, Step::Create, EIO, 1, 0, 25},
        FaultCase{"create_other", "O", true, Step::Create, ELOOP, 1, 0, 57},
        // Opening the existing file to append to it.
        FaultCase{"append_no_directory", "A", true, Step::OpenExisting, ENOTDIR, 1, 0, 76},
        FaultCase{"append_access_refused", "A", true, Step::OpenExisting, EACCES, 1, 0, 75},
        FaultCase{"append_no_handle", "A", true, Step::OpenExisting, EMFILE, 1, 0, 75},
        FaultCase{"append_locked", "a", true, Step::OpenExisting, EBUSY, 1, 0, 70},
        FaultCase{"append_write_protected", "A", true, Step::OpenExisting, EROFS, 1, 0, 70},
        FaultCase{"append_not_ready", "A", true, Step::OpenExisting, ENODEV, 1, 0, 71},
        FaultCase{"append_unreadable", "A", true, Step::OpenExisting, EIO, 1, 0, 72},
        FaultCase{"append_other", "A", true, Step::OpenExisting, EOVERFLOW, 1, 0, 57},
        // Looking for the end-of-file mark.
        FaultCase{"search_length_unreadable", "A", true, Step::Status, EIO, 1, 0, 72},
        FaultCase{"search_length_not_ready", "A", true, Step::Status, ENXIO, 1, 0, 71},
        FaultCase{"search_read_unreadable", "A", true, Step::Read, EIO, 1, 0, 72},
        FaultCase{"search_read_not_ready", "A", true, Step::Read, ENXIO, 1, 0, 71},
        FaultCase{"search_length_other", "A", true, Step::Status, EINVAL, 1, 0, 57},
        // Writing the record's blocks.
        FaultCase{"write_no_directory", "O", true, Step::Write, ENOENT, 1, 0, 76},
        FaultCase{"write_access_refused", "O", true, Step::Write, EACCES, 1, 0, 75},
        FaultCase{"write_access_refused_appending", "A", true, Step::Write, EACCES, 1, 512, 75},
        FaultCase{"write_locked", "O", true, Step::Write, EAGAIN, 1, 512, 70},
        FaultCase{"write_write_protected", "O", true, Step::Write, EROFS, 1, 0, 70},
        FaultCase{"write_full_first_block", "O", true, Step::Write, ENOSPC, 1, 0, 61},
        FaultCase{"write_full_second_block", "O", true, Step::Write, ENOSPC, 1, 512, 61},
        FaultCase{"write_full_partway", "O", true, Step::Write, ENOSPC, 1, 612, 61},
        FaultCase{"write_short", "O", true, Step::Write, 0, 1, 200, 61},
        FaultCase{"write_nothing", "O", false, Step::Write, 0, 1, 0, 61},
        FaultCase{"write_quota_appending", "A", true, Step::Write, EDQUOT, 1, 549, 61},
        FaultCase{"write_too_big_appending", "a", true, Step::Write, EFBIG, 1, 0, 61},
        FaultCase{"write_full_appending_partway", "A", true, Step::Write, ENOSPC, 1, 300, 61},
        FaultCase{"write_not_ready", "O", true, Step::Write, ENXIO, 1, 512, 71},
        FaultCase{"write_fault_partway", "O", true, Step::Write, EIO, 1, 300, 25},
        FaultCase{"write_fault_appending", "A", true, Step::Write, EIO, 1, 512, 25},
        FaultCase{"write_other", "O", true, Step::Write, EINVAL, 1, 0, 57},
        // Cutting a file written in place to the record's length.
        FaultCase{"cut_write_fault", "O", true, Step::Cut, EIO, 1, 0, 25, true},
        FaultCase{"cut_refused", "O", true, Step::Cut, EPERM, 1, 0, 75, true},
        FaultCase{"cut_too_big", "O", true, Step::Cut, EFBIG, 1, 0, 61, true},
        // Closing it, after every byte was handed over.
        FaultCase{"close_no_directory", "O", true, Step::Close, ENOENT, 1, 0, 76},
        FaultCase{"close_access_refused", "O", true, Step::Close, EACCES, 1, 0, 75},
        FaultCase{"close_locked", "A", true, Step::Close, EAGAIN, 1, 0, 70},
        FaultCase{"close_write_protected", "O", true, Step::Close, EROFS, 1, 0, 70},
        FaultCase{"close_disk_full", "O", true, Step::Close, ENOSPC, 1, 0, 61},
        FaultCase{"close_quota_appending", "A", true, Step::Close, EDQUOT, 1, 0, 61},
        FaultCase{"close_not_ready", "O", true, Step::Close, ENXIO, 1, 0, 71},
        FaultCase{"close_write_fault", "A", true, Step::Close, EIO, 1, 0, 25},
        FaultCase{"close_other", "O", false, Step::Close, EBADF, 1, 0, 57}),
    [](const auto& info) { return info.param.name; });

// The same run without a fault: the calls put in between the program and
// the system change nothing, and every file is written.
TEST_F(FaultRun, WithoutAFaultEveryFileIsWritten) {
  for (const char* mode : {"O", "A"}) {
    SCOPED_TRACE(mode);
    Machine machine;
    machine.host.date = {2024, 5, 17};
    WriteBytes("1.bbs", kOld1);
    WriteBytes("2.bbs", kOld2);
    WriteBytes("3.bbs", kOld3);
    FaultyCalls transparent;
    transparent.Install(machine.host);
    ScriptRun(machine.host, mode, 3, kTypedLines);
    EXPECT_EQ(RunProgramHeadless(machine.pc).status, 0);
    bool appends = std::string(mode) == "A";
    EXPECT_EQ(ReadBytes("1.bbs"),
              appends ? kOld1 + AppendRecord(kDate, message) : NewRecord(kDate, message));
    EXPECT_EQ(ReadBytes("2.bbs"),
              appends ? Overwritten(kOld2, kOld2.size() - 1, AppendRecord(kDate, message))
                      : NewRecord(kDate, message));
    EXPECT_EQ(ReadBytes("3.bbs"),
              appends ? kOld3 + AppendRecord(kDate, message) : NewRecord(kDate, message));
    EXPECT_TRUE(transparent.open.empty());
  }
}

// A probe that fails only answers: a file that is there is still appended
// to, whatever kept it from being opened for reading.
struct ProbeFaults : FaultRun, ::testing::WithParamInterface<FaultCase> {};

TEST_P(ProbeFaults, AreNoFailure) {
  int status = Run(GetParam());
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadBytes("1.bbs"), kOld1 + AppendRecord(kDate, message));
  EXPECT_EQ(ReadBytes("2.bbs"), Overwritten(kOld2, kOld2.size() - 1, AppendRecord(kDate, message)));
  EXPECT_EQ(ReadBytes("3.bbs"), kOld3 + AppendRecord(kDate, message));
  EXPECT_EQ(m.pc.open_files, 0);
  EXPECT_TRUE(calls.open.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProbeFaults,
    ::testing::Values(FaultCase{"unreadable", "A", true, Step::Probe, EIO, 1, 0, 0},
                      FaultCase{"no_handle", "A", true, Step::Probe, EMFILE, 1, 0, 0},
                      FaultCase{"access_refused", "a", true, Step::Probe, EACCES, 1, 0, 0},
                      FaultCase{"locked", "A", true, Step::Probe, EAGAIN, 1, 0, 0},
                      FaultCase{"close_fails", "A", true, Step::ProbeClose, EIO, 1, 0, 0}),
    [](const auto& info) { return info.param.name; });

// ----- real file systems that refuse -----------------------------------------------

// A small memory file system mounted on the scratch directory, for as long
// as the test runs. Mounting takes root; without it the test is skipped.
struct SmallFileSystem : ScratchDirectory {
  bool mounted = false;
  Machine m;

  void SetUp() override {
    ScratchDirectory::SetUp();
    m.host.date = {2024, 5, 17};
  }
  void Mount(const std::string& options) {
    if (geteuid() != 0)
      GTEST_SKIP() << "this test mounts a small tmpfs, which needs root; run the tests "
                      "as root (CI does)";
    fs::current_path(previous);
    if (mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) != 0)
      GTEST_SKIP() << "cannot mount a tmpfs on " << dir << " (" << std::strerror(errno)
                   << "); a container without the right to mount skips this";
    mounted = true;
    fs::current_path(dir);
  }
  // The same file system, from now on refusing every change.
  void MakeReadOnly() {
    ASSERT_EQ(mount("tmpfs", dir.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr), 0)
        << std::strerror(errno);
  }
  void TearDown() override {
    fs::current_path(previous);
    if (mounted && umount(dir.c_str()) != 0) {
      ADD_FAILURE() << "cannot unmount " << dir << " (" << std::strerror(errno)
                    << "): a file on it is still open";
      umount2(dir.c_str(), MNT_DETACH);  // it goes when that file is closed
    }
    ScratchDirectory::TearDown();
  }
  // The number n of "File n.bbs is ready!" on row 10, or 0.
  static int AnnouncedFile(const Pc& pc) {
    std::string line = Trimmed(CellsText(pc, 10, 20, 80));
    const std::string head = "File ", tail = ".bbs is ready!";
    if (line.size() <= head.size() + tail.size() || line.compare(0, head.size(), head) != 0 ||
        line.compare(line.size() - tail.size(), tail.size(), tail) != 0)
      return 0;
    return std::stoi(line.substr(head.size(), line.size() - head.size() - tail.size()));
  }
};

// Everything else the file system has goes to a filler.
void FillTheDisk() {
  const size_t block = size_t(sysconf(_SC_PAGESIZE));
  int fd = open("filler", O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  const std::string chunk(block, 'f');
  while (write(fd, chunk.data(), chunk.size()) > 0) {
  }
  close(fd);
}

// The message files and what is left beside them, by name.
std::set<std::string> Names() {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(".")) names.insert(e.path().filename().string());
  return names;
}

// The disk fills up partway through, in either mode, with no old files:
// the files before the failing one are whole, the failing one is not there
// (nor anything else of it), no later file is begun.
TEST_F(SmallFileSystem, FullDiskEndsWithDiskFull) {
  Mount("size=64k");
  if (IsSkipped()) return;
  const std::vector<std::string> typed = {"Hello", "World"};
  const std::string record = NewRecord(kDate, EnteredMessage(typed));
  for (const char* mode : {"O", "A"}) {
    SCOPED_TRACE(mode);
    for (const std::string& name : Names()) fs::remove(name);
    Machine machine;
    machine.host.date = {2024, 5, 17};
    ScriptRun(machine.host, mode, 100, typed);
    EXPECT_EQ(RunProgramHeadless(machine.pc).status, 61);
    EXPECT_EQ(ReportProblem(machine.pc, 12, "Disk full"), "");
    int failing = AnnouncedFile(machine.pc);
    ASSERT_GT(failing, 1) << "the disk should take a few files first";
    ASSERT_LT(failing, 100) << "64 KiB should not take 100 files";
    std::set<std::string> expected;
    for (int n = 1; n < failing; ++n) {
      expected.insert(std::to_string(n) + ".bbs");
      EXPECT_EQ(ReadBytes(std::to_string(n) + ".bbs"), record) << n;
    }
    EXPECT_EQ(Names(), expected);
    EXPECT_EQ(machine.pc.open_files, 0);
  }
}

// Appending on a disk with no block left: the records of 1.bbs to 3.bbs fit
// into the blocks those files already have; the record of 4.bbs crosses
// into a block the disk no longer has. 4.bbs is then exactly as it was,
// its end-of-file mark included; 5.bbs is not begun.
TEST_F(SmallFileSystem, FullDiskWhileAppendingKeepsTheOldMessages) {
  Mount("size=64k");
  if (IsSkipped()) return;
  const size_t block = size_t(sysconf(_SC_PAGESIZE));
  const std::string old4 = std::string(block - 96, 'o') + "\x1A";
  for (const char* name : {"1.bbs", "2.bbs", "3.bbs"}) WriteBytes(name, kOld1);
  WriteBytes("4.bbs", old4);
  FillTheDisk();
  if (HasFatalFailure()) return;
  const std::vector<std::string> typed = {"Hello", "World"};
  const std::string record = AppendRecord(kDate, EnteredMessage(typed));
  ScriptRun(m.host, "A", 5, typed);
  EXPECT_EQ(RunProgramHeadless(m.pc).status, 61);
  EXPECT_EQ(ReportProblem(m.pc, 12, "Disk full"), "");
  EXPECT_EQ(CellsText(m.pc, 10, 20, 39), "File 4.bbs is ready!");
  for (const char* name : {"1.bbs", "2.bbs", "3.bbs"})
    EXPECT_EQ(ReadBytes(name), kOld1 + record) << name;
  EXPECT_EQ(ReadBytes("4.bbs"), old4);
  EXPECT_EQ(Names(), (std::set<std::string>{"1.bbs", "2.bbs", "3.bbs", "4.bbs", "filler"}));
  EXPECT_EQ(m.pc.open_files, 0);
}

// Over-writing on a disk with no block left: the new record of 1.bbs needs
// a block of its own before the old one goes, so 1.bbs keeps its old
// messages, which cross a block boundary, and nothing else is begun.
TEST_F(SmallFileSystem, FullDiskWhileOverWritingKeepsTheOldMessages) {
  Mount("size=64k");
  if (IsSkipped()) return;
  const size_t block = size_t(sysconf(_SC_PAGESIZE));
  const std::string old = std::string(block + 100, 'o') + "\x1A";
  WriteBytes("1.bbs", old);
  WriteBytes("2.bbs", old);
  FillTheDisk();
  if (HasFatalFailure()) return;
  ScriptRun(m.host, "O", 2, {"Hello", "World"});
  EXPECT_EQ(RunProgramHeadless(m.pc).status, 61);
  EXPECT_EQ(ReportProblem(m.pc, 12, "Disk full"), "");
  EXPECT_EQ(CellsText(m.pc, 10, 20, 39), "File 1.bbs is ready!");
  EXPECT_EQ(ReadBytes("1.bbs"), old);
  EXPECT_EQ(ReadBytes("2.bbs"), old);
  EXPECT_EQ(Names(), (std::set<std::string>{"1.bbs", "2.bbs", "filler"}));
  EXPECT_EQ(m.pc.open_files, 0);
}

// No room for a fourth file: the fourth file cannot be created.
TEST_F(SmallFileSystem, FullDirectoryEndsWithTooManyFiles) {
  Mount("size=64k,nr_inodes=6");  // the directory itself, the run's journal and three files
  if (IsSkipped()) return;
  const std::vector<std::string> typed = {"Hello"};
  ScriptRun(m.host, "o", 5, typed);
  EXPECT_EQ(RunProgramHeadless(m.pc).status, 67);
  EXPECT_EQ(ReportProblem(m.pc, 12, "Too many files"), "");
  EXPECT_EQ(CellsText(m.pc, 10, 20, 39), "File 4.bbs is ready!");
  for (const char* name : {"1.bbs", "2.bbs", "3.bbs"})
    EXPECT_EQ(ReadBytes(name), NewRecord(kDate, EnteredMessage(typed))) << name;
  EXPECT_FALSE(fs::exists("4.bbs"));
  EXPECT_EQ(m.pc.open_files, 0);
}

// A write-protected disk with old messages on it: appending fails at the
// first file, which keeps every old byte.
TEST_F(SmallFileSystem, WriteProtectedDiskEndsWithPermissionDenied) {
  Mount("size=64k");
  if (IsSkipped()) return;
  WriteBytes("1.bbs", kOld1);
  WriteBytes("2.bbs", kOld2);
  MakeReadOnly();
  if (HasFatalFailure()) return;
  ScriptRun(m.host, "A", 2, {"Hello"});
  EXPECT_EQ(RunProgramHeadless(m.pc).status, 70);
  EXPECT_EQ(ReportProblem(m.pc, 12, "Permission denied"), "");
  EXPECT_EQ(CellsText(m.pc, 10, 20, 39), "File 1.bbs is ready!");
  EXPECT_EQ(ReadBytes("1.bbs"), kOld1);
  EXPECT_EQ(ReadBytes("2.bbs"), kOld2);
  EXPECT_EQ(m.pc.open_files, 0);
}

}  // namespace
