/*
 * Walks a range of numbered message files, planning each one and then either writing it or, in a
 * dry run, only classifying it, while the caller's outcome is kept current. The remaining
 * functions turn that outcome into text for the caller to show.
 */
#include "app/batch.h"

#include "files/message_file.h"
#include "files/message_file_run.h"

namespace {

void Count(BatchCounts& counts, FileOutcome outcome) {
  switch (outcome) {
    case FileOutcome::Appended:
      ++counts.appended;
      break;
    case FileOutcome::Created:
      ++counts.created;
      break;
    case FileOutcome::Replaced:
      ++counts.replaced;
      break;
  }
}

}  // namespace

BatchOutcome RunBatch(Pc& pc, const BatchJob& job, const BatchProgress& progress,
                      const FileWait& wait) {
  // An exception that leaves the run takes this local outcome with it; a caller that needs the
  // counts after a stop passes its own.
  BatchOutcome out;
  RunBatch(pc, job, out, progress, wait);
  return out;
}

void RunBatch(Pc& pc, const BatchJob& job, BatchOutcome& out, const BatchProgress& progress,
              const FileWait& wait) {
  // Held as int so that a user count of 32767 still lets the counter step past it and end the
  // loop.
  const int limit = job.users;
  const int first = job.first;
  const int total = limit - first + 1;
  out.next = first;
  MessageFileRun run;
  // Every file counted has the message, however the run ends (a stop
  // comes between two files, or in a wait for a locked one).
  auto finish = [&] {
    if (!job.dry_run && total > 0) FinishMessageFileRun(pc, run);
  };
  try {
    if (!job.dry_run && total > 0) StartMessageFileRun(pc, run);
    try {
      for (int n = first; n <= limit; ++n) {
        MessageFilePlan plan = PlanMessageFile(pc, n, job.appending);
        Count(out.counts, job.dry_run ? PlannedOutcome(pc, plan)
                                      : AddMessageFile(pc, run, plan, job.message, wait));
        // Set before the callback, which may throw: the file just counted must not be named as the
        // place to resume.
        out.next = n + 1;
        if (progress) progress(n - first + 1, total);
      }
    } catch (const RunTimeError&) {
      // File errors skip finish() and go to the outer handler, which also catches one thrown by
      // finish() itself.
      throw;
    } catch (...) {
      finish();
      throw;
    }
    finish();
  } catch (const RunTimeError& e) {
    out.error = e;
    // The run's own record can correct the loop's position here.
    out.next = FirstUnwritten(run, out.next);
  }
  out.date = RecordDate(pc);
}

std::string StoppedRunWords(const BatchJob& job, const BatchOutcome& out) {
  return WhoHasTheMessage(job.first, out.next, job.users);
}

std::string BatchSummary(const BatchCounts& counts, bool dry_run) {
  int files = counts.files();
  return std::to_string(files) + (files == 1 ? " message file " : " message files ") +
         (dry_run ? "would be written: " : "written: ") + std::to_string(counts.appended) +
         " appended, " + std::to_string(counts.created) + " created, " +
         std::to_string(counts.replaced) + " replaced";
}

std::string DryRunRecord(const std::string& date, const std::string& message) {
  std::string shown;
  for (const std::string& line : MakeMessageRecord(RecordForm::New, date, message).lines) {
    std::string text = line;
    // The message's lines end in a CR each; the record line ends behind them.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    // CRs left inside separate message lines: "ab\rcd\r" is shown as "ab\ncd\n".
    for (char& ch : text)
      if (ch == '\r') ch = '\n';
    shown += text + '\n';
  }
  return shown;
}

std::string ProgressLine(int done, int total, int width) {
  // Rounds down: 100 of 300 at width 20 fills 6 cells. `done` must stay within 0 to `total`, or a
  // repeat count below goes negative.
  int filled = total > 0 ? int(int64_t(done) * width / total) : width;
  std::string digits = std::to_string(total);
  std::string count = std::to_string(done);
  count.insert(0, digits.size() > count.size() ? digits.size() - count.size() : 0, ' ');
  return "[" + std::string(size_t(filled), '#') + std::string(size_t(width - filled), '.') + "] " +
         count + " of " + digits + " files";
}
