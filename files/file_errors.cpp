// The run-time errors of failed file services: the file errors' table, the
// system's words for them, and the checks the writer makes of each call.
#include <array>
#include <cerrno>
#include <cstring>

#include "errors/errors.h"
#include "files/file_steps.h"
#include "files/files.h"
#include "pc/pc.h"

namespace {

struct ErrorNumber {
  DosError error = DosError::None;
  int number = err::kDeviceIoError;
};

// The file errors' table; a handle that cannot be had depends on the mode
// (FileErrorNumber), anything not listed is a device I/O error.
constexpr std::array<ErrorNumber, 11> kErrorNumbers = {{
    {DosError::PathNotFound, err::kPathNotFound},
    {DosError::FileNotFound, err::kPathNotFound},
    {DosError::AccessDenied, err::kPathFileAccessError},
    {DosError::SharingViolation, err::kPermissionDenied},
    {DosError::LockViolation, err::kPermissionDenied},
    {DosError::WriteProtected, err::kPermissionDenied},
    {DosError::DirectoryFull, err::kTooManyFiles},
    {DosError::DiskFull, err::kDiskFull},
    {DosError::DriveNotReady, err::kDiskNotReady},
    {DosError::DataError, err::kDiskMediaError},
    {DosError::WriteFault, err::kDeviceFault},
}};

}  // namespace

// Running out of handles is settled before the table because its number depends on the mode: 75
// for AppendMode, 67 for any other. The rest is a plain search, so DiskFull gives 61 and an
// unlisted error 57.
int FileErrorNumber(DosError error, FileMode mode) {
  if (error == DosError::TooManyOpenFiles)
    return mode == FileMode::AppendMode ? err::kPathFileAccessError : err::kTooManyFiles;
  for (const ErrorNumber& e : kErrorNumbers)
    if (e.error == error) return e.number;
  return err::kDeviceIoError;
}

// A reason already in the result wins over the system's text for host_error. The address in the
// report comes from the call below, so it is the same for every failure raised through here.
void RaiseFileFailure(const std::string& name, const DosResult& failed, FileMode mode) {
  RaiseFileError(FileErrorNumber(failed.error, mode), name,
                 failed.reason.empty() ? file_steps::Reason(failed.host_error) : failed.reason);
}

namespace file_steps {

// Zero means no system error and gives an empty reason, which FileErrorLine then leaves out.
std::string Reason(int host_error) { return host_error ? std::strerror(host_error) : ""; }

void Check(const std::string& name, const DosResult& r, FileMode mode) {
  if (!r.ok()) RaiseFileFailure(name, r, mode);
}

// Never returns. A write that succeeded but came up short is raised as disk full: 1000 of 1312
// bytes with host_error 0 gives number 61 and the system's text for ENOSPC.
void RaiseWriteFailure(const std::string& name, const DosResult& r, FileMode mode) {
  if (!r.ok()) RaiseFileFailure(name, r, mode);
  RaiseFileError(err::kDiskFull, name, Reason(r.host_error ? r.host_error : ENOSPC));
}

// A short count is a failure too, though the call itself reports success.
bool WroteAll(const DosResult& r, size_t wanted) { return r.ok() && size_t(r.value) == wanted; }

// Names the directory rather than a file, and the number is 57 whatever error the result holds.
void RaiseFlushFailure(Pc& pc, const DosResult& r) {
  RaiseFileError(err::kDeviceIoError, dos_directory_name(pc),
                 r.reason.empty() ? Reason(r.host_error) : r.reason);
}

// Inode numbers are unique only within one device, so both must agree.
bool SameFile(const FileStatus& a, const FileStatus& b) {
  return a.device == b.device && a.inode == b.inode;
}

// False once the name leads to another file, and also when either status cannot be had.
bool StillNamed(Pc& pc, const std::string& name, int handle) {
  FileStatus named, open;
  return dos_status(pc, name.c_str(), named).ok() && dos_handle_status(pc, handle, open).ok() &&
         SameFile(named, open);
}

// Asks whether the open file has any name left, so unlike StillNamed it stays true after a rename.
bool StillLinked(Pc& pc, int handle) {
  FileStatus open;
  return dos_handle_status(pc, handle, open).ok() && open.links > 0;
}

// One read may return less than asked, so it repeats until count bytes are in or the file ends.
// The result is shorter than count at the end of the file, and empty after an error, even if some
// bytes had been read.
std::string ReadBytesAt(Pc& pc, int handle, long long offset, size_t count) {
  std::string bytes(count, '\0');
  size_t got = 0;
  while (got < count) {
    DosResult r = dos_read_at(pc, handle, reinterpret_cast<uint8_t*>(bytes.data()) + got,
                              count - got, offset + static_cast<long long>(got));
    if (!r.ok()) return {};
    if (r.value == 0) break;
    got += size_t(r.value);
  }
  bytes.resize(got);
  return bytes;
}

// Setting the handle to -1 makes a second call harmless; the result of the close is dropped.
void CloseQuietly(Pc& pc, int& handle) {
  if (handle >= 0) dos_close(pc, handle);
  handle = -1;
}

// Busy and NoLocks are ordinary answers and leave failure untouched; it is filled only when Failed
// is returned, and may be null.
LockTaken TakeLock(Pc& pc, int handle, DosResult* failure) {
  DosResult r = dos_lock(pc, handle);
  if (r.ok()) return LockTaken::Locked;
  if (r.error == DosError::LockViolation) return LockTaken::Busy;
  if (r.error == DosError::InvalidFunction) return LockTaken::NoLocks;
  if (failure) *failure = r;
  return LockTaken::Failed;
}

}  // namespace file_steps
