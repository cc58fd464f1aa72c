// Run-time errors: a number, its message and the place that raised it. They
// unwind to the top level, which shows the fatal report and ends the program.
#pragma once
#include <cstdint>
#include <string>

namespace err {
constexpr int kIllegalFunctionCall = 5;
constexpr int kOverflow = 6;
constexpr int kTypeMismatch = 13;
constexpr int kOutOfStringSpace = 14;
constexpr int kDeviceFault = 25;
constexpr int kDeviceIoError = 57;
constexpr int kDiskFull = 61;
constexpr int kTooManyFiles = 67;
constexpr int kPermissionDenied = 70;
constexpr int kDiskNotReady = 71;
constexpr int kDiskMediaError = 72;
constexpr int kPathFileAccessError = 75;
constexpr int kPathNotFound = 76;
constexpr int kOutOfStackSpace = -1;  // has a message but no number
}  // namespace err

// The message of a run-time error number ("Disk full" for 61).
std::string ErrorMessage(int number);

struct RunTimeError {
  int number = 0;
  uint16_t segment = 0;  // the address shown in the report
  uint16_t offset = 0;
  bool is_break = false;  // "*Break*" already printed; only the ending is left
  // A file error's file and the system's reason ("Is a directory"); empty
  // for other errors.
  std::string file;
  std::string reason;
  // When it stopped a run over the message files: which of them have the
  // message and which do not ("1.bbs has the message; 2.bbs to 7.bbs do
  // not"); empty otherwise.
  std::string files_written;

  std::string message() const { return is_break ? "*Break*" : ErrorMessage(number); }
  // What the program's exit status says about it.
  int exit_status() const {
    if (is_break) return 130;
    return number == err::kOutOfStackSpace ? 1 : number;
  }
};

// "2.bbs: Is a directory (Path/File access error)": an error as one line,
// with its file and the system's reason when it has them, for standard
// error.
std::string FileErrorLine(const RunTimeError& e);

// Raises run-time error `number`; the report's address names the caller's
// file and line (taken where it calls, as a source location would be; the
// builtins also build with compilers whose library lacks one).
[[noreturn]] void RaiseError(int number, const char* caller_file = __builtin_FILE(),
                             unsigned caller_line = __builtin_LINE());
// The same for a file that failed, with the system's reason.
[[noreturn]] void RaiseFileError(int number, const std::string& file, const std::string& reason,
                                 const char* caller_file = __builtin_FILE(),
                                 unsigned caller_line = __builtin_LINE());
