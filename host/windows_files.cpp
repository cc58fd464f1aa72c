/*
 * Backs the PC's descriptor-based file calls with Win32 handles. WindowsFileCalls fills a
 * FileCalls with lambdas; those that work on descriptors share one Handles table through a
 * shared_ptr, so it lives as long as any of them. Such a call looks up its handle, does the Win32
 * work and gives a result, or -1 with errno set from the error table. Names pass through WideName
 * first. The thread's last error has to be read before another Win32 call can overwrite it, which
 * decides the order of many steps below.
 */
#include "host/windows_files.h"

#include <array>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

namespace {

struct ErrorMeaning {
  DWORD win32 = 0;
  int error_number = 0;
};

// A full disk and a quota that ran out are the same to the PC.
#ifdef EDQUOT
constexpr int kQuotaErrno = EDQUOT;
#else
constexpr int kQuotaErrno = ENOSPC;
#endif
#ifdef ENOMEDIUM
constexpr int kNoMediumErrno = ENOMEDIUM;
#else
constexpr int kNoMediumErrno = ENXIO;
#endif

// A quota that ran out; the toolchain's headers do not name it.
constexpr DWORD kErrorDiskQuotaExceeded = 1295;

// Searched from the front, so the first match wins. The size must equal the number of rows: spare
// elements would be {0, 0} and turn error code 0 into errno 0.
constexpr std::array<ErrorMeaning, 37> kErrorMeanings = {{
    {ERROR_FILE_NOT_FOUND, ENOENT},
    {ERROR_PATH_NOT_FOUND, ENOTDIR},  // a folder on the way is missing
    {ERROR_INVALID_NAME, ENOTDIR},
    {ERROR_BAD_PATHNAME, ENOTDIR},
    {ERROR_DIRECTORY, ENOTDIR},
    {ERROR_INVALID_DRIVE, ENOTDIR},
    {ERROR_BAD_NETPATH, ENOTDIR},
    {ERROR_BAD_NET_NAME, ENOTDIR},
    {ERROR_FILENAME_EXCED_RANGE, ENOTDIR},
    {ERROR_TOO_MANY_OPEN_FILES, EMFILE},
    {ERROR_ACCESS_DENIED, EACCES},
    {ERROR_CANT_ACCESS_FILE, EACCES},
    {ERROR_PRIVILEGE_NOT_HELD, EPERM},
    {ERROR_INVALID_HANDLE, EBADF},
    {ERROR_WRITE_PROTECT, EROFS},
    {ERROR_NOT_READY, ENXIO},
    {ERROR_NO_MEDIA_IN_DRIVE, kNoMediumErrno},
    {ERROR_DEV_NOT_EXIST, ENODEV},
    {ERROR_NETNAME_DELETED, ENXIO},
    {ERROR_UNEXP_NET_ERR, ENXIO},
    {ERROR_CRC, EIO},
    {ERROR_SECTOR_NOT_FOUND, EIO},
    {ERROR_READ_FAULT, EIO},
    {ERROR_WRITE_FAULT, EIO},
    {ERROR_IO_DEVICE, EIO},
    {ERROR_SHARING_VIOLATION, EBUSY},
    {ERROR_USER_MAPPED_FILE, EBUSY},
    {ERROR_BUSY, EBUSY},
    {ERROR_LOCK_VIOLATION, EDEADLK},
    {ERROR_DRIVE_LOCKED, EDEADLK},
    {ERROR_HANDLE_DISK_FULL, ENOSPC},
    {ERROR_DISK_FULL, ENOSPC},
    {kErrorDiskQuotaExceeded, kQuotaErrno},
    {ERROR_FILE_TOO_LARGE, EFBIG},
    {ERROR_FILE_EXISTS, EEXIST},
    {ERROR_ALREADY_EXISTS, EEXIST},
    {ERROR_NEGATIVE_SEEK, EINVAL},
}};

// Open handles by descriptor number. Descriptors start at 3, as a
// process's own files do.
struct Handles {
  // Slot i belongs to descriptor i + 3, and INVALID_HANDLE_VALUE marks a closed one. Slots are not
  // erased, since that would renumber the descriptors behind them.
  std::vector<HANDLE> open;
  static constexpr int kFirst = 3;

