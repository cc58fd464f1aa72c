/*
 * Carries out the DOS file services through the host's file calls and turns each outcome into a
 * DosResult: a value, a DOS error and the host's own error number. The usual path is one host call
 * whose answer goes to Done or Opened, and from there to Failed when it is negative. Failed reads
 * errno, so nothing that may change it can come between the host call and Failed. Opened counts
 * pc.open_files up and dos_close counts it down, so each handle given out must go back through
 * dos_close once.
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
constexpr std::array<ErrnoMeaning, 16> kErrnoMeanings = {{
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
    {EEXIST, DosError::AccessDenied},  // the name is taken
}};

// Decides what EIO means: WriteFault for these calls, DataError for the others. Close belongs here
// because a system may report a delayed write error only then.
bool Writes(DosCall call) {
  return call == DosCall::Write || call == DosCall::Close || call == DosCall::Truncate ||
         call == DosCall::Create || call == DosCall::Commit;
}

// A full disk, a used-up quota and a file grown too large are treated alike.
bool NoRoom(int error_number) {
#ifdef EDQUOT  // a system without disk quotas names none
  if (error_number == EDQUOT) return true;
#endif
  return error_number == ENOSPC || error_number == EFBIG;
}

FileCalls& Calls(Pc& pc) { return pc.host.files(); }

// Sets the access only; callers add append, create or exclusive themselves.
FileOpen OpenFor(DosAccess access) {
  FileOpen how;
  how.access = access == DosAccess::Read    ? FileAccess::Read
               : access == DosAccess::Write ? FileAccess::Write
                                            : FileAccess::ReadWrite;
  return how;
}

// The host's words for the error go with it, where it has words of its own.
DosResult Failed(Pc& pc, DosCall call) {
  // Saved first, because the calls below may change errno.
  int error_number = errno;
  DosResult r{0, dos_error_of_errno(error_number, call), error_number};
  if (Calls(pc).error_text) r.reason = Calls(pc).error_text(error_number);
  return r;
}

// Every handle given out passes through here, which keeps the count of open files right; a failed
// open is not counted.
DosResult Opened(Pc& pc, int fd, DosCall call) {
  if (fd < 0) return Failed(pc, call);
  ++pc.open_files;
  return {fd, DosError::None};
}

DosResult Done(Pc& pc, int r, DosCall call) {
  if (r < 0) return Failed(pc, call);
  return {};
}

}  // namespace

// Meanings that depend on the call, or on names some systems lack, are settled before the table is
// searched. ENOENT, for example, is FileNotFound for Open but PathNotFound for Create. A number
// found nowhere becomes GeneralFailure.
DosError dos_error_of_errno(int error_number, DosCall call) {
  if (error_number == ENOENT)
    return call == DosCall::Open || call == DosCall::Attributes ? DosError::FileNotFound
                                                                : DosError::PathNotFound;
  if (NoRoom(error_number))
    return call == DosCall::Create ? DosError::DirectoryFull : DosError::DiskFull;
#ifdef ENOMEDIUM
  if (error_number == ENOMEDIUM) return DosError::DriveNotReady;
#endif
#ifdef ESTALE  // a network file replaced, and gone on its server
  if (error_number == ESTALE) return DosError::InvalidHandle;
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
    if (calls.status_of(fd, &status) == 0 && status.type == FileType::Directory) {
      // Closed by the host's call and not by dos_close, because Opened has not counted this handle
      // yet and the count would end one too low.
      calls.close(fd);
      return {0, DosError::AccessDenied, EISDIR};
    }
  }
  return Opened(pc, fd, DosCall::Open);
}

// Makes no directory check, so where the host opens a directory its handle is given out.
DosResult dos_open_any(Pc& pc, const char* name, DosAccess access) {
  return Opened(pc, Calls(pc).open(name, OpenFor(access)), DosCall::Open);
}

DosResult dos_open_append(Pc& pc, const char* name) {
  FileOpen how = OpenFor(DosAccess::ReadWrite);
  how.append = true;
  return Opened(pc, Calls(pc).open(name, how), DosCall::Open);
}

// A name already taken, reported as EEXIST, becomes AccessDenied; lack of room becomes
// DirectoryFull, because the call is passed on as Create.
DosResult dos_create_new(Pc& pc, const char* name, unsigned permissions, DosAccess access) {
  FileOpen how = OpenFor(access);
  how.create = true;
  how.exclusive = true;
  how.permissions = permissions;
  return Opened(pc, Calls(pc).open(name, how), DosCall::Create);
}

DosResult dos_read_at(Pc& pc, int handle, uint8_t* data, size_t count, long long offset) {
  size_t done = 0;
  while (done < count) {
    // A read may bring less than was asked. With count 100 and 60 bytes read, the next turn asks
    // for 40 at offset + 60.
    long n = Calls(pc).read_at(handle, data + done, count - done, offset + (long long)done);
    if (n < 0 && errno == EINTR) continue;
    // An error drops the bytes already counted: the result's value is 0.
    if (n < 0) return Failed(pc, DosCall::Read);
    // The end of the file is no error; the caller sees it as a count below the one it asked for.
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
    // Running out of room is not a DOS error here, so callers must compare the count. If 200 of
    // 512 bytes fit, the result is 200, None and ENOSPC.
    if (n < 0 && NoRoom(errno)) return {static_cast<long long>(done), DosError::None, errno};
    if (n < 0) return Failed(pc, DosCall::Write);
    // A write that takes nothing counts as a full disk; trying again could loop for ever.
    if (n == 0) return {static_cast<long long>(done), DosError::None, ENOSPC};
    done += size_t(n);
  }
  return {static_cast<long long>(done), DosError::None};
}

DosResult dos_set_length(Pc& pc, int handle, long long length) {
  return Done(pc, Calls(pc).truncate(handle, length), DosCall::Truncate);
}

DosResult dos_close(Pc& pc, int handle) {
  // The handle is gone whatever close answers.
  --pc.open_files;
  // An interrupted close counts as done. It is not repeated, since the number may by then belong
  // to another open file.
  if (Calls(pc).close(handle) < 0 && errno != EINTR) return Failed(pc, DosCall::Close);
  return {};
}

DosResult dos_lock(Pc& pc, int handle) {
  DosResult r = Done(pc, Calls(pc).lock(handle), DosCall::Open);
  // The table would make ENOLCK a LockViolation; InvalidFunction keeps a host without locks apart
  // from a lock that is held.
  if (r.host_error == ENOLCK) r.error = DosError::InvalidFunction;
  // Not tried again, unlike reads and writes; without this line EINTR would become GeneralFailure.
  if (r.host_error == EINTR) r.error = DosError::LockViolation;
  return r;
}

DosResult dos_unlock(Pc& pc, int handle) {
  if (!Calls(pc).unlock) return DosResult(0, DosError::InvalidFunction, ENOSYS);
  return Done(pc, Calls(pc).unlock(handle), DosCall::Open);
}

std::string dos_owner(Pc& pc) { return Calls(pc).owner ? Calls(pc).owner() : ""; }

// Gives -1 when the host cannot tell or the owner is empty, as dos_owner leaves it on a host that
// names none.
int dos_owner_state(Pc& pc, const std::string& owner) {
  return Calls(pc).owner_state && !owner.empty() ? Calls(pc).owner_state(owner) : -1;
}

DosResult dos_set_append(Pc& pc, int handle, bool append) {
  return Done(pc, Calls(pc).set_append(handle, append), DosCall::Attributes);
}

DosResult dos_reserve(Pc& pc, int handle, long long length) {
  // Success here does not mean that space was set aside, so a later write can still come up short.
  if (!Calls(pc).reserve) return {};
  return Done(pc, Calls(pc).reserve(handle, length), DosCall::Write);
}

DosResult dos_attributes(Pc& pc, const char* name) {
  FileStatus status;
  if (Calls(pc).status(name, &status) < 0) return Failed(pc, DosCall::Attributes);
  if (status.type == FileType::Directory) return {kDosAttributeDirectory, DosError::None};
  // Whatever is neither a file nor a directory counts as a device.
  if (status.type != FileType::Regular) return {kDosAttributeDevice, DosError::None};
  // Read-only means that nobody has a write bit: 0444 & 0222 is 0, while 0644 & 0222 leaves 0200.
  bool read_only = (status.permissions & 0222) == 0;
  return {read_only ? kDosAttributeReadOnly : 0, DosError::None};
}

DosResult dos_status(Pc& pc, const char* name, FileStatus& status) {
  return Done(pc, Calls(pc).status(name, &status), DosCall::Attributes);
}

DosResult dos_handle_status(Pc& pc, int handle, FileStatus& status) {
  return Done(pc, Calls(pc).status_of(handle, &status), DosCall::Attributes);
}

DosResult dos_set_permissions(Pc& pc, int handle, unsigned permissions) {
  return Done(pc, Calls(pc).set_permissions(handle, permissions), DosCall::Attributes);
}

DosResult dos_set_owner(Pc& pc, int handle, long long owner, long long group) {
  return Done(pc, Calls(pc).set_owner(handle, owner, group), DosCall::Attributes);
}

// Passed on as Create, like dos_delete, so a missing name is reported as PathNotFound and not
// FileNotFound.
DosResult dos_rename(Pc& pc, const char* from, const char* to) {
  return Done(pc, Calls(pc).rename(from, to), DosCall::Create);
}

bool dos_renames_over_open_files(Pc& pc) { return Calls(pc).renames_over_open_files; }

DosResult dos_delete(Pc& pc, const char* name) {
  return Done(pc, Calls(pc).remove(name), DosCall::Create);
}

DosResult dos_commit(Pc& pc, const char* name) {
  return Done(pc, Calls(pc).sync(name), DosCall::Commit);
}

DosResult dos_flush(Pc& pc, const std::vector<int>& handles) {
  const FileCalls& calls = Calls(pc);
  // Without a flush for handles, the current directory is committed by name and the handles go
  // unused.
  if (!calls.flush) return dos_commit(pc, ".");
  return Done(pc, calls.flush(handles), DosCall::Commit);
}

DosResult dos_list(Pc& pc, std::vector<std::string>& names) {
  names.clear();
  // Succeeds with no names, which a caller cannot tell from an empty directory.
  if (!Calls(pc).list) return {};
  return Done(pc, Calls(pc).list(&names), DosCall::Attributes);
}

DosResult dos_extended_attributes(Pc& pc, const char* name, FileAttributes& attributes) {
  attributes.clear();
  if (!Calls(pc).attributes) return {};
  return Done(pc, Calls(pc).attributes(name, &attributes), DosCall::Attributes);
}

DosResult dos_set_extended_attributes(Pc& pc, int handle, const FileAttributes& attributes) {
  if (!Calls(pc).set_attributes) {
    // Having nothing to set succeeds on any host; attributes that would be lost are refused.
    if (attributes.empty()) return {};
    return {0, DosError::AccessDenied, ENOTSUP};
  }
  return Done(pc, Calls(pc).set_attributes(handle, attributes), DosCall::Attributes);
}

bool dos_append_only_directory(Pc& pc) {
  return Calls(pc).append_only_directory && Calls(pc).append_only_directory();
}

std::string dos_file_system(Pc& pc) { return Calls(pc).file_system ? Calls(pc).file_system() : ""; }

void dos_refresh_directory(Pc& pc) {
  if (Calls(pc).refresh_directory) Calls(pc).refresh_directory();
}

std::string dos_mount_options(Pc& pc) {
  return Calls(pc).mount_options ? Calls(pc).mount_options() : "";
}

std::string dos_directory_name(Pc& pc) {
  std::string name = Calls(pc).directory ? Calls(pc).directory() : "";
  // An empty name becomes the current directory, so callers always get a usable path.
  return name.empty() ? "." : name;
}

unsigned long long dos_random(Pc& pc) { return Calls(pc).random(); }

long long dos_open_limit(Pc& pc) {
  const FileCalls& calls = Calls(pc);
  // 0 means that the host states no limit, not that no file may be opened.
  return calls.open_limit ? calls.open_limit() : 0;
}

long long dos_user(Pc& pc) { return Calls(pc).user(); }
long long dos_group(Pc& pc) { return Calls(pc).group(); }
