// The file calls Linux makes its own way, beside those of every POSIX
// system: both kinds of locks with the record lock owned by the open file,
// room reserved without a change of size, the extended attributes, the
// flush of the run's own files (one commit of the log on ext4 and XFS, side
// by side elsewhere) or of the whole file system, and the kernel's random
// words.
#include "host/posix/files.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/fs.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "host/native/native.h"

namespace {

// Flushes the file system that holds `name` (a file or a directory).
int SyncFileSystem(const char* name) {
  int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  int r = ::syncfs(fd);
  int saved = errno;
  ::close(fd);
  errno = saved;
  return r;
}

// Flushes a list of open files side by side, on a few threads of its own
// beside the caller's, so that the file system folds the flushes into few
// commits of its journal (and the disk's cache flushes into few, too)
// instead of one after the other for each file. The threads are started at
// the first list that needs them and kept until the calls go; they take no
// signal (those stay the program's main thread's) and have small stacks.
class FlushThreads {
 public:
  FlushThreads() = default;
  FlushThreads(const FlushThreads&) = delete;
  FlushThreads& operator=(const FlushThreads&) = delete;
  ~FlushThreads() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (pthread_t t : threads_) ::pthread_join(t, nullptr);
  }

  // fdatasync of each file, fsync of `directory` among them; 0, or -1 with
  // the first failure's error number.
  int Flush(const std::vector<int>& fds, int directory) {
    // Every file's write-back started first, so that the blocks of all are
    // placed (in one transaction of a journalling file system) before the
    // first flush commits it.
    for (int fd : fds) ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    const size_t helpers = std::min(kThreads, fds.size() / kFilesEach);
    if (threads_.size() < helpers) Start(helpers);
    {
      std::lock_guard<std::mutex> hold(mutex_);
      fds_ = &fds;
      next_ = 0;
      error_ = 0;
      busy_ = threads_.size();
      ++round_;
    }
    wake_.notify_all();
    Take();
    // The directory's names last, by the caller itself (one flush of the
    // directory for each list, on the program's own thread).
    int r;
    while ((r = ::fsync(directory)) != 0 && errno == EINTR) {
    }
    // A directory that cannot be flushed by itself (some network file
    // systems answer so) has its names put on the disk with the files'.
    if (r != 0 && errno != EINVAL && errno != EROFS) {
      int none = 0;
      error_.compare_exchange_strong(none, errno);
    }
    std::unique_lock<std::mutex> hold(mutex_);
    done_.wait(hold, [this] { return busy_ == 0; });
    fds_ = nullptr;
    if (error_ == 0) return 0;
    errno = error_;
    return -1;
  }

 private:
  static constexpr size_t kThreads = 32;   // at most, beside the caller
  static constexpr size_t kFilesEach = 4;  // fewer files are not worth a thread

  // Threads up to `count`, as many as the system gives.
  void Start(size_t count) {
    pthread_attr_t attributes;
    if (::pthread_attr_init(&attributes) != 0) return;
    ::pthread_attr_setstacksize(&attributes, std::max<size_t>(PTHREAD_STACK_MIN, 64 * 1024));
    sigset_t all, kept;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &kept);  // a new thread starts with these blocked
    first_round_ = round_ + 1;
    while (threads_.size() < count) {
      pthread_t t;
      if (::pthread_create(&t, &attributes, Run, this) != 0) break;
      threads_.push_back(t);
    }
    ::pthread_sigmask(SIG_SETMASK, &kept, nullptr);
    ::pthread_attr_destroy(&attributes);
  }

  static void* Run(void* self) {
    static_cast<FlushThreads*>(self)->Work();
    return nullptr;
  }

  void Work() {
    std::unique_lock<std::mutex> start(mutex_);
    unsigned seen = first_round_ - 1;
    start.unlock();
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

  // Flushes the list's next files until none is left.
  void Take() {
    const std::vector<int>& fds = *fds_;
    for (size_t i; (i = next_.fetch_add(1)) < fds.size();) {
      int r;
      while ((r = ::fdatasync(fds[i])) != 0 && errno == EINTR) {
      }
      if (r != 0) {
        int none = 0;
        error_.compare_exchange_strong(none, errno);
      }
    }
  }

  std::vector<pthread_t> threads_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::vector<int>* fds_ = nullptr;
  std::atomic<size_t> next_{0};
  std::atomic<int> error_{0};
  size_t busy_ = 0;           // threads still at this round's list
  unsigned round_ = 0;        // lists handed to the threads so far
  unsigned first_round_ = 0;  // the first list of the threads started last
  bool stop_ = false;
};

