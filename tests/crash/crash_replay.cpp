// The crash test's tool inside the virtual machine: it reads the write log
// that the kernel's device-mapper log-writes target keeps, plans the states
// a power cut can leave, replays a state onto a device, makes a board's old
// message files, compares a mounted state with the old and the new files,
// and is the other program that writes and flushes a file meanwhile.
//
// The log device (as the kernel's log-writes documentation describes it):
// block 0 holds the super block {le64 magic, le64 version, le64 nr_entries,
// le32 sectorsize}; from block 1 on, each entry is one block that starts
// with {le64 sector, le64 nr_sectors, le64 flags, le64 data_len}, followed
// by nr_sectors blocks of the written data (none for a discard or a mark).
// A mark's name stands in its entry block behind the header (data_len
// bytes). Sectors, counts and blocks are in units of sectorsize. The entries
// are in the order the writes completed, and everything before a flush
// entry had reached the disk when the flush was sent.
//
//   crash_replay list LOG                       entries: index flags sector count [mark]
//   crash_replay plan LOG FROM-MARK TO-MARK BUDGET SEED [ENDED-MARK]
//   crash_replay replay LOG DEVICE FROM TO [INDEX...]
//   crash_replay board DIR LINKS-DIR|- OLD-COPY USERS
//   crash_replay check ROOT USERS OLD NEW OUTSIDE
//   crash_replay state FS LOG BASE COW ROOT USERS OLD NEW OUTSIDE FROM TO [INDEX...]
//   crash_replay record-recovery FS LOG BASE COW RECOVERY-LOG ROOT FROM TO [INDEX...]
//   crash_replay fsync-loop FILE STOP-FILE
//
// A state planned as one that must hold every message file whole with the
// run's record (its kind ends in "ended": it holds every write that was on
// the disk for good when the run had ended) is checked so under
// $CRASH_ENDED=1.
//
// The state's steps are written to $CRASH_PHASE as they begin ("PID STEP"),
// for the cell's watchdog, which reports a step that hangs in the kernel.
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/crash/snapshot.h"

namespace {

constexpr uint64_t kLogMagic = 0x6a736677736872ULL;
constexpr uint64_t kFlush = 1 << 0;
constexpr uint64_t kFua = 1 << 1;
constexpr uint64_t kDiscard = 1 << 2;
constexpr uint64_t kMark = 1 << 3;

struct Entry {
  uint64_t sector = 0;
  uint64_t count = 0;
  uint64_t flags = 0;
  uint64_t data_offset = 0;  // bytes into the log device
  std::string mark;
};

struct Log {
  int fd = -1;
  uint32_t block_bytes = 512;
  std::vector<Entry> entries;
};

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "crash_replay: %s%s%s\n", what.c_str(), errno ? ": " : "",
               errno ? std::strerror(errno) : "");
  std::exit(2);
}

// What the state's check is doing now: "PID STEP" in the file named by
// $CRASH_PHASE, replaced at each step.
void Phase(const char* step) {
  const char* path = std::getenv("CRASH_PHASE");
  if (!path || !*path) return;
  std::string line = std::to_string(getpid()) + " " + step + "\n";
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  ssize_t put = write(fd, line.data(), line.size());
  (void)put;
  close(fd);
}

