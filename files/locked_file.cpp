// A message file opened and locked for writing, and what writing in a mode
// would do to what is at a name.
#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <utility>

#include "errors/errors.h"
#include "files/file_steps.h"
#include "files/files.h"
#include "pc/pc.h"

using namespace file_steps;

namespace {

constexpr unsigned kWriteBits = 0222;
constexpr int kLockRetryMs = 50;    // the longest pause between two tries
constexpr int kLockNoticeMs = 200;  // a wait shorter than this goes unannounced
constexpr int kReopenTries = 16;  // the name found to refer to another file: tries without a pause
// A name found missing where names are cached apart from files (NFS): the
// pauses before it is looked for again, some 60 ms in all.
constexpr std::array<int, 7> kGonePausesMs = {1, 2, 4, 8, 16, 16, 16};

// Only a regular file with a write permission bit for someone is written;
// the bits count also for a user whom they do not stop.
void CheckWritable(const std::string& name, const FileStatus& status) {
  if (status.type == FileType::Link)
    RaiseFileError(err::kPathFileAccessError, name, "Is a symbolic link");
  if (status.type == FileType::Directory)
    RaiseFileError(err::kPathFileAccessError, name, Reason(EISDIR));
  if (status.type != FileType::Regular)
    RaiseFileError(err::kPathFileAccessError, name, "Not a regular file");
  if ((status.permissions & kWriteBits) == 0)
    RaiseFileError(err::kPathFileAccessError, name, "Read-only file");
}

// Where names are cached apart from files (NFS), the directory asked for
// afresh, and with it the names in it: a name another machine has just
// renamed a file over is then looked up again rather than answered with
// the file it referred to before.
void RevalidateDirectory(Pc& pc) { dos_refresh_directory(pc); }

// What the name refers to now, asked by its status or, where names are
// cached apart from files, by opening it: nullopt when nothing is there.
DosResult NamedFile(Pc& pc, const std::string& name, bool by_opening, FileStatus& named) {
  if (!by_opening) return dos_status(pc, name.c_str(), named);
  RevalidateDirectory(pc);
  DosResult opened = dos_open_any(pc, name.c_str(), DosAccess::Read);
  if (!opened.ok()) return opened;
  OpenFile file(pc, opened);
  return dos_handle_status(pc, file.handle, named);
}

}  // namespace

namespace file_steps {

// An NFS client that renames a new file over one it holds open (a board on
// another machine replacing a file under its lock) first renames that one
// out of the way, to ".nfs...": between its two calls, a round trip or
// two, the name is missing at the server. A name found missing there is
// looked for again, the directory asked afresh, for some 60 ms before it
// counts as gone; elsewhere a name missing is gone at once.
bool ThereAfterAll(Pc& pc, const std::string& name, bool names_cached) {
  if (!names_cached) return false;
  for (int pause_ms : kGonePausesMs) {
    pc.host.pause_ms(pc, pause_ms);
    RevalidateDirectory(pc);
    if (ProbeFile(pc, name) != Probed::NothingThere) return true;
  }
  return false;
}

}  // namespace file_steps

