/*
 * Turns the DOS file services into calls on the host's file functions, and the errno values those
 * leave behind into DOS errors. A negative answer goes through Failed, which reads errno at once
 * and has dos_error_of_errno choose the code by the kind of call. Reads and writes loop until the
 * count is met, the file ends, the room runs out or an error stops them. The one state kept here
 * is pc.open_files, raised by each successful open and lowered by dos_close, so a handle handed
 * out must be closed exactly once.
 */
#include "pc/dos_files.h"

#include <array>
#include <cerrno>

#include "pc/pc.h"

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

// Decides which side an EIO belongs to. Close and commit count as writing, because data held back
// until then may first fail there.
bool Writes(DosCall call) {
  return call == DosCall::Write || call == DosCall::Close || call == DosCall::Truncate ||
         call == DosCall::Create || call == DosCall::Commit;
}

// A file grown past its size limit (EFBIG) counts as a full disk too, so the write loops end with
// a short count instead of an error.
bool NoRoom(int error_number) {
#ifdef EDQUOT  // a system without disk quotas names none
  if (error_number == EDQUOT) return true;
#endif
  return error_number == ENOSPC || error_number == EFBIG;
}

FileCalls& Calls(Pc& pc) { return pc.host.files(); }

// The create, exclusive and truncate flags stay false, so an open built from this alone needs an
// existing file; the create services set them afterwards.
FileOpen OpenFor(DosAccess access) {
  FileOpen how;
  how.access = access == DosAccess::Read    ? FileAccess::Read
               : access == DosAccess::Write ? FileAccess::Write
                                            : FileAccess::ReadWrite;
  return how;
}

// Must run straight after the failed call, before anything else changes errno. The value is 0, so
// bytes moved before the failure go unreported.
DosResult Failed(DosCall call) {
  int error_number = errno;
  return {0, dos_error_of_errno(error_number, call), error_number};
}

DosResult Opened(Pc& pc, int fd, DosCall call) {
  if (fd < 0) return Failed(call);
  ++pc.open_files;
  return {fd, DosError::None};
}

DosResult Done(int r, DosCall call) {
  if (r < 0) return Failed(call);
  return {};
}

}  // namespace

// Errors that depend on the call are settled first, then the table, then GeneralFailure for a
// number it lacks. ENOSPC gives DirectoryFull (52h) from Create but DiskFull (27h) from Write.
// Rename and delete also pass Create, so a missing name there comes out as PathNotFound.
DosError dos_error_of_errno(int error_number, DosCall call) {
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
  FileCalls& calls = Calls(pc);
  int fd = calls.open(name, OpenFor(access));
  if (fd >= 0 && access == DosAccess::Read) {
    // Opening for writing refuses a directory by itself; reading does not.
    FileStatus status;
    // Checked before Opened, so a refused directory never enters pc.open_files; for the same
    // reason it is closed through the host and not through dos_close. If the status query itself
    // fails, the open stands.
    if (calls.status_of(fd, &status) == 0 && status.type == FileType::Directory) {
      calls.close(fd);
      return {0, DosError::AccessDenied, EISDIR};
    }
  }
  return Opened(pc, fd, DosCall::Open);
}

DosResult dos_open_any(Pc& pc, const char* name, DosAccess access) {
  return Opened(pc, Calls(pc).open(name, OpenFor(access)), DosCall::Open);
}

// Creating only writes, so a file that may be written but not read is
// emptied and written like any other.
DosResult dos_create(Pc& pc, const char* name) {
  FileOpen how = OpenFor(DosAccess::Write);
  how.create = true;
  how.truncate = true;
  return Opened(pc, Calls(pc).open(name, how), DosCall::Create);
}

DosResult dos_create_new(Pc& pc, const char* name, unsigned permissions) {
  FileOpen how = OpenFor(DosAccess::Write);
  how.create = true;
  // With create, this makes a taken name fail, so an existing file is neither opened nor emptied.
  how.exclusive = true;
  how.permissions = permissions;
  return Opened(pc, Calls(pc).open(name, how), DosCall::Create);
}