// A file read whole, or "" (a file of /proc or /sys, small).
std::string ReadSmallFile(const std::string& name) {
  std::string text;
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
  ::close(fd);
  return text;
}

// Whether a list of words (split at spaces, commas and line ends) holds
// `word`.
bool HasWord(const std::string& list, const std::string& word) {
  for (size_t at = 0; at <= list.size();) {
    size_t end = list.find_first_of(" ,\n", at);
    if (end == std::string::npos) end = list.size();
    if (list.compare(at, end - at, word) == 0) return true;
    at = end + 1;
  }
  return false;
}

bool HasWordStarting(const std::string& list, const std::string& start) {
  for (size_t at = 0; at < list.size();) {
    size_t end = list.find_first_of(" ,\n", at);
    if (end == std::string::npos) end = list.size();
    if (list.compare(at, start.size(), start) == 0) return true;
    at = end + 1;
  }
  return false;
}

// The super block's options of the mount of device `device`, from this
// process's list of mounts ("" when it is not there).
std::string SuperOptions(dev_t device) {
  const std::string list = ReadSmallFile("/proc/self/mountinfo");
  const std::string number = std::to_string(major(device)) + ":" + std::to_string(minor(device));
  for (size_t at = 0; at < list.size();) {
    size_t end = list.find('\n', at);
    if (end == std::string::npos) end = list.size();
    const std::string line = list.substr(at, end - at);
    at = end + 1;
    // id parent major:minor root point options [optional...] - type source super
    size_t first = line.find(' ');
    if (first != std::string::npos) first = line.find(' ', first + 1);
    size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
    if (second == std::string::npos || line.compare(first + 1, second - first - 1, number) != 0)
      continue;
    size_t dash = line.find(" - ");
    if (dash == std::string::npos) return "";
    size_t type_end = line.find(' ', dash + 3);
    size_t source_end = type_end == std::string::npos ? type_end : line.find(' ', type_end + 1);
    return source_end == std::string::npos ? "" : line.substr(source_end + 1);
  }
  return "";
}

