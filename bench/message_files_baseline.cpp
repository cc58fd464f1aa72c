// The baseline for the message-file benchmark: the same files with the same
// bytes as F4 writes, made by a plain loop of only the system calls that
// the same guarantees need, with the flushes the program makes.
//
//   message_files_baseline USERS new|append|overwrite [GROUP]
//
// GROUP: files per group (default 128, the program's); 1 costs what a flush
// for each file would, USERS what two flushes for the whole run would.
//
// Every run first reads the directory for what a killed run left and asks
// once whether the directory is append-only. new: an open of the name
// (nothing there), create a new file beside the name, its two locks
// (whole-file and record, so that another run's clean-up leaves it), write,
// close, rename it over the name. overwrite: the old file opened and its two
// locks taken, fstat of it and lstat of the name (the name still refers to
// it), the list of its extended attributes, the new file created and locked,
// the write, fstat of the new file (its group), the mode given and the new
// file's attributes listed, close, the rename while the old file's locks are
// held, the old file closed. append: probe open/close, open for appending,
// the two locks, fstat and lstat of the name, pread of the last 128 bytes,
// the append flag turned off and the pwrite over the first end-of-file mark
// among them (a plain write at the end without one), close. The files go
// in groups of 128 with two syncfs each, as the program writes them (see
// below); prints the seconds the last group's final syncfs took.
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "bench/bench_message.h"

