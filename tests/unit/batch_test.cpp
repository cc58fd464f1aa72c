/*
 * Runs batch mode on simulated PCs in scratch directories and checks the files it writes and the
 * words it shows. BothWays gives one message to the whole program through its keys and to RunBatch
 * through a BatchJob, each in a subdirectory of its own, and compares the resulting files byte by
 * byte. Other tests fill a BatchJob by hand and look at the BatchOutcome, the progress calls and
 * the directory. File names are relative, so the current directory has to be set before files are
 * made or a run begins.
 */
#include "app/batch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "app/batch_message.h"
#include "files/files.h"
#include "files/message_file.h"
#include "tests/unit/message_decoding.h"
#include "tests/unit/scratch_directory.h"
#include "tests/unit/workflow_run.h"

namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>;  // name -> bytes

// Every entry of the current directory; a directory shows as "<dir>".
Files DirectoryFiles(const fs::path& dir = ".") {
  // A map sorts by name, so two directories can be compared whatever order the system lists them
  // in.
  Files files;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    files[name] = e.is_directory() ? "<dir>" : ReadBytes((dir / name).string());
  }
  return files;
}

// The reverse of DirectoryFiles: it creates the entries in the current directory, so the caller
// changes to the right one first.
void MakeFiles(const Files& files) {
  for (const auto& [name, bytes] : files) {
    if (bytes == "<dir>")
      fs::create_directory(name);
    else
      WriteBytes(name, bytes);
  }
}

// A PC text line as the UTF-8 text a message file holds for it; FFh, shown
// as a blank, is typed as a no-break space.
std::string Utf8(const std::string& pc_text) {
  std::string s;
  for (char ch : pc_text) {
    // Without the cast FFh would be -1 where char is signed and would never equal 0xFF.
    if (uint8_t(ch) == 0xFF)
      s += "\xC2\xA0";
    else
      append_utf8(s, uint8_t(ch));
  }
  return s;
}

// ----- the same files through F4 and through batch mode ---------------------

struct SameCase {
  std::string name;
  std::vector<std::string> typed;  // the lines typed into F2 (PC text)
  std::string text;                // the message as a text file; empty: the typed lines
  bool appending;
  int users;
  Files existing;
  // Needs text to be set and typed to be empty, because the paste takes text as it is.
  bool pasted = false;  // F2 is given `text` as a paste, then Enter on the empty line
};

std::ostream& operator<<(std::ostream& os, const SameCase& k) { return os << k.name; }

// An explicit text wins. Otherwise each typed line becomes UTF-8 with a line end, so "Hello" and
// "World" give "Hello\nWorld\n". With neither, the result is empty, which is no message.
std::string TextOf(const SameCase& k) {
  if (!k.text.empty() || k.typed.empty()) return k.text;
  std::string text;
  for (const std::string& line : k.typed) text += Utf8(line) + "\n";
  return text;
}

struct BothWays : ScratchDirectory, ::testing::WithParamInterface<SameCase> {
  // The whole program on a headless PC: past the title, F1, F2, F3, F4, F10.
  Files ThroughF4(const SameCase& k) {
    // The two ways get separate subdirectories, so the files of one run cannot serve as existing
    // files for the other.
    fs::create_directory(dir / "f4");
    fs::current_path(dir / "f4");
    MakeFiles(k.existing);
    // All keys are given before Program is called, so they have to match the order in which the
    // program asks. A key too many or too few would shift every answer after it.
    WorkflowRun run;
    run.Type(" ");
    run.Function(1);
    // The answer to F1: A appends and O writes over, the same choice that batch mode takes as
    // job.appending.
    run.Type(k.appending ? "A\r" : "O\r");
    run.Type(" ");
    if (k.pasted) {
      run.Function(2);
      run.Paste(k.text);
      run.Type("\r");  // ends the entry: on the empty line, or the open fifteenth
      run.Type("y\r");
    } else if (!k.typed.empty()) {
      run.Function(2);
      for (const std::string& line : k.typed) run.Type(line + "\r");
      // An empty line ends the entry. After a fifteenth line it is already at its end, and one
      // more Enter would go to the question that the "y" is meant for.
      if (k.typed.size() < 15) run.Type("\r");
      run.Type("y\r");
    }
    run.Function(3);
    run.Type(std::to_string(k.users) + "\r");
    run.Function(4);
    run.Function(10);
    run.Program();
    EXPECT_EQ(run.status, 0);
    Files files = DirectoryFiles();
    // Leaves the subdirectory again, so each way starts and ends in the same place.
    fs::current_path(dir);
    return files;
  }

