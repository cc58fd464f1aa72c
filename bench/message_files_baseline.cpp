// The baseline for the message-file benchmark: the same files with the same
// bytes as F4 writes, made by a plain loop of only the system calls that
// the same guarantees need, and one flush of the file system at the end.
//
//   message_files_baseline USERS new|append|overwrite
//
// new and overwrite: probe open/close, create a new file beside the name,
// write, close, rename it over the name. append: probe open/close, open,
// fstat, pread of the last 128 bytes, pwrite over the first end-of-file
// mark among them, close. Prints the seconds the final syncfs took.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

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
  for (int n = 1; n <= users; ++n) {
    std::string name = std::to_string(n) + ".bbs";
    int probe = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
    if (probe >= 0) close(probe);
    if (mode == "append") {
      int fd = open(name.c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW);
      struct stat st {};
      if (fd < 0 || fstat(fd, &st) != 0) return Fail(name);
      off_t from = st.st_size > 128 ? st.st_size - 128 : 0;
      char tail[128];
      ssize_t got = pread(fd, tail, size_t(st.st_size - from), from);
      if (got < 0) return Fail(name);
      const void* mark = std::memchr(tail, 0x1A, size_t(got));
      off_t at = mark ? from + (static_cast<const char*>(mark) - tail) : st.st_size;
      if (pwrite(fd, appended.data(), appended.size(), at) != ssize_t(appended.size()) ||
          close(fd) != 0)
        return Fail(name);
    } else {
      std::string temporary = name + ".new";
      int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
      if (fd < 0 || write(fd, fresh.data(), fresh.size()) != ssize_t(fresh.size()) ||
          close(fd) != 0 || rename(temporary.c_str(), name.c_str()) != 0)
        return Fail(name);
    }
  }
  auto start = std::chrono::steady_clock::now();
  int dir = open(".", O_RDONLY);
  if (dir < 0 || syncfs(dir) != 0) return Fail(".");
  close(dir);
  std::printf("%.6f\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  return 0;
}
