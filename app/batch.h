// The batch mode: the message files written as F4 writes them, through the
// same file code, on a PC whose host has no display. Only reading the
// message (batch_message.h) and reporting differ from F4.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "errors/errors.h"
#include "files/files.h"

struct Pc;

struct BatchJob {
  bool appending = false;  // --append: the F1 answer A; --over-write: O
  std::string message;     // as MessageText holds it
  int16_t users = 0;       // as UserCount holds it: files `first` up to this
  int16_t first = 1;       // the first file written
  bool dry_run = false;    // every file looked at as writing would, none written
};

struct BatchCounts {
  int appended = 0;
  int created = 0;
  int replaced = 0;
  int files() const { return appended + created + replaced; }
};

struct BatchOutcome {
  BatchCounts counts;                 // the files done, or that would be
  std::optional<RunTimeError> error;  // the file error that ended the run
  std::string date;                   // today's, as a record shows it, at the end
  int next = 1;                       // the first file without the message (yet)
};

// Called after every file with the files done so far and the files in all.
using BatchProgress = std::function<void(int done, int total)>;

// Files 1.bbs up to the user count, each with today's date. A file error
// ends the run there, the files before it whole, as in F4. `wait` is told
// when a file another program holds locked is waited for.
BatchOutcome RunBatch(Pc& pc, const BatchJob& job, const BatchProgress& progress,
                      const FileWait& wait = {});
// The same into `out`, which says how far the run got also when a stop
// (thrown by `progress` after a file, or by the host while a locked file is
// waited for, before anything of it is written) ends it early.
void RunBatch(Pc& pc, const BatchJob& job, BatchOutcome& out, const BatchProgress& progress,
              const FileWait& wait = {});

// The last words of a run of files `first` to `last` that ended before
// `next`: "1.bbs to 3.bbs have the message; 4.bbs to 7.bbs do not".
std::string StoppedRunWords(const BatchJob& job, const BatchOutcome& out);

// "3 message files written: 1 appended, 2 created, 0 replaced"
std::string BatchSummary(const BatchCounts& counts, bool dry_run);

// The record a dry run shows, in the PC character set: the new form with
// the date, one line of text per line of the record (the message's lines
// each on its own), for the front end to show in the terminal's set.
std::string DryRunRecord(const std::string& date, const std::string& message);

// "[########............]   120 of 300 files", `width` cells of bar.
std::string ProgressLine(int done, int total, int width);
