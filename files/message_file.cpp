#include "files/message_file.h"

#include "files/undo_journal.h"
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
  for (const std::string& line : record.lines) size += line.size() + 2;
  bytes.reserve(size);
  for (const std::string& line : record.lines) bytes.append(line).append("\r\n");
  return bytes;
}

std::string RecordBytes(RecordForm form, const std::string& date, const std::string& message) {
  constexpr size_t kLine = 77 + 2;
  std::string bytes;
  bytes.reserve(3 * kLine + date.size() + message.size() + 4);
  if (form == RecordForm::Append) bytes.append(kSeparatorLine).append("\r\n");
  bytes.append(date).append("\r\n").append(message).append("\r\n");
  bytes.append(kSeparatorLine).append("\r\n").append(kSeparatorLine).append("\r\n");
  return bytes;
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
    plan.missing = probed == Probed::NothingThere;
  }
  plan.choice = ChooseFile(appending, plan.exists);
  return plan;
}

void StartMessageFiles(Pc& pc) { RecoverMessageFiles(pc); }

int RecoverMessageFiles(Pc& pc) {
  // One listing of the directory for both.
  std::vector<std::string> names;
  if (!dos_list(pc, names).ok()) return 0;
  int mended = RecoverInterruptedRuns(pc, names);
  RemoveLeftovers(pc, names);
  return mended;
}

const std::string& BufferedRecord(RecordBuffer& buffer, RecordForm form, const std::string& date,
                                  const std::string& message) {
  if (buffer.bytes.empty() || buffer.form != form || buffer.date != date ||
      buffer.message != message) {
    buffer.bytes = RecordBytes(form, date, message);
    buffer.form = form;
    buffer.date = date;
    buffer.message = message;
  }
  return buffer.bytes;
}

FileOutcome WriteMessageFile(Pc& pc, const MessageFilePlan& plan, const std::string& message,
                             const FileWait& wait) {
  RecordBuffer buffer;
  FileOutcome done = WriteMessageFile(pc, plan, message, buffer, wait);
  FinishMessageFiles(pc, buffer);
  return done;
}

FileOutcome WriteMessageFile(Pc& pc, const MessageFilePlan& plan, const std::string& message,
                             RecordBuffer& buffer, const FileWait& wait) {
  const std::string& bytes = BufferedRecord(buffer, plan.choice.form, RecordDate(pc), message);
  FileOutcome done;
  try {
    done = plan.choice.mode == FileMode::AppendMode
               ? StageAppend(pc, buffer.staged, plan.name, bytes, plan.number, wait)
               : StageReplace(pc, buffer.staged, plan.name, bytes, plan.number, plan.missing, wait);
  } catch (...) {
    // The files before it have the message.
    CommitStagedWrites(pc, buffer.staged);
    throw;
  }
  if (StagedGroupFull(pc, buffer.staged)) CommitStagedWrites(pc, buffer.staged);
  return done;
}

int FirstUnwritten(const RecordBuffer& buffer, int next) {
  return buffer.staged.first_unwritten > 0 ? buffer.staged.first_unwritten : next;
}

FileOutcome PlannedOutcome(Pc& pc, const MessageFilePlan& plan) {
  return InspectFile(pc, plan.name, plan.choice.mode);
}

void FinishMessageFiles(Pc& pc) { CommitFiles(pc); }

void FinishMessageFiles(Pc& pc, RecordBuffer& buffer) {
  CommitStagedWrites(pc, buffer.staged);
  EndStagedWrites(buffer.staged);
}
