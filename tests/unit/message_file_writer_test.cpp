// The per-file writer that F4 and the batch mode share: what it reports it
// did with each file, the plan that writes nothing, and a failure that names
// the file and the system's reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "files/message_file.h"
#include "files/message_file_run.h"
#include "screen/console.h"
#include "tests/unit/message_records.h"
#include "tests/unit/scratch_directory.h"
#include "tests/unit/screen_snapshot.h"

namespace fs = std::filesystem;

namespace {

struct WriterCase {
  std::string name;
  bool appending;
  bool exists;
  FileOutcome outcome;
  size_t record_bytes;  // empty message: 172 new, 251 appended
};

std::ostream& operator<<(std::ostream& os, const WriterCase& k) { return os << k.name; }

struct MessageFileWriter : ScratchDirectory, ::testing::WithParamInterface<WriterCase> {
  Machine m;
};

TEST_P(MessageFileWriter, PlansAndReportsWhatItDid) {
  const WriterCase& k = GetParam();
  const std::string old = "old\r\n";
  if (k.exists) WriteBytes("4.bbs", old);
  MessageFilePlan plan = PlanMessageFile(m.pc, 4, k.appending);
  EXPECT_EQ(plan.name, "4.bbs");
  EXPECT_EQ(PlannedOutcome(m.pc, plan), k.outcome);
  EXPECT_EQ(ReadBytes("4.bbs"), k.exists ? old : "") << "planning wrote";
  EXPECT_EQ(fs::exists("4.bbs"), k.exists) << "planning created";
  EXPECT_EQ(WriteMessageFile(m.pc, plan, ""), k.outcome);
  size_t kept = k.outcome == FileOutcome::Appended ? old.size() : 0;
  EXPECT_EQ(ReadBytes("4.bbs").size(), kept + k.record_bytes);
  EXPECT_EQ(m.pc.open_files, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MessageFileWriter,
    ::testing::Values(WriterCase{"append_to_old", true, true, FileOutcome::Appended, 251},
                      WriterCase{"append_creates", true, false, FileOutcome::Created, 172},
                      WriterCase{"over_write_replaces", false, true, FileOutcome::Replaced, 172},
                      WriterCase{"over_write_creates", false, false, FileOutcome::Created, 172}),
    [](const auto& info) { return info.param.name; });

// The batch mode's error line: the file, the system's reason, the message.
TEST_F(ScratchDirectory, AFailureNamesTheFileAndTheSystemsReason) {
  fs::create_directory("2.bbs");
  Machine m;
  for (bool appending : {false, true}) {
    try {
      WriteMessageFile(m.pc, PlanMessageFile(m.pc, 2, appending), "");
      ADD_FAILURE() << "a directory was written";
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.number, 75);
      EXPECT_EQ(FileErrorLine(e), "2.bbs: Is a directory (Path/File access error)") << appending;
    }
  }
  EXPECT_EQ(m.pc.open_files, 0);
}

}  // namespace

namespace {

// The record's bytes are its lines, each with CR LF, in both forms.
TEST(RecordBytesTest, TheLinesEachWithCrLf) {
  const std::string hello = MessageLines({"Hello", "World", ""});
  for (RecordForm form : {RecordForm::New, RecordForm::Append})
    for (const std::string& message : {std::string(), hello, std::string(1140, 'x')})
      EXPECT_EQ(RecordBytes(form, "12-31-1999", message),
                form == RecordForm::New ? NewRecord("12-31-1999", message)
                                        : AppendRecord("12-31-1999", message));
}

// In one run, each file takes the record of the form and message it is
// written with, also when they change from one file to the next (F1 and
// F2 at a poll point).
TEST_F(ScratchDirectory, EachFileOfARunTakesItsOwnFormAndMessage) {
  struct Step {
    bool appending, exists;
    std::string message;
  } steps[] = {{false, false, "Hello"}, {false, false, "Hello"}, {true, true, "Hello"},
               {true, true, "Hellp"},   {true, false, "Hellp"},  {false, true, ""}};
  Machine m;
  for (int n = 1; n <= 6; ++n)
    if (steps[n - 1].exists) WriteBytes(MessageFileName(n), "old\r\n");
  {
    MessageFileRun run;
    StartMessageFileRun(m.pc, run);
    for (int n = 1; n <= 6; ++n)
      AddMessageFile(m.pc, run, PlanMessageFile(m.pc, n, steps[n - 1].appending),
                     steps[n - 1].message);
    FinishMessageFileRun(m.pc, run);
  }
  const std::string date = RecordDate(m.pc);
  for (int n = 1; n <= 6; ++n) {
    const Step& s = steps[n - 1];
    const bool appended = s.appending && s.exists;
    EXPECT_EQ(ReadBytes(MessageFileName(n)),
              appended ? "old\r\n" + AppendRecord(date, s.message) : NewRecord(date, s.message))
        << n;
  }
  EXPECT_EQ(m.pc.open_files, 0);
}

}  // namespace
