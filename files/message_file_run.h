// One run of message files, as F4 and the batch mode write them: the files
// made ready one by one and written in groups, so that a power cut at any
// moment leaves each of them its old bytes, its whole new record, or
// something the next run mends to one of them (files/undo_journal.h).
//
// A group: each file made ready (a new file beside its name, written and
// locked, to be renamed over it; or the old file open and locked, with
// where the record goes); the group's journal; one flush point, which puts
// the journal, the group's new files and the files the group before wrote
// in place on the disk, and only they; then the renames and the writes in
// place, in file order, each file's lock let go once written (and the file
// closed, or kept open only for the next flush point). After the last group
// one more flush point, then the journal goes.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "files/directory_facts.h"
#include "files/file_steps.h"
#include "files/files.h"
#include "files/undo_journal.h"

struct Pc;
struct MessageFilePlan;

// A file whose new contents wait beside it, to be renamed over the name.
struct RenamedFile {
  std::string name;
  int tag = 0;  // the caller's number for the file
  FileOutcome outcome = FileOutcome::Created;
  std::shared_ptr<const std::string> record;
  std::string replacement;
  int replacement_handle = -1;
  int old_handle = -1;              // the old file, locked until its name refers to the new one
  unsigned long long replaced = 0;  // the old file's number, 0: there was none
};

// A file written where it is: appended to, or written over from its start
// (where a new file could not keep what it is), with what its journal
// entry needs.
struct InPlaceFile {
  std::string name;
  int tag = 0;
  FileOutcome outcome = FileOutcome::Appended;
  std::shared_ptr<const std::string> record;
  int handle = -1;  // open and locked
  FileStatus status;
  FileAttributes attributes;      // the privileges writing drops, to give back
  bool readable = true;           // its old bytes can be read (and put back)
  file_steps::AppendPoint point;  // where the record goes, what stood there
  bool cut = false;               // a whole new contents: the file is cut behind the record
  long long old_at = -1;          // where the journal holds the old bytes
};

using StagedFile = std::variant<RenamedFile, InPlaceFile>;

// A file written in place, to be flushed at the next flush point: its lock
// let go and its handle kept for the flush where the system allows that,
// else closed and opened again to be flushed.
struct WrittenFile {
  std::string name;
  FileStatus status;  // which file it was
  int handle = -1;    // open, unlocked; -1: closed
};

struct MessageFileRun {
  Pc* pc = nullptr;
  DirectoryFacts facts;
  bool journaled = false;  // the directory takes the run's journal
  Journal journal;
  unsigned long long number = 0;     // the run's, in its files' names
  uint32_t group = 0;                // groups written so far
  std::vector<StagedFile> staged;    // made ready, not yet written
  std::vector<WrittenFile> written;  // written in place by the last group, not yet flushed
  bool unflushed = false;            // changed since the last flush point
  bool keep_journal = false;         // a rename the next run must finish, or a failed flush
  size_t group_size = 0;             // files in a group
  long long group_bytes = 0;         // what the group's journal holds so far
  int first_unwritten = 0;           // the tag of the first file let go unwritten, 0: none
  // The record, made once for each form, date and message.
  int form = -1;
  std::string date, message;
  std::shared_ptr<const std::string> record;
  MessageFileRun() = default;
  MessageFileRun(const MessageFileRun&) = delete;
  MessageFileRun& operator=(const MessageFileRun&) = delete;
  ~MessageFileRun();
};

// Files in a group at most, and the most journal a group may hold: a group
// is written early when it would grow past either.
constexpr size_t kGroupFiles = 512;
constexpr long long kGroupJournalBytes = 64LL << 20;

// Before the first file: what a cut or killed run left is mended and
// removed (files/recovery.h), and what the directory keeps is found out.
void StartMessageFileRun(Pc& pc, MessageFileRun& run);
// Makes the planned file ready to be written with the record of today's
// date and `message`; writes the group when it is full. Returns what
// writing does; raises what it would raise.
FileOutcome AddMessageFile(Pc& pc, MessageFileRun& run, const MessageFilePlan& plan,
                           const std::string& message, const FileWait& wait = {});
// Every file made ready is written, closed and on the disk now (a key the
// SysOp pressed is about to be taken; a prompt may open).
void WriteStagedFilesNow(Pc& pc, MessageFileRun& run);
// After the last file, or when a run ends early: what was made ready is
// written and on the disk, the journal goes. A failure raises the failing
// file's error (first_unwritten names it).
void FinishMessageFileRun(Pc& pc, MessageFileRun& run);
// Of a run that ended early: the first file that does not have the
// message, where that is not `next` but an earlier one whose writing failed.
int FirstUnwritten(const MessageFileRun& run, int next);
