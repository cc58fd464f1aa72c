// The baseline for the message-file benchmark: the same files with the same
// bytes as F4 writes, made by a plain loop of only the system calls that
// the same guarantees need, with the flushes the program makes.
//
//   message_files_baseline USERS new|append|overwrite [GROUP [FLUSH]]
//
// GROUP: files per group (default 128, the program's).
// FLUSH, how a group's flushes are made:
//   files     (default) one flush point per group, the program's: the
//             group's new files, the files the last group wrote in place,
//             the journal and the directory, flushed the way the program's
//             host does it on the directory's file system: commit on ext4
//             and XFS, threads:33+write elsewhere (FilesWay below)
//   commit    every file's write-back started, then waited for
//             (sync_file_range), the modification time of the list's last
//             file open for writing set to now and its fsync (one commit
//             of the file system's log that carries every file's
//             metadata and the directory's names); the directory's fsync
//             only where no file is open for writing
//   syncfs    two syncfs per group, the writer before its own flushes
//   none      no flush at all: the raw loop
//   loop      the flush point's calls one after the other
//   threads:N the flush point's calls on N threads
//   ring      the flush point's calls as one io_uring batch (where built
//             with liburing)
//   written   no flush of each file: every file's data written and waited
//             for (sync_file_range), then the journal's fdatasync and the
//             directory's fsync: a ruler for what the writes alone cost
//             without a commit and a cache flush for each file, not a way
//             to keep files (their lengths may wait for a later commit)
//   and any of these (but none, syncfs, written) with "+write" behind it:
//             sync_file_range starts every file's write-back first
//
// Every run first reads the directory for what a killed run left and asks
// once whether the directory is append-only. new: an open of the name
// (nothing there), create a new file beside the name, its two locks
// (whole-file and record, so that another run's clean-up leaves it), its
// fstat (still linked: no clean-up took it before the lock), write, close,
// rename it over the name. overwrite: the old file opened and its two
// locks taken, fstat of it and lstat of the name (the name still refers to
// it), the list of its extended attributes, the new file created, locked
// and its fstat, the write, fstat of the new file (its group), the mode given and the new
// file's attributes listed, close, the rename while the old file's locks are
// held, the old file closed. append: probe open/close, open for appending,
// the two locks, fstat and lstat of the name, pread of the last 128 bytes,
// the append flag turned off and the pwrite over the first end-of-file mark
// among them (a plain write at the end without one), both locks let go,
// close after the next flush point. The files go in groups (see below); prints the seconds the
// last flush took.
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_message.h"

#ifdef QUORVEX_HAVE_LIBURING
#include <liburing.h>
#endif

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

// One flush call: the directory gets fsync, a file fdatasync.
bool FlushOne(int fd, bool directory) {
  int r;
  while ((r = directory ? fsync(fd) : fdatasync(fd)) != 0 && errno == EINTR) {
  }
  return r == 0;
}

// A few threads that flush a list side by side, kept for the whole run.
class FlushThreads {
 public:
  explicit FlushThreads(int count) {
    for (int i = 1; i < count; ++i) workers_.emplace_back([this] { Work(); });
  }
  ~FlushThreads() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
  }
  // The list's last entry is the directory.
  bool Flush(const std::vector<int>& fds) {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      fds_ = &fds;
      next_ = 0;
      failed_ = false;
      busy_ = workers_.size();
      ++round_;
    }
    wake_.notify_all();
    Take();
    std::unique_lock<std::mutex> hold(mutex_);
    done_.wait(hold, [this] { return busy_ == 0; });
    return !failed_;
  }

 private:
  void Take() {
    for (size_t i; (i = next_.fetch_add(1)) < fds_->size();)
      if (!FlushOne((*fds_)[i], i + 1 == fds_->size())) failed_ = true;
  }
  void Work() {
    unsigned seen = 0;
    for (;;) {
      {
        std::unique_lock<std::mutex> hold(mutex_);
        wake_.wait(hold, [&] { return stop_ || round_ != seen; });
        if (stop_) return;
        seen = round_;
      }
      Take();
      std::lock_guard<std::mutex> hold(mutex_);
      if (--busy_ == 0) done_.notify_one();
    }
  }
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::vector<int>* fds_ = nullptr;
  std::atomic<size_t> next_{0};
  std::atomic<bool> failed_{false};
  size_t busy_ = 0;
  unsigned round_ = 0;
  bool stop_ = false;
};

