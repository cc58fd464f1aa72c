// The Win32 file calls the console host hands the PC: bytes exactly as
// written (no line-end translation), positions kept by reads and writes at
// a position, and the file API's errors ending in the same DOS errors as
// the POSIX ones: real conditions on real files where Windows can make
// them, the table for the rest.
#include <gtest/gtest.h>
#include <windows.h>
// clang-format off
#include <aclapi.h>
#include <sddl.h>
// clang-format on

#include <algorithm>
#include <cerrno>
#include <cwchar>
#include <string>
#include <vector>

#include "app/batch.h"
#include "host/runtime/batch_host.h"
#include "host/win32/files.h"
#include "pc/dos_files.h"
#include "pc/pc.h"
#include "tests/unit/message_decoding.h"
#include "tests/unit/scratch_directory.h"

namespace {

TEST(WindowsFileErrors, Win32ErrorsEndInTheDosErrors) {
  struct {
    DWORD win32;
    DosCall call;
    DosError dos;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, DosCall::Open, DosError::FileNotFound},
      {ERROR_FILE_NOT_FOUND, DosCall::Attributes, DosError::FileNotFound},
      {ERROR_PATH_NOT_FOUND, DosCall::Open, DosError::PathNotFound},
      {ERROR_PATH_NOT_FOUND, DosCall::Create, DosError::PathNotFound},
      {ERROR_INVALID_NAME, DosCall::Create, DosError::PathNotFound},
      {ERROR_ACCESS_DENIED, DosCall::Create, DosError::AccessDenied},
      {ERROR_ACCESS_DENIED, DosCall::Open, DosError::AccessDenied},
      {ERROR_SHARING_VIOLATION, DosCall::Open, DosError::SharingViolation},
      {ERROR_SHARING_VIOLATION, DosCall::Create, DosError::SharingViolation},
      {ERROR_LOCK_VIOLATION, DosCall::Write, DosError::LockViolation},
      {ERROR_LOCK_VIOLATION, DosCall::Read, DosError::LockViolation},
      {ERROR_DISK_FULL, DosCall::Write, DosError::DiskFull},
      {ERROR_HANDLE_DISK_FULL, DosCall::Write, DosError::DiskFull},
      {1295 /* the disk quota ran out */, DosCall::Write, DosError::DiskFull},
      {ERROR_DISK_FULL, DosCall::Create, DosError::DirectoryFull},
      {ERROR_WRITE_PROTECT, DosCall::Create, DosError::WriteProtected},
      {ERROR_NOT_READY, DosCall::Open, DosError::DriveNotReady},
      {ERROR_CRC, DosCall::Read, DosError::DataError},
      {ERROR_READ_FAULT, DosCall::Read, DosError::DataError},
      {ERROR_WRITE_FAULT, DosCall::Write, DosError::WriteFault},
      {ERROR_IO_DEVICE, DosCall::Close, DosError::WriteFault},
      {ERROR_TOO_MANY_OPEN_FILES, DosCall::Create, DosError::TooManyOpenFiles},
      {ERROR_INVALID_HANDLE, DosCall::Write, DosError::InvalidHandle},
      {ERROR_GEN_FAILURE, DosCall::Write, DosError::GeneralFailure},
      {ERROR_INVALID_PARAMETER, DosCall::Truncate, DosError::GeneralFailure},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.win32);
    EXPECT_EQ(dos_error_of_errno(ErrnoOfWin32Error(c.win32), c.call), c.dos);
  }
}

