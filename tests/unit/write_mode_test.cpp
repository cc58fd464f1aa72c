/*
 * Follows the F1 prompt AskWriteMode from the typed keys to the cells it leaves on the screen. The
 * tests queue their script first and then start the idle loop or the whole program, which returns
 * once the script is used up; the kept state, the page and the bell count are read after that.
 * Where the script stops decides what can be seen: without a key for the final wait the
 * confirmation is still up, and with one the rows are already cleared.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/key_map.h"
#include "workflow_run.h"

namespace {

const WorkflowRun::Handlers kF1Only = {{1, AskWriteMode}};
// 43 characters from column 20; with the question mark and its space the prompt ends in column 64,
// so answers start in column 65.
const std::string kPrompt = "<A>ppend to old files or <O>ver-write them ";

struct ModeCase {
  std::string answer;
  std::string confirmation;  // row 10 from column 20
};

std::ostream& operator<<(std::ostream& os, const ModeCase& c) { return os << c.answer; }

class ModeAnswers : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ModeAnswers, ConfirmsAndWaitsForAKey) {
  const ModeCase& c = GetParam();
  WorkflowRun run;
  run.Function(1);
  run.Type(c.answer + "\r");
  run.Loop(kF1Only);  // the script ends in the key wait
  const Pc& pc = run.m.pc;
  // The answer is kept in the case it was typed in, so code that reads WriteMode has to accept
  // both.
  EXPECT_EQ(run.state.WriteMode, c.answer);
  EXPECT_EQ(CellsText(pc, 6, 20, 65), kPrompt + "? " + c.answer);
  EXPECT_EQ(CellsText(pc, 10, 20, 19 + int(c.confirmation.size())), c.confirmation);
  // The cell after the text is blank, so a longer confirmation would fail here.
  EXPECT_EQ(CharAt(pc, 10, 20 + int(c.confirmation.size())), ' ');
  EXPECT_EQ(CellsText(pc, 11, 20, 45), "Press any key to continue.");
  EXPECT_EQ(AttrAt(pc, 10, 20), 0x17);
  EXPECT_EQ(AttrAt(pc, 11, 45), 0x17);
  EXPECT_EQ(run.m.pc.bells, 0u);
}

TEST_P(ModeAnswers, KeyClearsTheThreeRows) {
  const ModeCase& c = GetParam();
  WorkflowRun run;
  run.Function(1);
  // The space after Enter is the key that ends the wait.
  run.Type(c.answer + "\r ");
  run.Loop(kF1Only);
  const Pc& pc = run.m.pc;
  EXPECT_EQ(run.state.WriteMode, c.answer);
  struct Cleared {
    int row, first, last;
  };
  // The cleared ranges are fixed and do not follow the text: row 6 has room for six answer
  // characters, columns 65 to 70, and row 10 clears 47 cells for a text of at most 38.
  for (Cleared r : {Cleared{6, 20, 70}, Cleared{10, 20, 66}, Cleared{11, 20, 45}}) {
    EXPECT_EQ(CellsText(pc, r.row, r.first, r.last), std::string(size_t(r.last - r.first + 1), ' '))
        << "row " << r.row;
    EXPECT_EQ(AttrRow(pc, r.row, r.first, r.last),
              std::string(size_t(2 * (r.last - r.first + 1)), '1'))
        << "row " << r.row;
    // The cells on both sides keep the attribute of the fresh screen, which shows where the
    // clearing starts and stops.
    EXPECT_EQ(AttrAt(pc, r.row, r.last + 1), 0x07) << "row " << r.row;
    EXPECT_EQ(AttrAt(pc, r.row, r.first - 1), 0x07) << "row " << r.row;
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, ModeAnswers,
                         ::testing::Values(ModeCase{"A", "You have selected Append Thank You"},
                                           ModeCase{"a", "You have selected Append Thank You"},
                                           ModeCase{"O", "You have selected Over-write Thank You"},
                                           ModeCase{"o", "You have selected Over-write Thank You"}),
                         [](const auto& info) {
                           return std::string(info.param.answer == "A" || info.param.answer == "O"
                                                  ? "Upper"
                                                  : "Lower") +
                                  info.param.answer;
                         });

TEST(WriteMode, ConfirmationLengths) {
  EXPECT_EQ(std::string("You have selected Append Thank You").size(), 34u);
  // From column 20 these 38 characters end in column 57, the last column that a later test checks
  // for being cleared.
  EXPECT_EQ(std::string("You have selected Over-write Thank You").size(), 38u);
}

TEST(WriteMode, RefusedAnswersBeepAndAskAgainOnTheSameRow) {
  WorkflowRun run;
  run.Function(1);
  // Four refusals: a whole word, a wrong letter, a doubled letter and an empty answer.
  run.Type("Append\rx\rAA\r\r");
  run.Loop(kF1Only);  // the script ends in the fifth asking
  const Pc& pc = run.m.pc;
  EXPECT_EQ(run.m.pc.bells, 4u);
  // An entry is stored before it is checked, so the last refused one, which was empty, is what
  // remains.
  EXPECT_EQ(run.state.WriteMode, "");
  EXPECT_EQ(CellsText(pc, 6, 20, 64), kPrompt + "? ");
  // "x" turns "Append" into "xppend", "AA" turns that into "AApend", and the empty answer changes
  // nothing.
  EXPECT_EQ(CellsText(pc, 6, 65, 70), "AApend") << "earlier answers are typed over, not cleared";
  EXPECT_EQ(CellsText(pc, 7, 1, 80), std::string(80, ' '));
  EXPECT_EQ(CursorRow(pc), 6);
  EXPECT_EQ(CursorColumn(pc), 65);
  EXPECT_EQ(CellsText(pc, 10, 20, 37), std::string(18, ' ')) << "nothing confirmed";
}

TEST(WriteMode, LongAnswerLeavesItsTailBehindTheClearing) {
  WorkflowRun run;
  run.Function(1);
  // Eight letters from column 65 reach column 72, but the clearing ends at column 70, so the last
  // two stay.
  run.Type("Appendix\ra\r ");
  run.Loop(kF1Only);
  EXPECT_EQ(run.state.WriteMode, "a");
  EXPECT_EQ(CellsText(run.m.pc, 6, 20, 70), std::string(51, ' '));
  EXPECT_EQ(CellsText(run.m.pc, 6, 71, 72), "ix");
}

// Another key's handler runs at the next poll point after an input.
TEST(WriteMode, KeyPressedInARefusedInputSeesTheRejectedText) {
  WorkflowRun run;
  std::vector<std::string> seen;
  WorkflowRun::Handlers handlers = {{1, AskWriteMode},
                                    {4, [&](App& a) { seen.push_back(a.state.WriteMode); }}};
  run.Function(1);
  run.Type("x");
  run.Function(4);
  run.Type("\ra\r ");
  run.Loop(handlers);
  // F4 came before Enter, yet its handler ran after the input had stored "x" and before the next
  // answer replaced it.
  EXPECT_EQ(seen, (std::vector<std::string>{"x"}));
  EXPECT_EQ(run.state.WriteMode, "a");
}

TEST(WriteMode, KeyPressedInTheInputRunsAfterTheAnswerBeforeTheConfirmation) {
  WorkflowRun run;
  std::vector<std::string> mode, row10;
  WorkflowRun::Handlers handlers = {{1, AskWriteMode},
                                    {3, [&](App& a) {
                                       mode.push_back(a.state.WriteMode);
                                       row10.push_back(CellsText(a.console.pc, 10, 20, 37));
                                     }}};
  run.Function(1);
  run.Type("O");
  run.Function(3);
  run.Type("\r ");
  run.Loop(handlers);
  EXPECT_EQ(mode, (std::vector<std::string>{"O"}));
  // Row 10 was still blank when the handler ran, which places the poll between the storing of the
  // answer and the confirmation.
  EXPECT_EQ(row10, (std::vector<std::string>{std::string(18, ' ')}));
  EXPECT_EQ(run.state.WriteMode, "O");
}

TEST(WriteMode, KeyTypedOnTheMainScreenStartsTheAnswer) {
  WorkflowRun run;
  // The idle loop does not read ordinary keys, so the letter waits in the keyboard buffer and
  // becomes the first character of the answer.
  run.Type("o");
  run.Function(1);
  run.Type("\r ");
  run.Loop(kF1Only);
  EXPECT_EQ(run.state.WriteMode, "o");
  EXPECT_EQ(CellsText(run.m.pc, 10, 20, 57), std::string(38, ' ')) << "confirmed and cleared";
}

TEST(WriteMode, KeyTypedAheadEndsTheKeyWaitAtOnce) {
  WorkflowRun run;
  run.Function(1);
  // All three presses arrive at once, so the third is already buffered when the key wait begins.
  // The wait must take it and not empty the buffer first, or the script would end with row 11
  // still showing its text.
  run.m.host.press_together({press_for_char('A'), press_for_char('\r'), press_for_char('z')});
  run.Loop(kF1Only);
  EXPECT_EQ(run.state.WriteMode, "A");
  EXPECT_EQ(CellsText(run.m.pc, 11, 20, 45), std::string(26, ' '));
}

// Through the whole program: F3 pressed in the F1 prompt asks for its number
// once the F1 answer is in, before the confirmation.
TEST(WriteMode, UserCountPromptRunsAfterTheAnswer) {
  WorkflowRun run;
  run.Type(" ");  // the title screen
  run.Function(1);
  run.Type("A");
  // Pressed before Enter but handled after it, so the next line typed answers the F3 question and
  // the space after that goes to the key wait of F1. In another order the keys would reach the
  // wrong input.
  run.Function(3);
  run.Type("\r");
  run.Type("2\r");  // F3's number
  run.Type(" ");    // F1's key wait
  run.Program();
  EXPECT_EQ(run.status, -1);
  EXPECT_EQ(run.state.WriteMode, "A");
  EXPECT_EQ(run.state.UserCount, 2);
  EXPECT_EQ(CellsText(run.m.pc, 10, 20, 66), std::string(47, ' '));
}

}  // namespace
