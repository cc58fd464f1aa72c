#include "pc/dos_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "pc/pc.h"

FileCalls::FileCalls()
    : open([](const char* path, int flags, int mode) { return ::open(path, flags, mode); }),
      read([](int fd, void* data, size_t count) { return long(::read(fd, data, count)); }),
      write([](int fd, const void* data, size_t count) {
        return long(::write(fd, data, count));
      }),
      seek([](int fd, long long offset, int whence) {
        return static_cast<long long>(::lseek(fd, off_t(offset), whence));
      }),
      truncate([](int fd, long long length) { return ::ftruncate(fd, off_t(length)); }),
      close([](int fd) { return ::close(fd); }),
      stat([](const char* path, unsigned* mode) {
        struct stat st {};
        int r = ::stat(path, &st);
        if (r == 0) *mode = unsigned(st.st_mode);
        return r;
      }),
      fstat([](int fd, unsigned* mode) {
        struct stat st {};
        int r = ::fstat(fd, &st);
        if (r == 0) *mode = unsigned(st.st_mode);
        return r;
      }) {}

namespace {

struct ErrnoMeaning {
  int error_number = 0;
  DosError error = DosError::GeneralFailure;
};

// The meanings that do not depend on the call.
constexpr std::array<ErrnoMeaning, 15> kErrnoMeanings = {{
    {ENOTDIR, DosError::PathNotFound},
    {EACCES, DosError::AccessDenied},
    {EPERM, DosError::AccessDenied},
    {EISDIR, DosError::AccessDenied},
    {EROFS, DosError::WriteProtected},
    {ETXTBSY, DosError::SharingViolation},
    {EBUSY, DosError::SharingViolation},
    {EAGAIN, DosError::LockViolation},
    {EDEADLK, DosError::LockViolation},
    {ENOLCK, DosError::LockViolation},
    {EMFILE, DosError::TooManyOpenFiles},
    {ENFILE, DosError::TooManyOpenFiles},
    {ENXIO, DosError::DriveNotReady},
    {ENODEV, DosError::DriveNotReady},
    {EBADF, DosError::InvalidHandle},
}};

bool Writes(DosCall call) {
  return call == DosCall::Write || call == DosCall::Close || call == DosCall::Truncate ||
         call == DosCall::Create;
}

bool NoRoom(int error_number) {
  return error_number == ENOSPC || error_number == EDQUOT || error_number == EFBIG;
}

// Opens never wait: a named pipe without a partner fails or opens at once
// instead of holding the program (regular files do not care).
int OpenFlags(DosAccess access) {
  switch (access) {
    case DosAccess::Read: return O_RDONLY | O_NONBLOCK;
    case DosAccess::Write: return O_WRONLY | O_NONBLOCK;
    case DosAccess::ReadWrite: return O_RDWR | O_NONBLOCK;
  }
  return O_RDONLY | O_NONBLOCK;
}

DosResult Failed(DosCall call) { return {0, DosErrorOfErrno(errno, call)}; }

DosResult Opened(Pc& pc, int fd, DosCall call) {
  if (fd < 0) return Failed(call);
  ++pc.open_files;
  return {fd, DosError::None};
}

}  // namespace

DosError DosErrorOfErrno(int error_number, DosCall call) {
  if (error_number == ENOENT)
    return call == DosCall::Open || call == DosCall::Attributes ? DosError::FileNotFound
                                                                : DosError::PathNotFound;
  if (NoRoom(error_number))
    return call == DosCall::Create ? DosError::DirectoryFull : DosError::DiskFull;
#ifdef ENOMEDIUM
  if (error_number == ENOMEDIUM) return DosError::DriveNotReady;
#endif
  if (error_number == EIO) return Writes(call) ? DosError::WriteFault : DosError::DataError;
  for (const ErrnoMeaning& m : kErrnoMeanings)
    if (m.error_number == error_number) return m.error;
  return DosError::GeneralFailure;
}

DosResult dos_open(Pc& pc, const char* name, DosAccess access) {
  int fd = pc.file_calls.open(name, OpenFlags(access), 0);
  if (fd >= 0 && access == DosAccess::Read) {
    // Opening for writing refuses a directory by itself; reading does not.
    unsigned mode = 0;
    if (pc.file_calls.fstat(fd, &mode) == 0 && S_ISDIR(mode)) {
      pc.file_calls.close(fd);
      return {0, DosError::AccessDenied};
    }
  }
  return Opened(pc, fd, DosCall::Open);
}

// Creating only writes, so a file that may be written but not read is
// emptied and written like any other.
DosResult dos_create(Pc& pc, const char* name) {
  return Opened(pc, pc.file_calls.open(name, OpenFlags(DosAccess::Write) | O_CREAT | O_TRUNC, 0666),
                DosCall::Create);
}

DosResult dos_read(Pc& pc, int handle, uint8_t* data, size_t count) {
  size_t done = 0;
  while (done < count) {
    long n = pc.file_calls.read(handle, data + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failed(DosCall::Read);
    if (n == 0) break;  // end of file
    done += size_t(n);
  }
  return {static_cast<long long>(done), DosError::None};
}

DosResult dos_write(Pc& pc, int handle, const uint8_t* data, size_t count) {
  size_t done = 0;
  while (done < count) {
    long n = pc.file_calls.write(handle, data + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && NoRoom(errno)) break;  // fewer bytes written: the disk is full
    if (n < 0) return Failed(DosCall::Write);
    if (n == 0) break;
    done += size_t(n);
  }
  return {static_cast<long long>(done), DosError::None};
}

DosResult dos_seek(Pc& pc, int handle, long long offset, DosSeek from) {
  int whence = from == DosSeek::Start ? SEEK_SET : from == DosSeek::Current ? SEEK_CUR : SEEK_END;
  long long position = pc.file_calls.seek(handle, offset, whence);
  if (position < 0) return Failed(DosCall::Seek);
  return {position, DosError::None};
}

DosResult dos_truncate(Pc& pc, int handle) {
  DosResult here = dos_seek(pc, handle, 0, DosSeek::Current);
  if (!here.ok()) return here;
  if (pc.file_calls.truncate(handle, here.value) < 0) return Failed(DosCall::Truncate);
  return here;
}

DosResult dos_close(Pc& pc, int handle) {
  // The handle is gone whatever close answers.
  --pc.open_files;
  if (pc.file_calls.close(handle) < 0 && errno != EINTR) return Failed(DosCall::Close);
  return {};
}

DosResult dos_attributes(Pc& pc, const char* name) {
  unsigned mode = 0;
  if (pc.file_calls.stat(name, &mode) < 0) return Failed(DosCall::Attributes);
  if (S_ISDIR(mode)) return {kDosAttributeDirectory, DosError::None};
  if (!S_ISREG(mode)) return {kDosAttributeDevice, DosError::None};
  bool read_only = (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  return {read_only ? kDosAttributeReadOnly : 0, DosError::None};
}
