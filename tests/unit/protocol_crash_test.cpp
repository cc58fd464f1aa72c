// The message-file writer's protocol against every state a power cut can
// leave (tests/unit/crash_disk.h): the real run (RunBatch) on a small board
// over a disk in memory, each call recorded; then, for every cut after a
// call and a sample of what of the unflushed work reached the disk, the
// recovery as the next run makes it (RecoverMessageFiles on a fresh PC over
// the cut state), and the check: every message file holds its old bytes or
// what the whole run gave it, nothing of the run is left, nothing else
// changed. Each recovery's own calls are cut too, and recovered again.
// Beside them: a board that changes a file after a cut or killed run, and
// recoveries beside a live run.
//
// A row marked known_broken is a case whose states the writer is known to
// lose (the mark says why): it is skipped, naming its first broken states,
// and fails once every state holds, so that the mark is taken away.
//
// To read a broken state by: QUORVEX_CRASH_CALLS=1 prints each run's
// recorded calls (a * marks those that changed the disk), and
// QUORVEX_CRASH_STATES=1 the states each case went through.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/batch.h"
#include "files/message_file.h"
#include "files/recovery.h"
#include "host/headless/host.h"
#include "tests/unit/crash_disk.h"
#include "tests/unit/message_decoding.h"
#include "tests/unit/message_records.h"

using namespace crash_disk;