uint64_t Le64(const unsigned char* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

void ReadAt(int fd, void* buffer, size_t bytes, uint64_t offset) {
  auto* p = static_cast<char*>(buffer);
  while (bytes > 0) {
    ssize_t got = pread(fd, p, bytes, static_cast<off_t>(offset));
    if (got <= 0) Fail("short read of the log");
    p += got, bytes -= static_cast<size_t>(got), offset += static_cast<uint64_t>(got);
  }
}

void WriteAt(int fd, const void* buffer, size_t bytes, uint64_t offset) {
  const auto* p = static_cast<const char*>(buffer);
  while (bytes > 0) {
    ssize_t put = pwrite(fd, p, bytes, static_cast<off_t>(offset));
    if (put <= 0) Fail("write to the device");
    p += put, bytes -= static_cast<size_t>(put), offset += static_cast<uint64_t>(put);
  }
}

Log ReadLog(const char* path) {
  Log log;
  log.fd = open(path, O_RDONLY);
  if (log.fd < 0) Fail(std::string("open ") + path);
  unsigned char super[28];
  ReadAt(log.fd, super, sizeof super, 0);
  if (Le64(super) != kLogMagic || Le64(super + 8) != 1)
    Fail("not a log-writes log (magic, version)");
  uint64_t total = Le64(super + 16);
  log.block_bytes = static_cast<uint32_t>(Le64(super + 24) & 0xffffffffu);
  if (log.block_bytes < 512 || log.block_bytes % 512) Fail("odd sector size in the log");
  std::vector<unsigned char> block(log.block_bytes);
  uint64_t offset = log.block_bytes;
  for (uint64_t i = 0; i < total; ++i) {
    ReadAt(log.fd, block.data(), block.size(), offset);
    Entry e;
    e.sector = Le64(block.data());
    e.count = Le64(block.data() + 8);
    e.flags = Le64(block.data() + 16);
    uint64_t data_len = Le64(block.data() + 24);
    if (e.flags & kMark) {
      size_t n = std::min<uint64_t>(data_len, log.block_bytes - 32);
      e.mark.assign(reinterpret_cast<char*>(block.data() + 32), n);
      e.mark = e.mark.c_str();  // the name ends at its first NUL
    }
    offset += log.block_bytes;
    e.data_offset = offset;
    if (!(e.flags & (kDiscard | kMark))) offset += e.count * log.block_bytes;
    log.entries.push_back(e);
  }
  return log;
}

bool IsWrite(const Entry& e) { return e.count > 0 && !(e.flags & kMark); }

std::string FlagText(uint64_t flags) {
  std::string s;
  if (flags & kFlush) s += 'F';
  if (flags & kFua) s += 'U';
  if (flags & kDiscard) s += 'D';
  if (flags & kMark) s += 'M';
  return s.empty() ? "-" : s;
}

size_t MarkIndex(const Log& log, const std::string& name) {
  for (size_t i = 0; i < log.entries.size(); ++i)
    if ((log.entries[i].flags & kMark) && log.entries[i].mark == name) return i;
  errno = 0;
  Fail("no mark " + name + " in the log");
}

int List(const char* path) {
  Log log = ReadLog(path);
  for (size_t i = 0; i < log.entries.size(); ++i) {
    const Entry& e = log.entries[i];
    std::printf("%zu %s %llu %llu%s%s\n", i, FlagText(e.flags).c_str(),
                static_cast<unsigned long long>(e.sector), static_cast<unsigned long long>(e.count),
                e.mark.empty() ? "" : " ", e.mark.c_str());
  }
  return 0;
}

// One state to check: the log replayed up to `prefix` entries, then the
// entries of `extra` (a subset of those that follow) on top.
struct State {
  size_t prefix = 0;
  std::string kind;
  std::vector<size_t> extra;
};

// Whether the state holds every write that the log has before entry MARK:
// all that was on the disk for good when the mark was put (log-writes puts
// a mark behind the flushed and FUA writes that completed before it; a write
// that completed but was not flushed yet comes later, with the flush that
// takes it).
bool HoldsAllBefore(const Log& log, const State& s, size_t mark) {
  for (size_t i = s.prefix; i < mark; ++i)
    if (IsWrite(log.entries[i]) && std::find(s.extra.begin(), s.extra.end(), i) == s.extra.end())
      return false;
  return true;
}

// The states between two marks: the state at ENDED-MARK, when given (the
// one the run left when it had ended), every flush and every FUA write (the state
// just after it; up to 2 x BUDGET of them, evenly spread), up to BUDGET/2 of the other writes
// (evenly spread), and random subsets of the writes between two flushes, which a disk with a
// volatile cache may have lost in any combination: for a cut after some
// write, all up to the last flush, the FUA writes since then (they reached
// the disk before they completed) and any choice of the others. A state
// that holds every write before ENDED-MARK gets "-ended" after its kind
// (the mark's own state is "ended").
int Plan(const char* path, const char* from_mark, const char* to_mark, long budget, long seed,
         const char* ended_mark) {
  Log log = ReadLog(path);
  size_t from = MarkIndex(log, from_mark), to = MarkIndex(log, to_mark);
  std::optional<size_t> ended;
  if (ended_mark) ended = MarkIndex(log, ended_mark);
  if (ended && (*ended < from || *ended > to))
    Fail("the mark " + std::string(ended_mark) + " is out of the range");
  std::vector<State> states;
  std::vector<size_t> flushes{from}, others;
  states.push_back({from + 1, "mark", {}});
  for (size_t i = from + 1; i < to; ++i) {
    const Entry& e = log.entries[i];
    if (e.flags & (kFlush | kFua)) {
      states.push_back({i + 1, (e.flags & kFlush) ? "flush" : "fua", {}});
      if (e.flags & kFlush) flushes.push_back(i);
    } else if (IsWrite(e)) {
      others.push_back(i);
    }
  }
  flushes.push_back(to);
  // Up to 2 x BUDGET of the flush and FUA states, evenly spread.
  size_t limit = static_cast<size_t>(std::max(1L, 2 * budget));
  if (states.size() - 1 > limit) {
    std::vector<State> kept{states[0]};
    for (size_t k = 0; k < limit; ++k) kept.push_back(states[1 + k * (states.size() - 1) / limit]);
    states = kept;
  }
  if (ended) states.push_back({*ended + 1, "ended", {}});
  size_t between = std::min<size_t>(others.size(), static_cast<size_t>(std::max(0L, budget / 2)));
  for (size_t k = 0; k < between; ++k) {
    size_t i = others[k * others.size() / between];
    states.push_back({i + 1, "write", {}});
  }
  std::mt19937_64 random(static_cast<uint64_t>(seed));
  std::vector<std::pair<size_t, size_t>> gaps;  // flush, next flush, with writes between
  for (size_t f = 0; f + 1 < flushes.size(); ++f) {
    size_t writes = 0;
    for (size_t i = flushes[f] + 1; i < flushes[f + 1]; ++i) writes += IsWrite(log.entries[i]);
    if (writes >= 2) gaps.push_back({flushes[f], flushes[f + 1]});
  }
  long subsets = gaps.empty() ? 0 : std::max(0L, budget - static_cast<long>(between));
  for (long k = 0; k < subsets; ++k) {
    auto [flush, next] = gaps[random() % gaps.size()];
    size_t cut = flush + 1 + random() % (next - flush - 1);  // the last entry that completed
    if (random() % 2) cut = next - 1;
    State s{flush + 1, "subset", {}};
    for (size_t i = flush + 1; i <= cut; ++i) {
      const Entry& e = log.entries[i];
      if (IsWrite(e) && ((e.flags & kFua) || random() % 2)) s.extra.push_back(i);
    }
    states.push_back(s);
  }
  std::stable_sort(states.begin(), states.end(),
                   [](const State& a, const State& b) { return a.prefix < b.prefix; });
  std::set<std::pair<size_t, std::vector<size_t>>> seen;
  for (State& s : states) {
    if (!seen.insert({s.prefix, s.extra}).second) continue;
    if (ended && s.kind != "ended" && HoldsAllBefore(log, s, *ended)) s.kind += "-ended";
    std::printf("%zu %s", s.prefix, s.kind.c_str());
    for (size_t i : s.extra) std::printf(" %zu", i);
    std::printf("\n");
  }
  return 0;
}

void Apply(const Log& log, int device, const Entry& e) {
  uint64_t offset = e.sector * log.block_bytes, bytes = e.count * log.block_bytes;
  if (e.flags & kDiscard) {
    uint64_t range[2] = {offset, bytes};
    if (ioctl(device, BLKZEROOUT, range) == 0) return;
    std::vector<char> zeros(1 << 20);
    for (uint64_t done = 0; done < bytes; done += zeros.size())
      WriteAt(device, zeros.data(), std::min<uint64_t>(zeros.size(), bytes - done), offset + done);
    return;
  }
  std::vector<char> data(bytes);
  ReadAt(log.fd, data.data(), bytes, e.data_offset);
  WriteAt(device, data.data(), bytes, offset);
}

void ReplayOnto(const Log& log, const std::string& device_path, size_t from, size_t to,
                const std::vector<size_t>& only) {
  int device = open(device_path.c_str(), O_WRONLY);
  if (device < 0) Fail(std::string("open ") + device_path);
  if (to > log.entries.size()) Fail("the log has fewer entries");
  if (only.empty()) {
    for (size_t i = from; i < to; ++i)
      if (IsWrite(log.entries[i])) Apply(log, device, log.entries[i]);
  } else {
    for (size_t i : only) Apply(log, device, log.entries.at(i));
  }
  if (fsync(device) != 0) Fail("flush the device");
  close(device);
}

int Replay(const char* path, const char* device_path, size_t from, size_t to,
           const std::vector<size_t>& only) {
  ReplayOnto(ReadLog(path), device_path, from, to, only);
  return 0;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) Fail("create " + path);
  WriteAt(fd, bytes.data(), bytes.size(), 0);
  close(fd);
}