  Files ThroughBatch(const SameCase& k) {
    fs::create_directory(dir / "batch");
    fs::current_path(dir / "batch");
    MakeFiles(k.existing);
    // The text goes through the same reader that batch mode uses for a message file, so the
    // comparison covers reading as well as writing.
    MessageReading message = ReadInLocale(TextOf(k));
    EXPECT_EQ(message.problem, "");
    Machine m;  // the same date as the F4 run's
    BatchJob job;
    job.appending = k.appending;
    job.message = message.text;
    job.users = int16_t(k.users);
    BatchOutcome out = RunBatch(m.pc, job, {});
    // The error is only looked into when the assertion fails, and there is one then. In a good run
    // the optional is empty and the message is not evaluated.
    EXPECT_FALSE(out.error) << FileErrorLine(*out.error);
    Files files = DirectoryFiles();
    fs::current_path(dir);
    return files;
  }
};

TEST_P(BothWays, WriteTheSameBytes) {
  const SameCase& k = GetParam();
  Files f4 = ThroughF4(k);
  Files batch = ThroughBatch(k);
  // Equal counts, and every name of one side found on the other, mean that both directories hold
  // the same names. A file written by only one way is caught here.
  ASSERT_EQ(f4.size(), batch.size());
  for (const auto& [name, bytes] : f4) {
    ASSERT_TRUE(batch.count(name)) << name;
    EXPECT_EQ(batch[name], bytes) << name;
  }
  // Not the same by doing nothing: every user's file is there.
  for (int n = 1; n <= k.users; ++n)
    EXPECT_GT(f4[std::to_string(n) + ".bbs"].size(),
              k.existing.count(std::to_string(n) + ".bbs")
                  ? k.existing.at(std::to_string(n) + ".bbs").size()
                  : 0u)
        << n;
}

std::vector<std::string> Numbered(int n) {
  std::vector<std::string> lines;
  for (int i = 1; i <= n; ++i) lines.push_back("Line " + std::to_string(i) + " of the notice.");
  return lines;
}

const std::string kOld = "old message\r\n";
const std::string kFifteenText = [] {
  std::string text;
  for (const std::string& line : Numbered(15)) text += line + "\t|\r\n";
  return text;
}();
const std::string kOldWithMark = "old message\r\n\x1A";

// Where typed and text are both given, they must mean the same message: the tab after "ab" is
// typed as six blanks, up to column 9. A blank line inside is typed as one blank, since Enter on
// an empty line would end the entry. With zero or negative users the size check runs for no file,
// and only the comparison of the directories counts.
INSTANTIATE_TEST_SUITE_P(
    Table, BothWays,
    ::testing::Values(
        SameCase{"two_lines_new_files", {"Hello", "World"}, "", true, 3, {}},
        SameCase{"append_over_the_mark_and_behind_old_bytes",
                 {"The board is down Sunday."},
                 "",
                 true,
                 4,
                 {{"1.bbs", kOld}, {"3.bbs", kOldWithMark}, {"4.bbs", ""}}},
        SameCase{"over_write_replaces",
                 {"New"},
                 "",
                 false,
                 3,
                 {{"1.bbs", kOld}, {"2.bbs", kOldWithMark}}},
        SameCase{"no_message_at_all", {}, "", true, 2, {{"2.bbs", kOld}}},
        SameCase{"fifteen_lines_end_without_the_closing_line",
                 Numbered(15),
                 "",
                 true,
                 2,
                 {{"1.bbs", kOld}}},
        SameCase{"fourteen_lines", Numbered(14), "", false, 1, {}},
        SameCase{"full_width_and_pc_characters",
                 {std::string(75, '='), "caf\x82 \xC9\xCD\xBB \xB0\xB1\xB2 \xE1\xFF!"},
                 "",
                 true,
                 2,
                 {}},
        SameCase{
            "a_tab_is_typed_as_blanks", {"ab      c", "   x"}, "ab\tc\r\n   x\r\n", true, 1, {}},
        SameCase{"a_blank_line_inside_is_a_typed_blank", {"a", " ", "b"}, "a\n\nb\n", true, 1, {}},
        SameCase{"no_user_no_file", {"x"}, "", true, 0, {{"1.bbs", kOld}}},
        SameCase{"negative_users_no_file", {"x"}, "", false, -3, {{"1.bbs", kOld}}},
        SameCase{"ten_users_names_without_zeros", {"x"}, "", true, 10, {{"10.bbs", kOld}}},
        // The same text pasted into F2 and read from a file.
        SameCase{"pasted_blank_lines_tabs_and_crlf",
                 {},
                 "Notice:\r\n\r\n\tindented\r\nend\there\n\nab\tc\td\n",
                 true,
                 2,
                 {{"1.bbs", kOld}},
                 true},
        SameCase{"pasted_blank_line_first_and_last", {}, "\nafter a blank\n\n", false, 1, {}, true},
        SameCase{"pasted_fifteen_lines", {}, kFifteenText, true, 1, {}, true}));