namespace {

using Files = std::map<std::string, std::string>;

const std::string kDate = "07-04-1991";  // the headless PC's

// Eight lines: a new record is 856 bytes, an appended one 935, so that a
// record takes two sectors.
const char kMessageText[] =
    "The board is down Saturday night for a new modem.\n"
    "Uploads made after 22:00 on Friday will be lost.\n"
    "The file areas come back on Sunday morning.\n"
    "Thanks for your patience,\n"
    "the sysop\n"
    "--\n"
    "P.S. The chat door is back.\n"
    "Type CHAT at the main menu.\n";

// The message as the batch front end reads it.
const std::string& Message() {
  static const std::string message = ReadInLocale(kMessageText).text;
  return message;
}

// ----- the boards --------------------------------------------------------------

enum class Mode {
  Append,           // appended behind the old bytes, some files missing or empty
  AppendMark,       // over a 1Ah mark (some followed by more 1Ah: padding)
  AppendMarkLine,   // a mark followed by a board's line
  AppendLinked,     // hard-linked files (appended in place all the same)
  New,              // no file there
  OverWrite,        // replaced by a new file renamed over the name
  OverWriteLinked,  // hard-linked: written over in place
};

bool Appending(Mode m) {
  return m == Mode::Append || m == Mode::AppendMark || m == Mode::AppendMarkLine ||
         m == Mode::AppendLinked;
}

std::string Text(size_t size, char letter) {
  std::string s;
  while (s.size() + 2 <= size) s += s.size() % 60 == 58 ? "\r\n" : std::string(1, letter);
  while (s.size() < size) s += '.';
  return s;
}

// What is in the directory before the run: the message files (each
// hard-linked file also named <n>.lnk) and what stands beside them.
struct Board {
  int users = 0;
  Files files;
  std::vector<int> linked;
};

Board MakeBoard(Mode m) {
  Board b;
  auto put = [&](int n, const std::string& bytes) { b.files[MessageFileName(n)] = bytes; };
  switch (m) {
    case Mode::Append:
      b.users = 5;
      put(1, Text(990, 'a') + "\r\n");
      put(2, "old news for two\r\n");
      put(4, Text(600, 'd'));
      put(5, "");  // 3.bbs is missing
      break;
    case Mode::AppendMark:
      b.users = 5;
      put(1, "old news for one\r\n\x1A");
      put(2, Text(700, 'b') + "\x1A\x1A\x1A");
      put(3, Text(510, 'c') + "\x1A");  // the mark at the end of a sector
      put(4, "no mark\r\n");
      put(5, "\x1A");
      break;
    case Mode::AppendMarkLine:
      b.users = 4;
      put(1,
          "old text\r\n\x1A"
          "board line\r\n");
      put(2, Text(600, 'b') +
                 "\x1A"
                 "a line a board appended\r\n");
      put(3, "old news for three\r\n");
      put(4, "old news for four\r\n\x1A");
      break;
    case Mode::AppendLinked:
      b.users = 4;
      put(1, Text(990, 'a'));
      put(2, "old news for two\r\n\x1A");
      put(3, Text(1400, 'c'));
      put(4, "");
      b.linked = {1, 2, 3, 4};
      break;
    case Mode::New:
      b.users = 8;
      break;
    case Mode::OverWrite:
      b.users = 6;
      put(1, Text(990, 'a'));
      put(2, "old news for two\r\n");
      put(4, Text(856, 'd'));  // as long as the record
      put(5, Text(2000, 'e'));
      put(6, "");  // 3.bbs is missing
      break;
    case Mode::OverWriteLinked:
      b.users = 4;
      put(1, Text(990, 'a'));  // longer than the record: cut after the write
      put(2, Text(300, 'b'));
      put(3, Text(1500, 'c'));
      put(4, Text(100, 'd'));  // not linked: renamed
      b.linked = {1, 2, 3};
      break;
  }
  // Beside them: the board's own file and a message file after the last.
  b.files["board.cfg"] = "users=" + std::to_string(b.users) + "\r\n";
  b.files[MessageFileName(b.users + 1)] = "not in the run\r\n";
  return b;
}

std::string LinkName(int n) { return std::to_string(n) + ".lnk"; }

// ----- the cases ---------------------------------------------------------------

enum class Numbers {
  Kept,       // the same device and inode numbers after the cut
  NewDevice,  // the disk back under another device number (a USB stick, LVM)
};

struct CrashCase {
  std::string name;
  Mode mode = Mode::Append;
  std::string file_system = "ext4";
  Numbers numbers = Numbers::Kept;
  int group = 2;                       // files in a group, through the limit of open files
  bool locks = true;                   // false: a file system that keeps no locks
  bool journal_note = false;           // a text of the board's own with a journal's name beside
  const char* known_broken = nullptr;  // why the writer is known to lose some of its states
};

std::ostream& operator<<(std::ostream& os, const CrashCase& k) { return os << k.name; }

bool Fat(const CrashCase& k) { return KeepsNamesTheFatWay(k.file_system); }

DiskOptions OptionsOf(const CrashCase& k, int mount) {
  DiskOptions o;
  o.file_system = k.file_system;
  o.locks = k.locks;
  // The writer keeps 32 descriptors free and holds up to two for each file
  // of a group: groups of k.group files.
  o.open_limit = 32 + 3 * k.group;
  o.seed = 1 + static_cast<unsigned long long>(mount);
  if (k.numbers == Numbers::NewDevice)
    o.device = 2049 + 16 * static_cast<unsigned long long>(mount);
  // FAT's inode numbers are new at every mount.
  if (Fat(k)) o.inode_offset = 1000 + 100000LL * mount;
  return o;
}

Board BoardOf(const CrashCase& k) {
  Board b = MakeBoard(k.mode);
  if (k.journal_note) b.files["quorvex-undo-notes2027jan"] = "Notes for the January meeting.\r\n";
  if (Fat(k)) b.linked.clear();
  return b;
}

void PutBoard(CrashDisk& disk, const Board& b) {
  for (const auto& [name, bytes] : b.files) disk.put(name, bytes);
  for (int n : b.linked) disk.link(MessageFileName(n), LinkName(n));
}

BatchJob JobOf(const CrashCase& k, const Board& b) {
  BatchJob job;
  job.appending = Appending(k.mode);
  job.message = Message();
  job.users = int16_t(b.users);
  return job;
}

// A run on `disk`, as `quorvex --append` or `--over-write` makes it; empty
// when it ended well, otherwise its error.
std::string RunWriter(CrashDisk& disk, const CrashCase& k, const Board& b,
                      const BatchProgress& progress = {}) {
  HeadlessMachine m;
  m.host.file_calls = disk.calls();
  BatchOutcome out = RunBatch(m.pc, JobOf(k, b), progress);
  return out.error ? FileErrorLine(*out.error) : "";
}

// ----- the checks --------------------------------------------------------------

bool InRun(const Board& b, const std::string& name) {
  for (int n = 1; n <= b.users; ++n)
    if (name == MessageFileName(n)) return true;
  return false;
}

std::string Size(const std::string& bytes) { return std::to_string(bytes.size()) + " bytes"; }

// Where two files first differ.
std::string Differs(const std::string& a, const std::string& b) {
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  return "from byte " + std::to_string(at);
}

// Empty when the disk holds what a run that did nothing or all of its work
// leaves (1.bbs aside where the board changed it since): each of the run's files its old bytes (or
// not there) or what the whole run gave it, each other name as it was, each hard link one file with
// its message file, and no file left open. Otherwise what is wrong.
std::string Problem(const Board& b, const Files& old, const Files& done, const CrashDisk& disk,
                    const std::string& changed_by_board = "") {
  const Files now = disk.files();
  std::set<std::string> names;
  for (const Files* f : {&old, &done, &now})
    for (const auto& [name, bytes] : *f) names.insert(name);
  std::set<std::string> links;
  for (int n : b.linked) links.insert(LinkName(n));
  auto holds = [](const Files& f, const std::string& name) { return f.find(name); };
  for (const std::string& name : names) {
    auto o = holds(old, name), d = holds(done, name), w = holds(now, name);
    const bool was = o != old.end(), is = w != now.end();
    if (name == changed_by_board) continue;
    if (links.count(name)) {
      int n = std::stoi(name);
      if (!is || disk.file_of(name) != disk.file_of(MessageFileName(n)))
        return name + " is no longer a name of " + MessageFileName(n);
      continue;
    }
    if (InRun(b, name)) {
      if (!is) {
        if (was) return name + " is gone (it held " + Size(o->second) + ")";
        continue;
      }
      if (was && w->second == o->second) continue;
      if (d != done.end() && w->second == d->second) continue;
      std::string problem = name + " holds " + Size(w->second) + ", neither";
      problem += was ? " its old " + Size(o->second) + " (" + Differs(w->second, o->second) + ")"
                     : " nothing";
      problem += " nor the run's " + Size(d->second) + " (" + Differs(w->second, d->second) + ")";
      return problem;
    }
    if (!was) return "left behind: " + name + " (" + Size(w->second) + ")";
    if (!is) return name + " is gone";
    if (w->second != o->second) return name + " changed (" + Differs(w->second, o->second) + ")";
  }
  if (disk.open_count() > 0) return std::to_string(disk.open_count()) + " files left open";
  return "";
}

// Empty when each file the whole run wrote holds what the mode gives it.
std::string RunProblem(const CrashCase& k, const Board& b, const Files& old, const Files& done) {
  const std::string fresh = NewRecord(kDate, Message());
  const std::string added = AppendRecord(kDate, Message());
  for (int n = 1; n <= b.users; ++n) {
    const std::string name = MessageFileName(n);
    auto d = done.find(name);
    if (d == done.end()) return name + " was not written";
    auto o = old.find(name);
    if (!Appending(k.mode) || o == old.end()) {
      if (d->second != fresh) return name + " is not the new record alone";
      continue;
    }
    const std::string& before = o->second;
    size_t mark = before.find('\x1A', before.size() > 128 ? before.size() - 128 : 0);
    if (mark == std::string::npos) {
      if (d->second != before + added) return name + " is not its old bytes and the record";
      continue;
    }
    // Over the mark; what followed it that is no padding may stay behind
    // the record.
    const std::string kept = before.substr(0, mark) + added;
    const std::string tail = before.substr(mark + 1);
    bool padding = tail.find_first_not_of('\x1A') == std::string::npos;
    if (d->second != kept && (padding || d->second != kept + tail))
      return name + " is not its old bytes up to the mark and the record";
  }
  return "";
}

// A recovery as the next run makes it, on a fresh PC; empty, or what it
// raised. `mended` counts the files it says it put back.
std::string Recover(CrashDisk& disk, int* mended = nullptr) {
  HeadlessMachine m;
  m.host.file_calls = disk.calls();
  try {
    int put_back = RecoverMessageFiles(m.pc).files;
    if (mended) *mended += put_back;
  } catch (const RunTimeError& e) {
    return "the recovery failed: " + FileErrorLine(e);
  }
  return "";
}

// The states of one case, with what they found.
struct Findings {
  int states = 0;
  int recovery_cuts = 0;  // of them, states of a cut during a recovery
  int mended = 0;         // files the recoveries put back
  std::vector<std::string> broken;
  size_t most = 3;  // broken states gathered before the case ends
  bool full() const { return broken.size() >= most; }
};

// The run of a case: its board, the whole run's files, its recording.
struct CaseRun {
  const CrashCase& k;
  Board board;
  Files old;
  Files done;
  DiskImage before;
  CrashDisk disk;
  explicit CaseRun(const CrashCase& k) : k(k), board(BoardOf(k)), disk(OptionsOf(k, 0)) {
    PutBoard(disk, board);
    old = disk.files();
    before = disk.image();
  }
  // The whole run, uncut; empty, or what is wrong with it.
  std::string Whole() {
    std::string problem = RunWriter(disk, k, board);
    done = disk.files();
    if (getenv("QUORVEX_CRASH_CALLS"))  // the recording, to read a broken state by
      for (const DiskCall& c : disk.recording())
        printf("%4d %s %s\n", c.number, c.changed ? "*" : " ", c.text.c_str());
    if (problem.empty()) problem = RunProblem(k, board, old, done);
    if (problem.empty()) problem = Problem(board, old, done, disk);
    return problem.empty() ? "" : "the whole run: " + problem;
  }
};

// Mounts `image`, recovers, checks; then cuts that recovery after each of
// its calls and recovers again. Empty, or what is wrong.
struct Checker {
  const CaseRun& run;
  Findings& findings;
  std::set<uint64_t> seen;
  int mounts = 0;
  Checker(const CaseRun& run, Findings& findings) : run(run), findings(findings) {}

