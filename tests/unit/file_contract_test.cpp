// What a batch run promises about the files it meets, through the
// platform's own file calls on real files in a real folder: the same table
// runs on Linux against the POSIX calls and on Windows against the Win32
// calls. A row says where Windows differs, and why.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/batch.h"
#include "files/files.h"
#include "host/runtime/batch_host.h"
#include "pc/pc.h"
#include "tests/unit/message_decoding.h"
#include "tests/unit/scratch_directory.h"

namespace fs = std::filesystem;

namespace {

const std::string kOld = "old news\r\n";
// An old file that fills its block: nothing more fits beside it.
const std::string kOldBlock = std::string(4094, 'o') + "\r\n";
const std::string kSeparator = std::string(77, '-') + "\r\n";

// Another program's hold on a file, let go when the case ends.
struct Hold {
#ifdef _WIN32
  HANDLE handle = INVALID_HANDLE_VALUE;
  void release() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
  }
#else
  int fd = -1;
  void release() {
    if (fd >= 0) close(fd);
    fd = -1;
  }
#endif
  ~Hold() { release(); }
};

// Open for reading and writing, sharing nothing (Windows lets a program
// refuse to share an open file; POSIX has no such thing).
void HoldOpen(const std::string& name, Hold& hold) {
#ifdef _WIN32
  hold.handle = CreateFileW(fs::path(name).wstring().c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(hold.handle, INVALID_HANDLE_VALUE);
#else
  hold.fd = open(name.c_str(), O_RDWR);
  ASSERT_GE(hold.fd, 0);
#endif
}

// A symbolic link, or a skip where the system will not make one.
void MakeLink(const std::string& target, const std::string& name) {
#ifdef _WIN32
  constexpr DWORD kUnprivileged = 2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  CreateSymbolicLinkW(fs::path(name).wstring().c_str(), fs::path(target).wstring().c_str(),
                      kUnprivileged);
  DWORD attributes = GetFileAttributesW(fs::path(name).wstring().c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    GTEST_SKIP() << "this Windows makes no symbolic link for a program without the right to "
                    "(Wine makes none at all)";
#else
  fs::create_symlink(target, name);
#endif
}

bool MakeReadOnly(const std::string& name) {
  fs::permissions(name, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  return true;
}

// A file system with no room left, mounted on the case's folder; a skip
// where none can be had.
struct FullDisk {
  fs::path dir;
  bool mounted = false;
  ~FullDisk() {
#ifndef _WIN32
    if (mounted) {
      fs::current_path(dir.parent_path());
      umount2(dir.c_str(), MNT_DETACH);
    }
#endif
  }
};

void FillUp(FullDisk& disk, const std::string& old_bytes) {
#ifdef _WIN32
  (void)disk;
  (void)old_bytes;
  GTEST_SKIP() << "a Windows program cannot make a small disk of its own to fill";
#else
  disk.dir = fs::current_path();
  if (geteuid() != 0 || mount("tmpfs", disk.dir.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "a small tmpfs needs the right to mount (CI runs as root)";
  disk.mounted = true;
  fs::current_path(disk.dir);  // the folder of the new file system
  WriteBytes("1.bbs", old_bytes);
  int fd = open("filler", O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  const std::string chunk(4096, 'f');
  while (write(fd, chunk.data(), chunk.size()) > 0) {
  }
  const std::string byte = "f";
  while (write(fd, byte.data(), 1) > 0) {
  }
  close(fd);
#endif
}

// What a case leaves: the exit status, words of the error line, the bytes
// under each name.
struct Outcome {
  int status = 0;
  std::string reason;  // in the error line; empty: no error
  std::vector<std::pair<std::string, std::string>> files;
};

struct ContractCase {
  std::string name;
  bool appending = false;
  std::function<void(Hold&, FullDisk&)> make;  // what 1.bbs is before the run
  std::function<Outcome(const std::string& record)> expected;
  // Where Windows gives something else, that and why.
  std::function<Outcome(const std::string& record)> on_windows;
  std::string why_windows_differs;
};

std::ostream& operator<<(std::ostream& os, const ContractCase& c) { return os << c.name; }

Outcome Refused(int status, const std::string& reason, const std::string& bytes) {
  return {status, reason, {{"1.bbs", bytes}}};
}

// clang-format off
const ContractCase kCases[] = {
    {"a_link_is_refused_over_writing", false,
     [](Hold&, FullDisk&) { WriteBytes("target", kOld); MakeLink("target", "1.bbs"); },
     [](const std::string&) { return Outcome{75, "Is a symbolic link", {{"target", kOld}}}; }, {}, ""},
    {"a_link_is_refused_appending", true,
     [](Hold&, FullDisk&) { WriteBytes("target", kOld); MakeLink("target", "1.bbs"); },
     [](const std::string&) { return Outcome{75, "Is a symbolic link", {{"target", kOld}}}; }, {}, ""},
    {"a_hard_link_is_written_in_place_over_writing", false,
     [](Hold&, FullDisk&) { WriteBytes("1.bbs", kOld); fs::create_hard_link("1.bbs", "other"); },
     [](const std::string& r) { return Outcome{0, "", {{"1.bbs", r}, {"other", r}}}; }, {}, ""},
    {"a_hard_link_is_written_in_place_appending", true,
     [](Hold&, FullDisk&) { WriteBytes("1.bbs", kOld); fs::create_hard_link("1.bbs", "other"); },
     [](const std::string& r) {
       return Outcome{0, "", {{"1.bbs", kOld + kSeparator + r}, {"other", kOld + kSeparator + r}}};
     }, {}, ""},
    {"a_read_only_file_is_refused_over_writing", false,
     [](Hold&, FullDisk&) { WriteBytes("1.bbs", kOld); MakeReadOnly("1.bbs"); },
     [](const std::string&) { return Refused(75, "Read-only file", kOld); }, {}, ""},
    {"a_read_only_file_is_refused_appending", true,
     [](Hold&, FullDisk&) { WriteBytes("1.bbs", kOld); MakeReadOnly("1.bbs"); },
     [](const std::string&) { return Refused(75, "Read-only file", kOld); }, {}, ""},
    {"a_file_held_open_over_writing", false,
     [](Hold& h, FullDisk&) { WriteBytes("1.bbs", kOld); HoldOpen("1.bbs", h); },
     [](const std::string& r) { return Outcome{0, "", {{"1.bbs", r}}}; },
     [](const std::string&) {
       return Refused(70, "Locked by another program (Permission denied)", kOld);
     },
     "a Windows program may open a file sharing it with no one; on Linux an open file is "
     "anyone's to write"},
    {"a_file_held_open_appending", true,
     [](Hold& h, FullDisk&) { WriteBytes("1.bbs", kOld); HoldOpen("1.bbs", h); },
     [](const std::string& r) { return Outcome{0, "", {{"1.bbs", kOld + kSeparator + r}}}; },
     [](const std::string&) {
       return Refused(70, "Locked by another program (Permission denied)", kOld);
     },
     "as over-writing"},
    {"a_full_disk_keeps_the_old_file_appending", true,
     [](Hold&, FullDisk& d) { FillUp(d, kOldBlock); },
     [](const std::string&) { return Refused(61, "(Disk full)", kOldBlock); }, {}, ""},
    {"a_full_disk_keeps_the_old_file_over_writing", false,
     [](Hold&, FullDisk& d) { FillUp(d, kOldBlock); },
     [](const std::string&) { return Refused(61, "(Disk full)", kOldBlock); }, {}, ""},
    // The run ends with the flush of what it wrote; it succeeds in a folder
    // of the user's own.
    {"the_files_are_flushed", false,
     [](Hold&, FullDisk&) { WriteBytes("1.bbs", kOld); },
     [](const std::string& r) { return Outcome{0, "", {{"1.bbs", r}}}; }, {}, ""},
};
// clang-format on

struct FileContract : ScratchDirectory, ::testing::WithParamInterface<ContractCase> {};

TEST_P(FileContract, AsPromised) {
  const ContractCase& c = GetParam();
  Hold hold;
  FullDisk disk;
  c.make(hold, disk);
  if (IsSkipped() || HasFatalFailure()) return;
  MessageReading message = ReadInLocale("Hello\n");
  ASSERT_EQ(message.problem, "");
  BatchJob job;
  job.appending = c.appending;
  job.message = message.text;
  job.users = 1;
  BatchHost host;
  Pc pc(host);
  BatchOutcome out = RunBatch(pc, job, [](int, int) {});
  // The new record as a file holds it.
  const std::string record = out.date + "\r\n" + job.message + "\r\n" + kSeparator + kSeparator;
  Outcome want = c.expected(record);
#ifdef _WIN32
  if (c.on_windows) {
    SCOPED_TRACE("Windows differs: " + c.why_windows_differs);
    want = c.on_windows(record);
  }
#endif
  if (want.status == 0) {
    EXPECT_FALSE(out.error) << FileErrorLine(*out.error);
  } else {
    ASSERT_TRUE(out.error);
    EXPECT_EQ(out.error->exit_status(), want.status) << FileErrorLine(*out.error);
    EXPECT_NE(FileErrorLine(*out.error).find(want.reason), std::string::npos)
        << FileErrorLine(*out.error);
  }
  hold.release();  // the files as the other program sees them when it is done
  for (const auto& [name, content] : want.files) EXPECT_EQ(ReadBytes(name), content) << name;
  EXPECT_FALSE(fs::exists("2.bbs"));
  EXPECT_FALSE(fs::exists("1.bbs.quorvex-new"));
  std::error_code ignored;  // a read-only file goes with the folder on Windows too
  if (fs::is_regular_file(fs::symlink_status("1.bbs", ignored)))
    fs::permissions("1.bbs", fs::perms::owner_write, fs::perm_options::add, ignored);
}

INSTANTIATE_TEST_SUITE_P(Files, FileContract, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