// Wine shows itself by a function of its own in the system's library.
bool UnderWine() {
  // GetModuleHandleW takes no reference on the library, so there is nothing to free.
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

struct WindowsFiles : ScratchDirectory {
  // The test framework builds a new fixture for each test, so each one fetches its own table.
  FileCalls calls = WindowsFileCalls();

  // Returns the descriptor, or -1 with errno set. The tests use two forms: create with truncate
  // stands for the DOS create call, and neither flag for opening an existing file. The DosCall
  // given to Error() has to match the form used.
  int Open(const char* name, FileAccess access, bool create = false, bool truncate = false) {
    FileOpen how;
    how.access = access;
    how.create = create;
    how.truncate = truncate;
    return calls.open(name, how);
  }
  // The DOS error of the call that just failed.
  DosError Error(DosCall call) { return dos_error_of_errno(errno, call); }
};

TEST_F(WindowsFiles, BytesGoOutAndComeBackUnchanged) {
  const std::string bytes =
      std::string("line\r\nbare\nend\x1a", 15) + std::string(1, '\0') + "\xff";
  int fd = Open("1.bbs", FileAccess::Write, true, true);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(calls.write_at(fd, bytes.data(), bytes.size(), 0), long(bytes.size()));
  EXPECT_EQ(calls.close(fd), 0);
  EXPECT_EQ(ReadBytes("1.bbs"), bytes);

  fd = Open("1.bbs", FileAccess::Read);
  ASSERT_GE(fd, 0);
  std::string back(64, '?');
  EXPECT_EQ(calls.read_at(fd, back.data(), back.size(), 0), long(bytes.size()));
  EXPECT_EQ(back.substr(0, bytes.size()), bytes);
  EXPECT_EQ(calls.read_at(fd, back.data(), back.size(), static_cast<long long>(bytes.size())),
            0);  // end of file
  FileStatus status;
  ASSERT_EQ(calls.status_of(fd, &status), 0);
  EXPECT_EQ(status.type, FileType::Regular);
  EXPECT_EQ(status.size, static_cast<long long>(bytes.size()));
  EXPECT_EQ(calls.close(fd), 0);
}

TEST_F(WindowsFiles, ReadsAndWritesGoWhereTheyNameAndTruncateSetsTheLength) {
  WriteBytes("1.bbs", "0123456789");
  int fd = Open("1.bbs", FileAccess::ReadWrite);
  ASSERT_GE(fd, 0);
  char two[2];
  EXPECT_EQ(calls.read_at(fd, two, 2, 7), 2);
  EXPECT_EQ(std::string(two, 2), "78");
  EXPECT_EQ(calls.write_at(fd, "ab", 2, 4), 2);
  EXPECT_EQ(calls.read_at(fd, two, 2, 1), 2);
  EXPECT_EQ(std::string(two, 2), "12");
  EXPECT_EQ(calls.truncate(fd, 8), 0);
  FileStatus status;
  ASSERT_EQ(calls.status_of(fd, &status), 0);
  EXPECT_EQ(status.size, 8);
  EXPECT_EQ(calls.close(fd), 0);
  EXPECT_EQ(ReadBytes("1.bbs"), "0123ab67");
}

TEST_F(WindowsFiles, RenameReplacesAndRemoveDeletes) {
  WriteBytes("new", "fresh");
  WriteBytes("1.bbs", "stale");
  // The target exists already, and the rename must replace it rather than fail.
  EXPECT_EQ(calls.rename("new", "1.bbs"), 0);
  EXPECT_EQ(ReadBytes("1.bbs"), "fresh");
  EXPECT_EQ(calls.remove("1.bbs"), 0);
  FileStatus status;
  // Asking for the status by name proves that the file is gone, not just that remove returned 0.
  EXPECT_EQ(calls.status("1.bbs", &status), -1);
  EXPECT_EQ(Error(DosCall::Attributes), DosError::FileNotFound);
}

TEST_F(WindowsFiles, MissingFilesAndFolders) {
  EXPECT_EQ(Open("1.bbs", FileAccess::Read), -1);
  EXPECT_EQ(Error(DosCall::Open), DosError::FileNotFound);
  // A missing folder must stay distinct from a missing file, although POSIX has one errno, ENOENT,
  // for both. It is PathNotFound whether the call creates or opens.
  EXPECT_EQ(Open("no folder\\1.bbs", FileAccess::Write, true, true), -1);
  EXPECT_EQ(Error(DosCall::Create), DosError::PathNotFound);
  EXPECT_EQ(Open("no folder\\1.bbs", FileAccess::Read), -1);
  EXPECT_EQ(Error(DosCall::Open), DosError::PathNotFound);
}

TEST_F(WindowsFiles, AFolderIsNoFileToWrite) {
  ASSERT_TRUE(CreateDirectoryW(L"2.bbs", nullptr));
  EXPECT_EQ(Open("2.bbs", FileAccess::Write, true, true), -1);
  EXPECT_EQ(Error(DosCall::Create), DosError::AccessDenied);
  int fd = Open("2.bbs", FileAccess::Read);  // reading opens it; the services ask what it is
  ASSERT_GE(fd, 0);
  FileStatus status;
  // The type must be the same by descriptor here and by name below.
  ASSERT_EQ(calls.status_of(fd, &status), 0);
  EXPECT_EQ(status.type, FileType::Directory);
  EXPECT_EQ(calls.close(fd), 0);
  ASSERT_EQ(calls.status("2.bbs", &status), 0);
  EXPECT_EQ(status.type, FileType::Directory);
}

TEST_F(WindowsFiles, AReadOnlyFileIsAccessDenied) {
  WriteBytes("1.bbs", "kept");
  int fd = Open("1.bbs", FileAccess::ReadWrite);
  ASSERT_GE(fd, 0);
  // Permissions are set through an open descriptor; the file is closed before it is opened again
  // to see their effect.
  EXPECT_EQ(calls.set_permissions(fd, 0444), 0);
  EXPECT_EQ(calls.close(fd), 0);
  FileStatus status;
  ASSERT_EQ(calls.status("1.bbs", &status), 0);
  // 0222 masks the write bits of owner, group and others; none may be left.
  EXPECT_EQ(status.permissions & 0222, 0u);
  fd = Open("1.bbs", FileAccess::Write);
  // Only Wine may skip. On Windows a successful open goes on to the check for -1 and fails the
  // test.
  if (fd >= 0 && UnderWine()) {
    calls.close(fd);
    // GTEST_SKIP returns from the test at once, so the attribute has to be cleared first; Windows
    // does not delete a read-only file.
    SetFileAttributesW(L"1.bbs", FILE_ATTRIBUTE_NORMAL);
    GTEST_SKIP() << "Wine keeps a read-only file as a file without write permission, which "
                    "the superuser may write all the same";
  }
  EXPECT_EQ(fd, -1);
  EXPECT_EQ(Error(DosCall::Open), DosError::AccessDenied);
  // A refused create must not have truncated the file either, which the contents below confirm.
  EXPECT_EQ(Open("1.bbs", FileAccess::Write, true, true), -1);
  EXPECT_EQ(Error(DosCall::Create), DosError::AccessDenied);
  EXPECT_EQ(ReadBytes("1.bbs"), "kept");
  SetFileAttributesW(L"1.bbs", FILE_ATTRIBUTE_NORMAL);  // so the scratch directory goes
}

TEST_F(WindowsFiles, AFolderIsRefusedAsAFolder) {
  ASSERT_TRUE(CreateDirectoryW(L"2.bbs", nullptr));
  EXPECT_EQ(Open("2.bbs", FileAccess::Write, true, true), -1);
  // Checks errno itself, because the DOS error is AccessDenied for a folder and for a read-only
  // file alike.
  EXPECT_EQ(errno, EISDIR);
}

// Another program holding the file open without sharing it: reading it is
// a sharing violation at once; a file to write opens to a descriptor whose
// lock is busy (as a file another program has locked is) and on which
// everything else is the sharing violation, until it is closed.
TEST_F(WindowsFiles, SharingViolations) {
  WriteBytes("1.bbs", "0123456789");
  HANDLE other = CreateFileW(L"1.bbs", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Open("1.bbs", FileAccess::Read), -1);
  EXPECT_EQ(Error(DosCall::Open), DosError::SharingViolation);
  for (bool truncate : {false, true}) {
    SCOPED_TRACE(truncate ? "emptying" : "keeping");
    int fd = Open("1.bbs", FileAccess::ReadWrite, truncate, truncate);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(calls.lock(fd), -1);
    EXPECT_EQ(errno, EAGAIN);
    char byte = 'x';
    EXPECT_EQ(calls.write_at(fd, &byte, 1, 0), -1);
    EXPECT_EQ(Error(DosCall::Write), DosError::SharingViolation);
    EXPECT_EQ(calls.read_at(fd, &byte, 1, 0), -1);
    EXPECT_EQ(Error(DosCall::Read), DosError::SharingViolation);
    FileStatus status;
    EXPECT_EQ(calls.status_of(fd, &status), -1);
    EXPECT_EQ(calls.close(fd), 0);
    EXPECT_EQ(calls.close(fd), -1);
    EXPECT_EQ(errno, EBADF);
  }
  CloseHandle(other);
  EXPECT_EQ(ReadBytes("1.bbs"), "0123456789");
  int fd = Open("1.bbs", FileAccess::ReadWrite);  // let go: the file itself
  ASSERT_GE(fd, 0);
  EXPECT_EQ(calls.lock(fd), 0);
  EXPECT_EQ(calls.close(fd), 0);
}

// Another program holding 2.bbs open: one that keeps writers out is waited
// for as a lock is, up to 3 s with the notice, then Permission denied in the
// lock's words; one that lets go while it is waited for gets the message
// written. One that shares writing lets an append through at once, as a
// board's own programs do on Linux, but still stops the replacement of the
// file it holds, in Windows' words. A stopped run leaves the old file as it
// was with nothing beside it.
TEST_F(WindowsFiles, AProgramHoldingTheFileIsWaitedForAsALock) {
  const std::string kLockWords = "2.bbs: Locked by another program (Permission denied)";
  const std::string kHeldWords =
      "2.bbs: The process cannot access the file because it is being used by another process "
      "(Permission denied)";
  struct Holder {
    const char* name;
    DWORD share;
    bool keeps_writers_out;
  } holders[] = {
      {"sharing reading", FILE_SHARE_READ, true},
      {"sharing reading and deleting", FILE_SHARE_READ | FILE_SHARE_DELETE, true},
      {"sharing everything", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, false},
  };
  MessageReading message = ReadInLocale("Hello\n");
  ASSERT_EQ(message.problem, "");
  for (const Holder& h : holders) {
    for (bool appending : {false, true}) {
      for (bool lets_go : {false, true}) {
        if (lets_go && !h.keeps_writers_out) continue;  // nothing is waited for
        SCOPED_TRACE(std::string(h.name) + (appending ? ", appending" : ", over-writing") +
                     (lets_go ? ", letting go" : ""));
        DeleteFileW(L"1.bbs");
        WriteBytes("2.bbs", "old\r\n");
        HANDLE other = CreateFileW(L"2.bbs", GENERIC_READ, h.share, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(other, INVALID_HANDLE_VALUE);
        BatchJob job;
        job.appending = appending;
        job.message = message.text;
        job.users = 2;
        BatchHost host;
        Pc pc(host);
        std::vector<std::string> told;
        BatchOutcome out = RunBatch(
            pc, job, [](int, int) {},
            [&](const std::string& name, bool waiting) {
              told.push_back(name + (waiting ? " waiting" : " ready"));
              if (waiting && lets_go && other != INVALID_HANDLE_VALUE) {
                CloseHandle(other);
                other = INVALID_HANDLE_VALUE;
              }
            });
        if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
        EXPECT_EQ(pc.open_files, 0);
        if (lets_go || (appending && !h.keeps_writers_out)) {
          EXPECT_FALSE(out.error);
          const std::vector<std::string> waited = {"2.bbs waiting", "2.bbs ready"};
          EXPECT_EQ(told, lets_go ? waited : std::vector<std::string>{});
          std::string now = ReadBytes("2.bbs");
          EXPECT_EQ(now.rfind("old\r\n", 0) == 0, appending);
          EXPECT_NE(now.find("Hello"), std::string::npos);
          continue;
        }
        ASSERT_TRUE(out.error);
        EXPECT_EQ(out.error->exit_status(), 70);
        EXPECT_EQ(FileErrorLine(*out.error), h.keeps_writers_out ? kLockWords : kHeldWords);
        const std::vector<std::string> waited = {"2.bbs waiting"};
        EXPECT_EQ(told, h.keeps_writers_out ? waited : std::vector<std::string>{});
        EXPECT_EQ(ReadBytes("2.bbs"), "old\r\n");
        std::vector<std::string> names;
        WIN32_FIND_DATAW found{};
        HANDLE search = FindFirstFileW(L"*.bbs*", &found);
        ASSERT_NE(search, INVALID_HANDLE_VALUE);
        do names.push_back(std::string(found.cFileName, found.cFileName + wcslen(found.cFileName)));
        while (FindNextFileW(search, &found));
        FindClose(search);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"1.bbs", "2.bbs"}));
      }
    }
  }
}

