// The message files <n>.bbs: their names, the probe for an existing file,
// the two forms of the record one run writes into each, and the one message
// file that is open at a time, written through a 512-byte buffer.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/dos_files.h"

struct Console;
struct Pc;

enum class FileMode { AppendMode, OutputMode };
enum class RecordForm { New, Append };

// 77 hyphens.
inline const std::string kSeparatorLine(77, '-');

// The lines of one record; each is written with CR LF behind it.
struct MessageRecord {
  std::vector<std::string> lines;
};

// New form: date, message, two separators. Append form: a separator first.
MessageRecord MakeMessageRecord(RecordForm form, const std::string& date,
                                const std::string& message);

// "1.bbs", "10.bbs", ...
std::string MessageFileName(int n);

// -1 when a file of that name is there, 0 otherwise (nothing, a directory).
// Never creates, changes or keeps open a file, and never fails.
void FileExists(Console& c, const std::string& name, int16_t& result);

struct FileChoice {
  FileMode mode = FileMode::OutputMode;
  RecordForm form = RecordForm::New;
};

// The decision table: appending only with an answer of "A" or "a" and an
// existing file; otherwise the file is created or emptied.
FileChoice ChooseFile(const std::string& write_mode, bool exists);

// The run-time error number of a failed file service.
int FileErrorNumber(DosError error, FileMode mode);

constexpr size_t kMessageFileBuffer = 512;

struct MessageFile {
  explicit MessageFile(Console& c);
  // A file still open here is being left by an error: its handle is closed
  // and what is still in the buffer is dropped.
  ~MessageFile();
  MessageFile(const MessageFile&) = delete;
  MessageFile& operator=(const MessageFile&) = delete;

  Pc& pc;
  int handle = -1;
  FileMode mode = FileMode::OutputMode;
  std::array<uint8_t, kMessageFileBuffer> buffer{};
  size_t used = 0;
};

// Every failure raises the run-time error of the file errors' table.
void Open(MessageFile& file, const std::string& name, FileMode mode);
void WriteLine(MessageFile& file, const std::string& text);
void Close(MessageFile& file);
