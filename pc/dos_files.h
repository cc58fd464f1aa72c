// The DOS file services on the files of the host's current directory: open,
// create (which empties an existing file), truncate, seek, read, write,
// close and the attribute query, with handles and DOS error codes. The
// system calls beneath them go through FileCalls, which tests replace to
// make any call fail with the error they choose.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

struct Pc;

// The system calls the services make. Each returns what the POSIX call
// returns and leaves its error in errno; the defaults are the real calls.
struct FileCalls {
  std::function<int(const char* path, int flags, int mode)> open;
  std::function<long(int fd, void* data, size_t count)> read;
  std::function<long(int fd, const void* data, size_t count)> write;
  std::function<long long(int fd, long long offset, int whence)> seek;
  std::function<int(int fd, long long length)> truncate;
  std::function<int(int fd)> close;
  // The file's type and permission bits (st_mode) through `mode`.
  std::function<int(const char* path, unsigned* mode)> stat;
  std::function<int(int fd, unsigned* mode)> fstat;

  FileCalls();  // the real calls
};

// DOS error codes, as the services return them.
enum class DosError : uint8_t {
  None = 0x00,
  FileNotFound = 0x02,
  PathNotFound = 0x03,
  TooManyOpenFiles = 0x04,
  AccessDenied = 0x05,
  InvalidHandle = 0x06,
  WriteProtected = 0x13,
  DriveNotReady = 0x15,
  DataError = 0x17,        // the medium cannot be read
  WriteFault = 0x1D,
  GeneralFailure = 0x1F,
  SharingViolation = 0x20,
  LockViolation = 0x21,
  DiskFull = 0x27,         // no room left for the data
  DirectoryFull = 0x52,    // no room for a new directory entry
};

// Which call of the services an error came from; the same errno means
// different things in an open, a read and a write.
enum class DosCall { Open, Create, Read, Write, Seek, Truncate, Close, Attributes };

DosError DosErrorOfErrno(int error_number, DosCall call);

enum class DosAccess { Read, Write, ReadWrite };
enum class DosSeek { Start, Current, End };

constexpr uint16_t kDosAttributeReadOnly = 0x01;
constexpr uint16_t kDosAttributeDirectory = 0x10;
constexpr uint16_t kDosAttributeDevice = 0x40;  // anything but a file or a directory

struct DosResult {
  long long value = 0;  // handle, byte count, position or attributes
  DosError error = DosError::None;
  bool ok() const { return error == DosError::None; }
};

// Opens an existing file (sharing: deny none; the host knows no sharing
// modes). A directory is no file: access denied. `name` ends in a NUL byte.
DosResult dos_open(Pc& pc, const char* name, DosAccess access);
// Creates a file with normal attributes, or empties an existing one; opened
// for writing.
DosResult dos_create(Pc& pc, const char* name);
DosResult dos_read(Pc& pc, int handle, uint8_t* data, size_t count);
// Writes; a value below `count` without an error means the disk is full.
DosResult dos_write(Pc& pc, int handle, const uint8_t* data, size_t count);
DosResult dos_seek(Pc& pc, int handle, long long offset, DosSeek from);
// Sets the file's length to the current position.
DosResult dos_truncate(Pc& pc, int handle);
DosResult dos_close(Pc& pc, int handle);
// The attributes of what the name names.
DosResult dos_attributes(Pc& pc, const char* name);
