/*
 * Checks how the bytes of a message file become the text the message entry would have stored, or a
 * refusal that names the place. Table rows of bytes go through Read, which decodes them by the
 * current locale unless a UTF-16 mark leads them, while the named character sets go to
 * ReadMessageText with a decoding of their own. Field and kClosing build the expected text, and
 * problem, text and lines of the reading are compared with it. The locale belongs to the whole
 * process, so the tests that change it, or LOCPATH, must put it back.
 */
#include "app/batch_message.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/unit/message_decoding.h"

namespace {

// A line of the message as the message entry stores it.
std::string Field(const std::string& typed) {
  // The typed text is PC bytes, at most 75 of them: the subtraction is unsigned, so a longer text
  // would ask for an enormous run of blanks. "Hello" gets 70 blanks and the carriage return, 76
  // bytes in all.
  return typed + std::string(75 - typed.size(), ' ') + "\r";
}
// The blank line that ends a message of fewer than fifteen lines: 75 blanks and a carriage return.
const std::string kClosing = Field("");

// The test's text is read in the C locale (UTF-8) unless a case asks for
// another; the locale is put back afterwards.
struct InLocale {
  // Declared before ok because members are initialised in the order of their declaration: the old
  // name has to be read before the constructor sets the new locale. It is copied into a string,
  // since a later setlocale call may overwrite the text that the C library returns.
  std::string previous = std::setlocale(LC_CTYPE, nullptr);
  // A locale that does not exist makes setlocale return null and change nothing. The object then
  // only reports this in ok, and its user decides whether to skip.
  explicit InLocale(const char* name) : ok(std::setlocale(LC_CTYPE, name) != nullptr) {}
  ~InLocale() { std::setlocale(LC_CTYPE, previous.c_str()); }
  bool ok;
};

// The locale in force at the moment of the call counts, so an InLocale object has to be alive
// around it.
MessageReading Read(const std::string& bytes) { return ReadInLocale(bytes); }

// ----- what is read -----------------------------------------------------------

struct ReadCase {
  std::string name;
  std::string bytes;
  std::string text;  // MessageText
  // The lines found in the file. The closing line is not counted, so 14 lines give 14 although the
  // text holds 15 fields.
  int lines;
};

std::ostream& operator<<(std::ostream& os, const ReadCase& k) { return os << k.name; }

struct MessageReads : ::testing::TestWithParam<ReadCase> {};

// The problem is compared first, so a refused text shows its reason in the failure and not only a
// difference in length.
TEST_P(MessageReads, GiveWhatTheMessageEntryMakesOfTheTypedLines) {
  const ReadCase& k = GetParam();
  MessageReading r = Read(k.bytes);
  EXPECT_EQ(r.problem, "");
  EXPECT_EQ(r.text, k.text);
  EXPECT_EQ(r.lines, k.lines);
}

// The line end is a parameter so that the same text can be made with CRLF. A text whose last line
// has no end is made from n - 1 lines and the last one added by hand.
std::string Lines(int n, const std::string& line, const std::string& end = "\n") {
  std::string s;
  for (int i = 0; i < n; ++i) s += line + end;
  return s;
}
// The expected counterpart of Lines, without the closing line, so each case states whether one
// follows.
std::string Fields(int n, const std::string& typed) {
  std::string s;
  for (int i = 0; i < n; ++i) s += Field(typed);
  return s;
}

// A message holds fifteen fields at most: 14 lines are followed by the closing line, 15 leave no
// room for it. No bytes mean no message, but a lone line end is one blank line. Tabs count from
// the start of the line: after "abc" five blanks lead to column 9, and after 70 characters two
// blanks lead to column 73. Some literals are cut in two because a hex escape takes every hex
// digit behind it, so "\xA0b" would not end at A0h.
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
        ReadCase{"byte_order_mark_alone_is_empty", "\xEF\xBB\xBF", "", 0},
        // The end-of-file mark of DOS (1Ah) as the last byte, or marks only
        // behind the text, end it.
        ReadCase{"end_of_file_mark_behind_the_last_line", "Hello\r\nWorld\r\n\x1A",
                 Field("Hello") + Field("World") + kClosing, 2},
        ReadCase{"end_of_file_marks_behind_the_last_line", "Hello\n\x1A\x1A\x1A",
                 Field("Hello") + kClosing, 1},
        ReadCase{"end_of_file_mark_right_behind_the_text", "Hello\x1A", Field("Hello") + kClosing,
                 1},
        ReadCase{"end_of_file_mark_alone_is_empty", "\x1A", "", 0}));

