#include "files/files.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "errors/errors.h"
#include "files/file_steps.h"
#include "pc/pc.h"

namespace file_steps {

constexpr size_t kNameBuffer = 80;  // FileExists: 79 bytes of the name and a NUL
constexpr uint8_t kEndOfFileMark = 0x1A;
constexpr unsigned kWriteBits = 0222;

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

std::string Reason(int host_error) { return host_error ? std::strerror(host_error) : ""; }

void Check(const std::string& name, const DosResult& r, FileMode mode) {
  if (!r.ok()) RaiseFileFailure(name, r, mode);
}

// A write of `wanted` bytes that failed or wrote fewer: the disk is full
// when no error says otherwise.
[[noreturn]] void RaiseWriteFailure(const std::string& name, const DosResult& r, FileMode mode) {
  if (!r.ok()) RaiseFileFailure(name, r, mode);
  RaiseFileError(err::kDiskFull, name, Reason(r.host_error ? r.host_error : ENOSPC));
}

bool WroteAll(const DosResult& r, const std::string& bytes) {
  return r.ok() && size_t(r.value) == bytes.size();
}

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

constexpr int kLockRetryMs = 50;    // the longest pause between two tries
constexpr int kLockNoticeMs = 200;  // a wait shorter than this goes unannounced
constexpr int kReopenTries = 16;    // the name found to refer to another file each time
const std::string kReplacementMark = ".quorvex-";
constexpr size_t kReplacementLetters = 12;
constexpr char kNameDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr int kHighestUser = 32767;
const std::string kCapability = "security.capability";

bool SameFile(const FileStatus& a, const FileStatus& b) {
  return a.device == b.device && a.inode == b.inode;
}

// A lock that cannot be had now: held by another program, or the call
// interrupted (a FUSE file system may answer so); tried again either way.
bool LockBusy(const DosResult& locked) {
  return locked.error == DosError::LockViolation || locked.host_error == EINTR ||
         locked.host_error == 512;
}

}  // namespace file_steps

using namespace file_steps;