// The access list of a file in the system's text form ("" when unreadable).
std::wstring AccessList(const wchar_t* name) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(name, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                            &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
    return L"";
  LPWSTR text = nullptr;
  std::wstring list;
  if (ConvertSecurityDescriptorToStringSecurityDescriptorW(
          descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr)) {
    list = text;
    LocalFree(text);
  }
  LocalFree(descriptor);
  return list;
}

// Gives the file an access list of its own, as a board's setup would: the
// folder's entries no longer apply, and one entry names a group.
bool GiveOwnAccessList(const wchar_t* name) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
          L"D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FRFW;;;BU)", SDDL_REVISION_1, &descriptor, nullptr))
    return false;
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
  DWORD error =
      SetNamedSecurityInfoW(const_cast<wchar_t*>(name), SE_FILE_OBJECT,
                            DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                            nullptr, nullptr, dacl, nullptr);
  LocalFree(descriptor);
  return error == ERROR_SUCCESS;
}

// A replacement would get the access list the folder gives a new file: a
// file whose list is another keeps it, written in place; a file with the
// folder's list is replaced as elsewhere.
TEST_F(WindowsFiles, AnAccessListOfItsOwnIsKept) {
  WriteBytes("1.bbs", "old news\r\n");
  WriteBytes("2.bbs", "old news\r\n");
  const std::wstring plain = AccessList(L"2.bbs");
  if (!GiveOwnAccessList(L"1.bbs") || AccessList(L"1.bbs") == plain)
    GTEST_SKIP() << "this system keeps no access list of a file's own here";
  const std::wstring own = AccessList(L"1.bbs");

  // What the calls tell the writer: the list is an attribute a new file
  // beside it cannot be given.
  FileAttributes attributes;
  ASSERT_EQ(calls.attributes("1.bbs", &attributes), 0);
  ASSERT_EQ(attributes.size(), 1u);
  int fd = Open("new.bbs", FileAccess::Write, true, true);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(calls.set_attributes(fd, attributes), -1);
  EXPECT_EQ(errno, ENOTSUP);
  FileAttributes folders;
  ASSERT_EQ(calls.attributes("2.bbs", &folders), 0);
  EXPECT_EQ(calls.set_attributes(fd, folders), 0);
  EXPECT_EQ(calls.close(fd), 0);

  // The whole over-write.
  MessageReading message = ReadInLocale("Hello\n");
  ASSERT_EQ(message.problem, "");
  BatchJob job;
  job.message = message.text;
  job.users = 2;
  BatchHost host;
  Pc pc(host);
  BatchOutcome out = RunBatch(pc, job, [](int, int) {});
  ASSERT_FALSE(out.error);
  const std::string separator = std::string(77, '-') + "\r\n";
  const std::string record = out.date + "\r\n" + job.message + "\r\n" + separator + separator;
  EXPECT_EQ(ReadBytes("1.bbs"), record);
  EXPECT_EQ(ReadBytes("2.bbs"), record);
  EXPECT_EQ(AccessList(L"1.bbs"), own);
  EXPECT_EQ(AccessList(L"2.bbs"), plain);
}

