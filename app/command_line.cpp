#include "app/command_line.h"

#include <getopt.h>

#include <array>
#include <string_view>
#include <vector>

#include "screen/answer_reader.h"

namespace {

// Long options without a short form have codes above any character.
constexpr int kLongOnly = 256;

// What the options read so far say.
struct Scan {
  CommandLine c;
  bool users = false;
  bool append = false;
  bool over_write = false;
  int batch_only = 0;     // the first option that makes sense only with --users
  int not_quiet = 0;      // ... and the first of them other than -q
  bool finished = false;  // --help or --version: nothing further counts
  bool recover = false;
  bool check = false;
  bool first = false;  // --first given
};

// What one option does with its value; returns the problem, or "".
using Take = std::string (*)(Scan& s, const char* value);

std::string TakeHelp(Scan& s, const char*) {
  s.c.command = Command::Help;
  s.finished = true;
  return "";
}

std::string TakeVersion(Scan& s, const char*) {
  s.c.command = Command::Version;
  s.finished = true;
  return "";
}

std::string TakeDirectory(Scan& s, const char* value) {
  s.c.directory = value;
  return s.c.directory.empty() ? "option '-C' needs a directory name" : "";
}

// A number as a script writes one: decimal digits, a minus sign before them
// at most. The F3 prompt takes more (blanks, fractions, &H and exponents),
// but in a script those are most likely a mistake ('1 2' for 12, an empty
// variable), so batch mode takes none of them.
bool PlainNumber(const std::string& text) {
  size_t digits = text.starts_with('-') ? 1 : 0;
  return text.size() > digits && text.find_first_not_of("0123456789", digits) == std::string::npos;
}

// The user count; once plain, read as the F3 prompt reads it.
std::string TakeUsers(Scan& s, const char* value) {
  std::string text = value;
  if (!PlainNumber(text))
    return "--users '" + text + "': not a whole number in decimal digits from -32768 to 32767";
  Reading<int16_t> r = ReadNumber(text);
  if (r.refusal != Refusal::None)
    return "--users '" + text + "': out of range; N runs from -32768 to 32767";
  s.c.users = r.value;
  s.users = true;
  return "";
}

// The first file of a run that goes on where a stopped one ended.
std::string TakeFirst(Scan& s, const char* value) {
  std::string text = value;
  Reading<int16_t> r = ReadNumber(text);
  if (!PlainNumber(text) || r.refusal != Refusal::None || r.value < 1)
    return "--first '" + text + "': not a whole number in decimal digits from 1 to 32767";
  s.c.first = r.value;
  s.first = true;
  return "";
}

std::string TakeAppend(Scan& s, const char*) {
  s.append = true;
  return "";
}
std::string TakeOverWrite(Scan& s, const char*) {
  s.over_write = true;
  return "";
}
std::string TakeMessage(Scan& s, const char* value) {
  s.c.message_path = value;
  return "";
}
std::string TakeCharset(Scan& s, const char* value) {
  std::optional<MessageCharset> set = MessageCharsetNamed(value);
  if (!set)
    return "--charset '" + std::string(value) + "': not a character set; it takes " +
           kMessageCharsetNames;
  s.c.message_charset = *set;
  return "";
}
std::string TakeDryRun(Scan& s, const char*) {
  s.c.dry_run = true;
  return "";
}
std::string TakeQuiet(Scan& s, const char*) {
  s.c.quiet = true;
  return "";
}
std::string TakeAllowEmpty(Scan& s, const char*) {
  s.c.allow_empty = true;
  return "";
}

std::string TakePcTerminal(Scan& s, const char*) {
  s.c.pc_terminal = true;
  return "";
}
std::string TakeDoor32(Scan& s, const char* value) {
  s.c.door32_file = value;
  return s.c.door32_file.empty() ? "option '--door32' needs a file name" : "";
}
std::string TakeRecover(Scan& s, const char*) {
  s.recover = true;
  return "";
}
std::string TakeCheck(Scan& s, const char*) {
  s.check = true;
  return "";
}
std::string TakeRaw(Scan& s, const char*) {
  s.c.raw = true;
  return "";
}
std::string TakeScoKeys(Scan& s, const char*) {
  s.c.sco_keys = true;
  return "";
}

struct OptionRule {
  const char* name = nullptr;  // the long name
  int value = no_argument;     // or required_argument
  int code = 0;                // the short letter, or above kLongOnly
  bool batch_only = false;
  Take take = nullptr;
};

constexpr std::array<OptionRule, 18> kRules = {{
    {"directory", required_argument, 'C', false, TakeDirectory},
    {"help", no_argument, 'h', false, TakeHelp},
    {"version", no_argument, 'V', false, TakeVersion},
    {"users", required_argument, kLongOnly + 3, false, TakeUsers},
    {"append", no_argument, kLongOnly + 4, true, TakeAppend},
    {"over-write", no_argument, kLongOnly + 5, true, TakeOverWrite},
    {"message", required_argument, kLongOnly + 6, true, TakeMessage},
    {"dry-run", no_argument, kLongOnly + 7, true, TakeDryRun},
    {"quiet", no_argument, 'q', true, TakeQuiet},
    {"allow-empty", no_argument, kLongOnly + 8, true, TakeAllowEmpty},
    {"first", required_argument, kLongOnly + 9, true, TakeFirst},
    {"ansi-bbs", no_argument, kLongOnly + 10, false, TakePcTerminal},
    {"door32", required_argument, kLongOnly + 11, false, TakeDoor32},
    {"raw", no_argument, kLongOnly + 12, false, TakeRaw},
    {"recover", no_argument, kLongOnly + 13, false, TakeRecover},
    {"charset", required_argument, kLongOnly + 14, true, TakeCharset},
    {"check", no_argument, kLongOnly + 15, false, TakeCheck},
    {"sco-keys", no_argument, kLongOnly + 16, false, TakeScoKeys},
}};

// ':' first: a missing value comes back as ':', not as '?'.
constexpr const char* kShortOptions = ":C:qhV";

const OptionRule* RuleOf(int code) {
  for (const OptionRule& r : kRules)
    if (r.code == code) return &r;
  return nullptr;
}

// How an option is written on the command line, for the problem's text.
std::string Spelling(int code) {
  if (code < kLongOnly) return std::string("-") + char(code);
  const OptionRule* r = RuleOf(code);
  return r ? std::string("--") + r->name : "?";
}

// "--name" or "--name=value": how many long options it could stand for.
int Matches(std::string_view word) {
  std::string_view name = word.substr(2, word.find('=') - 2);
  int prefixes = 0;
  for (const OptionRule& r : kRules) {
    std::string_view full = r.name;
    if (full == name) return 1;
    if (full.substr(0, name.size()) == name) ++prefixes;
  }
  return prefixes;
}

CommandLine Refused(std::string problem) {
  CommandLine c;
  c.command = Command::Usage;
  c.problem = "quorvex: " + std::move(problem);
  return c;
}

// Whether the word getopt_long stopped at (just behind optind, or at it) is
// the option written long with "=" and a value: some C libraries (the one of
// Windows) report a value given to an option that takes none as a missing
// value, with the option's short letter in optopt.
bool GivenAValue(int argc, char* argv[], int code) {
  const OptionRule* rule = RuleOf(code);
  if (!rule) return false;
  for (int i = optind - 1; i <= optind && i < argc; ++i) {
    if (i <= 0) continue;
    std::string_view word = argv[i];
    std::size_t equals = word.find('=');
    if (word.substr(0, 2) != "--" || equals == std::string_view::npos || equals == 2) continue;
    std::string_view name = word.substr(2, equals - 2);
    if (std::string_view(rule->name).substr(0, name.size()) == name) return true;
  }
  return false;
}

// What getopt_long refused: a short option's letter is in optopt, a long
// option's code too when it was given a value it does not take; otherwise
// the word it stopped at is just behind optind.
std::string Unknown(int code, int argc, char* argv[]) {
  if (code == ':' && !GivenAValue(argc, argv, optopt))
    return "option '" + Spelling(optopt) + "' needs a value";
  const OptionRule* rule = RuleOf(optopt);
  bool long_word = optind > 0 && std::string_view(argv[optind - 1]).substr(0, 2) == "--";
  if (rule && (optopt >= kLongOnly || long_word))
    return std::string("option '--") + rule->name + "' takes no value";
  if (optopt != 0) return std::string("unknown option '-") + char(optopt) + "'";
  std::string word = argv[optind - 1];
  if (Matches(word) > 1) return "option '" + word + "' is ambiguous";
  return "unknown option '" + word + "'";
}

// The whole line read: is it complete?
CommandLine Checked(const Scan& s) {
  if (s.check) {
    if (s.recover || s.users || s.batch_only || s.c.pc_terminal || !s.c.door32_file.empty() ||
        s.c.raw)
      return Refused("option '--check' takes only -C DIR");
    CommandLine c = s.c;
    c.command = Command::Check;
    return c;
  }
  if (s.recover) {
    if (s.users || s.not_quiet || s.c.pc_terminal || !s.c.door32_file.empty() || s.c.raw ||
        s.c.sco_keys)
      return Refused("option '--recover' takes only -C DIR and -q");
    CommandLine c = s.c;
    c.command = Command::Recover;
    return c;
  }
  if (s.users && (s.c.pc_terminal || !s.c.door32_file.empty() || s.c.raw || s.c.sco_keys))
    return Refused(
        "options '--ansi-bbs', '--door32', '--raw' and '--sco-keys' are for the full-screen "
        "program, not batch mode");
  if (!s.users) {
    if (s.batch_only)
      return Refused("option '" + Spelling(s.batch_only) + "' needs --users N (batch mode)");
    return s.c;
  }
  if (s.append && s.over_write)
    return Refused("options '--append' and '--over-write' exclude each other");
  if (!s.append && !s.over_write) return Refused("batch mode needs '--append' or '--over-write'");
  // A run that would begin behind its last file writes nothing: most likely
  // a stopped run's --first given with another --users.
  if (s.first && s.c.first > s.c.users)
    return Refused("--first " + std::to_string(s.c.first) + " is beyond --users " +
                   std::to_string(s.c.users) + ": there is no " + std::to_string(s.c.first) +
                   ".bbs to begin with");
  CommandLine c = s.c;
  c.command = Command::Batch;
  c.mode = s.append ? BatchMode::Append : BatchMode::OverWrite;
  return c;
}

}  // namespace