// Opens what the name refers to for writing (`append`: every write to the
// end it has then), takes its write lock and checks that the name still
// refers to the locked file. While another program holds a lock the file
// is closed, and opened and tried again after 1, 2, 4 ... up to 50 ms, for
// up to kLockWaitMs, then the run ends with Permission denied; `wait` hears
// of a wait that lasts long enough to be seen, and of its end. Nothing is
// open during a pause, so that a stop asked for then ends the program
// there. When the name refers to another file by then (a board replaced
// it), the lock goes and the name is opened again. nullopt when nothing is
// at the name (any more).
std::optional<LockedFile> OpenLockedFile(Pc& pc, const std::string& name, bool append,
                                         const FileWait& wait, FileMode mode) {
  const uint64_t start_ns = pc.host.now_ns();
  bool told = false;
  int pause_ms = 1;
  auto done = [&](std::optional<LockedFile> file) {
    if (told) wait(name, false);
    return file;
  };
  for (int reopened = 0;;) {
    LockedFile file;
    DosResult opened = append ? dos_open_append(pc, name.c_str())
                              : dos_open_any(pc, name.c_str(), DosAccess::ReadWrite);
    if (!append && !opened.ok() && opened.error != DosError::FileNotFound) {
      opened = dos_open_any(pc, name.c_str(), DosAccess::Write);
      file.readable = false;
    }
    if (opened.error == DosError::FileNotFound) return done(std::nullopt);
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
    DosResult locked = dos_lock(pc, candidate.handle);
    if (locked.ok()) {
      Check(name, dos_handle_status(pc, candidate.handle, file.status), mode);
      CheckWritable(name, file.status);
      DosResult looked = dos_status(pc, name.c_str(), named);
      if (looked.ok() && SameFile(named, file.status)) {
        file.handle = candidate.handle;
        candidate.handle = -1;  // the caller's now
        return done(file);
      }
      if (!looked.ok() && looked.error != DosError::FileNotFound)
        RaiseFileFailure(name, looked, mode);
      if (++reopened > kReopenTries)
        RaiseFileError(err::kPermissionDenied, name, "Replaced by another program again and again");
      continue;
    }
    if (!LockBusy(locked)) RaiseFileFailure(name, locked, mode);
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

namespace file_steps {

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

bool HasAttribute(const FileAttributes& attributes, const std::string& key) {
  return std::any_of(attributes.begin(), attributes.end(),
                     [&](const auto& a) { return a.first == key; });
}

// Writing into a file drops its set-user/group-ID bits and its file
// capability (the system does so). Before a file is written in place:
// only when what it loses can be given back afterwards.
void CheckPrivilegesKept(Pc& pc, const std::string& name, const FileStatus& status,
                         const FileAttributes& attributes) {
  const bool superuser = dos_user(pc) == 0;
  if (HasAttribute(attributes, kCapability) && !superuser)
    RaiseFileError(err::kPathFileAccessError, name,
                   "Has a file capability that only the superuser can give back");
  if ((status.permissions & 06000) && !superuser && status.owner != dos_user(pc))
    RaiseFileError(err::kPathFileAccessError, name, "Set-user/group-ID file of another user");
}

// After writing in place: the bits and the capability as they were.
void GiveBackPrivileges(Pc& pc, const std::string& name, int handle, const FileStatus& old,
                        const FileAttributes& attributes, FileMode mode) {
  if (old.permissions & 06000) Check(name, dos_set_permissions(pc, handle, old.permissions), mode);
  if (HasAttribute(attributes, kCapability))
    Check(name, dos_set_extended_attributes(pc, handle, attributes), mode);
}

// The extended attributes of a file that is written in place, for its
// privileges; none are needed when it has no name of its own to ask by.
FileAttributes AttributesOf(Pc& pc, const std::string& name, FileMode mode) {
  FileAttributes attributes;
  Check(name, dos_extended_attributes(pc, name.c_str(), attributes), mode);
  return attributes;
}

// A new file under a fresh name beside `name`; a name taken by anyone is
// never used, another is tried.
DosResult CreateReplacement(Pc& pc, const std::string& name, unsigned permissions,
                            std::string& made_name) {
  DosResult made;
  for (int i = 0; i < kNameTries; ++i) {
    made_name = ReplacementName(name, dos_random(pc));
    made = dos_create_new(pc, made_name.c_str(), permissions);
    if (made.ok() || made.host_error != EEXIST) return made;
  }
  return made;
}

// Gives the new file, once written, what the old one had: owner and group
// (a directory with the set-group-ID bit gives its own), mode, extended
// attributes (those the directory gave it that the old one lacked go).
// After the write: writing drops set-ID bits and a file capability. False
// when any of it cannot be given, or did not stay.
bool KeepWhatItWas(Pc& pc, int handle, const FileStatus& old, const FileAttributes& attributes) {
  FileStatus made;
  if (!dos_handle_status(pc, handle, made).ok()) return false;
  bool same_owner = old.owner == made.owner && old.group == made.group &&
                    old.owner == dos_user(pc) && old.group == dos_group(pc);
  if (!same_owner && !dos_set_owner(pc, handle, old.owner, old.group).ok()) return false;
  if (!dos_set_permissions(pc, handle, old.permissions).ok()) return false;
  if (!dos_set_extended_attributes(pc, handle, attributes).ok()) return false;
  if ((old.permissions & 07000) == 0) return true;
  // A system may drop a special bit for a user it does not trust with it.
  FileStatus now;
  return dos_handle_status(pc, handle, now).ok() && now.permissions == old.permissions &&
         now.owner == old.owner && now.group == old.group;
}

// A file made where none was, in a directory that lets nothing be renamed
// or removed: the name itself is created and written (what fails to be
// written stays an empty file, which nothing can remove).
FileOutcome CreateInPlace(Pc& pc, const std::string& name, const std::string& bytes) {
  const FileMode mode = FileMode::OutputMode;
  DosResult made = dos_create_new(pc, name.c_str(), kNewFilePermissions);
  if (!made.ok()) RaiseFileFailure(name, made, mode);
  OpenFile file(pc, made);
  DosResult room = dos_reserve(pc, file.handle, static_cast<long long>(bytes.size()));
  if (!room.ok()) RaiseWriteFailure(name, room, mode);
  DosResult written = dos_write_at(pc, file.handle, reinterpret_cast<const uint8_t*>(bytes.data()),
                                   bytes.size(), 0);
  if (!WroteAll(written, bytes)) {
    dos_set_length(pc, file.handle, 0);
    RaiseWriteFailure(name, written, mode);
  }
  Check(name, file.close(), mode);
  return FileOutcome::Created;
}

AppendPoint FindAppendPoint(Pc& pc, const std::string& name, int handle, long long length) {
  AppendPoint p;
  p.length = length;
  p.from = std::max(length - kMarkSearch, 0LL);
  if (length > 0) {
    DosResult got = dos_read_at(pc, handle, p.tail.data(), size_t(length - p.from), p.from);
    Check(name, got, FileMode::AppendMode);
    p.tail_length = got.value;
  }
  const void* mark = std::memchr(p.tail.data(), kEndOfFileMark, size_t(p.tail_length));
  p.over_mark = mark != nullptr;
  p.position = mark ? p.from + (static_cast<const uint8_t*>(mark) - p.tail.data()) : length;
  return p;
}

// The attributes an append needs to know of: only a file whose privileges
// writing drops has any to give back.
FileAttributes PrivilegeAttributes(Pc& pc, const std::string& name, const FileStatus& status,
                                   FileMode mode) {
  // A capability is kept in an attribute, which only a file that is
  // executable by someone may carry to any effect.
  if ((status.permissions & 0111) == 0) return {};
  return AttributesOf(pc, name, mode);
}

}  // namespace file_steps

void FileExists(Pc& pc, const std::string& name, int16_t& result) {
  result = 0;
  if (name.empty()) return;
  std::array<char, kNameBuffer> buffer{};
  size_t length = std::min(name.find('\0'), kNameBuffer - 1);
  std::copy_n(name.data(), std::min(length, name.size()), buffer.data());
  DosResult opened = dos_open(pc, buffer.data(), DosAccess::Read);
  if (opened.ok()) {
    dos_close(pc, int(opened.value));
    result = -1;
    return;
  }
  if (opened.error == DosError::FileNotFound || opened.error == DosError::PathNotFound) return;
  // There but not readable: a file all the same, so that appending to it
  // fails instead of emptying it. A directory is not a file.
  DosResult attributes = dos_attributes(pc, buffer.data());
  if (attributes.ok() && !(attributes.value & (kDosAttributeDirectory | kDosAttributeDevice)))
    result = -1;
}

Probed ProbeFile(Pc& pc, const std::string& name) {
  DosResult opened = dos_open_any(pc, name.c_str(), DosAccess::Read);
  if (opened.ok()) {
    dos_close(pc, int(opened.value));
    return Probed::File;
  }
  if (opened.error == DosError::FileNotFound || opened.error == DosError::PathNotFound)
    return Probed::NothingThere;
  DosResult attributes = dos_attributes(pc, name.c_str());
  bool file =
      attributes.ok() && !(attributes.value & (kDosAttributeDirectory | kDosAttributeDevice));
  return file ? Probed::File : Probed::SomethingElse;
}

int FileErrorNumber(DosError error, FileMode mode) {
  if (error == DosError::TooManyOpenFiles)
    return mode == FileMode::AppendMode ? err::kPathFileAccessError : err::kTooManyFiles;
  for (const ErrorNumber& e : kErrorNumbers)
    if (e.error == error) return e.number;
  return err::kDeviceIoError;
}

void RaiseFileFailure(const std::string& name, const DosResult& failed, FileMode mode) {
  RaiseFileError(FileErrorNumber(failed.error, mode), name,
                 failed.reason.empty() ? Reason(failed.host_error) : failed.reason);
}

std::string ReplacementName(const std::string& name, unsigned long long number) {
  std::string letters;
  for (int i = 0; i < 12; ++i, number /= 36) letters += kNameDigits[number % 36];
  return name + kReplacementMark + letters;
}

bool IsMessageFileName(const std::string& name) {
  const std::string ending = ".bbs";
  if (name.size() <= ending.size() || name.compare(name.size() - 4, 4, ending) != 0) return false;
  std::string digits = name.substr(0, name.size() - 4);
  return digits.size() <= 5 && digits[0] != '0' &&
         digits.find_first_not_of("0123456789") == std::string::npos &&
         std::stoi(digits) <= kHighestUser;
}

std::string ReplacedName(const std::string& candidate) {
  size_t mark = candidate.rfind(kReplacementMark);
  if (mark == std::string::npos || mark == 0) return "";
  std::string name = candidate.substr(0, mark);
  std::string letters = candidate.substr(mark + kReplacementMark.size());
  if (!IsMessageFileName(name)) return "";
  bool ours = letters.size() == kReplacementLetters &&
              letters.find_first_not_of(kNameDigits) == std::string::npos;
  return ours ? name : "";
}

void RemoveLeftovers(Pc& pc) {
  std::vector<std::string> names;
  if (dos_list(pc, names).ok()) RemoveLeftovers(pc, names);
}

void RemoveLeftovers(Pc& pc, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (ReplacedName(name).empty()) continue;
    FileStatus status;
    if (!dos_status(pc, name.c_str(), status).ok()) continue;
    if (status.type != FileType::Regular || status.owner != dos_user(pc) || status.links != 1)
      continue;
    // A run that still writes it holds its lock: only one whose lock is
    // free at once is a leftover.
    DosResult opened = dos_open_any(pc, name.c_str(), DosAccess::Write);
    if (!opened.ok()) continue;
    OpenFile file(pc, opened);
    FileStatus locked;
    if (dos_lock(pc, file.handle).ok() && dos_handle_status(pc, file.handle, locked).ok() &&
        SameFile(locked, status))
      dos_delete(pc, name.c_str());
  }
}

FileOutcome InspectFile(Pc& pc, const std::string& name, FileMode mode) {
  if (!Existing(pc, name)) return FileOutcome::Created;
  return mode == FileMode::AppendMode ? FileOutcome::Appended : FileOutcome::Replaced;
}

void CommitFiles(Pc& pc) {
  DosResult r = dos_commit(pc, ".");
  if (!r.ok()) RaiseFileError(err::kDeviceIoError, dos_directory_name(pc), Reason(r.host_error));
}
