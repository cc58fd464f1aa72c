#include "screen/files.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

#include "pc/pc.h"
#include "screen/console.h"
#include "screen/errors.h"

namespace {

constexpr size_t kNameBuffer = 80;      // FileExists: 79 bytes of the name and a NUL
constexpr long long kMarkSearch = 128;  // the end-of-file mark is looked for this far back
constexpr uint8_t kEndOfFileMark = 0x1A;
constexpr unsigned kWriteBits = 0222;
constexpr unsigned kNewFilePermissions = 0666;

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

// A handle that is closed on every way out; close() reports how closing
// went.
struct OpenFile {
  Pc& pc;
  int handle = -1;
  OpenFile(Pc& p, const DosResult& opened) : pc(p), handle(int(opened.value)) {}
  ~OpenFile() {
    if (handle >= 0) dos_close(pc, handle);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  DosResult close() {
    int h = handle;
    handle = -1;
    return dos_close(pc, h);
  }
};

// The new file beside the old one, removed on every way out unless it was
// renamed over the old one.
struct Replacement {
  Pc& pc;
  std::string name;
  bool made = false;
  ~Replacement() {
    if (made) dos_delete(pc, name.c_str());
  }
};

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

// Writes into a new file and renames it over `name`; nullopt when that
// cannot keep what the old file was, and nothing is changed.
std::optional<FileOutcome> WriteReplacement(Pc& pc, const std::string& name,
                                            const std::optional<FileStatus>& old,
                                            const std::string& bytes) {
  const FileMode mode = FileMode::OutputMode;
  Replacement replacement{pc, ReplacementName(name)};
  const char* temporary = replacement.name.c_str();
  unsigned permissions = old ? old->permissions : kNewFilePermissions;
  DosResult made = dos_create_new(pc, temporary, permissions);
  if (!made.ok() && made.host_error == EEXIST) {  // left by a run that was killed
    dos_delete(pc, temporary);
    made = dos_create_new(pc, temporary, permissions);
  }
  if (!made.ok()) {
    if (old) return std::nullopt;  // the directory takes no new file
    RaiseFileFailure(name, made, mode);
  }
  replacement.made = true;
  OpenFile file(pc, made);
  if (old) {
    bool same_owner = old->owner == dos_user(pc) && old->group == dos_group(pc);
    if (!same_owner && !dos_set_owner(pc, file.handle, old->owner, old->group).ok())
      return std::nullopt;
    // The new file has the old bits unless the mask took some away, or
    // the system would not give some of the special ones at creation.
    std::optional<unsigned> mask = dos_creation_mask(pc);
    bool same_bits = mask && (old->permissions & *mask) == 0 && (old->permissions & 07000) == 0;
    if (!same_bits && !dos_set_permissions(pc, file.handle, old->permissions).ok())
      return std::nullopt;
  }
  DosResult written = dos_write_at(pc, file.handle, reinterpret_cast<const uint8_t*>(bytes.data()),
                                   bytes.size(), 0);
  if (!WroteAll(written, bytes)) RaiseWriteFailure(name, written, mode);
  Check(name, file.close(), mode);
  Check(name, dos_rename(pc, temporary, name.c_str()), mode);
  replacement.made = false;
  return old ? FileOutcome::Replaced : FileOutcome::Created;
}

// The old way, for a file that a replacement would not keep: emptied and
// written in one write, emptied again on failure.
FileOutcome WriteInPlace(Pc& pc, const std::string& name, const std::string& bytes) {
  const FileMode mode = FileMode::OutputMode;
  DosResult opened = dos_create(pc, name.c_str());
  Check(name, opened, mode);
  OpenFile file(pc, opened);
  FileStatus status;
  Check(name, dos_handle_status(pc, file.handle, status), mode);
  CheckWritable(name, status);
  DosResult written = dos_write_at(pc, file.handle, reinterpret_cast<const uint8_t*>(bytes.data()),
                                   bytes.size(), 0);
  if (!WroteAll(written, bytes)) {
    dos_set_length(pc, file.handle, 0);
    RaiseWriteFailure(name, written, mode);
  }
  Check(name, file.close(), mode);
  return FileOutcome::Replaced;
}

}  // namespace

void FileExists(Console& c, const std::string& name, int16_t& result) {
  result = 0;
  if (name.empty()) return;
  std::array<char, kNameBuffer> buffer{};
  size_t length = std::min(name.find('\0'), kNameBuffer - 1);
  std::copy_n(name.data(), std::min(length, name.size()), buffer.data());
  DosResult opened = dos_open(c.pc, buffer.data(), DosAccess::Read);
  if (opened.ok()) {
    dos_close(c.pc, int(opened.value));
    result = -1;
    return;
  }
  if (opened.error == DosError::FileNotFound || opened.error == DosError::PathNotFound) return;
  // There but not readable: a file all the same, so that appending to it
  // fails instead of emptying it. A directory is not a file.
  DosResult attributes = dos_attributes(c.pc, buffer.data());
  if (attributes.ok() && !(attributes.value & (kDosAttributeDirectory | kDosAttributeDevice)))
    result = -1;
}

Probed ProbeFile(Console& c, const std::string& name) {
  DosResult opened = dos_open_any(c.pc, name.c_str(), DosAccess::Read);
  if (opened.ok()) {
    dos_close(c.pc, int(opened.value));
    return Probed::File;
  }
  if (opened.error == DosError::FileNotFound || opened.error == DosError::PathNotFound)
    return Probed::Missing;
  DosResult attributes = dos_attributes(c.pc, name.c_str());
  bool file =
      attributes.ok() && !(attributes.value & (kDosAttributeDirectory | kDosAttributeDevice));
  return file ? Probed::File : Probed::NoFile;
}

int FileErrorNumber(DosError error, FileMode mode) {
  if (error == DosError::TooManyOpenFiles)
    return mode == FileMode::AppendMode ? err::kPathFileAccessError : err::kTooManyFiles;
  for (const ErrorNumber& e : kErrorNumbers)
    if (e.error == error) return e.number;
  return err::kDeviceIoError;
}

void RaiseFileFailure(const std::string& name, const DosResult& failed, FileMode mode) {
  RaiseFileError(FileErrorNumber(failed.error, mode), name, Reason(failed.host_error));
}

std::string FileErrorLine(const RunTimeError& e) {
  std::string line = e.file.empty() ? "" : e.file + ": ";
  if (!e.reason.empty()) return line + e.reason + " (" + e.message() + ")";
  return line + e.message();
}

std::string ReplacementName(const std::string& name) { return name + ".quorvex-new"; }

FileOutcome AppendToFile(Console& c, const std::string& name, const std::string& bytes) {
  Pc& pc = c.pc;
  const FileMode mode = FileMode::AppendMode;
  DosResult opened = dos_open_any(pc, name.c_str(), DosAccess::ReadWrite);
  if (opened.error == DosError::FileNotFound) return ReplaceFile(c, name, bytes, true);
  if (opened.host_error == ELOOP)  // it became a link since the probe
    RaiseFileError(err::kPathFileAccessError, name, "Is a symbolic link");
  Check(name, opened, mode);
  OpenFile file(pc, opened);
  FileStatus status;
  Check(name, dos_handle_status(pc, file.handle, status), mode);
  CheckWritable(name, status);
  // The position: the first end-of-file mark among the last 128 bytes, or
  // the end. The bytes from there on are kept to be put back on failure.
  const long long length = status.size;
  const long long from = std::max(length - kMarkSearch, 0LL);
  std::array<uint8_t, kMarkSearch> tail;
  long long tail_length = 0;
  if (length > 0) {
    DosResult got = dos_read_at(pc, file.handle, tail.data(), size_t(length - from), from);
    Check(name, got, mode);
    tail_length = got.value;
  }
  const void* mark = std::memchr(tail.data(), kEndOfFileMark, size_t(tail_length));
  long long position = mark ? from + (static_cast<const uint8_t*>(mark) - tail.data()) : length;
  DosResult written = dos_write_at(pc, file.handle, reinterpret_cast<const uint8_t*>(bytes.data()),
                                   bytes.size(), position);
  if (!WroteAll(written, bytes)) {
    // Exactly as before: the old bytes behind the position, the old length.
    long long kept = from + tail_length - position;
    if (kept > 0)
      dos_write_at(pc, file.handle, tail.data() + (position - from), size_t(kept), position);
    dos_set_length(pc, file.handle, length);
    RaiseWriteFailure(name, written, mode);
  }
  Check(name, file.close(), mode);
  return FileOutcome::Appended;
}

FileOutcome ReplaceFile(Console& c, const std::string& name, const std::string& bytes,
                        bool missing) {
  std::optional<FileStatus> old;
  if (!missing) old = Existing(c.pc, name);
  if (!old || old->links == 1) {
    if (std::optional<FileOutcome> done = WriteReplacement(c.pc, name, old, bytes)) return *done;
  }
  return WriteInPlace(c.pc, name, bytes);
}

FileOutcome InspectFile(Console& c, const std::string& name, FileMode mode) {
  if (!Existing(c.pc, name)) return FileOutcome::Created;
  return mode == FileMode::AppendMode ? FileOutcome::Appended : FileOutcome::Replaced;
}

void CommitFiles(Console& c) {
  DosResult r = dos_commit(c.pc, ".");
  if (!r.ok()) RaiseFileError(err::kDeviceIoError, ".", Reason(r.host_error));
}
