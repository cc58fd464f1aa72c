// The file calls a host hands the PC: the only way the PC's file services
// reach a file system. Names are relative to the host's directory for
// message files. Every call returns what it says (a descriptor, a byte
// count, 0) or -1 with the host's error number, errno-like (ENOENT,
// EACCES, ENOSPC, ...), in `errno`. A host for another system maps its own
// errors onto those numbers.
//
// Opens never follow a symbolic link as the file itself, never wait (a
// named pipe without a partner) and never make a terminal the controlling
// one.
#pragma once
#include <cstddef>
#include <functional>

enum class FileAccess { Read, Write, ReadWrite };

struct FileOpen {
  FileAccess access = FileAccess::Read;
  bool create = false;          // make the file when it is not there
  bool exclusive = false;       // with create: fail when the name is taken
  bool truncate = false;        // empty an existing file
  unsigned permissions = 0666;  // of a new file, before the host's mask
};

enum class FileType { Regular, Directory, Link, Other };

// What a name or an open file is.
struct FileStatus {
  FileType type = FileType::Regular;
  unsigned permissions = 0;  // the permission bits (07777)
  long long size = 0;
  long long links = 1;  // hard links to the file
  long long owner = 0;  // user and group ids
  long long group = 0;
};

enum class FileSeek { Start, Current, End };

struct FileCalls {
  std::function<int(const char* name, const FileOpen& how)> open;
  std::function<long(int fd, void* data, size_t count)> read;
  std::function<long(int fd, const void* data, size_t count)> write;
  // Read and write at a position, leaving the file's position alone.
  std::function<long(int fd, void* data, size_t count, long long offset)> read_at;
  std::function<long(int fd, const void* data, size_t count, long long offset)> write_at;
  std::function<long long(int fd, long long offset, FileSeek from)> seek;
  std::function<int(int fd, long long length)> truncate;
  std::function<int(int fd)> close;
  // The status of what the name itself is (a link is a link).
  std::function<int(const char* name, FileStatus* status)> status;
  std::function<int(int fd, FileStatus* status)> status_of;
  std::function<int(int fd, unsigned permissions)> set_permissions;
  std::function<int(int fd, long long owner, long long group)> set_owner;
  // Renames over an existing file in one step.
  std::function<int(const char* from, const char* to)> rename;
  std::function<int(const char* name)> remove;
  // Puts everything written to the file system holding `name` on its disk.
  std::function<int(const char* name)> sync;
  // The user and group ids new files get (on a system without them, 0 and
  // a set_owner that does nothing).
  std::function<long long()> user;
  std::function<long long()> group;
  // The permission bits a new file does not get (the process's mask); may
  // be left empty, and then every replaced file's bits are set anew.
  std::function<unsigned()> creation_mask;
};
