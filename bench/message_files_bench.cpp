// Benchmark: F4 with the largest number of users and a 15-line message, the
// real binary (in batch mode, or on the terminal host in a pseudo-terminal)
// against baseline loops of only the system calls the same guarantees need
// (message_files_baseline): the loop making the program's flushes ("same
// calls") and the raw loop without any flush. Three cases: new files,
// appending over an end-of-file mark, over-writing old files; each in a
// RAM-backed directory and on a disk. The runs go side by side,
// interleaved, repeatedly, each going first in turn.
//
//   message_files_bench QUORVEX BASELINE [USERS [REPEATS [RAM_DIR [DISK_DIR [CASE]]]]]
//                       [--screen] [--flush WAY] [--group N] [--no-ram] [--median]
//
// CASE, a part of a case's name ("append"), runs only the cases it names;
// DISK_DIR "-" keeps the default. The runs use a folder quorvex-bench inside
// RAM_DIR and DISK_DIR, made and removed again.
// DISK_DIR defaults to an ext4 image on a loop device when run as root (it
// is made, mounted and removed again), else /var/tmp/quorvex-bench, whose
// file system is named in the output. --screen: the program on the
// terminal host, F1 to F4 typed, instead of batch mode. --flush: the
// same-calls loop's flushes (message_files_baseline's FLUSH: "files", the
// writer's flush of its own files, by default; "syncfs" for a writer that
// flushes whole file systems); --group: its files per group (512, as the
// program makes them where the limit of open files allows).
// --no-ram: the disk only. --median: a second row for each case with the
// medians of the runs beside the best (the first row).
//
// Batch mode: the program's CPU time is its whole run's; its wall time is
// from its start until the last file holds its full record ("last file"),
// and until it ends ("run", with the last flush). On the terminal host the
// CPU time for F4 is its whole run minus that of an identical run with 0
// users (title screen, F1, the 15 lines at F2, F3, F4, F10 and the exit
// wipe); the "window" figure is the CPU the program used from the F4
// keystroke until its last file was whole, read from /proc/PID/schedstat
// (the final flush comes after it); its wall time is from the F4 keystroke
// until the last file holds its full record. A baseline's wall time is its
// run without its last flush; "flush" is how long that took.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_message.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr off_t kNewRecord = 172 + 76 * 15;
constexpr off_t kAppendRecord = 251 + 76 * 15;

enum class Case { New, Append, OverWrite };

struct CaseSpec {
  Case which;
  const char* label;
  const char* answer;    // at F1
  const char* baseline;  // the baseline's mode
  bool old_files;
};

const CaseSpec kCases[] = {
    {Case::New, "new files", "O", "new", false},
    {Case::Append, "append over 1Ah", "A", "append", true},
    {Case::OverWrite, "over-write old files", "O", "overwrite", true},
};

struct Measure {
  double cpu_s = 0;
  double window_cpu_s = 0;  // the program's CPU from the F4 key to its last file
  double wall_s = 0;
  double run_wall_s = 0;  // batch mode: until the program ended
  double sync_s = 0;      // the baseline's flush
  long peak_kb = 0;
  int status = -1;
};

double Seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }
double Since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// Reads and drops what the program draws, for `ms` milliseconds.
void Drain(int master, int ms) {
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  char buffer[65536];
  for (;;) {
    int left =
        int(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
    if (left < 0) return;
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, left) <= 0) continue;
    if (read(master, buffer, sizeof buffer) <= 0) return;
  }
}

void Send(int master, const std::string& keys) {
  if (write(master, keys.data(), keys.size()) != ssize_t(keys.size())) std::perror("write");
}

// The CPU time a process has used so far, to the nanosecond.
double CpuSoFar(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  double ns = 0;
  in >> ns;
  return ns / 1e9;
}

off_t SizeOf(const fs::path& file) {
  struct stat st {};
  return stat(file.c_str(), &st) == 0 ? st.st_size : -1;
}

