/*
 * Feeds whole command lines to ParseCommandLine and checks the CommandLine that comes back. Parse
 * turns a list of words into an argv, and both tables go through it. RunCase rows hold lines that
 * are accepted and the fields they must give; UsageCase rows hold refused ones, which come back as
 * Command::Usage with the reason in problem. The single tests cover fields that RunCase lacks,
 * such as first, allow_empty and message_charset, the precedence of help and version, repeated
 * parses, and the version and usage texts.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// Takes the words by value, because the program name goes in front and argv needs writable char
// pointers into them.
CommandLine Parse(std::vector<std::string> words) {
  words.insert(words.begin(), "quorvex");
  // The pointers lead into the strings' own buffers, so this comes after the insert: a word added
  // or moved later would leave them dangling. They hold until Parse returns.
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  // As for main, argv[argc] is null and argc does not count it: for {"-q"} argc is 2 and argv has
  // three entries.
  argv.push_back(nullptr);
  return ParseCommandLine(int(words.size()), argv.data());
}

// Puts each word in quotes, so that a failure message shows empty words and blanks: {"--first", "
// 4"} gives '--first' ' 4'. An empty list gives an empty string.
std::string Joined(const std::vector<std::string>& words) {
  std::string s;
  for (const std::string& w : words) {
    if (!s.empty()) s += ' ';
    s += '\'';
    s += w;
    s += '\'';
  }
  return s;
}

// ----- command lines that run ------------------------------------------------

struct RunCase {
  std::vector<std::string> words;
  Command command;
  std::string directory;
  // Also 0 in the rows without --users; command is what tells a batch run for 0 users from an
  // interactive one.
  int16_t users;
  // None in the interactive rows. A batch row has Append or OverWrite, since --users without
  // either is refused.
  BatchMode mode;
  std::string message;
  bool dry_run;
  bool quiet;
};

// GoogleTest prints a failing case through this; without it the message would show the struct's
// raw bytes.
std::ostream& operator<<(std::ostream& os, const RunCase& k) { return os << Joined(k.words); }

struct OptionRuns : ::testing::TestWithParam<RunCase> {};

// Compares each field with its column. A refusal shows up at the first check, where problem is
// streamed to say which one it was.
TEST_P(OptionRuns, AreReadIntoTheirCommand) {
  const RunCase& k = GetParam();
  CommandLine c = Parse(k.words);
  EXPECT_EQ(c.command, k.command) << c.problem;
  EXPECT_EQ(c.problem, "");
  EXPECT_EQ(c.directory, k.directory);
  EXPECT_EQ(c.users, k.users);
  EXPECT_EQ(c.mode, k.mode);
  EXPECT_EQ(c.message_path, k.message);
  EXPECT_EQ(c.dry_run, k.dry_run);
  EXPECT_EQ(c.quiet, k.quiet);
}

constexpr auto kI = Command::Interactive;
constexpr auto kB = Command::Batch;
constexpr auto kNone = BatchMode::None;
constexpr auto kA = BatchMode::Append;
constexpr auto kO = BatchMode::OverWrite;

// A row reads: words, command, directory, users, mode, message path, dry_run, quiet. The first
// rows with a directory give it in its separate, attached and '=' forms. The word after an option
// that needs a value is taken as that value even when it begins with '-', which is what lets -5 be
// a count. 32767 and -32768 are the last accepted counts; their neighbours 32768 and -32769 stand
// in the table of refusals. A long option may be cut short while it stays unique: --dir is enough,
// but --d could also be --dry-run.
INSTANTIATE_TEST_SUITE_P(
    Table, OptionRuns,
    ::testing::Values(
        RunCase{{}, kI, "", 0, kNone, "", false, false},
        RunCase{{"-C", "/srv/bbs"}, kI, "/srv/bbs", 0, kNone, "", false, false},
        RunCase{{"-C/srv/bbs"}, kI, "/srv/bbs", 0, kNone, "", false, false},
        RunCase{{"--directory=/srv/bbs"}, kI, "/srv/bbs", 0, kNone, "", false, false},
        RunCase{{"--dir", "-x"}, kI, "-x", 0, kNone, "", false, false},  // a value may look like an
                                                                         // option
        RunCase{{"--users", "3", "--append"}, kB, "", 3, kA, "", false, false},
        RunCase{{"--users=3", "--over-write"}, kB, "", 3, kO, "", false, false},
        RunCase{{"--over-write", "--users", "-5"}, kB, "", -5, kO, "", false, false},
        RunCase{{"--users", "0", "--append"}, kB, "", 0, kA, "", false, false},
        RunCase{{"--users", "32767", "--append"}, kB, "", 32767, kA, "", false, false},
        RunCase{{"--users", "-32768", "--append"}, kB, "", -32768, kA, "", false, false},
        // Decimal digits, leading zeros too.
        RunCase{{"--users", "007", "--append"}, kB, "", 7, kA, "", false, false},
        RunCase{{"--users", "-0", "--append"}, kB, "", 0, kA, "", false, false},
        // Shortened long options, -q in a cluster, the last value wins.
        RunCase{
            {"--us", "4", "--app", "--mes", "m.txt", "--dr"}, kB, "", 4, kA, "m.txt", true, false},
        RunCase{{"--users", "4", "--append", "-q", "--message=-", "-Cdir"},
                kB,
                "dir",
                4,
                kA,
                "-",
                false,
                true},
        RunCase{{"--users", "1", "--users", "9", "--append", "--quiet"},
                kB,
                "",
                9,
                kA,
                "",
                false,
                true},
        RunCase{{"--users", "2", "--append", "--append"}, kB, "", 2, kA, "", false, false},
        // "--" ends the options, even with nothing behind it.
        RunCase{{"--users", "2", "--append", "--"}, kB, "", 2, kA, "", false, false}));

// Help and version settle the result when they are reached, so what stands behind them is not
// judged: --users x after -V, --bogus after --help. They also lift the demands of what stands
// before them: -q alone is refused for want of --users, while -qh gives help.
TEST(CommandLineTest, HelpAndVersionNeedNothingElseAndWinOverWhatFollows) {
  for (auto [words, command] : std::vector<std::pair<std::vector<std::string>, Command>>{
           {{"--help"}, Command::Help},
           {{"--version"}, Command::Version},
           {{"--he"}, Command::Help},
           {{"--vers"}, Command::Version},
           {{"-h"}, Command::Help},
           {{"-V"}, Command::Version},
           {{"-qh"}, Command::Help},
           {{"-V", "--users", "x"}, Command::Version},
           {{"-C", "d", "-h"}, Command::Help},
           {{"-C", "/nowhere", "--help"}, Command::Help},
           {{"--help", "--bogus"}, Command::Help},
           {{"--version", "--users"}, Command::Version},
       }) {
    EXPECT_EQ(Parse(words).command, command) << Joined(words);
  }
}

// first is 1 unless --first names another number. It may equal the user count but not pass it; the
// table of refusals has 6 against 5.
TEST(CommandLineTest, ARunBeginsAtFirstFileOrTheOneNamed) {
  EXPECT_EQ(Parse({"--users", "3", "--append"}).first, 1);
  EXPECT_EQ(Parse({"--users", "7", "--append", "--first", "4"}).first, 4);
  // --first stands before --users here, so the two can be compared only after both have been read.
  EXPECT_EQ(Parse({"--fi=32767", "--users", "32767", "--over-write"}).first, 32767);
  EXPECT_EQ(Parse({"--users", "7", "--append", "--first", "7"}).first, 7);
  // Unlike --users, --first has one message both for a number out of range and for a word that is
  // no number: 0 and 32768 are refused in the same words as x. A blank, a plus sign and a decimal
  // point are refused too.
  for (const char* value : {"0", "-1", "32768", "x", "", " 4", "4.0", "&H4", "+4"}) {
    CommandLine c = Parse({"--users", "7", "--append", "--first", value});
    EXPECT_EQ(c.command, Command::Usage) << value;
    EXPECT_EQ(c.problem, std::string("quorvex: --first '") + value +
                             "': not a whole number in decimal digits from 1 to 32767");
  }
  EXPECT_EQ(Parse({"--first", "2"}).problem,
            "quorvex: option '--first' needs --users N (batch mode)");
}

// allow_empty is false until --allow-empty is given, in full or shortened, before or after
// --users. The line is a batch run either way.
TEST(CommandLineTest, AnEmptyMessageIsWrittenOnlyWhenAllowed) {
  for (auto [words, allowed] : std::vector<std::pair<std::vector<std::string>, bool>>{
           {{"--users", "3", "--append"}, false},
           {{"--users", "3", "--append", "--allow-empty"}, true},
           {{"--allow", "--users", "3", "--over-write"}, true},
       }) {
    CommandLine c = Parse(words);
    EXPECT_EQ(c.command, Command::Batch) << Joined(words) << ": " << c.problem;
    EXPECT_EQ(c.allow_empty, allowed) << Joined(words);
  }
}

TEST(CommandLineTest, VersionGivesTheCopyrightAndTheLicence) {
  EXPECT_EQ(VersionText("1.0"),
            "quorvex 1.0\n"
            "Copyright (C) 2026 The QUORVEX developers\n"
            "License: MIT <https://opensource.org/licenses/MIT>\n"
            "This is free software: you are free to change and redistribute it.\n"
            "There is NO WARRANTY, to the extent permitted by law.\n");
}

// Looks for anything left over from the line parsed before, and also holds accepted forms of
// --recover and --check.
TEST(CommandLineTest, ASecondParseStartsAfresh) {
  EXPECT_EQ(Parse({"--users", "2", "--append", "-q"}).command, Command::Batch);
  CommandLine recover = Parse({"--recover", "-C", "/srv/bbs"});
  EXPECT_EQ(recover.command, Command::Recover);
  EXPECT_EQ(recover.directory, "/srv/bbs");
  // The first line had -q; it must not show here.
  EXPECT_FALSE(recover.quiet);
  CommandLine quiet = Parse({"--recover", "-q"});
  EXPECT_EQ(quiet.command, Command::Recover) << quiet.problem;
  EXPECT_TRUE(quiet.quiet);
  CommandLine check = Parse({"--check", "-C", "/srv/bbs"});
  EXPECT_EQ(check.command, Command::Check) << check.problem;
  EXPECT_EQ(check.directory, "/srv/bbs");
  // Neither --check nor the earlier -q may carry over: a bare -C DIR is an interactive run again.
  CommandLine c = Parse({"-C", "d"});
  EXPECT_EQ(c.command, Command::Interactive);
  EXPECT_FALSE(c.quiet);
  EXPECT_EQ(c.directory, "d");
}

// ----- command lines that are refused --------------------------------------

struct UsageCase {
  std::vector<std::string> words;
  // Without the leading "quorvex: ", which the test puts in front.
  std::string problem;
};

std::ostream& operator<<(std::ostream& os, const UsageCase& k) { return os << Joined(k.words); }

struct OptionRefusals : ::testing::TestWithParam<UsageCase> {};

TEST_P(OptionRefusals, SayWhatIsWrongInOneLine) {
  const UsageCase& k = GetParam();
  CommandLine c = Parse(k.words);
  EXPECT_EQ(c.command, Command::Usage);
  EXPECT_EQ(c.problem, "quorvex: " + k.problem);
  // An expected text with a line break in it would pass the comparison above; this check catches
  // it.
  EXPECT_EQ(c.problem.find('\n'), std::string::npos);
}

// The rows also fix how an option is named in its message: by its short form for -C even when
// --directory was typed, by its full name when it was shortened (--vers=2 gives '--version'), and
// by the one bad letter in a cluster (-qx gives '-x'). A --users value of digits, with or without
// a minus, that does not fit gets the range message, the other bad values the digits message.
// Where --check and --recover stand together, the text speaks of --check. --recover in turn goes
// before the rule about the full-screen options, as its row with --raw shows.
INSTANTIATE_TEST_SUITE_P(
    Table, OptionRefusals,
    ::testing::Values(
        UsageCase{{"--bogus"}, "unknown option '--bogus'"},
        UsageCase{{"--users", "3", "--append", "--bogus=1"}, "unknown option '--bogus=1'"},
        UsageCase{{"-x"}, "unknown option '-x'"}, UsageCase{{"-qx"}, "unknown option '-x'"},
        UsageCase{{"--d", "x"}, "option '--d' is ambiguous"},  // --directory or --dry-run
        UsageCase{{"-C"}, "option '-C' needs a value"},
        UsageCase{{"--directory"}, "option '-C' needs a value"},
        UsageCase{{"--users"}, "option '--users' needs a value"},
        UsageCase{{"--users", "3", "--append", "--message"}, "option '--message' needs a value"},
        UsageCase{{"--help=yes"}, "option '--help' takes no value"},
        UsageCase{{"--vers=2"}, "option '--version' takes no value"},
        UsageCase{{"--users", "3", "--append", "--quiet=1"}, "option '--quiet' takes no value"},
        UsageCase{{"--users", "3", "--append=yes"}, "option '--append' takes no value"},
        UsageCase{{"-C", ""}, "option '-C' needs a directory name"},
        UsageCase{{"messages"}, "unexpected argument 'messages'"},
        UsageCase{{"--users", "3", "--append", "--", "-q"}, "unexpected argument '-q'"},
        UsageCase{{"--users", "3", "--append", "extra"}, "unexpected argument 'extra'"},
        // The user count: what the prompt would refuse, and nothing at all.
        UsageCase{{"--users", "many", "--append"},
                  "--users 'many': not a whole number in decimal digits from -32768 to 32767"},
        UsageCase{{"--users", "32768", "--append"},
                  "--users '32768': out of range; N runs from -32768 to 32767"},
        UsageCase{{"--users", "40000", "--over-write"},
                  "--users '40000': out of range; N runs from -32768 to 32767"},
        UsageCase{{"--users", "-32769", "--append"},
                  "--users '-32769': out of range; N runs from -32768 to 32767"},
        UsageCase{{"--users", "99999999999999999999", "--append"},
                  "--users '99999999999999999999': out of range; N runs from -32768 to 32767"},
        UsageCase{{"--users", "3,4", "--append"},
                  "--users '3,4': not a whole number in decimal digits from -32768 to 32767"},
        UsageCase{{"--users", "2.5%", "--append"},
                  "--users '2.5%': not a whole number in decimal digits from -32768 to 32767"},
        UsageCase{{"--users", "", "--append"},
                  "--users '': not a whole number in decimal digits from -32768 to 32767"},
        // What the prompt takes, but a script most likely did not mean.
        UsageCase{{"--users", "1 2", "--append"},
                  "--users '1 2': not a whole number in decimal digits from -32768 to 32767"},
        UsageCase{{"--users", " 12 ", "--append"},
                  "--users ' 12 ': not a whole number in decimal digits from -32768 to 32767"},
        UsageCase{{"--users", "1e1", "--append"},
                  "--users '1e1': not a whole number in decimal digits from -32768 to 32767"},
        UsageCase{{"--users", "2.5", "--append"},
                  "--users '2.5': not a whole number in decimal digits from -32768 to 32767"},
        UsageCase{{"--users", "&H10", "--append"},
                  "--users '&H10': not a whole number in decimal digits from -32768 to 32767"},
        UsageCase{{"--users", "7%", "--append"},
                  "--users '7%': not a whole number in decimal digits from -32768 to 32767"},
        UsageCase{{"--users", "+7", "--append"},
                  "--users '+7': not a whole number in decimal digits from -32768 to 32767"},
        UsageCase{{"--users", "-", "--append"},
                  "--users '-': not a whole number in decimal digits from -32768 to 32767"},
        // A first file beyond the last writes nothing: refused.
        UsageCase{{"--users", "5", "--append", "--first", "6"},
                  "--first 6 is beyond --users 5: there is no 6.bbs to begin with"},
        UsageCase{{"--first", "1", "--users", "0", "--over-write"},
                  "--first 1 is beyond --users 0: there is no 1.bbs to begin with"},
        UsageCase{{"--users", "-3", "--append", "--first", "1"},
                  "--first 1 is beyond --users -3: there is no 1.bbs to begin with"},
        // Recovery takes only the directory.
        UsageCase{{"--recover", "--users", "3", "--append"},
                  "option '--recover' takes only -C DIR and -q"},
        UsageCase{{"--recover", "--raw"}, "option '--recover' takes only -C DIR and -q"},
        UsageCase{{"--check", "--recover"}, "option '--check' takes only -C DIR"},
        UsageCase{{"--check", "-q"}, "option '--check' takes only -C DIR"},
        UsageCase{{"--users", "3", "--append", "--check"}, "option '--check' takes only -C DIR"},
        UsageCase{{"--first", "2", "--recover"}, "option '--recover' takes only -C DIR and -q"},
        UsageCase{{"--recover", "-q", "--dry-run"}, "option '--recover' takes only -C DIR and -q"},
        UsageCase{{"--recover", "--sco-keys"}, "option '--recover' takes only -C DIR and -q"},
        UsageCase{{"--users", "3", "--append", "--sco-keys"},
                  "options '--ansi-bbs', '--door32', '--raw' and '--sco-keys' are for the "
                  "full-screen program, not batch mode"},
        // Batch options given incompletely.
        UsageCase{{"--users", "3"}, "batch mode needs '--append' or '--over-write'"},
        UsageCase{{"--users", "3", "--append", "--over-write"},
                  "options '--append' and '--over-write' exclude each other"},
        UsageCase{{"--append"}, "option '--append' needs --users N (batch mode)"},
        UsageCase{{"--over-write", "-C", "d"},
                  "option '--over-write' needs --users N (batch mode)"},
        UsageCase{{"--message", "m.txt", "--append"},
                  "option '--message' needs --users N (batch mode)"},
        UsageCase{{"--dry-run"}, "option '--dry-run' needs --users N (batch mode)"},
        UsageCase{{"-q"}, "option '-q' needs --users N (batch mode)"},
        UsageCase{{"--allow-empty"}, "option '--allow-empty' needs --users N (batch mode)"},
        UsageCase{{"--charset", "cp437"}, "option '--charset' needs --users N (batch mode)"},
        UsageCase{{"--users", "3", "--append", "--charset", "ebcdic"},
                  "--charset 'ebcdic': not a character set; it takes cp437, cp850, cp1252, "
                  "latin1, utf-8 or utf-16"},
        UsageCase{{"--a", "--users", "1"}, "option '--a' is ambiguous"}));  // --append or
                                                                            // --allow-empty

TEST(CommandLineTest, CharsetNamesTheMessagesSet) {
  // The set is given in capitals, while the refusal text lists cp850: the case of the letters does
  // not matter here.
  std::vector<std::string> words = {"quorvex", "--users", "2", "--append", "--charset", "CP850"};
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  CommandLine c = ParseCommandLine(int(argv.size()), argv.data());
  EXPECT_EQ(c.command, Command::Batch);
  EXPECT_EQ(c.message_charset, MessageCharset::Cp850);
  // Assigning new words may free the strings that argv points into, so argv is emptied and filled
  // again before it is used.
  words = {"quorvex", "--users", "2", "--append"};
  argv.clear();
  for (std::string& w : words) argv.push_back(w.data());
  EXPECT_EQ(ParseCommandLine(int(argv.size()), argv.data()).message_charset,
            MessageCharset::Unnamed);
}

// The list is kept by hand: an option added to the program is looked for only once it is added
// here.
TEST(CommandLineTest, UsageNamesEveryOptionAndTheExitStatuses) {
  std::string usage = UsageText();
  for (const char* word : {"-C, --directory DIR", "--users N", "--append", "--over-write",
                           "--message FILE", "--charset SET", "--dry-run", "--allow-empty",
                           "-q, --quiet", "-h, --help", "-V, --version", "Ctrl-D", "Exit status"})
    EXPECT_NE(usage.find(word), std::string::npos) << word;
  // Walks the text line by line, without the line ends: in "ab\ncd\n" the lengths are 2 - 0 and 5
  // - 3. A line of 79 leaves the last column of an 80-column terminal free.
  size_t start = 0;
  for (size_t end; (end = usage.find('\n', start)) != std::string::npos; start = end + 1)
    EXPECT_LE(end - start, 79u) << usage.substr(start, end - start);
}

}  // namespace
