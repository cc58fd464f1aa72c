#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "scratch_directory.h"
#include "workflow_run.h"

namespace fs = std::filesystem;

namespace {

const WorkflowRun::Handlers kF2Only = {{2, EnterMessage}};

// One scripted entry. MessageText starts empty in these runs, so the gain in want is also its
// whole final content.
struct EntryCase {
  const char* name = "";
  std::string keys;  // typed after F2
  std::string want;  // what MessageText gained
  uint64_t bells = 0;
};

// Lets a failing case print its name; it must stay in the namespace of EntryCase for googletest to
// find it.
std::ostream& operator<<(std::ostream& os, const EntryCase& c) { return os << c.name; }

std::string FifteenLines() {
  std::string keys;
  for (int i = 1; i <= 15; ++i) keys += "line " + std::to_string(i) + "\r";
  return keys;
}

// The same texts as FifteenLines without the carriage returns; change both together, or the
// FifteenLines case compares different entries.
std::vector<std::string> FifteenTyped() {
  std::vector<std::string> lines;
  for (int i = 1; i <= 15; ++i) lines.push_back("line " + std::to_string(i));
  return lines;
}

// An empty line ends an entry and is stored too, so "Hello", "World" and the closing line make
// three. A field of typed blanks does not end it. In RefusedAnswersBeep the first return closes
// the entry, "yes" and the empty answer ring one bell each, and " y " is accepted despite its
// blanks, which gives 2.
const EntryCase kEntryCases[] = {
    {"HelloWorldEmpty", "Hello\rWorld\r\ry\r", MessageLines({"Hello", "World", ""})},
    // No closing empty line: the answer "y" is read by the question.
    {"FifteenLines", FifteenLines() + "y\r", MessageLines(FifteenTyped())},
    {"EnterAtOnce", "\ry\r", MessageLines({""})},
    {"BlanksOnlyIsALine", "   \rx\r\ry\r", MessageLines({"   ", "x", ""})},
    {"EscEndsALineKeepingIt", "Hello\x1b\ry\r", MessageLines({"Hello", ""})},
    {"NoStartsAgainKeepingLines", "ab\rcd\r\rn\ref\r\ry\r",
     MessageLines({"ab", "cd", "", "ef", ""})},
    {"UpperY", "a\r\rY\r", MessageLines({"a", ""})},
    {"RefusedAnswersBeep", "\ryes\r\r y \r", MessageLines({""}), 2},
};

class EntryBytes : public ::testing::TestWithParam<EntryCase> {};

TEST_P(EntryBytes, MessageTextGainsTheFieldsAndACrPerLine) {
  const EntryCase& c = GetParam();
  WorkflowRun run;
  run.Function(2);
  run.Type(c.keys);
  run.Loop(kF2Only);
  EXPECT_EQ(run.status, -1);
  // A missing or extra line shows here as a difference of 76 bytes, easier to read than the padded
  // texts below.
  EXPECT_EQ(run.state.MessageText.size(), c.want.size());
  EXPECT_EQ(run.state.MessageText, c.want);
  EXPECT_EQ(run.m.pc.bells, c.bells);
  EXPECT_EQ(CellsText(run.m.pc, 23, 1, 79), std::string(79, ' ')) << "cleared after the answer";
}

// The names become part of the test names, so they must be unique and hold just letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, EntryBytes, ::testing::ValuesIn(kEntryCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ----- pasted into the entry ---------------------------------------------------

// What the operator does after F2: types keys, or pastes a text.
struct Input {
  bool pasted = false;
  std::string text;
};

struct PasteCase {
  const char* name = "";
  std::vector<Input> inputs;
  std::string want;  // what MessageText gained
  uint64_t bells = 0;
};

std::ostream& operator<<(std::ostream& os, const PasteCase& c) { return os << c.name; }

Input Typed(std::string text) { return {false, std::move(text)}; }
Input Pasted(std::string text) { return {true, std::move(text)}; }

std::string Lines(int first, int last, const std::string& end = "\n") {
  std::string text;
  for (int i = first; i <= last; ++i) text += "line " + std::to_string(i) + end;
  return text;
}

std::vector<std::string> LineTexts(int first, int last) {
  std::vector<std::string> lines;
  for (int i = first; i <= last; ++i) lines.push_back("line " + std::to_string(i));
  return lines;
}

std::vector<std::string> Plus(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const PasteCase kPasteCases[] = {
    // An empty line in a paste is a line of the message; the Enter typed on
    // the empty line behind the paste ends the entry.
    {"EmptyLinesInsideAreLines",
     {Pasted("a\n\nb\n\n"), Typed("\ry\r")},
     MessageLines({"a", "", "b", "", ""})},
    {"CrLfAndCrAreOneLineEndEach",
     {Pasted("a\r\nb\rc\n"), Typed("\ry\r")},
     MessageLines({"a", "b", "c", ""})},
    {"TabsAreBlanksToTheNextMultipleOf8",
     {Pasted("ab\tc\n\tx\n1234567\t8\n12345678\t9\n"), Typed("\ry\r")},
     MessageLines({"ab      c", "        x", "1234567 8", "12345678        9", ""})},
    // Without a line end at its end, the paste leaves its last line open.
    {"TheLastLineStaysOpen", {Pasted("a\nb"), Typed("c\r\ry\r")}, MessageLines({"a", "bc", ""})},
    {"APasteGoesOnFromTheLineTyped",
     {Typed("one\rtw"), Pasted("o\nthree\n"), Typed("\ry\r")},
     MessageLines({"one", "two", "three", ""})},
    // Beyond the fifteenth line all is dropped with one beep; the fifteenth
    // line stays open until Enter is typed, and nothing answers the question.
    {"BeyondFifteenLinesIsDroppedWithOneBeep",
     {Pasted(Lines(1, 20)), Typed("!\ry\r")},
     MessageLines(Plus(LineTexts(1, 14), {"line 15!"})),
     1},
    {"FifteenLinesExactlyNoBeep",
     {Pasted(Lines(1, 15)), Typed("\ry\r")},
     MessageLines(LineTexts(1, 15))},
    {"AnAnswerInThePasteIsDropped",
     {Typed("a\rb\rc\rd\re\rf\rg\rh\ri\rj\rk\rl\rm\r"), Pasted("n\no\n\ny\n"), Typed("\ry\r")},
     MessageLines({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o"}),
     1},
};

class PasteEntry : public ::testing::TestWithParam<PasteCase> {};

TEST_P(PasteEntry, APasteNeverEndsTheEntry) {
  const PasteCase& c = GetParam();
  WorkflowRun run;
  run.Function(2);
  for (const Input& in : c.inputs) in.pasted ? run.Paste(in.text) : run.Type(in.text);
  run.Loop(kF2Only);
  EXPECT_EQ(run.status, -1);
  EXPECT_EQ(run.state.MessageText, c.want);
  EXPECT_EQ(run.m.pc.bells, c.bells);
  EXPECT_EQ(CellsText(run.m.pc, 23, 1, 79), std::string(79, ' ')) << "cleared after the answer";
}

INSTANTIATE_TEST_SUITE_P(Cases, PasteEntry, ::testing::ValuesIn(kPasteCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A stored line takes 76 bytes whatever its text: the 75 columns of the field, 5 to 79, and a
// carriage return. So 3 lines give 228, 15 give 1140 and 5 give 380.
TEST(MessageEntry, ByteCountsOfTheUsualEntries) {
  EXPECT_EQ(MessageLines({"Hello", "World", ""}).size(), 228u);
  EXPECT_EQ(MessageLines(FifteenTyped()).size(), 1140u);
  EXPECT_EQ(MessageLines({"ab", "cd", "", "ef", ""}).size(), 380u);
}

TEST(MessageEntry, ShowsLabelsFieldsAndTheQuestion) {
  WorkflowRun run;
  run.Function(2);
  run.Type("Hello\rWorld\r\r");
  run.Loop(kF2Only);  // the script ends while the question waits
  const Pc& pc = run.m.pc;
  EXPECT_EQ(CellsText(pc, 6, 32, 43), "<Enter Text>");
  EXPECT_EQ(CellsText(pc, 8, 1, 79), "# 1 Hello" + std::string(70, ' '));
  EXPECT_EQ(CellsText(pc, 9, 1, 9), "# 2 World");
  EXPECT_EQ(CellsText(pc, 10, 1, 4), "# 3 ");
  // The label colour covers the label in columns 1 to 4, the field colour starts at column 5 and
  // ends at 79, and column 80 belongs to neither.
  EXPECT_EQ(AttrAt(pc, 8, 1), 0x17);
  EXPECT_EQ(AttrAt(pc, 8, 5), 0x05);
  EXPECT_EQ(AttrAt(pc, 8, 79), 0x05);
  EXPECT_EQ(AttrAt(pc, 8, 80), 0x07);
  EXPECT_EQ(CellsText(pc, 11, 1, 80), std::string(80, ' ')) << "no fourth line";
  EXPECT_EQ(CellsText(pc, 23, 25, 45), "Are you sure (y/n) ? ");
  EXPECT_EQ(AttrAt(pc, 23, 25), 0x17);
  EXPECT_EQ(CursorRow(pc), 23);
  // The question fills the 21 columns 25 to 45, so the answer is typed from column 46.
  EXPECT_EQ(CursorColumn(pc), 46);
}

TEST(MessageEntry, TwoDigitLabelsMeetTheField) {
  WorkflowRun run;
  run.Function(2);
  run.Type(FifteenLines());
  run.Loop(kF2Only);
  const Pc& pc = run.m.pc;
  EXPECT_EQ(CellsText(pc, 16, 1, 10), "# 9 line 9");
  // A two-digit label uses up all four label columns, so no blank is left before the text in
  // column 5.
  EXPECT_EQ(CellsText(pc, 17, 1, 11), "# 10line 10");
  EXPECT_EQ(AttrAt(pc, 17, 5), 0x05);
  EXPECT_EQ(CellsText(pc, 22, 1, 11), "# 15line 15");
  EXPECT_EQ(CellsText(pc, 23, 25, 45), "Are you sure (y/n) ? ");
}

TEST(MessageEntry, SecondEntryLeavesRowsOfTheFirstUntilCleared) {
  WorkflowRun run;
  run.Function(2);
  run.Type("ab\rcd\r\rn\ref\r\r");
  run.Loop(kF2Only);
  const Pc& pc = run.m.pc;
  EXPECT_EQ(CellsText(pc, 8, 1, 6), "# 1 ef");
  // The new empty field blanks the old "cd" on this row. The second entry ends here, so it never
  // draws over row 10.
  EXPECT_EQ(CellsText(pc, 9, 1, 6), "# 2   ");
  EXPECT_EQ(CellsText(pc, 10, 1, 4), "# 3 ") << "the first entry's row stays";
  EXPECT_EQ(CellsText(pc, 23, 25, 45), "Are you sure (y/n) ? ");
}

TEST(MessageEntry, YesClearsRowsSixToTwentyThreeButNotColumnEighty) {
  WorkflowRun run;
  run.Function(2);
  run.Type("Hello\r\ry\r");
  run.Loop(kF2Only, [](App& a) {
    // Marks column 80 of all 25 rows before the keys are played. A cell is two bytes, so row 1
    // gives offset 2 * 79 = 158; the low byte 0x7C is the character '|' and the high byte 0x4E the
    // attribute.
    for (int row = 1; row <= 25; ++row)
      a.console.pc.pokew(kColourSegment, uint16_t(2 * ((row - 1) * 80 + 79)), 0x4E7C);
  });
  const Pc& pc = run.m.pc;
  for (int row = 6; row <= 23; ++row) {
    EXPECT_EQ(CellsText(pc, row, 1, 79), std::string(79, ' ')) << "row " << row;
    // AttrRow gives two hex digits a cell, so 158 ones mean attribute 0x11 in all 79 columns.
    EXPECT_EQ(AttrRow(pc, row, 1, 79), std::string(2 * 79, '1')) << "row " << row;
    EXPECT_EQ(CharAt(pc, row, 80), '|') << "row " << row;
    EXPECT_EQ(AttrAt(pc, row, 80), 0x4E) << "row " << row;
  }
}

// Fills MessageText so that only `room` bytes are left.
WorkflowRun::Body LeaveRoom(size_t room) {
  // room is captured by value because the body runs after LeaveRoom has returned. It must not
  // exceed 32767, or the unsigned subtraction wraps.
  return [room](App& a) { a.state.MessageText = std::string(32767 - room, 'x'); };
}

TEST(MessageEntry, FullMessageStoreEndsWithIllegalFunctionCall) {
  WorkflowRun run;
  run.Function(2);
  run.Type("last\r\r");  // "last" fits exactly, the empty line does not
  run.Type(" ");         // the key the report waits for
  // With 76 bytes left, "last" brings the store to exactly 32767; the closing empty line needs 76
  // more and raises the error.
  run.Loop(kF2Only, LeaveRoom(76));
  EXPECT_EQ(run.status, 5);
  EXPECT_EQ(run.state.MessageText.size(), 32767u);
  // The tail from byte 32691 is the whole last line: the failed append neither cut it nor added a
  // part of its own.
  EXPECT_EQ(run.state.MessageText.substr(32767 - 76), MessageLine("last"));
  EXPECT_TRUE(ScreenShows(run.m.pc, "Illegal function call"));
  EXPECT_TRUE(ScreenShows(run.m.pc, "Hit any key to return to system"));
}

// A function key pressed while a field is edited runs after the line loop,
// before the question.
TEST(MessageEntry, KeyPressedInTheFieldRunsAfterTheLastLine) {
  WorkflowRun run;
  std::vector<size_t> seen_length;
  std::vector<std::string> seen_row23;
  WorkflowRun::Handlers handlers = {{2, EnterMessage},
                                    {4, [&](App& a) {
                                       seen_length.push_back(a.state.MessageText.size());
                                       seen_row23.push_back(CellsText(a.console.pc, 23, 25, 45));
                                     }}};
  run.Function(2);
  run.Type("ab");
  run.Function(4);
  run.Type("\rcd\r\ry\r");
  run.Loop(handlers);
  // An assertion that stops the test, since the lines below index element 0.
  ASSERT_EQ(seen_length.size(), 1u);
  // All three lines are already stored, "cd" and the closing one included, although F4 was pressed
  // while "ab" was being edited.
  EXPECT_EQ(seen_length[0], 3u * 76u);
  EXPECT_EQ(seen_row23[0], std::string(21, ' ')) << "the question is not asked yet";
  EXPECT_EQ(run.state.MessageText, MessageLines({"ab", "cd", ""}));
}

TEST(MessageEntry, KeysPressedInTheFieldRunInAscendingOrder) {
  WorkflowRun run;
  std::vector<int> order;
  std::vector<std::string> row23;
  auto record = [&](int key) {
    // key is copied because the parameter is gone once record returns; the two vectors are taken
    // by reference and outlive the loop.
    return [&, key](App& a) {
      order.push_back(key);
      row23.push_back(CellsText(a.console.pc, 23, 25, 45));
    };
  };
  WorkflowRun::Handlers handlers = {{1, record(1)}, {2, EnterMessage}, {4, record(4)}};
  run.Function(2);
  // F4 is pressed before F1, so running in order of pressing would give 4, 1.
  run.Function(4);
  run.Function(1);
  run.Type("\ry\r");
  run.Loop(handlers);
  EXPECT_EQ(order, (std::vector<int>{1, 4}));
  EXPECT_EQ(row23, (std::vector<std::string>(2, std::string(21, ' '))));
  EXPECT_EQ(run.state.MessageText, MessageLines({""}));
}

TEST(MessageEntry, SecondEntryAppendsBehindTheFirst) {
  WorkflowRun run;
  run.Function(2);
  run.Type("one\r\ry\r");
  run.Function(2);
  run.Type("two\r\ry\r");
  run.Loop(kF2Only);
  EXPECT_EQ(run.state.MessageText, MessageLines({"one", "", "two", ""}));
}

// Through the whole program: F1 pressed in the field runs the write-mode
// prompt before F2 asks its question.
TEST(MessageEntry, WriteModePromptRunsBetweenLinesAndQuestion) {
  WorkflowRun run;
  run.Type(" ");  // the title screen
  run.Function(2);
  run.Type("Hi");
  run.Function(1);
  run.Type("\r\r");
  // These keys stand before the "y" because the F1 prompt reads first. Were the question asked
  // first, it would get the "A".
  run.Type("A\r ");  // the F1 answer and its key wait
  run.Type("y\r");
  run.Program();
  EXPECT_EQ(run.status, -1);
  EXPECT_EQ(run.state.WriteMode, "A");
  EXPECT_EQ(run.state.MessageText, MessageLines({"Hi", ""}));
  for (int row = 6; row <= 23; ++row)
    EXPECT_EQ(CellsText(run.m.pc, row, 1, 79), std::string(79, ' ')) << "row " << row;
}

// The whole program in a scratch current directory, for the message files.
class EntryFiles : public ScratchDirectory {
 protected:
  static std::string NewRecord(const std::string& message) {
    // The :: is needed: the member hides the free function of the same name, and an unqualified
    // call would not find the version with a date.
    return ::NewRecord("07-04-1991", message);
  }
  WorkflowRun run;
};

// F4 pressed in the field runs once the lines are in, before they are
// confirmed, and writes what was appended so far.
TEST_F(EntryFiles, GoPressedInTheFieldWritesTheLinesSoFar) {
  run.Type(" ");  // the title screen
  run.Function(3);
  run.Type("2\r");
  run.Function(2);
  // F4 comes in the middle of "World", yet the files hold the whole word, as the key waits until
  // the entry is closed.
  run.Type("Hello\rWor");
  run.Function(4);
  run.Type("ld\r\r");
  run.Program();  // the script ends at the question
  const std::string message = MessageLines({"Hello", "World", ""});
  EXPECT_EQ(ReadBytes("1.bbs"), NewRecord(message));
  EXPECT_EQ(ReadBytes("2.bbs"), NewRecord(message));
  // The answer 2 to F3 limits the run to 1.bbs and 2.bbs.
  EXPECT_FALSE(fs::exists("3.bbs"));
  EXPECT_EQ(CellsText(run.m.pc, 23, 25, 45), "Are you sure (y/n) ? ");
}

// As a new user runs it: F2 with two lines and y, F1 with A, F3 with 3, F4.
TEST_F(EntryFiles, NewUserRunWritesEveryFileByteForByte) {
  // The temporary stream closes at the end of this statement, so the bytes are on file before the
  // program opens it.
  std::ofstream("1.bbs", std::ios::binary) << "old news\r\n";
  run.Type(" ");
  run.Function(2);
  run.Type("Hello\rWorld\r\ry\r");
  run.Function(1);
  run.Type("A\r ");
  run.Function(3);
  run.Type("3\r");
  run.Function(4);
  run.Program();
  const std::string message = MessageLines({"Hello", "World", ""});
  EXPECT_EQ(message.size(), 228u);
  // In mode A the old bytes stay in front and the record follows; 2.bbs and 3.bbs did not exist,
  // so they get the form for a new file.
  EXPECT_EQ(ReadBytes("1.bbs"), "old news\r\n" + AppendRecord("07-04-1991", message));
  EXPECT_EQ(ReadBytes("2.bbs"), NewRecord(message));
  EXPECT_EQ(ReadBytes("3.bbs"), NewRecord(message));
  // A new record is 172 bytes around the message, here 172 + 228 = 400.
  EXPECT_EQ(ReadBytes("2.bbs").size(), 172u + 3u * 76u);
}

}  // namespace