// The kernel's name of a block device ("sda1", "dm-3", "loop0"), or "".
std::string BlockDeviceName(dev_t device) {
  const std::string link =
      "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
  char target[PATH_MAX];
  ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
  if (n <= 0) return "";
  const std::string path(target, size_t(n));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether an ext4 file system's super block, where this process may read
// its device, names the fast-commit feature: those commits carry only the
// inodes they track, not the whole running transaction. A device that
// cannot be read tells nothing (the feature is off unless asked for when
// the file system is made).
bool Ext4FastCommits(dev_t device) {
  const std::string name =
      "/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
  int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  unsigned char super[1024];
  const bool read = ::pread(fd, super, sizeof super, 1024) == ssize_t(sizeof super);
  ::close(fd);
  constexpr size_t kMagicAt = 0x38, kCompatibleAt = 0x5C;
  constexpr unsigned kFastCommit = 0x400;
  if (!read || super[kMagicAt] != 0x53 || super[kMagicAt + 1] != 0xEF) return false;
  const unsigned compatible = super[kCompatibleAt] | unsigned(super[kCompatibleAt + 1]) << 8;
  return (compatible & kFastCommit) != 0;
}

// Whether the file system of the directory `directory` puts all its
// metadata in one ordered log whose every commit carries all that was
// logged before it, on the device that holds the files' data: ext4 with its
// journal inside, in data=ordered or data=writeback mode and without fast
// commits, or XFS with no real-time device. There, one file's fsync after
// every file's data is written commits every file's allocation, size and
// extents, and the cache flush before that commit puts their data on the
// disk too.
bool OneOrderedLog(int directory) {
  struct statfs fs {};
  struct stat st {};
  if (::fstatfs(directory, &fs) != 0 || ::fstat(directory, &st) != 0) return false;
  const auto magic = static_cast<unsigned long long>(fs.f_type) & 0xFFFFFFFFull;
  if (magic == 0x58465342) {  // XFS: a real-time file's data lies on a device of its own
    const std::string options = SuperOptions(st.st_dev);
    return !options.empty() && !HasWordStarting(options, "rtdev=");
  }
  if (magic != 0xEF53) return false;
  // Mounted by ext4 (not ext2), with a journal inside the file system (an
  // outer journal's commit flushes only its own device's cache), and the
  // data not in the journal.
  const std::string name = BlockDeviceName(st.st_dev);
  if (name.empty() || ::access(("/proc/fs/jbd2/" + name + "-8").c_str(), F_OK) != 0) return false;
  const std::string options = ReadSmallFile("/proc/fs/ext4/" + name + "/options");
  if (!HasWord(options, "data=ordered") && !HasWord(options, "data=writeback")) return false;
  return !Ext4FastCommits(st.st_dev);
}

// What is known of the directory's file system for the flush points, asked
// once for each device.
struct CommitWay {
  std::optional<dev_t> device;
  bool one_log = false;  // OneOrderedLog
  bool ext4 = false;
};

// The files' data and lengths and the directory's names put on the disk
// by one commit of the file system's log (see OneOrderedLog): 1. every
// file's write-back started, then waited for (on ext4 and XFS, the waits
// end only after the unwritten extents written into are converted and the
// new lengths logged); 2. one metadata change on a file open for writing
// (its modification time set to now: one of the run's own files that it
// has just written, the last such in the list) and that file's fsync,
// whose commit carries every transaction logged before it, and whose
// cache flush goes before the commit's record, and which carries the
// directory's names too. 0 or -1 with errno; 1 where the list cannot be flushed so (no file open
// for writing, a file on another file system than the directory's, a file
// whose data goes through ext4's journal, a file that cannot be written
// back on its own): the caller flushes each file.
int CommitOnce(const std::vector<int>& fds, dev_t device, bool ext4) {
  int chosen = -1;
  for (int fd : fds) {
    const int mode = ::fcntl(fd, F_GETFL);
    struct stat st {};
    if (mode < 0 || ::fstat(fd, &st) != 0 || st.st_dev != device) return 1;
    if ((mode & O_ACCMODE) != O_RDONLY) chosen = fd;
    int flags = 0;
    if (ext4 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_JOURNAL_DATA_FL)) return 1;
  }
  if (chosen < 0) return 1;
  for (int fd : fds) ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  int error = 0;
  constexpr unsigned kWait =
      SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
  for (int fd : fds) {
    int r;
    while ((r = ::sync_file_range(fd, 0, 0, kWait)) != 0 && errno == EINTR) {
    }
    if (r != 0 && (errno == EINVAL || errno == ESPIPE || errno == ENOSYS)) return 1;
    if (r != 0 && error == 0) error = errno;
  }
  const struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
  if (::futimens(chosen, times) != 0) {
    if (error != 0) return errno = error, -1;
    return 1;  // not this process's to change after all: each file is flushed
  }
  // The directory's names were logged before the change: the same commit
  // carries them, and the directory needs no flush of its own.
  int r;
  while ((r = ::fsync(chosen)) != 0 && errno == EINTR) {
  }
  if (r != 0 && error == 0) error = errno;
  if (error == 0) return 0;
  errno = error;
  return -1;
}