// Another program holding a range of the file locked.
TEST_F(WindowsFiles, LockViolations) {
  WriteBytes("1.bbs", "0123456789");
  HANDLE other =
      CreateFileW(L"1.bbs", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  OVERLAPPED range{};
  ASSERT_TRUE(
      LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 10, 0, &range));
  int fd = Open("1.bbs", FileAccess::ReadWrite);
  ASSERT_GE(fd, 0);
  char c;
  long read = calls.read_at(fd, &c, 1, 0);
  if (read == 1 && UnderWine()) {
    calls.close(fd);
    UnlockFileEx(other, 0, 10, 0, &range);
    CloseHandle(other);
    GTEST_SKIP() << "Wine does not hold reads and writes to another handle's locked range";
  }
  EXPECT_EQ(read, -1);
  EXPECT_EQ(Error(DosCall::Read), DosError::LockViolation);
  EXPECT_EQ(calls.write_at(fd, "x", 1, 0), -1);
  EXPECT_EQ(Error(DosCall::Write), DosError::LockViolation);
  EXPECT_EQ(calls.close(fd), 0);
  UnlockFileEx(other, 0, 10, 0, &range);
  CloseHandle(other);
  EXPECT_EQ(ReadBytes("1.bbs"), "0123456789");
}

TEST_F(WindowsFiles, ClosedOrUnknownDescriptorsAreInvalidHandles) {
  int fd = Open("1.bbs", FileAccess::Write, true, true);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(calls.close(fd), 0);
  for (int bad : {fd, -1, 0, 1000}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(calls.write_at(bad, "x", 1, 0), -1);
    EXPECT_EQ(Error(DosCall::Write), DosError::InvalidHandle);
    EXPECT_EQ(calls.close(bad), -1);
  }
}

}  // namespace
