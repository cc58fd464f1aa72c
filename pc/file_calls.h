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
#include <string>
#include <utility>
#include <vector>

enum class FileAccess { Read, Write, ReadWrite };

struct FileOpen {
  FileAccess access = FileAccess::Read;
  bool create = false;          // make the file when it is not there
  bool exclusive = false;       // with create: fail when the name is taken
  bool truncate = false;        // empty an existing file
  bool append = false;          // every write goes to the end the file has then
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
  // Which file it is: two names or descriptors with the same device and
  // inode are the same file (0 and 0 where the system cannot tell).
  unsigned long long device = 0;
  unsigned long long inode = 0;
};

// A file's extended attributes, its access list among them: names and
// values, in the order the system lists them.
using FileAttributes = std::vector<std::pair<std::string, std::string>>;

struct FileCalls {
  std::function<int(const char* name, const FileOpen& how)> open;
  // Every read and write names its position; the file's own position is
  // left alone. On a file opened for appending, a write goes to the end
  // whatever the position.
  std::function<long(int fd, void* data, size_t count, long long offset)> read_at;
  std::function<long(int fd, const void* data, size_t count, long long offset)> write_at;
  std::function<int(int fd, long long length)> truncate;
  std::function<int(int fd)> close;
  // Takes the write lock of a file open for writing, without waiting: every
  // kind of lock the system knows (on Linux both the record locks and the
  // whole-file locks), so that another program that takes either kind
  // keeps out until the file is closed, which lets the lock go. Where a file system honours only
  // some kinds between its machines (a share's byte-range locks), those. -1 with EAGAIN when
  // another program holds one; -1 with ENOLCK where the file system keeps
  // no locks at all (then nothing excludes anyone).
  std::function<int(int fd)> lock;
  // Lets go the locks `lock` took; the file stays open. May be left empty
  // where a file's locks go only with its close.
  std::function<int(int fd)> unlock;
  // Whether the writes on an open file go to its end.
  std::function<int(int fd, bool append)> set_append;
  // Makes sure the disk holds room for the file to be `length` bytes long,
  // without changing what it reads; -1 with ENOSPC when it has not. May be
  // left empty, or answer 0, where the system cannot reserve room.
  std::function<int(int fd, long long length)> reserve;
  // The status of what the name itself is (a link is a link).
  std::function<int(const char* name, FileStatus* status)> status;
  std::function<int(int fd, FileStatus* status)> status_of;
  std::function<int(int fd, unsigned permissions)> set_permissions;
  std::function<int(int fd, long long owner, long long group)> set_owner;
  // Renames over an existing file in one step.
  std::function<int(const char* from, const char* to)> rename;
  // Whether rename replaces a file that is open (POSIX systems do; Windows
  // refuses while any handle to it is open, the program's own too).
  bool renames_over_open_files = true;
  std::function<int(const char* name)> remove;
  // The names in the directory (without "." and "..").
  std::function<int(std::vector<std::string>* names)> list;
  // The extended attributes of what the name itself is; an empty list on a
  // file system without them.
  std::function<int(const char* name, FileAttributes* attributes)> attributes;
  // Gives an open file exactly these extended attributes: the others go.
  std::function<int(int fd, const FileAttributes& attributes)> set_attributes;
  // A number nobody can foresee, for names nobody can take first.
  std::function<unsigned long long()> random;
  // Puts everything written to the file system holding `name` on its disk.
  std::function<int(const char* name)> sync;
  // One point after which these open files' contents and lengths, and the
  // directory's names (made, renamed, removed), survive a power cut; no
  // other program's data is flushed with them. The files may be flushed
  // side by side, so that the file system folds their flushes into one
  // commit. 0, or -1 with the first failure's error number. May be left
  // empty: then `sync` of the directory stands for it.
  std::function<int(const std::vector<int>& fds)> flush;
  // Whether the directory takes new files but lets none be renamed or
  // removed (Linux's append-only attribute); may be left empty (never).
  std::function<bool()> append_only_directory;
  // The kind of file system that holds the directory, by its usual name
  // ("ext4", "xfs", "btrfs", "f2fs", "vfat", "exfat", "nfs", "cifs",
  // "tmpfs", ...), or "" where the host cannot tell; may be left empty.
  std::function<std::string()> file_system;
  // Has the file system ask for the directory afresh, so that its names
  // are looked up again (a network client whose cache lags behind another
  // machine's rename asks its server); may be left empty.
  std::function<void()> refresh_directory;
  // The options the directory's file system is mounted with, as the system
  // lists them ("rw,nobrl,..."); may be left empty.
  std::function<std::string()> mount_options;
  // The directory's full name, for reports; may be left empty.
  std::function<std::string()> directory;
  // Who runs: this process on this machine since its start, as a text
  // that owner_state can judge later, on this machine or another; may be
  // left empty.
  std::function<std::string()> owner;
  // Whether the process an owner text names still runs: 1 it does, 0 it
  // has ended (or the machine was started again since), -1 cannot be told
  // from here (another machine's). May be left empty: -1.
  std::function<int(const std::string& owner)> owner_state;
  // The user and group ids new files get (on a system without them, 0 and
  // a set_owner that does nothing).
  std::function<long long()> user;
  std::function<long long()> group;
  // The permission bits a new file does not get (the process's mask); may
  // be left empty, and then every replaced file's bits are set anew.
  std::function<unsigned()> creation_mask;
  // How many files the program may have open at once (the descriptor
  // limit); may be left empty where there is no such limit to speak of.
  std::function<long long()> open_limit;
  // The system's own words for an error number where they are not the C
  // library's; may be left empty, and then an empty answer is the same.
  std::function<std::string(int error_number)> error_text;
};
