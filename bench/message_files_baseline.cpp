// The baseline for the message-file benchmark: the same files with the same
// bytes as F4 writes in over-write mode with an empty message, made with
// plain system calls and nothing else.
//
//   message_files_baseline [USERS [probe]]
//
// With "probe", each file is first opened for reading as F4's existence
// probe does, so that the two do the same file-system work.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

int main(int argc, char** argv) {
  int users = argc > 1 ? std::atoi(argv[1]) : 32767;
  bool probe = argc > 2 && std::string(argv[2]) == "probe";
  time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  char date[40];
  std::snprintf(date, sizeof date, "%02d-%02d-%04d", local.tm_mon + 1, local.tm_mday,
                local.tm_year + 1900);
  const std::string separator(77, '-');
  const std::string record = std::string(date) + "\r\n\r\n" + separator + "\r\n" + separator + "\r\n";
  for (int n = 1; n <= users; ++n) {
    std::string name = std::to_string(n) + ".bbs";
    if (probe) {
      int existing = open(name.c_str(), O_RDONLY);
      if (existing >= 0) close(existing);
    }
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0 || write(fd, record.data(), record.size()) != ssize_t(record.size()) ||
        close(fd) != 0) {
      std::perror(name.c_str());
      return 1;
    }
  }
  return 0;
}
