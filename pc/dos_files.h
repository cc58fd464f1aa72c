// The DOS file services on the files of the host's directory: open, create,
// read and write (also at a position), seek, truncate, close, the attribute and status queries,
// rename, delete, and the commit of everything written to the disk. They reach the file system only
// through the host's file calls (pc/file_calls.h), which tests replace to make any call fail with
// the error they choose.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pc/file_calls.h"

struct Pc;

// DOS error codes, as the services return them.
enum class DosError : uint8_t {
  None = 0x00,
  InvalidFunction = 0x01,  // the service is not there: a lock where none are kept
  FileNotFound = 0x02,
  PathNotFound = 0x03,
  TooManyOpenFiles = 0x04,
  AccessDenied = 0x05,
  InvalidHandle = 0x06,
  WriteProtected = 0x13,
  DriveNotReady = 0x15,
  DataError = 0x17,  // the medium cannot be read
  WriteFault = 0x1D,
  GeneralFailure = 0x1F,
  SharingViolation = 0x20,
  LockViolation = 0x21,
  DiskFull = 0x27,       // no room left for the data
  DirectoryFull = 0x52,  // no room for a new directory entry
};

// Which call of the services an error came from; the same errno means
// different things in an open, a read and a write.
enum class DosCall { Open, Create, Read, Write, Truncate, Close, Attributes, Commit };

DosError dos_error_of_errno(int error_number, DosCall call);

enum class DosAccess { Read, Write, ReadWrite };

constexpr uint16_t kDosAttributeReadOnly = 0x01;
constexpr uint16_t kDosAttributeDirectory = 0x10;
constexpr uint16_t kDosAttributeDevice = 0x40;  // anything but a file or a directory

struct DosResult {
  long long value = 0;  // handle, byte count, position or attributes
  DosError error = DosError::None;
  int host_error = 0;  // the host's error number (errno) behind `error`
  std::string reason;  // the host's own words for it; empty: the C library's
  DosResult(long long value = 0, DosError error = DosError::None, int host_error = 0)
      : value(value), error(error), host_error(host_error) {}
  bool ok() const { return error == DosError::None; }
};

// Opens an existing file (sharing: deny none; the host knows no sharing
// modes). A directory is no file: access denied. `name` ends in a NUL byte.
DosResult dos_open(Pc& pc, const char* name, DosAccess access);
// The same without asking what was opened: a directory opens for reading.
DosResult dos_open_any(Pc& pc, const char* name, DosAccess access);
// Opens an existing file for reading and writing, every write going to the
// end the file has then (dos_set_append turns that off and on again).
DosResult dos_open_append(Pc& pc, const char* name);
// Creates a file that must not exist yet, with these permission bits;
// opened for writing (or reading and writing).
DosResult dos_create_new(Pc& pc, const char* name, unsigned permissions,
                         DosAccess access = DosAccess::Write);
// Reads and writes at a position: a file has no position of its own.
// A write's value below `count` without an error means the disk is full.
DosResult dos_read_at(Pc& pc, int handle, uint8_t* data, size_t count, long long offset);
DosResult dos_write_at(Pc& pc, int handle, const uint8_t* data, size_t count, long long offset);
// Sets the file's length.
DosResult dos_set_length(Pc& pc, int handle, long long length);
DosResult dos_close(Pc& pc, int handle);
// Takes the write lock of an open file (every kind the system knows) without
// waiting: a lock violation when another program holds one (or the call
// was interrupted: to be tried again), an invalid function where the file
// system keeps no locks. Closing the handle lets it go.
DosResult dos_lock(Pc& pc, int handle);
// Lets go the handle's lock and keeps the file open; an invalid function
// where the system lets a lock go only with the handle.
DosResult dos_unlock(Pc& pc, int handle);
// Who runs the program, as a text owner_state judges: 1 still running,
// 0 ended, -1 cannot be told.
std::string dos_owner(Pc& pc);
int dos_owner_state(Pc& pc, const std::string& owner);
// Whether the writes on an open file go to its end.
DosResult dos_set_append(Pc& pc, int handle, bool append);
// Room on the disk for the file to grow to `length` bytes; a full disk when
// there is none. Does nothing where the host cannot reserve room.
DosResult dos_reserve(Pc& pc, int handle, long long length);
// The attributes of what the name names.
DosResult dos_attributes(Pc& pc, const char* name);
// What the name itself is, or what an open handle is.
DosResult dos_status(Pc& pc, const char* name, FileStatus& status);
DosResult dos_handle_status(Pc& pc, int handle, FileStatus& status);
// Gives an open file these permission bits, or this owner and group.
DosResult dos_set_permissions(Pc& pc, int handle, unsigned permissions);
DosResult dos_set_owner(Pc& pc, int handle, long long owner, long long group);
// Renames `from` over `to`, replacing it in one step.
DosResult dos_rename(Pc& pc, const char* from, const char* to);
// Whether a rename replaces a file that is still open (on Windows it does
// not, so the file's own handle goes first).
bool dos_renames_over_open_files(Pc& pc);
DosResult dos_delete(Pc& pc, const char* name);
// The names in the directory.
DosResult dos_list(Pc& pc, std::vector<std::string>& names);
// The extended attributes of what a name is; none where the host knows none.
DosResult dos_extended_attributes(Pc& pc, const char* name, FileAttributes& attributes);
// Gives an open file exactly these extended attributes.
DosResult dos_set_extended_attributes(Pc& pc, int handle, const FileAttributes& attributes);
// Whether the directory takes new files but lets none be renamed or removed.
bool dos_append_only_directory(Pc& pc);
// The kind of the directory's file system ("ext4", "nfs", ...), "" unknown.
std::string dos_file_system(Pc& pc);
// Has the directory's names looked up afresh (from a network file system's
// server, not its client's cache).
void dos_refresh_directory(Pc& pc);
// The options the directory's file system is mounted with, "" unknown.
std::string dos_mount_options(Pc& pc);
// The directory's full name, or "." where the host cannot tell it.
std::string dos_directory_name(Pc& pc);
// A number nobody can foresee.
unsigned long long dos_random(Pc& pc);
// Puts what was written to the disk holding `name` on the disk itself.
DosResult dos_commit(Pc& pc, const char* name);
// Puts the contents of these open files and the directory's names on the
// disk (only they: no other program's data is flushed with them).
DosResult dos_flush(Pc& pc, const std::vector<int>& handles);
// How many files may be open at once; 0 where the host sets no limit.
long long dos_open_limit(Pc& pc);
// The ids a new file is owned by.
long long dos_user(Pc& pc);
long long dos_group(Pc& pc);
