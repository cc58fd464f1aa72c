// The message-file writer's file work: the probe for an existing file, the run-time error of
// a failed file service, and the two ways a record goes into a file so that
// the file holds either its old contents or the whole new record, also
// after a failure or a kill, and also while other programs write to it:
//   - appended: under the file's write lock (waited for a few seconds when
//     another program holds it), one write at the end the file has then,
//     or one positioned write over its end-of-file mark; a failure puts
//     the old bytes back and cuts the file to its old length;
//   - created or replaced: written into a new file beside it, under a name
//     nobody can foresee, which is then renamed over the name, keeping the
//     old file's mode, owner, group and extended attributes (its access
//     list among them); where that cannot keep all of them (more hard
//     links, an owner or attribute the program cannot give, a directory
//     that takes no new file) the file is written in place under its lock:
//     room for the record reserved first, then the write, then the file
//     cut to the record's length, the old contents put back on failure.
// Only regular files are written, never a symbolic link, directory, pipe or
// device, and never one without a write permission bit for anyone: those
// end with "Path/File access error". Every failure raises the run-time
// error of the file errors' table with the file's name and the system's
// reason.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "errors/errors.h"
#include "pc/dos_files.h"

struct Pc;

enum class FileMode { AppendMode, OutputMode };

// -1 when a file of that name is there, 0 otherwise (nothing, a directory).
// Never creates, changes or keeps open a file, and never fails.
void FileExists(Pc& pc, const std::string& name, int16_t& result);
// What the writer's probe finds: the same probe without asking what it
// opened (a directory opens for reading and counts as a file, and is refused
// when it is opened for appending): nothing at all of that name, a file, or
// something there that is no file to write (a device, say).
enum class Probed { NothingThere, File, SomethingElse };
Probed ProbeFile(Pc& pc, const std::string& name);

// The run-time error number of a failed file service.
int FileErrorNumber(DosError error, FileMode mode);

// Raises the run-time error for a failed service on `name`.
[[noreturn]] void RaiseFileFailure(const std::string& name, const DosResult& failed, FileMode mode);

// What writing did, or would do, to a file.
enum class FileOutcome { Appended, Created, Replaced };

// Told when writing has to wait for a file that another program holds
// locked (`waiting` true), and when the wait is over and the file is
// written after all (false). A wait that lasts too long ends with
// "Permission denied".
using FileWait = std::function<void(const std::string& name, bool waiting)>;
constexpr int kLockWaitMs = 3000;

// The new file beside `name` that replaces it: "2.bbs.quorvex-" and the
// number in letters and digits.
std::string ReplacementName(const std::string& name, unsigned long long number);
// The file a replacement's name is for ("2.bbs" for "2.bbs.quorvex-..."),
// or "" for any other name.
std::string ReplacedName(const std::string& candidate);

// Removes what a killed run left in the directory: the regular files with a
// replacement's name, owned by the program's user, with no other name.
// Never fails.
void RemoveLeftovers(Pc& pc);
// The same among the names of the directory's listing.
void RemoveLeftovers(Pc& pc, const std::vector<std::string>& names);

// What a run finds out about its directory once, for all its files:
// whether it lets files be renamed and removed (not when append-only).
struct DirectoryFacts {
  std::optional<bool> append_only;
};

// An open file of a name, locked, that the name still refers to.
struct LockedFile {
  int handle = -1;
  FileStatus status;
  bool readable = true;  // opened for reading too (in place: the old bytes can be put back)
};
// Opens what the name refers to for writing (`append`: every write to the
// end it has then), takes its write lock, waiting as writing does, and
// checks that the name still refers to the locked file; nullopt when
// nothing is at the name.
std::optional<LockedFile> OpenLockedFile(Pc& pc, const std::string& name, bool append,
                                         const FileWait& wait, FileMode mode);

