#include "screen/message_file.h"

#include <cstring>

#include "pc/pc.h"
#include "screen/console.h"
#include "screen/errors.h"

namespace {

bool Exists(Console& c, const std::string& name) {
  FileStatus status;
  return dos_status(c.pc, name.c_str(), status).ok();
}

}  // namespace

MessageRecord MakeMessageRecord(RecordForm form, const std::string& date,
                                const std::string& message) {
  MessageRecord r;
  if (form == RecordForm::Append) r.lines.push_back(kSeparatorLine);
  r.lines.push_back(date);
  r.lines.push_back(message);
  r.lines.push_back(kSeparatorLine);
  r.lines.push_back(kSeparatorLine);
  return r;
}

std::string MessageFileName(int n) { return std::to_string(n) + ".bbs"; }

FileChoice ChooseFile(bool appending, bool exists) {
  if (exists && appending) return {FileMode::AppendMode, RecordForm::Append};
  return {FileMode::OutputMode, RecordForm::New};
}

MessageFilePlan PlanMessageFile(Console& c, int n, bool appending) {
  MessageFilePlan plan;
  plan.name = MessageFileName(n);
  plan.appending = appending;
  // Only an append answer looks at the probe's answer: without one, every
  // file is created or emptied alike, and the probe is spared.
  if (appending) {
    int16_t exists = 0;
    FileExists(c, plan.name, exists);
    plan.exists = exists != 0;
  }
  plan.choice = ChooseFile(appending, plan.exists);
  return plan;
}

FileOutcome WriteMessageFile(Console& c, const MessageFilePlan& plan, const std::string& message) {
  FileOutcome outcome = FileOutcome::Appended;
  if (plan.choice.mode == FileMode::OutputMode)
    outcome = Exists(c, plan.name) ? FileOutcome::Replaced : FileOutcome::Created;
  MessageFile file(c);
  Open(file, plan.name, plan.choice.mode);
  MessageRecord record = MakeMessageRecord(plan.choice.form, DateText(c), message);
  for (const std::string& line : record.lines) WriteLine(file, line);
  Close(file);
  return outcome;
}

FileOutcome PlannedOutcome(Console& c, const MessageFilePlan& plan) {
  if (plan.choice.mode == FileMode::AppendMode) return FileOutcome::Appended;
  return Exists(c, plan.name) ? FileOutcome::Replaced : FileOutcome::Created;
}

void FinishMessageFiles(Console& c) {
  DosResult r = dos_commit(c.pc, ".");
  if (!r.ok())
    RaiseFileError(err::kDeviceIoError, ".", r.host_error ? std::strerror(r.host_error) : "");
}