// The data of the files and the directory's names: with one commit where
// the file system allows it (CommitOnce), else fdatasync of each, which
// puts a file's contents and length on the disk with the cache flush a
// file system sends for it (vfat's syncfs sends none).
int FlushFiles(FlushThreads& threads, CommitWay& way, const std::vector<int>& fds) {
  int dir = ::open(".", O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (dir < 0) return -1;
  struct stat st {};
  const bool known = ::fstat(dir, &st) == 0;
  if (known && (!way.device || *way.device != st.st_dev)) {
    way.device = st.st_dev;
    way.one_log = OneOrderedLog(dir);
    struct statfs fs {};
    way.ext4 = ::fstatfs(dir, &fs) == 0 &&
               (static_cast<unsigned long long>(fs.f_type) & 0xFFFFFFFFull) == 0xEF53;
  }
  int r = known && way.one_log ? CommitOnce(fds, st.st_dev, way.ext4) : 1;
  if (r == 1) r = threads.Flush(fds, dir);
  int saved = errno;
  ::close(dir);
  errno = saved;
  return r;
}

// The kind of the directory's file system, from its magic number.
std::string FileSystemKind() {
  struct statfs st {};
  if (::statfs(".", &st) != 0) return "";
  struct Kind {
    unsigned long long magic;
    const char* name;
  };
  static constexpr Kind kKinds[] = {
      {0xEF53, "ext4"},      {0x58465342, "xfs"},      {0x9123683E, "btrfs"},
      {0xF2F52010, "f2fs"},  {0x4D44, "vfat"},         {0x2011BAB0, "exfat"},
      {0x6969, "nfs"},       {0xFF534D42, "cifs"},     {0xFE534D42, "smb3"},
      {0x01021994, "tmpfs"}, {0x65735546, "fuse"},     {0x794C7630, "overlay"},
      {0x01021997, "9p"},    {0x5346544E, "ntfs"},     {0x7366746E, "ntfs3"},
      {0x2FC12FC1, "zfs"},   {0xCA451A4E, "bcachefs"},
  };
  const auto magic = static_cast<unsigned long long>(st.f_type) & 0xFFFFFFFFull;
  for (const Kind& k : kKinds)
    if (k.magic == magic) return k.name;
  return "";
}

// The directory's attributes asked of the file system itself, not its
// cache: an NFS client that finds the directory changed looks its names up
// again.
void RefreshDirectory() {
  struct statx st {};
  ::statx(AT_FDCWD, ".", AT_STATX_FORCE_SYNC, STATX_BASIC_STATS, &st);
}

// The options of the mount that holds the directory, from the system's
// list of this process's mounts: the mount's own and its file system's.
std::string MountOptions() {
  char here[4096];
  if (!::getcwd(here, sizeof here)) return "";
  const std::string directory = here;
  int fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  std::string list;
  char buffer[65536];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) list.append(buffer, size_t(n));
  ::close(fd);
  std::string best_point, best_options;
  for (size_t at = 0; at < list.size();) {
    size_t end = list.find('\n', at);
    if (end == std::string::npos) end = list.size();
    const std::string line = list.substr(at, end - at);
    at = end + 1;
    // id parent major:minor root point options [optional...] - type source super
    std::vector<std::string> fields;
    for (size_t f = 0; f < line.size();) {
      size_t space = line.find(' ', f);
      if (space == std::string::npos) space = line.size();
      fields.push_back(line.substr(f, space - f));
      f = space + 1;
    }
    if (fields.size() < 6) continue;
    const std::string& point = fields[4];
    const bool inside = directory == point || point == "/" ||
                        (directory.compare(0, point.size(), point) == 0 &&
                         directory.size() > point.size() && directory[point.size()] == '/');
    if (!inside || point.size() < best_point.size()) continue;
    best_point = point;
    best_options = fields[5];
    auto dash = std::find(fields.begin(), fields.end(), "-");
    if (dash != fields.end() && dash + 3 < fields.end()) best_options += "," + *(dash + 3);
  }
  return best_options;
}

// The directory's append-only attribute (chattr +a): new names may be
// made there, none renamed or removed.
bool AppendOnlyDirectory() {
  int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool append_only = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_APPEND_FL);
  ::close(fd);
  return append_only;
}

// An interrupted call: EINTR, or the kernel's own number for a call to be
// restarted that a FUSE file system can hand back (ERESTARTSYS).
bool Interrupted(int error_number) { return error_number == EINTR || error_number == 512; }

// A file system, or a kernel, that keeps no locks of a kind: nothing to
// honour there.
bool NoLocks(int error_number) {
  return error_number == ENOLCK || error_number == EOPNOTSUPP || error_number == ENOTSUP ||
         error_number == ENOSYS || error_number == EINVAL;
}

// A share whose client sends only record locks to its server (SMB): a
// whole-file lock there is the client's own, and on the same descriptor it
// conflicts with the record lock.
bool RecordLocksOnly(int fd) {
  struct statfs st {};
  if (::fstatfs(fd, &st) != 0) return false;
  const auto magic = static_cast<unsigned long long>(st.f_type) & 0xFFFFFFFFull;
  return magic == 0xFF534D42 || magic == 0xFE534D42;  // cifs, smb3
}

// A record lock over every byte, owned by the open file (so that no other
// descriptor of the process lets it go); -1 with errno as the call left it.
int RecordLock(int fd, short type) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  int r;
  while ((r = ::fcntl(fd, F_OFD_SETLK, &range)) != 0 && Interrupted(errno)) {
  }
  if (r != 0 && errno == EINVAL) r = ::fcntl(fd, F_SETLK, &range);  // a kernel before 3.15
  return r;
}