// One file of a run that is made ready to be written but not yet written:
// the new file beside it written and locked, to be renamed over the name,
// or the old file open and locked, with where the record goes in it and
// what stood there.
struct StagedFile {
  std::string name;
  int tag = 0;  // the caller's number for the file
  FileOutcome outcome = FileOutcome::Created;
  std::shared_ptr<const std::string> bytes;  // the record
  bool in_place = false;
  int old_handle = -1;  // the old file, locked (in place, or until the rename)
  // Renamed: the new file's name and handle.
  std::string new_name;
  int new_handle = -1;
  // In place:
  FileStatus status;
  FileAttributes attributes;  // the privileges writing drops, to give back
  long long position = 0;
  long long old_length = 0;
  std::string old_bytes;  // what stood from the position on, when it could be read
  bool readable = true;
  bool over_mark = false;  // written at the position, not at the end the file has then
  bool cut = false;        // cut to the record's length (a whole new contents)
};

// The files of a run made ready and not yet written. A run writes them in
// groups (CommitStagedWrites): for the group's files written in place, an
// undo journal (files/undo_journal.h) is written and the disk flushed;
// every new file's contents are on the disk with the same flush; then the
// renames and the writes in place, in order; then one more flush. A power
// cut at any moment leaves every file its old bytes, its whole new record,
// or a half-written record that the journal puts back at the next run.
// What is left when it goes (an error, a stop) is let go unwritten.
struct StagedWrites {
  Pc* pc = nullptr;
  std::vector<StagedFile> files;
  std::string journal_name;  // the run's journal, made for its first file in place
  int journal = -1;
  long long journal_length = 0;
  bool unflushed = false;  // written since the last flush
  // A directory that lets nothing be removed gets no journal (it could
  // never go again); its files written in place have no undo.
  std::optional<bool> append_only;
  int first_unwritten = 0;  // the tag of the first file let go unwritten, 0: none
  std::shared_ptr<const std::string> last_bytes;  // the record the last file took
  StagedWrites() = default;
  StagedWrites(const StagedWrites&) = delete;
  StagedWrites& operator=(const StagedWrites&) = delete;
  ~StagedWrites();
};
// Files staged before a group is written.
constexpr size_t kStagedGroup = 128;

// Makes the file ready to be written, as AppendToFile or ReplaceFile would
// write it; raises what they raise for what is at the name.
FileOutcome StageAppend(Pc& pc, StagedWrites& staged, const std::string& name,
                        const std::string& bytes, int tag, const FileWait& wait = {},
                        DirectoryFacts* facts = nullptr);
FileOutcome StageReplace(Pc& pc, StagedWrites& staged, const std::string& name,
                         const std::string& bytes, int tag, bool missing = false,
                         const FileWait& wait = {}, DirectoryFacts* facts = nullptr);
// Writes the staged files as said above. On a failure the files before the
// failing one are written and on the disk, the rest are let go, and the
// failing file's error is raised (first_unwritten names it).
void CommitStagedWrites(Pc& pc, StagedWrites& staged);
// After the last group of a run: lets go of what is left and of the
// journal. Never fails.
void EndStagedWrites(StagedWrites& staged);

// Appends `bytes` at the append position: over the first end-of-file mark
// (1Ah) among the last 128 bytes, or behind the last byte. A file that is
// gone by now is created instead.
FileOutcome AppendToFile(Pc& pc, const std::string& name, const std::string& bytes,
                         const FileWait& wait = {}, DirectoryFacts* facts = nullptr);
// Makes `bytes` the whole contents of the file, created or replaced.
// `missing`: a probe just found nothing of that name, so there is nothing
// to keep. `facts`: what the run already knows of the directory (asked and
// kept there when unknown); none: asked for this file.
FileOutcome ReplaceFile(Pc& pc, const std::string& name, const std::string& bytes,
                        bool missing = false, const FileWait& wait = {},
                        DirectoryFacts* facts = nullptr);
// What AppendToFile or ReplaceFile would do, without writing; raises what
// they would raise for what is at the name.
FileOutcome InspectFile(Pc& pc, const std::string& name, FileMode mode);
// Puts everything written to the disk holding the current directory on the
// disk itself; a failure is a device I/O error that names the directory.
void CommitFiles(Pc& pc);