// Opens what the name refers to for writing (`append`: every write to the
// end it has then), takes its write lock and checks that the name still
// refers to the locked file. While another program holds a lock the file
// is closed, and opened and tried again after 1, 2, 4 ... up to 50 ms, for
// up to kLockWaitMs, then the run ends with Permission denied; `wait` hears
// of a wait that lasts long enough to be seen, and of its end. Nothing is
// open during a pause, so that a stop asked for then ends the program
// there. When the name refers to another file by then (a board replaced
// it), the lock goes and the name is opened again. nullopt
// when nothing is at the name (any more).
std::optional<LockedFile> OpenLockedFile(Pc& pc, const std::string& name, bool append,
                                         const FileWait& wait, FileMode mode, bool by_opening) {
  const uint64_t start_ns = pc.host.now_ns();
  bool told = false;
  int pause_ms = 1;
  auto done = [&](std::optional<LockedFile> file) {
    if (told) wait(name, false);
    return file;
  };
  int replaced_pause_ms = 0;  // before the next try, nothing open meanwhile
  size_t gone = 0;            // the times the name was found missing
  for (int reopened = 0;;) {
    if (replaced_pause_ms > 0) pc.host.pause_ms(pc, std::exchange(replaced_pause_ms, 0));
    LockedFile file;
    DosResult opened = append ? dos_open_append(pc, name.c_str())
                              : dos_open_any(pc, name.c_str(), DosAccess::ReadWrite);
    if (!append && !opened.ok() && opened.error != DosError::FileNotFound) {
      opened = dos_open_any(pc, name.c_str(), DosAccess::Write);
      file.readable = false;
    }
    if (opened.error == DosError::FileNotFound) {
      // Appending, the file was there a moment ago: on NFS perhaps still.
      if (!append || !by_opening || gone == kGonePausesMs.size()) return done(std::nullopt);
      pc.host.pause_ms(pc, kGonePausesMs[gone++]);
      RevalidateDirectory(pc);
      continue;
    }
    // A name another machine has just replaced on a network file system
    // may answer with the old file's stale handle: asked again.
    // A board that replaces the file again and again is given the time a
    // lock is waited for; after a few tries at once, with pauses between.
    auto replaced_meanwhile = [&] {
      if (++reopened <= kReopenTries) return;
      uint64_t waited_ms = (pc.host.now_ns() - start_ns) / 1'000'000;
      if (waited_ms >= uint64_t(kLockWaitMs))
        RaiseFileError(err::kPermissionDenied, name, "Replaced by another program again and again");
      replaced_pause_ms = std::min(reopened - kReopenTries, kLockRetryMs);
    };
    if (opened.error == DosError::InvalidHandle) {
      replaced_meanwhile();
      RevalidateDirectory(pc);
      continue;
    }
    FileStatus named;
    if (opened.host_error == ELOOP && dos_status(pc, name.c_str(), named).ok() &&
        named.type == FileType::Link)  // it became a link since the probe
      RaiseFileError(err::kPathFileAccessError, name, "Is a symbolic link");
    if (!opened.ok()) {
      // Over-writing stands for the file's creation.
      if (!append) opened.error = dos_error_of_errno(opened.host_error, DosCall::Create);
      RaiseFileFailure(name, opened, mode);  // the system's own words kept
    }
    OpenFile candidate(pc, opened);
    DosResult failed;
    LockTaken lock = TakeLock(pc, candidate.handle, &failed);
    if (lock == LockTaken::Failed && failed.error == DosError::InvalidHandle) {
      replaced_meanwhile();
      RevalidateDirectory(pc);
      continue;
    }
    if (lock == LockTaken::Failed) RaiseFileFailure(name, failed, mode);
    if (lock != LockTaken::Busy) {
      DosResult status = dos_handle_status(pc, candidate.handle, file.status);
      DosResult looked = status.ok() ? NamedFile(pc, name, by_opening, named) : DosResult(status);
      if (status.error != DosError::InvalidHandle) Check(name, status, mode);
      if (status.ok()) CheckWritable(name, file.status);
      if (looked.ok() && SameFile(named, file.status)) {
        file.handle = candidate.release();  // the caller's now
        return done(file);
      }
      if (!looked.ok() && looked.error != DosError::FileNotFound &&
          looked.error != DosError::InvalidHandle)
        RaiseFileFailure(name, looked, mode);
      replaced_meanwhile();
      continue;
    }
    Check(name, candidate.close(), mode);
    uint64_t waited_ms = (pc.host.now_ns() - start_ns) / 1'000'000;
    if (waited_ms >= uint64_t(kLockWaitMs))
      RaiseFileError(err::kPermissionDenied, name, "Locked by another program");
    if (!told && waited_ms >= uint64_t(kLockNoticeMs) && wait) {
      wait(name, true);
      told = true;
    }
    pc.host.pause_ms(pc, pause_ms);
    pause_ms = std::min(2 * pause_ms, kLockRetryMs);
  }
}

namespace {

// What the name holds now: nothing (nullopt) or a file that may be written.
std::optional<FileStatus> Existing(Pc& pc, const std::string& name) {
  FileStatus status;
  DosResult looked = dos_status(pc, name.c_str(), status);
  if (looked.error == DosError::FileNotFound) return std::nullopt;
  if (!looked.ok())
    RaiseFileFailure(name,
                     {0, dos_error_of_errno(looked.host_error, DosCall::Create), looked.host_error},
                     FileMode::OutputMode);
  CheckWritable(name, status);
  return status;
}

}  // namespace

FileOutcome InspectFile(Pc& pc, const std::string& name, FileMode mode) {
  if (!Existing(pc, name)) return FileOutcome::Created;
  return mode == FileMode::AppendMode ? FileOutcome::Appended : FileOutcome::Replaced;
}
