// The steps the message-file writer's parts share: the file calls checked
// and reported, the locked opening of a file, the new file beside a name,
// what a file keeps when it is replaced or written in place, and where an
// append goes. Only the writer's own files include this (and the run's
// record of a staged file, files/message_file_run.h).
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "files/files.h"
#include "pc/dos_files.h"

struct Pc;

namespace file_steps {

constexpr long long kMarkSearch = 128;  // the end-of-file mark is looked for this far back
constexpr uint8_t kEndOfFileMark = 0x1A;
constexpr unsigned kNewFilePermissions = 0666;
constexpr int kNameTries = 16;  // fresh names tried when one is taken

// The C library's words for an error number, or "" for none.
std::string Reason(int host_error);
// Raises the file error of a failed call.
void Check(const std::string& name, const DosResult& r, FileMode mode);
// A write of `wanted` bytes that failed or wrote fewer: the disk is full
// when no error says otherwise.
[[noreturn]] void RaiseWriteFailure(const std::string& name, const DosResult& r, FileMode mode);
bool WroteAll(const DosResult& r, size_t wanted);
// A failed flush: a device I/O error that names the directory.
[[noreturn]] void RaiseFlushFailure(Pc& pc, const DosResult& r);

bool SameFile(const FileStatus& a, const FileStatus& b);
// Whether the name still refers to the open file (a run beside it may have
// taken a new file for a dead run's and removed it before it was locked).
bool StillNamed(Pc& pc, const std::string& name, int handle);
// The same for a file of a name no one else makes, on a local disk: one
// that was removed while open has no name left at all.
bool StillLinked(Pc& pc, int handle);

// Whether a name just found missing is there after all, looked for again
// for a moment where names are cached apart from files (`names_cached`,
// NFS): another client's rename over a file it holds open leaves the name
// missing for a round trip or two. At once false elsewhere.
bool ThereAfterAll(Pc& pc, const std::string& name, bool names_cached);

// A handle that is closed on every way out; close() reports how closing
// went.
struct OpenFile {
  Pc& pc;
  int handle = -1;
  OpenFile(Pc& p, const DosResult& opened) : pc(p), handle(int(opened.value)) {}
  ~OpenFile() {
    if (handle >= 0) dos_close(pc, handle);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  DosResult close() {
    int h = handle;
    handle = -1;
    return dos_close(pc, h);
  }
  int release() {
    int h = handle;
    handle = -1;
    return h;
  }
};

void CloseQuietly(Pc& pc, int& handle);

// `count` bytes of an open file from `offset` on, fewer at its end; ""
// when reading fails.
std::string ReadBytesAt(Pc& pc, int handle, long long offset, size_t count);

// What a lock call found: the lock taken, held by another (or the call
// interrupted: to be tried again), no locks kept where the file is, or a
// failure of the call itself.
enum class LockTaken { Locked, Busy, NoLocks, Failed };
LockTaken TakeLock(Pc& pc, int handle, DosResult* failure = nullptr);

// A file made under a fresh name that `name_for(number)` gives: a name taken
// by anyone is never used, another is tried.
template <typename NameFor>
DosResult CreateFresh(Pc& pc, NameFor name_for, unsigned permissions, std::string& made_name) {
  DosResult made;
  for (int i = 0; i < kNameTries; ++i) {
    made_name = name_for(i);
    made = dos_create_new(pc, made_name.c_str(), permissions);
    if (made.ok() || made.host_error != EEXIST) return made;
  }
  return made;
}

// Gives the new file, once written, what the old one had; false when any of
// it cannot be given, or did not stay.
bool KeepWhatItWas(Pc& pc, int handle, const FileStatus& old, const FileAttributes& attributes);
// A file made where none was, in a directory that lets nothing be renamed
// or removed.
FileOutcome CreateInPlace(Pc& pc, const std::string& name, const std::string& bytes);

// Writing into a file drops its set-user/group-ID bits and its file
// capability: before a file is written in place, only when what it loses
// can be given back afterwards; after, the bits and the capability as they
// were.
void CheckPrivilegesKept(Pc& pc, const std::string& name, const FileStatus& status,
                         const FileAttributes& attributes);
void GiveBackPrivileges(Pc& pc, const std::string& name, int handle, const FileStatus& old,
                        const FileAttributes& attributes, FileMode mode);
// The extended attributes of a file, and those an append needs to know of.
FileAttributes AttributesOf(Pc& pc, const std::string& name, FileMode mode);
FileAttributes PrivilegeAttributes(Pc& pc, const std::string& name, const FileStatus& status,
                                   FileMode mode);

// Where an append goes: over the first end-of-file mark among the last 128
// bytes, or at the end. The bytes from there to the end are kept (at most
// 128), to be put back after a cut; bytes other than marks behind the mark
// (a line a board appended) go behind the record.
struct AppendPoint {
  long long length = 0;    // the file's length before the append
  long long position = 0;  // where the record goes
  std::string tail;        // what stood from the position to the end
  long long behind = 0;    // of the tail, the bytes that go behind the record
  bool over_mark = false;
};

AppendPoint FindAppendPoint(Pc& pc, const std::string& name, int handle, long long length);

}  // namespace file_steps
