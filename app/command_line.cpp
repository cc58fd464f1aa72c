#include "app/command_line.h"

#include <getopt.h>

#include <array>
#include <string_view>

#include "screen/answer_reader.h"

namespace {

// Long options without a short form have codes above any character.
enum Code : int {
  kDirectory = 'C',
  kQuiet = 'q',
  kHelp = 256,
  kVersion,
  kUsers,
  kAppend,
  kOverWrite,
  kMessage,
  kDryRun,
};

constexpr std::array<option, 10> kOptions = {{
    {"directory", required_argument, nullptr, kDirectory},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {"users", required_argument, nullptr, kUsers},
    {"append", no_argument, nullptr, kAppend},
    {"over-write", no_argument, nullptr, kOverWrite},
    {"message", required_argument, nullptr, kMessage},
    {"dry-run", no_argument, nullptr, kDryRun},
    {"quiet", no_argument, nullptr, kQuiet},
    {nullptr, 0, nullptr, 0},
}};

// ':' first: a missing value comes back as ':', not as '?'.
constexpr const char* kShortOptions = ":C:q";

// How an option is written on the command line, for the problem's text.
std::string Spelling(int code) {
  if (code < 256) return std::string("-") + char(code);
  for (const option& o : kOptions)
    if (o.name && o.val == code) return std::string("--") + o.name;
  return "?";
}

// "--name" or "--name=value": how many long options it could stand for.
int Matches(std::string_view word) {
  std::string_view name = word.substr(2, word.find('=') - 2);
  int prefixes = 0;
  for (const option& o : kOptions) {
    if (!o.name) continue;
    std::string_view full = o.name;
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

// What getopt_long refused: the word it stopped at is just behind optind,
// a short option's letter is in optopt.
CommandLine UnknownOption(char* argv[]) {
  if (optopt != 0) return Refused(std::string("unknown option '-") + char(optopt) + "'");
  std::string word = argv[optind - 1];
  if (Matches(word) > 1) return Refused("option '" + word + "' is ambiguous");
  return Refused("unknown option '" + word + "'");
}

// The user count as the F3 prompt reads it; an empty value is refused here
// rather than taken as 0, since it is most likely a script's empty variable.
bool ReadUsers(const std::string& value, int16_t& users) {
  if (value.find_first_not_of(" \t") == std::string::npos) return false;
  Reading<int16_t> r = ReadNumber(value);
  if (r.refusal != Refusal::None) return false;
  users = r.value;
  return true;
}

struct Seen {
  bool users = false;
  bool append = false;
  bool over_write = false;
  int batch_only = 0;  // the first option that makes sense only with --users
};

// The whole line read: is it complete?
CommandLine Checked(CommandLine c, const Seen& seen) {
  if (!seen.users) {
    if (seen.batch_only)
      return Refused("option '" + Spelling(seen.batch_only) + "' needs --users N (batch mode)");
    return c;
  }
  if (seen.append && seen.over_write)
    return Refused("options '--append' and '--over-write' exclude each other");
  if (!seen.append && !seen.over_write)
    return Refused("batch mode needs '--append' or '--over-write'");
  c.command = Command::Batch;
  c.mode = seen.append ? BatchMode::Append : BatchMode::OverWrite;
  return c;
}

}  // namespace

CommandLine ParseCommandLine(int argc, char* argv[]) {
  CommandLine c;
  Seen seen;
  optind = 0;  // a fresh scan, also for a second call
  opterr = 0;
  for (;;) {
    int code = getopt_long(argc, argv, kShortOptions, kOptions.data(), nullptr);
    if (code == -1) break;
    auto batch_only = [&] {
      if (!seen.batch_only) seen.batch_only = code;
    };
    switch (code) {
      case kHelp:
        c.command = Command::Help;
        return c;
      case kVersion:
        c.command = Command::Version;
        return c;
      case kDirectory:
        c.directory = optarg;
        if (c.directory.empty()) return Refused("option '-C' needs a directory name");
        break;
      case kUsers:
        if (!ReadUsers(optarg, c.users))
          return Refused(std::string("--users '") + optarg +
                         "': not a whole number from -32768 to 32767");
        seen.users = true;
        break;
      case kAppend:
        seen.append = true;
        batch_only();
        break;
      case kOverWrite:
        seen.over_write = true;
        batch_only();
        break;
      case kMessage:
        c.message_path = optarg;
        batch_only();
        break;
      case kDryRun:
        c.dry_run = true;
        batch_only();
        break;
      case kQuiet:
        c.quiet = true;
        batch_only();
        break;
      case ':':
        return Refused("option '" + Spelling(optopt) + "' needs a value");
      default:
        if (optopt >= 256) return Refused("option '" + Spelling(optopt) + "' takes no value");
        return UnknownOption(argv);
    }
  }
  if (optind < argc) return Refused(std::string("unexpected argument '") + argv[optind] + "'");
  return Checked(c, seen);
}

std::string WriteModeAnswer(BatchMode mode) { return mode == BatchMode::Append ? "A" : "O"; }

std::string UsageText() {
  return "Usage: quorvex [-C DIR]\n"
         "  or:  quorvex --users N (--append | --over-write) [--message FILE] [-C DIR]\n"
         "               [--dry-run] [-q]\n"
         "  or:  quorvex --help | --version\n"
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
         "      --dry-run        check everything, write nothing, show what would be done\n"
         "  -q, --quiet          no progress bar and no summary line\n"
         "      --help           show this help and end\n"
         "      --version        show the version and end\n"
         "\n"
         "Exit status: 0 when done; 1 without a terminal (full-screen program) or memory;\n"
         "2 for a mistake on the command line or in the message; a file error gives its\n"
         "error number, as in the full-screen program (75 Path/File access error,\n"
         "61 Disk full, ...; see quorvex(1)).\n";
}
