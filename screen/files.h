// The toolkit's files: the probe for an existing file, the run-time error of
// a failed file service, and the one file that is open at a time, written
// through a 512-byte buffer. Every failure raises the run-time error of the
// file errors' table with the file's name and the system's reason.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "pc/dos_files.h"
#include "screen/errors.h"

struct Console;
struct Pc;

enum class FileMode { AppendMode, OutputMode };

// -1 when a file of that name is there, 0 otherwise (nothing, a directory).
// Never creates, changes or keeps open a file, and never fails.
void FileExists(Console& c, const std::string& name, int16_t& result);

// The run-time error number of a failed file service.
int FileErrorNumber(DosError error, FileMode mode);

// Raises the run-time error for a failed service on `name`.
[[noreturn]] void RaiseFileFailure(const std::string& name, const DosResult& failed, FileMode mode);

// "2.bbs: Is a directory (Path/File access error)": a file error as one
// line, for standard error.
std::string FileErrorLine(const RunTimeError& e);

constexpr size_t kMessageFileBuffer = 512;

struct MessageFile {
  explicit MessageFile(Console& c);
  // A file still open here is being left by an error: its handle is closed
  // and what is still in the buffer is dropped.
  ~MessageFile();
  MessageFile(const MessageFile&) = delete;
  MessageFile& operator=(const MessageFile&) = delete;

  Pc& pc;
  std::string name;
  int handle = -1;
  FileMode mode = FileMode::OutputMode;
  std::array<uint8_t, kMessageFileBuffer> buffer{};
  size_t used = 0;
};

void Open(MessageFile& file, const std::string& name, FileMode mode);
void WriteLine(MessageFile& file, const std::string& text);
void Close(MessageFile& file);