std::optional<std::string> ReadFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0)
    bytes.append(buffer, static_cast<size_t>(got));
  close(fd);
  return bytes;
}

// What user U's old file holds: the sizes a board has, in turn: empty,
// small, near a 4 KiB block's end (the record then crosses into the next
// block), ending in a 1Ah end-of-file mark (small, and at a block's end), and
// large. Every line names the user, so a block of another file is noticed.
std::string OldContents(long user) {
  std::string line = "old message of user " + std::to_string(user) + ", kept as it was\r\n";
  auto text = [&](size_t bytes) {
    std::string s;
    while (s.size() < bytes) s += line;
    s.resize(bytes);
    return s;
  };
  switch (user % 8) {
    case 0:
      return "";
    case 1:
      return text(45);
    case 2:
      return text(4096 - 100);
    case 3:
      return text(4095);
    case 4:
      return text(200) + '\x1a';
    case 5:
      return text(4095) + '\x1a';
    case 6:
      return text(4096 + 17);
    default:
      return text(256 * 1024 + 5);
  }
}

int Board(const std::string& dir, const std::string& links, const std::string& copy, long users) {
  for (long u = 1; u <= users; ++u) {
    std::string name = std::to_string(u) + ".bbs";
    WriteFile(dir + "/" + name, OldContents(u));
    WriteFile(copy + "/" + name, OldContents(u));
    if (links != "-" && link((dir + "/" + name).c_str(), (links + "/" + name).c_str()) != 0)
      Fail("link " + name);
  }
  return 0;
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// Every file below DIR, by its path under it, with its bytes.
void Tree(const std::string& dir, const std::string& under,
          std::map<std::string, std::string>& files) {
  for (const std::string& n : Names(dir)) {
    std::string path = dir + "/" + n;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode))
      Tree(path, under + n + "/", files);
    else
      files[under + n] = ReadFile(path).value_or("<unreadable>");
  }
}

