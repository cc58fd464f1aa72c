#include "app/message_files.h"

#include <algorithm>

#include "app/app_state.h"
#include "app/blank_rows.h"
#include "app/workflow.h"
#include "pc/pc.h"
#include "screen/errors.h"
#include "screen/text.h"

namespace {

constexpr size_t kNameBuffer = 80;       // FileExists: 79 bytes of the name and a NUL
constexpr long long kMarkSearch = 128;   // the end-of-file mark is looked for this far back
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

void Check(const DosResult& r, FileMode mode) {
  if (!r.ok()) RaiseError(FileErrorNumber(r.error, mode));
}

void Flush(MessageFile& f) {
  if (f.used == 0) return;
  DosResult r = dos_write(f.pc, f.handle, f.buffer.data(), f.used);
  Check(r, f.mode);
  if (size_t(r.value) < f.used) RaiseError(err::kDiskFull);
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
  Check(end, f.mode);
  long long length = end.value;
  if (length == 0) return 0;
  long long from = std::max(length - kMarkSearch, 0LL);
  Check(dos_seek(f.pc, f.handle, from, DosSeek::Start), f.mode);
  std::array<uint8_t, kMarkSearch> tail{};
  DosResult got = dos_read(f.pc, f.handle, tail.data(), size_t(length - from));
  Check(got, f.mode);
  for (long long i = 0; i < got.value; ++i)
    if (tail[size_t(i)] == kEndOfFileMark) return from + i;
  return length;
}

void WriteOneFile(App& app, const std::string& name, FileChoice choice) {
  Console& c = app.console;
  MessageFile file(c);
  Open(file, name, choice.mode);
  MessageRecord record = MakeMessageRecord(choice.form, DateText(c), app.state.MessageText);
  for (const std::string& line : record.lines) WriteLine(file, line);
  Close(file);
}

}  // namespace

MessageRecord MakeMessageRecord(RecordForm form, const std::string& date,
                                const std::string& message) {
  MessageRecord r;
  if (form == RecordForm::Append) r.lines.push_back(kSeparatorLine);
  r.lines.push_back(date);
  r.lines.push_back(message);
  r.lines.push_back(kSeparatorLine);
  r.lines.push_back(kSeparatorLine);
  return r;
}

std::string MessageFileName(int n) { return std::to_string(n) + ".bbs"; }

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
  if (attributes.ok() &&
      !(attributes.value & (kDosAttributeDirectory | kDosAttributeDevice)))
    result = -1;
}

FileChoice ChooseFile(const std::string& write_mode, bool exists) {
  if (exists && IsAppendAnswer(write_mode))
    return {FileMode::AppendMode, RecordForm::Append};
  return {FileMode::OutputMode, RecordForm::New};
}

int FileErrorNumber(DosError error, FileMode mode) {
  if (error == DosError::TooManyOpenFiles)
    return mode == FileMode::AppendMode ? err::kPathFileAccessError : err::kTooManyFiles;
  for (const ErrorNumber& e : kErrorNumbers)
    if (e.error == error) return e.number;
  return err::kDeviceIoError;
}

MessageFile::MessageFile(Console& c) : pc(c.pc) {}

MessageFile::~MessageFile() {
  if (handle >= 0) dos_close(pc, handle);
}

void Open(MessageFile& f, const std::string& name, FileMode mode) {
  f.mode = mode;
  f.used = 0;
  DosResult r = mode == FileMode::OutputMode ? dos_create(f.pc, name.c_str())
                                             : dos_open(f.pc, name.c_str(), DosAccess::ReadWrite);
  if (mode == FileMode::AppendMode && r.error == DosError::FileNotFound)
    r = dos_create(f.pc, name.c_str());
  Check(r, mode);
  f.handle = int(r.value);
  if (mode == FileMode::AppendMode)
    Check(dos_seek(f.pc, f.handle, AppendPosition(f), DosSeek::Start), mode);
}

void WriteLine(MessageFile& f, const std::string& text) {
  Put(f, text.data(), text.size());
  Put(f, "\r\n", 2);
}

void Close(MessageFile& f) {
  Flush(f);
  int handle = f.handle;
  f.handle = -1;
  Check(dos_close(f.pc, handle), f.mode);
}

// F4: one record into each of the files 1.bbs up to the number of users,
// each announced on row 10 before it is opened, with a poll point after each
// closed file.
void WriteMessageFiles(App& app) {
  Console& c = app.console;
  PollEvents(c);
  Locate(c, 8, 20);
  PrintLine(c, "Creating and/or updating <x>.bbs message files....");
  const int16_t limit = app.state.UserCount;
  for (int n = 1; n <= limit; ++n) {
    std::string name = MessageFileName(n);
    int16_t exists = 0;
    // Only an append answer looks at the probe's answer (and nothing can
    // change the answer before the file is opened): without one, every file
    // is created or emptied alike, and the probe is spared.
    if (IsAppendAnswer(app.state.WriteMode)) FileExists(c, name, exists);
    Locate(c, 10, 20);
    PrintText(c, "File ");
    PrintText(c, name);
    PrintLine(c, " is ready!");
    WriteOneFile(app, name, ChooseFile(app.state.WriteMode, exists != 0));
    PollEvents(c);
  }
  SetColor(c, 1, 1);
  PrintBlanks(c, 8, 20, 55);
  PrintBlanks(c, 10, 20, 30);
  SetColor(c, 7, 1);
}