// ----- what is refused ----------------------------------------------------

struct RefusalCase {
  std::string name;
  std::string bytes;
  // The whole wording is compared, so a change to a message of the program has to be made here
  // too.
  std::string problem;
};

std::ostream& operator<<(std::ostream& os, const RefusalCase& k) { return os << k.name; }

struct MessageRefusals : ::testing::TestWithParam<RefusalCase> {};

// A refusal gives no partial text, even when earlier lines were good, so nothing half read can be
// written to the users' files.
TEST_P(MessageRefusals, NameTheLineAndColumnAndKeepNothing) {
  const RefusalCase& k = GetParam();
  MessageReading r = Read(k.bytes);
  EXPECT_EQ(r.problem, k.problem);
  EXPECT_EQ(r.text, "");
}

// Columns count characters from 1, not bytes: after 74 letters the second two-byte accent is
// column 76. A tab is refused at its own place, because after 72 or 73 characters the next stop is
// 80, beyond the 75 of the field. A bad UTF-8 sequence is named by the column where it begins. The
// case with a NUL passes its length, since the string would otherwise end at that byte.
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
        // An end-of-file mark with text behind it is no end.
        RefusalCase{"end_of_file_mark_inside_a_line",
                    "a\x1A"
                    "b\n",
                    "line 1, column 2: control character U+001A"},
        RefusalCase{"end_of_file_mark_before_a_line_end", "a\n\x1A\n",
                    "line 2, column 1: control character U+001A"},
        RefusalCase{"end_of_file_mark_before_the_last_line", "a\x1A\nb",
                    "line 1, column 2: control character U+001A"},
        RefusalCase{"latin1_byte", "caf\xE9\n", "line 1, column 4: not valid UTF-8"},
        RefusalCase{"stray_continuation", "ab\x80\n", "line 1, column 3: not valid UTF-8"},
        RefusalCase{"cut_short", "ab\xE2\x95\n", "line 1, column 3: not valid UTF-8"},
        RefusalCase{"overlong_slash", "\xC0\xAF\n", "line 1, column 1: not valid UTF-8"},
        RefusalCase{"surrogate", "\xED\xA0\x80\n", "line 1, column 1: not valid UTF-8"},
        RefusalCase{"byte_order_mark_later",
                    "a\n\xEF\xBB\xBF"
                    "b\n",
                    "line 2, column 1: '\xEF\xBB\xBF' (U+FEFF) is not in code page 437"}));

// ----- text saved as UTF-16 ("Unicode") -----------------------------------

// The text in UTF-16 with its byte order mark, little or big endian.
std::string Utf16(std::u16string_view text, bool big_endian) {
  // The byte order mark is U+FEFF written in the chosen order, which is how the reader tells the
  // two apart.
  std::string bytes = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t unit : text) {
    // U+00E9 splits into 00h and E9h and is stored as E9 00 in little endian, 00 E9 in big endian.
    // Each unit is written as it stands, with no check of pairs, so the refusal cases can also
    // build a lone surrogate.
    char high = char(unit >> 8), low = char(unit & 0xFF);
    bytes += big_endian ? high : low;
    bytes += big_endian ? low : high;
  }
  return bytes;
}

struct Utf16Case {
  std::string name;
  std::u16string text;
  std::string utf8;  // the same text in UTF-8
};