  // Takes the lowest free slot before growing: with 3, 4 and 5 open, closing 4 makes the next file
  // 4 again.
  int add(HANDLE h) {
    for (size_t i = 0; i < open.size(); ++i)
      if (open[i] == INVALID_HANDLE_VALUE) {
        open[i] = h;
        return int(i) + kFirst;
      }
    open.push_back(h);
    return int(open.size()) - 1 + kFirst;
  }
  // A number below 3, past the end or already closed gives INVALID_HANDLE_VALUE, so callers need
  // only one test.
  HANDLE at(int fd) const {
    size_t i = size_t(fd - kFirst);
    return fd >= kFirst && i < open.size() ? open[i] : INVALID_HANDLE_VALUE;
  }
  // Has no range check: the descriptor must be one that at() has just accepted.
  void remove(int fd) { open[size_t(fd - kFirst)] = INVALID_HANDLE_VALUE; }
};

// Sets errno from the thread's last error and gives `failure`.
template <typename T>
T Fail(T failure) {
  errno = ErrnoOfWin32Error(GetLastError());
  return failure;
}

template <typename T>
T BadHandle(T failure) {
  errno = EBADF;
  return failure;
}

// Names are in the PC's character set, code page 437.
std::wstring WideName(const char* name) {
  // With -1 as the source length the count includes the closing zero: "AB" gives 3, and the last
  // resize trims it to 2.
  int length = MultiByteToWideChar(437, 0, name, -1, nullptr, 0);
  if (length <= 0) return std::wstring();
  std::wstring wide(size_t(length), L'\0');
  MultiByteToWideChar(437, 0, name, -1, wide.data(), length);
  wide.resize(size_t(length - 1));
  return wide;
}

bool IsFolder(const char* name) {
  DWORD attributes = GetFileAttributesW(WideName(name).c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a missing name would look
  // like a folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The order of the tests matters: create with exclusive comes first, as a new file is empty
// anyway, and create with truncate must precede plain create, which keeps the old contents.
// Exclusive without create has no effect.
DWORD Disposition(const FileOpen& how) {
  if (how.create && how.exclusive) return CREATE_NEW;
  if (how.create && how.truncate) return CREATE_ALWAYS;
  if (how.create) return OPEN_ALWAYS;
  if (how.truncate) return TRUNCATE_EXISTING;
  return OPEN_EXISTING;
}

DWORD Access(FileAccess access) {
  switch (access) {
    case FileAccess::Read:
      return GENERIC_READ;
    case FileAccess::Write:
      return GENERIC_WRITE;
    case FileAccess::ReadWrite:
      return GENERIC_READ | GENERIC_WRITE;
  }
  return GENERIC_READ;
}

unsigned PermissionsOf(DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return 0777;
  return attributes & FILE_ATTRIBUTE_READONLY ? 0444 : 0666;
}

// A folder junction carries both bits, so the reparse test has to come first for it to count as a
// link.
FileType TypeOf(DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return FileType::Link;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FileType::Directory;
  return FileType::Regular;
}

long long Position(HANDLE h) {
  LARGE_INTEGER zero{}, here{};
  if (!SetFilePointerEx(h, zero, &here, FILE_CURRENT)) return -1;
  return here.QuadPart;
}

bool MoveTo(HANDLE h, long long offset) {
  LARGE_INTEGER to{};
  to.QuadPart = offset;
  return SetFilePointerEx(h, to, nullptr, FILE_BEGIN) != 0;
}

long ReadAt(HANDLE h, void* data, size_t count, long long offset) {
  OVERLAPPED at{};
  // The offset goes in as two 32-bit halves: 4294967301 becomes Offset 5 and OffsetHigh 1.
  at.Offset = DWORD(uint64_t(offset) & 0xFFFFFFFF);
  at.OffsetHigh = DWORD(uint64_t(offset) >> 32);
  DWORD got = 0;
  if (!ReadFile(h, data, DWORD(count), &got, &at)) {
    // With an offset in OVERLAPPED, a read at or past the end fails with this code instead of
    // succeeding with 0 bytes.
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    return Fail(-1L);
  }
  return long(got);
}

long WriteAt(HANDLE h, const void* data, size_t count, long long offset) {
  OVERLAPPED at{};
  at.Offset = DWORD(uint64_t(offset) & 0xFFFFFFFF);
  at.OffsetHigh = DWORD(uint64_t(offset) >> 32);
  DWORD put = 0;
  if (!WriteFile(h, data, DWORD(count), &put, &at)) return Fail(-1L);
  return long(put);
}

// A read or write at a position moves a Windows file's position: it is put
// back where it was.
template <typename Op>
long KeepingPosition(HANDLE h, Op op) {
  long long here = Position(h);
  // Without a known position there is nothing to go back to, so op is not run at all.
  if (here < 0) return Fail(-1L);
  long r = op();
  int saved = errno;
  MoveTo(h, here);
  errno = saved;
  return r;
}

}  // namespace

int ErrnoOfWin32Error(DWORD error) {
  for (const ErrorMeaning& m : kErrorMeanings)
    if (m.win32 == error) return m.error_number;
  return EINVAL;  // the PC's services call anything else a general failure
}

FileCalls WindowsFileCalls() {
  auto handles = std::make_shared<Handles>();
  FileCalls calls;
  calls.open = [handles](const char* name, const FileOpen& how) {
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    // Only the write bits count: 0444 & 0222 is 0 and makes a new file read-only, while 0644
    // leaves it normal. An existing file opened with OPEN_ALWAYS keeps its own attributes.
    if (how.create && !(how.permissions & 0222)) attributes = FILE_ATTRIBUTE_READONLY;
    // Reading may open a folder, as it may elsewhere; the services ask what
    // was opened.
    if (how.access == FileAccess::Read) attributes |= FILE_FLAG_BACKUP_SEMANTICS;
    HANDLE h = CreateFileW(WideName(name).c_str(), Access(how.access),
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           Disposition(how), attributes, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      DWORD error = GetLastError();
      // Windows refuses a folder as access denied; the reason is that it is
      // a folder, as elsewhere.
      if (error == ERROR_ACCESS_DENIED && IsFolder(name)) {
        errno = EISDIR;
        return -1;
      }
      // IsFolder made a Win32 call of its own, so the first error is put back for Fail to read.
      SetLastError(error);
      return Fail(-1);
    }
    return handles->add(h);
  };
  calls.read = [handles](int fd, void* data, size_t count) {
    HANDLE h = handles->at(fd);
    if (h == INVALID_HANDLE_VALUE) return BadHandle(-1L);
    DWORD got = 0;
    if (!ReadFile(h, data, DWORD(count), &got, nullptr)) {
      DWORD e = GetLastError();
      // A pipe whose writer has closed reads as the end of the file, not as an error.
      if (e == ERROR_HANDLE_EOF || e == ERROR_BROKEN_PIPE) return 0L;
      return Fail(-1L);
    }
    return long(got);
  };
  calls.write = [handles](int fd, const void* data, size_t count) {
    HANDLE h = handles->at(fd);
    if (h == INVALID_HANDLE_VALUE) return BadHandle(-1L);
    DWORD put = 0;
    if (!WriteFile(h, data, DWORD(count), &put, nullptr)) return Fail(-1L);
    return long(put);
  };
  calls.read_at = [handles](int fd, void* data, size_t count, long long offset) {
    HANDLE h = handles->at(fd);
    if (h == INVALID_HANDLE_VALUE) return BadHandle(-1L);
    return KeepingPosition(h, [&] { return ReadAt(h, data, count, offset); });
  };
  calls.write_at = [handles](int fd, const void* data, size_t count, long long offset) {
    HANDLE h = handles->at(fd);
    if (h == INVALID_HANDLE_VALUE) return BadHandle(-1L);
    return KeepingPosition(h, [&] { return WriteAt(h, data, count, offset); });
  };
  calls.seek = [handles](int fd, long long offset, FileSeek from) {
    HANDLE h = handles->at(fd);
    if (h == INVALID_HANDLE_VALUE) return BadHandle(-1LL);
    LARGE_INTEGER by{}, to{};
    by.QuadPart = offset;
    DWORD method = from == FileSeek::Start     ? FILE_BEGIN
                   : from == FileSeek::Current ? FILE_CURRENT
                                               : FILE_END;
    if (!SetFilePointerEx(h, by, &to, method)) return Fail(-1LL);
    return static_cast<long long>(to.QuadPart);
  };
  calls.truncate = [handles](int fd, long long length) {
    HANDLE h = handles->at(fd);
    if (h == INVALID_HANDLE_VALUE) return BadHandle(-1);
    // SetEndOfFile cuts or extends the file at the current position, so the position has to move
    // to length and back again.
    long long here = Position(h);
    if (here < 0 || !MoveTo(h, length)) return Fail(-1);
    bool ok = SetEndOfFile(h) != 0;
    // Worked out before the move back, which can change the last error.
    int saved = ok ? 0 : ErrnoOfWin32Error(GetLastError());
    MoveTo(h, here);
    if (!ok) {
      errno = saved;
      return -1;
    }
    return 0;
  };
  calls.close = [handles](int fd) {
    HANDLE h = handles->at(fd);
    if (h == INVALID_HANDLE_VALUE) return BadHandle(-1);
    // The slot is freed before CloseHandle, so the descriptor is gone even if that fails.
    handles->remove(fd);
    if (!CloseHandle(h)) return Fail(-1);
    return 0;
  };
  calls.status = [](const char* name, FileStatus* status) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(WideName(name).c_str(), GetFileExInfoStandard, &data))
      return Fail(-1);
    status->type = TypeOf(data.dwFileAttributes);
    status->permissions = PermissionsOf(data.dwFileAttributes);
    // The high half is widened before the shift, as a 32-bit value cannot be shifted by 32: high 1
    // and low 5 give 4294967301 bytes.
    status->size = static_cast<long long>(uint64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow);
    status->links = 1;
    status->owner = 0;
    status->group = 0;
    return 0;
  };
  calls.status_of = [handles](int fd, FileStatus* status) {
    HANDLE h = handles->at(fd);
    if (h == INVALID_HANDLE_VALUE) return BadHandle(-1);
    // A console or pipe has no disk file information to ask for, so it gets the default status
    // with type Other.
    if (GetFileType(h) != FILE_TYPE_DISK) {
      *status = FileStatus{};
      status->type = FileType::Other;
      return 0;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) return Fail(-1);
    // Link cannot come up here: open does not ask for the reparse point itself, so the handle
    // belongs to the link's target.
    status->type =
        info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? FileType::Directory : FileType::Regular;
    status->permissions = PermissionsOf(info.dwFileAttributes);
    status->size = static_cast<long long>(uint64_t(info.nFileSizeHigh) << 32 | info.nFileSizeLow);
    status->links = static_cast<long long>(info.nNumberOfLinks);
    status->owner = 0;
    status->group = 0;
    return 0;
  };
  calls.set_permissions = [handles](int fd, unsigned permissions) {
    HANDLE h = handles->at(fd);
    if (h == INVALID_HANDLE_VALUE) return BadHandle(-1);
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic)) return Fail(-1);
    // Both bits are cleared first because FILE_ATTRIBUTE_NORMAL is valid only on its own.
    DWORD attributes =
        basic.FileAttributes & ~DWORD(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_NORMAL);
    if (!(permissions & 0222)) attributes |= FILE_ATTRIBUTE_READONLY;
    // In FILE_BASIC_INFO, attributes of 0 mean "leave them unchanged", so a file that ends up with
    // no bits needs NORMAL to lose its read-only bit.
    basic.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
    if (!SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic)) return Fail(-1);
    return 0;
  };
  // Windows files have no owner and group ids of this kind.
  calls.set_owner = [](int, long long, long long) { return 0; };
  // An existing target is replaced. The flags do not allow a copy, so a move to another volume
  // fails.
  calls.rename = [](const char* from, const char* to) {
    if (!MoveFileExW(WideName(from).c_str(), WideName(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return Fail(-1);
    return 0;
  };
  calls.remove = [](const char* name) {
    if (!DeleteFileW(WideName(name).c_str())) return Fail(-1);
    return 0;
  };
  // What this process wrote goes to the disk: every file it holds open, and
  // the named file itself when it is one.
  calls.sync = [handles](const char* name) {
    // The results are ignored: a handle opened only for reading cannot be flushed, and that must
    // not fail the sync.
    for (HANDLE h : handles->open)
      if (h != INVALID_HANDLE_VALUE) FlushFileBuffers(h);
    // FlushFileBuffers needs write access, and OPEN_EXISTING keeps a missing name from being
    // created.
    HANDLE h = CreateFileW(WideName(name).c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      DWORD e = GetLastError();
      if (e == ERROR_ACCESS_DENIED) return 0;  // a folder: nothing more to flush by name
      return Fail(-1);
    }
    bool ok = FlushFileBuffers(h) != 0;
    // Read before CloseHandle, which may overwrite it.
    DWORD e = GetLastError();
    CloseHandle(h);
    if (!ok) {
      SetLastError(e);
      return Fail(-1);
    }
    return 0;
  };
  calls.user = [] { return 0LL; };
  calls.group = [] { return 0LL; };
  return calls;
}