// The whole file locked against writers of both kinds: a whole-file lock
// (flock) and a record lock over every byte. When either is held by
// another, neither is kept, so that a wait holds nothing. On a share that
// honours only record locks between machines, only that one. Where the
// file system keeps neither kind, ENOLCK: nothing excludes anyone there.
// Whether the message files' file system honours only record locks,
// asked of the first file locked (a run's files all lie in one directory):
// one call to the file system, not one for every file (a round trip to
// the server on a share).
struct LockKind {
  std::optional<bool> record_only;
};

int Lock(int fd, LockKind& kind) {
  if (!kind.record_only) kind.record_only = RecordLocksOnly(fd);
  const bool record_only = *kind.record_only;
  bool whole = false;
  if (!record_only) {
    int taken;
    while ((taken = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && Interrupted(errno)) {
    }
    if (taken != 0) {
      if (errno == EWOULDBLOCK) return errno = EAGAIN, -1;
      if (!NoLocks(errno)) return -1;
    }
    whole = taken == 0;
  }
  if (RecordLock(fd, F_WRLCK) == 0) return 0;
  int error_number = errno;
  if (error_number == EAGAIN || error_number == EACCES) {
    if (whole) ::flock(fd, LOCK_UN);
    return errno = EAGAIN, -1;
  }
  if (NoLocks(error_number)) return whole ? 0 : (errno = ENOLCK, -1);
  if (whole) ::flock(fd, LOCK_UN);
  return errno = error_number, -1;
}

// Both kinds of locks let go; the file stays open.
int Unlock(int fd) {
  int r = RecordLock(fd, F_UNLCK);
  int saved = errno;
  int whole;
  while ((whole = ::flock(fd, LOCK_UN)) != 0 && Interrupted(errno)) {
  }
  if (r != 0 && !NoLocks(saved)) return errno = saved, -1;
  if (whole != 0 && !NoLocks(errno)) return -1;
  return 0;
}

// This process: the machine's name, the boot's id, the process id and its
// start (in clock ticks since boot), so that a reused process id is told
// from the process itself.
std::string ReadFirstLine(const char* path) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  char buffer[512];
  ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
  ::close(fd);
  if (n <= 0) return "";
  std::string line(buffer, size_t(n));
  return line.substr(0, line.find('\n'));
}

std::string StartOf(long long pid) {
  std::string stat = ReadFirstLine(("/proc/" + std::to_string(pid) + "/stat").c_str());
  size_t at = stat.rfind(')');
  if (at == std::string::npos) return "";
  // Field 22, counted from the state, the third.
  size_t field = 2;
  for (size_t i = at + 2; i < stat.size(); ++i) {
    if (stat[i] != ' ') continue;
    if (++field == 22) return stat.substr(i + 1, stat.find(' ', i + 1) - i - 1);
  }
  return "";
}

std::string MachineName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

std::string Owner() {
  const long long pid = ::getpid();
  return "host=" + MachineName() + " boot=" + ReadFirstLine("/proc/sys/kernel/random/boot_id") +
         " pid=" + std::to_string(pid) + " start=" + StartOf(pid);
}

std::string Field(const std::string& owner, const std::string& key) {
  size_t at = owner.find(key + "=");
  if (at == std::string::npos) return "";
  at += key.size() + 1;
  return owner.substr(at, owner.find(' ', at) - at);
}

int OwnerState(const std::string& owner) {
  const std::string me = Owner();
  if (Field(owner, "host").empty() || Field(owner, "host") != Field(me, "host")) return -1;
  if (Field(owner, "boot").empty() || Field(owner, "boot") != Field(me, "boot")) return 0;
  const std::string pid = Field(owner, "pid");
  if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) return -1;
  const long long number = std::stoll(pid);
  if (::kill(pid_t(number), 0) != 0 && errno == ESRCH) return 0;
  return StartOf(number) == Field(owner, "start") ? 1 : 0;
}

// Blocks for the bytes up to `length`, the file's length and contents left
// as they are.
int Reserve(int fd, long long length) {
  if (length <= 0 || ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(length)) == 0) return 0;
  return errno == EOPNOTSUPP || errno == ENOSYS ? 0 : -1;
}

bool NoAttributes(int error_number) { return error_number == ENOTSUP || error_number == ENOSYS; }

