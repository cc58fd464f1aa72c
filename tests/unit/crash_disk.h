// A directory on a disk with a volatile cache, in memory, behind the file
// calls (pc/file_calls.h), and every state a power cut can leave of it.
//
// The disk keeps what is durable and, apart, the operations done since:
// the names made, renamed and removed, and each file's writes and length
// changes. `flush(fds)` makes those files' contents and lengths and every
// name operation of the directory durable, `sync` everything; nothing else
// does (a close does not). A file's permissions, owner and attributes are
// kept at once: a cut never takes them back. Locks are those of one machine
// with one process: a lock belongs to its open file, and another open file
// of the same file is refused it until the first one is closed.
//
// Every call is recorded with what the disk holds after it. From a
// recording, ForEachCutState lists the states a cut after each call can
// leave: the durable state plus the unflushed operations that may have
// reached the disk:
//   - names: on a journaling file system (ext4, XFS, Btrfs, f2fs) a prefix
//     of the name operations, in order; on vfat and exFAT any of them, a
//     rename over a name in two halves that persist apart (the file the
//     name had removed, the name moved);
//   - data: each write in 512-byte sectors, any of which persists; a file's
//     length is the one it had after some prefix of its writes and length
//     changes (a length that grew may persist with zeros where its data
//     did not, one that was cut may not persist at all).
// All prefixes and a seeded, deterministic sample of the subsets.
//
// The disk knows file calls only, nothing of what a program means by them.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "pc/file_calls.h"

namespace crash_disk {

// A file by its number on this disk (its inode, before the mount's offset).
using FileId = int;

// What a file is besides its bytes; kept at once, never cut.
struct FileMeta {
  unsigned permissions = 0644;
  long long owner = 1000;
  long long group = 1000;
  FileAttributes attributes;
};

// The names of the directory and the files' bytes.
struct DirectoryImage {
  std::map<std::string, FileId> names;
  std::map<FileId, std::string> contents;  // a file without an entry holds nothing
  std::map<FileId, FileMeta> meta;
};

enum class OpKind { Create, Rename, Remove, Write, Length };

// One operation not yet on the disk for sure.
struct DiskOp {
  OpKind kind = OpKind::Write;
  int call = 0;          // the number of the call that did it
  std::string name;      // the name (Rename: the old one; Write, Length: the file's then)
  std::string to;        // Rename: the new name
  FileId file = 0;       // the file made, moved, removed or written
  FileId replaced = -1;  // Rename: the file the new name had, -1: none
  long long offset = 0;  // Write
  std::string bytes;     // Write
  long long length = 0;  // Length
};

// What the disk holds for sure, and what was done since.
struct DiskImage {
  DirectoryImage durable;
  std::vector<DiskOp> pending;
  std::map<FileId, FileMeta> meta;  // as it is now
};

// One recorded call.
struct DiskCall {
  int number = 0;        // from 1 on
  std::string text;      // "rename(2.bbs.quorvex-x, 2.bbs) = 0"
  bool changed = false;  // what the disk holds, or will hold, differs from before it
  DiskImage image;       // after the call, when it changed anything
};

struct DiskOptions {
  // What `file_system` answers; "vfat" and "exfat" also make the disk keep
  // its names the FAT way and refuse hard links.
  std::string file_system = "ext4";
  unsigned long long device = 2049;
  long long inode_offset = 1000;  // the inode number a file shows is its id plus this
  bool locks = true;              // false: `lock` answers 0 and keeps nothing (no locks there)
  long long open_limit = 0;       // what `open_limit` answers; 0: none
  unsigned long long seed = 1;    // of `random`
};

bool KeepsNamesTheFatWay(const std::string& file_system);

class CrashDisk {
 public:
  explicit CrashDisk(DiskOptions options);
  // A disk that holds a cut's state, all of it durable (the next mount).
  CrashDisk(DiskOptions options, const DirectoryImage& image);
  CrashDisk(const CrashDisk&) = delete;
  CrashDisk& operator=(const CrashDisk&) = delete;