std::string Describe(const std::optional<std::string>& bytes) {
  if (!bytes) return "absent";
  size_t zeros = static_cast<size_t>(std::count(bytes->begin(), bytes->end(), '\0'));
  return std::to_string(bytes->size()) + " bytes" +
         (zeros ? ", " + std::to_string(zeros) + " of them zero" : "");
}

// ROOT is the mounted state: board/ holds the message files; links/, when
// there, a second name of each; outside/ what must not change; load/ the
// other program's file. Prints one line for the state, "ok" or "broken"
// with the number of broken files and what they held; status 1 if broken.
// ENDED: the state holds all that was on the disk when the run had ended,
// and each file must hold the new bytes (its old ones are broken too).
int Check(const std::string& root, long users, const std::string& old_dir,
          const std::string& new_dir, const std::string& outside, bool ended) {
  std::vector<std::string> faults;
  size_t broken_files = 0;
  std::string board = root + "/board";
  bool linked = !Names(root + "/links").empty();
  for (long u = 1; u <= users; ++u) {
    std::string name = std::to_string(u) + ".bbs";
    auto now = ReadFile(board + "/" + name);
    auto before = ReadFile(old_dir + "/" + name), after = ReadFile(new_dir + "/" + name);
    bool fine = now == after || (!ended && now == before);
    if (fine && linked && now) {
      struct stat a {
      }, b{};
      fine = stat((board + "/" + name).c_str(), &a) == 0 &&
             stat((root + "/links/" + name).c_str(), &b) == 0 && a.st_ino == b.st_ino;
      if (!fine) faults.push_back(name + ": its other name is no longer the same file");
    } else if (!fine && now == before) {
      faults.push_back(name + ": as before the run (" + Describe(now) +
                       ") after the run had ended, new " + Describe(after));
    } else if (!fine) {
      faults.push_back(name + ": " + Describe(now) + ", old " + Describe(before) + ", new " +
                       Describe(after));
    }
    broken_files += !fine;
  }
  for (const std::string& n : Names(board)) {
    size_t dot = n.find(".bbs");
    bool message = dot != std::string::npos && dot > 0 && n.find_first_not_of("0123456789") == dot;
    bool ours = message && (n.size() == dot + 4 || n.compare(dot, 13, ".bbs.quorvex-") == 0);
    if (!ours) faults.push_back("board/" + n + ": a file the run does not make");
    if (ours && n.size() == dot + 4 && std::stol(n.substr(0, dot)) > users)
      faults.push_back("board/" + n + ": a file beyond the users");
  }
  std::map<std::string, std::string> expected, found;
  Tree(outside, "", expected);
  Tree(root + "/outside", "", found);
  if (expected != found) faults.push_back("outside/: changed");
  for (const std::string& n : Names(root))
    if (n != "board" && n != "links" && n != "outside" && n != "load" && n != "lost+found")
      faults.push_back(n + ": new outside the directory");
  if (faults.empty()) {
    std::printf("ok\n");
    return 0;
  }
  std::printf("broken %zu files:", broken_files);
  for (size_t i = 0; i < faults.size() && i < 6; ++i) std::printf(" [%s]", faults[i].c_str());
  if (faults.size() > 6) std::printf(" [and %zu more]", faults.size() - 6);
  std::printf("\n");
  return 1;
}