#ifdef QUORVEX_HAVE_LIBURING
// The list as one batch of io_uring flushes.
class FlushRing {
 public:
  FlushRing() { ok_ = io_uring_queue_init(kEntries, &ring_, 0) == 0; }
  ~FlushRing() {
    if (ok_) io_uring_queue_exit(&ring_);
  }
  bool Flush(const std::vector<int>& fds) {
    if (!ok_) return false;
    bool good = true;
    size_t waiting = 0;
    for (size_t i = 0; i < fds.size(); ++i) {
      io_uring_sqe* sqe = io_uring_get_sqe(&ring_);
      if (!sqe) {
        io_uring_submit(&ring_);
        sqe = io_uring_get_sqe(&ring_);
      }
      io_uring_prep_fsync(sqe, fds[i], i + 1 == fds.size() ? 0 : IORING_FSYNC_DATASYNC);
      ++waiting;
      if (waiting == kEntries) good = Reap(waiting) && good;
    }
    return Reap(waiting) && good;
  }

 private:
  static constexpr unsigned kEntries = 256;
  bool Reap(size_t& waiting) {
    bool good = true;
    if (io_uring_submit_and_wait(&ring_, unsigned(waiting)) < 0) return false;
    while (waiting > 0) {
      io_uring_cqe* cqe = nullptr;
      if (io_uring_wait_cqe(&ring_, &cqe) != 0) return false;
      if (cqe->res < 0) good = false;
      io_uring_cqe_seen(&ring_, cqe);
      --waiting;
    }
    return good;
  }
  io_uring ring_{};
  bool ok_ = false;
};
#endif

// How the flush points are made (see the top).
struct FlushWay {
  enum class Kind { None, Syncfs, Loop, Threads, Ring, Written, Commit } kind = Kind::Loop;
  bool write_first = false;
  int threads = 0;
};

// The program's own way: as host/linux/files.cpp flushes a list on the
// directory's file system (one commit of the log on ext4 and XFS).
std::string FilesWay() {
  struct statfs st {};
  const auto magic = statfs(".", &st) == 0 ? static_cast<unsigned long long>(st.f_type) : 0;
  return magic == 0xEF53 || magic == 0x58465342 ? "commit" : "threads:33+write";
}