// ----- errors, as F4 meets them ----------------------------------------------

using InScratch = ScratchDirectory;

// A real failure: the run ends at 2.bbs with its error and reason, 1.bbs is
// whole, 3.bbs is never begun; a dry run finds the same error and writes
// nothing.
TEST_F(InScratch, ADirectoryNamed2BbsEndsTheRunWithPathFileAccessError) {
  fs::create_directory("2.bbs");
  for (bool dry_run : {true, false}) {
    for (bool appending : {true, false}) {
      // Removed before each turn, so that appending also begins with no 1.bbs and each real run
      // creates it anew. The dry runs come first and must leave none behind.
      fs::remove("1.bbs");
      Machine m;
      BatchJob job;
      job.appending = appending;
      job.users = 3;
      job.dry_run = dry_run;
      BatchOutcome out = RunBatch(m.pc, job, {});
      SCOPED_TRACE(std::string(dry_run ? "dry run, " : "") + (appending ? "append" : "over-write"));
      ASSERT_TRUE(out.error);
      EXPECT_EQ(out.error->exit_status(), 75);
      EXPECT_EQ(FileErrorLine(*out.error), "2.bbs: Is a directory (Path/File access error)");
      // 1.bbs is counted in a dry run too, as the file that would have been written. next is the
      // file at which the run stopped, not the last one finished.
      EXPECT_EQ(out.counts.files(), 1);
      EXPECT_EQ(out.next, 2);
      if (!dry_run) {
        EXPECT_EQ(StoppedRunWords(job, out), "1.bbs has the message; 2.bbs to 3.bbs do not");
      }
      // 172 bytes are a record with an empty message: 12 for the date and its CRLF, 2 for the
      // empty line and 79 for each of the two lines of 77 dashes. After a dry run the file does
      // not exist, and ReadBytes gives nothing.
      EXPECT_EQ(ReadBytes("1.bbs").size(), dry_run ? 0u : 172u);
      EXPECT_EQ(fs::exists("1.bbs"), !dry_run);
      EXPECT_FALSE(fs::exists("3.bbs"));
      EXPECT_TRUE(fs::is_directory("2.bbs"));
      // The failure must not leave a file open on the PC.
      EXPECT_EQ(m.pc.open_files, 0);
    }
  }
}

// A run that goes on where a stopped one ended: --first 3 writes 3.bbs to
// 5.bbs and leaves 1.bbs and 2.bbs as they are.
TEST_F(InScratch, ARunCanBeginAtAGivenFile) {
  WriteBytes("1.bbs", kOld);
  WriteBytes("2.bbs", kOld);
  Machine m;
  BatchJob job;
  job.appending = true;
  job.users = 5;
  // users stays the number of the last file, not a count from first: 3 to 5 are three files, which
  // is also the total that progress reports.
  job.first = 3;
  std::vector<std::pair<int, int>> progress;
  BatchOutcome out = RunBatch(m.pc, job, [&](int done, int total) {
    progress.push_back({done, total});
  });
  EXPECT_FALSE(out.error);
  EXPECT_EQ(out.counts.created, 3);
  EXPECT_EQ(ReadBytes("1.bbs"), kOld);
  EXPECT_EQ(ReadBytes("2.bbs"), kOld);
  for (const char* name : {"3.bbs", "4.bbs", "5.bbs"}) EXPECT_EQ(ReadBytes(name).size(), 172u);
  EXPECT_FALSE(fs::exists("6.bbs"));
  EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
}

// The last words of a run that stopped before a file: which files have the
// message and which do not.
TEST(BatchTest, AStoppedRunSaysWhichFilesHaveTheMessage) {
  struct WordsCase {
    // next is the first file without the message, so next - 1 is the last that has it. With next
    // equal to first no file has it, and with next one above last, as in 1, 8, 7, all of them have
    // it.
    int first, next, last;
    std::string words;
  };
  for (const WordsCase& k : std::vector<WordsCase>{
           {1, 4, 7, "1.bbs to 3.bbs have the message; 4.bbs to 7.bbs do not"},
           {1, 2, 7, "1.bbs has the message; 2.bbs to 7.bbs do not"},
           {1, 7, 7, "1.bbs to 6.bbs have the message; 7.bbs does not"},
           {1, 1, 7, "1.bbs to 7.bbs do not have the message"},
           {1, 1, 1, "1.bbs does not have the message"},
           {4, 6, 9, "4.bbs to 5.bbs have the message; 6.bbs to 9.bbs do not"},
           {4, 4, 9, "4.bbs to 9.bbs do not have the message"},
           {1, 8, 7, "1.bbs to 7.bbs have the message"},
       }) {
    EXPECT_EQ(WhoHasTheMessage(k.first, k.next, k.last), k.words)
        << k.first << " " << k.next << " " << k.last;
  }
}