// The writes of a second log put on top of a state: the recovery's own
// writes up to a cut during it. $CRASH_THEN is "LOG TO [INDEX...]": the
// first TO entries of LOG, then the entries INDEX on top.
struct SecondLog {
  std::string path;
  size_t to = 0;
  std::vector<size_t> extra;
};

std::optional<SecondLog> ThenLog() {
  const char* text = std::getenv("CRASH_THEN");
  if (!text || !*text) return std::nullopt;
  std::vector<std::string> words;
  std::string word;
  for (const char* p = text;; ++p) {
    if (*p == ' ' || *p == '\0') {
      if (!word.empty()) words.push_back(word);
      word.clear();
      if (*p == '\0') break;
    } else {
      word += *p;
    }
  }
  if (words.size() < 2) Fail("CRASH_THEN is LOG TO [INDEX...]");
  SecondLog then{words[0], std::stoul(words[1]), {}};
  for (size_t i = 2; i < words.size(); ++i) then.extra.push_back(std::stoul(words[i]));
  return then;
}

// The snapshot of BASE that a state is checked on: the log replayed onto
// BASE from entry FROM up to TO (BASE then holds the first TO entries),
// then the entries of EXTRA written on top, and the second log's, if any.
std::string StateDevice(const Log& log, const std::string& base, const std::string& cow,
                        size_t from, size_t to, const std::vector<size_t>& extra) {
  Phase("replay");
  if (to > from) ReplayOnto(log, base, from, to, {});
  Phase("snapshot");
  std::string device = MakeSnapshot("state", base, cow);
  if (device.empty()) Fail("no snapshot of " + base);
  Phase("the state's own writes");
  if (!extra.empty()) ReplayOnto(log, device, 0, 0, extra);
  if (auto then = ThenLog()) {
    Log second = ReadLog(then->path.c_str());
    ReplayOnto(second, device, 0, then->to, {});
    if (!then->extra.empty()) ReplayOnto(second, device, 0, 0, then->extra);
    close(second.fd);
  }
  return device;
}

// Runs $CRASH_HOOK in the mounted state (with $BOARD its directory), its
// output in the log; its status.
int RunHook(const std::string& root) {
  const char* hook = std::getenv("CRASH_HOOK");
  if (!hook || !*hook) return 0;
  setenv("BOARD", (root + "/board").c_str(), 1);
  std::fflush(stdout);
  return std::system((std::string("(") + hook + ") >&2").c_str());
}

// Under $CRASH_MOVED=1 a state is mounted with other device numbers than
// the run had: through a linear map of its own (another block device
// number), with a small tmpfs mounted first (the anonymous device numbers
// that Btrfs gives its subvolumes move on by one). Returns the device to
// mount.
const char kMovedAnchor[] = "/run/crash-moved";

bool Ended() {
  const char* ended = std::getenv("CRASH_ENDED");
  return ended && std::string(ended) == "1";
}

bool Moved() {
  const char* moved = std::getenv("CRASH_MOVED");
  return moved && std::string(moved) == "1";
}