std::ostream& operator<<(std::ostream& os, const Utf16Case& k) { return os << k.name; }

struct Utf16Messages : ::testing::TestWithParam<Utf16Case> {};

// In either byte order, whatever set the program reads otherwise.
TEST_P(Utf16Messages, ReadAsTheSameTextInUtf8) {
  const Utf16Case& k = GetParam();
  // The UTF-8 reading is the yardstick for both byte orders. It has to succeed itself, or two
  // equal refusals would pass for equal texts.
  MessageReading utf8 = Read(k.utf8);
  ASSERT_EQ(utf8.problem, "");
  for (bool big_endian : {false, true}) {
    MessageReading r = Read(Utf16(k.text, big_endian));
    EXPECT_EQ(r.problem, "") << big_endian;
    EXPECT_EQ(r.text, utf8.text) << big_endian;
    EXPECT_EQ(r.lines, utf8.lines) << big_endian;
  }
}

// The UTF-8 side of the case with end-of-file marks has none, so equal results show that the marks
// were dropped. An empty text still has its two-byte mark, and must read as no message, not as a
// blank line.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf16Messages,
    ::testing::Values(
        Utf16Case{"lines_as_notepad_saves_them", u"Hello\r\nWorld\r\n", "Hello\r\nWorld\r\n"},
        Utf16Case{"accents_frames_and_a_tab", u"caf\u00E9 \u2550\u2557\t\u00A3\n",
                  "caf\xC3\xA9 \xE2\x95\x90\xE2\x95\x97\t\xC2\xA3\n"},
        Utf16Case{"last_line_without_its_end", u"one\ntwo", "one\ntwo"},
        Utf16Case{"fifteen_lines", u"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n",
                  "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n"},
        Utf16Case{"end_of_file_marks_behind_the_text", u"Hi\r\n\x1A\x1A", "Hi\r\n"},
        Utf16Case{"byte_order_mark_alone_is_empty", u"", ""}));

// Refused as other text is; a character is named by its code point (the
// text's own bytes are not printable as they are).
INSTANTIATE_TEST_SUITE_P(
    Utf16, MessageRefusals,
    ::testing::Values(
        RefusalCase{"not_in_the_pc_set", Utf16(u"price 5\u20AC\n", false),
                    "line 1, column 8: U+20AC is not in code page 437"},
        RefusalCase{"a_pair_of_surrogates_is_one_character", Utf16(u"\n hi \U0001F600", true),
                    "line 2, column 5: U+1F600 is not in code page 437"},
        RefusalCase{"a_lone_high_surrogate",
                    Utf16(std::u16string{u'a', u'b', char16_t(0xD800), u'\n'}, false),
                    "line 1, column 3: not valid UTF-16LE"},
        RefusalCase{"a_lone_low_surrogate", Utf16(std::u16string{u'a', char16_t(0xDC00)}, true),
                    "line 1, column 2: not valid UTF-16BE"},
        RefusalCase{"an_odd_byte_at_the_end", Utf16(u"ab", false) + "c",
                    "line 1, column 3: not valid UTF-16LE"},
        RefusalCase{"sixteen_lines", Utf16(std::u16string(16, u'\n'), false),
                    "line 16: more than 15 lines; a message has at most 15"},
        RefusalCase{"a_line_end_of_one_byte_is_no_line_end", Utf16(u"ab", false) + "\n",
                    "line 1, column 3: not valid UTF-16LE"},
        RefusalCase{"end_of_file_mark_inside", Utf16(u"a\x1A\nb\n", false),
                    "line 1, column 2: control character U+001A"},
        RefusalCase{"longer_than_the_field", Utf16(std::u16string(76, u'\u00E9'), false),
                    "line 1, column 76: longer than 75 characters"}));

