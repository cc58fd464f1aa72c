// A paste into a one-line prompt (F1, F3, the question after F2) fills that
// one answer: what follows its first line end is thrown away, and the
// answer is taken when Enter is typed, never by the paste itself.
#include <gtest/gtest.h>

#include <string>

#include "workflow_run.h"

namespace {

struct PromptCase {
  const char* name = "";
  int key = 0;              // the function key that asks
  std::string typed_first;  // typed after the function key, before the paste
  std::string paste;
  std::string typed_after;  // empty: the script ends while the prompt waits
  std::string shows;        // on the screen at the end
  std::string hidden;       // not on the screen at the end
};

std::ostream& operator<<(std::ostream& os, const PromptCase& c) { return os << c.name; }

const PromptCase kPromptCases[] = {
    {"F1WaitsForTheTypedEnter", 1, "", "A\nO\nx", "", "them ? A", "You have selected"},
    {"F1TakesThePastedLineOnEnter", 1, "", "o\nA\n", "\r", "You have selected Over-write",
     "them ? oA"},
    {"F3TakesTheFirstLineOnly", 3, "", "12\n34\n", "", "How many users do you have ? 12", "1234"},
    {"TheQuestionIsNotAnsweredByAPaste", 2, "line\r\r", "y\nmore\n", "", "Are you sure (y/n) ? y",
     "more"},
};

class PastedPrompt : public ::testing::TestWithParam<PromptCase> {};

TEST_P(PastedPrompt, FillsTheOneAnswer) {
  const PromptCase& c = GetParam();
  WorkflowRun run;
  run.Function(c.key);
  run.Type(c.typed_first);
  run.Paste(c.paste);
  run.Type(c.typed_after);
  run.Loop({{1, AskWriteMode}, {2, EnterMessage}, {3, AskUserCount}});
  EXPECT_EQ(run.status, kScriptRanOut);
  EXPECT_TRUE(ScreenShows(run.m.pc, c.shows)) << c.shows;
  EXPECT_FALSE(ScreenShows(run.m.pc, c.hidden)) << c.hidden;
  EXPECT_EQ(run.m.pc.bells, 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, PastedPrompt, ::testing::ValuesIn(kPromptCases),
                         [](const auto& info) { return std::string(info.param.name); });

// F3 with a pasted number and a typed Enter: the number is the first line.
TEST(PastedPrompt, TheUserCountIsThePastedNumber) {
  WorkflowRun run;
  run.Function(3);
  run.Paste("12\n34\n");
  run.Type("\r");
  run.Loop({{3, AskUserCount}});
  EXPECT_EQ(run.state.UserCount, 12);
  EXPECT_FALSE(ScreenShows(run.m.pc, "How many users"));
}

}  // namespace
