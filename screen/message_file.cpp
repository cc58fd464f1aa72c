#include "screen/message_file.h"

#include "screen/console.h"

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

// Must yield the same bytes as MakeMessageRecord followed by the other overload, so a change to
// the record's layout belongs in both.
std::string RecordBytes(RecordForm form, const std::string& date, const std::string& message) {
  constexpr size_t kLine = 77 + 2;
  std::string bytes;
  // Room for three separators, the larger Append form, and two CR LF pairs: a 10-byte date and a
  // 5-byte message reserve 237 + 15 + 4 = 256 bytes.
  bytes.reserve(3 * kLine + date.size() + message.size() + 4);
  if (form == RecordForm::Append) bytes.append(kSeparatorLine).append("\r\n");
  bytes.append(date).append("\r\n").append(message).append("\r\n");
  bytes.append(kSeparatorLine).append("\r\n").append(kSeparatorLine).append("\r\n");
  return bytes;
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
  // file is created or replaced alike, and the probe is spared.
  if (appending) {
    // Probed::NoFile leaves both flags false: the file is then written in output mode, but
    // ReplaceFile isn't told that the name is free.
    Probed probed = ProbeFile(c, plan.name);
    plan.exists = probed == Probed::File;
    plan.missing = probed == Probed::Missing;
  }
  plan.choice = ChooseFile(appending, plan.exists);
  return plan;
}

void StartMessageFiles(Console& c) { RemoveLeftovers(c); }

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

FileOutcome WriteMessageFile(Console& c, const MessageFilePlan& plan, const std::string& message,
                             const FileWait& wait) {
  RecordBuffer buffer;
  return WriteMessageFile(c, plan, message, buffer, wait);
}

FileOutcome WriteMessageFile(Console& c, const MessageFilePlan& plan, const std::string& message,
                             RecordBuffer& buffer, const FileWait& wait) {
  const std::string& bytes = BufferedRecord(buffer, plan.choice.form, DateText(c), message);
  if (plan.choice.mode == FileMode::AppendMode) return AppendToFile(c, plan.name, bytes, wait);
  return ReplaceFile(c, plan.name, bytes, plan.missing, wait);
}

FileOutcome PlannedOutcome(Console& c, const MessageFilePlan& plan) {
  return InspectFile(c, plan.name, plan.choice.mode);
}

void FinishMessageFiles(Console& c) { CommitFiles(c); }