  std::string Mounted(const DirectoryImage& image, bool cut_recovery) {
    CrashDisk disk(OptionsOf(run.k, ++mounts), image);
    const DiskImage at_mount = disk.image();
    std::string problem = Recover(disk, &findings.mended);
    if (problem.empty()) problem = Problem(run.board, run.old, run.done, disk);
    if (!problem.empty() || !cut_recovery) return problem;
    CutOptions cut;
    cut.fat_names = Fat(run.k);
    cut.samples = 4;
    cut.seen = &seen;
    ForEachCutState(disk.recording(), at_mount, cut, [&](const CutState& s) {
      ++findings.states;
      ++findings.recovery_cuts;
      std::string again = Mounted(s.image, false);
      if (again.empty()) return true;
      problem = "then the recovery " + s.name + ": " + again;
      return false;
    });
    return problem;
  }
};

// The end of a case: a failure that names the broken states, or for a
// known broken case a skip that names the first (and a failure once none
// is broken).
void Conclude(const CrashCase& k, const Findings& f) {
  ::testing::Test::RecordProperty("states", f.states);
  ::testing::Test::RecordProperty("recovery_cuts", f.recovery_cuts);
  ::testing::Test::RecordProperty("mended", f.mended);
  if (getenv("QUORVEX_CRASH_STATES"))
    printf("%s: %d states, %d of them cut in a recovery, %d files mended\n", k.name.c_str(),
           f.states, f.recovery_cuts, f.mended);
  std::string first;
  for (const std::string& s : f.broken) first += "\n  " + s;
  if (k.known_broken) {
    if (f.broken.empty())
      FAIL() << k.name << ": all " << f.states
             << " states hold now; take its known_broken mark away (" << k.known_broken << ")";
    GTEST_SKIP() << "known broken: " << k.known_broken << "; " << f.broken.size()
                 << (f.full() ? "+" : "") << " broken states, the first:" << first;
  }
  EXPECT_TRUE(f.broken.empty()) << f.broken.size() << (f.full() ? "+" : "") << " broken of "
                                << f.states << " states:" << first;
}

// ----- every state a power cut leaves --------------------------------------------

struct PowerCuts : ::testing::TestWithParam<CrashCase> {};

TEST_P(PowerCuts, LeaveEachFileOldOrWholeAfterTheRecovery) {
  const CrashCase& k = GetParam();
  CaseRun run(k);
  Findings findings;
  std::string whole = run.Whole();
  if (!whole.empty()) findings.broken.push_back(whole);
  Checker checker{run, findings};
  CutOptions cut;
  cut.fat_names = Fat(k);
  cut.samples = 128;
  cut.seen = &checker.seen;
  if (whole.empty())
    ForEachCutState(run.disk.recording(), run.before, cut, [&](const CutState& s) {
      ++findings.states;
      std::string problem = checker.Mounted(s.image, true);
      if (!problem.empty()) findings.broken.push_back(s.name + ": " + problem);
      return !findings.full();
    });
  Conclude(k, findings);
}

// clang-format off
const CrashCase kPowerCuts[] = {
    {"Append_ext4",                    Mode::Append,          "ext4",  Numbers::Kept,      2},
    {"Append_ext4_NewDevice",          Mode::Append,          "ext4",  Numbers::NewDevice, 2, true, false},
    {"Append_vfat",                    Mode::Append,          "vfat",  Numbers::Kept,      2, true, false},
    {"Append_exfat_NewDevice",         Mode::Append,          "exfat", Numbers::NewDevice, 3, true, false},
    {"AppendMark_ext4",                Mode::AppendMark,      "ext4",  Numbers::Kept,      3},
    {"AppendMark_ext4_NewDevice",      Mode::AppendMark,      "ext4",  Numbers::NewDevice, 3, true, false},
    {"AppendMark_vfat",                Mode::AppendMark,      "vfat",  Numbers::Kept,      2, true, false},
    {"AppendMark_exfat",               Mode::AppendMark,      "exfat", Numbers::Kept,      3, true, false},
    {"AppendMarkLine_ext4",            Mode::AppendMarkLine,  "ext4",  Numbers::Kept,      2},
    {"AppendMarkLine_exfat",           Mode::AppendMarkLine,  "exfat", Numbers::Kept,      2, true, false},
    {"AppendLinked_ext4",              Mode::AppendLinked,    "ext4",  Numbers::Kept,      2},
    {"AppendLinked_ext4_NewDevice",    Mode::AppendLinked,    "ext4",  Numbers::NewDevice, 3, true, false},
    {"New_ext4",                       Mode::New,             "ext4",  Numbers::Kept,      3},
    {"New_vfat",                       Mode::New,             "vfat",  Numbers::Kept,      2},
    {"New_exfat_NewDevice",            Mode::New,             "exfat", Numbers::NewDevice, 3},
    {"OverWrite_ext4",                 Mode::OverWrite,       "ext4",  Numbers::Kept,      2},
    {"OverWrite_ext4_NewDevice",       Mode::OverWrite,       "ext4",  Numbers::NewDevice, 3},
    {"OverWrite_vfat",                 Mode::OverWrite,       "vfat",  Numbers::Kept,      2, true, false},
    {"OverWrite_exfat",                Mode::OverWrite,       "exfat", Numbers::Kept,      3, true, false},
    {"OverWriteLinked_ext4",           Mode::OverWriteLinked, "ext4",  Numbers::Kept,      2},
    {"OverWriteLinked_ext4_Group3",    Mode::OverWriteLinked, "ext4",  Numbers::Kept,      3},
    {"OverWriteLinked_ext4_NewDevice", Mode::OverWriteLinked, "ext4",  Numbers::NewDevice, 2, true, false},
    {"Append_ext4_JournalNote",        Mode::Append,          "ext4",  Numbers::Kept,      2, true, true},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(AllModes, PowerCuts, ::testing::ValuesIn(kPowerCuts),
                         [](const auto& info) { return info.param.name; });

// ----- a board that changes a file after a killed run ----------------------------

enum class Change { Empties, AppendsALine };

struct KillCase {
  CrashCase run;
  Change change = Change::Empties;
};

std::ostream& operator<<(std::ostream& os, const KillCase& k) { return os << k.run.name; }

// The board (as another program, the run being dead: without a lock)
// changes 1.bbs; false when there is no 1.bbs to change.
bool BoardChanges(CrashDisk& disk, Change change) {
  FileCalls calls = disk.calls();
  FileOpen how;
  how.access = FileAccess::ReadWrite;
  int fd = calls.open("1.bbs", how);
  if (fd < 0) return false;
  FileStatus status;
  calls.status_of(fd, &status);
  const std::string line = "A line the board wrote after the run.\r\n";
  if (change == Change::Empties)
    calls.truncate(fd, 0);
  else
    calls.write_at(fd, line.data(), line.size(), status.size);
  calls.close(fd);
  return true;
}

struct BoardAfterACut : ::testing::TestWithParam<KillCase> {};

// Cut or killed after each call, then the board changes 1.bbs, then the
// next run's recovery: 1.bbs stays as the board left it, the other files
// old or whole, nothing of the run left.
TEST_P(BoardAfterACut, KeepsWhatTheBoardWroteSince) {
  const KillCase& kill = GetParam();
  const CrashCase& k = kill.run;
  CaseRun run(k);
  Findings findings;
  std::string whole = run.Whole();
  if (!whole.empty()) findings.broken.push_back(whole);
  int mounts = 0;
  CutOptions cut;
  cut.fat_names = Fat(k);
  cut.samples = 4;
  if (whole.empty())
    ForEachCutState(run.disk.recording(), run.before, cut, [&](const CutState& s) {
      CrashDisk disk(OptionsOf(k, ++mounts), s.image);
      if (!BoardChanges(disk, kill.change)) return true;
      ++findings.states;
      const std::string boarded = disk.files()["1.bbs"];
      std::string problem = Recover(disk);
      if (problem.empty() && disk.files()["1.bbs"] != boarded)
        problem =
            "1.bbs holds " + Size(disk.files()["1.bbs"]) + ", not the board's " + Size(boarded);
      if (problem.empty()) problem = Problem(run.board, run.old, run.done, disk, "1.bbs");
      if (!problem.empty())
        findings.broken.push_back(s.name + ", then the board " +
                                  (kill.change == Change::Empties ? "emptied" : "added a line to") +
                                  " 1.bbs: " + problem);
      return !findings.full();
    });
  Conclude(k, findings);
}

// clang-format off
const KillCase kKills[] = {
    {{"OverWriteLinked_Empties",  Mode::OverWriteLinked, "ext4", Numbers::Kept, 2, true, false}, Change::Empties},
    {{"OverWriteLinked_AddsLine", Mode::OverWriteLinked, "ext4", Numbers::Kept, 2}, Change::AppendsALine},
    {{"OverWrite_Empties",        Mode::OverWrite,       "ext4", Numbers::Kept, 2}, Change::Empties},
    {{"Append_Empties",           Mode::Append,          "ext4", Numbers::Kept, 2}, Change::Empties},
    {{"Append_AddsLine",          Mode::Append,          "ext4", Numbers::Kept, 2}, Change::AppendsALine},
    {{"AppendMark_Empties",       Mode::AppendMark,      "ext4", Numbers::Kept, 3}, Change::Empties},
    {{"AppendLinked_AddsLine",    Mode::AppendLinked,    "ext4", Numbers::Kept, 2}, Change::AppendsALine},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Changes, BoardAfterACut, ::testing::ValuesIn(kKills),
                         [](const auto& info) { return info.param.run.name; });

// ----- recoveries beside a live run ------------------------------------------------

struct LiveCase {
  CrashCase run;
  bool every_call = false;  // before every call that may change the disk; false: after each file
};

std::ostream& operator<<(std::ostream& os, const LiveCase& k) { return os << k.run.name; }

struct BesideALiveRun : ::testing::TestWithParam<LiveCase> {};

// Two recoveries (two `--recover` runs, one after the other) on PCs of
// their own, after each file the run has made ready or before each of its
// calls: they change nothing of the live run, and the run ends well, every
// file whole.
TEST_P(BesideALiveRun, TwoRecoveriesTakeNothingOfIt) {
  const LiveCase& live_case = GetParam();
  const CrashCase& k = live_case.run;
  CaseRun clean(k);
  Findings findings;
  std::string whole = clean.Whole();
  if (!whole.empty()) findings.broken.push_back(whole);
  CaseRun live(k);
  auto recoveries = [&](const std::string& when) {
    if (findings.full()) return;
    ++findings.states;
    const Files before = live.disk.files();
    std::string problem = Recover(live.disk);
    if (problem.empty()) problem = Recover(live.disk);
    const Files after = live.disk.files();
    for (const auto& [name, bytes] : before) {
      if (!problem.empty()) break;
      auto now = after.find(name);
      if (now == after.end())
        problem = "removed " + name;
      else if (now->second != bytes)
        problem = "changed " + name + " (" + Differs(now->second, bytes) + ")";
    }
    for (const auto& [name, bytes] : after)
      if (problem.empty() && !before.count(name)) problem = "made " + name;
    if (!problem.empty()) findings.broken.push_back("the recoveries " + when + ": " + problem);
  };
  int calls = 0;
  if (live_case.every_call)
    live.disk.before_call = [&] { recoveries("before call " + std::to_string(++calls)); };
  BatchProgress progress;
  if (!live_case.every_call)
    progress = [&](int done, int) { recoveries("after file " + std::to_string(done)); };
  if (whole.empty()) {
    std::string ended = RunWriter(live.disk, k, live.board, progress);
    live.disk.before_call = nullptr;
    if (!ended.empty()) findings.broken.push_back("the live run failed: " + ended);
    const Files now = live.disk.files();
    for (int n = 1; n <= live.board.users && findings.broken.empty(); ++n) {
      const std::string name = MessageFileName(n);
      if (now.count(name) == 0 || now.at(name) != clean.done.at(name))
        findings.broken.push_back(name + " is not what the whole run gives it");
    }
    std::string left = Problem(live.board, live.old, clean.done, live.disk);
    if (!left.empty() && findings.broken.empty()) findings.broken.push_back(left);
  }
  Conclude(k, findings);
}

const char kMadeBeforeLocked[] =
    "a run's first new file (its journal's first) is made before its lock can be taken: a "
    "recovery that comes between the two takes it, still empty, for what a cut run left and "
    "removes it; the run sees that and takes another number, but a recovery before every "
    "call comes between every time";

// clang-format off
const LiveCase kLiveRuns[] = {
    {{"Append",                    Mode::Append,          "ext4", Numbers::Kept, 2}},
    {{"AppendLinked",              Mode::AppendLinked,    "ext4", Numbers::Kept, 2}},
    {{"New",                       Mode::New,             "ext4", Numbers::Kept, 3}},
    {{"OverWrite",                 Mode::OverWrite,       "ext4", Numbers::Kept, 2}},
    {{"OverWriteLinked",           Mode::OverWriteLinked, "ext4", Numbers::Kept, 2}},
    {{"Append_EveryCall",          Mode::Append,          "ext4", Numbers::Kept, 2, true, false, kMadeBeforeLocked}, true},
    {{"OverWrite_EveryCall",       Mode::OverWrite,       "ext4", Numbers::Kept, 2, true, false, kMadeBeforeLocked}, true},
    {{"OverWriteLinked_EveryCall", Mode::OverWriteLinked, "ext4", Numbers::Kept, 2, true, false, kMadeBeforeLocked}, true},
    {{"Append_NoLocks",            Mode::Append,          "ext4", Numbers::Kept, 2, false, false}},
    {{"OverWriteLinked_NoLocks",   Mode::OverWriteLinked, "ext4", Numbers::Kept, 2, false, false}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Modes, BesideALiveRun, ::testing::ValuesIn(kLiveRuns),
                         [](const auto& info) { return info.param.run.name; });

}  // namespace
