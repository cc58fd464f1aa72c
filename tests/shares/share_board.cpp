// The share test's board and its check, inside the virtual machine: makes a
// board's old message files, is the board that appends lines to them or
// replaces them under a lock while a batch run writes (or only watches that
// every name is there), and checks a directory afterwards against the old
// files, the run's record and the board's log.
//
//   share_board old DIR USERS
//   share_board run DIR USERS append|replace|watch flock|fcntl|none TAG STOP-FILE LOG
//   share_board check DIR USERS append|over-write RECORD-FILE LOG|- [RUNS]
//
// The board goes round the files 1.bbs to USERS.bbs until STOP-FILE is
// there (or 60 s have passed). For each it opens the name (never creating
// it: a name that is not there is counted), takes the lock and checks, by
// opening the name once more, that the file it holds is still the one the
// name refers to (close-to-open consistency revalidates the name on a
// share, where stat may answer from a cache); if not it starts again. Then
// it appends one line, "board TAG SEQ N.bbs" and CR LF, in one write with
// O_APPEND, or writes the file's bytes and the line into N.bbs.board-TAG
// and renames that over the name while it holds the lock. Each line it has
// written goes into LOG as "N SEQ INODE" (the inode it went into); its last
// line is "# lines W missing M errors E", M the times a name was not there.
//
// The check reads each N.bbs in DIR (the server's own view) and prints one
// line, "ok" or what broke, and ends with status 1 if something did:
// - append: the file is its old bytes, then exactly RUNS whole records (the
//   batch runs made one after another; default 1) and the board's lines in
//   any order, each line the log lists for the file
//   there exactly once and no other;
// - over-write: the file begins with the record, then board lines, each one
//   the log lists, and every line the log lists for the file's inode now is
//   there (the lines a board wrote into the old file went with it);
// - no other name in DIR (no .nfs file left behind, no temporary file).
// RECORD-FILE holds the record as the run writes it; a digit in it stands
// for any digit (the date may differ).
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "share_board: %s%s%s\n", what.c_str(), errno ? ": " : "",
               errno ? std::strerror(errno) : "");
  std::exit(2);
}

std::optional<std::string> ReadFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, size_t(got));
  close(fd);
  return bytes;
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// What user U's old file holds: empty, small, near a 4 KiB block's end, past
// it. Every line names the user, so a block of another file is noticed.
std::string OldContents(long user) {
  std::string line = "old message of user " + std::to_string(user) + ", kept as it was\r\n";
  size_t sizes[] = {0, 45, 4096 - 100, 4096 + 17};
  std::string s;
  while (s.size() < sizes[user % 4]) s += line;
  s.resize(sizes[user % 4]);
  return s;
}

std::string Name(long user) { return std::to_string(user) + ".bbs"; }

int MakeOld(const std::string& dir, long users) {
  for (long u = 1; u <= users; ++u) {
    std::string path = dir + "/" + Name(u);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || !WriteAll(fd, OldContents(u)) || fsync(fd) != 0) Fail("write " + path);
    close(fd);
  }
  return 0;
}

bool Lock(int fd, const std::string& kind, bool take) {
  if (kind == "flock") {
    while (flock(fd, take ? LOCK_EX : LOCK_UN) != 0)
      if (errno != EINTR) return false;
    return true;
  }
  if (kind == "fcntl") {
    struct flock l {};
    l.l_type = take ? F_WRLCK : F_UNLCK;
    l.l_whence = SEEK_SET;
    while (fcntl(fd, F_SETLKW, &l) != 0)
      if (errno != EINTR) return false;
  }
  return true;
}

struct Board {
  std::string dir, mode, lock, tag;
  long seq = 0, missing = 0, errors = 0;
  FILE* log = nullptr;
};