CommandLine ParseCommandLine(int argc, char* argv[]) {
  std::vector<option> options;
  for (const OptionRule& r : kRules) options.push_back({r.name, r.value, nullptr, r.code});
  options.push_back({nullptr, 0, nullptr, 0});
  Scan s;
  optind = 0;  // a fresh scan, also for a second call
  opterr = 0;
  for (int code; (code = getopt_long(argc, argv, kShortOptions, options.data(), nullptr)) != -1;) {
    const OptionRule* rule = RuleOf(code);
    if (!rule) return Refused(Unknown(code, argc, argv));
    if (rule->batch_only && !s.batch_only) s.batch_only = code;
    if (rule->batch_only && code != 'q' && !s.not_quiet) s.not_quiet = code;
    std::string problem = rule->take(s, optarg);
    if (!problem.empty()) return Refused(problem);
    if (s.finished) return s.c;
  }
  if (optind < argc) return Refused(std::string("unexpected argument '") + argv[optind] + "'");
  return Checked(s);
}

std::string UsageText() {
  return "Usage: quorvex [-C DIR] [--ansi-bbs] [--door32 FILE [--raw]] [--sco-keys]\n"
         "  or:  quorvex --users N (--append | --over-write) [--message FILE] [-C DIR]\n"
         "               [--charset SET] [--first N] [--dry-run] [--allow-empty] [-q]\n"
         "  or:  quorvex --recover [-C DIR] [-q]\n"
         "  or:  quorvex --check [-C DIR]\n"
         "  or:  quorvex -h | --help | -V | --version\n"
         "Write one message into the message file of every user of a bulletin board:\n"
         "1.bbs, 2.bbs, ... in the message directory.\n"
         "\n"
         "Without --users, the full-screen program runs in the terminal. With --users,\n"
         "batch mode writes the same files without a screen or a terminal.\n"
         "\n"
         "  -C, --directory DIR  the directory that holds the message files (default:\n"
         "                       the current directory)\n"
         "      --users N        write 1.bbs up to N.bbs; N from -32768 to 32767, and 0\n"
         "                       or less writes no file\n"
         "      --append         append the message to the files there are, as the\n"
         "                       answer A does; missing files are created\n"
         "      --over-write     replace what the files hold, as the answer O does\n"
         "      --message FILE   the message: one line of at most 75 characters per\n"
         "                       text line, at most 15 lines; - or none: standard input\n"
         "                       (typed at the terminal: end it with Ctrl-D)\n"
         "      --charset SET    the message's character set: cp437, cp850, cp1252,\n"
         "                       latin1, utf-8 or utf-16 (default: the locale's)\n"
         "      --first N        begin with N.bbs (a stopped run says where to go on)\n"
         "      --dry-run        check everything, write nothing, show what would be done\n"
         "      --allow-empty    write a message without any text (refused otherwise)\n"
         "  -q, --quiet          no progress bar, summary line or dry-run report\n"
         "      --ansi-bbs       the terminal is a BBS one: ANSI-BBS in code page 437\n"
         "                       (TERM=ansi, pc3, syncterm, ... choose it by themselves)\n"
         "      --door32 FILE    run as a board's door: the caller and the time left as\n"
         "                       the DOOR32.SYS drop file FILE says\n"
         "      --raw            the caller's socket carries plain bytes, not telnet\n"
         "      --sco-keys       the callers' function keys are the SCO console's (CSI M\n"
         "                       is F1 .. CSI X F12), whatever their terminal type says\n"
         "      --recover        put back the files a power cut left half written and\n"
         "                       remove what the cut run left, then end (every run\n"
         "                       that writes does this first)\n"
         "      --check          say what the directory's disk keeps for the message\n"
         "                       files and a board beside them, then end (status 1:\n"
         "                       not every promise holds there)\n"
         "  -h, --help           show this help and end\n"
         "  -V, --version        show the version and end\n"
         "\n"
         "Exit status: 0 when done; 1 without a terminal (full-screen program) or memory;\n"
         "2 for a mistake on the command line or in the message; a file error gives its\n"
         "error number, as in the full-screen program (75 Path/File access error,\n"
         "61 Disk full, ...; see quorvex(1)).\n";
}

std::string VersionText(const std::string& version) {
  return "quorvex " + version +
         "\n"
         "Copyright (C) 2026 The QUORVEX developers\n"
         "License: MIT <https://opensource.org/licenses/MIT>\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}
