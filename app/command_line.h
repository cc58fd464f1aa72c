// The command line: the full-screen program, its help and version, or a
// batch run that writes the message files without a screen.
#pragma once
#include <cstdint>
#include <string>

#include "app/batch_message.h"

enum class Command { Interactive, Help, Version, Batch, Recover, Check, Usage };
enum class BatchMode { None, Append, OverWrite };

struct CommandLine {
  Command command = Command::Interactive;
  std::string directory;  // -C: where the message files are; empty: here
  int16_t users = 0;      // --users, read as the user count prompt reads it
  int16_t first = 1;      // --first: the first file written
  BatchMode mode = BatchMode::None;
  std::string message_path;  // --message; empty or "-": standard input
  MessageCharset message_charset = MessageCharset::Unnamed;  // --charset
  bool dry_run = false;
  bool quiet = false;
  bool allow_empty = false;  // an empty message is written, not refused
  // How the full-screen program meets its caller (a board's door):
  bool pc_terminal = false;  // --ansi-bbs: the boards' PC terminal, whatever TERM says
  std::string door32_file;   // --door32 FILE: the board's DOOR32.SYS
  bool raw = false;          // --raw: the caller's socket carries plain bytes
  bool sco_keys = false;     // --sco-keys: the callers' function keys in the SCO forms
  std::string problem;       // Usage: the one line that says what is wrong
};

// Options in the usual way: long ones may be shortened while they stay
// unambiguous, "--" ends them, and any argument that is no option is a
// mistake. A command line that cannot run is Usage with its problem.
CommandLine ParseCommandLine(int argc, char* argv[]);

// What --help prints.
std::string UsageText();

// What --version prints: the version, the copyright and the licence.
std::string VersionText(const std::string& version);

// The line behind every usage problem.
constexpr const char kTryHelp[] = "Try 'quorvex --help'.";