// One line into (or, watching, one look at) file U. False when the name
// was not the file the board held, to be tried again.
bool BoardStep(Board& b, long u) {
  std::string path = b.dir + "/" + Name(u);
  int fd = open(path.c_str(), b.mode == "watch" ? O_RDONLY : O_RDWR | O_APPEND);
  if (fd < 0) {
    if (errno == ENOENT)
      ++b.missing;
    else
      ++b.errors;
    return true;
  }
  if (b.mode == "watch") {
    close(fd);
    return true;
  }
  bool done = false;
  if (Lock(fd, b.lock, true)) {
    struct stat held {
    }, named{};
    int again = open(path.c_str(), O_RDONLY);
    bool same = again >= 0 && fstat(fd, &held) == 0 && fstat(again, &named) == 0 &&
                held.st_dev == named.st_dev && held.st_ino == named.st_ino;
    // Kept open until the lock is let go: closing any descriptor of the file
    // would let the process's fcntl lock go with it.
    auto let_go = [&] {
      Lock(fd, b.lock, false);
      if (again >= 0) close(again);
      close(fd);
    };
    if (!same) {
      let_go();
      return false;
    }
    long seq = ++b.seq;
    std::string line = "board " + b.tag + " " + std::to_string(seq) + " " + Name(u) + "\r\n";
    ino_t ino = held.st_ino;
    if (b.mode == "append") {
      done = WriteAll(fd, line);
    } else {
      std::string temp = path + ".board-" + b.tag, bytes;
      char buffer[65536];
      ssize_t got;
      bool read_ok = lseek(fd, 0, SEEK_SET) == 0;
      while (read_ok && (got = read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, size_t(got));
      int out = read_ok ? open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644) : -1;
      struct stat made {};
      done = out >= 0 && WriteAll(out, bytes + line) && fstat(out, &made) == 0;
      if (out >= 0) done = close(out) == 0 && done;
      done = done && rename(temp.c_str(), path.c_str()) == 0;
      if (!done && out >= 0) unlink(temp.c_str());
      ino = made.st_ino;
    }
    if (done)
      std::fprintf(b.log, "%ld %ld %llu\n", u, seq, static_cast<unsigned long long>(ino));
    else
      ++b.errors;
    let_go();
    return true;
  }
  ++b.errors;
  close(fd);
  return true;
}

int RunBoard(Board b, long users, const std::string& stop, const std::string& log_path) {
  b.log = std::fopen(log_path.c_str(), "w");
  if (!b.log) Fail("open " + log_path);
  std::fprintf(b.log, "# started\n");
  std::fflush(b.log);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (long u = 1; access(stop.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < until;
       u = u % users + 1) {
    for (int tries = 0; tries < 20 && !BoardStep(b, u); ++tries) {
    }
  }
  std::fprintf(b.log, "# lines %ld missing %ld errors %ld\n", b.seq, b.missing, b.errors);
  return std::fclose(b.log) == 0 ? 0 : 2;
}

// The record's bytes at AT, a digit of the record matching any digit.
bool RecordAt(const std::string& bytes, size_t at, const std::string& record) {
  if (bytes.size() - at < record.size()) return false;
  for (size_t i = 0; i < record.size(); ++i) {
    char r = record[i], c = bytes[at + i];
    bool digit = r >= '0' && r <= '9';
    if (digit ? !(c >= '0' && c <= '9') : c != r) return false;
  }
  return true;
}

struct Logged {
  std::map<long, std::map<long, unsigned long long>> lines;  // file, seq: inode
};

Logged ReadLog(const std::string& path) {
  Logged logged;
  if (path == "-") return logged;
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) Fail("open " + path);
  long u, seq;
  unsigned long long ino;
  char line[256];
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "%ld %ld %llu", &u, &seq, &ino) == 3) logged.lines[u][seq] = ino;
  std::fclose(f);
  return logged;
}

struct Tally {
  long records_wrong = 0, lines_lost = 0, lines_logged = 0, lines_strange = 0;
  std::vector<std::string> faults;
};

// The board lines and one record in BYTES from AT on; the sequence numbers
// of the lines go into SEEN. False, with a reason, if something else is
// there (a torn record or line, a second record, bytes of no one).
bool Parse(const std::string& bytes, size_t at, const std::string& record, int wanted,
           bool record_first, long u, std::map<long, int>& seen, std::string& why) {
  int records = 0;
  std::string prefix = "board ";
  while (at < bytes.size()) {
    if ((records == 0 || !record_first) && RecordAt(bytes, at, record)) {
      ++records;
      at += record.size();
      continue;
    }
    if (record_first && records == 0) break;
    size_t end = bytes.find("\r\n", at);
    long seq = 0;
    char name[32] = {};
    char tag[32] = {};
    std::string line = end == std::string::npos ? "" : bytes.substr(at, end - at);
    if (line.compare(0, prefix.size(), prefix) != 0 ||
        std::sscanf(line.c_str(), "board %31s %ld %31s", tag, &seq, name) != 3 || name != Name(u)) {
      why = "bytes of no one at " + std::to_string(at);
      return false;
    }
    ++seen[seq];
    at = end + 2;
  }
  if (records != wanted) {
    why = records == 0 ? "no whole record" : std::to_string(records) + " records";
    return false;
  }
  return true;
}