// A Latin-1 locale: the system's, or one made with localedef into a
// scratch directory that LOCPATH then names; removed afterwards.
struct Latin1Locale : ::testing::Test {
  std::string scratch;
  std::string old_locpath;
  // Tells a LOCPATH that was not set from one that was set to an empty text, since TearDown must
  // unset the first and restore the second.
  bool had_locpath = false;
  void SetUp() override {
    // The comma joins both assignments into the one statement under the if. The value is copied
    // because a later setenv may invalidate the pointer that getenv gave.
    if (const char* v = std::getenv("LOCPATH")) had_locpath = true, old_locpath = v;
  }
  // Builds the locale and points LOCPATH at it. False means that it could not be made, and the
  // test is then skipped, not failed.
  bool Make() {
#ifdef _WIN32
    return false;  // Windows makes no locales; its code page 1252 holds Latin-1's letters
#else
    // mkdtemp writes the real name over the six X characters, so it needs a string of its own that
    // can be changed.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quorvex-locale-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return false;
    // Set only once the directory exists, so TearDown never removes a path that was not created
    // here.
    scratch = pattern;
    std::string command =
        "localedef -f ISO-8859-1 -i en_US '" + scratch + "/en_US.ISO-8859-1' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return false;
    // Has to come before the next setlocale call, which looks for the locale in this directory.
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
    // The form with an error code does not throw, so a directory that cannot be removed does not
    // fail the test. The check for an empty name covers runs in which no locale was made.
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
  // The temporary InLocale only tries the name and puts the old locale back at the end of the
  // condition. Make is called only if that try failed, so a system that has the locale needs no
  // localedef.
  if (!std::setlocale(LC_CTYPE, nullptr) || (!InLocale(name).ok && !Make()))
    GTEST_SKIP() << "no ISO-8859-1 locale, and localedef could not make one";
  // This object stays alive to the end of the test, so both readings below are made in Latin-1.
  InLocale latin1(name);
  if (!latin1.ok) GTEST_SKIP() << "the locale made with localedef does not load";
  MessageReading r = Read(
      "caf\xE9 \xA3"
      "5\n");
  EXPECT_EQ(r.problem, "");
  // The letters change their codes on the way: E9h and A3h in Latin-1 are 82h and 9Ch in the PC's
  // set.
  EXPECT_EQ(r.text, Field("caf\x82 \x9C"
                          "5") +
                        kClosing);
  // A4h is a valid Latin-1 character that the PC lacks, so it is decoded and named by its code
  // point. The refusal quotes the byte as it stood in the text, not as UTF-8.
  EXPECT_EQ(Read("\xA4\n").problem, "line 1, column 1: '\xA4' (U+00A4) is not in code page 437");
}

// The C locale of a cron job reads UTF-8, as a UTF-8 locale does.
TEST(BatchMessageTest, TheCLocaleAndAUtf8LocaleBothReadUtf8) {
  for (const char* name : {"C", "C.UTF-8"}) {
    InLocale locale(name);
    // A system without C.UTF-8 passes over that name. The destructor of InLocale runs on continue
    // as well.
    if (!locale.ok) continue;
    MessageReading r = Read("\xC3\xA9t\xC3\xA9\n");
    EXPECT_EQ(r.problem, "") << name;
    EXPECT_EQ(r.text, Field("\x82t\x82") + kClosing) << name;
  }
}

// ----- a character set named on the command line --------------------------------

struct NamedCase {
  const char* name;     // as --charset takes it
  std::string bytes;    // the text in that set
  // In PC bytes and without padding. It is used only when problem is empty, so the refusal cases
  // leave it empty.
  std::string first;    // the first line as the message entry stores it, or
  std::string problem;  // the refusal
};

std::ostream& operator<<(std::ostream& os, const NamedCase& k) { return os << k.name; }

struct NamedCharsets : ::testing::TestWithParam<NamedCase> {};

// Each set reads its own bytes, whatever the locale: the same characters
// come out as the PC's, and a byte the set has no character for, or one the
// PC lacks, is refused naming the set.
TEST_P(NamedCharsets, ReadTheirOwnBytes) {
  const NamedCase& k = GetParam();
  // Gives no value for an unknown name, so the assertion has to come before the value is used.
  std::optional<MessageCharset> set = MessageCharsetNamed(k.name);
  ASSERT_TRUE(set);
  std::optional<TextDecoding> decoding = NamedTextDecoding(*set, DecoderFor(TextCharset{}));
  ASSERT_TRUE(decoding);
  MessageReading r = ReadMessageText(k.bytes, *decoding);
  // Compared in both kinds of case: an empty problem in the table means that the reading must
  // succeed.
  EXPECT_EQ(r.problem, k.problem);
  if (k.problem.empty()) {
    // The first 76 bytes are one stored line, 75 characters and the carriage return. The closing
    // line behind it is left out, as the tables above check it.
    EXPECT_EQ(r.text.substr(0, 76), Field(k.first));
  }
}

// A DOS editor's box and shades, and Straße: C4h, B0h-B2h and E1h in the PC's set.
INSTANTIATE_TEST_SUITE_P(
    Sets, NamedCharsets,
    ::testing::Values(
        NamedCase{"cp437",
                  "\xC4\xC4 \xB0\xB1\xB2 Stra\xE1"
                  "e\r\n\x1A",
                  "\xC4\xC4 \xB0\xB1\xB2 Stra\xE1"
                  "e",
                  ""},
        NamedCase{"CP850",
                  "\xC4 \xB0 Stra\xE1"
                  "e \x9C\n",
                  "\xC4 \xB0 Stra\xE1"
                  "e \x9C",
                  ""},
        NamedCase{"cp850", "\xD0\n", "",
                  "line 1, column 1: '\xD0' (U+00F0) is not in code page 437"},
        NamedCase{"cp1252",
                  "Stra\xDF"
                  "e \x83 \xE9\n",
                  "Stra\xE1"
                  "e \x9F \x82",
                  ""},
        NamedCase{"cp1252", "a\x81\n", "", "line 1, column 2: not valid code page 1252"},
        NamedCase{"latin1",
                  "Stra\xDF"
                  "e \xA3\n",
                  "Stra\xE1"
                  "e \x9C",
                  ""},
        NamedCase{"latin1", "a\x85\n", "", "line 1, column 2: control character U+0085"},
        NamedCase{"utf-8",
                  "Stra\xC3\x9F"
                  "e\n",
                  "Stra\xE1"
                  "e",
                  ""},
        NamedCase{"Utf-8",
                  "Stra\xDF"
                  "e\n",
                  "", "line 1, column 5: not valid UTF-8"},
        NamedCase{"utf-16", std::string("S\0t\0r\0a\0\xDF\0e\0\n\0", 14),
                  "Stra\xE1"
                  "e",
                  ""},
        NamedCase{"utf-16", std::string("\xFE\xFF\0S\0\xDF\0\n", 8), "S\xE1", ""}));

TEST(BatchMessageTest, CharsetNamesAreTheSixInAnyCase) {
  EXPECT_EQ(MessageCharsetNamed("UTF-16"), MessageCharset::Utf16);
  EXPECT_EQ(MessageCharsetNamed("Latin1"), MessageCharset::Latin1);
  // Near misses: a hyphen left out, a number without its prefix, a blank inside, another name of a
  // known set, and a known name with a digit more. The last would pass if only the beginning were
  // compared.
  for (const char* other : {"", "utf8", "437", "cp 437", "iso-8859-1", "cp4370"})
    EXPECT_EQ(MessageCharsetNamed(other), std::nullopt) << other;
  // Unnamed gives no decoding at all, even though a decoder for the default TextCharset is passed
  // in. Callers have to handle the empty result.
  EXPECT_EQ(NamedTextDecoding(MessageCharset::Unnamed, DecoderFor(TextCharset{})), std::nullopt);
}

}  // namespace