bool ParseWay(std::string text, FlushWay& way) {
  if (text == "files") text = FilesWay();
  if (size_t plus = text.find("+write"); plus != std::string::npos && plus + 6 == text.size()) {
    way.write_first = true;
    text.resize(plus);
  }
  using Kind = FlushWay::Kind;
  if (text == "none" || text == "syncfs") {
    way.kind = text == "none" ? Kind::None : Kind::Syncfs;
    return !way.write_first;
  }
  if (text == "loop") return way.kind = Kind::Loop, true;
  if (text == "written") return way.kind = Kind::Written, !way.write_first;
  if (text == "commit") return way.kind = Kind::Commit, !way.write_first;
  if (text == "ring") return way.kind = Kind::Ring, true;
  if (text.rfind("threads:", 0) == 0) {
    way.kind = Kind::Threads;
    way.threads = std::atoi(text.c_str() + 8);
    return way.threads >= 1;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  int users = std::atoi(argv[1]);
  std::string mode = argv[2];
  FlushWay way;
  if (!ParseWay(argc > 4 ? argv[4] : "files", way)) {
    std::fprintf(stderr, "unknown flush: %s\n", argv[4]);
    return 2;
  }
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
  int dir = open(".", O_RDONLY | O_DIRECTORY);
  {
    int flags = 0;
    if (dir < 0 || (ioctl(dir, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_APPEND_FL)))
      return Fail(".");
  }
  // Both locks of an open file, as a board may take either.
  auto lock = [](int fd) {
    struct flock range {};
    range.l_type = F_WRLCK;
    return flock(fd, LOCK_EX | LOCK_NB) == 0 && fcntl(fd, F_OFD_SETLK, &range) == 0;
  };
  // Both let go, the file left open (a written file's lock goes at once,
  // its handle waits for the next flush point).
  auto unlock = [](int fd) {
    struct flock range {};
    range.l_type = F_UNLCK;
    return fcntl(fd, F_OFD_SETLK, &range) == 0 && flock(fd, LOCK_UN) == 0;
  };
  // The files go in groups, as the program writes them: every file of a
  // group made ready (its new file written, or the old one locked and its
  // append position found), the journal of the appends written (the last
  // group's entries too, whose writes are not yet on the disk), then the
  // flush point: the group's new files, the files the last group wrote in
  // place, the journal and the directory (the last group's renames). Then
  // the renames or the writes in place. After the last group one more flush
  // point. With syncfs: one syncfs before the renames and writes, one after.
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
  std::vector<int> written;  // written in place, closed after the next flush point
  std::vector<int> listed;
  std::unique_ptr<FlushThreads> threads;
  if (way.kind == FlushWay::Kind::Threads) threads = std::make_unique<FlushThreads>(way.threads);
#ifdef QUORVEX_HAVE_LIBURING
  std::unique_ptr<FlushRing> ring;
  if (way.kind == FlushWay::Kind::Ring) ring = std::make_unique<FlushRing>();
#else
  if (way.kind == FlushWay::Kind::Ring) {
    std::fprintf(stderr, "built without liburing\n");
    return 2;
  }
#endif
  auto syncfs_flush = [dir] { return syncfs(dir) == 0; };
  // The flush point: the list's files, then the directory last in it.
  auto flush_point = [&](std::vector<int>& fds) {
    using Kind = FlushWay::Kind;
    if (way.kind == Kind::None) return true;
    if (way.kind == Kind::Syncfs) return syncfs_flush();
    if (way.kind == Kind::Written) {
      for (int fd : fds) sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
      const unsigned wait =
          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
      for (int fd : fds) sync_file_range(fd, 0, 0, wait);
      bool ok = fds.empty() || FlushOne(fds.back(), false);
      return FlushOne(dir, true) && ok;
    }
    if (way.kind == Kind::Commit) {
      // As the program's host: the list's modes, devices (and ext4's
      // data-journal flag) asked first, then the writes, one commit, which
      // carries the directory's names too.
      int chosen = -1;
      for (int fd : fds) {
        const int flags = fcntl(fd, F_GETFL);
        struct stat st {};
        if (flags < 0 || fstat(fd, &st) != 0) return false;
        if ((flags & O_ACCMODE) != O_RDONLY) chosen = fd;
        int attributes = 0;
        if (ioctl(fd, FS_IOC_GETFLAGS, &attributes) == 0 && (attributes & FS_JOURNAL_DATA_FL))
          return false;
      }
      for (int fd : fds) sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
      const unsigned wait =
          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
      bool ok = true;
      for (int fd : fds) ok = sync_file_range(fd, 0, 0, wait) == 0 && ok;
      if (chosen >= 0) {
        const struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
        ok = futimens(chosen, times) == 0 && FlushOne(chosen, true) && ok;
        return ok;
      }
      return FlushOne(dir, true) && ok;
    }
    if (way.write_first)
      for (int fd : fds) sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    fds.push_back(dir);
    bool ok = true;
    if (way.kind == Kind::Loop) {
      for (size_t i = 0; i < fds.size(); ++i) ok = FlushOne(fds[i], i + 1 == fds.size()) && ok;
    } else if (threads) {
      ok = threads->Flush(fds);
#ifdef QUORVEX_HAVE_LIBURING
    } else if (ring) {
      ok = ring->Flush(fds);
#endif
    }
    return ok;
  };
  const bool per_group = way.kind != FlushWay::Kind::Syncfs;
  std::string entries, last_entries;
  for (int first = 1; first <= users; first += kGroup) {
    group.clear();
    last_entries.swap(entries);
    entries.clear();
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
        struct stat made {};
        // Still linked once locked: no other run's clean-up took it.
        if (fd < 0 || !lock(fd) || fstat(fd, &made) != 0 || made.st_nlink == 0) return Fail(name);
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
      const std::string both = per_group ? last_entries + entries : entries;
      if (journal < 0) journal = open(journal_name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
      if (journal < 0 || !lock(journal) ||
          pwrite(journal, both.data(), both.size(), 0) != ssize_t(both.size()))
        return Fail(journal_name);
    }
    listed = written;
    if (mode != "append")
      for (const Ready& r : group) listed.push_back(r.fd);
    if (journal >= 0) listed.push_back(journal);
    if (!flush_point(listed)) return Fail(".");
    for (int fd : written)
      if (close(fd) != 0) return Fail("close");
    written.clear();
    for (Ready& r : group) {
      if (mode == "append") {
        struct stat now {};
        if (fstat(r.fd, &now) != 0) return Fail(r.name);
        if (r.mark) {
          int flags = fcntl(r.fd, F_GETFL);
          if (flags < 0 || fcntl(r.fd, F_SETFL, flags & ~O_APPEND) != 0) return Fail(r.name);
        }
        if (pwrite(r.fd, appended.data(), appended.size(), r.at) != ssize_t(appended.size()))
          return Fail(r.name);
        if (per_group) {
          if (!unlock(r.fd)) return Fail(r.name);
          written.push_back(r.fd);
        } else if (close(r.fd) != 0) {
          return Fail(r.name);
        }
      } else {
        if (close(r.fd) != 0 || rename(r.temporary.c_str(), r.name.c_str()) != 0)
          return Fail(r.name);
        if (r.held >= 0) close(r.held);
      }
    }
    if (!per_group && first + kGroup <= users && !syncfs_flush()) return Fail(".");
  }
  auto start = std::chrono::steady_clock::now();
  listed = written;
  if (per_group ? !flush_point(listed) : !syncfs_flush()) return Fail(".");
  for (int fd : written) close(fd);
  double last_flush_s =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (journal >= 0) {
    close(journal);
    unlink(journal_name.c_str());
  }
  close(dir);
  std::printf("%.6f\n", last_flush_s);
  return 0;
}