namespace {

std::string Today() {
  time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  char date[40];
  std::snprintf(date, sizeof date, "%02d-%02d-%04d", local.tm_mon + 1, local.tm_mday,
                local.tm_year + 1900);
  return date;
}

// Twelve letters nobody can foresee, as the program names a replacement.
std::string RandomLetters(unsigned long long (&pool)[256], size_t& left) {
  if (left == 0) {
    if (getrandom(pool, sizeof pool, 0) != ssize_t(sizeof pool)) std::abort();
    left = 256;
  }
  unsigned long long number = pool[--left];
  std::string letters;
  for (int i = 0; i < 12; ++i, number /= 36)
    letters += "0123456789abcdefghijklmnopqrstuvwxyz"[number % 36];
  return letters;
}

int Fail(const std::string& name) {
  std::perror(name.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  int users = std::atoi(argv[1]);
  std::string mode = argv[2];
  const std::string separator(77, '-');
  const std::string fresh =
      Today() + "\r\n" + BenchMessageText() + "\r\n" + separator + "\r\n" + separator + "\r\n";
  const std::string appended = separator + "\r\n" + fresh;
  if (DIR* d = opendir(".")) {
    while (dirent* e = readdir(d))
      if (std::strstr(e->d_name, ".quorvex-")) unlink(e->d_name);
    closedir(d);
  }
  unsigned long long pool[256];
  size_t left = 0;
  {
    int dir = open(".", O_RDONLY | O_DIRECTORY);
    int flags = 0;
    if (dir < 0 || (ioctl(dir, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_APPEND_FL)))
      return Fail(".");
    close(dir);
  }
  // Both locks of an open file, as a board may take either.
  auto lock = [](int fd) {
    struct flock range {};
    range.l_type = F_WRLCK;
    return flock(fd, LOCK_EX | LOCK_NB) == 0 && fcntl(fd, F_OFD_SETLK, &range) == 0;
  };
  // The files go in groups, as the program writes them: every file of a
  // group made ready (its new file written, or the old one locked and its
  // append position found), the journal of the appends written, one
  // syncfs; then the renames or the writes in place; one more syncfs.
  const int kGroup = argc > 3 ? std::max(1, std::atoi(argv[3])) : 128;
  const std::string journal_name = "quorvex-undo-" + RandomLetters(pool, left);
  int journal = -1;
  struct Ready {
    std::string name, temporary;
    int fd = -1, held = -1;
    off_t at = 0, size = 0;
    bool mark = false;
  };
  std::vector<Ready> group;
  auto flush = [] {
    int dir = open(".", O_RDONLY);
    bool ok = dir >= 0 && syncfs(dir) == 0;
    if (dir >= 0) close(dir);
    return ok;
  };
  for (int first = 1; first <= users; first += kGroup) {
    group.clear();
    std::string entries;
    for (int n = first; n <= users && n < first + kGroup; ++n) {
      Ready r;
      r.name = std::to_string(n) + ".bbs";
      const std::string& name = r.name;
      if (mode == "append") {
        int probe = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
        if (probe >= 0) close(probe);
        int fd = open(name.c_str(), O_RDWR | O_APPEND | O_NONBLOCK | O_NOFOLLOW);
        struct stat st {
        }, named{};
        if (fd < 0 || !lock(fd) || fstat(fd, &st) != 0 || lstat(name.c_str(), &named) != 0 ||
            named.st_ino != st.st_ino)
          return Fail(name);
        off_t from = st.st_size > 128 ? st.st_size - 128 : 0;
        char tail[128];
        ssize_t got = pread(fd, tail, size_t(st.st_size - from), from);
        if (got < 0) return Fail(name);
        const void* mark = std::memchr(tail, 0x1A, size_t(got));
        r.fd = fd;
        r.size = st.st_size;
        r.mark = mark != nullptr;
        r.at = mark ? from + (static_cast<const char*>(mark) - tail) : st.st_size;
        // The journal's entry: where and what stood there; the record
        // once for the group.
        if (entries.empty()) entries = appended;
        entries.append(60 + name.size(), '\0');
        entries.append(tail + (r.at - from), size_t(st.st_size - r.at));
      } else {
        struct stat old {
        }, named{};
        bool replacing = mode == "overwrite";
        char names[256];
        int held = open(name.c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW);
        if ((held < 0) == replacing) return Fail(name);
        if (replacing &&
            (!lock(held) || fstat(held, &old) != 0 || lstat(name.c_str(), &named) != 0 ||
             named.st_ino != old.st_ino || llistxattr(name.c_str(), names, sizeof names) < 0))
          return Fail(name);
        r.temporary = name + ".quorvex-" + RandomLetters(pool, left);
        int fd = open(r.temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
        if (fd < 0 || !lock(fd)) return Fail(name);
        struct stat made {};
        if (write(fd, fresh.data(), fresh.size()) != ssize_t(fresh.size())) return Fail(name);
        if (replacing && (fstat(fd, &made) != 0 || fchmod(fd, old.st_mode & 07777) != 0 ||
                          flistxattr(fd, names, sizeof names) < 0))
          return Fail(name);
        r.fd = fd;
        r.held = replacing ? held : -1;
      }
      group.push_back(std::move(r));
    }
    if (!entries.empty()) {
      if (journal < 0) journal = open(journal_name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
      if (journal < 0 || !lock(journal) ||
          pwrite(journal, entries.data(), entries.size(), 0) != ssize_t(entries.size()))
        return Fail(journal_name);
    }
    if (!flush()) return Fail(".");
    for (Ready& r : group) {
      if (mode == "append") {
        struct stat now {};
        if (fstat(r.fd, &now) != 0) return Fail(r.name);
        if (r.mark) {
          int flags = fcntl(r.fd, F_GETFL);
          if (flags < 0 || fcntl(r.fd, F_SETFL, flags & ~O_APPEND) != 0) return Fail(r.name);
        }
        if (pwrite(r.fd, appended.data(), appended.size(), r.at) != ssize_t(appended.size()) ||
            close(r.fd) != 0)
          return Fail(r.name);
      } else {
        if (close(r.fd) != 0 || rename(r.temporary.c_str(), r.name.c_str()) != 0)
          return Fail(r.name);
        if (r.held >= 0) close(r.held);
      }
    }
    if (first + kGroup <= users && !flush()) return Fail(".");
  }
  if (journal >= 0) {
    close(journal);
    unlink(journal_name.c_str());
  }
  auto start = std::chrono::steady_clock::now();
  int dir = open(".", O_RDONLY);
  if (dir < 0 || syncfs(dir) != 0) return Fail(".");
  close(dir);
  std::printf("%.6f\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  return 0;
}
