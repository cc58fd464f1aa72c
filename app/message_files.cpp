#include <algorithm>
#include <string>

#include "app/app_state.h"
#include "app/blank_rows.h"
#include "app/workflow.h"
#include "files/message_file.h"
#include "files/message_file_run.h"
#include "screen/console.h"

namespace {

// The cells of row 10 the file lines take.
constexpr int kProgressWidth = 30;

// Row 10 while a file another program holds locked is waited for, and again
// once it is written after all.
void ShowWait(Console& c, const std::string& name, bool waiting) {
  Locate(c, 10, 20);
  std::string line = waiting ? "Waiting for " + name + "..." : "File " + name + " is ready!";
  PrintLine(c, line + std::string(size_t(std::max(0, kProgressWidth - int(line.size()))), ' '));
}

// F4 ended before its last file (a break, a stop): every file announced
// before has the message.
void FinishEarly(Pc& pc, MessageFileRun& run, int next, int limit) {
  try {
    FinishMessageFileRun(pc, run);
  } catch (RunTimeError& e) {
    e.files_written = WhoHasTheMessage(1, FirstUnwritten(run, next), limit);
    throw;
  }
}

}  // namespace

// F4: one record into each of the files 1.bbs up to the number of users,
// each announced on row 10 before it is opened, with a poll point after each
// file; what was written is on the disk before the progress lines go. The
// files are written in groups (a power cut leaves each old or whole); when
// a key waits at a poll point, every file announced is written and closed
// first, so that a prompt or a break report opened there finds them so.
void WriteMessageFiles(App& app) {
  Console& c = app.console;
  PollEvents(c);
  Locate(c, 8, 20);
  PrintLine(c, "Creating and/or updating <x>.bbs message files....");
  const int16_t limit = app.state.UserCount;
  MessageFileRun run;
  if (limit >= 1) StartMessageFileRun(c.pc, run);
  const FileWait wait = [&c](const std::string& name, bool waiting) { ShowWait(c, name, waiting); };
  int n = 1;
  bool writing = false;  // a failure now is the writer's
  try {
    for (; n <= limit; ++n) {
      // The answer and the message are read afresh for every file: a
      // handler run at the poll point may have changed them.
      MessageFilePlan plan = PlanMessageFile(c.pc, n, IsAppendAnswer(app.state.WriteMode));
      Locate(c, 10, 20);
      PrintText(c, "File ");
      PrintText(c, plan.name);
      PrintLine(c, " is ready!");
      writing = true;
      AddMessageFile(c.pc, run, plan, app.state.MessageText, wait);
      if (EventsWaiting(c)) WriteStagedFilesNow(c.pc, run);
      writing = false;
      PollEvents(c);
    }
    writing = true;
    if (limit >= 1) FinishMessageFileRun(c.pc, run);
    writing = false;
  } catch (RunTimeError& e) {
    if (!writing) {
      FinishEarly(c.pc, run, n + 1, limit);
      throw;
    }
    // The files are written in groups: the one that failed is shown again.
    const int failed = FirstUnwritten(run, n);
    if (failed != n) ShowWait(c, MessageFileName(failed), false);
    e.files_written = WhoHasTheMessage(1, failed, limit);  // for standard error
    throw;
  } catch (...) {
    FinishEarly(c.pc, run, n, limit);
    throw;
  }
  SetColor(c, 1, 1);
  PrintBlanks(c, 8, 20, 55);
  PrintBlanks(c, 10, 20, kProgressWidth);
  SetColor(c, 7, 1);
}