std::string MoveDevice(const std::string& device) {
  Phase("another device number");
  mkdir(kMovedAnchor, 0755);
  if (mount("moved", kMovedAnchor, "tmpfs", 0, "size=64k") != 0) Fail("mount a tmpfs");
  std::string moved = MakeLinear("moved", device);
  if (moved.empty()) Fail("no linear map of " + device);
  return moved;
}

void UnmoveDevice() {
  if (!RemoveSnapshot("moved")) Fail("remove the linear map");
  umount2(kMovedAnchor, 0);
}

// One state, all in one: its snapshot (StateDevice), mounted at ROOT with
// the file system's own recovery, the command in $CRASH_HOOK run there, the
// check, and the snapshot gone again. Prints the check's line; status 1 for
// a broken state, 2 when the state cannot be made.
int State(const std::string& fs, const char* log_path, const std::string& base,
          const std::string& cow, const std::string& root, long users, const std::string& old_dir,
          const std::string& new_dir, const std::string& outside, size_t from, size_t to,
          const std::vector<size_t>& extra) {
  Log log = ReadLog(log_path);
  std::string device = StateDevice(log, base, cow, from, to, extra);
  bool moved = Moved();
  std::string shown = moved ? MoveDevice(device) : device;
  if (fs == "btrfs") ForgetBtrfsDevices();
  int status = 1;
  Phase("mount");
  if (mount(shown.c_str(), root.c_str(), fs.c_str(), 0, nullptr) != 0) {
    std::printf("broken 0 files: [does not mount: %s]\n", std::strerror(errno));
  } else {
    Phase("the recovery command");
    int hook_status = RunHook(root);
    Phase("check");
    if (hook_status != 0)
      std::printf("broken 0 files: [the recovery command failed, status %d]\n", hook_status);
    else
      status = Check(root, users, old_dir, new_dir, outside, Ended());
    std::fflush(stdout);
    Phase("unmount");
    if (umount2(root.c_str(), 0) != 0) Fail("unmount the state");
  }
  Phase("remove the snapshot");
  if (moved) UnmoveDevice();
  errno = 0;
  if (!RemoveSnapshot("state")) Fail("remove the snapshot");
  Phase("done");
  return status;
}

// The recovery's own writes, recorded: a state made as State makes it,
// mounted through a log-writes target that records every write on
// RECOVERY-LOG, marked "recovery" once the file system is mounted (its own
// recovery done), the command in $CRASH_HOOK run, marked "recovered",
// unmounted, marked "end". Prints how many writes the command flushed and
// how many reached the log only with the unmount's flush; status
// 1 when the state does not mount or the command fails.
int RecordRecovery(const std::string& fs, const char* log_path, const std::string& base,
                   const std::string& cow, const std::string& recovery_log, const std::string& root,
                   size_t from, size_t to, const std::vector<size_t>& extra) {
  Log log = ReadLog(log_path);
  std::string device = StateDevice(log, base, cow, from, to, extra);
  Phase("record the recovery");
  {
    int fd = open(recovery_log.c_str(), O_WRONLY);
    if (fd < 0) Fail("open " + recovery_log);
    std::vector<char> zeros(1 << 16);
    WriteAt(fd, zeros.data(), zeros.size(), 0);  // no super block of an earlier recording
    if (fsync(fd) != 0) Fail("flush " + recovery_log);
    close(fd);
  }
  std::string recording = MakeLogWrites("recording", device, recovery_log);
  if (recording.empty()) Fail("no log-writes target over " + device);
  if (fs == "btrfs") ForgetBtrfsDevices();
  int status = 1;
  Phase("mount");
  if (mount(recording.c_str(), root.c_str(), fs.c_str(), 0, nullptr) != 0) {
    std::printf("does not mount: %s\n", std::strerror(errno));
  } else {
    if (!MessageDevice("recording", "mark recovery")) Fail("mark the log");
    Phase("the recovery command");
    int hook_status = RunHook(root);
    if (!MessageDevice("recording", "mark recovered")) Fail("mark the log");
    Phase("unmount");
    if (umount2(root.c_str(), 0) != 0) Fail("unmount the state");
    if (!MessageDevice("recording", "mark end")) Fail("mark the log");
    if (hook_status != 0) {
      std::printf("the recovery command failed, status %d\n", hook_status);
    } else {
      status = 0;
    }
  }
  Phase("remove the snapshot");
  errno = 0;
  if (!RemoveSnapshot("recording") || !RemoveSnapshot("state")) Fail("remove the devices");
  if (status == 0) {
    Log recorded = ReadLog(recovery_log.c_str());
    // log-writes logs a write when a flush covers it: the command's
    // writes that it did not flush show up after "recovered".
    size_t begin = MarkIndex(recorded, "recovery"), done = MarkIndex(recorded, "recovered"),
           end = MarkIndex(recorded, "end");
    size_t flushed = 0, flushes = 0, later = 0;
    for (size_t i = begin + 1; i < end; ++i) {
      const Entry& e = recorded.entries[i];
      if (i < done) flushed += IsWrite(e), flushes += (e.flags & kFlush) != 0;
      if (i > done) later += IsWrite(e);
    }
    std::printf("%zu writes flushed by %zu flushes of its own, %zu writes flushed later\n", flushed,
                flushes, later);
  }
  Phase("done");
  return status;
}

