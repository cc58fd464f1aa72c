#include "app/batch_message.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/unit/message_decoding.h"

namespace {

// A line of the message as the message entry stores it.
std::string Field(const std::string& typed) {
  return typed + std::string(75 - typed.size(), ' ') + "\r";
}
const std::string kClosing = Field("");

// The test's text is read in the C locale (UTF-8) unless a case asks for
// another; the locale is put back afterwards.
struct InLocale {
  std::string previous = std::setlocale(LC_CTYPE, nullptr);
  explicit InLocale(const char* name) : ok(std::setlocale(LC_CTYPE, name) != nullptr) {}
  ~InLocale() { std::setlocale(LC_CTYPE, previous.c_str()); }
  bool ok;
};

MessageReading Read(const std::string& bytes) { return ReadInLocale(bytes); }

// ----- what is read -----------------------------------------------------------

struct ReadCase {
  std::string name;
  std::string bytes;
  std::string text;  // MessageText
  int lines;
};

std::ostream& operator<<(std::ostream& os, const ReadCase& k) { return os << k.name; }

struct MessageReads : ::testing::TestWithParam<ReadCase> {};

TEST_P(MessageReads, GiveWhatTheMessageEntryMakesOfTheTypedLines) {
  const ReadCase& k = GetParam();
  MessageReading r = Read(k.bytes);
  EXPECT_EQ(r.problem, "");
  EXPECT_EQ(r.text, k.text);
  EXPECT_EQ(r.lines, k.lines);
}

std::string Lines(int n, const std::string& line, const std::string& end = "\n") {
  std::string s;
  for (int i = 0; i < n; ++i) s += line + end;
  return s;
}
std::string Fields(int n, const std::string& typed) {
  std::string s;
  for (int i = 0; i < n; ++i) s += Field(typed);
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Table, MessageReads,
    ::testing::Values(
        ReadCase{"empty_file_is_no_message", "", "", 0},
        ReadCase{"two_lines_and_the_closing_line", "Hello\nWorld\n",
                 Field("Hello") + Field("World") + kClosing, 2},
        ReadCase{"crlf_line_ends", "Hello\r\nWorld\r\n", Field("Hello") + Field("World") + kClosing,
                 2},
        ReadCase{"last_line_without_its_end", "Hello\nWorld",
                 Field("Hello") + Field("World") + kClosing, 2},
        ReadCase{"one_empty_line_is_a_blank_line", "\n", Field("") + kClosing, 1},
        ReadCase{"empty_line_inside", "a\n\nb\n", Field("a") + Field("") + Field("b") + kClosing,
                 3},
        ReadCase{"blanks_are_kept", "  x  \n", Field("  x  ") + kClosing, 1},
        ReadCase{"fourteen_lines_end_with_the_closing_line", Lines(14, "x"),
                 Fields(14, "x") + kClosing, 14},
        ReadCase{"fifteen_lines_end_without_it", Lines(15, "x"), Fields(15, "x"), 15},
        ReadCase{"fifteen_lines_crlf_without_last_end", Lines(14, "x", "\r\n") + "x",
                 Fields(15, "x"), 15},
        ReadCase{"seventy_five_characters", std::string(75, 'z') + "\n",
                 std::string(75, 'z') + "\r" + kClosing, 1},
        // Tabs: blanks to the next multiple of 8.
        ReadCase{"tab_at_start", "\tx\n", Field("        x") + kClosing, 1},
        ReadCase{"tab_after_three", "abc\tx\n", Field("abc     x") + kClosing, 1},
        ReadCase{"tab_on_a_stop", "abcdefgh\tx\n", Field("abcdefgh        x") + kClosing, 1},
        ReadCase{"tab_to_the_last_stop", std::string(70, 'a') + "\tb\n",
                 Field(std::string(70, 'a') + "  b") + kClosing, 1},
        // Characters as typed: the PC character with the same glyph.
        ReadCase{"accents_and_frames", "caf\xC3\xA9 \xE2\x95\x90\xE2\x96\x88\n",
                 Field("caf\x82 \xCD\xDB") + kClosing, 1},
        ReadCase{"no_break_space",
                 "a\xC2\xA0"
                 "b\n",
                 Field("a\xFF"
                       "b") +
                     kClosing,
                 1},
        ReadCase{"byte_order_mark_is_no_character", "\xEF\xBB\xBFHi\n", Field("Hi") + kClosing, 1},
        ReadCase{"byte_order_mark_alone_is_empty", "\xEF\xBB\xBF", "", 0}));

// ----- what is refused ----------------------------------------------------

struct RefusalCase {
  std::string name;
  std::string bytes;
  std::string problem;
};

std::ostream& operator<<(std::ostream& os, const RefusalCase& k) { return os << k.name; }

struct MessageRefusals : ::testing::TestWithParam<RefusalCase> {};

TEST_P(MessageRefusals, NameTheLineAndColumnAndKeepNothing) {
  const RefusalCase& k = GetParam();
  MessageReading r = Read(k.bytes);
  EXPECT_EQ(r.problem, k.problem);
  EXPECT_EQ(r.text, "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, MessageRefusals,
    ::testing::Values(
        RefusalCase{"sixteen_lines", Lines(16, "x"),
                    "line 16: more than 15 lines; a message has at most 15"},
        RefusalCase{"fifteen_lines_and_an_empty_one", Lines(15, "x") + "\n",
                    "line 16: more than 15 lines; a message has at most 15"},
        RefusalCase{"seventy_six_characters", "ok\n" + std::string(76, 'z') + "\n",
                    "line 2, column 76: longer than 75 characters"},
        RefusalCase{"tab_beyond_the_field", std::string(73, 'a') + "\t\n",
                    "line 1, column 74: longer than 75 characters"},
        RefusalCase{"tab_pushes_a_character_out", std::string(72, 'a') + "\tb\n",
                    "line 1, column 73: longer than 75 characters"},
        RefusalCase{"wide_characters_counted_as_characters",
                    std::string(74, 'a') + "\xC3\xA9\xC3\xA9\n",
                    "line 1, column 76: longer than 75 characters"},
        RefusalCase{"not_in_the_pc_set", "price: 5\xE2\x82\xAC\n",
                    "line 1, column 9: '\xE2\x82\xAC' (U+20AC) is not in code page 437"},
        RefusalCase{"beyond_the_basic_plane", "\n\n hi \xF0\x9F\x98\x80\n",
                    "line 3, column 5: '\xF0\x9F\x98\x80' (U+1F600) is not in code page 437"},
        // The glyphs of control codes cannot be typed either.
        RefusalCase{"a_glyph_of_a_control_code", "smile \xE2\x98\xBA\n",
                    "line 1, column 7: '\xE2\x98\xBA' (U+263A) is not in code page 437"},
        RefusalCase{"the_glyph_of_the_end_of_file_mark", "go \xE2\x86\x92 here\n",
                    "line 1, column 4: '\xE2\x86\x92' (U+2192) is not in code page 437"},
        RefusalCase{"bell", "ding\a\n", "line 1, column 5: control character U+0007"},
        RefusalCase{"nul", std::string("a\n\0b\n", 5),
                    "line 2, column 1: control character U+0000"},
        RefusalCase{"escape", "\x1B[1mbold\n", "line 1, column 1: control character U+001B"},
        RefusalCase{"delete", "x\x7F\n", "line 1, column 2: control character U+007F"},
        RefusalCase{"c1_control", "x\xC2\x85\n", "line 1, column 2: control character U+0085"},
        RefusalCase{"lone_carriage_return", "one\rtwo\n",
                    "line 1, column 4: control character U+000D"},
        RefusalCase{"carriage_return_at_the_end", "one\r",
                    "line 1, column 4: control character U+000D"},
        RefusalCase{"form_feed", "\f\n", "line 1, column 1: control character U+000C"},
        RefusalCase{"latin1_byte", "caf\xE9\n", "line 1, column 4: not valid UTF-8"},
        RefusalCase{"stray_continuation", "ab\x80\n", "line 1, column 3: not valid UTF-8"},
        RefusalCase{"cut_short", "ab\xE2\x95\n", "line 1, column 3: not valid UTF-8"},
        RefusalCase{"overlong_slash", "\xC0\xAF\n", "line 1, column 1: not valid UTF-8"},
        RefusalCase{"surrogate", "\xED\xA0\x80\n", "line 1, column 1: not valid UTF-8"},
        RefusalCase{"byte_order_mark_later",
                    "a\n\xEF\xBB\xBF"
                    "b\n",
                    "line 2, column 1: '\xEF\xBB\xBF' (U+FEFF) is not in code page 437"}));

// A Latin-1 locale: the system's, or one made with localedef into a
// scratch directory that LOCPATH then names; removed afterwards.
struct Latin1Locale : ::testing::Test {
  std::string scratch;
  std::string old_locpath;
  bool had_locpath = false;
  void SetUp() override {
    if (const char* v = std::getenv("LOCPATH")) had_locpath = true, old_locpath = v;
  }
  bool Make() {
#ifdef _WIN32
    return false;  // Windows makes no locales; its code page 1252 holds Latin-1's letters
#else
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quorvex-locale-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return false;
    scratch = pattern;
    std::string command =
        "localedef -f ISO-8859-1 -i en_US '" + scratch + "/en_US.ISO-8859-1' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return false;
    setenv("LOCPATH", scratch.c_str(), 1);
    return true;
#endif
  }
  void TearDown() override {
#ifndef _WIN32
    if (had_locpath)
      setenv("LOCPATH", old_locpath.c_str(), 1);
    else
      unsetenv("LOCPATH");
#endif
    std::error_code ignored;
    if (!scratch.empty()) std::filesystem::remove_all(scratch, ignored);
  }
};

// A locale that is not UTF-8 reads its own set through the C library.
TEST_F(Latin1Locale, ReadsLatin1) {
#ifdef _WIN32
  const char* name = ".1252";
#else
  const char* name = "en_US.ISO-8859-1";
#endif
  if (!std::setlocale(LC_CTYPE, nullptr) || (!InLocale(name).ok && !Make()))
    GTEST_SKIP() << "no ISO-8859-1 locale, and localedef could not make one";
  InLocale latin1(name);
  if (!latin1.ok) GTEST_SKIP() << "the locale made with localedef does not load";
  MessageReading r = Read(
      "caf\xE9 \xA3"
      "5\n");
  EXPECT_EQ(r.problem, "");
  EXPECT_EQ(r.text, Field("caf\x82 \x9C"
                          "5") +
                        kClosing);
  EXPECT_EQ(Read("\xA4\n").problem, "line 1, column 1: '\xA4' (U+00A4) is not in code page 437");
}

// The C locale of a cron job reads UTF-8, as a UTF-8 locale does.
TEST(BatchMessageTest, TheCLocaleAndAUtf8LocaleBothReadUtf8) {
  for (const char* name : {"C", "C.UTF-8"}) {
    InLocale locale(name);
    if (!locale.ok) continue;
    MessageReading r = Read("\xC3\xA9t\xC3\xA9\n");
    EXPECT_EQ(r.problem, "") << name;
    EXPECT_EQ(r.text, Field("\x82t\x82") + kClosing) << name;
  }
}

}  // namespace
