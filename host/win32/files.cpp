// rand_s, declared only when asked for before the C library's headers.
#define _CRT_RAND_S
#include "host/win32/files.h"

// clang-format off
#include <aclapi.h>
#include <sddl.h>
// clang-format on

#include <array>
#include <cerrno>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "host/win32/wide.h"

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
// process's own files do. A handle that may have been written is flushed
// before it is closed. A file another program holds open without sharing
// it has a descriptor with no handle (kHeld): its lock is busy, as a file
// another program has locked is, so that the writer waits for both alike,
// and every other call on it fails as the open would have.
struct Handles {
  struct Entry {
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool writes = false;
    uint8_t flags = 0;  // kAppending, kLocked, kHeld
    bool used() const { return handle != INVALID_HANDLE_VALUE || (flags & kHeld); }
  };
  std::vector<Entry> open;
  static constexpr int kFirst = 3;
  static constexpr uint8_t kAppending = 1;  // every write goes to the end
  static constexpr uint8_t kLocked = 2;     // the byte-range lock is held
  static constexpr uint8_t kHeld = 4;       // held by another program: no handle

  int add(HANDLE h, bool writes = false, uint8_t flags = 0) {
    for (size_t i = 0; i < open.size(); ++i)
      if (!open[i].used()) {
        open[i] = {h, writes, flags};
        return int(i) + kFirst;
      }
    open.push_back({h, writes, flags});
    return int(open.size()) - 1 + kFirst;
  }
  uint8_t& flags_of(int fd) { return open[size_t(fd - kFirst)].flags; }
  const Entry* entry(int fd) const {
    size_t i = size_t(fd - kFirst);
    return fd >= kFirst && i < open.size() && open[i].used() ? &open[i] : nullptr;
  }
  bool held(int fd) const {
    const Entry* e = entry(fd);
    return e && (e->flags & kHeld);
  }
  HANDLE at(int fd) const {
    const Entry* e = entry(fd);
    return e ? e->handle : INVALID_HANDLE_VALUE;
  }
  void remove(int fd) { open[size_t(fd - kFirst)] = Entry{}; }
  void wrote(int fd) { open[size_t(fd - kFirst)].writes = true; }
};

// Sets errno from the thread's last error and gives `failure`.
template <typename T>
T Fail(T failure) {
  errno = ErrnoOfWin32Error(GetLastError());
  return failure;
}

// A call on a descriptor with no handle behind it: a bad descriptor, or
// the sharing violation of a file another program holds.
template <typename T>
T BadHandle(const Handles& handles, int fd, T failure) {
  errno = handles.held(fd) ? EBUSY : EBADF;
  return failure;
}

// Names are in the PC's character set, code page 437.
std::wstring WideName(const char* name) { return Wide(name, 437); }