Measure Finish(pid_t pid, int master, Measure m) {
  rusage usage{};
  int status = 0;
  auto deadline = Clock::now() + std::chrono::seconds(60);
  for (;;) {
    pid_t r = wait4(pid, &status, WNOHANG, &usage);
    if (r == pid) break;
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      wait4(pid, &status, 0, &usage);
      break;
    }
    Drain(master, 5);
  }
  close(master);
  m.cpu_s = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  m.peak_kb = usage.ru_maxrss;
  m.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return m;
}

// Title screen, F1 and its answer, F2 with the 15 lines and y, F3 with the
// number, F4, and F10 once the last file is whole.
Measure RunProgram(const std::string& binary, const fs::path& dir, const CaseSpec& k, int users,
                   off_t last_size) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    setenv("TERM", "xterm-256color", 1);
    execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  Measure m;
  Drain(master, 800);
  Send(master, " ");  // past the title screen
  Drain(master, 500);
  Send(master, "\x1bOP");  // F1
  Drain(master, 300);
  Send(master, std::string(k.answer) + "\r");
  Drain(master, 300);
  Send(master, " ");
  Drain(master, 300);
  Send(master, "\x1bOQ");  // F2
  Drain(master, 300);
  for (const std::string& line : BenchTypedLines()) {
    Send(master, line + "\r");
    Drain(master, 60);
  }
  Drain(master, 200);
  Send(master, "y\r");
  Drain(master, 300);
  Send(master, "\x1bOR");  // F3
  Drain(master, 300);
  Send(master, std::to_string(users) + "\r");
  Drain(master, 300);
  auto start = Clock::now();
  double cpu_before = CpuSoFar(pid);
  Send(master, "\x1bOS");  // F4
  fs::path last = dir / (std::to_string(users) + ".bbs");
  if (users > 0) {
    while (SizeOf(last) != last_size && Since(start) < 300) Drain(master, 1);
    m.wall_s = Since(start);
    m.window_cpu_s = CpuSoFar(pid) - cpu_before;
    Drain(master, 50);
  } else {
    Drain(master, 300);
  }
  Send(master, "\x1b[21~");  // F10
  return Finish(pid, master, m);
}

// The options beside the positional arguments.
struct Options {
  bool screen = false;          // the program on the terminal host, not in batch mode
  std::string flush = "files";  // the same-calls loop's flushes
  int group = 512;              // its files per group
  bool ram = true;
  bool median = false;  // a second row of each case with the runs' medians
};

// The program in batch mode, with the message in `message`.
Measure RunBatch(const std::string& binary, const fs::path& dir, const CaseSpec& k, int users,
                 off_t last_size, const fs::path& message) {
  auto start = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    std::string n = std::to_string(users);
    const char* mode = k.which == Case::Append ? "--append" : "--over-write";
    execl(binary.c_str(), binary.c_str(), "-C", dir.c_str(), "--users", n.c_str(), mode,
          "--message", message.c_str(), "-q", static_cast<char*>(nullptr));
    _exit(127);
  }
  Measure m;
  fs::path last = dir / (std::to_string(users) + ".bbs");
  rusage usage{};
  int status = 0;
  bool ended = false;
  while (SizeOf(last) != last_size && Since(start) < 300) {
    if (wait4(pid, &status, WNOHANG, &usage) == pid) {
      ended = true;
      break;
    }
    poll(nullptr, 0, 1);
  }
  m.wall_s = Since(start);
  if (!ended) wait4(pid, &status, 0, &usage);
  m.run_wall_s = Since(start);
  m.cpu_s = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  m.window_cpu_s = m.cpu_s;
  m.peak_kb = usage.ru_maxrss;
  m.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return m;
}