// The attributes of a name (fd < 0) or of an open file, read in two
// passes: the names, then each value. A list that grows in between is read
// again.
int ReadAttributes(const char* name, int fd, FileAttributes* attributes) {
  attributes->clear();
  auto list = [&](char* buffer, size_t size) {
    return fd >= 0 ? ::flistxattr(fd, buffer, size) : ::llistxattr(name, buffer, size);
  };
  auto get = [&](const char* key, void* buffer, size_t size) {
    return fd >= 0 ? ::fgetxattr(fd, key, buffer, size) : ::lgetxattr(name, key, buffer, size);
  };
  for (;;) {
    ssize_t size = list(nullptr, 0);
    if (size < 0) return NoAttributes(errno) ? 0 : -1;
    if (size == 0) return 0;
    std::string keys(size_t(size), '\0');
    ssize_t got = list(keys.data(), keys.size());
    if (got < 0 && errno == ERANGE) continue;
    if (got < 0) return -1;
    keys.resize(size_t(got));
    for (size_t at = 0; at < keys.size();) {
      std::string key = keys.c_str() + at;
      at += key.size() + 1;
      if (key.empty()) continue;
      ssize_t length = get(key.c_str(), nullptr, 0);
      if (length < 0 && errno == ENODATA) continue;  // gone since the list
      if (length < 0) return -1;
      std::string value(size_t(length), '\0');
      ssize_t read = get(key.c_str(), value.data(), value.size());
      if (read < 0) return -1;
      value.resize(size_t(read));
      attributes->emplace_back(key, value);
    }
    return 0;
  }
}

// Removes the attributes `wanted` does not hold, then sets those the file
// does not have with the same value.
int SetAttributes(int fd, const FileAttributes& wanted) {
  FileAttributes now;
  if (ReadAttributes(nullptr, fd, &now) != 0) return -1;
  if (now.empty() && wanted.empty()) return 0;
  auto has = [](const FileAttributes& list, const std::string& key) {
    return std::find_if(list.begin(), list.end(), [&](const auto& a) { return a.first == key; });
  };
  for (const auto& [key, value] : now)
    if (has(wanted, key) == wanted.end() && ::fremovexattr(fd, key.c_str()) != 0) return -1;
  for (const auto& [key, value] : wanted) {
    auto there = has(now, key);
    if (there != now.end() && there->second == value) continue;
    if (::fsetxattr(fd, key.c_str(), value.data(), value.size(), 0) != 0) return -1;
  }
  return 0;
}

// Words for names nobody can foresee, from the system's random source: a
// few hundred at a time, so that a name costs no system call of its own
// (and no processor instruction that a virtual machine may make retry for
// long, as std::random_device does). The pool belongs to one FileCalls.
struct RandomPool {
  unsigned long long words[256] = {};
  size_t left = 0;
};

unsigned long long RandomWord(RandomPool& pool) {
  if (pool.left == 0) {
    size_t got = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(pool.words);
    while (got < sizeof pool.words) {
      ssize_t n = ::getrandom(bytes + got, sizeof pool.words - got, 0);
      if (n > 0) {
        got += size_t(n);
      } else if (n < 0 && errno != EINTR) {
        std::random_device device;  // a kernel without getrandom
        return (static_cast<unsigned long long>(device()) << 32) ^ device();
      }
    }
    pool.left = sizeof pool.words / sizeof pool.words[0];
  }
  return pool.words[--pool.left];
}

}  // namespace

FileCalls NativeFileCalls() {
  FileCalls calls = PosixFileCalls();
  calls.lock = [kind = std::make_shared<LockKind>()](int fd) { return Lock(fd, *kind); };
  calls.unlock = Unlock;
  calls.owner = Owner;
  calls.owner_state = OwnerState;
  calls.reserve = Reserve;
  calls.attributes = [](const char* name, FileAttributes* attributes) {
    return ReadAttributes(name, -1, attributes);
  };
  calls.set_attributes = SetAttributes;
  calls.sync = SyncFileSystem;
  calls.flush = [threads = std::make_shared<FlushThreads>(), way = std::make_shared<CommitWay>()](
                    const std::vector<int>& fds) { return FlushFiles(*threads, *way, fds); };
  calls.file_system = FileSystemKind;
  calls.mount_options = MountOptions;
  calls.refresh_directory = RefreshDirectory;
  calls.append_only_directory = AppendOnlyDirectory;
  calls.random = [pool = std::make_shared<RandomPool>()] { return RandomWord(*pool); };
  return calls;
}
