// A run's files made ready and then written in groups, so that a power cut
// at any moment leaves each of them its old bytes, its whole new record, or
// a half-written record that the next run puts back (files/undo_journal.h).
#pragma once
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/files.h"

struct Pc;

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
  // What the run finds out about its directory once (a directory that
  // lets nothing be removed gets no journal, which could never go again:
  // its files written in place have no undo).
  DirectoryFacts directory;
  int first_unwritten = 0;  // the tag of the first file let go unwritten, 0: none
  std::shared_ptr<const std::string> last_bytes;  // the record the last file took
  size_t group = 0;                               // files in a group, once asked (StagedGroupFull)
  StagedWrites() = default;
  StagedWrites(const StagedWrites&) = delete;
  StagedWrites& operator=(const StagedWrites&) = delete;
  ~StagedWrites();
};
// Files staged before a group is written: 128, or fewer where the limit
// of open files is low (each holds up to two until its group is written).
constexpr size_t kStagedGroup = 128;
// Whether the staged files make a whole group, to be written now.
bool StagedGroupFull(Pc& pc, StagedWrites& staged);

// Makes the file ready to be written. StageAppend: the record goes over
// the first end-of-file mark (1Ah) among the last 128 bytes, or behind the
// last byte; a file that is gone by now is created instead. StageReplace:
// the record becomes the whole contents, created or replaced; `missing`: a
// probe just found nothing of that name, so there is nothing to keep.
// Both raise what writing
// would raise for what is at the name; `tag` is the caller's number for
// the file (first_unwritten gives it back).
FileOutcome StageAppend(Pc& pc, StagedWrites& staged, const std::string& name,
                        const std::string& bytes, int tag, const FileWait& wait = {});
FileOutcome StageReplace(Pc& pc, StagedWrites& staged, const std::string& name,
                         const std::string& bytes, int tag, bool missing = false,
                         const FileWait& wait = {});
// Writes the staged files as said above. On a failure the files before the
// failing one are written and on the disk, the rest are let go, and the
// failing file's error is raised (first_unwritten names it).
void CommitStagedWrites(Pc& pc, StagedWrites& staged);
// After the last group of a run: lets go of what is left and of the
// journal. Never fails.
void EndStagedWrites(StagedWrites& staged);