Measure RunBaseline(const std::string& binary, const fs::path& dir, const CaseSpec& k, int users,
                    const std::string& flush, int group) {
  int out[2];
  if (pipe(out) != 0) return {};
  auto start = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    dup2(out[1], STDOUT_FILENO);
    std::string n = std::to_string(users), g = std::to_string(group);
    execl(binary.c_str(), binary.c_str(), n.c_str(), k.baseline, g.c_str(), flush.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  char text[64] = {};
  ssize_t got = read(out[0], text, sizeof text - 1);
  close(out[0]);
  rusage usage{};
  int status = 0;
  wait4(pid, &status, 0, &usage);
  Measure m;
  m.sync_s = got > 0 ? std::atof(text) : 0;
  m.run_wall_s = Since(start);
  m.wall_s = m.run_wall_s - m.sync_s;  // as the program's: until the last file is whole
  m.cpu_s = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  m.peak_kb = usage.ru_maxrss;
  m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return m;
}

std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The best of the runs: other work on the machine only ever adds time.
double Best(const std::vector<double>& v) {
  return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

// The middle of the runs (the mean of the two middle ones for an even count).
double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t half = v.size() / 2;
  return v.size() % 2 ? v[half] : (v[half - 1] + v[half]) / 2;
}

// A fresh directory, with the old files of the case.
fs::path FreshDir(const fs::path& base, const std::string& name, const CaseSpec& k, int users) {
  fs::path d = base / name;
  fs::remove_all(d);
  fs::create_directories(d);
  if (k.old_files) {
    const std::string old = BenchOldContents();
    for (int n = 1; n <= users; ++n)
      std::ofstream(d / (std::to_string(n) + ".bbs"), std::ios::binary) << old;
  }
  int fd = open(d.c_str(), O_RDONLY);  // the old files on disk before the clock runs
  if (fd >= 0) {
    syncfs(fd);
    close(fd);
  }
  return d;
}

std::string FileSystemOf(const fs::path& dir) {
  struct statfs st {};
  if (statfs(dir.c_str(), &st) != 0) return "?";
  switch (st.f_type) {
    case 0xEF53:
      return "ext4";
    case 0x01021994:
      return "tmpfs";
    case 0x9123683E:
      return "btrfs";
    case 0x58465342:
      return "xfs";
    case 0x794C7630:
      return "overlayfs";
    default:
      return "other";
  }
}

// One case in one place: repeats of the program (and its control run on
// the terminal host), the same-calls loop and the raw loop, interleaved.
bool Row(const std::string& place, const fs::path& base, const CaseSpec& k,
         const std::string& program, const std::string& baseline, int users, int repeats,
         const Options& o) {
  std::vector<double> program_cpu, window_cpu, program_wall, program_run, same_cpu, same_wall,
      raw_wall, sync;
  long program_peak = 0, baseline_peak = 0;
  bool ok = true;
  const off_t old_size = off_t(BenchOldContents().size());
  const off_t last_size = k.which == Case::Append ? old_size - 1 + kAppendRecord : kNewRecord;
  const fs::path message = base / "message.txt";
  {
    std::ofstream text(message, std::ios::binary);
    for (const std::string& line : BenchTypedLines()) text << line << "\n";
  }
  for (int r = 0; r < repeats; ++r) {
    Measure c;
    if (o.screen) {
      fs::path control_dir = FreshDir(base, "control", k, 0);
      c = RunProgram(program, control_dir, k, 0, 0);
      fs::remove_all(control_dir);
    } else {
      c.status = 0;
    }
    // Each side goes first in turn: on a journalling file system the side
    // that runs right after the last repeat's files were removed and the
    // fresh ones made pays for more of the journal's work.
    fs::path program_dir, same_dir, raw_dir;
    Measure p, b, w;
    auto program_side = [&] {
      program_dir = FreshDir(base, "program", k, users);
      p = o.screen ? RunProgram(program, program_dir, k, users, last_size)
                   : RunBatch(program, program_dir, k, users, last_size, message);
    };
    auto same_side = [&] {
      same_dir = FreshDir(base, "baseline", k, users);
      b = RunBaseline(baseline, same_dir, k, users, o.flush, o.group);
    };
    auto raw_side = [&] {
      raw_dir = FreshDir(base, "raw", k, users);
      w = RunBaseline(baseline, raw_dir, k, users, "none", o.group);
      fs::remove_all(raw_dir);
    };
    const std::function<void()> sides[] = {program_side, same_side, raw_side};
    for (int i = 0; i < 3; ++i) sides[(r + i) % 3]();
    size_t files = size_t(std::distance(fs::directory_iterator(program_dir), {}));
    bool same = files == size_t(users);
    for (int n : {1, users / 2, users}) {
      std::string name = std::to_string(std::max(n, 1)) + ".bbs";
      same = same && Bytes(program_dir / name) == Bytes(same_dir / name) &&
             SizeOf(program_dir / name) == last_size;
    }
    if (c.status != 0 || p.status != 0 || b.status != 0 || w.status != 0 || !same) {
      std::printf("%s %s run %d: statuses %d %d %d %d, %zu files, bytes %s\n", place.c_str(),
                  k.label, r, c.status, p.status, b.status, w.status, files,
                  same ? "same" : "DIFFER");
      ok = false;
    }
    program_cpu.push_back(p.cpu_s - c.cpu_s);
    window_cpu.push_back(p.window_cpu_s);
    program_wall.push_back(p.wall_s);
    program_run.push_back(p.run_wall_s);
    same_cpu.push_back(b.cpu_s);
    same_wall.push_back(b.wall_s);
    raw_wall.push_back(w.run_wall_s);
    sync.push_back(b.sync_s);
    program_peak = std::max(program_peak, p.peak_kb);
    baseline_peak = std::max(baseline_peak, b.peak_kb);
    fs::remove_all(program_dir);
    fs::remove_all(same_dir);
  }
  fs::remove(message);
  auto ratio = [](double a, double b) { return b > 0 ? a / b : 0; };
  auto print = [&](const char* label, double (*of)(std::vector<double>)) {
    double pc = of(program_cpu), bc = of(same_cpu), wc = of(window_cpu);
    double pw = of(program_wall), bw = of(same_wall), rw = of(raw_wall);
    double run = of(program_run);
    std::printf(
        "| %-20s | %-5s | %7.3f s | %7.3f s | %7.3f s | %5.2fx | %5.2fx | %7.3f s | %7.3f s "
        "| %7.3f s | %7.3f s | %5.2fx | %5.2fx | %6.3f s | %ld / %ld KiB |\n",
        label, place.c_str(), pc, wc, bc, ratio(pc, bc), ratio(wc, bc), pw, run, bw, rw,
        ratio(pw, rw), ratio(run, rw), of(sync), program_peak, baseline_peak);
  };
  print(k.label, [](std::vector<double> v) { return Best(v); });
  if (o.median) print((std::string(k.label) + " (median)").c_str(), Median);
  std::fflush(stdout);
  return ok;
}

// An ext4 file system of its own on a loop device, so that its flush
// measures only what the run wrote. Needs root; empty when it cannot be had.
struct Ext4Image {
  fs::path dir;
  fs::path image;
  bool mounted = false;
  explicit Ext4Image(const fs::path& base) {
    if (geteuid() != 0) return;
    fs::create_directories(base);
    image = base / "ext4.img";
    dir = base / "ext4";
    fs::create_directories(dir);
    std::string make = "truncate -s 2G '" + image.string() + "' && mkfs.ext4 -q -F '" +
                       image.string() + "' && mount -o loop '" + image.string() + "' '" +
                       dir.string() + "'";
    mounted = std::system(make.c_str()) == 0;
  }
  ~Ext4Image() {
    // Just after the last run the file system can still be busy for a
    // moment (its last writer being reaped); then it goes once it is free.
    if (mounted) {
      for (int tries = 1; umount(dir.c_str()) != 0; ++tries) {
        if (errno != EBUSY || tries == 50) {
          umount2(dir.c_str(), MNT_DETACH);
          break;
        }
        poll(nullptr, 0, 100);
      }
    }
    std::error_code ignored;
    if (!image.empty()) fs::remove(image, ignored);
    if (!dir.empty()) fs::remove_all(dir, ignored);
  }
};

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--screen") {
      o.screen = true;
    } else if (a == "--no-ram") {
      o.ram = false;
    } else if (a == "--median") {
      o.median = true;
    } else if (a == "--flush" && i + 1 < argc) {
      o.flush = argv[++i];
    } else if (a == "--group" && i + 1 < argc) {
      o.group = std::atoi(argv[++i]);
    } else {
      args.push_back(a);
    }
  }
  if (args.size() < 2) {
    std::fprintf(stderr,
                 "usage: %s QUORVEX BASELINE [USERS [REPEATS [RAM_DIR [DISK_DIR [CASE]]]]] "
                 "[--screen] [--flush WAY] [--group N] [--no-ram] [--median]\n",
                 argv[0]);
    return 2;
  }
  auto arg = [&](size_t i) { return i < args.size() ? args[i] : std::string(); };
  std::string program = fs::absolute(args[0]).string();
  std::string baseline = fs::absolute(args[1]).string();
  int users = args.size() > 2 ? std::atoi(args[2].c_str()) : 32767;
  int repeats = args.size() > 3 ? std::atoi(args[3].c_str()) : 3;
  // The runs work in a folder of their own inside the directories named,
  // which is removed at the end; what else those directories hold stays.
  fs::path ram = (args.size() > 4 ? fs::path(args[4]) : fs::path("/dev/shm")) / "quorvex-bench";
  fs::path disk_base = fs::path("/var/tmp") / "quorvex-bench";
  std::unique_ptr<Ext4Image> image;
  fs::path disk;
  std::string only = arg(6);
  const bool own_disk = args.size() > 5 && args[5] != "-";
  if (own_disk) {
    disk = fs::path(args[5]) / "quorvex-bench";
  } else {
    image = std::make_unique<Ext4Image>(disk_base);
    disk = image->mounted ? image->dir : disk_base;
    if (!image->mounted)
      std::printf("(no ext4 image of its own: %s; the disk runs use %s)\n",
                  geteuid() != 0 ? "not root" : "mkfs.ext4 or the loop mount failed", disk.c_str());
  }
  if (o.ram) fs::create_directories(ram);
  fs::create_directories(disk);
  std::printf(
      "F4 with %d users and a 15-line message (%s), best of %d runs; ram: %s (%s), disk: %s "
      "(%s%s); same calls: %s, groups of %d\n\n",
      users, o.screen ? "terminal host" : "batch mode", repeats, o.ram ? ram.c_str() : "-",
      o.ram ? FileSystemOf(ram).c_str() : "-", disk.c_str(), FileSystemOf(disk).c_str(),
      image && image->mounted ? ", a loop device" : "", o.flush.c_str(), o.group);
  std::printf(
      "| case                 | where | CPU       | window    | same calls | ratio  "
      "| window | last file | run       | same calls | raw loop  | ratio  | run    "
      "| flush    | peak memory |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
  bool ok = true;
  for (const CaseSpec& k : kCases) {
    if (std::string(k.label).find(only) == std::string::npos) continue;
    if (o.ram) ok = Row("ram", ram, k, program, baseline, users, repeats, o) && ok;
    ok = Row("disk", disk, k, program, baseline, users, repeats, o) && ok;
  }
  if (o.ram) fs::remove_all(ram);
  if (!image || !image->mounted) fs::remove_all(disk);
  image.reset();  // unmounted and removed; then the folder it was in
  std::error_code ignored;
  if (!own_disk) fs::remove(disk_base, ignored);
  return ok ? 0 : 1;
}