TEST_F(InScratch, ADryRunCountsWhatItWouldDoAndWritesNothing) {
  // Files 1 and 3 exist and 2 and 4 do not, so a run over four users has two files of each kind.
  // The old files are counted as appended or replaced, depending on the mode.
  const Files before = {{"1.bbs", kOld}, {"3.bbs", kOldWithMark}};
  MakeFiles(before);
  for (bool appending : {true, false}) {
    Machine m;
    BatchJob job;
    job.appending = appending;
    job.users = 4;
    job.message = std::string(75, 'x') + "\r";
    job.dry_run = true;
    std::vector<int> progress;
    BatchOutcome out = RunBatch(m.pc, job, [&](int done, int total) {
      EXPECT_EQ(total, 4);
      progress.push_back(done);
    });
    EXPECT_FALSE(out.error);
    EXPECT_EQ(out.counts.appended, appending ? 2 : 0);
    EXPECT_EQ(out.counts.replaced, appending ? 0 : 2);
    EXPECT_EQ(out.counts.created, 2);
    EXPECT_EQ(progress, (std::vector<int>{1, 2, 3, 4}));
    // The same starting files serve both turns because a dry run changes nothing. Names and bytes
    // are compared, so a file created, emptied or extended would show.
    EXPECT_EQ(DirectoryFiles(), before);
    EXPECT_EQ(out.date, "07-04-1991");
  }
}

TEST_F(InScratch, EachFileHasTheDateOfTheMomentItIsWritten) {
  Machine m;
  BatchJob job;
  job.appending = false;
  job.users = 2;
  RunBatch(m.pc, job, [&](int done, int) {
    // Progress is reported after a file is done and before the next begins, so changing the date
    // here affects file 2 only. A run that read the date once at its start would give both files
    // the first date.
    if (done == 1) m.host.date = {1991, 7, 5};  // midnight passes after file 1
  });
  // The run writes over, so the record begins at the first byte, and its first ten characters are
  // the date.
  EXPECT_EQ(ReadBytes("1.bbs").substr(0, 10), "07-04-1991");
  EXPECT_EQ(ReadBytes("2.bbs").substr(0, 10), "07-05-1991");
}

// ----- what is shown ----------------------------------------------------------

TEST(BatchTest, TheSummaryCountsEveryKindOfFile) {
  struct Case {
    BatchCounts counts;
    bool dry_run;
    std::string line;
  };
  // The counts stand in the order appended, created, replaced, as the wording lists them. Only a
  // total of exactly 1 takes the singular "file"; zero takes the plural.
  for (const Case& k : std::vector<Case>{
           {{2, 3, 0}, false, "5 message files written: 2 appended, 3 created, 0 replaced"},
           {{0, 1, 0}, false, "1 message file written: 0 appended, 1 created, 0 replaced"},
           {{0, 0, 0}, false, "0 message files written: 0 appended, 0 created, 0 replaced"},
           {{0, 4, 7},
            true,
            "11 message files would be written: 0 appended, 4 created, 7 replaced"},
       })
    EXPECT_EQ(BatchSummary(k.counts, k.dry_run), k.line);
}

TEST(BatchTest, TheProgressLineFillsItsBarAndKeepsItsWidth) {
  EXPECT_EQ(ProgressLine(0, 300, 10), "[..........]   0 of 300 files");
  EXPECT_EQ(ProgressLine(150, 300, 10), "[#####.....] 150 of 300 files");
  // The bar rounds down: 299 * 10 / 300 is 9, so the last mark appears only when every file is
  // done.
  EXPECT_EQ(ProgressLine(299, 300, 10), "[#########.] 299 of 300 files");
  EXPECT_EQ(ProgressLine(300, 300, 10), "[##########] 300 of 300 files");
  // The count is padded to the width of the total, so 1 of 32767 takes as much room as 32767 of
  // 32767.
  EXPECT_EQ(ProgressLine(32767, 32767, 30).size(), ProgressLine(1, 32767, 30).size());
}

TEST(BatchTest, ADryRunShowsTheNewRecordLineByLine) {
  // A message as it is stored: a line of 75 characters with its carriage return, then the closing
  // line.
  std::string message =
      std::string("Hi") + std::string(73, ' ') + "\r" + std::string(75, ' ') + "\r";
  std::string dashes(77, '-');
  EXPECT_EQ(DryRunRecord("12-24-2026", message), "12-24-2026\nHi" + std::string(73, ' ') + "\n" +
                                                     std::string(75, ' ') + "\n" + dashes + "\n" +
                                                     dashes + "\n");
  // An empty message still leaves one empty line between the date and the dashes, as in the files
  // themselves.
  EXPECT_EQ(DryRunRecord("12-24-2026", ""), "12-24-2026\n\n" + dashes + "\n" + dashes + "\n");
}

}  // namespace
