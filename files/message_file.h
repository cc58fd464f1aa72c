// One user's message file <n>.bbs, as F4 and the batch mode write it: its
// name, the probe for an old file, the decision table, the two forms of the
// record, and a run that writes them (files/message_file_run.h). Nothing
// here draws; every failure raises the run-time error of the file errors'
// table, carrying the file's name and the system's reason (FileErrorLine).
//
// A front end writes files n = first ... last in two steps each, with its
// own announcement between them:
//   MessageFileRun run;  StartMessageFileRun(pc, run);
//   MessageFilePlan plan = PlanMessageFile(pc, n, appending);
//   ... "File 7.bbs is ready!" ...
//   FileOutcome done = AddMessageFile(pc, run, plan, message, wait);
// and calls FinishMessageFileRun(pc, run) after the last file of a run.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "files/files.h"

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
// The bytes of the record MakeMessageRecord makes.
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

// Names file n and, when appending, probes for it and chooses; changes
// nothing and never fails.
MessageFilePlan PlanMessageFile(Pc& pc, int n, bool appending);

// One file written on its own, a run of its own: made ready, written and
// on the disk. Returns what it did; raises on failure.
FileOutcome WriteMessageFile(Pc& pc, const MessageFilePlan& plan, const std::string& message,
                             const FileWait& wait = {});

// What WriteMessageFile would do with the plan, without writing: looks at
// the file as writing would and raises the error writing would raise where
// that can be known beforehand.
FileOutcome PlannedOutcome(Pc& pc, const MessageFilePlan& plan);
