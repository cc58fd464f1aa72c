// One user's message file <n>.bbs, as F4 and the batch mode write it: its
// name, the probe for an old file, the decision table, the two forms of the
// record, the writing itself, and the flush at the end of a run. Nothing
// here draws; every failure raises the run-time error of the file errors'
// table, carrying the file's name and the system's reason (FileErrorLine).
//
// A run begins with StartMessageFiles(pc); then a front end writes file n in
// two steps, with its own announcement between them:
//   MessageFilePlan plan = PlanMessageFile(pc, n, appending);
//   ... "File 7.bbs is ready!" ...
//   FileOutcome done = WriteMessageFile(pc, plan, message, wait);
// and calls FinishMessageFiles(pc) after the last file of a run.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "files/files.h"
#include "files/staged_writes.h"

struct Pc;

enum class RecordForm { New, Append };

// 77 hyphens.
inline const std::string kSeparatorLine(77, '-');

// The lines of one record; each is written with CR LF behind it.
struct MessageRecord {
  std::vector<std::string> lines;
};

// The bytes of a record as they go into the file.
std::string RecordBytes(const MessageRecord& record);
// The same, made at once from what MakeMessageRecord takes.
std::string RecordBytes(RecordForm form, const std::string& date, const std::string& message);

// New form: date, message, two separators. Append form: a separator first.
MessageRecord MakeMessageRecord(RecordForm form, const std::string& date,
                                const std::string& message);

// The date a record written now carries: today's, MM-DD-YYYY.
std::string RecordDate(Pc& pc);

// "1.bbs", "10.bbs", ...
std::string MessageFileName(int n);

// Which files of a run of files `first` to `last` have the message when it
// ended before file `next`: "1.bbs to 3.bbs have the message; 4.bbs to
// 7.bbs do not", "4.bbs to 7.bbs do not have the message".
std::string WhoHasTheMessage(int first, int next, int last);

struct FileChoice {
  FileMode mode = FileMode::OutputMode;
  RecordForm form = RecordForm::New;
};

// The decision table: appending only when the answer asks for it and the
// file exists; otherwise the file is created or emptied.
FileChoice ChooseFile(bool appending, bool exists);

struct MessageFilePlan {
  int number = 0;          // n
  std::string name;        // <n>.bbs
  bool appending = false;  // the answer asks for appending (F1 A or a, --append)
  bool exists = false;     // what the probe found; probed only when appending
  bool missing = false;    // the probe found nothing at all of that name
  FileChoice choice;
};

// Before the first file of a run that writes: what a killed run left in the
// directory goes (RemoveLeftovers).
void StartMessageFiles(Pc& pc);
// The same without a run: the files a power cut left half written put back
// (files/undo_journal.h), what the cut run left removed; returns how many
// files were put back.
int RecoverMessageFiles(Pc& pc);

// Names file n and, when appending, probes for it and chooses; changes
// nothing and never fails.
MessageFilePlan PlanMessageFile(Pc& pc, int n, bool appending);

// The bytes of the record a run wrote last, kept by its front end from one
// file to the next: files written with the same form, date and message take
// the same bytes, made once. No record is empty: empty bytes are none made.
struct RecordBuffer {
  RecordForm form = RecordForm::New;
  std::string date;
  std::string message;
  std::string bytes;
  StagedWrites staged;  // the files made ready and not yet written
};

// The bytes of the record for form, date and message, made afresh only when
// one of them differs from what `buffer` holds.
const std::string& BufferedRecord(RecordBuffer& buffer, RecordForm form, const std::string& date,
                                  const std::string& message);

// Writes the record with today's date into the planned file in one write:
// appended at the append position, or into a new file that replaces the
// name (files/files.h says how each keeps the file whole on failure).
// Through a run's buffer, files are made ready and written in groups (the
// flushes a power cut needs are made per group, not per file): the file
// has the message once FinishMessageFiles is done.
// `wait` is told when the file is locked by another program and writing
// waits for it. Returns what it did; raises on failure.
FileOutcome WriteMessageFile(Pc& pc, const MessageFilePlan& plan, const std::string& message,
                             const FileWait& wait = {});
// The same, with the record's bytes made in the run's buffer.
FileOutcome WriteMessageFile(Pc& pc, const MessageFilePlan& plan, const std::string& message,
                             RecordBuffer& buffer, const FileWait& wait = {});

// Of a run that ended early: the first file that does not have the
// message, where that is not `next` (the file being worked on, or the one
// after the last announced) but an earlier one whose writing failed.
int FirstUnwritten(const RecordBuffer& buffer, int next);

// What WriteMessageFile would do with the plan, without writing: looks at
// the file as writing would and raises the error writing would raise where
// that can be known beforehand.
FileOutcome PlannedOutcome(Pc& pc, const MessageFilePlan& plan);

// After the last file of a run: puts what the run wrote on the disk, with
// one flush for the file system; a failure is "Device I/O error" (57).
void FinishMessageFiles(Pc& pc);
// The same for a run that wrote through `buffer`: the files it made ready
// and has not yet written are written first, so that every file announced
// has the message. Also after a run ends early (an error, a stop): then a
// failure here raises that file's error instead.
void FinishMessageFiles(Pc& pc, RecordBuffer& buffer);
