// The program's arguments from Windows' command line: Windows' own rules,
// and a folder's trailing backslash before a closing quote kept.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "host/win32/arguments.h"

namespace {

struct ArgumentsCase {
  const char* name;
  std::wstring line;
  std::vector<std::string> arguments;
};

std::ostream& operator<<(std::ostream& os, const ArgumentsCase& k) { return os << k.name; }

struct CommandLines : ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(CommandLines, SplitAsWindowsProgramsTakeThem) {
  const ArgumentsCase& k = GetParam();
  EXPECT_EQ(ArgumentsOf(k.line), k.arguments);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandLines,
    ::testing::Values(
        ArgumentsCase{"plain_words",
                      L"quorvex.exe --users 25 --append",
                      {"quorvex.exe", "--users", "25", "--append"}},
        ArgumentsCase{"a_quoted_folder",
                      LR"("C:\Program Files\q.exe" -C "C:\BBS\MESSAGES" -q)",
                      {"C:\\Program Files\\q.exe", "-C", "C:\\BBS\\MESSAGES", "-q"}},
        // The case Windows' rules read as a quote inside the name.
        ArgumentsCase{
            "a_trailing_backslash_before_the_closing_quote",
            LR"(quorvex.exe -C "C:\BBS\MESSAGES\" --users 25 --message "C:\BBS\my motd.txt")",
            {"quorvex.exe", "-C", "C:\\BBS\\MESSAGES\\", "--users", "25", "--message",
             "C:\\BBS\\my motd.txt"}},
        ArgumentsCase{
            "a_drive_s_root_at_the_end", LR"(quorvex.exe -C "D:\")", {"quorvex.exe", "-C", "D:\\"}},
        // A pair of backslashes before a quote is one, as Windows' rules say;
        // the odd one is kept.
        ArgumentsCase{"three_backslashes_before_the_closing_quote",
                      LR"(q.exe "\\server\share\\\" -q)",
                      {"q.exe", "\\\\server\\share\\\\", "-q"}},
        // Windows' own rules everywhere else.
        ArgumentsCase{"two_backslashes_before_a_quote_are_one",
                      LR"(q.exe "C:\BBS\\" -q)",
                      {"q.exe", "C:\\BBS\\", "-q"}},
        ArgumentsCase{"a_quote_inside_an_argument",
                      LR"(q.exe "say \"hi\"!" -q)",
                      {"q.exe", "say \"hi\"!", "-q"}},
        ArgumentsCase{
            "a_backslash_quote_outside_quotes", LR"(q.exe a\"b c)", {"q.exe", "a\"b", "c"}},
        ArgumentsCase{
            "unicode_names",
            L"q.exe -C C:\\BBS\\\u0421\u043E\u043E\u0431\u0449\u0435\u043D\u0438\u044F",
            {"q.exe", "-C",
             "C:"
             "\\BBS\\\xD0\xA1\xD0\xBE\xD0\xBE\xD0\xB1\xD1\x89\xD0\xB5\xD0\xBD\xD0\xB8\xD1\x8F"}}));

}  // namespace