// The host may return fewer bytes than asked, so the loop goes on to the count or the end of the
// file. With 300 bytes left and a count of 512 it gets 300, then 0, and returns 300 without an
// error.
DosResult dos_read(Pc& pc, int handle, uint8_t* data, size_t count) {
  size_t done = 0;
  while (done < count) {
    long n = Calls(pc).read(handle, data + done, count - done);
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
    long n = Calls(pc).write(handle, data + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    // Bytes already written stay counted: 600 of 1000 written before ENOSPC give the value 600 and
    // no error.
    if (n < 0 && NoRoom(errno)) break;  // fewer bytes written: the disk is full
    if (n < 0) return Failed(DosCall::Write);
    // Without this, a host that takes nothing and reports no error would keep the loop running
    // forever.
    if (n == 0) break;
    done += size_t(n);
  }
  return {static_cast<long long>(done), DosError::None};
}

DosResult dos_read_at(Pc& pc, int handle, uint8_t* data, size_t count, long long offset) {
  size_t done = 0;
  while (done < count) {
    // The host leaves the file's position alone, so the offset has to advance by what is already
    // done.
    long n = Calls(pc).read_at(handle, data + done, count - done, offset + (long long)done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failed(DosCall::Read);
    if (n == 0) break;
    done += size_t(n);
  }
  return {static_cast<long long>(done), DosError::None};
}

// A short count keeps the host's reason for it in host_error.
DosResult dos_write_at(Pc& pc, int handle, const uint8_t* data, size_t count, long long offset) {
  size_t done = 0;
  while (done < count) {
    long n = Calls(pc).write_at(handle, data + done, count - done, offset + (long long)done);
    if (n < 0 && errno == EINTR) continue;
    // ok() is true here although host_error is set, so a caller has to compare the value with the
    // count.
    if (n < 0 && NoRoom(errno)) return {static_cast<long long>(done), DosError::None, errno};
    if (n < 0) return Failed(DosCall::Write);
    // There is no errno to pass on when nothing was taken, so ENOSPC stands as the reason.
    if (n == 0) return {static_cast<long long>(done), DosError::None, ENOSPC};
    done += size_t(n);
  }
  return {static_cast<long long>(done), DosError::None};
}

DosResult dos_seek(Pc& pc, int handle, long long offset, DosSeek from) {
  FileSeek whence = from == DosSeek::Start     ? FileSeek::Start
                    : from == DosSeek::Current ? FileSeek::Current
                                               : FileSeek::End;
  long long position = Calls(pc).seek(handle, offset, whence);
  if (position < 0) return Failed(DosCall::Seek);
  return {position, DosError::None};
}

DosResult dos_truncate(Pc& pc, int handle) {
  // Seeking by 0 from the current position moves nothing and only reports where the file stands;
  // that becomes the new length and the returned value.
  DosResult here = dos_seek(pc, handle, 0, DosSeek::Current);
  if (!here.ok()) return here;
  if (Calls(pc).truncate(handle, here.value) < 0) return Failed(DosCall::Truncate);
  return here;
}

DosResult dos_set_length(Pc& pc, int handle, long long length) {
  return Done(Calls(pc).truncate(handle, length), DosCall::Truncate);
}

DosResult dos_close(Pc& pc, int handle) {
  // The handle is gone whatever close answers.
  --pc.open_files;
  // An interrupted close counts as done. Repeating it could close a descriptor number already
  // given to another file.
  if (Calls(pc).close(handle) < 0 && errno != EINTR) return Failed(DosCall::Close);
  return {};
}

DosResult dos_attributes(Pc& pc, const char* name) {
  FileStatus status;
  if (Calls(pc).status(name, &status) < 0) return Failed(DosCall::Attributes);
  if (status.type == FileType::Directory) return {kDosAttributeDirectory, DosError::None};
  // A symbolic link lands here as well, since the status describes the name itself and not its
  // target.
  if (status.type != FileType::Regular) return {kDosAttributeDevice, DosError::None};
  // Read-only means that owner, group and others all lack the write bit: 0444 gives 01h, 0644
  // gives 0.
  bool read_only = (status.permissions & 0222) == 0;
  return {read_only ? kDosAttributeReadOnly : 0, DosError::None};
}

DosResult dos_status(Pc& pc, const char* name, FileStatus& status) {
  return Done(Calls(pc).status(name, &status), DosCall::Attributes);
}

DosResult dos_handle_status(Pc& pc, int handle, FileStatus& status) {
  return Done(Calls(pc).status_of(handle, &status), DosCall::Attributes);
}

DosResult dos_set_permissions(Pc& pc, int handle, unsigned permissions) {
  return Done(Calls(pc).set_permissions(handle, permissions), DosCall::Attributes);
}

DosResult dos_set_owner(Pc& pc, int handle, long long owner, long long group) {
  return Done(Calls(pc).set_owner(handle, owner, group), DosCall::Attributes);
}

DosResult dos_rename(Pc& pc, const char* from, const char* to) {
  return Done(Calls(pc).rename(from, to), DosCall::Create);
}

DosResult dos_delete(Pc& pc, const char* name) {
  return Done(Calls(pc).remove(name), DosCall::Create);
}

DosResult dos_commit(Pc& pc, const char* name) {
  return Done(Calls(pc).sync(name), DosCall::Commit);
}

long long dos_user(Pc& pc) { return Calls(pc).user(); }
long long dos_group(Pc& pc) { return Calls(pc).group(); }

std::optional<unsigned> dos_creation_mask(Pc& pc) {
  // Calling an empty std::function would throw, so a host without a mask is answered with nullopt.
  if (!Calls(pc).creation_mask) return std::nullopt;
  return Calls(pc).creation_mask();
}