// Links, junctions and every other reparse point: never the file itself.
bool IsReparsePoint(const char* name) {
  DWORD attributes = GetFileAttributesW(WideName(name).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool IsReparsePoint(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info{};
  return GetFileInformationByHandle(h, &info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// A file's access list (its DACL) in the system's text form, read through
// `read`, a call of GetNamedSecurityInfoW's or GetSecurityInfo's shape; empty
// where the file system keeps none.
template <typename Read>
bool AccessListText(Read read, std::string* text) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  DWORD error = read(&dacl, &descriptor);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return false;
  }
  LPWSTR wide = nullptr;
  bool ok = ConvertSecurityDescriptorToStringSecurityDescriptorW(
      descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &wide, nullptr);
  if (ok) {
    text->clear();
    for (const wchar_t* c = wide; *c; ++c) text->push_back(char(*c));  // the text form is ASCII
    LocalFree(wide);
  }
  LocalFree(descriptor);
  return ok;
}

// The access list stands among a file's attributes under this name, so that a
// replacement keeps it or the file is written in place.
constexpr const char* kAccessList = "windows.access-list";

// The name itself, never what a link names; a folder too.
HANDLE OpenItself(const char* name, DWORD access) {
  return CreateFileW(WideName(name).c_str(), access,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The hard links of a file and which file it is (its volume and index);
// 1 link and no identity when it cannot be asked.
void LinksAndIdentity(const char* name, FileStatus* status) {
  status->links = 1;
  HANDLE h = OpenItself(name, FILE_READ_ATTRIBUTES);
  if (h == INVALID_HANDLE_VALUE) return;
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(h, &info)) {
    status->links = static_cast<long long>(info.nNumberOfLinks);
    status->device = info.dwVolumeSerialNumber;
    status->inode = uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
  }
  CloseHandle(h);
}

// Another program has the file open, which stops Windows from replacing
// it: whether or not that program lets it be deleted (FILE_SHARE_DELETE),
// an open that shares nothing with it fails.
bool HeldByAnother(const char* name) {
  HANDLE h = CreateFileW(WideName(name).c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    CloseHandle(h);
    return false;
  }
  return GetLastError() == ERROR_SHARING_VIOLATION;
}

bool IsFolder(const char* name) {
  DWORD attributes = GetFileAttributesW(WideName(name).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Emptying waits until the handle is known to be no link: a link is never
// emptied in place of being refused.
DWORD Disposition(const FileOpen& how) {
  if (how.create && how.exclusive) return CREATE_NEW;
  if (how.create) return OPEN_ALWAYS;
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

FileType TypeOf(DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return FileType::Link;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FileType::Directory;
  return FileType::Regular;
}

// Windows' own words for what only Windows reports: a file another program
// holds, a range another program has locked.
std::string WindowsErrorText(int error_number) {
  if (error_number == EBUSY)
    return "The process cannot access the file because it is being used by another process";
  if (error_number == EDEADLK)
    return "The process cannot access the file because another process has locked a portion "
           "of the file";
  return "";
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
  at.Offset = DWORD(uint64_t(offset) & 0xFFFFFFFF);
  at.OffsetHigh = DWORD(uint64_t(offset) >> 32);
  DWORD got = 0;
  if (!ReadFile(h, data, DWORD(count), &got, &at)) {
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    return Fail(-1L);
  }
  return long(got);
}

// A negative offset writes at the end the file has then.
long WriteAt(HANDLE h, const void* data, size_t count, long long offset) {
  OVERLAPPED at{};
  at.Offset = offset < 0 ? 0xFFFFFFFF : DWORD(uint64_t(offset) & 0xFFFFFFFF);
  at.OffsetHigh = offset < 0 ? 0xFFFFFFFF : DWORD(uint64_t(offset) >> 32);
  DWORD put = 0;
  if (!WriteFile(h, data, DWORD(count), &put, &at)) return Fail(-1L);
  return long(put);
}

// A read or write at a position moves a Windows file's position: it is put
// back where it was.
template <typename Op>
long KeepingPosition(HANDLE h, Op op) {
  long long here = Position(h);
  if (here < 0) return Fail(-1L);
  long r = op();
  int saved = errno;
  MoveTo(h, here);
  errno = saved;
  return r;
}

// The calls, each on the table of the handles of one FileCalls.

int Open(Handles& handles, const char* name, const FileOpen& how) {
  DWORD attributes = FILE_ATTRIBUTE_NORMAL;
  if (how.create && !(how.permissions & 0222)) attributes = FILE_ATTRIBUTE_READONLY;
  attributes |= FILE_FLAG_OPEN_REPARSE_POINT;
  // Reading may open a folder, as it may elsewhere; the services ask what
  // was opened.
  if (how.access == FileAccess::Read) attributes |= FILE_FLAG_BACKUP_SEMANTICS;
  HANDLE h = CreateFileW(WideName(name).c_str(), Access(how.access),
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         Disposition(how), attributes, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    // A file to write that another program holds open, sharing it with no
    // writer: waited for as a lock is (see Handles).
    if (error == ERROR_SHARING_VIOLATION && how.access != FileAccess::Read)
      return handles.add(INVALID_HANDLE_VALUE, false, Handles::kHeld);
    // Windows refuses a folder as access denied; the reason is that it is
    // a folder, as elsewhere.
    if (IsReparsePoint(name)) {
      errno = ELOOP;
      return -1;
    }
    if (error == ERROR_ACCESS_DENIED && IsFolder(name)) {
      errno = EISDIR;
      return -1;
    }
    SetLastError(error);
    return Fail(-1);
  }
  if (IsReparsePoint(h)) {
    CloseHandle(h);
    errno = ELOOP;  // as an open that does not follow a link says
    return -1;
  }
  if (how.truncate && !how.exclusive && !SetEndOfFile(h)) {
    DWORD error = GetLastError();
    CloseHandle(h);
    SetLastError(error);
    return Fail(-1);
  }
  return handles.add(h, how.truncate, how.append ? Handles::kAppending : 0);
}

long Read(Handles& handles, int fd, void* data, size_t count, long long offset) {
  HANDLE h = handles.at(fd);
  if (h == INVALID_HANDLE_VALUE) return BadHandle(handles, fd, -1L);
  return KeepingPosition(h, [&] { return ReadAt(h, data, count, offset); });
}

long Write(Handles& handles, int fd, const void* data, size_t count, long long offset) {
  HANDLE h = handles.at(fd);
  if (h == INVALID_HANDLE_VALUE) return BadHandle(handles, fd, -1L);
  if (handles.flags_of(fd) & Handles::kAppending) offset = -1;
  handles.wrote(fd);
  return KeepingPosition(h, [&] { return WriteAt(h, data, count, offset); });
}

int Truncate(Handles& handles, int fd, long long length) {
  HANDLE h = handles.at(fd);
  if (h == INVALID_HANDLE_VALUE) return BadHandle(handles, fd, -1);
  handles.wrote(fd);
  long long here = Position(h);
  if (here < 0 || !MoveTo(h, length)) return Fail(-1);
  bool ok = SetEndOfFile(h) != 0;
  int saved = ok ? 0 : ErrnoOfWin32Error(GetLastError());
  MoveTo(h, here);
  if (!ok) {
    errno = saved;
    return -1;
  }
  return 0;
}

// The whole file, every byte a file can ever have, locked for this handle
// alone: others can neither lock nor write any of it until it is closed.
int Lock(Handles& handles, int fd) {
  if (handles.held(fd)) return errno = EAGAIN, -1;
  HANDLE h = handles.at(fd);
  if (h == INVALID_HANDLE_VALUE) return BadHandle(handles, fd, -1);
  OVERLAPPED from{};
  if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                  &from)) {
    DWORD e = GetLastError();
    if (e == ERROR_LOCK_VIOLATION || e == ERROR_IO_PENDING) return errno = EAGAIN, -1;
    if (e == ERROR_NOT_SUPPORTED || e == ERROR_INVALID_FUNCTION) return 0;  // no locks there
    SetLastError(e);
    return Fail(-1);
  }
  handles.flags_of(fd) |= Handles::kLocked;
  return 0;
}

int SetAppend(Handles& handles, int fd, bool append) {
  if (handles.at(fd) == INVALID_HANDLE_VALUE) return BadHandle(handles, fd, -1);
  uint8_t& flags = handles.flags_of(fd);
  flags = append ? flags | Handles::kAppending : flags & ~Handles::kAppending;
  return 0;
}

// What was written reaches the disk before the handle goes: a file the
// program reports written is on the disk, not only in the system's cache.
int Close(Handles& handles, int fd) {
  const Handles::Entry* open = handles.entry(fd);
  if (!open) return BadHandle(handles, fd, -1);
  Handles::Entry e = *open;
  if (e.flags & Handles::kHeld) {
    handles.remove(fd);
    return 0;
  }
  if (e.flags & Handles::kLocked) {
    // Let go at once: a lock a closed handle held goes only when the
    // system gets round to it.
    OVERLAPPED from{};
    UnlockFileEx(e.handle, 0, MAXDWORD, MAXDWORD, &from);
  }
  handles.remove(fd);
  bool flushed = !e.writes || FlushFileBuffers(e.handle);
  DWORD flush_error = GetLastError();
  bool closed = CloseHandle(e.handle) != 0;
  if (!flushed) {
    SetLastError(flush_error);
    return Fail(-1);
  }
  if (!closed) return Fail(-1);
  return 0;
}

int Status(const char* name, FileStatus* status) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(WideName(name).c_str(), GetFileExInfoStandard, &data)) return Fail(-1);
  status->type = TypeOf(data.dwFileAttributes);
  status->permissions = PermissionsOf(data.dwFileAttributes);
  status->size = static_cast<long long>(uint64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow);
  status->links = 1;
  if (status->type == FileType::Regular) LinksAndIdentity(name, status);
  status->owner = 0;
  status->group = 0;
  return 0;
}

int StatusOf(Handles& handles, int fd, FileStatus* status) {
  HANDLE h = handles.at(fd);
  if (h == INVALID_HANDLE_VALUE) return BadHandle(handles, fd, -1);
  if (GetFileType(h) != FILE_TYPE_DISK) {
    *status = FileStatus{};
    status->type = FileType::Other;
    return 0;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) return Fail(-1);
  status->type = TypeOf(info.dwFileAttributes);
  status->permissions = PermissionsOf(info.dwFileAttributes);
  status->size = static_cast<long long>(uint64_t(info.nFileSizeHigh) << 32 | info.nFileSizeLow);
  status->links = static_cast<long long>(info.nNumberOfLinks);
  status->device = info.dwVolumeSerialNumber;
  status->inode = uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
  status->owner = 0;
  status->group = 0;
  return 0;
}

int SetPermissions(Handles& handles, int fd, unsigned permissions) {
  HANDLE h = handles.at(fd);
  if (h == INVALID_HANDLE_VALUE) return BadHandle(handles, fd, -1);
  FILE_BASIC_INFO basic{};
  if (!GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic)) return Fail(-1);
  DWORD attributes = basic.FileAttributes & ~DWORD(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_NORMAL);
  if (!(permissions & 0222)) attributes |= FILE_ATTRIBUTE_READONLY;
  basic.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
  if (!SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic)) return Fail(-1);
  return 0;
}