void CheckFile(const std::string& dir, long u, bool append, int runs, const std::string& record,
               const Logged& logged, Tally& t) {
  std::string path = dir + "/" + Name(u);
  auto bytes = ReadFile(path);
  struct stat st {};
  auto mine = logged.lines.find(u);
  size_t count = mine == logged.lines.end() ? 0 : mine->second.size();
  t.lines_logged += long(count);
  if (!bytes || stat(path.c_str(), &st) != 0) {
    ++t.records_wrong;
    t.lines_lost += long(count);
    t.faults.push_back(Name(u) + " missing");
    return;
  }
  std::string old = OldContents(u), why;
  std::map<long, int> seen;
  bool whole = append ? bytes->compare(0, old.size(), old) == 0 &&
                            Parse(*bytes, old.size(), record, runs, false, u, seen, why)
                      : Parse(*bytes, 0, record, 1, true, u, seen, why);
  if (append && why.empty() && !whole) why = "old bytes changed";
  if (!whole) {
    ++t.records_wrong;
    t.faults.push_back(Name(u) + ": " + why);
  }
  for (auto [seq, n] : seen) {
    bool known = mine != logged.lines.end() && mine->second.count(seq);
    if (!known || n != 1) {
      ++t.lines_strange;
      t.faults.push_back(Name(u) + ": board line " + std::to_string(seq) +
                         (known ? " there " + std::to_string(n) + " times" : " not logged"));
    }
  }
  if (mine == logged.lines.end()) return;
  for (auto [seq, ino] : mine->second) {
    bool wanted = append || ino == st.st_ino;
    if (wanted && !seen.count(seq)) ++t.lines_lost;
  }
}

int Check(const std::string& dir, long users, const std::string& mode,
          const std::string& record_file, const std::string& log_path, int runs) {
  auto record = ReadFile(record_file);
  if (!record || record->empty()) Fail("read " + record_file);
  Logged logged = ReadLog(log_path);
  Tally t;
  for (long u = 1; u <= users; ++u) CheckFile(dir, u, mode == "append", runs, *record, logged, t);
  std::set<std::string> names;
  for (long u = 1; u <= users; ++u) names.insert(Name(u));
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != ".." && !names.count(n)) t.faults.push_back(n + " left behind");
    }
    closedir(d);
  }
  if (t.faults.empty()) {
    std::printf("ok (%ld board lines)\n", t.lines_logged);
    return 0;
  }
  std::string text;
  if (t.records_wrong)
    text += std::to_string(t.records_wrong) + " of " + std::to_string(users) +
            " records missing or torn; ";
  if (t.lines_lost)
    text += std::to_string(t.lines_lost) + " of " + std::to_string(t.lines_logged) +
            " board lines lost; ";
  if (t.lines_strange)
    text += std::to_string(t.lines_strange) + " board lines doubled or unknown; ";
  text += "first: " + t.faults.front();
  std::printf("%s\n", text.c_str());
  for (const std::string& f : t.faults) std::fprintf(stderr, "%s\n", f.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> a(argv + 1, argv + argc);
  if (a.size() == 3 && a[0] == "old") return MakeOld(a[1], std::atol(a[2].c_str()));
  if (a.size() == 8 && a[0] == "run")
    return RunBoard(Board{a[1], a[3], a[4], a[5]}, std::atol(a[2].c_str()), a[6], a[7]);
  if ((a.size() == 6 || a.size() == 7) && a[0] == "check")
    return Check(a[1], std::atol(a[2].c_str()), a[3], a[4], a[5],
                 a.size() == 7 ? std::atoi(a[6].c_str()) : 1);
  std::fprintf(
      stderr,
      "usage: share_board old DIR USERS\n"
      "       share_board run DIR USERS append|replace|watch flock|fcntl|none TAG STOP LOG\n"
      "       share_board check DIR USERS append|over-write RECORD-FILE LOG|- [RUNS]\n");
  return 2;
}