// Appends a block to FILE and flushes it, again and again (a pause of 10 ms
// between two), until STOP is there: a board's other program keeping the
// file system's journal busy, some 50 commits a second in the emulated VM.
int FsyncLoop(const std::string& file, const std::string& stop) {
  int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd < 0) Fail("create " + file);
  std::string block(512, 'x');
  long rounds = 0;
  while (access(stop.c_str(), F_OK) != 0) {
    if (write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size()) ||
        fsync(fd) != 0)
      Fail("write and flush " + file);
    if (++rounds % 256 == 0 && ftruncate(fd, 0) != 0) Fail("cut " + file);
    usleep(10 * 1000);
  }
  close(fd);
  std::printf("%ld flushes\n", rounds);
  return 0;
}

int Usage() {
  std::fprintf(
      stderr,
      "usage: crash_replay list LOG | plan LOG FROM-MARK TO-MARK BUDGET SEED [ENDED-MARK] |\n"
      "       replay LOG DEVICE FROM TO [INDEX...] | board DIR LINKS|- COPY USERS |\n"
      "       check ROOT USERS OLD NEW OUTSIDE | fsync-loop FILE STOP |\n"
      "       state FS LOG BASE COW ROOT USERS OLD NEW OUTSIDE FROM TO [INDEX...] |\n"
      "       record-recovery FS LOG BASE COW RECOVERY-LOG ROOT FROM TO [INDEX...]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> a(argv + 1, argv + argc);
  if (a.empty()) return Usage();
  const std::string& verb = a[0];
  if (verb == "list" && a.size() == 2) return List(argv[2]);
  if (verb == "plan" && (a.size() == 6 || a.size() == 7))
    return Plan(argv[2], argv[3], argv[4], std::stol(a[4]), std::stol(a[5]),
                a.size() == 7 ? argv[7] : nullptr);
  if (verb == "replay" && a.size() >= 5) {
    std::vector<size_t> only;
    for (size_t i = 5; i < a.size(); ++i) only.push_back(std::stoul(a[i]));
    return Replay(argv[2], argv[3], std::stoul(a[3]), std::stoul(a[4]), only);
  }
  if (verb == "board" && a.size() == 5) return Board(a[1], a[2], a[3], std::stol(a[4]));
  if (verb == "check" && a.size() == 6)
    return Check(a[1], std::stol(a[2]), a[3], a[4], a[5], Ended());
  if (verb == "fsync-loop" && a.size() == 3) return FsyncLoop(a[1], a[2]);
  if (verb == "state" && a.size() >= 12) {
    std::vector<size_t> extra;
    for (size_t i = 12; i < a.size(); ++i) extra.push_back(std::stoul(a[i]));
    return State(a[1], argv[3], a[3], a[4], a[5], std::stol(a[6]), a[7], a[8], a[9],
                 std::stoul(a[10]), std::stoul(a[11]), extra);
  }
  if (verb == "record-recovery" && a.size() >= 9) {
    std::vector<size_t> extra;
    for (size_t i = 9; i < a.size(); ++i) extra.push_back(std::stoul(a[i]));
    return RecordRecovery(a[1], argv[3], a[3], a[4], a[5], a[6], std::stoul(a[7]), std::stoul(a[8]),
                          extra);
  }
  return Usage();
}
