#include "screen/files.h"

#include <algorithm>
#include <cstring>

#include "pc/pc.h"
#include "screen/console.h"
#include "screen/errors.h"

namespace {

constexpr size_t kNameBuffer = 80;      // FileExists: 79 bytes of the name and a NUL
constexpr long long kMarkSearch = 128;  // the end-of-file mark is looked for this far back
constexpr uint8_t kEndOfFileMark = 0x1A;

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

void Check(MessageFile& f, const DosResult& r) {
  if (!r.ok()) RaiseFileFailure(f.name, r, f.mode);
}

void Flush(MessageFile& f) {
  if (f.used == 0) return;
  DosResult r = dos_write(f.pc, f.handle, f.buffer.data(), f.used);
  Check(f, r);
  if (size_t(r.value) < f.used) RaiseFileError(err::kDiskFull, f.name, Reason(ENOSPC));
  f.used = 0;
}

void Put(MessageFile& f, const char* data, size_t count) {
  while (count > 0) {
    size_t n = std::min(count, f.buffer.size() - f.used);
    std::copy_n(reinterpret_cast<const uint8_t*>(data), n, f.buffer.data() + f.used);
    f.used += n;
    data += n;
    count -= n;
    if (f.used == f.buffer.size()) Flush(f);
  }
}

// Appending: the first end-of-file mark among the last 128 bytes, or the end.
long long AppendPosition(MessageFile& f) {
  DosResult end = dos_seek(f.pc, f.handle, 0, DosSeek::End);
  Check(f, end);
  long long length = end.value;
  if (length == 0) return 0;
  long long from = std::max(length - kMarkSearch, 0LL);
  Check(f, dos_seek(f.pc, f.handle, from, DosSeek::Start));
  std::array<uint8_t, kMarkSearch> tail{};
  DosResult got = dos_read(f.pc, f.handle, tail.data(), size_t(length - from));
  Check(f, got);
  for (long long i = 0; i < got.value; ++i)
    if (tail[size_t(i)] == kEndOfFileMark) return from + i;
  return length;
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
  if (!e.reason.empty())
    line += e.reason + " (" + e.message() + ")";
  else
    line += e.message();
  return line;
}

MessageFile::MessageFile(Console& c) : pc(c.pc) {}

MessageFile::~MessageFile() {
  if (handle >= 0) dos_close(pc, handle);
}

void Open(MessageFile& f, const std::string& name, FileMode mode) {
  f.name = name;
  f.mode = mode;
  f.used = 0;
  DosResult r = mode == FileMode::OutputMode ? dos_create(f.pc, name.c_str())
                                             : dos_open(f.pc, name.c_str(), DosAccess::ReadWrite);
  if (mode == FileMode::AppendMode && r.error == DosError::FileNotFound)
    r = dos_create(f.pc, name.c_str());
  Check(f, r);
  f.handle = int(r.value);
  if (mode == FileMode::AppendMode)
    Check(f, dos_seek(f.pc, f.handle, AppendPosition(f), DosSeek::Start));
}

void WriteLine(MessageFile& f, const std::string& text) {
  Put(f, text.data(), text.size());
  Put(f, "\r\n", 2);
}

void Close(MessageFile& f) {
  Flush(f);
  int handle = f.handle;
  f.handle = -1;
  Check(f, dos_close(f.pc, handle));
}