// Windows files have no owner and group ids of this kind.
int SetOwner(int, long long, long long) { return 0; }

int Rename(const char* from, const char* to) {
  if (MoveFileExW(WideName(from).c_str(), WideName(to).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return 0;
  // Windows will not replace a file another program holds open, and
  // calls it access denied; the reason is the other program.
  DWORD error = GetLastError();
  if (error == ERROR_ACCESS_DENIED && HeldByAnother(to)) error = ERROR_SHARING_VIOLATION;
  SetLastError(error);
  return Fail(-1);
}

int Remove(const char* name) {
  if (!DeleteFileW(WideName(name).c_str())) return Fail(-1);
  return 0;
}

// Every file written was flushed before its handle closed; the folder's
// own entries (the new names) go with a flush of the folder, where the
// system lets a program flush one. The whole volume only the
// administrator may flush, which the program does not ask to be.
int Sync(Handles& handles, const char* name) {
  for (Handles::Entry& e : handles.open)
    if (e.handle != INVALID_HANDLE_VALUE && e.writes && !FlushFileBuffers(e.handle))
      return Fail(-1);
  HANDLE h = OpenItself(name, GENERIC_WRITE);
  if (h == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_ACCESS_DENIED) return 0;  // not to be flushed by name
    return Fail(-1);
  }
  bool ok = FlushFileBuffers(h) != 0;
  DWORD e = GetLastError();
  CloseHandle(h);
  if (!ok && e != ERROR_ACCESS_DENIED && e != ERROR_INVALID_FUNCTION) {
    SetLastError(e);
    return Fail(-1);
  }
  return 0;
}

int List(std::vector<std::string>* names) {
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(L"*", &found);
  if (search == INVALID_HANDLE_VALUE) return Fail(-1);
  do {
    std::wstring_view wide = found.cFileName;
    if (wide == L"." || wide == L"..") continue;
    std::string name = Narrow(wide, 437);
    if (!name.empty()) names->push_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return 0;
}

// The access list is the one attribute a Windows file has here: a
// replacement gets the list its folder gives a new file, and keeps the old
// file's only where the two are the same; otherwise the file is written in
// place, which keeps it.
int Attributes(const char* name, FileAttributes* attributes) {
  attributes->clear();
  std::wstring wide = WideName(name);
  std::string text;
  bool read = AccessListText(
      [&](PACL* dacl, PSECURITY_DESCRIPTOR* descriptor) {
        return GetNamedSecurityInfoW(wide.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                     nullptr, nullptr, dacl, nullptr, descriptor);
      },
      &text);
  if (!read) return Fail(-1);
  if (!text.empty()) attributes->push_back({kAccessList, text});
  return 0;
}

int SetAttributes(Handles& handles, int fd, const FileAttributes& attributes) {
  HANDLE h = handles.at(fd);
  if (h == INVALID_HANDLE_VALUE) return BadHandle(handles, fd, -1);
  std::string text;
  bool read = AccessListText(
      [&](PACL* dacl, PSECURITY_DESCRIPTOR* descriptor) {
        return GetSecurityInfo(h, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, dacl,
                               nullptr, descriptor);
      },
      &text);
  if (!read) return Fail(-1);
  std::string wanted;
  for (const auto& [key, value] : attributes) {
    if (key != kAccessList) {
      errno = ENOTSUP;
      return -1;
    }
    wanted = value;
  }
  if (!wanted.empty() && wanted != text) {
    errno = ENOTSUP;  // the new file would not have the old one's access list
    return -1;
  }
  return 0;
}

// The system's random source; std::random_device may spin on a processor
// instruction that a virtual machine makes retry for long.
unsigned long long RandomWord() {
  unsigned int high = 0, low = 0;
  if (rand_s(&high) != 0 || rand_s(&low) != 0) {
    std::random_device device;
    return (static_cast<unsigned long long>(device()) << 32) ^ device();
  }
  return (static_cast<unsigned long long>(high) << 32) ^ low;
}

long long NoId() { return 0; }

// A call on the handles of one FileCalls, as the FileCalls member takes it.
template <auto Call>
auto On(const std::shared_ptr<Handles>& handles) {
  return [handles](auto... arguments) { return Call(*handles, arguments...); };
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
  calls.open = On<Open>(handles);
  calls.read_at = On<Read>(handles);
  calls.write_at = On<Write>(handles);
  calls.truncate = On<Truncate>(handles);
  calls.lock = On<Lock>(handles);
  calls.set_append = On<SetAppend>(handles);
  calls.close = On<Close>(handles);
  calls.status = Status;
  calls.status_of = On<StatusOf>(handles);
  calls.set_permissions = On<SetPermissions>(handles);
  calls.set_owner = SetOwner;
  calls.rename = Rename;
  calls.renames_over_open_files = false;
  calls.remove = Remove;
  calls.sync = On<Sync>(handles);
  calls.list = List;
  calls.attributes = Attributes;
  calls.set_attributes = On<SetAttributes>(handles);
  calls.random = RandomWord;
  calls.user = NoId;
  calls.group = NoId;
  calls.error_text = WindowsErrorText;
  return calls;
}