  // The file calls over this disk (they refer to it: it outlives them).
  FileCalls calls();

  // Before a run, durable and not recorded: a file, another name for one.
  void put(const std::string& name, const std::string& bytes, unsigned permissions = 0644);
  void link(const std::string& existing, const std::string& name);

  // What a program sees now: every name with its file's bytes.
  std::map<std::string, std::string> files() const;
  // The file a name refers to, -1: none.
  FileId file_of(const std::string& name) const;
  int open_count() const { return int(open_.size()); }

  // Told before each call that may change the disk (not again while it
  // runs: the calls it makes go through at once): another program beside
  // the one being recorded.
  std::function<void()> before_call;

  const std::vector<DiskCall>& recording() const { return recording_; }
  void forget_recording() {
    recording_.clear();
    recorded_version_ = version_;
  }
  DiskImage image() const;

 private:
  struct OpenFile {
    FileId file = 0;
    std::string name;
    FileAccess access = FileAccess::Read;
    bool append = false;
    bool locked = false;
  };

  int open(const char* name, const FileOpen& how);
  long read_at(int fd, void* data, size_t count, long long offset);
  long write_at(int fd, const void* data, size_t count, long long offset);
  int truncate(int fd, long long length);
  int close(int fd);
  int lock(int fd);
  int unlock(int fd);
  int status(const char* name, FileStatus* status);
  int status_of(int fd, FileStatus* status);
  int rename(const char* from, const char* to);
  int remove(const char* name);
  int flush(const std::vector<int>& fds);
  int sync();

  OpenFile* Find(int fd);
  void Before();
  std::string Named(int fd);  // " 2.bbs" for a descriptor of 2.bbs
  FileStatus StatusOf(FileId file) const;
  void Push(DiskOp op);
  void MakeDurable(FileId file);
  void NamesDurable();
  // Records the call after it ran.
  template <typename R>
  R Recorded(std::string text, R result);

  DiskOptions options_;
  DirectoryImage durable_;
  std::vector<DiskOp> pending_;
  std::map<std::string, FileId> names_;  // as a program sees them
  std::map<FileId, std::string> data_;   // as a program sees it
  std::map<FileId, FileMeta> meta_;
  std::map<int, OpenFile> open_;
  FileId next_file_ = 1;
  int next_fd_ = 3;
  unsigned long long random_ = 0;
  uint64_t version_ = 0;  // counts changes; a call that leaves it is no cut point of its own
  uint64_t recorded_version_ = 0;  // at the last recorded call
  std::vector<DiskCall> recording_;
  bool in_before_ = false;
};

// One state a cut can leave, and what was cut where.
struct CutState {
  std::string
      name;  // "call 37 rename(...) = 0 | names 1 of 2 | 2.bbs: sectors 0 of 0-1, length 856"
  DirectoryImage image;
};

struct CutOptions {
  bool fat_names = false;  // names kept the FAT way (KeepsNamesTheFatWay)
  int samples = 8;         // random subsets per cut point, on top of the prefixes
  unsigned long long seed = 7;
  int first_call = 1;  // cut points from this call number on
  // The states seen already (also by other listings): each is offered once.
  std::set<uint64_t>* seen = nullptr;
};

// What a program saw: the durable state and every operation since (the
// state a kill leaves, or a cut after the cache was written back).
DirectoryImage Everything(const DiskImage& image);

// Calls `visit` with every distinct state a cut after each recorded call
// that changed the disk can leave (and with the state before the first
// call, when the listing starts there), until it answers false. Deterministic for the same
// recording.
void ForEachCutState(const std::vector<DiskCall>& recording, const DiskImage& before,
                     const CutOptions& options, const std::function<bool(const CutState&)>& visit);

}  // namespace crash_disk
