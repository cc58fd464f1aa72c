// The file calls every POSIX system makes alike.
#include "host/posix/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace {

int OpenFlags(const FileOpen& how) {
  int flags = how.access == FileAccess::Read    ? O_RDONLY
              : how.access == FileAccess::Write ? O_WRONLY
                                                : O_RDWR;
  // Never the target of a link, never a wait for a pipe's partner, never a
  // new controlling terminal, never inherited by a child.
  flags |= O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  if (how.create) flags |= O_CREAT;
  if (how.exclusive) flags |= O_EXCL;
  if (how.truncate) flags |= O_TRUNC;
  if (how.append) flags |= O_APPEND;
  return flags;
}

FileType TypeOf(mode_t mode) {
  if (S_ISREG(mode)) return FileType::Regular;
  if (S_ISDIR(mode)) return FileType::Directory;
  if (S_ISLNK(mode)) return FileType::Link;
  return FileType::Other;
}

void Fill(const struct stat& st, FileStatus* status) {
  status->type = TypeOf(st.st_mode);
  status->permissions = unsigned(st.st_mode & 07777);
  status->size = static_cast<long long>(st.st_size);
  status->links = static_cast<long long>(st.st_nlink);
  status->owner = static_cast<long long>(st.st_uid);
  status->group = static_cast<long long>(st.st_gid);
  status->device = static_cast<unsigned long long>(st.st_dev);
  status->inode = static_cast<unsigned long long>(st.st_ino);
}

int SetAppend(int fd, bool append) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return -1;
  int wanted = append ? flags | O_APPEND : flags & ~O_APPEND;
  return wanted == flags ? 0 : ::fcntl(fd, F_SETFL, wanted);
}

int List(std::vector<std::string>* names) {
  DIR* d = ::opendir(".");
  if (!d) return -1;
  errno = 0;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names->push_back(name);
  }
  int error_number = errno;
  ::closedir(d);
  errno = error_number;
  return error_number ? -1 : 0;
}

// The files the program may have open at once. The soft limit is raised
// toward the hard one first (the first call does it, later ones find it
// raised), up to what the largest groups of a run need: each file of a
// group holds up to two descriptors until the group is written, and larger
// groups make fewer flushes. 0 where there is no limit to speak of.
long long OpenLimit() {
  constexpr rlim_t kWanted = 16384;
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0LL;
  const rlim_t wanted = std::min(limit.rlim_max, kWanted);  // RLIM_INFINITY is the largest
  if (limit.rlim_cur < wanted) {
    rlimit raised = limit;
    raised.rlim_cur = wanted;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return static_cast<long long>(limit.rlim_cur);
}

}  // namespace

FileCalls PosixFileCalls() {
  FileCalls calls;
  calls.open = [](const char* name, const FileOpen& how) {
    return ::open(name, OpenFlags(how), mode_t(how.permissions));
  };
  calls.read_at = [](int fd, void* data, size_t count, long long offset) {
    return long(::pread(fd, data, count, off_t(offset)));
  };
  calls.write_at = [](int fd, const void* data, size_t count, long long offset) {
    return long(::pwrite(fd, data, count, off_t(offset)));
  };
  calls.truncate = [](int fd, long long length) { return ::ftruncate(fd, off_t(length)); };
  calls.close = [](int fd) { return ::close(fd); };
  calls.set_append = SetAppend;
  calls.status = [](const char* name, FileStatus* status) {
    struct stat st {};
    int r = ::lstat(name, &st);
    if (r == 0) Fill(st, status);
    return r;
  };
  calls.status_of = [](int fd, FileStatus* status) {
    struct stat st {};
    int r = ::fstat(fd, &st);
    if (r == 0) Fill(st, status);
    return r;
  };
  calls.set_permissions = [](int fd, unsigned permissions) {
    return ::fchmod(fd, mode_t(permissions));
  };
  calls.set_owner = [](int fd, long long owner, long long group) {
    return ::fchown(fd, uid_t(owner), gid_t(group));
  };
  calls.rename = [](const char* from, const char* to) { return ::rename(from, to); };
  calls.remove = [](const char* name) { return ::unlink(name); };
  calls.list = List;
  calls.directory = [] {
    std::string name(4096, '\0');
    if (!::getcwd(name.data(), name.size())) return std::string();
    name.resize(name.find('\0'));
    return name;
  };
  // Asked once: the program changes none of them.
  long long user = static_cast<long long>(::geteuid());
  long long group = static_cast<long long>(::getegid());
  calls.user = [user] { return user; };
  calls.open_limit = OpenLimit;
  calls.group = [group] { return group; };
  return calls;
}
