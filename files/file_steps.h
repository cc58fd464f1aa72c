// The steps the message-file writer's two halves share: the file calls
// checked and reported, the new file beside a name, what a file keeps when
// it is replaced or written in place, and where an append goes. Only the
// writer's own files (files.cpp, staged_writes.cpp, undo_journal.cpp)
// include this.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "files/files.h"
#include "pc/dos_files.h"

struct Pc;

namespace file_steps {

constexpr long long kMarkSearch = 128;  // the end-of-file mark is looked for this far back
constexpr unsigned kNewFilePermissions = 0666;
constexpr int kNameTries = 16;   // fresh names tried when one is taken
constexpr int kRenameTries = 3;  // a replacement another run took for a leftover

// The C library's words for an error number, or "" for none.
std::string Reason(int host_error);
// Raises the file error of a failed call.
void Check(const std::string& name, const DosResult& r, FileMode mode);
// A write of `wanted` bytes that failed or wrote fewer: the disk is full
// when no error says otherwise.
[[noreturn]] void RaiseWriteFailure(const std::string& name, const DosResult& r, FileMode mode);
bool WroteAll(const DosResult& r, const std::string& bytes);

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
};

// The new file beside the old one, removed on every way out unless it was
// renamed over the old one.
struct Replacement {
  Pc& pc;
  std::string name;
  bool made = false;
  ~Replacement() {
    if (made) dos_delete(pc, name.c_str());
  }
};

// A new file under a fresh name beside `name`; a name taken by anyone is
// never used, another is tried.
DosResult CreateReplacement(Pc& pc, const std::string& name, unsigned permissions,
                            std::string& made_name);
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
// bytes, or at the end; the bytes from the search's start on are kept, to
// be put back on failure.
struct AppendPoint {
  long long length = 0;  // the file's length before the append
  long long from = 0;    // where the kept tail starts
  std::array<uint8_t, kMarkSearch> tail{};
  long long tail_length = 0;
  bool over_mark = false;
  long long position = 0;  // where the record goes
};

AppendPoint FindAppendPoint(Pc& pc, const std::string& name, int handle, long long length);

}  // namespace file_steps
