/*
 * Plans a numbered message file and builds the record that goes into it. The plan fixes name, mode
 * and record form while nothing is written yet; the run that carries it out changes that choice
 * only when a name probed as missing turns up after all.
 */
#include "files/message_file.h"

#include "files/message_file_run.h"
#include "pc/dos.h"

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

std::string RecordBytes(const MessageRecord& record) {
  std::string bytes;
  size_t size = 0;
  // Two more per line for the CR LF: a 10-character date and a 5-character message in the New form
  // take 12 + 7 + 79 + 79 = 177 bytes.
  for (const std::string& line : record.lines) size += line.size() + 2;
  bytes.reserve(size);
  for (const std::string& line : record.lines) bytes.append(line).append("\r\n");
  return bytes;
}

std::string RecordBytes(RecordForm form, const std::string& date, const std::string& message) {
  return RecordBytes(MakeMessageRecord(form, date, message));
}

std::string RecordDate(Pc& pc) { return dos_date_text(pc); }

std::string MessageFileName(int n) { return std::to_string(n) + ".bbs"; }

namespace {

// "1.bbs", or "1.bbs to 3.bbs".
std::string FileRange(int from, int to) {
  return from == to ? MessageFileName(from) : MessageFileName(from) + " to " + MessageFileName(to);
}

}  // namespace

std::string WhoHasTheMessage(int first, int next, int last) {
  if (next > last)
    return FileRange(first, last) + (first == last ? " has" : " have") + " the message";
  const std::string missing = FileRange(next, last);
  // Nothing was written: with first, next and last all 5 this gives "5.bbs does not have the
  // message".
  if (next <= first) return missing + (next == last ? " does" : " do") + " not have the message";
  return FileRange(first, next - 1) + (first == next - 1 ? " has" : " have") + " the message; " +
         missing + (next == last ? " does not" : " do not");
}

FileChoice ChooseFile(bool appending, bool exists) {
  if (exists && appending) return {FileMode::AppendMode, RecordForm::Append};
  return {FileMode::OutputMode, RecordForm::New};
}

MessageFilePlan PlanMessageFile(Pc& pc, int n, bool appending) {
  MessageFilePlan plan;
  plan.number = n;
  plan.name = MessageFileName(n);
  plan.appending = appending;
  // Only an append answer looks at the probe's answer: without one, every
  // file is created or replaced alike, and the probe is spared.
  if (appending) {
    Probed probed = ProbeFile(pc, plan.name);
    plan.exists = probed == Probed::File;
    // Something there that is no regular file leaves both flags false; the replace path then opens
    // the name and raises the error.
    plan.missing = probed == Probed::NothingThere;
  }
  plan.choice = ChooseFile(appending, plan.exists);
  return plan;
}

FileOutcome WriteMessageFile(Pc& pc, const MessageFilePlan& plan, const std::string& message,
                             const FileWait& wait) {
  MessageFileRun run;
  FileOutcome done = AddMessageFile(pc, run, plan, message, wait);
  // Adding may only stage the file; this call writes it and flushes it to the disk. If either call
  // throws, the run's destructor lets go what is still staged.
  FinishMessageFileRun(pc, run);
  return done;
}

// The name is looked at afresh, so a file gone since the plan gives Created even in append mode.
FileOutcome PlannedOutcome(Pc& pc, const MessageFilePlan& plan) {
  return InspectFile(pc, plan.name, plan.choice.mode);
}
