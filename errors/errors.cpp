#include "errors/errors.h"

#include <string_view>

std::string ErrorMessage(int number) {
  // clang-format off
  switch (number) {
    case err::kIllegalFunctionCall: return "Illegal function call";
    case err::kOverflow: return "Overflow";
    case err::kTypeMismatch: return "Type mismatch";
    case err::kOutOfStringSpace: return "Out of string space";
    case err::kDeviceFault: return "Device fault";
    case err::kDeviceIoError: return "Device I/O error";
    case err::kDiskFull: return "Disk full";
    case err::kTooManyFiles: return "Too many files";
    case err::kPermissionDenied: return "Permission denied";
    case err::kDiskNotReady: return "Disk not ready";
    case err::kDiskMediaError: return "Disk-media error";
    case err::kPathFileAccessError: return "Path/File access error";
    case err::kPathNotFound: return "Path not found";
    case err::kOutOfStackSpace: return "Out of stack space";
    default: return "Unprintable error";
  }
  // clang-format on
}

std::string FileErrorLine(const RunTimeError& e) {
  std::string line = e.file.empty() ? "" : e.file + ": ";
  if (!e.reason.empty()) return line + e.reason + " (" + e.message() + ")";
  return line + e.message();
}

namespace {

// The source file by the folder that holds it and its own name
// ("files/files.cpp"): the same whatever folder the sources were checked
// out and built in, whichever separator the system uses, and whether the
// compiler saw the path whole or with the source folder mapped away.
uint32_t SourceFileHash(std::string_view path) {
  size_t name = path.find_last_of("/\\");
  size_t folder = name == std::string_view::npos || name == 0 ? std::string_view::npos
                                                              : path.find_last_of("/\\", name - 1);
  if (folder != std::string_view::npos) path.remove_prefix(folder + 1);
  uint32_t hash = 2166136261u;
  for (char c : path) hash = (hash ^ uint8_t(c == '\\' ? '/' : c)) * 16777619u;
  return hash;
}

RunTimeError ErrorAt(int number, const char* caller_file, unsigned caller_line) {
  // The address: a segment for the source file and an offset for the line,
  // stable from build to build.
  RunTimeError e;
  e.number = number;
  e.segment = uint16_t(0x1000 | (SourceFileHash(caller_file) & 0x0FFF));
  e.offset = uint16_t(caller_line * 4);
  return e;
}

}  // namespace

void RaiseError(int number, const char* caller_file, unsigned caller_line) {
  throw ErrorAt(number, caller_file, caller_line);
}

void RaiseFileError(int number, const std::string& file, const std::string& reason,
                    const char* caller_file, unsigned caller_line) {
  RunTimeError e = ErrorAt(number, caller_file, caller_line);
  e.file = file;
  e.reason = reason;
  throw e;
}
