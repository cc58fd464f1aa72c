// Benchmark: F4 with the largest number of users, the real binary on the
// terminal host in a pseudo-terminal, against a baseline that writes the same
// bytes with plain system calls. Both run side by side, repeatedly, in a
// RAM-backed directory and in a directory on disk.
//
//   message_files_bench QUORVEX BASELINE [USERS [REPEATS [RAM_DIR [DISK_DIR]]]]
//
// The program's CPU time for F4 is its whole run minus that of an identical
// run with 0 users (title screen, F3, F4, F10 and the exit wipe). Its wall
// time is from the F4 keystroke until the last file holds its full record.
// The ratios are given against the plain baseline and against one that also
// opens each file for reading first, as F4's existence probe does.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr off_t kRecordBytes = 172;  // a new-form record with an empty message

struct Measure {
  double cpu_s = 0;
  double wall_s = 0;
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
    int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
    if (left < 0) return;
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, left) <= 0) continue;
    if (read(master, buffer, sizeof buffer) <= 0) return;
  }
}

void Send(int master, const std::string& keys) {
  if (write(master, keys.data(), keys.size()) != ssize_t(keys.size())) std::perror("write");
}

bool Complete(const fs::path& file) {
  struct stat st {};
  return stat(file.c_str(), &st) == 0 && st.st_size >= kRecordBytes;
}

Measure Finish(pid_t pid, int master, Measure m) {
  rusage usage{};
  int status = 0;
  auto deadline = Clock::now() + std::chrono::seconds(30);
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

// Title screen, F3 with the number, F4, and F10 once the files are there.
Measure RunProgram(const std::string& binary, const fs::path& dir, int users) {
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
  Send(master, "\x1bOR");  // F3
  Drain(master, 300);
  Send(master, std::to_string(users) + "\r");
  Drain(master, 300);
  auto start = Clock::now();
  Send(master, "\x1bOS");  // F4
  fs::path last = dir / (std::to_string(users) + ".bbs");
  if (users > 0) {
    while (!Complete(last) && Since(start) < 300) Drain(master, 1);
    m.wall_s = Since(start);
    Drain(master, 50);
  } else {
    Drain(master, 300);
  }
  Send(master, "\x1b[21~");  // F10
  return Finish(pid, master, m);
}

Measure RunBaseline(const std::string& binary, const fs::path& dir, int users, bool probe) {
  auto start = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    std::string n = std::to_string(users);
    execl(binary.c_str(), binary.c_str(), n.c_str(), probe ? "probe" : "plain",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  rusage usage{};
  int status = 0;
  wait4(pid, &status, 0, &usage);
  Measure m;
  m.wall_s = Since(start);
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

fs::path FreshDir(const fs::path& base, const std::string& name) {
  fs::path d = base / name;
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

// One location: repeats of (control, program, baseline), interleaved.
bool Location(const std::string& label, const fs::path& base, const std::string& program,
              const std::string& baseline, int users, int repeats) {
  std::vector<double> control_cpu, program_cpu, program_wall, baseline_cpu, baseline_wall;
  std::vector<double> probing_cpu, probing_wall;
  long program_peak = 0, baseline_peak = 0;
  bool ok = true;
  for (int r = 0; r < repeats; ++r) {
    fs::path control_dir = FreshDir(base, "control");
    Measure c = RunProgram(program, control_dir, 0);
    fs::path program_dir = FreshDir(base, "program");
    Measure p = RunProgram(program, program_dir, users);
    fs::path baseline_dir = FreshDir(base, "baseline");
    Measure b = RunBaseline(baseline, baseline_dir, users, false);
    fs::path probing_dir = FreshDir(base, "probing");
    Measure q = RunBaseline(baseline, probing_dir, users, true);
    size_t files = size_t(std::distance(fs::directory_iterator(program_dir), {}));
    bool same = files == size_t(users);
    for (int n : {1, users / 2, users}) {
      std::string name = std::to_string(std::max(n, 1)) + ".bbs";
      same = same && Bytes(program_dir / name) == Bytes(baseline_dir / name);
    }
    if (c.status != 0 || p.status != 0 || b.status != 0 || q.status != 0 || !same) {
      std::printf("%s run %d: statuses %d %d %d, %zu files, bytes %s\n", label.c_str(), r,
                  c.status, p.status, b.status, files, same ? "same" : "DIFFER");
      ok = false;
    }
    control_cpu.push_back(c.cpu_s);
    program_cpu.push_back(p.cpu_s - c.cpu_s);
    program_wall.push_back(p.wall_s);
    baseline_cpu.push_back(b.cpu_s);
    baseline_wall.push_back(b.wall_s);
    probing_cpu.push_back(q.cpu_s);
    probing_wall.push_back(q.wall_s);
    program_peak = std::max(program_peak, p.peak_kb);
    baseline_peak = std::max(baseline_peak, b.peak_kb);
    for (const fs::path& d : {control_dir, program_dir, baseline_dir, probing_dir})
      fs::remove_all(d);
  }
  double pc = Best(program_cpu), bc = Best(baseline_cpu);
  double pw = Best(program_wall), bw = Best(baseline_wall);
  std::printf("%-5s %s\n", label.c_str(), base.c_str());
  std::printf("  F4 CPU  program %.3f s (whole run %.3f s - control %.3f s)  baseline %.3f s"
              "  ratio %.2f\n",
              pc, pc + Best(control_cpu), Best(control_cpu), bc, bc > 0 ? pc / bc : 0);
  std::printf("  F4 wall program %.3f s  baseline %.3f s  ratio %.2f\n", pw, bw,
              bw > 0 ? pw / bw : 0);
  double qc = Best(probing_cpu), qw = Best(probing_wall);
  std::printf("  against a baseline that also probes each file first:\n");
  std::printf("  F4 CPU  baseline %.3f s  ratio %.2f;  F4 wall baseline %.3f s  ratio %.2f\n", qc,
              qc > 0 ? pc / qc : 0, qw, qw > 0 ? pw / qw : 0);
  std::printf("  peak memory program %ld KiB  baseline %ld KiB  ratio %.1f\n", program_peak,
              baseline_peak, baseline_peak > 0 ? double(program_peak) / double(baseline_peak) : 0);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: %s QUORVEX BASELINE [USERS [REPEATS [RAM_DIR [DISK_DIR]]]]\n", argv[0]);
    return 2;
  }
  std::string program = fs::absolute(argv[1]).string();
  std::string baseline = fs::absolute(argv[2]).string();
  int users = argc > 3 ? std::atoi(argv[3]) : 32767;
  int repeats = argc > 4 ? std::atoi(argv[4]) : 3;
  fs::path ram = argc > 5 ? fs::path(argv[5]) : fs::path("/dev/shm") / "quorvex-bench";
  fs::path disk = argc > 6 ? fs::path(argv[6]) : fs::path("/var/tmp") / "quorvex-bench";
  std::printf("F4 with %d users, best of %d runs each\n", users, repeats);
  bool ok = Location("ram", ram, program, baseline, users, repeats);
  ok = Location("disk", disk, program, baseline, users, repeats) && ok;
  fs::remove_all(ram);
  fs::remove_all(disk);
  return ok ? 0 : 1;
}
